#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// The interface logic of the main window: its commands, the load and the exports on a worker thread, the
// resource tree, the Tag Info area and the header panel. It decides everything; the Platform only carries
// it out.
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
  // Called now and then while the worker runs: shows the progress of the load or the export.
  void OnWorkerTick();
  // The window is closing: what runs on the worker is cancelled, and says nothing when it ends.
  void OnClose();

  // Starts the export of what the selected item stands for; 1 when that is one thing, whose file is opened
  // when it is the only one written.
  int SaveSelectedItem();
  // Called on the worker after each step of an export with the steps done, before the next is begun: a test
  // holds the worker there, or cancels at a chosen step.
  void SetExportStepHook(std::function<void(size_t done)> hook) { exportStepHook_ = std::move(hook); }

  bool IsCategoryItem(ItemHandle item) const;
  // The number after the first blank of an item's caption (0 for a category or no item).
  long ItemNumber(ItemHandle item);
  // The position of the first tag of frame n (1-based) in a timeline's list (0: the movie).
  std::optional<size_t> FirstTagOfFrame(uint16_t timeline, unsigned n) const;
  bool HasStreamSound(uint16_t timeline) const;

  bool IsLoading() const { return loading_; }
  bool IsExporting() const { return export_ != nullptr; }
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
  // The loading flag is read first: while the worker writes the document, nothing else of it is read; while
  // an export reads it, nothing else does (the document's caches are not shared between threads).
  bool Loaded() const { return !loading_ && export_ == nullptr && doc_.loaded; }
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
  // The export of the files an item stands for: a definition's, the one a script is written in, a package's.
  std::vector<ExportStep> AbcItemSteps(const AbcItem& item) const;
  bool Matches(const ItemRecord& record, const std::string& query, long number);
  const std::string& SearchText(const ItemRecord& record);
  void GoToId();
  void ShowTagBytes(const Tag* tag);
  void SaveAs();
  // An export of these steps on the worker, with its progress and Cancel; the document commands are grayed
  // until it ends. openWritten: the file is opened when it is the only one written.
  struct ExportRun {
    std::vector<ExportStep> steps;
    ExportOptions options;
    bool openWritten = false;
    ExportReport report;  // written by the worker; read once it has ended
    std::atomic<size_t> done{0};
    std::atomic<bool> cancel{false};
  };
  void StartExport(std::vector<ExportStep> steps, bool openWritten);
  void EndExport();
  // The step that exports a tree item, for the Save of one item (a category's items are PlanExport's).
  std::optional<ExportStep> ItemStep(ItemHandle item);
  // Says what an export wrote and, cancelled, what it left out; opens the file it wrote when asked.
  void FinishExport(const ExportRun& run);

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
  // The export that runs; only the interface thread sets and clears it.
  std::unique_ptr<ExportRun> export_;
  std::function<void(size_t)> exportStepHook_;
  bool closing_ = false;
  // What was chosen while an export ran (a selection, a filter), shown and applied when it ends.
  bool treeSelectionPending_ = false;
  bool listSelectionPending_ = false;
  std::optional<std::string> pendingFilter_;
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
