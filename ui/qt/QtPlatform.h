#pragma once

#include <QWidget>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "ui/Platform.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan::ui {

class MainWindow;
class PreviewPane;

// The main window on Qt Widgets: it lays the controls out from the window template (in dialog units
// converted from the font's metrics), carries out the Platform operations and hands every user action
// to the interface logic. It decides nothing itself.
class QtPlatform : public QWidget, public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  void Attach(MainWindow* logic) { logic_ = logic; }

  // Waits for the worker (a load, an export) while still handling events (it may be waiting for this thread).
  void WaitForWorker();
  QTreeWidget* tree() const { return tree_; }
  QAction* action(int commandId) const;
  QRect ControlGeometry(int x, int y, int width, int height) const;
  // The window's size at the window template's dimensions: its default and its smallest size.
  QSize TemplateSize() const;
  PreviewPane* preview() const { return preview_; }
  QTabWidget* tabs() const { return tabs_; }

  // Platform
  void SetTitle(const std::string& title) override;
  void SetCommandEnabled(int commandId, bool enabled) override;
  void ShowError(const std::string& text, const std::string& caption) override;
  void ShowInfo(const std::string& text, const std::string& caption) override;
  std::optional<std::filesystem::path> AskOpenFile(const std::filesystem::path& hint) override;
  std::optional<SaveChoice> AskSaveFile(const std::filesystem::path& initialName) override;
  void OpenWithDefaultApp(const std::filesystem::path& path) override;
  int PopupMenu(const std::string& caption, int commandId) override;
  std::optional<OptionIndexes> RunOptionsDialog(const OptionIndexes& current) override;
  void RunAboutDialog() override;
  ItemHandle InsertItem(ItemHandle parent, const std::string& caption, int image) override;
  void DeleteAllItems() override;
  std::string ItemCaption(ItemHandle item) override;
  void SetItemCaption(ItemHandle item, const std::string& caption) override;
  ItemHandle ItemParent(ItemHandle item) override;
  void SelectItem(ItemHandle item) override;
  void SetItemHidden(ItemHandle item, bool hidden) override;
  void ToggleItemExpanded(ItemHandle item) override;
  void ShowPreview(const Preview& preview) override;
  void HoldPreview(bool held) override;
  void ShowLoadProgress(uint64_t done, uint64_t total) override;
  void ShowExportProgress(uint64_t done, uint64_t total, const std::string& text) override;
  void NoteRecentFile(const std::filesystem::path& path) override;
  void ClearList() override;
  void AppendListEntry(const std::string& text) override;
  int SelectedListIndex() override;
  void SetFieldText(int controlId, const std::string& text) override;
  std::string FieldText(int controlId) override;
  void RunWorker(std::function<void()> work) override;
  void RunOnUiThread(const std::function<void()>& call) override;
  std::filesystem::path ProgramPath() override;
  void Quit() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void BuildControls();
  QLabel* AddLabel(const char* caption, int x, int y, int width, int height);
  // How a control follows the window's growth beyond the template: the shares of the extra width it moves
  // right by and grows by, and of the extra height it moves down by and grows by.
  struct Anchor {
    double moveX = 0, growX = 0, moveY = 0, growY = 0;
  };
  // A group of the header panel stays at the window's right edge unless told otherwise.
  QGroupBox* AddGroup(const char* caption, int x, int y, int width, int height, Anchor anchor = {1, 0, 0, 0});
  void Place(QWidget* widget, const QRect& templateRect, Anchor anchor);
  void LayOut();
  void FillRecentMenu();
  // The progress bar below the tree, with text (QProgressBar's format) and a Cancel that sends cancelCommand.
  void ShowProgress(uint64_t done, uint64_t total, const QString& text, int cancelCommand,
                    const QString& cancelTip);

  MainWindow* logic_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<int, QAction*> actions_;
  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  std::map<int, QLabel*> texts_;
  std::map<int, QLineEdit*> edits_;
  QPlainTextEdit* tagInfo_ = nullptr;
  QPlainTextEdit* rawBytes_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  PreviewPane* preview_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLineEdit* goToId_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int cancelCommand_ = kCmdCancelLoad;
  QTimer* workerTimer_ = nullptr;
  QTimer* filterTimer_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  struct Placed {
    QWidget* widget;
    QRect rect;
    Anchor anchor;
  };
  std::vector<Placed> placed_;
  int baseX_ = 6;  // the dialog font's average character width
  int baseY_ = 13;  // its height
  std::thread worker_;
  std::atomic<bool> workerRunning_{false};
  bool suppressSelection_ = false;
};

}  // namespace korvan::ui
