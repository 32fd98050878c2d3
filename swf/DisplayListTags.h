#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/ActionRecords.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

struct EndTag : Tag {
  EndTag() : Tag(kEND) {}
  bool operator==(const EndTag&) const { return true; }
};

struct ShowFrameTag : Tag {
  ShowFrameTag() : Tag(kSHOWFRAME) {}
  uint16_t frameNumber = 0;  // the 1-based frame this SHOWFRAME ends, set by the walk
  bool operator==(const ShowFrameTag& o) const { return frameNumber == o.frameNumber; }
};

struct PlaceObjectTag : Tag {
  PlaceObjectTag() : Tag(kPLACEOBJECT) {}
  uint16_t characterId = 0;
  uint16_t depth = 0;
  Matrix matrix;
  Cxform cxform;  // plain form; all zero when the body ends after the matrix
  bool operator==(const PlaceObjectTag& o) const {
    return characterId == o.characterId && depth == o.depth && matrix == o.matrix && cxform == o.cxform;
  }
};

struct RemoveObjectTag : Tag {
  RemoveObjectTag() : Tag(kREMOVEOBJECT) {}
  uint16_t characterId = 0;
  uint16_t depth = 0;
  bool operator==(const RemoveObjectTag& o) const { return characterId == o.characterId && depth == o.depth; }
};

struct SetBackgroundColorTag : Tag {
  SetBackgroundColorTag() : Tag(kSETBACKGROUNDCOLOR) {}
  Color color;  // alpha always 255
  bool operator==(const SetBackgroundColorTag& o) const { return color == o.color; }
};

struct RemoveObject2Tag : Tag {
  RemoveObject2Tag() : Tag(kREMOVEOBJECT2) {}
  uint16_t depth = 0;
  bool operator==(const RemoveObject2Tag& o) const { return depth == o.depth; }
};

struct FrameLabelTag : Tag {
  FrameLabelTag() : Tag(kFRAMELABEL) {}
  std::string name;          // without its NUL
  uint16_t frameNumber = 0;  // the 1-based frame the label stands in, set by the walk
  bool operator==(const FrameLabelTag& o) const { return name == o.name && frameNumber == o.frameNumber; }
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
  bool operator==(const ExportAssetsTag& o) const { return assets == o.assets; }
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
  Matrix matrix;
  Cxform cxform;  // with-alpha form
  uint16_t ratio = 0;
  std::string name;
  uint16_t clipDepth = 0;
  ClipActions clipActions;
  bool operator==(const PlaceObject2Tag& o) const {
    return hasClipActions == o.hasClipActions && hasClipDepth == o.hasClipDepth && hasName == o.hasName &&
           hasRatio == o.hasRatio && hasColorTransform == o.hasColorTransform && hasMatrix == o.hasMatrix &&
           hasCharacter == o.hasCharacter && move == o.move && depth == o.depth && characterId == o.characterId &&
           matrix == o.matrix && cxform == o.cxform && ratio == o.ratio && name == o.name &&
           clipDepth == o.clipDepth && clipActions == o.clipActions;
  }
};

struct DefineSpriteTag : CharacterTag {
  DefineSpriteTag() : CharacterTag(kDEFINESPRITE) {}
  uint16_t frameCount = 0;  // the SHOWFRAMEs counted in the nested list, not the count the tag states
  TagList spriteTags;       // the sprite's own list, its END last
  std::vector<FrameLabelTag*> spriteLabels;  // FRAMELABEL records of spriteTags, in file order
};

size_t ReadPlaceObject(SwfDocument& doc, PlaceObjectTag& tag);
uint32_t WritePlaceObject(SwfDocument& doc, PlaceObjectTag& tag, std::vector<uint8_t>& file);
size_t ReadRemoveObject(SwfDocument& doc, RemoveObjectTag& tag);
uint32_t WriteRemoveObject(SwfDocument& doc, RemoveObjectTag& tag, std::vector<uint8_t>& file);
size_t ReadRemoveObject2(SwfDocument& doc, RemoveObject2Tag& tag);
uint32_t WriteRemoveObject2(SwfDocument& doc, RemoveObject2Tag& tag, std::vector<uint8_t>& file);
size_t ReadSetBackgroundColor(SwfDocument& doc, SetBackgroundColorTag& tag);
uint32_t WriteSetBackgroundColor(SwfDocument& doc, SetBackgroundColorTag& tag, std::vector<uint8_t>& file);
// FRAMELABEL keeps only the name: a further byte (the anchor flag) is skipped and not written back.
size_t ReadFrameLabel(SwfDocument& doc, FrameLabelTag& tag);
uint32_t WriteFrameLabel(SwfDocument& doc, FrameLabelTag& tag, std::vector<uint8_t>& file);
size_t ReadExportAssets(SwfDocument& doc, ExportAssetsTag& tag);
uint32_t WriteExportAssets(SwfDocument& doc, ExportAssetsTag& tag, std::vector<uint8_t>& file);
size_t ReadPlaceObject2(SwfDocument& doc, PlaceObject2Tag& tag);
uint32_t WritePlaceObject2(SwfDocument& doc, PlaceObject2Tag& tag, std::vector<uint8_t>& file);

}  // namespace korvan
