#include "swf/DisplayListTags.h"

namespace korvan {

void ReadRecord(ReadContext&, EndTag&) {}
void WriteRecord(const EndTag&, BitBuffer&, WriteContext&) {}

void ReadRecord(ReadContext&, ShowFrameTag&) {}
void WriteRecord(const ShowFrameTag&, BitBuffer&, WriteContext&) {}

void ReadRecord(ReadContext& ctx, PlaceObjectTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.depth = in.ReadU16();
  ReadMatrix(in, tag.matrix);
  tag.cxform = Cxform{};
  if (in.Remaining() > 0) {
    ReadCxform(in, tag.cxform, false);
    // A colour transform without terms changes nothing and is not written back: hold it as absent.
    if (!tag.cxform.hasAddTerms && !tag.cxform.hasMultTerms) tag.cxform = Cxform{};
  }
  in.AlignToByte();
}

void WriteRecord(const PlaceObjectTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.depth);
  WriteMatrix(out, tag.matrix);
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
    if (in.overrun()) break;
    tag.assets.push_back(std::move(asset));
  }
}

void WriteRecord(const ExportAssetsTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(static_cast<uint16_t>(tag.assets.size()));
  for (const ExportedAsset& asset : tag.assets) {
    out.WriteU16(asset.characterId);
    out.WriteString(asset.name);
  }
}

void ReadRecord(ReadContext& ctx, PlaceObject2Tag& tag) {
  BitBuffer& in = ctx.in;
  const uint8_t flags = in.ReadU8();
  tag.hasClipActions = flags & 0x80;
  tag.hasClipDepth = flags & 0x40;
  tag.hasName = flags & 0x20;
  tag.hasRatio = flags & 0x10;
  tag.hasColorTransform = flags & 0x08;
  tag.hasMatrix = flags & 0x04;
  tag.hasCharacter = flags & 0x02;
  tag.move = flags & 0x01;
  tag.depth = in.ReadU16();
  if (tag.hasCharacter) tag.characterId = in.ReadU16();
  if (tag.hasMatrix) ReadMatrix(in, tag.matrix);
  if (tag.hasColorTransform) ReadCxform(in, tag.cxform, true);
  if (tag.hasRatio) tag.ratio = in.ReadU16();
  if (tag.hasName) tag.name = in.ReadString(0);
  if (tag.hasClipDepth) tag.clipDepth = in.ReadU16();
  if (tag.hasClipActions) ReadClipActions(ctx, tag.clipActions);
  in.AlignToByte();
}

void WriteRecord(const PlaceObject2Tag& tag, BitBuffer& out, WriteContext& ctx) {
  const uint8_t flags = static_cast<uint8_t>((tag.hasClipActions ? 0x80 : 0) | (tag.hasClipDepth ? 0x40 : 0) |
                                             (tag.hasName ? 0x20 : 0) | (tag.hasRatio ? 0x10 : 0) |
                                             (tag.hasColorTransform ? 0x08 : 0) | (tag.hasMatrix ? 0x04 : 0) |
                                             (tag.hasCharacter ? 0x02 : 0) | (tag.move ? 0x01 : 0));
  out.WriteU8(flags);
  out.WriteU16(tag.depth);
  if (tag.hasCharacter) out.WriteU16(tag.characterId);
  if (tag.hasMatrix) WriteMatrix(out, tag.matrix);
  if (tag.hasColorTransform) WriteCxform(out, tag.cxform, true);
  if (tag.hasRatio) out.WriteU16(tag.ratio);
  if (tag.hasName) out.WriteString(tag.name);
  if (tag.hasClipDepth) out.WriteU16(tag.clipDepth);
  if (tag.hasClipActions) WriteClipActions(tag.clipActions, out, ctx);
}

void ReadRecord(ReadContext& ctx, DefineSpriteTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.frameCount = in.ReadU16();
  const bool headerCut = in.overrun();
  if (ctx.lists != nullptr) ctx.lists->ReadNestedList(tag.spriteTags, tag.frameCount, tag.spriteLabels);
  if (headerCut) in.MarkOverrun();
}

bool DefineSpriteTag::operator==(const DefineSpriteTag& o) const {
  return CharacterTag::operator==(o) && frameCount == o.frameCount && spriteLabels.size() == o.spriteLabels.size() &&
         SameTagList(spriteTags, o.spriteTags);
}

}  // namespace korvan
