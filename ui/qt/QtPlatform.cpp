/*
 * Builds the main window from Qt widgets and carries traffic both ways between them and logic_:
 * user actions become On... calls, and the logic's requests to show, ask or select act on the
 * widgets. Controls are placed from dialog-unit coordinates scaled by the font, recorded by Place
 * and moved by LayOut when the window is resized. suppressSelection_ keeps the program's own
 * changes from coming back as user selections. Long work runs on a single worker thread that
 * RunWorker starts, a timer watches, and RunOnUiThread links to the widgets; closing the window
 * waits for it.
 */
#include "ui/qt/QtPlatform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QFontDatabase>
#include <QSettings>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "ui/MainWindow.h"
#include "ui/qt/PreviewPane.h"

namespace korvan::ui {
namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }
std::filesystem::path PathFromQt(const QString& text) { return std::filesystem::path(text.toStdString()); }

// A handle is the item's address and nothing more, so it holds only while the item lives. After
// DeleteAllItems every handle given out before is dangling and must not be passed back in.
QTreeWidgetItem* AsItem(ItemHandle item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
ItemHandle AsHandle(QTreeWidgetItem* item) { return reinterpret_cast<ItemHandle>(item); }

// The eleven category icons, drawn rather than loaded: Shape, Image, Morph, Font, Text, Sound, Button,
// Sprite, Video, Frame, Script.
QIcon CategoryIcon(int kind) {
  // Drawn at twice the size, for screens of high density; the painter works in 16 x 16 units.
  QPixmap pixmap(32, 32);
  // With a ratio of 2 the 32 pixels count as 16 units, which is why the coordinates below stay
  // within 0 to 16. It has to be set before the painter is opened on the pixmap.
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  // Centres a short text in the whole icon, in the bold 11-pixel font set just above.
  auto letter = [&](const char* text, QColor colour) {
    p.setPen(colour);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
  };
  switch (kind) {
    case kShapeKind: {
      // Three points and a closing edge: the shape drawn is a triangle.
      QPainterPath star;
      star.moveTo(8, 1);
      star.lineTo(15, 13);
      star.lineTo(1, 13);
      star.closeSubpath();
      p.fillPath(star, QColor(40, 110, 220));
      break;
    }
    case kImageKind:
      p.fillRect(1, 2, 14, 12, QColor(120, 190, 240));
      p.fillRect(1, 9, 14, 5, QColor(60, 150, 60));
      p.setBrush(QColor(250, 210, 40));
      p.setPen(Qt::NoPen);
      p.drawEllipse(9, 4, 4, 4);
      break;
    case kMorphKind:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(220, 80, 60));
      p.drawRect(1, 1, 8, 8);
      // The alpha of 200 lets the square show through where the circle covers it.
      p.setBrush(QColor(60, 120, 220, 200));
      p.drawEllipse(6, 6, 9, 9);
      break;
    case kFontKind:
      letter("A", QColor(60, 60, 60));
      break;
    case kTextKind:
      letter("T", QColor(30, 90, 170));
      break;
    case kSoundKind: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(90, 90, 90));
      QPolygon speaker({QPoint(2, 6), QPoint(5, 6), QPoint(9, 2), QPoint(9, 14), QPoint(5, 10), QPoint(2, 10)});
      p.drawPolygon(speaker);
      p.setPen(QPen(QColor(90, 90, 90), 1.5));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // starts at -60 degrees and spans 120, so it bulges to the right, away from the speaker.
      p.drawArc(8, 4, 6, 8, -60 * 16, 120 * 16);
      break;
    }
    case kButtonKind:
      p.setPen(QColor(80, 80, 80));
      p.setBrush(QColor(210, 210, 210));
      p.drawRoundedRect(1, 4, 14, 8, 3, 3);
      break;
    case kSpriteKind:
      p.fillRect(1, 2, 14, 12, QColor(50, 50, 50));
      // Gives four rows of holes, at y = 3, 6, 9 and 12, along both edges of the film strip.
      for (int y = 3; y < 14; y += 3) {
        p.fillRect(2, y, 2, 2, Qt::white);
        p.fillRect(12, y, 2, 2, Qt::white);
      }
      p.fillRect(5, 4, 6, 8, QColor(240, 170, 60));
      break;
    case kVideoKind:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(70, 70, 140));
      p.drawRect(1, 4, 10, 8);
      p.drawPolygon(QPolygon({QPoint(11, 8), QPoint(15, 5), QPoint(15, 11)}));
      break;
    case kFrameKind:
      p.setPen(QColor(60, 60, 60));
      p.setBrush(Qt::white);
      p.drawRect(2, 2, 11, 11);
      p.fillRect(4, 4, 8, 8, QColor(160, 200, 240));
      break;
    // Every kind without a case of its own gets the braces, so an unknown number still yields an
    // icon.
    default:
      letter("{}", QColor(140, 60, 150));
      break;
  }
  return QIcon(pixmap);
}

// The program's own icon: a red "K" on a white tile.
QIcon ApplicationIcon() {
  // Sixty-four pixels at a ratio of 2 make a tile of 32 x 32 units, the size at which the about
  // box shows it.
  QPixmap pixmap(64, 64);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  p.setPen(QColor(120, 20, 20));
  p.drawRoundedRect(1, 1, 30, 30, 5, 5);
  QFont font = p.font();
  font.setPixelSize(22);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(190, 30, 30));
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "K");
  return QIcon(pixmap);
}

// Dialog-unit placement for a dialog whose font has the given metrics.
struct DialogUnits {
  int baseX;
  int baseY;
  // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY. The product is
  // taken before the division, so that rounding down costs less than a pixel. With a base of 7 and
  // 15, Rect(7, 7, 187, 162) gives x 12, y 13, width 327 and height 303.
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
  }
};

DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average letter width, rounded: the sample has 52 letters, so dividing by 26 gives twice
  // the average, and adding 1 before halving rounds it. An advance of 364 gives 14, then 15 / 2 =
  // 7. The lower bounds of 4 and 8 keep a dialog unit from shrinking below one pixel.
  const int baseX = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
  return DialogUnits{std::max(baseX, 4), std::max(metrics.height(), 8)};
}

// A label never clips its caption: it is at least as wide as the text in the platform's font.
QLabel* PlacedLabel(QWidget* parent, const DialogUnits& units, const QString& caption, int x, int y, int width,
                    int height) {
  auto* label = new QLabel(caption, parent);
  QRect rect = units.Rect(x, y, width, height);
  // The 2 spare pixels are added to the measured text, so a wide platform font widens the label
  // beyond its template width.
  rect.setWidth(std::max(rect.width(), label->fontMetrics().horizontalAdvance(caption) + 2));
  rect.setHeight(std::max(rect.height(), label->fontMetrics().height()));
  label->setGeometry(rect);
  return label;
}

class AboutDialog : public QDialog {
 public:
  // The window has neither a frame nor a close button, so a mouse press anywhere on it serves to
  // dismiss it.
  explicit AboutDialog(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
    const DialogUnits units = UnitsOf(font());
    setFixedSize(units.Rect(0, 0, 196, 70).size());
    setObjectName("about");
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    // Only the position is scaled by the font; the size stays at 32 x 32 to match the pixmap.
    icon->setGeometry(QRect(units.Rect(53, 8, 0, 0).topLeft(), QSize(32, 32)));
    auto* name = new QLabel("KORVAN v 0.4", this);
    name->setAlignment(Qt::AlignCenter);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setGeometry(units.Rect(79, 15, 100, 10));
    auto* notice = new QLabel("SWF and Flash are trademarks of Macromedia, Inc.", this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setGeometry(units.Rect(8, 40, 180, 22));
    // The selector names this dialog by its object name, so the border is not drawn around the
    // labels inside it.
    setStyleSheet("QDialog#about { border: 1px solid palette(dark); }");
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { accept(); }
};

}  // namespace

QtPlatform::QtPlatform() {
  // The order from here on matters. The base units come first because both builders scale by them,
  // and the menus come before the controls because each control is shifted down by the menu bar's
  // height. TemplateSize needs the units and the menu bar as well.
  const DialogUnits units = UnitsOf(font());
  baseX_ = units.baseX;
  baseY_ = units.baseY;
  setWindowIcon(ApplicationIcon());
  setAcceptDrops(true);
  BuildMenus();
  BuildControls();
  // The template's size is the window's default and its smallest; it may grow and be maximised.
  setMinimumSize(TemplateSize());
  resize(TemplateSize());
  // Group captions sit on the frame's top edge, as in the window template.
  setStyleSheet(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.6em; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }");
  // While the worker runs (a load, an export), its progress is looked at ten times a second.
  workerTimer_ = new QTimer(this);
  workerTimer_->setInterval(100);
  connect(workerTimer_, &QTimer::timeout, this, [this] {
    if (logic_ != nullptr) logic_->OnWorkerTick();
    // The timer stops itself once the work is over, and RunWorker starts it again for the next
    // piece.
    if (!workerRunning_) workerTimer_->stop();
  });
}

// The template measures 379 x 295 dialog units without the menu bar, whose height is added on top.
// LayOut takes this size as the zero point for the extra space it shares out.
QSize QtPlatform::TemplateSize() const {
  const QRect client = DialogUnits{baseX_, baseY_}.Rect(0, 0, 379, 295);
  return QSize(client.width(), client.height() + menuBar_->sizeHint().height());
}

// Keeps the template rectangle beside the widget. LayOut computes from this record and not from
// the current geometry, so repeated resizing does not pile up rounding errors. A widget that is
// not placed through here stays where it was when the window grows.
void QtPlatform::Place(QWidget* widget, const QRect& templateRect, Anchor anchor) {
  widget->setGeometry(templateRect);
  placed_.push_back(Placed{widget, templateRect, anchor});
}

void QtPlatform::LayOut() {
  const QSize base = TemplateSize();
  // Clamped at zero, so a window smaller than the template keeps the template's layout and does
  // not squeeze controls into negative sizes.
  const int dw = std::max(0, width() - base.width());
  const int dh = std::max(0, height() - base.height());
  for (const Placed& p : placed_) {
    const QRect& r = p.rect;
    // Each anchor gives the share of the extra width and height that goes into moving and into
    // growing the widget. For the tabs, with 100 extra pixels across and 50 down, x moves by 20
    // and the width grows by 80, while y moves by 20 and the height grows by 30.
    p.widget->setGeometry(r.x() + static_cast<int>(dw * p.anchor.moveX), r.y() + static_cast<int>(dh * p.anchor.moveY),
                          r.width() + static_cast<int>(dw * p.anchor.growX),
                          r.height() + static_cast<int>(dh * p.anchor.growY));
  }
  // While a progress shows, the tree ends above it, so that its last items stay in view.
  if (!progress_->isHidden()) {
    // The tree's geometry was just reset by the loop, so this cut does not add up over calls, and
    // the tree regains its full height at the first layout after the progress is hidden.
    QRect tree = tree_->geometry();
    tree.setBottom(std::min(tree.bottom(), progress_->geometry().top() - 3));
    tree_->setGeometry(tree);
  }
  menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
}

void QtPlatform::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

QtPlatform::~QtPlatform() {
  // Destroying a std::thread that is still joinable ends the program, so the worker is joined
  // first, even when its work has long finished.
  if (worker_.joinable()) worker_.join();
}

// Template coordinates start below the menu bar, so the scaled rectangle is moved down by the
// bar's height.
QRect QtPlatform::ControlGeometry(int x, int y, int width, int height) const {
  const int top = menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
  return DialogUnits{baseX_, baseY_}.Rect(x, y, width, height).translated(0, top);
}

QAction* QtPlatform::action(int commandId) const {
  const auto found = actions_.find(commandId);
  return found == actions_.end() ? nullptr : found->second;
}

void QtPlatform::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  // Adds a menu entry and files it under its command id, which is how action() and
  // SetCommandEnabled find it later. An id used twice would leave only the last action reachable.
  // The id is captured by value because the handler outlives this method, and a command chosen
  // before logic_ is set does nothing.
  auto add = [this](QMenu* menu, const char* caption, int id, QKeySequence keys = {}) {
    QAction* action = menu->addAction(caption);
    action->setShortcut(keys);
    actions_[id] = action;
    connect(action, &QAction::triggered, this, [this, id] {
      if (logic_ != nullptr) logic_->OnCommand(id);
    });
  };
  QMenu* file = menuBar_->addMenu("&File");
  add(file, "&Open...", kCmdOpen, QKeySequence::Open);
  // The submenu must exist before FillRecentMenu, which fills it from the stored settings.
  recentMenu_ = file->addMenu("Open &Recent");
  FillRecentMenu();
  add(file, "&Reload", kCmdReload, QKeySequence(Qt::Key_F5));
  add(file, "&Close", kCmdClose);
  file->addSeparator();
  add(file, "&Save", kCmdSave, QKeySequence::Save);
  add(file, "Save &As...", kCmdSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addSeparator();
  add(file, "&View", kCmdView);
  file->addSeparator();
  add(file, "E&xit", kCmdExit);
  QMenu* resources = menuBar_->addMenu("&Resources");
  add(resources, "&Save", kCmdResourcesSave);
  add(resources, "Save &All Resources", kCmdSaveAll);
  resources->addSeparator();
  add(resources, "Save &Text Script", kCmdSaveTextScript);
  QMenu* view = menuBar_->addMenu("&View");
  add(view, "&Options", kCmdOptions);
  QMenu* help = menuBar_->addMenu("&Help");
  add(help, "&Contents", kCmdContents);
  add(help, "&About", kCmdAbout);
  // The bar is positioned by hand, as no layout manages this window; LayOut stretches it to the
  // real width on every resize.
  menuBar_->setGeometry(0, 0, DialogUnits{baseX_, baseY_}.Rect(0, 0, 379, 0).width(), menuBar_->sizeHint().height());
}

// Labels and groups of the header panel stay at the right edge; the others are placed by their callers.
QLabel* QtPlatform::AddLabel(const char* caption, int x, int y, int width, int height) {
  // PlacedLabel knows nothing of the menu bar, so its height is added afterwards. The geometry
  // recorded by Place is the label's final one, including any widening done for the font.
  QLabel* label = PlacedLabel(this, DialogUnits{baseX_, baseY_}, caption, x, y, width, height);
  label->move(label->x(), label->y() + menuBar_->sizeHint().height());
  Place(label, label->geometry(), Anchor{1, 0, 0, 0});
  return label;
}

QGroupBox* QtPlatform::AddGroup(const char* caption, int x, int y, int width, int height, Anchor anchor) {
  auto* group = new QGroupBox(caption, this);
  Place(group, ControlGeometry(x, y, width, height), anchor);
  // The controls that appear inside a group are its siblings, not its children, so the frame is
  // sent to the back to keep it from covering them.
  group->lower();
  return group;
}

// Rebuilds the submenu from the settings each time, so the stored list is the one source for it.
// An empty list grays the submenu out.
void QtPlatform::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList files = QSettings("KORVAN", "KORVAN").value("recentFiles").toStringList();
  for (const QString& file : files) {
    QAction* action = recentMenu_->addAction(file);
    // The path is captured by value, since the list it comes from is gone by the time the entry is
    // clicked.
    connect(action, &QAction::triggered, this, [this, file] {
      if (logic_ != nullptr) logic_->OnOpenPath(PathFromQt(file));
    });
  }
  recentMenu_->setEnabled(!files.isEmpty());
}

void QtPlatform::NoteRecentFile(const std::filesystem::path& path) {
  QSettings settings("KORVAN", "KORVAN");
  QStringList files = settings.value("recentFiles").toStringList();
  const QString file = ToQt(std::filesystem::absolute(path).string());
  // Removing before prepending moves a file that is opened again to the front without listing it
  // twice: with c, b, a stored, noting a gives a, c, b. Making the path absolute first lets the
  // same file match however it was named. Beyond ten entries the oldest drop off the end.
  files.removeAll(file);
  files.prepend(file);
  while (files.size() > 10) files.removeLast();
  settings.setValue("recentFiles", files);
  FillRecentMenu();
}

void QtPlatform::BuildControls() {
  const Anchor top{0, 1, 0, 0.4};  // the tree's side: all the extra width, some of the extra height
  AddGroup("Resources", 7, 7, 187, 162, top);
  // The filter box and Go to ID above the tree.
  filter_ = new QLineEdit(this);
  filter_->setObjectName("filter");
  filter_->setPlaceholderText("Filter: id, name, label, text");
  filter_->setToolTip("Shows the items whose id, name, tag name or frame label holds this text, and the scripts "
                      "and static texts that hold it");
  filter_->setClearButtonEnabled(true);
  Place(filter_, ControlGeometry(15, 18, 118, 13), Anchor{0, 1, 0, 0});
  filterTimer_ = new QTimer(this);
  filterTimer_->setSingleShot(true);
  filterTimer_->setInterval(250);
  // Each change of the text restarts the single-shot timer, so the filter runs once the typing has
  // paused for 250 ms and not at every key.
  connect(filter_, &QLineEdit::textChanged, filterTimer_, qOverload<>(&QTimer::start));
  connect(filterTimer_, &QTimer::timeout, this, [this] {
    if (logic_ != nullptr) logic_->OnFilterChanged(FromQt(filter_->text()));
  });
  goToId_ = new QLineEdit(this);
  goToId_->setObjectName("goToId");
  goToId_->setPlaceholderText("Go to ID");
  goToId_->setToolTip("Type a character id and press Enter to select its item");
  // At most five digits, and none at all is accepted too, so Enter in an empty box also sends the
  // command. The validator limits the number of digits, not whether such an id exists.
  goToId_->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,5}"), goToId_));
  Place(goToId_, ControlGeometry(136, 18, 49, 13), Anchor{1, 0, 0, 0});
  connect(goToId_, &QLineEdit::returnPressed, this, [this] {
    if (logic_ != nullptr) logic_->OnCommand(kCmdGoToId);
  });
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("tree");
  Place(tree_, ControlGeometry(15, 33, 170, 127), top);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  // The bar and its Cancel button lie over the lower end of the tree, and show above it because
  // they are created later. LayOut shortens the tree while they are visible.
  Place(progress_, ControlGeometry(15, 146, 124, 12), Anchor{0, 1, 0.4, 0});
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancel");
  Place(cancel_, ControlGeometry(142, 145, 43, 14), Anchor{1, 0, 0.4, 0});
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // The command is read at the click, not bound here, because one button serves both loads and
    // exports; ShowProgress sets which of them it cancels.
    if (logic_ != nullptr) logic_->OnCommand(cancelCommand_);
  });
  progress_->hide();
  cancel_->hide();
  tree_->setHeaderHidden(true);
  tree_->setIconSize(QSize(16, 16));
  tree_->setRootIsDecorated(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setMouseTracking(true);  // hot tracking
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
    // Changes made by InsertItem, SelectItem and DeleteAllItems run with the flag set and are not
    // reported here.
    if (logic_ != nullptr && !suppressSelection_) logic_->OnTreeSelectionChanged(AsHandle(current));
  });
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) {
    if (logic_ != nullptr) logic_->OnTreeActivated();
  });
  // Single expand: opening an item closes its open siblings.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // A top-level item has no parent, so its siblings are then the tree's own top-level items.
    QTreeWidgetItem* parent = item->parent();
    const int count = parent != nullptr ? parent->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* sibling = parent != nullptr ? parent->child(i) : tree_->topLevelItem(i);
      if (sibling != item && sibling->isExpanded()) sibling->setExpanded(false);
    }
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Below the last item itemAt gives null, and the handle passed on is then that of no item.
    if (logic_ != nullptr) logic_->OnTreeRightClick(AsHandle(tree_->itemAt(at)));
  });

  AddGroup("SWF Info", 213, 7, 144, 75);
  struct Text {
    const char* caption;
    int labelY, labelWidth, id, textY;
  };
  const Text infoTexts[] = {{"Version", 17, 24, kVersionField, 18},
                            {"Compression", 29, 41, kCompressionField, 30},
                            {"File Length", 42, 36, kFileLengthField, 43},
                            {"Frame Count", 55, 41, kFrameCountField, 55},
                            {"Frame Rate", 67, 38, kFrameRateField, 67}};
  // Each row becomes a fixed caption and a value label beside it. The value label is filed in
  // texts_ under its control id, where SetFieldText and FieldText look it up.
  for (const Text& t : infoTexts) {
    AddLabel(t.caption, 222, t.labelY, t.labelWidth, 8);
    auto* text = new QLabel(this);
    QRect rect = ControlGeometry(280, t.textY, 66, 8);
    // The template height of 8 units can be less than a line of the platform's font, so the font's
    // height is the minimum.
    rect.setHeight(std::max(rect.height(), fontMetrics().height()));
    Place(text, rect, Anchor{1, 0, 0, 0});
    texts_[t.id] = text;
  }

  AddGroup("Frame RECT", 213, 85, 144, 58);
  struct Edit {
    const char* caption;
    int labelX, labelY, labelWidth, id, x, y;
  };
  const Edit rectEdits[] = {{"XMin", 222, 103, 17, kXMinField, 245, 100},
                            {"XMax", 222, 122, 19, kXMaxField, 245, 119},
                            {"YMin", 291, 103, 17, kYMinField, 314, 100},
                            {"YMax", 291, 122, 19, kYMaxField, 314, 119}};
  for (const Edit& e : rectEdits) {
    AddLabel(e.caption, e.labelX, e.labelY, e.labelWidth, 8);
    auto* edit = new QLineEdit(this);
    edit->setAlignment(Qt::AlignRight);
    // Whole pixels only: the box takes nothing else, and its tip says so.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[-+]?\\d{0,9}"), edit));
    edit->setToolTip(QString(e.caption) + " of the frame in whole pixels, such as 550");
    Place(edit, ControlGeometry(e.x, e.y, 34, 14), Anchor{1, 0, 0, 0});
    edits_[e.id] = edit;
  }
  AddLabel("Background Color", 223, 154, 58, 8);
  auto* colour = new QLineEdit(this);
  // Fewer than six digits after # are accepted too, so a half-typed colour can be read back from
  // this field.
  colour->setValidator(new QRegularExpressionValidator(QRegularExpression("#[0-9A-Fa-f]{0,6}"), colour));
  colour->setToolTip("Red, green and blue in hexadecimal after #, such as #FF6600");
  Place(colour, ControlGeometry(285, 151, 47, 14), Anchor{1, 0, 0, 0});
  edits_[kBackgroundField] = colour;

  AddGroup("Tag Info", 7, 176, 365, 112, Anchor{0, 1, 0.4, 0.6});
  list_ = new QListWidget(this);
  list_->setObjectName("tags");
  Place(list_, ControlGeometry(16, 189, 170, 91), Anchor{0, 0.2, 0.4, 0.6});
  connect(list_, &QListWidget::currentRowChanged, this, [this](int) {
    if (logic_ != nullptr && !suppressSelection_) logic_->OnTagListSelectionChanged();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (logic_ != nullptr) logic_->OnTagListDoubleClick();
  });
  // The description, the preview and the raw bytes share the template's Tag Info text area, as tabs.
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("infoTabs");
  tabs_->setDocumentMode(true);
  // The list grows by 0.2 of the extra width and the tabs move by the same 0.2 and grow by the
  // other 0.8, so the gap between the two stays the same at any width.
  Place(tabs_, ControlGeometry(193, 186, 172, 97), Anchor{0.2, 0.8, 0.4, 0.6});
  tagInfo_ = new QPlainTextEdit(tabs_);
  tagInfo_->setObjectName("tagInfo");
  tagInfo_->setReadOnly(true);
  tagInfo_->setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 4);
  preview_ = new PreviewPane(tabs_);
  preview_->setObjectName("preview");
  // The slider's ratio travels from the SvgView through the pane to the logic, which keeps the
  // pane unaware of logic_.
  preview_->OnRatio([this](int ratio) {
    if (logic_ != nullptr) logic_->OnMorphRatio(ratio);
  });
  rawBytes_ = new QPlainTextEdit(tabs_);
  rawBytes_->setObjectName("rawBytes");
  rawBytes_->setReadOnly(true);
  rawBytes_->setLineWrapMode(QPlainTextEdit::NoWrap);
  rawBytes_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  tabs_->addTab(tagInfo_, "Tag Info");
  tabs_->addTab(preview_, "Preview");
  tabs_->addTab(rawBytes_, "Bytes");
  tabs_->setTabToolTip(0, "What the selected tag holds, and where it stands in the file");
  tabs_->setTabToolTip(1, "The selected resource: a picture, a script, a sound's coding");
  tabs_->setTabToolTip(2, "The selected tag's bytes in hexadecimal and ASCII, with their offsets in the file");
}

// ---- Platform ----

void QtPlatform::SetTitle(const std::string& title) { setWindowTitle(ToQt(title)); }

// An id without a menu entry is ignored.
void QtPlatform::SetCommandEnabled(int commandId, bool enabled) {
  if (QAction* found = action(commandId)) found->setEnabled(enabled);
}

void QtPlatform::ShowError(const std::string& text, const std::string& caption) {
  QMessageBox::critical(this, ToQt(caption), ToQt(text));
}

void QtPlatform::ShowInfo(const std::string& text, const std::string& caption) {
  QMessageBox::information(this, ToQt(caption), ToQt(text));
}

std::optional<std::filesystem::path> QtPlatform::AskOpenFile(const std::filesystem::path& hint) {
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Open File", ToQt(hint.parent_path().string()),
                                   "Macromedia Flash Files (*.swf);;All Files (*.*)");
  // Cancelling the dialog gives an empty string, which is turned into nullopt.
  if (chosen.isEmpty()) return std::nullopt;
  return PathFromQt(chosen);
}

std::optional<SaveChoice> QtPlatform::AskSaveFile(const std::filesystem::path& initialName) {
  QFileDialog dialog(this, "Save File");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const char* filter : kSaveFilters) filters.append(filter);
  dialog.setNameFilters(filters);
  dialog.selectFile(ToQt(initialName.string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The filter is reported by its position counted from 1, so the second entry of kSaveFilters
  // gives 2, and a name that is not in the list gives 0. Reordering kSaveFilters therefore changes
  // what the number means to the caller.
  return SaveChoice{PathFromQt(dialog.selectedFiles().front()),
                    static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

void QtPlatform::OpenWithDefaultApp(const std::filesystem::path& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(path.string())));
}

// Blocks until the menu is closed. Dismissing it makes exec return null, which gives 0, so 0
// cannot serve as a command id here.
int QtPlatform::PopupMenu(const std::string& caption, int commandId) {
  QMenu menu(this);
  QAction* item = menu.addAction(ToQt(caption));
  return menu.exec(QCursor::pos()) == item ? commandId : 0;
}

std::optional<OptionIndexes> QtPlatform::RunOptionsDialog(const OptionIndexes& current) {
  QDialog dialog(this);
  dialog.setWindowTitle("Options");
  const DialogUnits units = UnitsOf(dialog.font());
  // The four export types, then the sound type, the encoding of text files and the style of scripts.
  dialog.setFixedSize(units.Rect(0, 0, 127, 184).size());
  auto* group = new QGroupBox("Export Types", &dialog);
  group->setGeometry(units.Rect(7, 7, 113, 150));
  struct Row {
    const char* caption;
    int labelY, labelWidth, comboY;
    QStringList items;
  };
  // clang-format off
  const Row rows[7] = {{"Shape", 23, 22, 20, {"*.swf", "*.svg"}},
                       {"Image", 41, 20, 39, {"*.bmp", "*.pcx", "*.png"}},
                       {"Text", 60, 15, 58, {"*.swf", "*.txt"}},
                       {"Frame", 80, 20, 77, {"*.swf", "*.svg"}},
                       {"Sound", 99, 22, 96, {"Stored data", "*.wav"}},
                       {"Encoding", 118, 37, 115, {"UTF-16", "UTF-8"}},
                       {"Scripts", 137, 28, 134, {"as stored", "structured"}}};
  // clang-format on
  std::array<QComboBox*, 7> combos{};
  // The same index runs through rows, combos and OptionIndexes, so the order of the rows is the
  // order of the stored options. A new option has to be added at the same place in all of them.
  for (size_t i = 0; i < combos.size(); ++i) {
    PlacedLabel(&dialog, units, rows[i].caption, 14, rows[i].labelY, rows[i].labelWidth, 8);
    combos[i] = new QComboBox(&dialog);
    combos[i]->addItems(rows[i].items);
    // A stored index past the end of the list selects nothing. If the user leaves that box alone,
    // -1 comes back in the result.
    combos[i]->setCurrentIndex(current[i] < combos[i]->count() ? current[i] : -1);
    combos[i]->setGeometry(units.Rect(52, rows[i].comboY, 60, 12));
    // The template's 12 units can be too low for the platform's style, so the box takes its own
    // preferred height when that is larger.
    combos[i]->resize(combos[i]->width(), std::max(combos[i]->height(), combos[i]->sizeHint().height()));
  }
  auto* ok = new QPushButton("OK", &dialog);
  ok->setDefault(true);
  ok->setGeometry(units.Rect(7, 163, 50, 14));
  auto* cancel = new QPushButton("Cancel", &dialog);
  cancel->setGeometry(units.Rect(70, 163, 50, 14));
  connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Cancel, or closing the dialog, gives nullopt, which the caller can tell apart from choices
  // that were confirmed unchanged.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  OptionIndexes chosen{};
  for (size_t i = 0; i < combos.size(); ++i) chosen[i] = combos[i]->currentIndex();
  return chosen;
}

void QtPlatform::RunAboutDialog() {
  AboutDialog about(this);
  about.exec();
}

ItemHandle QtPlatform::InsertItem(ItemHandle parent, const std::string& caption, int image) {
  // Set around the insertion so that a change of the current item during it is not taken for the
  // user's selection.
  suppressSelection_ = true;
  // The constructor appends the item to its parent or to the tree, which then owns it; the handle
  // returned gives no ownership.
  QTreeWidgetItem* item = parent == kNoItem ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(AsItem(parent));
  item->setText(0, ToQt(caption));
  item->setToolTip(0, ToQt(caption));  // a caption cut by the tree's width is read whole here
  item->setIcon(0, CategoryIcon(image));
  suppressSelection_ = false;
  return AsHandle(item);
}

void QtPlatform::DeleteAllItems() {
  // Clearing the tree takes away its current item, and without the flag the logic would be told of
  // a selection while the items are being destroyed.
  suppressSelection_ = true;
  tree_->clear();
  suppressSelection_ = false;
}

std::string QtPlatform::ItemCaption(ItemHandle item) {
  return item == kNoItem ? std::string() : FromQt(AsItem(item)->text(0));
}

void QtPlatform::SetItemCaption(ItemHandle item, const std::string& caption) {
  if (item != kNoItem) {
    AsItem(item)->setText(0, ToQt(caption));
    // The tooltip repeats the caption, so the two must be changed together.
    AsItem(item)->setToolTip(0, ToQt(caption));
  }
}

ItemHandle QtPlatform::ItemParent(ItemHandle item) {
  return item == kNoItem ? kNoItem : AsHandle(AsItem(item)->parent());
}

// Selects without telling the logic: a caller that wants the effects of a selection has to bring
// them about itself.
void QtPlatform::SelectItem(ItemHandle item) {
  suppressSelection_ = true;
  // Opens every ancestor so that the item can be seen. Each one opened also runs the single-expand
  // handler, which closes the open siblings along the path.
  for (QTreeWidgetItem* parent = item != kNoItem ? AsItem(item)->parent() : nullptr; parent != nullptr;
       parent = parent->parent()) {
    parent->setExpanded(true);
  }
  tree_->setCurrentItem(AsItem(item));
  if (item != kNoItem) tree_->scrollToItem(AsItem(item));
  suppressSelection_ = false;
}

void QtPlatform::SetItemHidden(ItemHandle item, bool hidden) {
  if (item != kNoItem) AsItem(item)->setHidden(hidden);
}

void QtPlatform::ToggleItemExpanded(ItemHandle item) {
  if (item != kNoItem) AsItem(item)->setExpanded(!AsItem(item)->isExpanded());
}

void QtPlatform::ShowPreview(const Preview& preview) { preview_->Show(preview); }

void QtPlatform::HoldPreview(bool held) {
  preview_->Hold(held);
}

void QtPlatform::ShowProgress(uint64_t done, uint64_t total, const QString& text, int cancelCommand,
                              const QString& cancelTip) {
  // True only when the visibility has to change: hidden while there is a total, or shown while
  // there is none. The layout is thus redone when the bar appears or goes, not at every report.
  if (progress_->isHidden() == (total != 0)) {
    progress_->setVisible(total != 0);
    cancel_->setVisible(total != 0);
    LayOut();
  }
  // A total of zero means that the progress is over. Returning here also keeps the division below
  // from dividing by zero.
  if (total == 0) return;
  cancelCommand_ = cancelCommand;
  cancel_->setToolTip(cancelTip);
  progress_->setFormat(text);
  progress_->setRange(0, 1000);
  // The 64-bit counts do not fit the bar's int range, so they are scaled to thousandths: 300 of
  // 1200 gives 250, a quarter of the bar. A count beyond the total is held at 1000.
  progress_->setValue(static_cast<int>(std::min<uint64_t>(done, total) * 1000 / total));
}

void QtPlatform::ShowLoadProgress(uint64_t done, uint64_t total) {
  // QProgressBar replaces %p with the percentage, so a load shows a number where an export shows
  // its own text.
  ShowProgress(done, total, "%p%", kCmdCancelLoad, "Stops the load; the movie is not opened");
}

void QtPlatform::ShowExportProgress(uint64_t done, uint64_t total, const std::string& text) {
  ShowProgress(done, total, ToQt(text), kCmdCancelExport,
               "Stops the export after the item being written; the files written stay");
}

void QtPlatform::ClearList() {
  // Emptying the list changes its current row, which must not reach the logic as the user's
  // choice.
  suppressSelection_ = true;
  list_->clear();
  suppressSelection_ = false;
}

void QtPlatform::AppendListEntry(const std::string& text) { list_->addItem(ToQt(text)); }

// Gives -1 when no row is current.
int QtPlatform::SelectedListIndex() { return list_->currentRow(); }

// Three fields are matched by id and the rest looked up in the maps that BuildControls filled; an
// id found nowhere is ignored. The filter box has no id here, and its text reaches the logic
// through the filter timer. FieldText mirrors this order and gives an empty string for an unknown
// id.
void QtPlatform::SetFieldText(int controlId, const std::string& text) {
  if (controlId == kTagInfoField) {
    tagInfo_->setPlainText(ToQt(text));
  } else if (controlId == kRawBytesField) {
    rawBytes_->setPlainText(ToQt(text));
  } else if (controlId == kGoToIdField) {
    goToId_->setText(ToQt(text));
  } else if (const auto edit = edits_.find(controlId); edit != edits_.end()) {
    edit->second->setText(ToQt(text));
  } else if (const auto label = texts_.find(controlId); label != texts_.end()) {
    label->second->setText(ToQt(text));
  }
}

std::string QtPlatform::FieldText(int controlId) {
  if (controlId == kTagInfoField) return FromQt(tagInfo_->toPlainText());
  if (controlId == kRawBytesField) return FromQt(rawBytes_->toPlainText());
  if (controlId == kGoToIdField) return FromQt(goToId_->text());
  if (const auto edit = edits_.find(controlId); edit != edits_.end()) return FromQt(edit->second->text());
  if (const auto label = texts_.find(controlId); label != texts_.end()) return FromQt(label->second->text());
  return std::string();
}

void QtPlatform::RunWorker(std::function<void()> work) {
  // Assigning to a std::thread that is still joinable ends the program, so the last one is joined
  // first. If its work were still running, this would block the interface thread, and a
  // RunOnUiThread call from that work would then wait forever; start new work only after the
  // earlier work has ended.
  if (worker_.joinable()) worker_.join();
  // Set before the thread starts. Set afterwards, it could overwrite the false of work that
  // finished at once, and WaitForWorker would never return.
  workerRunning_ = true;
  worker_ = std::thread([this, work = std::move(work)] {
    work();
    workerRunning_ = false;
  });
  workerTimer_->start();
}

void QtPlatform::RunOnUiThread(const std::function<void()>& call) {
  // A blocking queued call from the interface thread to itself would deadlock, so there the call
  // is made directly. From the worker it is queued and the worker waits until it has run, which is
  // why capturing it by reference below is enough.
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  // The interface thread runs the call from its event loop; it never waits for the worker meanwhile.
  QMetaObject::invokeMethod(this, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

// Handles events while it waits, so that calls the worker sends through RunOnUiThread are served;
// a plain join would leave both threads waiting for each other. Timers and user input are handled
// meanwhile too, so handlers can run before this returns.
void QtPlatform::WaitForWorker() {
  while (workerRunning_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (worker_.joinable()) worker_.join();
}

std::filesystem::path QtPlatform::ProgramPath() { return PathFromQt(QCoreApplication::applicationFilePath()); }

// Goes through close, so that leaving by the menu takes the same path through closeEvent as
// closing the window.
void QtPlatform::Quit() { close(); }

void QtPlatform::closeEvent(QCloseEvent* event) {
  // What runs on the worker is cancelled and waited for: a load ends at its next tag instead of reading the
  // movie to its end, an export after the item it is writing, whose file is then whole.
  if (logic_ != nullptr) logic_->OnClose();
  // Has to come after OnClose, which asks the work to stop; the other way round the window would
  // sit through the whole of it.
  WaitForWorker();
  event->accept();
  QCoreApplication::quit();
}

void QtPlatform::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts whatever carries URLs, so that the drop is offered; whether the first one is a local
  // file is tested in dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QtPlatform::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first of several dropped files is opened, and a URL that is not a local file is
  // ignored.
  if (urls.isEmpty() || !urls.front().isLocalFile() || logic_ == nullptr) return;
  event->acceptProposedAction();
  logic_->OnFilesDropped(PathFromQt(urls.front().toLocalFile()));
}

}  // namespace korvan::ui
