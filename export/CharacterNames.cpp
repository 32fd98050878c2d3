/*
 * Collects the names a movie's tags give its characters and answers lookups by id or by class. The
 * constructor reads class and export names from the top-level tags, walks the timelines for
 * instance names, and last turns the class names around into byClass_, which therefore needs
 * names_ to be filled first. The lookups only read these two maps. DisplayName works apart from
 * them, on whatever text it is given.
 */
#include "export/CharacterNames.h"

#include <algorithm>

#include "core/Json.h"
#include "swf/Avm2Tags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// Names are compared after the cut to kMaxNameBytes, so two that differ only beyond byte 1024
// count as one. A full list returns before the search, which keeps a movie with thousands of named
// placements cheap.
void AddName(std::vector<std::string>& names, std::string_view name, size_t most) {
  if (name.empty() || names.size() >= most) return;
  const std::string kept(name.substr(0, kMaxNameBytes));
  if (std::find(names.begin(), names.end(), kept) == names.end()) names.push_back(kept);
}

// The instance names of a list's placements. A placement that only moves its object (no character) may
// still name it: the name goes to the character at that depth.
void GatherInstanceNames(const TagList& list, int depth,
                         std::unordered_map<uint16_t, NamesOfCharacter>& names) {
  // Each sprite's timeline has its own depths, so each call starts with an empty map.
  std::unordered_map<uint16_t, uint16_t> atDepth;
  for (const TagPtr& tag : list) {
    switch (tag->code) {
      case kPLACEOBJECT:
        if (const auto* place = dynamic_cast<const PlaceObjectTag*>(tag.get()))
          atDepth[place->depth] = place->characterId;
        break;
      case kPLACEOBJECT2:
      case kPLACEOBJECT3:
      case kPLACEOBJECT4:
        if (const auto* place = dynamic_cast<const PlaceObject2Tag*>(tag.get())) {
          // The depth is updated before the name is looked up, so a placement that brings both
          // names its own character. If character 5 is placed at depth 3 and a later move at depth
          // 3 is named "ball", "ball" goes to character 5.
          if (place->hasCharacter) atDepth[place->depth] = place->characterId;
          if (place->hasName && !place->name.empty()) {
            const auto found = atDepth.find(place->depth);
            // A name at an empty depth is dropped. Id 0 is left out because it stands for the
            // movie itself.
            if (found != atDepth.end() && found->second != 0) {
              AddName(names[found->second].instances, place->name, kMaxInstanceNames);
            }
          }
        }
        break;
      case kREMOVEOBJECT:
        if (const auto* remove = dynamic_cast<const RemoveObjectTag*>(tag.get()))
          atDepth.erase(remove->depth);
        break;
      case kREMOVEOBJECT2:
        if (const auto* remove = dynamic_cast<const RemoveObject2Tag*>(tag.get()))
          atDepth.erase(remove->depth);
        break;
      case kDEFINESPRITE:
        // Bounds the recursion, however deeply a file nests its sprites.
        if (depth < kMaxSpriteDepth) {
          if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
            GatherInstanceNames(sprite->spriteTags, depth + 1, names);
          }
        }
        break;
      default:
        break;
    }
  }
}

// The bytes of the character that starts text, when it is one that must not be shown as it is: a control
// character, or one that changes the direction of the text around it (which can make "gpj.exe" read as
// "exe.jpg").
bool IsHiddenCharacter(std::string_view text, size_t& length) {
  // Needs text that is not empty; DisplayName calls it only while bytes remain.
  const auto c = static_cast<unsigned char>(text[0]);
  length = 1;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) return false;
  // The first byte alone tells the length (0xE2 gives 3, 0xF0 gives 4), which relies on the text
  // being valid UTF-8 already.
  length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (c == 0xC2 && text.size() >= 2 && static_cast<unsigned char>(text[1]) < 0xA0)
    return true;  // C1 controls
  if (c == 0xE2 && text.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return true;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return true;
  }
  return false;
}

}  // namespace

CharacterNames::CharacterNames(const SwfDocument& doc) {
  for (const TagPtr& tag : doc.tags) {
    if (tag->code == kSYMBOLCLASS) {
      if (const auto* symbols = dynamic_cast<const SymbolClassTag*>(tag.get())) {
        for (const SymbolClassEntry& entry : symbols->symbols)
          AddName(names_[entry.characterId].classes, entry.name, SIZE_MAX);
      }
    } else if (tag->code == kEXPORTASSETS) {
      if (const auto* assets = dynamic_cast<const ExportAssetsTag*>(tag.get())) {
        for (const ExportedAsset& asset : assets->assets)
          AddName(names_[asset.characterId].exports, asset.name, SIZE_MAX);
      }
    }
  }
  GatherInstanceNames(doc.tags, 0, names_);
  for (const auto& [id, names] : names_) {
    for (const std::string& name : names.classes) byClass_[name].push_back(id);
  }
  // An unordered map yields the ids in no fixed order, so they are sorted to keep the result the
  // same from run to run.
  for (auto& [name, ids] : byClass_) std::sort(ids.begin(), ids.end());
}

std::vector<uint16_t> CharacterNames::CharactersOfClass(std::string_view className) const {
  const auto found = byClass_.find(std::string(className));
  return found == byClass_.end() ? std::vector<uint16_t>() : found->second;
}

// The pointer leads into names_, so it must not outlive this object.
const NamesOfCharacter* CharacterNames::Of(uint16_t id) const {
  const auto found = names_.find(id);
  return found == names_.end() ? nullptr : &found->second;
}

// The view refers to a string held in names_ and lasts no longer than this object.
std::string_view CharacterNames::MainName(uint16_t id) const {
  const NamesOfCharacter* names = Of(id);
  if (names == nullptr) return {};
  if (!names->classes.empty()) return names->classes.front();
  if (!names->exports.empty()) return names->exports.front();
  return {};
}

std::string DisplayName(std::string_view name, size_t maxBytes) {
  const std::string valid = ValidUtf8(name);
  std::string shown;
  size_t at = 0;
  while (at < valid.size()) {
    size_t length = 1;
    const bool hidden = IsHiddenCharacter(std::string_view(valid).substr(at), length);
    // U+FFFD takes three bytes, so a one-byte control character costs three of maxBytes.
    const size_t added = hidden ? 3 : length;
    // Tested before appending, so a character goes in whole or not at all. With maxBytes 5,
    // "abcdéf" stops at "é" (4 + 2 is over 5) and gives "abcd..."; the dots come on top of
    // maxBytes.
    if (shown.size() + added > maxBytes) {
      shown += "...";
      break;
    }
    if (hidden) {
      shown += "\xEF\xBF\xBD";
    } else {
      shown.append(valid, at, length);
    }
    at += length;
  }
  return shown;
}

}  // namespace korvan
