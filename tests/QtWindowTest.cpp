// The Qt window itself under the offscreen platform: a real window loads a movie and exports through its
// worker thread and fills the tree; commands gray and ungray.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <latch>

#include "app/SampleMovie.h"
#include "tests/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/qt/PreviewPane.h"
#include "ui/qt/QtPlatform.h"
#include "ui/qt/SvgView.h"

namespace korvan::ui {
namespace {

// Handles events until the load has finished (or a few seconds have passed).
void WaitForLoad(MainWindow& logic) {
  QElapsedTimer timer;
  timer.start();
  while (logic.IsLoading() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Handles events until done says so (or a few seconds have passed); what done says then.
bool Until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Closes each message box as it opens (an export's summary is one), keeping its text.
class MessageCatcher {
 public:
  MessageCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        box->accept();
      }
    });
    timer_.start();
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

TEST(QtWindow, LoadsAMovieAndFillsTheTree) {
  test::TempDir dir;
  test::WriteFile(dir / "sample.swf", BuildSampleMovie(true));
  SwfDocument doc;
  QtPlatform window;
  MainWindow logic(window, doc);
  window.Attach(&logic);
  window.show();
  logic.Start("");
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN");
  EXPECT_FALSE(window.action(kCmdSave)->isEnabled());
  EXPECT_TRUE(window.action(kCmdOpen)->isEnabled());
  EXPECT_EQ(window.tree()->topLevelItemCount(), kCategoryCount);

  logic.OnFilesDropped(dir / "sample.swf");
  WaitForLoad(logic);
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN - sample.swf (11 tags)");
  EXPECT_TRUE(window.action(kCmdSave)->isEnabled());
  ASSERT_EQ(window.tree()->topLevelItemCount(), kCategoryCount);
  EXPECT_EQ(window.tree()->topLevelItem(kShapeKind)->text(0).toStdString(), "Shape (2)");
  // A resource's caption carries the label of the frame it stands in.
  EXPECT_EQ(window.tree()->topLevelItem(kShapeKind)->child(0)->text(0).toStdString(), "Shape 00001  start");
  EXPECT_EQ(window.tree()->topLevelItem(kFrameKind)->child(0)->text(0).toStdString(), "Frame 00001  \"start\"");
  EXPECT_EQ(window.FieldText(kXMaxField), "400");
  EXPECT_EQ(window.FieldText(kCompressionField), "ZLIB Compressed");

  // Selecting a shape shows its description.
  window.tree()->setCurrentItem(window.tree()->topLevelItem(kShapeKind)->child(0));
  EXPECT_EQ(window.FieldText(kTagInfoField).rfind("Character ID: 1\nBounds: ", 0), 0u);

  window.action(kCmdClose)->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN");
  EXPECT_FALSE(window.action(kCmdSave)->isEnabled());
  EXPECT_EQ(window.tree()->topLevelItem(kShapeKind)->childCount(), 0);
  window.WaitForWorker();
}

// A 1 x 1 lossless bitmap (id 10) of alpha ff, red 11, green 22, blue 33 in a stored zlib block, and a
// script (ActionStop, then the end of the actions).
std::vector<uint8_t> PictureAndScriptMovie() {
  using test::Hex;
  return test::MovieOf({
      test::TagBytes(kDEFINEBITSLOSSLESS2, Hex("0a 00 05 01 00 01 00  78 01 01 04 00 fb ff ff 11 22 33 04 aa 01 66")),
      test::TagBytes(kDOACTION, Hex("07 00")),
      test::TagBytes(kSHOWFRAME, {}),
  });
}

struct OpenWindow {
  test::TempDir dir;
  SwfDocument doc;
  QtPlatform window;
  MainWindow logic{window, doc};
  explicit OpenWindow(const std::vector<uint8_t>& movie) {
    test::WriteFile(dir / "m.swf", movie);
    window.Attach(&logic);
    window.show();
    logic.Start((dir / "m.swf").string());
    WaitForLoad(logic);
  }
  ~OpenWindow() { window.WaitForWorker(); }
};

TEST(QtWindow, PreviewsHoldPixelsAndText) {
  OpenWindow w(PictureAndScriptMovie());
  ASSERT_EQ(w.window.windowTitle().toStdString(), "KORVAN - m.swf (4 tags)");
  w.window.tree()->setCurrentItem(w.window.tree()->topLevelItem(kImageKind)->child(0));
  const QImage& image = w.window.preview()->ShownImage();
  ASSERT_EQ(image.size(), QSize(1, 1));
  EXPECT_EQ(image.pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(w.window.FieldText(kRawBytesField).rfind("Tag DEFINEBITSLOSSLESS2, Offset: 0x", 0), 0u);
  w.window.tree()->setCurrentItem(w.window.tree()->topLevelItem(kScriptKind)->child(0));
  EXPECT_TRUE(w.window.preview()->ShownImage().isNull());
  EXPECT_TRUE(w.window.preview()->ShownText().contains("stop();")) << w.window.preview()->ShownText().toStdString();
}

// The movie's ActionScript 3 stands in the real tree by package and class, a class showing its declarations.
TEST(QtWindow, ActionScript3ByPackageAndClass) {
  OpenWindow w(test::GameMovie());
  const QTreeWidgetItem* scripts = w.window.tree()->topLevelItem(kScriptKind);
  EXPECT_EQ(scripts->text(0).toStdString(), "Script (2)");
  ASSERT_EQ(scripts->childCount(), 1);
  const QTreeWidgetItem* game = scripts->child(0);
  EXPECT_EQ(game->text(0).toStdString(), "package game");
  ASSERT_EQ(game->childCount(), 4);
  EXPECT_EQ(game->child(0)->text(0).toStdString(), "class Player  (Sprite 00002)");
  w.window.tree()->setCurrentItem(game->child(0));
  EXPECT_TRUE(
      w.window.preview()->ShownText().startsWith("package game\n{\n   public class Player extends Unit\n"))
      << w.window.preview()->ShownText().toStdString();
  EXPECT_EQ(w.window.FieldText(kTagInfoField).rfind("Class: game.Player\nExtends: game.Unit\n", 0), 0u);
}

TEST(QtWindow, AVectorPreviewIsDrawnOffTheInterfaceThread) {
  QtPlatform window;
  window.resize(900, 700);
  window.show();
  window.tabs()->setCurrentIndex(1);
  Preview preview;
  preview.kind = Preview::Kind::kVector;
  // A red square on the left half of a 40 x 20 drawing.
  preview.makeSvg = [] {
    return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                       "<rect x='0' y='0' width='20' height='20' fill='#ff0000'/></svg>");
  };
  window.ShowPreview(preview);
  SvgView* view = window.preview()->vector();
  QElapsedTimer timer;
  timer.start();
  while (view->Busy() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QImage& image = view->Rendered();
  ASSERT_FALSE(image.isNull());
  // Fitted to the pane: wider than the drawing's own 40 pixels, red on its left, checkerboard on its right.
  EXPECT_GT(image.width(), 40);
  EXPECT_EQ(image.pixel(image.width() / 4, image.height() / 2), 0xFFFF0000u);
  const QRgb right = image.pixel(image.width() * 3 / 4, image.height() / 2);
  EXPECT_TRUE(right == 0xFFFFFFFFu || right == 0xFFCCCCCCu) << std::hex << right;
  EXPECT_FALSE(view->ratioSlider()->isVisible());
}

TEST(QtWindow, AHeldPreviewWritesNoDrawingUntilLetGo) {
  QtPlatform window;
  window.resize(900, 700);
  window.show();
  int written = 0;
  Preview preview;
  preview.kind = Preview::Kind::kVector;
  preview.makeSvg = [&written] {
    ++written;
    return std::string(
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><rect width='20' "
        "height='20'/></svg>");
  };
  window.HoldPreview(true);
  window.ShowPreview(preview);
  window.tabs()->setCurrentIndex(1);  // shown: the view would write its drawing now
  QCoreApplication::processEvents();
  EXPECT_EQ(written, 0);
  window.HoldPreview(false);
  SvgView* view = window.preview()->vector();
  ASSERT_TRUE(Until([&] { return !view->Busy(); }));
  EXPECT_EQ(written, 1);
  EXPECT_FALSE(view->Rendered().isNull());
}

TEST(QtWindow, AShapePreviewHoldsItsPixels) {
  OpenWindow w(BuildSampleMovie(false));
  w.window.resize(900, 700);
  w.window.tabs()->setCurrentIndex(1);
  // Shape 1 of the sample movie: a square of colour E0 20 20.
  w.window.tree()->setCurrentItem(w.window.tree()->topLevelItem(kShapeKind)->child(0));
  SvgView* view = w.window.preview()->vector();
  QElapsedTimer timer;
  timer.start();
  while (view->Busy() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QImage& image = view->Rendered();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), 0xFFE02020u);
}

TEST(QtWindow, EveryControlStaysInsideTheWindow) {
  QtPlatform window;
  window.show();
  EXPECT_EQ(window.size(), window.TemplateSize());
  for (const QSize size : {window.TemplateSize(), QSize(1600, 1000), QSize(900, 620), QSize(100, 100)}) {
    window.resize(size);
    QCoreApplication::processEvents();
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() || child->isWindow()) continue;
      EXPECT_TRUE(window.rect().contains(child->geometry())) << child->metaObject()->className() << " "
                                                             << child->objectName().toStdString() << " at "
                                                             << size.width() << " x " << size.height();
    }
  }
  // Grown, the tree and the tag info take the room; the template's arrangement stays.
  window.resize(1600, 1000);
  QCoreApplication::processEvents();
  EXPECT_GT(window.tree()->width(), 600);
  EXPECT_GT(window.tabs()->height(), 300);
  EXPECT_LT(window.tree()->geometry().bottom(), window.tabs()->geometry().top());
}

TEST(QtWindow, ACancelledLoadLeavesTheWindowUsable) {
  test::TempDir dir;
  // Enough tags that the walk is still running when the cancel comes (whichever comes first, the window
  // must be usable afterwards).
  std::vector<std::vector<uint8_t>> tags(60000, test::TagBytes(kSHOWFRAME, {}));
  test::WriteFile(dir / "big.swf", test::MovieOf(tags));
  test::WriteFile(dir / "small.swf", PictureAndScriptMovie());
  SwfDocument doc;
  QtPlatform window;
  MainWindow logic(window, doc);
  window.Attach(&logic);
  window.show();
  logic.Start("");
  logic.OnFilesDropped(dir / "big.swf");
  logic.OnCommand(kCmdCancelLoad);
  WaitForLoad(logic);
  if (!doc.loaded) {
    EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN");
    EXPECT_FALSE(window.action(kCmdSave)->isEnabled());
  }
  logic.OnFilesDropped(dir / "small.swf");
  WaitForLoad(logic);
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN - small.swf (4 tags)");
  EXPECT_TRUE(window.action(kCmdSave)->isEnabled());
  window.WaitForWorker();
}

TEST(QtWindow, SaveAllShowsItsProgressAndCanBeCancelled) {
  // Made first, it outlives the window: a summary shown as the window waits for its worker at its end is
  // closed too.
  MessageCatcher messages;
  OpenWindow w(test::ShapesMovie(300));
  QTreeWidgetItem* shapes = w.window.tree()->topLevelItem(kShapeKind);
  ASSERT_EQ(shapes->childCount(), 300);
  shapes->setExpanded(true);
  // The worker is held after its tenth item until the test has looked at the window and pressed Cancel (or
  // has failed: the hold then ends as the test does).
  struct Hold {
    std::latch release{1};
    ~Hold() {
      if (!release.try_wait()) release.count_down();
    }
  } hold;
  w.logic.SetExportStepHook([&hold](size_t done) {
    if (done == 10) hold.release.wait();
  });
  auto* bar = w.window.findChild<QProgressBar*>("progress");
  auto* cancel = w.window.findChild<QPushButton*>("cancel");
  ASSERT_TRUE(bar != nullptr && cancel != nullptr);

  w.window.action(kCmdSaveAll)->trigger();
  EXPECT_TRUE(w.logic.IsExporting());
  EXPECT_FALSE(w.window.action(kCmdSaveAll)->isEnabled());
  EXPECT_FALSE(w.window.action(kCmdClose)->isEnabled());
  ASSERT_TRUE(Until([&] { return bar->isVisible() && bar->text() == "10 of 300: Shape 00011"; }))
      << bar->text().toStdString();
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_EQ(bar->value(), 10 * 1000 / 300);
  // The window answers meanwhile: the tree, which ends above the progress, scrolls and selects, and the
  // document is left alone.
  EXPECT_LT(w.window.tree()->geometry().bottom(), bar->geometry().top());
  QScrollBar* scroll = w.window.tree()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0);
  scroll->setValue(scroll->maximum());
  EXPECT_EQ(scroll->value(), scroll->maximum());
  w.window.tree()->setCurrentItem(shapes->child(299));
  EXPECT_EQ(w.window.FieldText(kTagInfoField), "");

  cancel->click();
  hold.release.count_down();
  ASSERT_TRUE(Until([&] { return !w.logic.IsExporting() && !messages.texts.empty(); }));
  EXPECT_EQ(
      messages.texts[0].rfind("Cancelled after 10 of 300 items: the other 290 were not exported.\n\n10 files "
                              "written into ",
                              0),
      0u)
      << messages.texts[0];
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(w.window.action(kCmdSaveAll)->isEnabled());
  // The selection made meanwhile is shown.
  EXPECT_EQ(w.window.FieldText(kTagInfoField).rfind("Character ID: 300\n", 0), 0u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(w.dir / "m" / "shape"))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 10u);
}

TEST(QtWindow, LabelsFitTheirCaptions) {
  QtPlatform window;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->wordWrap()) continue;
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
  }
}

}  // namespace
}  // namespace korvan::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // the recent files go to a test folder, not the user's
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
