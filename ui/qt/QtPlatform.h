#pragma once

#include <QWidget>

#include <atomic>
#include <map>
#include <thread>

#include "ui/Platform.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan::ui {

class MainWindow;

// The main window on Qt Widgets: it lays the controls out from the window template (in dialog units
// converted from the font's metrics), carries out the Platform operations and hands every user action
// to the interface logic. It decides nothing itself.
class QtPlatform : public QWidget, public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  void Attach(MainWindow* logic) { logic_ = logic; }

  // Waits for a running load while still handling events (the worker may be waiting for this thread).
  void WaitForWorker();
  QTreeWidget* tree() const { return tree_; }
  QAction* action(int commandId) const;
  QRect ControlGeometry(int x, int y, int width, int height) const;

  // Platform
  void SetTitle(const std::string& title) override;
  void SetCommandEnabled(int commandId, bool enabled) override;
  void ShowError(const std::string& text, const std::string& caption) override;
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

 private:
  void BuildMenus();
  void BuildControls();
  QLabel* AddLabel(const char* caption, int x, int y, int width, int height);
  QGroupBox* AddGroup(const char* caption, int x, int y, int width, int height);

  MainWindow* logic_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<int, QAction*> actions_;
  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  std::map<int, QLabel*> texts_;
  std::map<int, QLineEdit*> edits_;
  QLabel* tagInfo_ = nullptr;
  int baseX_ = 6;  // the dialog font's average character width
  int baseY_ = 13;  // its height
  std::thread worker_;
  std::atomic<bool> workerRunning_{false};
  bool suppressSelection_ = false;
};

}  // namespace korvan::ui
