#include "ui/MainWindow.h"

#include <cstdio>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptExport.h"
#include "export/ScriptFiles.h"
#include "export/SoundExport.h"
#include "export/SswfExport.h"
#include "export/TextExport.h"
#include "swf/DisplayListTags.h"
#include "swf/TagInfo.h"
#include "swf/Timeline.h"

namespace korvan::ui {
namespace {

constexpr int kDocumentCommands[] = {kCmdClose,         kCmdSave,           kCmdSaveAs, kCmdView,
                                     kCmdResourcesSave, kCmdSaveTextScript, kCmdSaveAll};

std::string CategoryCaption(int kind, unsigned long count) {
  return std::string(KindCaption(kind)) + " (" + std::to_string(count) + ")";
}

std::optional<std::string> QuotedLabel(const FrameLabelTag* label) {
  if (label == nullptr) return std::nullopt;
  return "\"" + label->name + "\"";
}

}  // namespace

std::string ItemCaptionText(const char* itemName, unsigned long number, const std::optional<std::string>& suffix) {
  char head[64];
  std::snprintf(head, sizeof head, "%s %05lu", itemName, number);
  std::string caption = head;
  // A long label is cut, never the number that ItemNumber reads back.
  if (suffix) caption += "  " + suffix->substr(0, 480);
  return caption;
}

MainWindow::MainWindow(Platform& platform, SwfDocument& doc) : platform_(platform), doc_(doc) {}

void MainWindow::Start(const std::string& commandLine) {
  platform_.SetTitle("KORVAN");
  SetDocumentCommandsGrayed(true);
  counters_.fill(0);
  CreateCategoryItems();
  doc_.ownsTags = true;
  AttachDecompiler(doc_);
  if (!commandLine.empty()) StartLoad(commandLine);
}

void MainWindow::SetDocumentCommandsGrayed(bool grayed) {
  for (int command : kDocumentCommands) platform_.SetCommandEnabled(command, !grayed);
}

// ---- loading ----

void MainWindow::StartLoad(const std::filesystem::path& path) {
  // One load at a time: the worker must never run twice on the one document.
  if (loading_) {
    platform_.ShowError("KORVAN is still loading " + displayName_ + ". Open " + path.filename().string() +
                            " when it has finished.",
                        "Loading");
    return;
  }
  loading_ = true;
  moviePath_ = path;
  // The tree and the commands let go of the previous movie before the worker touches the document.
  displayName_ = moviePath_.filename().string();
  ResetTree();
  ClearHeaderFields(platform_);
  platform_.SetTitle("KORVAN - (Loading)");
  SetDocumentCommandsGrayed(true);
  platform_.RunWorker([this] { LoadThread(); });
}

void MainWindow::LoadThread() {
  const uint32_t count = doc_.Load(moviePath_);
  platform_.RunOnUiThread([this, count] {
    std::string title = "KORVAN";
    if (count != 0) {
      PanelFromDocument(doc_, header_);
      ShowHeaderFields(platform_, header_);
      platform_.SetTitle("KORVAN - (Adding Items)");
      FillResourceTree();
      UpdateCategoryCaptions();
      title = "KORVAN - " + displayName_ + " (" + std::to_string(count) + " tags)";
      loading_ = false;
      SetDocumentCommandsGrayed(false);
      platform_.SetTitle(title);
      // What the load could not write or left out, in one message.
      std::string notes;
      if (!doc_.logError.empty()) notes += "No log was written: " + doc_.logError + "\n";
      if (!doc_.logIncomplete.empty()) notes += "The log is incomplete: " + doc_.logIncomplete + "\n";
      for (const std::string& note : doc_.loadNotes) notes += note + "\n";
      if (!notes.empty()) {
        notes.pop_back();
        platform_.ShowError(notes, "Load");
      }
      return;
    }
    loading_ = false;
    if (IsNotAFile(doc_.loadError)) {
      platform_.ShowError("Cannot open " + displayName_ + ": " + DescribeLoadError(doc_.loadError) + ".", "Open");
    } else {
      platform_.ShowError(displayName_ + " is not a valid Macromedia Flash file.", "Invalid File");
    }
    platform_.SetTitle(title);
  });
}

// ---- the tree ----

void MainWindow::ResetTree() {
  counters_.fill(0);
  platform_.DeleteAllItems();
  CreateCategoryItems();
  platform_.ClearList();
  platform_.SetFieldText(kTagInfoField, "");
  listCharacterId_ = 0;
}

void MainWindow::CreateCategoryItems() {
  for (int kind = 0; kind < kCategoryCount; ++kind) {
    categories_[static_cast<size_t>(kind)] = platform_.InsertItem(kNoItem, CategoryCaption(kind, counters_[static_cast<size_t>(kind)]), kind);
  }
  selected_ = kNoItem;
}

void MainWindow::UpdateCategoryCaptions() {
  for (int kind = 0; kind < kCategoryCount; ++kind) {
    platform_.SetItemCaption(categories_[static_cast<size_t>(kind)], CategoryCaption(kind, counters_[static_cast<size_t>(kind)]));
  }
}

ItemHandle MainWindow::AddResourceItem(ItemHandle parent, ResourceKind kind, const char* itemName,
                                       unsigned long number, const std::optional<std::string>& suffix) {
  const ItemHandle item = platform_.InsertItem(parent, ItemCaptionText(itemName, number, suffix), kind);
  for (int k = 0; k < kCategoryCount; ++k) {
    if (categories_[static_cast<size_t>(k)] == parent) ++counters_[static_cast<size_t>(k)];
  }
  return item;
}

bool MainWindow::IsCategoryItem(ItemHandle item) const {
  if (item == kNoItem) return false;
  for (ItemHandle category : categories_) {
    if (category == item) return true;
  }
  return false;
}

long MainWindow::ItemNumber(ItemHandle item) {
  if (item == kNoItem) return 0;
  const std::string caption = platform_.ItemCaption(item).substr(0, 127);
  const size_t blank = caption.find(' ');
  return blank == std::string::npos ? 0 : ReadLong(caption.substr(blank + 1));
}

bool MainWindow::HasStreamSound(uint16_t timeline) const {
  const TagList* tags = doc_.TagListOf(timeline);
  if (tags == nullptr) return false;
  for (const TagPtr& tag : *tags) {
    if (tag->code == kSOUNDSTREAMBLOCK) return true;
  }
  return false;
}

void MainWindow::FillResourceTree() {
  if (!doc_.loaded) return;
  auto category = [this](ResourceKind kind) { return categories_[kind]; };
  if (HasStreamSound(0)) AddResourceItem(category(kSoundKind), kSoundKind, "Sound", 0, "(Movie)");
  if (HasScripts(doc_, 0)) AddResourceItem(category(kScriptKind), kScriptKind, "Script", 0, "(Movie)");
  for (uint32_t p = 0; p < doc_.TagCountOf(0); ++p) {
    TagInfo info;
    DescribeTag(doc_, 0, p, info);
    const std::optional<ResourceKind> kind = KindOfCode(info.code);
    if (!kind) continue;
    const uint16_t id = info.characterId;
    const ItemHandle item = AddResourceItem(category(*kind), *kind, KindCaption(*kind), id, info.frameLabel);
    if (*kind == kButtonKind && HasScripts(doc_, id)) {
      AddResourceItem(category(kScriptKind), kScriptKind, "Script", id, "(Button)");
    }
    if (*kind == kSpriteKind) {
      if (HasStreamSound(id)) AddResourceItem(category(kSoundKind), kSoundKind, "Sound", id, "(Sprite)");
      if (HasScripts(doc_, id)) AddResourceItem(category(kScriptKind), kScriptKind, "Script", id, "(Sprite)");
      for (unsigned j = 1; j <= doc_.FrameCountOf(id); ++j) {
        platform_.InsertItem(item, ItemCaptionText("Frame", j, QuotedLabel(doc_.FindLabel(id, static_cast<uint16_t>(j)))),
                             kFrameKind);
      }
    }
  }
  for (unsigned j = 1; j <= doc_.FrameCountOf(0); ++j) {
    AddResourceItem(category(kFrameKind), kFrameKind, "Frame", j, QuotedLabel(doc_.FindLabel(0, static_cast<uint16_t>(j))));
  }
}

std::optional<size_t> MainWindow::FirstTagOfFrame(uint16_t timeline, unsigned n) const {
  const TagList* tags = doc_.TagListOf(timeline);
  if (tags == nullptr || tags->empty() || n == 0) return std::nullopt;
  if (n == 1) return 0;
  // Frame n starts after the SHOWFRAME that ends frame n - 1. The tags after the last SHOWFRAME (the END
  // at least) are listed as one frame more.
  const std::optional<FrameRange> previous = Timeline(*tags).FrameTags(n - 1);
  if (!previous || previous->end >= tags->size()) return std::nullopt;
  return previous->end;
}

void MainWindow::ShowSelectionInfo() {
  platform_.ClearList();
  platform_.SetFieldText(kTagInfoField, "");
  const ItemHandle parent = platform_.ItemParent(selected_);
  if (selected_ == kNoItem || parent == kNoItem || !Loaded()) return;
  const long n = ItemNumber(selected_);
  if (parent == categories_[kFrameKind] || !IsCategoryItem(parent)) {
    const auto timeline = static_cast<uint16_t>(parent == categories_[kFrameKind] ? 0 : ItemNumber(parent));
    const std::optional<size_t> first = FirstTagOfFrame(timeline, static_cast<unsigned>(n));
    if (!first) return;
    for (size_t p = *first; p < doc_.TagCountOf(timeline); ++p) {
      TagInfo info;
      DescribeTag(doc_, timeline, static_cast<uint32_t>(p), info);
      platform_.AppendListEntry(info.name);
      if (info.code == kSHOWFRAME) break;
    }
    return;
  }
  TagInfo info;
  DescribeTag(doc_, kByCharacterId, static_cast<uint32_t>(n), info);
  platform_.SetFieldText(kTagInfoField, info.text);
}

void MainWindow::ShowListSelectionInfo() {
  const ItemHandle parent = platform_.ItemParent(selected_);
  if (parent == kNoItem || !Loaded()) return;
  if (IsCategoryItem(parent) && parent != categories_[kFrameKind]) return;
  const auto timeline = static_cast<uint16_t>(parent == categories_[kFrameKind] ? 0 : ItemNumber(parent));
  const std::optional<size_t> first = FirstTagOfFrame(timeline, static_cast<unsigned>(ItemNumber(selected_)));
  const int index = platform_.SelectedListIndex();
  if (!first || index < 0) return;
  TagInfo info;
  listCharacterId_ = DescribeTag(doc_, timeline, static_cast<uint32_t>(*first + static_cast<size_t>(index)), info);
  platform_.SetFieldText(kTagInfoField, info.text);
}

// ---- commands ----

void MainWindow::ApplyHeaderFields() {
  ReadHeaderFields(platform_, header_);
  DocumentFromPanel(doc_, header_);
}

void MainWindow::FinishExport(const ExportReport& report, bool openWritten) {
  // Failures, and the notes of what was passed over or written otherwise, are shown: nothing is lost
  // silently. The first ten notes are listed.
  std::string text;
  if (!report.failures.empty()) {
    text = "These files could not be written:";
    for (const std::string& failure : report.failures) text += "\n" + failure;
  }
  if (!report.skipped.empty()) {
    if (!text.empty()) text += "\n\n";
    text += report.written.empty() ? "No file was written:" : "Written, with these notes:";
    for (size_t i = 0; i < report.skipped.size() && i < 10; ++i) text += "\n" + report.skipped[i];
    if (report.skipped.size() > 10) text += "\n(and " + std::to_string(report.skipped.size() - 10) + " more)";
  }
  if (!text.empty()) platform_.ShowError(text, "Export");
  if (!report.failures.empty()) return;
  if (openWritten && report.written.size() == 1) platform_.OpenWithDefaultApp(report.written.front());
}

int MainWindow::SaveSelectedItem() {
  ExportReport report;
  const int result = [&] {
    if (!Loaded() || selected_ == kNoItem) return 0;
    const long n = ItemNumber(selected_);
    const ItemHandle parent = platform_.ItemParent(selected_);
    if (parent == kNoItem) {
      for (int kind = 0; kind < kCategoryCount; ++kind) {
        if (categories_[static_cast<size_t>(kind)] == selected_) ExportAllOfKind(doc_, kind, &report, options_);
      }
      return 0;
    }
    const auto id = static_cast<uint16_t>(n);
    if (!IsCategoryItem(parent)) {
      ExportFrame(doc_, static_cast<uint16_t>(ItemNumber(parent)), static_cast<unsigned>(n), &report, options_);
    } else if (parent == categories_[kSoundKind]) {
      ExportSoundItem(doc_, id, options_, &report);
    } else if (parent == categories_[kFrameKind]) {
      ExportFrame(doc_, 0, static_cast<unsigned>(n), &report, options_);
    } else if (parent == categories_[kScriptKind]) {
      ExportScript(doc_, id, &report, ScriptStyleOf(options_));
    } else {
      ExportResource(doc_, id, &report, options_);
    }
    return 1;
  }();
  FinishExport(report, result == 1);
  return result;
}

void MainWindow::SaveAs() {
  auto initial = moviePath_;
  initial.replace_extension();
  const std::optional<SaveChoice> choice = platform_.AskSaveFile(initial);
  // The header fields are applied whether or not a file was chosen.
  ApplyHeaderFields();
  if (!choice) return;
  std::filesystem::path target = choice->path;
  const bool hasDot = target.filename().string().find('.') != std::string::npos;
  if (choice->filterIndex == kSaveTextScript) {
    if (!hasDot) target += ".sswf";
    std::string error;
    if (!WriteSswfFile(doc_, target, &error)) {
      platform_.ShowError("The SSWF text script could not be written.\n" + error, "Save As");
    }
    return;
  }
  if (!hasDot) target += ".swf";
  const Compression compression = choice->filterIndex == kSaveZlibMovie   ? Compression::kZlib
                                  : choice->filterIndex == kSaveLzmaMovie ? Compression::kLzma
                                                                          : Compression::kNone;
  std::string error;
  if (!doc_.Save(target, &error, compression)) platform_.ShowError("The movie could not be saved.\n" + error, "Save As");
}

void MainWindow::OnCommand(int commandId) {
  switch (commandId) {
    case kCmdOpen:
      if (auto path = platform_.AskOpenFile(moviePath_)) StartLoad(*path);
      break;
    case kCmdSave:
      if (Loaded()) {
        ApplyHeaderFields();
        std::string error;
        if (!doc_.Save(moviePath_, &error)) platform_.ShowError("The movie could not be saved.\n" + error, "Save");
      }
      break;
    case kCmdSaveAs:
      if (Loaded()) SaveAs();
      break;
    case kCmdResourcesSave:
      SaveSelectedItem();
      break;
    case kCmdClose:
      if (Loaded()) {
        ResetTree();
        ClearHeaderFields(platform_);
        doc_.Clear();
        platform_.SetTitle("KORVAN");
        SetDocumentCommandsGrayed(true);
      }
      break;
    case kCmdSaveTextScript:
      if (Loaded()) {
        ExportReport report;
        ExportAllTextsFile(doc_, options_, &report);
        FinishExport(report, true);
      }
      break;
    case kCmdSaveAll:
      if (Loaded()) {
        ExportReport report;
        ExportAllOfKind(doc_, kAllKinds, &report, options_);
        FinishExport(report, false);
      }
      break;
    case kCmdView:
      if (!moviePath_.empty()) platform_.OpenWithDefaultApp(moviePath_);
      break;
    case kCmdAbout:
      platform_.RunAboutDialog();
      break;
    case kCmdContents: {
      std::filesystem::path help = platform_.ProgramPath();
      help.replace_extension("txt");
      platform_.OpenWithDefaultApp(help);
      break;
    }
    case kCmdOptions: {
      ExportOptions& options = options_;
      const OptionIndexes current = {
          GetExportOption(options, kShapeKind), GetExportOption(options, kImageKind),
          GetExportOption(options, kTextKind),  GetExportOption(options, kFrameKind),
          GetExportOption(options, kSoundKind), options.textEncoding,
          GetExportOption(options, kScriptKind)};
      if (const auto chosen = platform_.RunOptionsDialog(current)) {
        const ResourceKind kinds[5] = {kShapeKind, kImageKind, kTextKind, kFrameKind, kSoundKind};
        for (size_t i = 0; i < 5; ++i) {
          SetExportOption(options, kinds[i], static_cast<unsigned>((*chosen)[i]));
        }
        options.textEncoding = static_cast<uint8_t>(static_cast<unsigned>((*chosen)[5]) & 0xFFu);
        SetExportOption(options, kScriptKind, static_cast<unsigned>((*chosen)[6]));
      }
      break;
    }
    case kCmdExit:
      platform_.Quit();
      break;
    default:
      break;
  }
}

void MainWindow::OnTreeSelectionChanged(ItemHandle item) {
  selected_ = item;
  ShowSelectionInfo();
}

void MainWindow::OnTreeRightClick(ItemHandle item) {
  platform_.SelectItem(item);
  OnTreeSelectionChanged(item);
  const bool category = IsCategoryItem(selected_);
  const int chosen = platform_.PopupMenu(category ? "&Save All" : "&Save", category ? kCmdSaveAll : kCmdResourcesSave);
  if (chosen != 0) OnCommand(chosen);
}

void MainWindow::OnTreeActivated() {
  if (selected_ != kNoItem && !IsCategoryItem(selected_)) OnCommand(kCmdResourcesSave);
}

void MainWindow::OnTagListSelectionChanged() { ShowListSelectionInfo(); }

void MainWindow::OnTagListDoubleClick() {
  if (!Loaded() || listCharacterId_ == 0) return;
  ExportReport report;
  ExportResource(doc_, listCharacterId_, &report, options_);
  FinishExport(report, true);
}

void MainWindow::OnFilesDropped(const std::filesystem::path& first) { StartLoad(first); }

}  // namespace korvan::ui
