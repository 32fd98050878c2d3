#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/ActionRecords.h"
#include "swf/FilterRecords.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct EndTag : Tag {
  EndTag() : Tag(kEND) {}
  // Added by the load: the list's data ended without an END. A save of the records as read leaves it out,
  // as the movie did; one that writes them anew ends the list with it. Not compared: it says where the
  // record came from, not what it holds.
  bool added = false;
  bool operator==(const EndTag& o) const { return Tag::operator==(o); }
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
  explicit PlaceObject2Tag(uint16_t tagCode) : Tag(tagCode) {}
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

// PLACEOBJECT3 (70): a PLACEOBJECT2 with a second flags byte and what it announces. The flags hold the value
// of their bit in that byte (0x40 ... 0x01), as in PLACEOBJECT2. The fields are read in this order: flags,
// depth, className, characterId, matrix, cxform, ratio, name, clipDepth, filters, blendMode, bitmapCache,
// visible, backgroundColor, clipActions.
struct PlaceObject3Tag : PlaceObject2Tag {
  PlaceObject3Tag() : PlaceObject2Tag(kPLACEOBJECT3) {}
  explicit PlaceObject3Tag(uint16_t tagCode) : PlaceObject2Tag(tagCode) {}
  uint8_t reserved = 0;  // the second byte's top bit
  uint8_t opaqueBackground = 0;
  uint8_t hasVisible = 0;
  uint8_t hasImage = 0;  // the placed character is a bitmap (named by className when there is no characterId)
  uint8_t hasClassName = 0;
  uint8_t hasCacheAsBitmap = 0;
  uint8_t hasBlendMode = 0;
  uint8_t hasFilterList = 0;
  std::string className;  // an ActionScript 3 class to instantiate
  std::vector<Filter> filters;
  // 0 or 1 normal, 2 layer, 3 multiply, 4 screen, 5 lighten, 6 darken, 7 difference, 8 add, 9 subtract,
  // 10 invert, 11 alpha, 12 erase, 13 overlay, 14 hardlight.
  uint8_t blendMode = 0;
  uint8_t bitmapCache = 0;  // not 0: the object is cached as a bitmap
  uint8_t visible = 0;      // 0: the object is hidden
  Color backgroundColor;    // RGBA: the opaque background of a cached bitmap
  // A placement whose class name the flags announce: hasClassName, or hasImage without a character id.
  bool HoldsClassName() const { return hasClassName || (hasImage && !hasCharacter); }
  bool operator==(const PlaceObject3Tag&) const = default;
};

// PLACEOBJECT4 (94): a PLACEOBJECT3 followed by the AMF-encoded data of the placed object (its metadata), which
// is kept as it is stored: the rest of the body.
struct PlaceObject4Tag : PlaceObject3Tag {
  PlaceObject4Tag() : PlaceObject3Tag(kPLACEOBJECT4) {}
  Bytes amfData;
  bool operator==(const PlaceObject4Tag&) const = default;
};

// "normal", "layer", ... "hardlight": the name of a PLACEOBJECT3 blend mode; "unknown" past 14.
const char* BlendModeName(uint8_t mode);

// DEFINESCALINGGRID (78): the nine-slice grid of a sprite or button; Splitter is the centre region.
struct DefineScalingGridTag : Tag {
  DefineScalingGridTag() : Tag(kDEFINESCALINGGRID) {}
  uint16_t CharacterId = 0;
  Rect Splitter;
  bool operator==(const DefineScalingGridTag&) const = default;
};

// One scene or frame label of DEFINESCENEANDFRAMELABELDATA.
struct SceneLabel {
  uint32_t frame = 0;  // the scene's first frame (its offset) or the label's frame, 0-based
  std::string name;
  bool operator==(const SceneLabel&) const = default;
};

// DEFINESCENEANDFRAMELABELDATA (86): the scenes and frame labels of an ActionScript 3 movie's main
// timeline. Counts and frame numbers are EncodedU32 in the file (1 to 5 bytes of 7 bits, low first).
struct DefineSceneAndFrameLabelDataTag : Tag {
  DefineSceneAndFrameLabelDataTag() : Tag(kDEFINESCENEANDFRAMELABELDATA) {}
  std::vector<SceneLabel> scenes;
  std::vector<SceneLabel> frameLabels;
  bool operator==(const DefineSceneAndFrameLabelDataTag&) const = default;
};

// Documented capacity: past it the reader stops and the tag is marked malformed.
constexpr size_t kMaxSceneLabels = 65536;

// EncodedU32: 7 bits a byte, low bits first, the top bit set while more follow; at most 5 bytes.
uint32_t ReadEncodedU32(BitBuffer& in);
void WriteEncodedU32(BitBuffer& out, uint32_t value);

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
// A PLACEOBJECT3 whose cache-as-bitmap flag is set but whose body ends before that byte (some tools write
// it so) holds bitmapCache 1, as players read it, and is kept as it was read.
void ReadRecord(ReadContext& ctx, PlaceObject3Tag& tag);
void WriteRecord(const PlaceObject3Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, PlaceObject4Tag& tag);
void WriteRecord(const PlaceObject4Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineScalingGridTag& tag);
void WriteRecord(const DefineScalingGridTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineSceneAndFrameLabelDataTag& tag);
void WriteRecord(const DefineSceneAndFrameLabelDataTag& tag, BitBuffer& out, WriteContext& ctx);
// The id, the frame count and the nested list (read by the context's list reader; written in full).
void ReadRecord(ReadContext& ctx, DefineSpriteTag& tag);
void WriteRecord(const DefineSpriteTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
