/*
 * Reads and writes the two morph shape tags, in which bounds, styles and outlines come as a start
 * and an end version. ReadRecord takes the bounds, and for the second tag the edge bounds and
 * flags, then leaves the rest to ReadMorphBody; WriteRecord and WriteMorphBody mirror that order.
 * The MorphFormat handed down picks the style layout, so a reader and its writer have to branch
 * alike or the fields after a style shift. The counts, gradient heads and outlines go through
 * helpers defined in ShapeTags.cpp. Reading does not return an error: the loops stop once the
 * buffer is overrun.
 */
#include "swf/vector/MorphShapeTags.h"

#include <algorithm>


namespace korvan {
namespace {

// DEFINEMORPHSHAPE2's styles differ from DEFINEMORPHSHAPE's in two places: its gradients carry modes and
// may be focal, and its line styles are MORPHLINESTYLE2.
struct MorphFormat {
  // Not kept in the tag: each record function passes the value that fits its own tag type, the
  // same for reading and writing.
  bool version2 = false;
};

// Shared by the fill reader and writer so that both agree on whether gradient data follows the
// type byte. With version2 false a focal type gives false here and falls through to the bitmap
// test.
bool ReadsGradient(uint8_t type, MorphFormat format) {
  return IsGradientFill(type) && (!IsFocalGradientFill(type) || format.version2);
}

void ReadMorphFillStyle(BitBuffer& in, MorphFormat format, MorphFillStyle& style) {
  in.AlignToByte();
  style.FillStyleType = in.ReadU8();
  if (style.FillStyleType == 0x00) {
    ReadColor(in, style.StartColor, true);
    ReadColor(in, style.EndColor, true);
  } else if (ReadsGradient(style.FillStyleType, format)) {
    ReadMatrix(in, style.StartGradientMatrix);
    ReadMatrix(in, style.EndGradientMatrix);
    MorphGradient& gradient = style.gradient;
    // With modes the stop count has only four bits, so at most 15 stops follow; without them it is
    // the whole byte.
    ReadGradientHead(in, format.version2, gradient.Count, gradient.SpreadMode, gradient.InterpolationMode);
    for (unsigned i = 0; i < gradient.Count && !in.overrun(); ++i) {
      MorphGradientRecord record;
      record.StartRatio = in.ReadU8();
      ReadColor(in, record.StartColor, true);
      record.EndRatio = in.ReadU8();
      ReadColor(in, record.EndColor, true);
      // A stop cut off by the end of the data is dropped, so records can be shorter than Count.
      if (!in.overrun()) gradient.records.push_back(record);
    }
    // A focal gradient's two focal points follow its stops, the start one first.
    if (IsFocalGradientFill(style.FillStyleType)) {
      // The cast restores the sign: 0xFF00 becomes -256, which is -1.0 in signed 8.8.
      gradient.StartFocalPoint = static_cast<int16_t>(in.ReadU16());
      gradient.EndFocalPoint = static_cast<int16_t>(in.ReadU16());
    }
  } else if (IsBitmapFill(style.FillStyleType)) {
    style.BitmapId = in.ReadU16();
    ReadMatrix(in, style.StartBitmapMatrix);
    ReadMatrix(in, style.EndBitmapMatrix);
  }
}

void WriteMorphFillStyle(BitBuffer& out, MorphFormat format, const MorphFillStyle& style) {
  out.AlignToByte();
  out.WriteU8(style.FillStyleType);
  if (style.FillStyleType == 0x00) {
    WriteColor(out, style.StartColor, true);
    WriteColor(out, style.EndColor, true);
  } else if (ReadsGradient(style.FillStyleType, format)) {
    WriteMatrix(out, style.StartGradientMatrix);
    WriteMatrix(out, style.EndGradientMatrix);
    const MorphGradient& gradient = style.gradient;
    // The count comes from records, not from Count, which may be stale after an edit. It is cut to
    // what the head can hold, and head and loop share it: of 20 stops, version 2 announces 15 and
    // writes the first 15.
    const size_t count = std::min<size_t>(gradient.records.size(), format.version2 ? 15 : 255);
    WriteGradientHead(out, format.version2, count, gradient.SpreadMode, gradient.InterpolationMode);
    for (size_t i = 0; i < count; ++i) {
      const MorphGradientRecord& record = gradient.records[i];
      out.WriteU8(record.StartRatio);
      WriteColor(out, record.StartColor, true);
      out.WriteU8(record.EndRatio);
      WriteColor(out, record.EndColor, true);
    }
    if (IsFocalGradientFill(style.FillStyleType)) {
      out.WriteU16(static_cast<uint16_t>(gradient.StartFocalPoint));
      out.WriteU16(static_cast<uint16_t>(gradient.EndFocalPoint));
    }
  } else if (IsBitmapFill(style.FillStyleType)) {
    out.WriteU16(style.BitmapId);
    WriteMatrix(out, style.StartBitmapMatrix);
    WriteMatrix(out, style.EndBitmapMatrix);
  }
}

void ReadMorphLineStyle(BitBuffer& in, MorphFormat format, MorphLineStyle& style) {
  style.StartWidth = in.ReadU16();
  style.EndWidth = in.ReadU16();
  if (!format.version2) {
    ReadColor(in, style.StartColor, true);
    ReadColor(in, style.EndColor, true);
    return;
  }
  ReadLineStyle2Flags(in, style);
  if (HasMiterLimit(style)) style.MiterLimitFactor = in.ReadU16();
  // The fill is appended while the writer takes entry 0, so the style has to arrive with FillType
  // empty, as the new entry from ReadMorphBody does.
  if (style.HasFillFlag) {
    ReadMorphFillStyle(in, format, style.FillType.emplace_back());
  } else {
    ReadColor(in, style.StartColor, true);
    ReadColor(in, style.EndColor, true);
  }
}

void WriteMorphLineStyle(BitBuffer& out, MorphFormat format, const MorphLineStyle& style) {
  out.WriteU16(style.StartWidth);
  out.WriteU16(style.EndWidth);
  if (!format.version2) {
    WriteColor(out, style.StartColor, true);
    WriteColor(out, style.EndColor, true);
    return;
  }
  WriteLineStyle2Flags(style, out);
  if (HasMiterLimit(style)) out.WriteU16(style.MiterLimitFactor);
  if (style.HasFillFlag) {
    // A style made in code without its fill is written with a default one: the flag promises a fill.
    static const MorphFillStyle kNoFill;
    WriteMorphFillStyle(out, format, style.FillType.empty() ? kNoFill : style.FillType[0]);
  } else {
    WriteColor(out, style.StartColor, true);
    WriteColor(out, style.EndColor, true);
  }
}

// The fields after the bounds (and, in DEFINEMORPHSHAPE2, after the edge bounds and flags): the offset,
// the style arrays and both outlines.
void ReadMorphBody(BitBuffer& in, MorphFormat format, DefineMorphShapeTag& tag) {
  // Styles are appended to the tag's arrays without clearing them, so the tag must come in with
  // both empty.
  tag.Offset = in.ReadU32();
  const uint16_t fillCount = ReadStyleCount(in);
  for (unsigned i = 0; i < fillCount && !in.overrun(); ++i) {
    ReadMorphFillStyle(in, format, tag.MorphFillStyles.emplace_back());
  }
  // A fill can end in bit-packed data, and the line count starts on a byte boundary.
  in.AlignToByte();
  const uint16_t lineCount = ReadStyleCount(in);
  for (unsigned i = 0; i < lineCount && !in.overrun(); ++i) {
    ReadMorphLineStyle(in, format, tag.MorphLineStyles.emplace_back());
  }
  // The two outlines are read back to back; Offset is not used to find the second.
  ReadShape(in, tag.StartEdges);
  ReadShape(in, tag.EndEdges);
  in.AlignToByte();
}

void WriteMorphBody(const DefineMorphShapeTag& tag, MorphFormat format, BitBuffer& out) {
  // Remembers where the offset field lies; the zero holds its place until the size of what follows
  // is known.
  const size_t offsetAt = out.BytePos();
  out.WriteU32(0);
  // The same capped number goes into the count and the loop, so the array never holds more entries
  // than it announces.
  const size_t fillCount = std::min(tag.MorphFillStyles.size(), kMaxStyleEntries);
  WriteStyleCount(out, fillCount);
  for (size_t i = 0; i < fillCount; ++i) WriteMorphFillStyle(out, format, tag.MorphFillStyles[i]);
  out.AlignToByte();
  const size_t lineCount = std::min(tag.MorphLineStyles.size(), kMaxStyleEntries);
  WriteStyleCount(out, lineCount);
  for (size_t i = 0; i < lineCount; ++i) WriteMorphLineStyle(out, format, tag.MorphLineStyles[i]);
  WriteShape(tag.StartEdges, out);
  // The offset counts from the end of its own field to the end edges, so it stays right whatever size the
  // re-encoded styles and start edges take.
  out.PatchU32(offsetAt, static_cast<uint32_t>(out.BytePos() - offsetAt - 4));
  WriteShape(tag.EndEdges, out);
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineMorphShapeTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.StartBounds);
  ReadRect(in, tag.EndBounds);
  ReadMorphBody(in, MorphFormat{false}, tag);
}

void WriteRecord(const DefineMorphShapeTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.StartBounds);
  WriteRect(out, tag.EndBounds);
  WriteMorphBody(tag, MorphFormat{false}, out);
}

void ReadRecord(ReadContext& ctx, DefineMorphShape2Tag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.StartBounds);
  ReadRect(in, tag.EndBounds);
  ReadRect(in, tag.StartEdgeBounds);
  ReadRect(in, tag.EndEdgeBounds);
  // Six reserved bits and two flags make up one byte, so the body starts on a byte boundary again.
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(6));
  tag.UsesNonScalingStrokes = static_cast<uint8_t>(in.ReadBits(1));
  tag.UsesScalingStrokes = static_cast<uint8_t>(in.ReadBits(1));
  ReadMorphBody(in, MorphFormat{true}, tag);
}

void WriteRecord(const DefineMorphShape2Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.StartBounds);
  WriteRect(out, tag.EndBounds);
  WriteRect(out, tag.StartEdgeBounds);
  WriteRect(out, tag.EndEdgeBounds);
  // Reserved bits are written back as they were read; the mask keeps a larger value set in code
  // from spilling into the flags.
  out.WriteBits(tag.Reserved & 63u, 6);
  out.WriteBits(tag.UsesNonScalingStrokes ? 1 : 0, 1);
  out.WriteBits(tag.UsesScalingStrokes ? 1 : 0, 1);
  WriteMorphBody(tag, MorphFormat{true}, out);
}

}  // namespace korvan
