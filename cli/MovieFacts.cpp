#include "cli/MovieFacts.h"

#include <array>

#include "actionscript/ScriptExport.h"
#include "export/CharacterNames.h"
#include "swf/Avm2Tags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

namespace korvan::cli {
namespace {

struct DamagedTag {
  const Tag* tag;
  uint16_t sprite;
};

// The scripts and damaged tags of a list and of the sprites in it.
struct ListWalk {
  uint64_t doActions = 0;
  uint64_t doInitActions = 0;
  uint64_t doAbcs = 0;
  uint64_t damaged = 0;
  std::vector<DamagedTag> listed;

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
        if (const auto* nested = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
          Walk(nested->spriteTags, nested->characterId, depth + 1);
        }
      }
    }
  }
};

const FileAttributesTag* AttributesOf(const SwfDocument& doc) {
  for (const TagPtr& tag : doc.tags) {
    if (tag->code == kFILEATTRIBUTES) return dynamic_cast<const FileAttributesTag*>(tag.get());
  }
  return nullptr;
}

}  // namespace

uint64_t TagsOf(const SwfDocument& doc) {
  uint64_t tags = 0;
  for (const TagPtr& tag : doc.tags) {
    const auto* kept =
        tag->code == kUnparsedTagsCode ? dynamic_cast<const UnparsedTagsTag*>(tag.get()) : nullptr;
    tags += kept != nullptr ? kept->tagCount : 1;
  }
  return tags;
}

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
  json.DoubleField("width", (static_cast<double>(r.xMax) - r.xMin) / 20)
      .DoubleField("height", (static_cast<double>(r.yMax) - r.yMin) / 20)
      .DoubleField("frameRate", Fixed8ToDouble(doc.frameRate))
      .UIntField("frameCount", doc.frameCount)
      .UIntField("framesRead", doc.framesRead)
      .UIntField("tags", TagsOf(doc));

  ListWalk walk;
  walk.Walk(doc.tags, 0, 0);
  const FileAttributesTag* attributes = AttributesOf(doc);
  const bool as3 = (attributes != nullptr && attributes->ActionScript3 != 0) || walk.doAbcs > 0;
  // ActionScript 1 and 2 compile to the same bytecode, which the first virtual machine runs.
  const bool as1 = walk.doActions + walk.doInitActions > 0 || HasScripts(doc, 0);
  json.Field("actionScript", as3 ? "3" : as1 ? "1/2" : "none");
  json.Key("fileAttributes");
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

  std::array<uint64_t, kResourceKindCount> counts{};
  uint64_t characters = 0;
  uint64_t scripted = HasScripts(doc, 0) ? 1 : 0;
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    const Tag* tag = doc.dictionary[static_cast<uint16_t>(id)];
    if (tag == nullptr) continue;
    ++characters;
    if (const std::optional<ResourceKind> kind = KindOfCode(tag->code)) ++counts[*kind];
    if ((tag->code == kDEFINESPRITE || tag->code == kDEFINEBUTTON || tag->code == kDEFINEBUTTON2) &&
        HasScripts(doc, static_cast<uint16_t>(id))) {
      ++scripted;
    }
  }
  counts[kFrameKind] = doc.framesRead;
  counts[kScriptKind] = scripted;
  json.UIntField("characters", characters);
  json.Key("counts").BeginObject();
  for (int kind = 0; kind < kResourceKindCount; ++kind)
    json.UIntField(KindName(kind), counts[static_cast<size_t>(kind)]);
  json.EndObject();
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
    if (damaged.sprite != 0) json.UIntField("sprite", damaged.sprite);
    json.EndObject();
  }
  json.EndArray();
  // The load's notes are sentences: the one of a damaged body, then those of the ceilings it reached.
  static constexpr std::string_view kDamage = "The movie is damaged: ";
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

}  // namespace korvan::cli
