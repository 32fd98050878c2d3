/*
 * These overloads read and write the bodies of the tags that place, remove and name things on the
 * timeline, along with sprites, scene labels and scaling grids. The later placement tags build on
 * the earlier ones: shared helpers handle the first flags byte and the fields it announces, and
 * PLACEOBJECT4 runs the PLACEOBJECT3 code before its own data. Flags are always read before the
 * fields that depend on them, and writers repeat the readers' field order. Bad or short input is
 * reported through the buffer's overrun mark rather than a return value, so loops and later steps
 * test that mark.
 */
#include "swf/DisplayListTags.h"

#include <iterator>

namespace korvan {

// The tag's code says it all: there is no body to read or write.
void ReadRecord(ReadContext&, EndTag&) {}
void WriteRecord(const EndTag&, BitBuffer&, WriteContext&) {}

// frameNumber is not part of the body, so neither function touches it.
void ReadRecord(ReadContext&, ShowFrameTag&) {}
void WriteRecord(const ShowFrameTag&, BitBuffer&, WriteContext&) {}

void ReadRecord(ReadContext& ctx, PlaceObjectTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.depth = in.ReadU16();
  ReadMatrix(in, tag.matrix);
  // The transform is optional. Resetting it first keeps a reused tag from holding an old one when
  // the body ends after the matrix.
  tag.cxform = Cxform{};
  if (in.Remaining() > 0) {
    ReadCxform(in, tag.cxform, false);
    // A colour transform without terms changes nothing and is not written back: hold it as absent.
    if (!tag.cxform.hasAddTerms && !tag.cxform.hasMultTerms) tag.cxform = Cxform{};
  }
  // The matrix and the transform are packed in bits and may end inside a byte.
  in.AlignToByte();
}

void WriteRecord(const PlaceObjectTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.depth);
  WriteMatrix(out, tag.matrix);
  // An absent transform is all zero and writes nothing, so a body that ended after the matrix ends
  // there again.
  if (tag.cxform.nBits != 0 || tag.cxform.hasAddTerms || tag.cxform.hasMultTerms) {
    WriteCxform(out, tag.cxform, false);
  }
}

void ReadRecord(ReadContext& ctx, RemoveObjectTag& tag) {
  tag.characterId = ctx.in.ReadU16();
  tag.depth = ctx.in.ReadU16();
}

void WriteRecord(const RemoveObjectTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.depth);
}

void ReadRecord(ReadContext& ctx, RemoveObject2Tag& tag) { tag.depth = ctx.in.ReadU16(); }

void WriteRecord(const RemoveObject2Tag& tag, BitBuffer& out, WriteContext&) { out.WriteU16(tag.depth); }

// The false asks for a colour without alpha, here and in the writer.
void ReadRecord(ReadContext& ctx, SetBackgroundColorTag& tag) { ReadColor(ctx.in, tag.color, false); }

void WriteRecord(const SetBackgroundColorTag& tag, BitBuffer& out, WriteContext&) {
  WriteColor(out, tag.color, false);
}

void ReadRecord(ReadContext& ctx, FrameLabelTag& tag) { tag.name = ctx.in.ReadString(0); }

void WriteRecord(const FrameLabelTag& tag, BitBuffer& out, WriteContext&) { out.WriteString(tag.name); }

void ReadRecord(ReadContext& ctx, ExportAssetsTag& tag) {
  BitBuffer& in = ctx.in;
  tag.count = in.ReadU16();
  tag.assets.clear();
  // Each entry takes at least three bytes: the count cannot make the loop outlast the body.
  for (uint32_t i = 0; i < tag.count && !in.overrun(); ++i) {
    ExportedAsset asset;
    asset.characterId = in.ReadU16();
    asset.name = in.ReadString(0);
    // An entry cut off in its id or name is dropped, so the list holds whole entries only.
    if (in.overrun()) break;
    tag.assets.push_back(std::move(asset));
  }
}

void WriteRecord(const ExportAssetsTag& tag, BitBuffer& out, WriteContext&) {
  // Written from the list rather than tag.count, which may state more entries than were read.
  out.WriteU16(static_cast<uint16_t>(tag.assets.size()));
  for (const ExportedAsset& asset : tag.assets) {
    out.WriteU16(asset.characterId);
    out.WriteString(asset.name);
  }
}

namespace {

// The first flags byte of PLACEOBJECT2 and PLACEOBJECT3.
void SplitPlaceFlags(uint8_t flags, PlaceObject2Tag& tag) {
  // Each flag keeps its masked bit and is not reduced to 1: a byte of 0x26 gives hasName 0x20,
  // hasMatrix 0x04 and hasCharacter 0x02.
  tag.hasClipActions = flags & 0x80;
  tag.hasClipDepth = flags & 0x40;
  tag.hasName = flags & 0x20;
  tag.hasRatio = flags & 0x10;
  tag.hasColorTransform = flags & 0x08;
  tag.hasMatrix = flags & 0x04;
  tag.hasCharacter = flags & 0x02;
  tag.move = flags & 0x01;
}

uint8_t JoinPlaceFlags(const PlaceObject2Tag& tag) {
  // Tests each flag for non-zero instead of joining the stored values, so hasName set to 1 in code
  // still yields 0x20 and not the move bit.
  return static_cast<uint8_t>((tag.hasClipActions ? 0x80 : 0) | (tag.hasClipDepth ? 0x40 : 0) |
                              (tag.hasName ? 0x20 : 0) | (tag.hasRatio ? 0x10 : 0) |
                              (tag.hasColorTransform ? 0x08 : 0) | (tag.hasMatrix ? 0x04 : 0) |
                              (tag.hasCharacter ? 0x02 : 0) | (tag.move ? 0x01 : 0));
}

// The fields both placements hold from the character id to the clip depth, each when its flag is set.
void ReadPlacedFields(BitBuffer& in, PlaceObject2Tag& tag) {
  // The flags must be split before this runs. A field whose flag is clear takes no bytes and keeps
  // the value it had.
  if (tag.hasCharacter) tag.characterId = in.ReadU16();
  if (tag.hasMatrix) ReadMatrix(in, tag.matrix);
  if (tag.hasColorTransform) ReadCxform(in, tag.cxform, true);
  if (tag.hasRatio) tag.ratio = in.ReadU16();
  if (tag.hasName) tag.name = in.ReadString(0);
  if (tag.hasClipDepth) tag.clipDepth = in.ReadU16();
}

// Must keep the order of ReadPlacedFields: the stored fields carry no marks of their own, so a
// swap would shift everything after it.
void WritePlacedFields(const PlaceObject2Tag& tag, BitBuffer& out) {
  if (tag.hasCharacter) out.WriteU16(tag.characterId);
  if (tag.hasMatrix) WriteMatrix(out, tag.matrix);
  if (tag.hasColorTransform) WriteCxform(out, tag.cxform, true);
  if (tag.hasRatio) out.WriteU16(tag.ratio);
  if (tag.hasName) out.WriteString(tag.name);
  if (tag.hasClipDepth) out.WriteU16(tag.clipDepth);
}

}  // namespace

void ReadRecord(ReadContext& ctx, PlaceObject2Tag& tag) {
  BitBuffer& in = ctx.in;
  SplitPlaceFlags(in.ReadU8(), tag);
  tag.depth = in.ReadU16();
  ReadPlacedFields(in, tag);
  // Clip actions come after all the other fields and need the whole context, not just the buffer.
  if (tag.hasClipActions) ReadClipActions(ctx, tag.clipActions);
  in.AlignToByte();
}

void WriteRecord(const PlaceObject2Tag& tag, BitBuffer& out, WriteContext& ctx) {
  out.WriteU8(JoinPlaceFlags(tag));
  out.WriteU16(tag.depth);
  WritePlacedFields(tag, out);
  if (tag.hasClipActions) WriteClipActions(tag.clipActions, out, ctx);
}

void ReadRecord(ReadContext& ctx, PlaceObject3Tag& tag) {
  BitBuffer& in = ctx.in;
  SplitPlaceFlags(in.ReadU8(), tag);
  // The second flags byte stands before the depth, directly after the first.
  const uint8_t flags = in.ReadU8();
  tag.reserved = flags & 0x80;
  tag.opaqueBackground = flags & 0x40;
  tag.hasVisible = flags & 0x20;
  tag.hasImage = flags & 0x10;
  tag.hasClassName = flags & 0x08;
  tag.hasCacheAsBitmap = flags & 0x04;
  tag.hasBlendMode = flags & 0x02;
  tag.hasFilterList = flags & 0x01;
  tag.depth = in.ReadU16();
  // This test also looks at hasCharacter from the first flags byte, so both bytes must be split by
  // now. With hasImage set and hasCharacter clear, a name is read even though hasClassName is
  // clear.
  if (tag.HoldsClassName()) tag.className = in.ReadString(0);
  ReadPlacedFields(in, tag);
  if (tag.hasFilterList) ReadFilterList(in, tag.filters);
  if (tag.hasBlendMode) tag.blendMode = in.ReadU8();
  if (tag.hasCacheAsBitmap) {
    // Accepts a body that ends exactly where the cache byte should be. The overrun test tells this
    // from a body that was already cut earlier, which takes the other branch. The mark still
    // records that the record is incomplete, and it keeps the PLACEOBJECT4 reader from taking
    // amfData.
    if (in.Remaining() == 0 && !in.overrun()) {
      tag.bitmapCache = 1;
      in.MarkOverrun();
    } else {
      tag.bitmapCache = in.ReadU8();
    }
  }
  if (tag.hasVisible) tag.visible = in.ReadU8();
  if (tag.opaqueBackground) ReadColor(in, tag.backgroundColor, true);
  if (tag.hasClipActions) ReadClipActions(ctx, tag.clipActions);
  in.AlignToByte();
}

void WriteRecord(const PlaceObject3Tag& tag, BitBuffer& out, WriteContext& ctx) {
  out.WriteU8(JoinPlaceFlags(tag));
  out.WriteU8(static_cast<uint8_t>((tag.reserved ? 0x80 : 0) | (tag.opaqueBackground ? 0x40 : 0) |
                                   (tag.hasVisible ? 0x20 : 0) | (tag.hasImage ? 0x10 : 0) |
                                   (tag.hasClassName ? 0x08 : 0) | (tag.hasCacheAsBitmap ? 0x04 : 0) |
                                   (tag.hasBlendMode ? 0x02 : 0) | (tag.hasFilterList ? 0x01 : 0)));
  out.WriteU16(tag.depth);
  if (tag.HoldsClassName()) out.WriteString(tag.className);
  WritePlacedFields(tag, out);
  if (tag.hasFilterList) WriteFilterList(tag.filters, out);
  if (tag.hasBlendMode) out.WriteU8(tag.blendMode);
  if (tag.hasCacheAsBitmap) out.WriteU8(tag.bitmapCache);
  if (tag.hasVisible) out.WriteU8(tag.visible);
  if (tag.opaqueBackground) WriteColor(out, tag.backgroundColor, true);
  if (tag.hasClipActions) WriteClipActions(tag.clipActions, out, ctx);
}

void ReadRecord(ReadContext& ctx, PlaceObject4Tag& tag) {
  // The cast selects the PLACEOBJECT3 overload; without it the function would call itself without
  // end.
  ReadRecord(ctx, static_cast<PlaceObject3Tag&>(tag));
  // What follows the placement is AMF data only if the placement was read whole.
  if (!ctx.in.overrun()) tag.amfData = ReadRest(ctx.in);
}

void WriteRecord(const PlaceObject4Tag& tag, BitBuffer& out, WriteContext& ctx) {
  WriteRecord(static_cast<const PlaceObject3Tag&>(tag), out, ctx);
  out.WriteBytes(tag.amfData.data(), tag.amfData.size());
}

const char* BlendModeName(uint8_t mode) {
  // The mode is the index. Both 0 and 1 are normal, hence the repeated name; 14 is the last entry
  // and 15 gives "unknown".
  static constexpr const char* kNames[] = {"normal",     "normal", "layer",  "multiply", "screen",
                                           "lighten",    "darken", "difference", "add",  "subtract",
                                           "invert",     "alpha",  "erase",  "overlay",  "hardlight"};
  return mode < std::size(kNames) ? kNames[mode] : "unknown";
}

void ReadRecord(ReadContext& ctx, DefineScalingGridTag& tag) {
  tag.CharacterId = ctx.in.ReadU16();
  ReadRect(ctx.in, tag.Splitter);
}

void WriteRecord(const DefineScalingGridTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.CharacterId);
  WriteRect(out, tag.Splitter);
}

uint32_t ReadEncodedU32(BitBuffer& in) {
  uint32_t value = 0;
  // The shifts are 0, 7, 14, 21 and 28, so reading stops after five bytes even if the fifth has
  // its top bit set. Bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300.
  for (unsigned shift = 0; shift < 35; shift += 7) {
    const uint8_t byte = in.ReadU8();
    value |= static_cast<uint32_t>(byte & 0x7Fu) << shift;  // the fifth byte's bits past 32 fall away
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

void WriteEncodedU32(BitBuffer& out, uint32_t value) {
  // The body runs at least once, so 0 is written as a single zero byte. For 300 the low bits 0x2C
  // go out as 0xAC because 2 remains, then 0x02 ends the number.
  do {
    const auto low = static_cast<uint8_t>(value & 0x7Fu);
    value >>= 7;
    out.WriteU8(static_cast<uint8_t>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
}

namespace {

// A count, then that many pairs of an EncodedU32 frame and a name.
void ReadSceneLabels(BitBuffer& in, std::vector<SceneLabel>& labels) {
  const uint32_t count = ReadEncodedU32(in);
  labels.clear();
  for (uint32_t i = 0; i < count && !in.overrun(); ++i) {
    // Tested before the next label is read: exactly 65536 labels pass, and a further one marks the
    // tag. The count is a full 32-bit number, so this bounds the memory a long body can claim.
    if (labels.size() >= kMaxSceneLabels) {
      in.MarkOverrun();
      return;
    }
    SceneLabel label;
    label.frame = ReadEncodedU32(in);
    label.name = in.ReadString(0);
    if (in.overrun()) return;
    labels.push_back(std::move(label));
  }
}

void WriteSceneLabels(const std::vector<SceneLabel>& labels, BitBuffer& out) {
  WriteEncodedU32(out, static_cast<uint32_t>(labels.size()));
  for (const SceneLabel& label : labels) {
    WriteEncodedU32(out, label.frame);
    out.WriteString(label.name);
  }
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineSceneAndFrameLabelDataTag& tag) {
  // Scenes come before frame labels. If the overrun mark is still set after the first list, the
  // second is cleared and left empty.
  ReadSceneLabels(ctx.in, tag.scenes);
  ReadSceneLabels(ctx.in, tag.frameLabels);
}

void WriteRecord(const DefineSceneAndFrameLabelDataTag& tag, BitBuffer& out, WriteContext&) {
  WriteSceneLabels(tag.scenes, out);
  WriteSceneLabels(tag.frameLabels, out);
}

void ReadRecord(ReadContext& ctx, DefineSpriteTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.frameCount = in.ReadU16();
  // Noted before the nested read and set again after it, so a cut id or frame count stays reported
  // whatever state that read leaves the buffer in.
  const bool headerCut = in.overrun();
  // frameCount goes in holding the count the tag states. Without a list reader in the context,
  // that stated count stays and the nested list is not read.
  if (ctx.lists != nullptr) ctx.lists->ReadNestedList(tag.spriteTags, tag.frameCount, tag.spriteLabels);
  if (headerCut) in.MarkOverrun();
}

// spriteLabels holds pointers into each sprite's own list, which differ between equal sprites.
// Only their number is compared here; SameTagList compares the lists themselves.
bool DefineSpriteTag::operator==(const DefineSpriteTag& o) const {
  return CharacterTag::operator==(o) && frameCount == o.frameCount && spriteLabels.size() == o.spriteLabels.size() &&
         SameTagList(spriteTags, o.spriteTags);
}

}  // namespace korvan
