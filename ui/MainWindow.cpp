/*
 * Turns the window's commands, tree, list and filter events into loads, previews, saves and
 * exports of one document, with dialogs, controls and threads reached through Platform. A load
 * runs on a worker thread and hands its result back to the UI thread, which fills the tree from
 * the document; an export likewise works through a list of steps on a worker and returns to the UI
 * thread to report. The flag loading_ and the pointer export_ mark which of the two is under way,
 * and StartLoad refuses a new movie while either is set. Tree items carry their number in their
 * caption, so selection, preview and export steps read it back from there, while records_ and
 * abcItems_ keep what the caption cannot say. ResetTree must empty these together, since they all
 * describe the same movie.
 */
#include "ui/MainWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptExport.h"
#include "avm2/AbcCache.h"
#include "avm2/AbcMovie.h"
#include "avm2/AbcNames.h"
#include "export/OutputFile.h"
#include "export/ResourceDetails.h"
#include "export/SswfExport.h"
#include "export/TextExport.h"
#include "swf/Avm2Tags.h"
#include "swf/DisplayListTags.h"
#include "swf/TagInfo.h"
#include "swf/Timeline.h"
#include "swf/vector/TextTags.h"
#include "ui/Preview.h"

namespace korvan::ui {
namespace {

// The commands that act on a loaded movie. StartLoad and StartExport gray them while the worker
// uses the document, and a failed load leaves them gray. Open and Reload are not listed: StartLoad
// itself refuses a load that comes at the wrong time.
constexpr int kDocumentCommands[] = {kCmdClose,         kCmdSave,           kCmdSaveAs, kCmdView,
                                     kCmdResourcesSave, kCmdSaveTextScript, kCmdSaveAll};

std::string CategoryCaption(int kind, unsigned long count) {
  return std::string(KindCaption(kind)) + " (" + std::to_string(count) + ")";
}

// Captions, tag names, script text and the query all go through this before they are compared,
// which makes the filter ignore case. The cast to unsigned char is needed because tolower is
// undefined for negative values, which a byte of a UTF-8 name can be where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The most bytes of a tag the raw view shows.
constexpr size_t kMaxRawBytes = 64u << 10;

// No label gives no suffix at all, whereas a label with an empty name still gives a pair of
// quotes.
std::optional<std::string> QuotedLabel(const FrameLabelTag* label) {
  if (label == nullptr) return std::nullopt;
  return "\"" + label->name + "\"";
}

// What a step of an export writes, as the tree names it: "Shape 01234".
std::string StepCaption(const ExportStep& step) {
  // A frame step with id 0 belongs to the movie itself, any other id to that sprite: frame 3 of
  // sprite 12 reads "Frame 00003 of Sprite 00012". ABC files are counted from 0 in the step and
  // from 1 in the text.
  switch (step.action) {
    case ExportStep::kFrame: {
      const std::string frame = ItemCaptionText("Frame", step.frame, std::nullopt);
      return step.id == 0 ? frame : frame + " of " + ItemCaptionText("Sprite", step.id, std::nullopt);
    }
    case ExportStep::kAllTexts:
      return "the file of every text";
    case ExportStep::kAbcFile:
      return "ActionScript 3 file " + std::to_string(step.file + 1);
    default:
      break;
  }
  // KindCaption can give an empty word, for instance for a step whose kind could not be told;
  // "Character" then stands in, so that the number never appears alone.
  const char* word = KindCaption(step.kind);
  return ItemCaptionText(*word != '\0' ? word : "Character", step.id, std::nullopt);
}

// Builds the step that exports one character by its id. An id with no tag, or a tag whose code has
// no resource kind, still yields a step, marked kNoneKind, so callers need no check of their own.
ExportStep ResourceStep(const SwfDocument& doc, uint16_t id) {
  const Tag* tag = doc.dictionary[id];
  const std::optional<ResourceKind> kind = tag != nullptr ? KindOfCode(tag->code) : std::nullopt;
  return ExportStep{ExportStep::kResource, static_cast<uint8_t>(kind ? *kind : kNoneKind), id, 0, tag};
}

// The word a definition is declared with: class, interface, function, var or const.
const char* DefinitionWord(const AbcFile& file, const AbcDefinition& definition) {
  // The instance index comes from the file and may lie past the end of the instances read, so it
  // is checked before use; such a definition is called a class. The switch has no default, and a
  // kind outside the four cases gives an empty word, which ShowAbcItem allows for before it
  // capitalises the first letter.
  switch (definition.kind) {
    case AbcDefinitionKind::kClass:
      return definition.instance < file.instances.size() &&
                     (file.instances[definition.instance].flags & kAbcClassInterface) != 0
                 ? "interface"
                 : "class";
    case AbcDefinitionKind::kFunction:
      return "function";
    case AbcDefinitionKind::kVariable:
      return "var";
    case AbcDefinitionKind::kConstant:
      return "const";
  }
  return "";
}

// A type as its package and name: "flash.display.MovieClip"; other multinames as the disassembly shows them.
std::string DottedName(const AbcFile& file, uint32_t multiname) {
  const std::string_view package = AbcPackageOf(file, multiname);
  if (package.empty()) return AbcMultinameText(file, multiname);
  return std::string(package) + "." + AbcShortName(file, multiname);
}

// "Sprite 00002, Movie": the characters as the tree names them.
std::string CharacterList(const SwfDocument& doc, const std::vector<uint16_t>& ids) {
  // At most four characters are named and the rest are counted: six ids give four names and then "
  // and 2 more". Id 0 stands for the movie itself and is not looked up in the dictionary.
  constexpr size_t kListed = 4;
  std::string text;
  for (size_t i = 0; i < ids.size() && i < kListed; ++i) {
    if (i > 0) text += ", ";
    const Tag* tag = ids[i] != 0 ? doc.dictionary[ids[i]] : nullptr;
    const std::optional<ResourceKind> kind = tag != nullptr ? KindOfCode(tag->code) : std::nullopt;
    char caption[48];
    std::snprintf(caption, sizeof caption, "%s %05u", kind ? KindCaption(*kind) : "Character",
                  static_cast<unsigned>(ids[i]));
    text += ids[i] == 0 ? "Movie" : caption;
  }
  if (ids.size() > kListed) text += " and " + std::to_string(ids.size() - kListed) + " more";
  return text;
}

// The list and position DescribeTag takes for a tag of the movie's list or of a sprite's.
bool FindTagPosition(const SwfDocument& doc, const Tag* tag, int32_t& list, uint32_t& index) {
  // Finds the tag by its address, not its contents, as equal tags may occur more than once. The
  // list number is 0 for the movie's own tags and otherwise the sprite's character id, the same
  // numbering that DescribeTag is called with.
  const auto find = [&](const TagList& tags, int32_t in) {
    for (uint32_t i = 0; i < tags.size(); ++i) {
      if (tags[i].get() != tag) continue;
      list = in;
      index = i;
      return true;
    }
    return false;
  };
  if (find(doc.tags, 0)) return true;
  // Ids start at 1 because list 0 already means the movie. The counter is wider than the 16-bit id
  // so that the loop can reach its end instead of wrapping round. If nothing is found, list and
  // index keep the values the caller gave them.
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    const auto* sprite = dynamic_cast<const DefineSpriteTag*>(doc.dictionary[static_cast<uint16_t>(id)]);
    if (sprite != nullptr && find(sprite->spriteTags, static_cast<int32_t>(id))) return true;
  }
  return false;
}

// One sentence for each damaged ABC file, for the load's message.
std::vector<std::string> AbcDamageNotes(const SwfDocument& doc) {
  constexpr size_t kNamed = 10;
  std::vector<std::string> notes;
  const AbcMovie& movie = AbcMovieOf(doc);
  for (const DoAbcTag* tag : movie.tags) {
    const AbcFile& file = AbcFileOf(doc, *tag);
    if (file.damageCount == 0) continue;
    // This test comes after the skip of undamaged files, so the closing line is added only when an
    // eleventh damaged file really exists. With 13 damaged files, ten are named and the line says
    // that 3 more are damaged.
    if (notes.size() == kNamed) {
      notes.push_back("... and " + std::to_string(movie.damagedFiles - kNamed) + " more damaged ABC files.");
      break;
    }
    const AbcDamage& first = file.damage.front();
    notes.push_back("The ActionScript 3 of " + DisplayName(AbcTagLabel(*tag)) + " is damaged, in " +
                    std::to_string(file.damageCount) + (file.damageCount == 1 ? " place" : " places") +
                    ", first the " + AbcPartName(first.part) + " " + std::to_string(first.index) + " (" +
                    AbcDamageKindName(first.kind) + "): the Script category shows what could be read.");
  }
  return notes;
}

}  // namespace

// The options the window starts from differ from the defaults of ExportOptions only in the script
// style, which is the structured one.
ExportOptions WindowExportOptions() {
  ExportOptions options;
  options.scripts = static_cast<uint8_t>(ScriptStyle::kStructured);
  return options;
}

// Builds captions such as: Sprite 00012 (hero)  "start". Two parts of this form are relied on
// elsewhere: ItemNumber takes the digits after the first blank, so itemName must hold no blank,
// and Matches takes the first pair of blanks as the start of the suffix.
std::string ItemCaptionText(const char* itemName, unsigned long number,
                            const std::optional<std::string>& suffix, std::string_view name) {
  char head[64];
  std::snprintf(head, sizeof head, "%s %05lu", itemName, number);
  std::string caption = head;
  if (!name.empty()) caption += " (" + DisplayName(name, 200) + ")";
  // A long label is cut, never the number that ItemNumber reads back.
  if (suffix) caption += "  " + suffix->substr(0, 480);
  return caption;
}

// Works from the right, so commas already inserted do not shift the places still to come: 1234567
// becomes 1234,567 and then 1,234,567. Numbers of up to three digits never enter the loop.
std::string GroupedCount(size_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// Accepts blanks around the number and one sign directly before the digits. Blank text fails at
// the first test and a lone sign at the second; a blank between the sign and the digits, as in "-
// 5", fails in the loop.
bool IsWholeNumber(const std::string& text) {
  size_t at = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  if (at == std::string::npos) return false;
  if (text[at] == '-' || text[at] == '+') ++at;
  if (at > end) return false;
  for (size_t i = at; i <= end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return end - at < 9;  // up to nine digits: the pixels times 20 stay within the twips' range
}

// An empty box is accepted. Fewer than six digits pass as well, since ScanColour stores just the
// components it can read; a missing '#', more than seven characters or a digit that is not
// hexadecimal is refused.
bool IsColourText(const std::string& text) {
  if (text.empty()) return true;
  if (text[0] != '#' || text.size() > 7) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

MainWindow::MainWindow(Platform& platform, SwfDocument& doc) : platform_(platform), doc_(doc) {}

// Prepares an empty window and then opens the movie named on the command line, if there is one.
// The counters are zeroed before the categories are made because their captions show them, and the
// watch is attached before the load so that progress and cancelling work from the first movie on.
// The whole command line is taken as one path; nothing is split off or unquoted here.
void MainWindow::Start(const std::string& commandLine) {
  platform_.SetTitle("KORVAN");
  SetDocumentCommandsGrayed(true);
  counters_.fill(0);
  CreateCategoryItems();
  doc_.ownsTags = true;
  doc_.watch = &watch_;
  AttachDecompiler(doc_);
  if (!commandLine.empty()) StartLoad(commandLine);
}

void MainWindow::SetDocumentCommandsGrayed(bool grayed) {
  for (int command : kDocumentCommands) platform_.SetCommandEnabled(command, !grayed);
}

// ---- loading ----

void MainWindow::StartLoad(const std::filesystem::path& path) {
  // Both refusals come before any state is changed, so the movie being exported or loaded keeps
  // its tree, title and path. The export is tested first because its worker is still reading the
  // document that a load would replace.
  if (export_ != nullptr) {
    platform_.ShowError("KORVAN is still exporting from " + displayName_ + ". Open " +
                            path.filename().string() + " when it has finished, or cancel the export.",
                        "Exporting");
    return;
  }
  // One load at a time: the worker must never run twice on the one document.
  if (loading_) {
    platform_.ShowError("KORVAN is still loading " + displayName_ + ". Open " + path.filename().string() +
                            " when it has finished.",
                        "Loading");
    return;
  }
  // Set here on the UI thread and cleared only by the callback LoadThread sends back, so a second
  // request is refused for the whole life of the worker. The cancel flag and the byte counts are
  // reset next, before the worker starts; a cancel left over from the previous load would
  // otherwise stop this one.
  loading_ = true;
  watch_.cancel = false;
  watch_.bodyBytesRead = 0;
  watch_.bodyBytes = 0;
  moviePath_ = path;
  // The tree and the commands let go of the previous movie before the worker touches the document.
  displayName_ = moviePath_.filename().string();
  ResetTree();
  ClearHeaderFields(platform_);
  platform_.SetTitle("KORVAN - (Loading)");
  SetDocumentCommandsGrayed(true);
  platform_.RunWorker([this] { LoadThread(); });
}

// Runs on the worker thread and does nothing there but load. All that touches controls, records_
// or header_ happens in the callback on the UI thread, and the tag count is captured by value
// because this function has returned by then. A count of 0 means that the load failed or was
// cancelled.
void MainWindow::LoadThread() {
  const uint32_t count = doc_.Load(moviePath_);
  platform_.RunOnUiThread([this, count] {
    std::string title = "KORVAN";
    platform_.ShowLoadProgress(0, 0);
    if (count != 0) {
      PanelFromDocument(doc_, header_);
      ShowHeaderFields(platform_, header_);
      platform_.SetTitle("KORVAN - (Adding Items)");
      FillResourceTree();
      UpdateCategoryCaptions();
      title = "KORVAN - " + displayName_ + " (" + std::to_string(count) + " tags)";
      // Cleared only after the tree and its captions are complete and before the document commands
      // come back, so no command can meet a half-filled tree.
      loading_ = false;
      SetDocumentCommandsGrayed(false);
      platform_.SetTitle(title);
      platform_.NoteRecentFile(moviePath_);
      // What the load could not write or left out, in one message.
      std::string notes;
      if (!doc_.logError.empty()) notes += "No log was written: " + doc_.logError + "\n";
      if (!doc_.logIncomplete.empty()) notes += "The log is incomplete: " + doc_.logIncomplete + "\n";
      for (const std::string& note : doc_.loadNotes) notes += note + "\n";
      for (const std::string& note : AbcDamageNotes(doc_)) notes += note + "\n";
      if (!notes.empty()) {
        // Each note was added with a line break after it; the last break is dropped so that the
        // message does not end in an empty line.
        notes.pop_back();
        platform_.ShowError(notes, "Load");
      }
      return;
    }
    // On this path the tree keeps the empty categories ResetTree made and the commands stay gray
    // from StartLoad; only the flag, the message and the title are left to settle.
    loading_ = false;
    if (doc_.loadError == LoadError::kCancelled) {
      // Nothing to say: the user asked for it.
    } else if (doc_.loadError == LoadError::kCannotOpen) {
      std::error_code error;
      // The overload with an error code does not throw when the path cannot be examined. It gives
      // false then, and the message says that there is no such file.
      const bool exists = std::filesystem::exists(moviePath_, error);
      platform_.ShowError("Cannot open " + displayName_ + ": " +
                              (exists ? "the file cannot be read (check its permissions)." : "there is no such file."),
                          "Open");
    } else if (IsNotAFile(doc_.loadError)) {
      platform_.ShowError("Cannot open " + displayName_ + ": " + DescribeLoadError(doc_.loadError) + ".", "Open");
    } else {
      platform_.ShowError(displayName_ + " is not a valid Macromedia Flash file.", "Invalid File");
    }
    platform_.SetTitle(title);
  });
}

// ---- the tree ----

void MainWindow::OnWorkerTick() {
  // Until the body is decoded its size is not known: the progress shows 0 of 1.
  if (loading_) {
    // The worker writes these counts while the UI thread reads them here. The total is raised to
    // at least 1 so that the bar never has a range of zero.
    platform_.ShowLoadProgress(watch_.bodyBytesRead.load(), std::max<uint64_t>(watch_.bodyBytes.load(), 1));
    return;
  }
  if (export_ == nullptr) return;
  const size_t total = export_->steps.size();
  // The worker raises the counter after each step, so its value is also the index of the step now
  // running. With 2 of 5 done, steps[2] is the one named. Once all are done there is no such step,
  // which is why that case is tested first, before either lookup.
  const size_t done = std::min(export_->done.load(), total);
  std::string text = GroupedCount(done) + " of " + GroupedCount(total) + ": ";
  if (done == total) {
    text += "flushing the files to the disk";
  } else if (export_->cancel) {
    text += "cancelling after " + StepCaption(export_->steps[done]);
  } else {
    text += StepCaption(export_->steps[done]);
  }
  platform_.ShowExportProgress(done, std::max<size_t>(total, 1), text);
}

void MainWindow::OnClose() {
  // Must be set before the cancels: EndExport looks at it to leave out the refreshed selection and
  // the closing message. The two commands only raise flags, and each has an effect only if its
  // worker is running.
  closing_ = true;
  OnCommand(kCmdCancelLoad);
  OnCommand(kCmdCancelExport);
}

// Drops everything that refers to the current movie: the records, the ABC items, the name table
// built from the document, the cached search texts and the preview. The counters are zeroed before
// the categories are made again, since the new captions read them. Callers do this before the
// document itself is cleared or loaded anew.
void MainWindow::ResetTree() {
  records_.clear();
  abcItems_.clear();
  names_.reset();
  searchTexts_.clear();
  platform_.ShowPreview(Preview{});
  platform_.SetFieldText(kRawBytesField, "");
  counters_.fill(0);
  platform_.DeleteAllItems();
  CreateCategoryItems();
  platform_.ClearList();
  platform_.SetFieldText(kTagInfoField, "");
  listCharacterId_ = 0;
}

// The position in categories_ is the resource kind, so categories_[kSoundKind] is the Sound item;
// code throughout depends on this. Insertion gives new handles, hence the old selection is
// dropped.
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
                                       unsigned long number, const std::optional<std::string>& suffix,
                                       std::string_view name) {
  const ItemHandle item = platform_.InsertItem(parent, ItemCaptionText(itemName, number, suffix, name), kind);
  ItemRecord record{item, parent, kind, static_cast<long>(number)};
  // Only items placed directly in a category are counted. A sprite's frames hang below the
  // sprite's item, match no category and so leave the Frame count to the movie's own frames.
  for (int k = 0; k < kCategoryCount; ++k) {
    if (categories_[static_cast<size_t>(k)] == parent) ++counters_[static_cast<size_t>(k)];
  }
  if (!IsCategoryItem(parent)) {
    // A sprite's frame: its sprite's record is the last one made for that item.
    for (size_t i = records_.size(); i-- > 0;) {
      if (records_[i].item == parent) {
        record.parentRecord = i;
        break;
      }
    }
  }
  records_.push_back(record);
  return item;
}

bool MainWindow::IsCategoryItem(ItemHandle item) const {
  if (item == kNoItem) return false;
  for (ItemHandle category : categories_) {
    if (category == item) return true;
  }
  return false;
}

// Reads the number back from the caption. "Sprite 00012 (hero)" is cut after the first blank, and
// ReadLong stops at the blank that follows the digits, giving 12 in spite of the leading zeros. No
// item, or a caption without a blank, gives 0, which is also the number of the movie's own sound
// and script items.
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

// Fills the tree after a load: first the movie's own stream sound and scripts, then one item for
// each tag that has a resource kind, then the movie's frames and the ActionScript 3 items. A
// sprite or button is added before its own script and sound items, an order GoToId relies on to
// reach the resource itself first.
void MainWindow::FillResourceTree() {
  if (!doc_.loaded) return;
  names_.emplace(doc_);
  const auto nameOf = [this](uint16_t id) { return names_->MainName(id); };
  auto category = [this](ResourceKind kind) { return categories_[kind]; };
  if (HasStreamSound(0)) AddResourceItem(category(kSoundKind), kSoundKind, "Sound", 0, "(Movie)");
  if (HasScripts(doc_, 0)) AddResourceItem(category(kScriptKind), kScriptKind, "Script", 0, "(Movie)");
  for (uint32_t p = 0; p < doc_.TagCountOf(0); ++p) {
    TagInfo info;
    DescribeTag(doc_, 0, p, info);
    const std::optional<ResourceKind> kind = KindOfCode(info.code);
    if (!kind) continue;
    const uint16_t id = info.characterId;
    const ItemHandle item =
        AddResourceItem(category(*kind), *kind, KindCaption(*kind), id, info.frameLabel, nameOf(id));
    // A button's scripts get an item of their own under Script with the button's id. The same
    // number can therefore occur in several categories, and the parent item tells ItemStep and
    // ShowSelectionInfo which is meant.
    if (*kind == kButtonKind && HasScripts(doc_, id)) {
      AddResourceItem(category(kScriptKind), kScriptKind, "Script", id, "(Button)", nameOf(id));
    }
    if (*kind == kSpriteKind) {
      if (HasStreamSound(id))
        AddResourceItem(category(kSoundKind), kSoundKind, "Sound", id, "(Sprite)", nameOf(id));
      if (HasScripts(doc_, id)) {
        AddResourceItem(category(kScriptKind), kScriptKind, "Script", id, "(Sprite)", nameOf(id));
      }
      for (unsigned j = 1; j <= doc_.FrameCountOf(id); ++j) {
        AddResourceItem(item, kFrameKind, "Frame", j, QuotedLabel(doc_.FindLabel(id, static_cast<uint16_t>(j))));
      }
    }
  }
  for (unsigned j = 1; j <= doc_.FrameCountOf(0); ++j) {
    AddResourceItem(category(kFrameKind), kFrameKind, "Frame", j, QuotedLabel(doc_.FindLabel(0, static_cast<uint16_t>(j))));
  }
  FillAbcItems();
}

void MainWindow::FillAbcItems() {
  const AbcMovie& abc = AbcMovieOf(doc_);
  // Movies without ActionScript 3 stop here, which leaves the Script category with the items
  // FillResourceTree gave it.
  if (abc.files.empty()) return;
  const ItemHandle category = categories_[kScriptKind];
  // Definitions by package and name, then the scripts written with them; packages by name.
  std::map<std::string, std::vector<size_t>> definitions;
  std::map<std::string, std::vector<size_t>> scripts;
  for (size_t i = 0; i < abc.files.size(); ++i) {
    if (abc.files[i].defines) definitions[abc.files[i].package].push_back(i);
  }
  for (size_t s = 0; s < abc.scripts.size(); ++s) {
    scripts[abc.files[abc.scripts[s].file].package].push_back(s);
  }
  // Package names come from both maps, since a package may hold only scripts and no definition. A
  // set gives each name once and in order.
  std::set<std::string> packages;
  for (const auto& [package, files] : definitions) packages.insert(package);
  for (const auto& [package, list] : scripts) packages.insert(package);
  // Adds the tree item, its record and its AbcItem together, as all three are needed for
  // selection, filter and export. The record's number is -1 because such an item has no character
  // id, which keeps GoToId from finding it. The index of the record is returned, not a reference,
  // because a later addition may move the vector.
  const auto add = [&](ItemHandle parent, size_t parentRecord, const std::string& caption, AbcItem item) {
    const ItemHandle handle = platform_.InsertItem(parent, caption, kScriptKind);
    ItemRecord record{handle, parent, kScriptKind, -1};
    record.parentRecord = parentRecord;
    records_.push_back(record);
    abcItems_.emplace(handle, std::move(item));
    return records_.size() - 1;
  };
  const auto fill = [&](const std::string& package, ItemHandle parent, size_t parentRecord) {
    std::vector<size_t> files = definitions[package];
    // The sort is stable: definitions of the same name keep the order of abc.files.
    std::stable_sort(files.begin(), files.end(), [&](size_t a, size_t b) {
      return abc.files[a].definition.name < abc.files[b].definition.name;
    });
    for (const size_t i : files) {
      const AbcSourceFile& source = abc.files[i];
      const AbcFile& file = AbcFileOf(doc_, *abc.tags[source.abc]);
      std::string caption = std::string(DefinitionWord(file, source.definition)) + " " +
                            DisplayName(source.definition.name, 200);
      const std::vector<uint16_t> characters =
          names_ ? names_->CharactersOfClass(AbcQualifiedName(source.definition)) : std::vector<uint16_t>();
      if (!characters.empty()) caption += "  (" + CharacterList(doc_, characters) + ")";
      add(parent, parentRecord, caption, AbcItem{AbcItem::kDefinition, i, {}});
    }
    for (const size_t s : scripts[package]) {
      std::string caption = "script " + std::to_string(abc.scripts[s].script) + " initialiser";
      // Scripts are numbered in their own ABC file: with several, the caption says which.
      if (abc.tags.size() > 1) {
        const DoAbcTag& tag = *abc.tags[abc.scripts[s].abc];
        // The ABC file is shown counted from 1, while the script number before it is shown as the
        // file has it: script 0 of the first of two files reads "script 0 initialiser  (ABC 1)"
        // when its tag has no name.
        caption += "  (ABC " + std::to_string(abc.scripts[s].abc + 1) +
                   (tag.Name.empty() ? std::string() : ": " + DisplayName(tag.Name, 120)) + ")";
      }
      add(parent, parentRecord, caption, AbcItem{AbcItem::kScript, s, {}});
    }
  };
  // The unnamed package gets no item of its own. It is skipped here, and the call after the loop
  // puts its contents directly into the Script category, below the named packages. SIZE_MAX as the
  // parent record means that an item has no parent in records_.
  for (const std::string& package : packages) {
    if (package.empty()) continue;
    const size_t record = add(category, SIZE_MAX, "package " + DisplayName(package, 200),
                              AbcItem{AbcItem::kPackage, 0, package});
    fill(package, records_[record].item, record);
  }
  fill("", category, SIZE_MAX);
  // The category counts the definitions: what a user looks for there.
  for (const auto& [package, files] : definitions) counters_[kScriptKind] += files.size();
}

// Shows a package as a listing of its definitions, and a definition or script as its facts, the
// bytes of its tag and its source. The index in an item depends on its kind: for a definition it
// counts in abc.files, for a script in abc.scripts, whose entry leads to the file.
void MainWindow::ShowAbcItem(const AbcItem& item) {
  const AbcMovie& abc = AbcMovieOf(doc_);
  if (item.kind == AbcItem::kPackage) {
    std::string listing = "package " + DisplayName(item.package, 200) + "\n\n";
    size_t count = 0;
    for (const AbcSourceFile& source : abc.files) {
      if (!source.defines || source.package != item.package) continue;
      ++count;
      const AbcFile& file = AbcFileOf(doc_, *abc.tags[source.abc]);
      listing += std::string(DefinitionWord(file, source.definition)) + " " +
                 DisplayName(AbcQualifiedName(source.definition), 400) + "\n";
    }
    platform_.SetFieldText(kTagInfoField, "Package: " + DisplayName(item.package, 400) +
                                              "\nDefinitions: " + std::to_string(count) + "\n");
    Preview preview;
    preview.kind = Preview::Kind::kText;
    preview.text = listing.substr(0, kMaxPreviewText);
    platform_.ShowPreview(preview);
    return;
  }
  const size_t fileIndex = item.kind == AbcItem::kDefinition ? item.index : abc.scripts[item.index].file;
  const AbcSourceFile& source = abc.files[fileIndex];
  const DoAbcTag* tag = abc.tags[source.abc];
  const AbcFile& file = AbcFileOf(doc_, *tag);
  const std::string tagLabel = DisplayName(AbcTagLabel(*tag), 200);
  std::string text;
  if (item.kind == AbcItem::kDefinition) {
    const AbcDefinition& definition = source.definition;
    std::string word = DefinitionWord(file, definition);
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    text += word + ": " + DisplayName(AbcQualifiedName(definition), 400) + "\n";
    if (definition.kind == AbcDefinitionKind::kClass && definition.instance < file.instances.size()) {
      const AbcInstanceInfo& instance = file.instances[definition.instance];
      // A super name of 0 means that the class names no base class, so the line is left out.
      if (instance.super_name != 0)
        text += "Extends: " + DisplayName(DottedName(file, instance.super_name), 400) + "\n";
      for (size_t i = 0; i < instance.interfaces.size(); ++i) {
        text += (i == 0 ? "Implements: " : ", ") + DisplayName(DottedName(file, instance.interfaces[i]), 400);
        if (i + 1 == instance.interfaces.size()) text += "\n";
      }
    }
    if (names_) {
      const std::vector<uint16_t> characters = names_->CharactersOfClass(AbcQualifiedName(definition));
      if (!characters.empty()) text += "Characters: " + CharacterList(doc_, characters) + "\n";
    }
  } else {
    text += "Script: " + std::to_string(abc.scripts[item.index].script) + " of " + tagLabel + "\n";
  }
  if (!source.initialisers.empty()) {
    text += source.initialisers.size() == 1 ? "Script code of script " : "Script code of scripts ";
    for (size_t i = 0; i < source.initialisers.size(); ++i) {
      text += (i == 0 ? "" : ", ") + std::to_string(source.initialisers[i]);
    }
    text += "\n";
  }
  text += "File: as3/" + source.path + ".as\n\n";
  int32_t list = 0;
  uint32_t index = 0;
  TagInfo info;
  // If the tag is found in no list, info stays empty and list stays 0; the text then shows the
  // label without a description or a sprite.
  if (FindTagPosition(doc_, tag, list, index)) DescribeTag(doc_, list, index, info);
  text +=
      "Tag: " + tagLabel + (list != 0 ? " (in sprite " + std::to_string(list) + ")" : "") + "\n" + info.text;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += TagDetails(doc_, *tag);
  platform_.SetFieldText(kTagInfoField, text);
  ShowTagBytes(tag);
  platform_.ShowPreview(item.kind == AbcItem::kDefinition ? AbcDefinitionPreview(doc_, item.index)
                                                          : AbcScriptPreview(doc_, item.index));
}

// Gives the steps that export an item: one file for a definition or a script, and every defining
// file of the package for a package. A script leads to the file it is written in, so a definition
// and a script can yield the same step. Indexes past the end give no step.
std::vector<ExportStep> MainWindow::AbcItemSteps(const AbcItem& item) const {
  const AbcMovie& abc = AbcMovieOf(doc_);
  std::vector<ExportStep> steps;
  auto add = [&](size_t file) {
    if (file < abc.files.size()) {
      steps.push_back({ExportStep::kAbcFile, kScriptKind, 0, 0, abc.tags[abc.files[file].abc],
                       static_cast<uint32_t>(file)});
    }
  };
  switch (item.kind) {
    case AbcItem::kDefinition:
      add(item.index);
      break;
    case AbcItem::kScript:
      if (item.index < abc.scripts.size()) add(abc.scripts[item.index].file);
      break;
    case AbcItem::kPackage:
      for (size_t i = 0; i < abc.files.size(); ++i) {
        if (abc.files[i].defines && abc.files[i].package == item.package) add(i);
      }
      break;
  }
  return steps;
}

// Gives the index of the first tag of frame n, counted from 1, in a timeline. For the tags place,
// SHOWFRAME, remove, SHOWFRAME, END, frame 1 starts at 0, frame 2 at 2, and frame 3 at 4 with the
// END alone. There is no result for frame 0, an empty or unknown timeline, or a start past the
// last tag.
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

void MainWindow::ShowTagBytes(const Tag* tag) {
  if (tag == nullptr) {
    platform_.SetFieldText(kRawBytesField, "");
    return;
  }
  // A tag without stored bytes still gets its offset line. The dump is given the tag's file
  // offset, so that its addresses are those of the file, and is held to kMaxRawBytes.
  const std::span<const uint8_t> bytes = doc_.StoredBytesOf(*tag);
  if (bytes.empty()) {
    platform_.SetFieldText(kRawBytesField, OffsetLine(*tag));
    return;
  }
  platform_.SetFieldText(kRawBytesField, "Tag " + TagName(tag->code) + ", " + OffsetLine(*tag) + "\n" +
                                             HexDump(bytes, tag->fileOffset, kMaxRawBytes));
}

// Refreshes the list, the text, the raw bytes and the preview for the selected item. All four are
// emptied before the first return, so that a category, or no selection, leaves nothing behind from
// the item shown before.
void MainWindow::ShowSelectionInfo() {
  platform_.ClearList();
  platform_.SetFieldText(kTagInfoField, "");
  platform_.SetFieldText(kRawBytesField, "");
  platform_.ShowPreview(Preview{});
  const ItemHandle parent = platform_.ItemParent(selected_);
  if (selected_ == kNoItem || parent == kNoItem || !Loaded()) return;
  // ABC items must be caught before the number is read: their captions hold a word and a name
  // instead of an id, and one inside a package has a parent that is no category, which the next
  // test would take for a sprite.
  if (const auto abc = abcItems_.find(selected_); abc != abcItems_.end()) {
    ShowAbcItem(abc->second);
    return;
  }
  const long n = ItemNumber(selected_);
  if (parent == categories_[kFrameKind] || !IsCategoryItem(parent)) {
    const auto timeline = static_cast<uint16_t>(parent == categories_[kFrameKind] ? 0 : ItemNumber(parent));
    platform_.ShowPreview(FramePreview(doc_, timeline, static_cast<unsigned>(n)));
    const std::optional<size_t> first = FirstTagOfFrame(timeline, static_cast<unsigned>(n));
    if (!first) return;
    // Lists the tags in their own order up to and including the SHOWFRAME that ends the frame.
    // ShowListSelectionInfo turns a row back into a tag by adding it to the same first index, so
    // skipping or sorting entries here would make it describe the wrong tag.
    for (size_t p = *first; p < doc_.TagCountOf(timeline); ++p) {
      TagInfo info;
      DescribeTag(doc_, timeline, static_cast<uint32_t>(p), info);
      platform_.AppendListEntry(info.name);
      if (info.code == kSHOWFRAME) break;
    }
    return;
  }
  TagInfo info;
  const auto id = static_cast<uint16_t>(n);
  DescribeTag(doc_, kByCharacterId, id, info);
  // The range is checked on the full number, because the 16-bit id has already dropped the upper
  // bits: 65537 would otherwise look up character 1.
  const Tag* tag = n >= 0 && n <= 0xFFFF ? doc_.dictionary[id] : nullptr;
  std::string text = info.text;
  if (tag != nullptr) text += "\n" + ResourceDetails(doc_, *tag, names_ ? &*names_ : nullptr);
  platform_.SetFieldText(kTagInfoField, text);
  ShowTagBytes(tag);
  if (parent == categories_[kScriptKind]) {
    // The category decides the preview, not the tag alone: sprite 12 under Script shows its code,
    // under Sound its stream sound, and under Sprite its drawing.
    platform_.ShowPreview(ScriptPreview(doc_, id, options_.scripts));
  } else if (parent == categories_[kSoundKind] && (tag == nullptr || tag->code != kDEFINESOUND)) {
    platform_.ShowPreview(StreamSoundPreview(doc_, id));
  } else {
    platform_.ShowPreview(CharacterPreview(doc_, id));
  }
}

// Describes the tag chosen in the list of a frame. It applies to the movie's frames and a sprite's
// frames only; an item of another category is turned away, as the list belongs to frames.
void MainWindow::ShowListSelectionInfo() {
  const ItemHandle parent = platform_.ItemParent(selected_);
  if (parent == kNoItem || !Loaded()) return;
  if (IsCategoryItem(parent) && parent != categories_[kFrameKind]) return;
  const auto timeline = static_cast<uint16_t>(parent == categories_[kFrameKind] ? 0 : ItemNumber(parent));
  const std::optional<size_t> first = FirstTagOfFrame(timeline, static_cast<unsigned>(ItemNumber(selected_)));
  const int index = platform_.SelectedListIndex();
  if (!first || index < 0) return;
  TagInfo info;
  // Row 0 is the frame's first tag: with a frame that starts at tag 40, row 3 is tag 43 of the
  // timeline.
  const size_t position = *first + static_cast<size_t>(index);
  // The returned id is kept for a double click on the same row, which exports that character; 0
  // means that there is none to export.
  listCharacterId_ = DescribeTag(doc_, timeline, static_cast<uint32_t>(position), info);
  const TagList* tags = doc_.TagListOf(timeline);
  const Tag* tag = tags != nullptr && position < tags->size() ? (*tags)[position].get() : nullptr;
  std::string text = info.text;
  if (tag != nullptr) text += (text.empty() || text.back() == '\n' ? "" : "\n") + TagDetails(doc_, *tag);
  platform_.SetFieldText(kTagInfoField, text);
  ShowTagBytes(tag);
}

// ---- commands ----

bool MainWindow::ApplyHeaderFields(const char* caption) {
  const std::pair<int, const char*> boxes[] = {
      {kXMinField, "XMin"}, {kXMaxField, "XMax"}, {kYMinField, "YMin"}, {kYMaxField, "YMax"}};
  // Every box is checked before anything is read, so a mistake in the last one leaves both header_
  // and the document as they were.
  for (const auto& [id, name] : boxes) {
    if (!IsWholeNumber(platform_.FieldText(id))) {
      platform_.ShowError(std::string(name) + " must be a whole number of pixels, such as 550: \"" +
                              platform_.FieldText(id).substr(0, 40) + "\" is not. Nothing was saved.",
                          caption);
      return false;
    }
  }
  if (!IsColourText(platform_.FieldText(kBackgroundField))) {
    platform_.ShowError("Background Color must be # and six hexadecimal digits, such as #FF6600: \"" +
                            platform_.FieldText(kBackgroundField).substr(0, 40) + "\" is not. Nothing was saved.",
                        caption);
    return false;
  }
  // The boxes go into header_ first and from there into the document. The record also holds the
  // rectangle as loaded, in twips, which the boxes show only in whole pixels.
  ReadHeaderFields(platform_, header_);
  DocumentFromPanel(doc_, header_);
  return true;
}

// ---- exports ----

void MainWindow::StartExport(std::vector<ExportStep> steps, bool openWritten) {
  export_ = std::make_unique<ExportRun>();
  export_->steps = std::move(steps);
  export_->options = options_;
  export_->openWritten = openWritten;
  // A preview makes its drawing and its sound from the document when they are asked for: it is held until
  // the export ends.
  platform_.HoldPreview(true);
  SetDocumentCommandsGrayed(true);
  // The worker gets a plain pointer; export_ goes on owning the run until EndExport takes it over
  // on the UI thread. That call is queued as the worker's last act, so the run outlives its use
  // here.
  platform_.RunWorker([this, run = export_.get()] {
    {
      // The files of many steps are flushed to the disk together at the end, by this thread, which wrote
      // them (OutputBatch is the thread's); the file of one item is flushed as it is written.
      std::optional<ExportBatch> batch;
      if (run->steps.size() > 1) batch.emplace(&run->report);
      ExportWalk walk(doc_, run->options);
      for (const ExportStep& step : run->steps) {
        // Cancelling is looked at between steps only: a step that has begun is completed, and
        // those already written stay.
        if (run->cancel) break;
        walk.Run(step, &run->report);
        const size_t done = ++run->done;
        if (exportStepHook_) exportStepHook_(done);
      }
    }
    platform_.RunOnUiThread([this] { EndExport(); });
  });
}

void MainWindow::EndExport() {
  // Emptying export_ comes first because the calls below depend on it: OnFilterChanged would
  // otherwise put its text aside again instead of applying it. The run itself lives on in the
  // local until the report has been shown.
  const std::unique_ptr<ExportRun> run = std::move(export_);
  platform_.ShowExportProgress(0, 0, "");
  platform_.HoldPreview(false);
  SetDocumentCommandsGrayed(false);
  if (closing_) return;
  // A selection made during the export is shown again now. The tree comes before the list, because
  // a new tree selection clears the list and a row chosen earlier no longer counts.
  if (treeSelectionPending_) {
    ShowSelectionInfo();
  } else if (listSelectionPending_) {
    ShowListSelectionInfo();
  }
  treeSelectionPending_ = listSelectionPending_ = false;
  // The waiting text is taken out before the filter runs, so it is applied once. Only the last
  // text typed during the export was kept.
  if (pendingFilter_) OnFilterChanged(*std::exchange(pendingFilter_, std::nullopt));
  FinishExport(*run);
}

// Turns a tree item into its export step by its place in the tree, as one id may stand in several
// categories. An item whose parent is no category is a sprite's frame; ABC items are not for this
// function, and SaveSelectedItem handles them first. No result means that there is nothing to
// export, as for a Sound item whose id leads neither to a sound nor to a sprite.
std::optional<ExportStep> MainWindow::ItemStep(ItemHandle item) {
  const ItemHandle parent = platform_.ItemParent(item);
  const long n = ItemNumber(item);
  const auto id = static_cast<uint16_t>(n);
  const auto frame = static_cast<uint32_t>(n);
  if (!IsCategoryItem(parent)) {
    return ExportStep{ExportStep::kFrame, kFrameKind, static_cast<uint16_t>(ItemNumber(parent)), frame,
                      nullptr};
  }
  if (parent == categories_[kFrameKind]) return ExportStep{ExportStep::kFrame, kFrameKind, 0, frame, nullptr};
  if (parent == categories_[kScriptKind]) return ExportStep{ExportStep::kScript, kScriptKind, id, 0, nullptr};
  if (parent == categories_[kSoundKind]) {
    // The movie's and a sprite's item stand for their stream sound; a DEFINESOUND's for that sound.
    const Tag* tag = doc_.dictionary[id];
    if (id == 0 || (tag != nullptr && tag->code == kDEFINESPRITE)) {
      return ExportStep{ExportStep::kStreamSound, kSoundKind, id, 0, tag};
    }
    if (tag == nullptr || tag->code != kDEFINESOUND) return std::nullopt;
  }
  return ResourceStep(doc_, id);
}

// Exports what is selected: all of a category, the files of an ABC item, or a single resource. The
// result is 1 if an export of an item was started, and 0 for a category, for no usable selection
// or while another export runs.
int MainWindow::SaveSelectedItem() {
  if (export_ != nullptr) return 0;
  if (Loaded() && selected_ != kNoItem) {
    if (platform_.ItemParent(selected_) == kNoItem) {
      for (int kind = 0; kind < kCategoryCount; ++kind) {
        if (categories_[static_cast<size_t>(kind)] == selected_) StartExport(PlanExport(doc_, kind), false);
      }
      return 0;
    }
    if (const auto abc = abcItems_.find(selected_); abc != abcItems_.end()) {
      std::vector<ExportStep> steps = AbcItemSteps(abc->second);
      // Taken before the steps are moved away, since their count cannot be relied on afterwards. A
      // package of several files is not opened when it is done.
      const bool one = steps.size() == 1;
      StartExport(std::move(steps), one);
      return 1;
    }
    if (const std::optional<ExportStep> step = ItemStep(selected_)) {
      StartExport({*step}, true);
      return 1;
    }
  }
  // An empty run sends the case of nothing to export through the usual report, which then says
  // that no file was written.
  FinishExport(ExportRun{});
  return 0;
}

void MainWindow::FinishExport(const ExportRun& run) {
  // What was written and where, failures, what a cancel left out, and the notes of what was passed over or
  // written otherwise: nothing is lost silently. Each list shows its first ten lines and says how many more
  // there are.
  const ExportReport& report = run.report;
  auto list = [](std::string& text, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size() && i < 10; ++i) text += "\n" + lines[i];
    if (lines.size() > 10) text += "\n... and " + GroupedCount(lines.size() - 10) + " more";
  };
  std::string text;
  auto paragraph = [&text] {
    if (!text.empty()) text += "\n\n";
  };
  const size_t total = run.steps.size();
  const size_t done = std::min(run.done.load(), total);
  if (done < total) {
    const size_t rest = total - done;
    text = "Cancelled after " + GroupedCount(done) + " of " + GroupedCount(total) +
           (total == 1 ? " item: " : " items: ") +
           (rest == 1 ? "the last one was" : "the other " + GroupedCount(rest) + " were") + " not exported.";
  }
  // The file is opened only when the caller asked for it, no step was left out, nothing failed and
  // exactly one file came out. The list of written files is then left out too, as the opened file
  // shows the result.
  const bool opens =
      run.openWritten && done == total && report.failures.empty() && report.written.size() == 1;
  if (!report.failures.empty()) {
    paragraph();
    text += GroupedCount(report.failures.size()) + (report.failures.size() == 1 ? " file" : " files") +
            " could not be written:";
    list(text, report.failures);
  }
  if (!opens) {
    paragraph();
    const std::filesystem::path folder = MovieFolderOf(moviePath_);
    if (report.written.empty()) {
      text += "No file was written.";
    } else {
      text += GroupedCount(report.written.size()) + (report.written.size() == 1 ? " file" : " files") +
              " written into " + folder.string() + ":";
      for (size_t i = 0; i < report.written.size() && i < 10; ++i) {
        // Files inside the movie's folder are listed relative to it. A path that cannot be made
        // relative, or that would begin with "..", lies elsewhere and is given in full.
        const std::filesystem::path relative = report.written[i].lexically_relative(folder);
        text += "\n" + (relative.empty() || relative.begin()->string() == ".." ? report.written[i].string()
                                                                               : relative.string());
      }
      if (report.written.size() > 10)
        text += "\n... and " + GroupedCount(report.written.size() - 10) + " more";
    }
  }
  if (!report.skipped.empty()) {
    paragraph();
    text += "Notes:";
    list(text, SummarizedNotes(report.skipped));
  }
  // With any failure the whole text, notes and written files included, goes into one error
  // message. An export that succeeds without notes and opens its file has no text and shows no
  // message.
  if (!report.failures.empty()) {
    platform_.ShowError(text, "Export");
    return;
  }
  if (!text.empty()) platform_.ShowInfo(text, "Export");
  if (opens) platform_.OpenWithDefaultApp(report.written.front());
}

void MainWindow::SaveAs() {
  // The movie's own name is suggested: a name without its extension would be the name of the movie's
  // folder, which the dialog would walk into.
  const std::optional<SaveChoice> choice = platform_.AskSaveFile(moviePath_);
  // The header fields are applied whether or not a file was chosen.
  if (!ApplyHeaderFields("Save As") || !choice) return;
  std::filesystem::path target = choice->path;
  // Any dot in the file name counts as an extension: "intro" becomes "intro.swf", while "intro.v2"
  // stays as typed. The folder's name is not looked at.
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
  // The chosen file type decides the compression here, whatever the loaded movie used; a choice
  // other than the two compressed types saves an uncompressed body.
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
      if (Loaded() && ApplyHeaderFields("Save")) {
        // A save over the movie keeps the compression it was read with, so the file does not grow and the
        // header panel stays true.
        std::string error;
        if (!doc_.Save(moviePath_, &error, doc_.BodyCompression())) {
          platform_.ShowError("The movie could not be saved.\n" + error, "Save");
        }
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
        // The tree, the records and the preview are let go before the document is cleared, as they
        // refer to its tags. The movie's path is kept, so Reload can open the same file again
        // after a close.
        ResetTree();
        ClearHeaderFields(platform_);
        doc_.Clear();
        platform_.SetTitle("KORVAN");
        SetDocumentCommandsGrayed(true);
      }
      break;
    case kCmdSaveTextScript:
      if (Loaded()) StartExport({ExportStep{ExportStep::kAllTexts, kTextKind, 0, 0, nullptr}}, true);
      break;
    case kCmdSaveAll:
      if (Loaded()) StartExport(PlanExport(doc_, kAllKinds), false);
      break;
    case kCmdView:
      if (!moviePath_.empty()) platform_.OpenWithDefaultApp(moviePath_);
      break;
    case kCmdAbout:
      platform_.RunAboutDialog();
      break;
    case kCmdContents: {
      std::filesystem::path help = platform_.ProgramPath();
      // The help text lies beside the program under the program's name: a program called korvan
      // opens korvan.txt.
      help.replace_extension("txt");
      platform_.OpenWithDefaultApp(help);
      break;
    }
    case kCmdOptions: {
      ExportOptions& options = options_;
      // The order of these seven values is shared with the dialog and with the code that stores
      // the choice: places 0 to 4 are the kinds listed below, 5 is the text encoding and 6 the
      // script style. A change in one place must be made in the others.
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
        // The script style changes what a script preview and the filter read.
        searchTexts_.clear();
        if (Loaded() && selected_ != kNoItem) ShowSelectionInfo();
      }
      break;
    }
    case kCmdExit:
      platform_.Quit();
      break;
    case kCmdReload:
      if (!moviePath_.empty() && !loading_) StartLoad(moviePath_);
      break;
    case kCmdGoToId:
      GoToId();
      break;
    case kCmdCancelLoad:
      // Only raises the flag the load watches. The window changes when the worker ends and its
      // callback finds the load cancelled.
      if (loading_) watch_.cancel = true;
      break;
    case kCmdCancelExport:
      if (export_ != nullptr) export_->cancel = true;
      break;
    default:
      break;
  }
}

void MainWindow::OnTreeSelectionChanged(ItemHandle item) {
  selected_ = item;
  // The call below may have to be repeated once the export ends, so EndExport is told that the
  // selection has changed.
  if (export_ != nullptr) treeSelectionPending_ = true;
  ShowSelectionInfo();
}

void MainWindow::OnTreeRightClick(ItemHandle item) {
  platform_.SelectItem(item);
  OnTreeSelectionChanged(item);
  const bool category = IsCategoryItem(selected_);
  // On a category the menu offers to save the whole movie, not that category alone. A result of 0
  // means that nothing was chosen.
  const int chosen = platform_.PopupMenu(category ? "&Save All" : "&Save", category ? kCmdSaveAll : kCmdResourcesSave);
  if (chosen != 0) OnCommand(chosen);
}

void MainWindow::OnTreeActivated() {
  if (selected_ == kNoItem || IsCategoryItem(selected_)) return;
  // A sprite or a package opens to what it holds; Resources, Save exports it.
  const auto abc = abcItems_.find(selected_);
  if (platform_.ItemParent(selected_) == categories_[kSpriteKind] ||
      (abc != abcItems_.end() && abc->second.kind == AbcItem::kPackage)) {
    platform_.ToggleItemExpanded(selected_);
    return;
  }
  OnCommand(kCmdResourcesSave);
}

void MainWindow::OnTagListSelectionChanged() {
  if (export_ != nullptr) listSelectionPending_ = true;
  ShowListSelectionInfo();
}

void MainWindow::OnTagListDoubleClick() {
  if (!Loaded() || listCharacterId_ == 0) return;
  StartExport({ResourceStep(doc_, listCharacterId_)}, true);
}

void MainWindow::OnFilesDropped(const std::filesystem::path& first) { StartLoad(first); }

void MainWindow::OnMorphRatio(int ratio) {
  if (!Loaded() || platform_.ItemParent(selected_) != categories_[kMorphKind]) return;
  Preview preview = CharacterPreview(doc_, static_cast<uint16_t>(ItemNumber(selected_)), ratio);
  preview.keepView = true;
  platform_.ShowPreview(preview);
}

void MainWindow::OnOpenPath(const std::filesystem::path& path) { StartLoad(path); }

// ---- find ----

const std::string& MainWindow::SearchText(const ItemRecord& record) {
  static const std::string kNone;
  if (record.kind != kScriptKind && record.kind != kTextKind) return kNone;
  const auto found = searchTexts_.find(record.item);
  if (found != searchTexts_.end()) return found->second;
  std::string text;
  const auto id = static_cast<uint16_t>(record.number);
  if (const auto abc = abcItems_.find(record.item); abc != abcItems_.end()) {
    // A definition's declarations name its methods and hold the strings its code uses.
    if (abc->second.kind == AbcItem::kDefinition) text = AbcDefinitionPreview(doc_, abc->second.index).text;
    if (abc->second.kind == AbcItem::kScript) text = AbcScriptPreview(doc_, abc->second.index).text;
  } else if (record.kind == kScriptKind) {
    text = ScriptPreview(doc_, id, options_.scripts).text;
  } else if (const auto* words = dynamic_cast<const DefineTextTag*>(doc_.dictionary[id])) {
    TextBytes bytes(TextEncoding::kUtf8, false);
    WriteTextCharacters(doc_, *words, bytes, nullptr);
    text.assign(bytes.Bytes().begin(), bytes.Bytes().end());
  }
  return searchTexts_[record.item] = Lower(std::move(text));
}

// Expects the query in lower case, and number as its value or -1 if it is not a number. The test
// for number >= 0 matters because ABC records are numbered -1 and would otherwise match every
// word.
bool MainWindow::Matches(const ItemRecord& record, const std::string& query, long number) {
  if (number >= 0 && record.number == number) return true;
  // A number is looked for as an id, not inside the zero-padded numbers of other captions: only a
  // caption's suffix (its frame label) is searched for it.
  std::string caption = Lower(platform_.ItemCaption(record.item));
  // For the query 12, the caption of Shape 00123 is erased whole and does not match, while a frame
  // labelled "level12" keeps its suffix and does. Without a suffix, find gives npos and min turns
  // that into the full length.
  if (number >= 0) caption.erase(0, std::min(caption.size(), caption.find("  ")));
  if (caption.find(query) != std::string::npos) return true;
  // Frames are left out because their number counts frames: frame 5 has nothing to do with
  // character 5.
  if (record.kind != kFrameKind && record.number > 0 && record.number <= 0xFFFF) {
    if (const Tag* tag = doc_.dictionary[static_cast<uint16_t>(record.number)]) {
      if (Lower(TagName(tag->code)).find(query) != std::string::npos) return true;
    }
  }
  return SearchText(record).find(query) != std::string::npos;
}

void MainWindow::OnFilterChanged(const std::string& text) {
  // Matching may build previews from the document, which the export is using, so the text waits
  // until EndExport applies it.
  if (export_ != nullptr) {
    pendingFilter_ = text;
    return;
  }
  if (!Loaded()) return;
  std::string query = Lower(text);
  // A query of blanks only gives npos here, which erases it whole; the next line then adds 1 to
  // npos, wraps to 0 and leaves the empty text as it is. An empty query shows every item.
  query.erase(0, query.find_first_not_of(' '));
  query.erase(query.find_last_not_of(' ') + 1);
  long number = -1;
  // Six digits at most count as a number, enough for any 16-bit id and far from overflowing stol.
  // Longer runs of digits are searched as plain text.
  if (!query.empty() && query.size() < 7 && std::all_of(query.begin(), query.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    number = std::stol(query);
  }
  std::vector<bool> shown(records_.size(), query.empty());
  if (!query.empty()) {
    for (size_t i = 0; i < records_.size(); ++i) {
      if (!Matches(records_[i], query, number)) continue;
      shown[i] = true;
      // A sprite's frame that matches keeps its sprite in view.
      if (records_[i].parentRecord != SIZE_MAX) shown[records_[i].parentRecord] = true;
    }
    // A sprite that matches shows all of its frames.
    for (size_t i = 0; i < records_.size(); ++i) {
      const size_t parent = records_[i].parentRecord;
      // The parent is matched again instead of trusting its shown mark, which a single matching
      // child may have set. If only frame 2 of a sprite matches, the sprite and frame 2 stay while
      // its other frames are hidden.
      if (parent != SIZE_MAX && shown[parent] && Matches(records_[parent], query, number)) shown[i] = true;
    }
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    // The control is called only for items whose state really changes, which keeps typing quick in
    // a large tree.
    if (records_[i].hidden == !shown[i]) continue;
    records_[i].hidden = !shown[i];
    platform_.SetItemHidden(records_[i].item, records_[i].hidden);
  }
}

// Items without a record, such as the categories, are never filtered out.
bool MainWindow::IsFilteredOut(ItemHandle item) const {
  for (const ItemRecord& record : records_) {
    if (record.item == item) return record.hidden;
  }
  return false;
}

void MainWindow::GoToId() {
  if (!Loaded()) return;
  const std::string text = platform_.FieldText(kGoToIdField);
  // The form is checked before the value, because ReadLong would read "12abc" as 12 and blank text
  // as 0.
  if (!IsWholeNumber(text) || ReadLong(text) < 1 || ReadLong(text) > 0xFFFF) {
    platform_.ShowError("Type a character id from 1 to 65535.", "Go to ID");
    return;
  }
  const long id = ReadLong(text);
  // The resource itself comes first in the tree; script and stream sound items of a sprite or button later.
  for (ItemRecord& record : records_) {
    if (record.number != id || record.kind == kFrameKind || !IsCategoryItem(record.parent)) continue;
    // An item the filter has hidden is brought back before it is selected. Its record is changed
    // with it, or the next filter would take the item for hidden and leave it in the wrong state.
    if (record.hidden) {
      record.hidden = false;
      platform_.SetItemHidden(record.item, false);
    }
    platform_.SelectItem(record.item);
    OnTreeSelectionChanged(record.item);
    return;
  }
  platform_.ShowInfo("No resource in the tree has the character id " + std::to_string(id) + ".", "Go to ID");
}

}  // namespace korvan::ui
