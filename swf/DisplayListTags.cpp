#include "swf/DisplayListTags.h"

#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {

size_t ReadPlaceObject(SwfDocument& doc, PlaceObjectTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  tag.depth = in.ReadU16();
  ReadMatrix(in, tag.matrix);
  tag.cxform = Cxform{};
  if (in.BytePos() - before < tag.length) {
    ReadCxform(in, tag.cxform, false);
    // A colour transform without terms changes nothing and is not written back: hold it as absent.
    if (!tag.cxform.hasAddTerms && !tag.cxform.hasMultTerms) tag.cxform = Cxform{};
  }
  return in.AlignToByte() - before;
}

uint32_t WritePlaceObject(SwfDocument& doc, PlaceObjectTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.depth);
  WriteMatrix(out, tag.matrix);
  if (tag.cxform.nBits != 0 || tag.cxform.hasAddTerms || tag.cxform.hasMultTerms) {
    WriteCxform(out, tag.cxform, false);
  }
  return FinishTag(tag, kPLACEOBJECT, out, file);
}

size_t ReadRemoveObject(SwfDocument& doc, RemoveObjectTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.characterId = doc.input.ReadU16();
  tag.depth = doc.input.ReadU16();
  return doc.input.BytePos() - before;
}

uint32_t WriteRemoveObject(SwfDocument& doc, RemoveObjectTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.characterId);
  doc.output.WriteU16(tag.depth);
  return FinishTag(tag, kREMOVEOBJECT, doc.output, file);
}

size_t ReadRemoveObject2(SwfDocument& doc, RemoveObject2Tag& tag) {
  const size_t before = doc.input.BytePos();
  tag.depth = doc.input.ReadU16();
  return doc.input.BytePos() - before;
}

uint32_t WriteRemoveObject2(SwfDocument& doc, RemoveObject2Tag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.depth);
  return FinishTag(tag, kREMOVEOBJECT2, doc.output, file);
}

size_t ReadSetBackgroundColor(SwfDocument& doc, SetBackgroundColorTag& tag) {
  return ReadColor(doc.input, tag.color, false);
}

uint32_t WriteSetBackgroundColor(SwfDocument& doc, SetBackgroundColorTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  WriteColor(doc.output, tag.color, false);
  return FinishTag(tag, kSETBACKGROUNDCOLOR, doc.output, file);
}

size_t ReadFrameLabel(SwfDocument& doc, FrameLabelTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.name = doc.input.ReadString(0);
  return doc.input.BytePos() - before;
}

uint32_t WriteFrameLabel(SwfDocument& doc, FrameLabelTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteString(tag.name);
  return FinishTag(tag, kFRAMELABEL, doc.output, file);
}

size_t ReadExportAssets(SwfDocument& doc, ExportAssetsTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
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
  return in.BytePos() - before;
}

uint32_t WriteExportAssets(SwfDocument& doc, ExportAssetsTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  tag.count = static_cast<uint16_t>(tag.assets.size());
  out.WriteU16(tag.count);
  for (const ExportedAsset& asset : tag.assets) {
    out.WriteU16(asset.characterId);
    out.WriteString(asset.name);
  }
  return FinishTag(tag, kEXPORTASSETS, out, file);
}

size_t ReadPlaceObject2(SwfDocument& doc, PlaceObject2Tag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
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
  if (tag.hasClipActions) ReadClipActions(doc, tag.clipActions);
  return in.AlignToByte() - before;
}

uint32_t WritePlaceObject2(SwfDocument& doc, PlaceObject2Tag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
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
  if (tag.hasClipActions) WriteClipActions(doc, tag.clipActions);
  return FinishTag(tag, kPLACEOBJECT2, out, file);
}

}  // namespace korvan
