#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/CharacterNames.h"
#include "export/ExportDispatch.h"
#include "export/ExportOptions.h"
#include "swf/SwfDocument.h"
#include "ui/HeaderPanel.h"
#include "ui/Platform.h"

namespace korvan::ui {

constexpr int kCategoryCount = 11;

// The window's export options before the user chooses: the Options dialog's first choices, the script
// style structured.
ExportOptions WindowExportOptions();

// The interface logic of the main window: its commands, the load on a worker thread, the resource tree,
// the Tag Info area and the header panel. It decides everything; the Platform only carries it out.
class MainWindow {
 public:
  MainWindow(Platform& platform, SwfDocument& doc);

  // After the platform has made and shown the window: grays the document commands, makes the category
  // items, and opens the movie the command line names (when not empty).
  void Start(const std::string& commandLine);

  void OnCommand(int commandId);
  void OnTreeSelectionChanged(ItemHandle item);
  // A right click on the tree; item is the one under the pointer, or kNoItem.
  void OnTreeRightClick(ItemHandle item);
  // A double click on, or Enter in, the tree.
  void OnTreeActivated();
  void OnTagListSelectionChanged();
  void OnTagListDoubleClick();
  void OnFilesDropped(const std::filesystem::path& first);
  // Opens a movie named by the platform (a recent file).
  void OnOpenPath(const std::filesystem::path& path);
  // The filter box above the tree: shows the items whose id, caption (name and frame label), tag name, or
  // text (of a script, of an ActionScript 3 definition's declarations, of a static text) match; an empty
  // text shows every item.
  void OnFilterChanged(const std::string& text);
  // The preview's slider moved a morph shape to ratio (0 to 65535).
  void OnMorphRatio(int ratio);
  // Called now and then while a load runs: shows its progress.
  void OnLoadTick();

  // Exports what the selected item stands for; 1 when it exported one thing whose file can be opened.
  int SaveSelectedItem();

  bool IsCategoryItem(ItemHandle item) const;
  // The number after the first blank of an item's caption (0 for a category or no item).
  long ItemNumber(ItemHandle item);
  // The position of the first tag of frame n (1-based) in a timeline's list (0: the movie).
  std::optional<size_t> FirstTagOfFrame(uint16_t timeline, unsigned n) const;
  bool HasStreamSound(uint16_t timeline) const;

  bool IsLoading() const { return loading_; }
  // Whether an item is hidden by the filter.
  bool IsFilteredOut(ItemHandle item) const;
  ItemHandle CategoryItem(ResourceKind kind) const { return categories_[kind]; }
  unsigned long Counter(ResourceKind kind) const { return counters_[kind]; }
  ItemHandle SelectedItem() const { return selected_; }
  uint16_t ListCharacterId() const { return listCharacterId_; }
  const HeaderPanelRecord& Header() const { return header_; }
  const std::filesystem::path& MoviePath() const { return moviePath_; }
  const ExportOptions& Options() const { return options_; }

 private:
  // The loading flag is read first: while the worker writes the document, nothing else of it is read.
  bool Loaded() const { return !loading_ && doc_.loaded; }
  void SetDocumentCommandsGrayed(bool grayed);
  void StartLoad(const std::filesystem::path& path);
  void LoadThread();
  void ResetTree();
  void CreateCategoryItems();
  void UpdateCategoryCaptions();
  ItemHandle AddResourceItem(ItemHandle parent, ResourceKind kind, const char* itemName, unsigned long number,
                             const std::optional<std::string>& suffix, std::string_view name = {});
  void FillResourceTree();
  // The movie's ActionScript 3 under the Script category: its packages, each with its definitions and the
  // initialisers of its scripts; the top level's directly under the category.
  void FillAbcItems();
  void ShowSelectionInfo();
  void ShowListSelectionInfo();
  // False, after saying which box holds what, when a header box holds something that is not a number.
  bool ApplyHeaderFields(const char* caption);
  // The item records of what the tree holds, for the filter and Go to ID.
  struct ItemRecord {
    ItemHandle item = kNoItem;
    ItemHandle parent = kNoItem;  // a category, or a sprite's item
    ResourceKind kind = kNoneKind;
    long number = 0;
    size_t parentRecord = SIZE_MAX;  // index of the parent's record, for a sprite's frames
    bool hidden = false;
  };
  // What an item of the movie's ActionScript 3 stands for (AbcMovieOf): a package, a source file's
  // definition or a script.
  struct AbcItem {
    enum Kind : uint8_t { kPackage, kDefinition, kScript };
    Kind kind = kPackage;
    size_t index = 0;     // the file (kDefinition) or the script (kScript)
    std::string package;  // kPackage
  };
  void ShowAbcItem(const AbcItem& item);
  // Exports the files an item stands for: a definition's, the one a script is written in, a package's.
  void ExportAbcItem(const AbcItem& item, ExportReport& report);
  bool Matches(const ItemRecord& record, const std::string& query, long number);
  const std::string& SearchText(const ItemRecord& record);
  void GoToId();
  void ShowTagBytes(const Tag* tag);
  void SaveAs();
  // Opens the file an export wrote, or says why there is none.
  void FinishExport(const ExportReport& report, bool openWritten);

  Platform& platform_;
  SwfDocument& doc_;
  std::filesystem::path moviePath_;
  std::string displayName_;
  ItemHandle selected_ = kNoItem;
  uint16_t listCharacterId_ = 0;
  std::array<ItemHandle, kCategoryCount> categories_{};
  std::array<unsigned long, kCategoryCount> counters_{};
  HeaderPanelRecord header_;
  // Chosen in the Options dialog, for this run: scripts read structured until the user chooses otherwise.
  ExportOptions options_ = WindowExportOptions();
  // The names the loaded movie gives its characters, for the captions and the Tag Info.
  std::optional<CharacterNames> names_;
  std::atomic<bool> loading_{false};
  LoadWatch watch_;
  std::vector<ItemRecord> records_;
  std::unordered_map<ItemHandle, AbcItem> abcItems_;
  // Lower-case script and text contents by item, made when the filter first needs them.
  std::unordered_map<ItemHandle, std::string> searchTexts_;
};

// A count with thousands separators: 52,296.
std::string GroupedCount(size_t count);
// True for a whole number, blanks around it allowed: what the rectangle boxes take.
bool IsWholeNumber(const std::string& text);
// True for "#" and up to six hexadecimal digits (or an empty box): what the colour box takes.
bool IsColourText(const std::string& text);

// The caption of a tree item: "NAME 00012", " (CLASS)" when the movie names the character, and "  SUFFIX"
// when there is a suffix (even an empty one).
std::string ItemCaptionText(const char* itemName, unsigned long number,
                            const std::optional<std::string>& suffix, std::string_view name = {});

}  // namespace korvan::ui
