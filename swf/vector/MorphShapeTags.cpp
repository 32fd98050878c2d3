#include "swf/vector/MorphShapeTags.h"

#include <algorithm>


namespace korvan {
namespace {


void ReadMorphFillStyle(BitBuffer& in, MorphFillStyle& style) {
  in.AlignToByte();
  style.FillStyleType = in.ReadU8();
  if (style.FillStyleType == 0x00) {
    ReadColor(in, style.StartColor, true);
    ReadColor(in, style.EndColor, true);
  } else if (IsGradientFill(style.FillStyleType)) {
    ReadMatrix(in, style.StartGradientMatrix);
    ReadMatrix(in, style.EndGradientMatrix);
    style.gradient.Count = in.ReadU8();
    for (unsigned i = 0; i < style.gradient.Count && !in.overrun(); ++i) {
      MorphGradientRecord record;
      record.StartRatio = in.ReadU8();
      ReadColor(in, record.StartColor, true);
      record.EndRatio = in.ReadU8();
      ReadColor(in, record.EndColor, true);
      if (!in.overrun()) style.gradient.records.push_back(record);
    }
  } else if (IsBitmapFill(style.FillStyleType)) {
    style.BitmapId = in.ReadU16();
    ReadMatrix(in, style.StartBitmapMatrix);
    ReadMatrix(in, style.EndBitmapMatrix);
  }
}

void WriteMorphFillStyle(BitBuffer& out, const MorphFillStyle& style) {
  out.AlignToByte();
  out.WriteU8(style.FillStyleType);
  if (style.FillStyleType == 0x00) {
    WriteColor(out, style.StartColor, true);
    WriteColor(out, style.EndColor, true);
  } else if (IsGradientFill(style.FillStyleType)) {
    WriteMatrix(out, style.StartGradientMatrix);
    WriteMatrix(out, style.EndGradientMatrix);
    const size_t count = std::min<size_t>(style.gradient.records.size(), 255);
    out.WriteU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
      const MorphGradientRecord& record = style.gradient.records[i];
      out.WriteU8(record.StartRatio);
      WriteColor(out, record.StartColor, true);
      out.WriteU8(record.EndRatio);
      WriteColor(out, record.EndColor, true);
    }
  } else if (IsBitmapFill(style.FillStyleType)) {
    out.WriteU16(style.BitmapId);
    WriteMatrix(out, style.StartBitmapMatrix);
    WriteMatrix(out, style.EndBitmapMatrix);
  }
}

void ReadMorphLineStyle(BitBuffer& in, MorphLineStyle& style) {
  style.StartWidth = in.ReadU16();
  style.EndWidth = in.ReadU16();
  ReadColor(in, style.StartColor, true);
  ReadColor(in, style.EndColor, true);
}

void WriteMorphLineStyle(BitBuffer& out, const MorphLineStyle& style) {
  out.WriteU16(style.StartWidth);
  out.WriteU16(style.EndWidth);
  WriteColor(out, style.StartColor, true);
  WriteColor(out, style.EndColor, true);
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineMorphShapeTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.StartBounds);
  ReadRect(in, tag.EndBounds);
  tag.Offset = in.ReadU32();
  const uint16_t fillCount = ReadStyleCount(in);
  for (unsigned i = 0; i < fillCount && !in.overrun(); ++i) ReadMorphFillStyle(in, tag.MorphFillStyles.emplace_back());
  in.AlignToByte();
  const uint16_t lineCount = ReadStyleCount(in);
  for (unsigned i = 0; i < lineCount && !in.overrun(); ++i) ReadMorphLineStyle(in, tag.MorphLineStyles.emplace_back());
  // The two outlines are read back to back; Offset is not used to find the second.
  ReadShape(in, tag.StartEdges);
  ReadShape(in, tag.EndEdges);
  in.AlignToByte();
}

void WriteRecord(const DefineMorphShapeTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.StartBounds);
  WriteRect(out, tag.EndBounds);
  const size_t offsetAt = out.BytePos();
  out.WriteU32(0);
  const size_t fillCount = std::min(tag.MorphFillStyles.size(), kMaxStyleEntries);
  WriteStyleCount(out, fillCount);
  for (size_t i = 0; i < fillCount; ++i) WriteMorphFillStyle(out, tag.MorphFillStyles[i]);
  out.AlignToByte();
  const size_t lineCount = std::min(tag.MorphLineStyles.size(), kMaxStyleEntries);
  WriteStyleCount(out, lineCount);
  for (size_t i = 0; i < lineCount; ++i) WriteMorphLineStyle(out, tag.MorphLineStyles[i]);
  WriteShape(tag.StartEdges, out);
  // The offset counts from the end of its own field to the end edges, so it stays right whatever size the
  // re-encoded styles and start edges take.
  out.PatchU32(offsetAt, static_cast<uint32_t>(out.BytePos() - offsetAt - 4));
  WriteShape(tag.EndEdges, out);
}

}  // namespace korvan
