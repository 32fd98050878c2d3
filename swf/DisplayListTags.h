#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/ActionRecords.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct EndTag : Tag {
  EndTag() : Tag(kEND) {}
  bool operator==(const EndTag&) const = default;
};

struct ShowFrameTag : Tag {
  ShowFrameTag() : Tag(kSHOWFRAME) {}
  uint16_t frameNumber = 0;  // the 1-based frame this SHOWFRAME ends, set by the walk
  bool operator==(const ShowFrameTag&) const = default;
};

struct PlaceObjectTag : Tag {
  PlaceObjectTag() : Tag(kPLACEOBJECT) {}
  uint16_t characterId = 0;
  uint16_t depth = 0;
  Matrix matrix;
  Cxform cxform;  // plain form; all zero when the body ends after the matrix
  bool operator==(const PlaceObjectTag&) const = default;
};

struct RemoveObjectTag : Tag {
  RemoveObjectTag() : Tag(kREMOVEOBJECT) {}
  uint16_t characterId = 0;
  uint16_t depth = 0;
  bool operator==(const RemoveObjectTag&) const = default;
};

struct SetBackgroundColorTag : Tag {
  SetBackgroundColorTag() : Tag(kSETBACKGROUNDCOLOR) {}
  Color color;  // alpha always 255
  bool operator==(const SetBackgroundColorTag&) const = default;
};

struct RemoveObject2Tag : Tag {
  RemoveObject2Tag() : Tag(kREMOVEOBJECT2) {}
  uint16_t depth = 0;
  bool operator==(const RemoveObject2Tag&) const = default;
};

struct FrameLabelTag : Tag {
  FrameLabelTag() : Tag(kFRAMELABEL) {}
  std::string name;          // without its NUL
  uint16_t frameNumber = 0;  // the 1-based frame the label stands in, set by the walk
  bool operator==(const FrameLabelTag&) const = default;
};

struct ExportedAsset {
  uint16_t characterId = 0;
  std::string name;
  bool operator==(const ExportedAsset&) const = default;
};

struct ExportAssetsTag : Tag {
  ExportAssetsTag() : Tag(kEXPORTASSETS) {}
  uint16_t count = 0;  // as read; assets may hold fewer when the body ends first
  std::vector<ExportedAsset> assets;
  bool operator==(const ExportAssetsTag& o) const { return Tag::operator==(o) && assets == o.assets; }
};

// The flags hold the value of their bit in the flags byte (0x80 ... 0x01); any non-zero value is set.
struct PlaceObject2Tag : Tag {
  PlaceObject2Tag() : Tag(kPLACEOBJECT2) {}
  uint8_t hasClipActions = 0;
  uint8_t hasClipDepth = 0;
  uint8_t hasName = 0;
  uint8_t hasRatio = 0;
  uint8_t hasColorTransform = 0;
  uint8_t hasMatrix = 0;
  uint8_t hasCharacter = 0;
  uint8_t move = 0;
  uint16_t depth = 0;
  uint16_t characterId = 0;
  uint16_t ratio = 0;
  uint16_t clipDepth = 0;
  Matrix matrix;
  Cxform cxform;  // with-alpha form
  std::string name;
  ClipActions clipActions;
  bool operator==(const PlaceObject2Tag&) const = default;
};

struct DefineSpriteTag : CharacterTag {
  DefineSpriteTag() : CharacterTag(kDEFINESPRITE) {}
  uint16_t frameCount = 0;  // the SHOWFRAMEs counted in the nested list, not the count the tag states
  TagList spriteTags;       // the sprite's own list, its END last
  std::vector<FrameLabelTag*> spriteLabels;  // FRAMELABEL records of spriteTags, in file order
  bool operator==(const DefineSpriteTag& o) const;
};

// Readers fill the record from the context's buffer; writers encode the body of a record they never change.
void ReadRecord(ReadContext& ctx, EndTag& tag);
void WriteRecord(const EndTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, ShowFrameTag& tag);
void WriteRecord(const ShowFrameTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, PlaceObjectTag& tag);
void WriteRecord(const PlaceObjectTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, RemoveObjectTag& tag);
void WriteRecord(const RemoveObjectTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, RemoveObject2Tag& tag);
void WriteRecord(const RemoveObject2Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, SetBackgroundColorTag& tag);
void WriteRecord(const SetBackgroundColorTag& tag, BitBuffer& out, WriteContext& ctx);
// FRAMELABEL keeps only the name: a further byte (the anchor flag) is skipped and not written back.
void ReadRecord(ReadContext& ctx, FrameLabelTag& tag);
void WriteRecord(const FrameLabelTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, ExportAssetsTag& tag);
void WriteRecord(const ExportAssetsTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, PlaceObject2Tag& tag);
void WriteRecord(const PlaceObject2Tag& tag, BitBuffer& out, WriteContext& ctx);
// The id, the frame count and the nested list (read by the context's list reader; written in full).
void ReadRecord(ReadContext& ctx, DefineSpriteTag& tag);
void WriteRecord(const DefineSpriteTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
