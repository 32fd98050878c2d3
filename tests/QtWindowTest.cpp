// The Qt window itself under the offscreen platform: a real window loads a movie through its worker
// thread and fills the tree; commands gray and ungray.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "app/SampleMovie.h"
#include "tests/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/qt/QtPlatform.h"

namespace korvan::ui {
namespace {

// Handles events until the load has finished (or a few seconds have passed).
void WaitForLoad(MainWindow& logic) {
  QElapsedTimer timer;
  timer.start();
  while (logic.IsLoading() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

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
  EXPECT_EQ(window.FieldText(kTagInfoField), "Character ID: 1");

  window.action(kCmdClose)->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVAN");
  EXPECT_FALSE(window.action(kCmdSave)->isEnabled());
  EXPECT_EQ(window.tree()->topLevelItem(kShapeKind)->childCount(), 0);
  window.WaitForWorker();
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
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
