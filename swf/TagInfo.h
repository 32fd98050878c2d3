#pragma once

#include <cstdint>
#include <string>

namespace korvan {

class SwfDocument;

// What the Tag Info area and the frame's tag list show for one tag.
struct TagInfo {
  uint16_t code = 0;
  std::string name;          // from the tag-name table
  uint16_t characterId = 0;  // of a character-defining tag; 0 for every other tag
  uint16_t frameNumber = 0;  // the frame the tag stands in; 0 when chosen by id or no SHOWFRAME follows
  std::string frameLabel;    // that frame's label, or empty
  std::string text;          // the description, at most kMaxTagInfoText characters
};

constexpr size_t kMaxTagInfoText = 1021;
constexpr int32_t kByCharacterId = -1;

// Describes a tag named by list and index: list kByCharacterId and a character id, list 0 and a position
// in the movie's list, or a sprite's id and a position in its list. Returns the character id the tag
// defines or refers to (0 when none); a tag that cannot be found leaves the record empty and returns 0.
uint16_t DescribeTag(const SwfDocument& doc, int32_t list, uint32_t index, TagInfo& info);

}  // namespace korvan
