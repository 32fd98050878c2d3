#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/BitBuffer.h"
#include "swf/Tag.h"

namespace korvan {

struct EndTag : Tag {
  EndTag() : Tag(kEND) {}
  bool operator==(const EndTag&) const { return true; }
};

struct ShowFrameTag : Tag {
  ShowFrameTag() : Tag(kSHOWFRAME) {}
  uint16_t frameNumber = 0;  // the 1-based frame this SHOWFRAME ends, set by the walk
  bool operator==(const ShowFrameTag& o) const { return frameNumber == o.frameNumber; }
};

struct FrameLabelTag : Tag {
  FrameLabelTag() : Tag(kFRAMELABEL) {}
  std::string name;          // without its NUL
  uint16_t frameNumber = 0;  // the 1-based frame the label stands in, set by the walk
  bool operator==(const FrameLabelTag& o) const { return name == o.name && frameNumber == o.frameNumber; }
};

struct DefineSpriteTag : CharacterTag {
  DefineSpriteTag() : CharacterTag(kDEFINESPRITE) {}
  uint16_t frameCount = 0;  // the SHOWFRAMEs counted in the nested list, not the count the tag states
  TagList spriteTags;       // the sprite's own list, its END last
  std::vector<FrameLabelTag*> spriteLabels;  // FRAMELABEL records of spriteTags, in file order
};

// FRAMELABEL keeps only the name: a further byte (the anchor flag) is skipped and not written back.
size_t ReadFrameLabel(BitBuffer& in, FrameLabelTag& tag);
uint32_t WriteFrameLabel(FrameLabelTag& tag, BitBuffer& output, std::vector<uint8_t>& file);

}  // namespace korvan
