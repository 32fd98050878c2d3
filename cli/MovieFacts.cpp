/*
 * Gathers facts about a loaded movie and writes them either as members of a JSON object or as
 * lines of text. Both outputs build a ScriptKinds, whose constructor walks the tag tree, so the
 * ActionScript version they state rests on the same tests. Figures about ABC files come from
 * AbcMovieOf, and those about characters from a scan of the document's dictionary. The tags
 * gathered on the way are borrowed from the document, which has to stay alive and unchanged until
 * the output is done.
 */
#include "cli/MovieFacts.h"

#include <algorithm>
#include <array>

#include "actionscript/ScriptExport.h"
#include "avm2/AbcCache.h"
#include "avm2/AbcMovie.h"
#include "export/CharacterNames.h"
#include "swf/Avm2Tags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

namespace korvan::cli {
namespace {

struct DamagedTag {
  const Tag* tag;
  // Character id of the sprite whose list holds the tag; 0 for the movie's own list.
  uint16_t sprite;
};

// The scripts and damaged tags of a list and of the sprites in it.
struct ListWalk {
  uint64_t doActions = 0;
  uint64_t doInitActions = 0;
  uint64_t doAbcs = 0;
  uint64_t damaged = 0;
  // In walk order and capped, while `damaged` goes on counting: with 250 damaged tags, `damaged`
  // is 250 and this holds the first 100.
  std::vector<DamagedTag> listed;

  // Adds to the counters without resetting them, so a total for one movie needs a fresh ListWalk.
  // The caller starts with sprite 0 and depth 0. Lists at depth kMaxSpriteDepth are still counted,
  // but the sprites in them are not entered, which bounds the recursion.
  void Walk(const TagList& list, uint16_t sprite, int depth) {
    for (const TagPtr& tag : list) {
      switch (tag->code) {
        case kDOACTION:
          ++doActions;
          break;
        case kDOINITACTION:
          ++doInitActions;
          break;
        case kDOABC:
        case kDOABC2:
          ++doAbcs;
          break;
        default:
          break;
      }
      if (tag->malformed) {
        ++damaged;
        if (listed.size() < kMaxDamagedTagsListed) listed.push_back({tag.get(), sprite});
      }
      if (tag->code == kDEFINESPRITE && depth < kMaxSpriteDepth) {
        // The tag code alone does not settle the C++ class, so a tag of another class under this
        // code is counted but not entered.
        if (const auto* nested = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
          Walk(nested->spriteTags, nested->characterId, depth + 1);
        }
      }
    }
  }
};

// The first FILEATTRIBUTES tag decides and later ones are not looked at. The result is null when
// there is none, or when that tag is not held as a FileAttributesTag.
const FileAttributesTag* AttributesOf(const SwfDocument& doc) {
  for (const TagPtr& tag : doc.tags) {
    if (tag->code == kFILEATTRIBUTES) return dynamic_cast<const FileAttributesTag*>(tag.get());
  }
  return nullptr;
}

// Which ActionScript a movie holds: 3 when its FILEATTRIBUTES says so or it has ABC files; 1/2 when it has
// action lists (the two compile to the same bytecode, which the first virtual machine runs).
struct ScriptKinds {
  ListWalk walk;
  const FileAttributesTag* attributes = nullptr;
  bool flagged = false;  // FILEATTRIBUTES says ActionScript 3
  // Not exclusive with as1: a movie with both ABC files and action tags sets both, and each output
  // decides how to put that.
  bool as3 = false;
  bool as1 = false;
  explicit ScriptKinds(const SwfDocument& doc) : attributes(AttributesOf(doc)) {
    walk.Walk(doc.tags, 0, 0);
    flagged = attributes != nullptr && attributes->ActionScript3 != 0;
    as3 = flagged || walk.doAbcs > 0;
    as1 = walk.doActions + walk.doInitActions > 0 || HasScripts(doc, 0);
  }
};

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Three ordinary tags followed by an UnparsedTagsTag whose tagCount is 500 give 503.
uint64_t TagsOf(const SwfDocument& doc) {
  uint64_t tags = 0;
  for (const TagPtr& tag : doc.tags) {
    const auto* kept =
        tag->code == kUnparsedTagsCode ? dynamic_cast<const UnparsedTagsTag*>(tag.get()) : nullptr;
    tags += kept != nullptr ? kept->tagCount : 1;
  }
  return tags;
}

// A null pointer leaves the key out altogether; otherwise the object is opened, and each empty
// list leaves out its own key.
void AppendNames(JsonWriter& json, const NamesOfCharacter* names) {
  if (names == nullptr) return;
  json.Key("names").BeginObject();
  const auto list = [&](const char* key, const std::vector<std::string>& values) {
    if (values.empty()) return;
    json.Key(key).BeginArray();
    for (const std::string& value : values) json.String(value);
    json.EndArray();
  };
  list("class", names->classes);
  list("export", names->exports);
  list("instance", names->instances);
  json.EndObject();
}

// The caller must have opened a JSON object and closes it afterwards, since only members are
// written here.
void AppendMovieFacts(JsonWriter& json, const SwfDocument& doc, const CharacterNames& names) {
  const Rect& r = doc.frameRect;
  json.Field("signature", std::string(doc.signature.begin(), doc.signature.end()))
      .Field("compression", CompressionName(doc.BodyCompression()))
      .UIntField("version", doc.version)
      .UIntField("fileLength", doc.fileLength);
  json.Key("frameRect")
      .BeginObject()
      .IntField("xMin", r.xMin)
      .IntField("xMax", r.xMax)
      .IntField("yMin", r.yMin)
      .IntField("yMax", r.yMax)
      .EndObject();
  // SWF measures in twips, 20 to a pixel: xMin 0 and xMax 11000 give a width of 550. Converting to
  // double before subtracting keeps extreme coordinates from overflowing an integer.
  json.DoubleField("width", (static_cast<double>(r.xMax) - r.xMin) / 20)
      .DoubleField("height", (static_cast<double>(r.yMax) - r.yMin) / 20)
      .DoubleField("frameRate", Fixed8ToDouble(doc.frameRate))
      .UIntField("frameCount", doc.frameCount)
      .UIntField("framesRead", doc.framesRead)
      .UIntField("tags", TagsOf(doc));

  const ScriptKinds kinds(doc);
  const ListWalk& walk = kinds.walk;
  const FileAttributesTag* attributes = kinds.attributes;
  // ActionScript 3 wins when both kinds are present; the scriptTags counts below still show the
  // action tags.
  json.Field("actionScript", kinds.as3 ? "3" : kinds.as1 ? "1/2" : "none");
  json.Key("fileAttributes");
  // Null tells a movie without the tag from one whose tag has all its flags off.
  if (attributes == nullptr) {
    json.Null();
  } else {
    json.BeginObject()
        .Field("actionScript3", attributes->ActionScript3 != 0)
        .Field("useNetwork", attributes->UseNetwork != 0)
        .Field("hasMetadata", attributes->HasMetadata != 0)
        .Field("useDirectBlit", attributes->UseDirectBlit != 0)
        .Field("useGPU", attributes->UseGPU != 0)
        .EndObject();
  }
  json.Key("scriptTags")
      .BeginObject()
      .UIntField("doAction", walk.doActions)
      .UIntField("doInitAction", walk.doInitActions)
      .UIntField("doAbc", walk.doAbcs)
      .EndObject();
  const AbcMovie& abc = AbcMovieOf(doc);
  const auto definitions = static_cast<uint64_t>(std::count_if(
      abc.files.begin(), abc.files.end(), [](const AbcSourceFile& file) { return file.defines; }));
  json.Key("abc")
      .BeginObject()
      .UIntField("files", abc.tags.size())
      .UIntField("classes", abc.classes)
      .UIntField("methods", abc.methods)
      .UIntField("bodies", abc.bodies)
      .UIntField("scripts", abc.scripts.size())
      .UIntField("definitions", definitions)
      .UIntField("damagedFiles", abc.damagedFiles)
      .EndObject();

  std::array<uint64_t, kResourceKindCount> counts{};
  uint64_t characters = 0;
  // Starts with the main timeline, which goes by id 0 and so is not met in the loop below.
  uint64_t scripted = HasScripts(doc, 0) ? 1 : 0;
  // The counter is wider than the 16-bit ids: a uint16_t would wrap to 0 and never reach a limit
  // of 65536.
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    const Tag* tag = doc.dictionary[static_cast<uint16_t>(id)];
    if (tag == nullptr) continue;
    ++characters;
    // A character whose code maps to no kind still adds to `characters`, so the counts per kind
    // need not add up to that number.
    if (const std::optional<ResourceKind> kind = KindOfCode(tag->code)) ++counts[*kind];
    if ((tag->code == kDEFINESPRITE || tag->code == kDEFINEBUTTON || tag->code == kDEFINEBUTTON2) &&
        HasScripts(doc, static_cast<uint16_t>(id))) {
      ++scripted;
    }
  }
  // Set after the scan, so that these two entries replace whatever the loop put there. With 4
  // scripted timelines and 12 definitions, the script entry is 16.
  counts[kFrameKind] = doc.framesRead;
  // As the window's Script category counts: the scripted timelines and the ActionScript 3 definitions.
  counts[kScriptKind] = scripted + definitions;
  json.UIntField("characters", characters);
  json.Key("counts").BeginObject();
  for (int kind = 0; kind < kResourceKindCount; ++kind)
    json.UIntField(KindName(kind), counts[static_cast<size_t>(kind)]);
  json.EndObject();
  // The key is left out, not written empty, when the main timeline has no name.
  if (const std::string_view documentClass = names.MainName(0); !documentClass.empty()) {
    json.Field("documentClass", documentClass);
  }

  json.UIntField("damagedTags", walk.damaged);
  json.Key("damaged").BeginArray();
  for (const DamagedTag& damaged : walk.listed) {
    json.BeginObject()
        .UIntField("code", damaged.tag->code)
        .Field("name", TagName(damaged.tag->code))
        .UIntField("offset", damaged.tag->fileOffset);
    // Left out for a tag of the movie's own list, so a reader must take a missing key as the main
    // timeline.
    if (damaged.sprite != 0) json.UIntField("sprite", damaged.sprite);
    json.EndObject();
  }
  json.EndArray();
  // The load's notes are sentences: the one of a damaged body, then those of the ceilings it reached.
  static constexpr std::string_view kDamage = "The movie is damaged: ";
  // Takes the first note that starts with the prefix, or null. The wording of kDamage must match
  // the start of the load's note exactly, or the damage would be listed among the ceilings.
  json.Key("bodyDamage");
  bool bodyDamaged = false;
  for (const std::string& note : doc.loadNotes) {
    if (note.compare(0, kDamage.size(), kDamage) == 0) {
      json.String(note);
      bodyDamaged = true;
      break;
    }
  }
  if (!bodyDamaged) json.Null();
  json.Key("ceilingsReached").BeginArray();
  for (const std::string& note : doc.loadNotes) {
    if (note.compare(0, kDamage.size(), kDamage) != 0) json.String(note);
  }
  json.EndArray();
}

std::string ActionScriptLines(const SwfDocument& doc) {
  const ScriptKinds kinds(doc);
  std::string text = "ActionScript: ";
  if (kinds.as3) {
    // The flag is named first even when DOABC tags are there too; the other wording is for movies
    // recognised by those tags alone.
    text += kinds.flagged ? "3 (FILEATTRIBUTES)"
                          : "3 (its DOABC tags; its FILEATTRIBUTES does not say ActionScript 3)";
    if (kinds.as1) text += ", and 1/2 in its action tags";
  } else {
    text += kinds.as1 ? "1/2" : "none";
  }
  text += "\n";
  const AbcMovie& abc = AbcMovieOf(doc);
  // Without ABC files the text is the single ActionScript line.
  if (abc.tags.empty()) return text;
  text += "ABC: " + Counted(abc.tags.size(), "file", "files") + ", " +
          Counted(abc.classes, "class", "classes") + ", " + Counted(abc.methods, "method", "methods") + ", " +
          Counted(abc.bodies, "method body", "method bodies") + ", " +
          Counted(abc.scripts.size(), "script", "scripts") + "\n";
  // Counts the damaged files met so far. The eleventh is not named but ends the loop with a
  // remainder: with damagedFiles at 14, ten lines are followed by "... and 4 more".
  size_t named = 0;
  for (const DoAbcTag* tag : abc.tags) {
    const AbcFile& file = AbcFileOf(doc, *tag);
    if (file.damageCount == 0) continue;
    // A movie of many damaged files names the first few.
    if (++named > 10) {
      text += "... and " + std::to_string(abc.damagedFiles - 10) + " more damaged ABC files\n";
      break;
    }
    text += "Damaged ABC: " + DisplayName(AbcTagLabel(*tag)) + ": " + DescribeAbcFile(file) + "\n";
  }
  return text;
}

}  // namespace korvan::cli
