#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/Preview.h"

namespace korvan::ui {

// Command ids of the menu bar and the pop-up menu.
enum CommandId : int {
  kCmdExit = 2,
  kCmdOpen = 40001,
  kCmdSave = 40002,
  kCmdSaveAs = 40003,
  kCmdResourcesSave = 40005,
  kCmdClose = 40008,
  kCmdSaveTextScript = 40009,
  kCmdSaveAll = 40010,
  kCmdView = 40011,
  kCmdAbout = 40012,
  kCmdContents = 40013,
  kCmdOptions = 40015,
  kCmdReload = 40016,  // F5: loads the movie path again
  kCmdGoToId = 40017,  // selects the item of the character id typed in the Go to ID box
  kCmdCancelLoad = 40018,
  kCmdCancelExport = 40019,  // stops an export at its next item
};

// Control ids of the main window.
enum ControlId : int {
  kTreeControl = 1000,
  kXMinField = 1003,
  kXMaxField = 1004,
  kCompressionField = 1005,
  kFrameCountField = 1006,
  kFileLengthField = 1007,
  kVersionField = 1008,
  kYMinField = 1009,
  kYMaxField = 1010,
  kFrameRateField = 1011,
  kBackgroundField = 1012,
  kTagListControl = 1016,
  kTagInfoField = 1024,
  kRawBytesField = 1030,  // the selected tag's bytes in hex and ASCII
  kGoToIdField = 1031,    // the Go to ID box
};

// A tree item; 0 is no item.
using ItemHandle = std::uintptr_t;
constexpr ItemHandle kNoItem = 0;

// The file types of the Save File dialog, in order: a movie, an SSWF text script (under "All Files"), and a
// movie with a zlib- or an LZMA-compressed body.
constexpr const char* kSaveFilters[] = {"Macromedia Flash Files (*.swf)", "All Files (*.*)",
                                        "Compressed Flash Files, zlib (*.swf)",
                                        "Compressed Flash Files, LZMA (*.swf)"};
enum SaveFilter : int { kSaveMovie = 1, kSaveTextScript = 2, kSaveZlibMovie = 3, kSaveLzmaMovie = 4 };

struct SaveChoice {
  std::filesystem::path path;
  int filterIndex = kSaveMovie;  // the 1-based position of the chosen type in kSaveFilters
};

// The export types as the Options dialog's combo boxes select them: shape, image, text, frame, sound, and
// the encoding of text files.
using OptionIndexes = std::array<int, 7>;

// The window-system operations the interface logic needs, and nothing more. Every call is made on the
// interface thread, except RunOnUiThread, which the worker uses to reach it.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetCommandEnabled(int commandId, bool enabled) = 0;
  virtual void ShowError(const std::string& text, const std::string& caption) = 0;
  // A message box with an information icon: what was done, not what went wrong.
  virtual void ShowInfo(const std::string& text, const std::string& caption) = 0;
  // "Open File": returns the chosen path, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> AskOpenFile(const std::filesystem::path& hint) = 0;
  // "Save File": the initial name, and asking before an existing file is replaced.
  virtual std::optional<SaveChoice> AskSaveFile(const std::filesystem::path& initialName) = 0;
  virtual void OpenWithDefaultApp(const std::filesystem::path& path) = 0;
  // A one-item menu at the mouse pointer; the command id when chosen, 0 otherwise.
  virtual int PopupMenu(const std::string& caption, int commandId) = 0;
  // The modal Options dialog showing the current indexes; the chosen ones on OK, nothing on Cancel.
  virtual std::optional<OptionIndexes> RunOptionsDialog(const OptionIndexes& current) = 0;
  virtual void RunAboutDialog() = 0;

  // Tree: items are appended as the last child of their parent (kNoItem: the top level).
  virtual ItemHandle InsertItem(ItemHandle parent, const std::string& caption, int image) = 0;
  virtual void DeleteAllItems() = 0;
  virtual std::string ItemCaption(ItemHandle item) = 0;
  virtual void SetItemCaption(ItemHandle item, const std::string& caption) = 0;
  virtual ItemHandle ItemParent(ItemHandle item) = 0;
  // Selects an item and makes it visible (its parents expanded); no selection notice follows.
  virtual void SelectItem(ItemHandle item) = 0;
  virtual void SetItemHidden(ItemHandle item, bool hidden) = 0;
  // Opens a closed item, closes an open one.
  virtual void ToggleItemExpanded(ItemHandle item) = 0;

  // The preview pane.
  virtual void ShowPreview(const Preview& preview) = 0;
  // While held (an export reads the document, and nothing else may), the preview keeps what it shows but
  // makes nothing more from the document: a drawing not yet written waits, and a sound cannot be played.
  virtual void HoldPreview(bool held) = 0;
  // The load's progress: done of total bytes, shown while a load runs; total 0 hides it.
  virtual void ShowLoadProgress(uint64_t done, uint64_t total) = 0;
  // An export's progress: done of total items and what is being written, shown with a Cancel button that
  // sends kCmdCancelExport while an export runs; total 0 hides it.
  virtual void ShowExportProgress(uint64_t done, uint64_t total, const std::string& text) = 0;
  // A movie that loaded: the platform may list it among the recent files.
  virtual void NoteRecentFile(const std::filesystem::path& path) = 0;

  // The frame's tag list.
  virtual void ClearList() = 0;
  virtual void AppendListEntry(const std::string& text) = 0;
  virtual int SelectedListIndex() = 0;  // -1 for none

  virtual void SetFieldText(int controlId, const std::string& text) = 0;
  virtual std::string FieldText(int controlId) = 0;

  // Starts work on a worker thread and returns at once. While it runs, the platform calls
  // MainWindow::OnWorkerTick now and then.
  virtual void RunWorker(std::function<void()> work) = 0;
  // From the worker: runs call on the interface thread and returns when it has run.
  virtual void RunOnUiThread(const std::function<void()>& call) = 0;

  virtual std::filesystem::path ProgramPath() = 0;
  virtual void Quit() = 0;
};

}  // namespace korvan::ui
