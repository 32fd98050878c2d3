#include "swf/vector/FontTags.h"

#include <algorithm>


namespace korvan {
namespace {

// count glyphs read back to back; stops when the tag's body is used up.
void ReadGlyphs(BitBuffer& in, std::vector<Shape>& glyphs, size_t count) {
  glyphs.clear();
  // A glyph is appended before it is read, so the one in which the body ends stays in the list,
  // partly read.
  for (size_t i = 0; i < count && !in.overrun(); ++i) ReadShape(in, glyphs.emplace_back());
}

void ReadCodes(BitBuffer& in, std::vector<uint16_t>& codes, size_t count, bool wide) {
  codes.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint16_t code = wide ? in.ReadU16() : in.ReadU8();
    // Checked after the read, so a value taken past the end is dropped and the table holds whole
    // codes only.
    if (in.overrun()) break;
    codes.push_back(code);
  }
}

void WriteCodes(BitBuffer& out, const std::vector<uint16_t>& codes, bool wide) {
  for (uint16_t code : codes) {
    if (wide) {
      out.WriteU16(code);
    } else {
      // Narrow codes keep their low byte only: 0x0141 goes out as 0x41.
      out.WriteU8(static_cast<uint8_t>(code));
    }
  }
}

// A name of FontNameLen bytes, kept exactly as stored (many encoders count a terminating zero in it).
std::string ReadName(BitBuffer& in) {
  const uint8_t length = in.ReadU8();
  return length == 0 ? std::string() : in.ReadString(length);  // ReadString(0) would read up to a NUL
}

void WriteName(BitBuffer& out, const std::string& name) {
  // The length must fit its single byte. A name of 300 bytes is cut to 255; uncut, the byte would
  // say 44 and the rest of the name would be read as the fields after it.
  const size_t length = std::min<size_t>(name.size(), 255);
  out.WriteU8(static_cast<uint8_t>(length));
  out.WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), length);
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineFontTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  // The first offset tells the size of the offset table, and so the glyph count. It is taken only from
  // the body: a font that ends after its id has no glyphs.
  size_t glyphs = 0;
  if (in.Remaining() >= 2) {
    const size_t at = in.BytePos();
    // The table comes first and has two bytes an entry, so the first offset equals the table's
    // size: an offset of 6 means 3 glyphs.
    glyphs = in.ReadU16() / 2u;
    // Steps back so that the loop below reads this offset again, as entry 0.
    in.SetBytePos(at);
  }
  tag.OffsetTable.clear();
  for (size_t i = 0; i < glyphs && !in.overrun(); ++i) tag.OffsetTable.push_back(in.ReadU16());
  // Glyphs are read in the order they are stored; the offsets give their number but are not used
  // to seek.
  ReadGlyphs(in, tag.GlyphShapes, tag.OffsetTable.size());
  in.AlignToByte();
}

void WriteRecord(const DefineFontTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  // No glyph count is written: a reader derives it from the first offset. Code that adds or
  // removes glyphs must therefore bring OffsetTable into line before writing.
  for (uint32_t offset : tag.OffsetTable) out.WriteU16(static_cast<uint16_t>(offset));
  for (const Shape& glyph : tag.GlyphShapes) WriteShape(glyph, out);
}

namespace {

// A player finds each glyph of a DEFINEFONT2 at its offset from the start of the offset table, reads it no
// further than where the next one starts (the last, than the code table), and finds the code table at its
// own offset: a damaged glyph spoils no other, and a body cut short keeps the glyphs and codes before the
// cut. Glyphs not back to back after the table, a glyph that ends early or late, or a code table elsewhere
// than after the glyphs, leave the record read in part: it holds what could be read, and is kept as it was
// for saving, since a writer puts the glyphs back to back.
// Returns whether the record is read in part.
bool ReadGlyphsAtOffsets(BitBuffer& in, size_t tableStart, DefineFont2Tag& tag) {
  bool partial = in.overrun();
  in.ClearOverrun();
  tag.GlyphShapes.clear();
  size_t expected = in.BytePos();  // where the next glyph starts when glyphs lie back to back
  const size_t codesAt = tableStart + tag.CodeTableOffset;
  for (size_t i = 0; i < tag.OffsetTable.size(); ++i) {
    const size_t begin = tableStart + tag.OffsetTable[i];
    const size_t end = i + 1 < tag.OffsetTable.size() ? tableStart + tag.OffsetTable[i + 1] : codesAt;
    Shape& glyph = tag.GlyphShapes.emplace_back();
    if (begin != expected || begin >= in.Limit()) partial = true;
    if (begin >= in.Limit()) continue;
    in.SetBytePos(begin);
    {
      const BitBuffer::LimitGuard glyphEnd(in, std::max(end, begin));
      ReadShape(in, glyph);
    }
    expected = in.BytePos();
    if (in.overrun() || expected != end) partial = true;
    in.ClearOverrun();
  }
  if (tag.OffsetTable.size() < tag.NumGlyphs || codesAt != expected) partial = true;
  in.SetBytePos(codesAt);
  ReadCodes(in, tag.CodeTable, in.overrun() ? 0 : tag.NumGlyphs, tag.WideCodes);
  return partial;
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineFont2Tag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  for (uint8_t* flag : {&tag.HasLayout, &tag.ShiftJIS, &tag.SmallText, &tag.ANSI, &tag.WideOffsets, &tag.WideCodes,
                        &tag.Italic, &tag.Bold}) {
    *flag = static_cast<uint8_t>(in.ReadBits(1));
  }
  tag.LanguageCode = in.ReadU8();
  tag.FontName = ReadName(in);
  tag.NumGlyphs = in.ReadU16();
  const size_t tableStart = in.BytePos();
  for (size_t i = 0; i < tag.NumGlyphs && !in.overrun(); ++i) {
    tag.OffsetTable.push_back(tag.WideOffsets ? in.ReadU32() : in.ReadU16());
  }
  tag.codeTableOffsetOmitted = tag.NumGlyphs == 0 && in.Remaining() == 0 && !in.overrun();
  if (!tag.codeTableOffsetOmitted) tag.CodeTableOffset = tag.WideOffsets ? in.ReadU32() : in.ReadU16();
  bool partial = false;
  if (tag.NumGlyphs == 0) {
    ReadCodes(in, tag.CodeTable, 0, tag.WideCodes);
  } else {
    partial = ReadGlyphsAtOffsets(in, tableStart, tag);
  }
  if (tag.HasLayout && !in.overrun()) {
    tag.FontAscent = static_cast<int16_t>(in.ReadU16());
    tag.FontDescent = static_cast<int16_t>(in.ReadU16());
    tag.FontLeading = static_cast<int16_t>(in.ReadU16());
    for (size_t i = 0; i < tag.NumGlyphs && !in.overrun(); ++i) {
      tag.AdvanceTable.push_back(static_cast<int16_t>(in.ReadU16()));
    }
    for (size_t i = 0; i < tag.NumGlyphs && !in.overrun(); ++i) {
      ReadRect(in, tag.BoundsTable.emplace_back());
    }
    const uint16_t kerningCount = in.ReadU16();
    for (size_t i = 0; i < kerningCount && !in.overrun(); ++i) {
      KerningRecord record;
      record.Code1 = tag.WideCodes ? in.ReadU16() : in.ReadU8();
      record.Code2 = tag.WideCodes ? in.ReadU16() : in.ReadU8();
      record.Adjustment = static_cast<int16_t>(in.ReadU16());
      if (!in.overrun()) tag.KerningTable.push_back(record);
    }
  }
  in.AlignToByte();
  if (partial) in.MarkOverrun();
}

void WriteRecord(const DefineFont2Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  for (uint8_t flag : {tag.HasLayout, tag.ShiftJIS, tag.SmallText, tag.ANSI, tag.WideOffsets, tag.WideCodes,
                       tag.Italic, tag.Bold}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  out.WriteU8(tag.LanguageCode);
  WriteName(out, tag.FontName);
  // Counted from the glyphs held, not from NumGlyphs, which can be larger when the body read ended
  // early.
  const auto glyphCount = static_cast<uint16_t>(tag.GlyphShapes.size());
  out.WriteU16(glyphCount);
  for (size_t i = 0; i < glyphCount; ++i) {
    // The offset table must have one entry per glyph or everything after it shifts. With 3 glyphs
    // and 2 offsets the third is written as 0; surplus offsets are left out.
    const uint32_t offset = i < tag.OffsetTable.size() ? tag.OffsetTable[i] : 0;
    if (tag.WideOffsets) {
      out.WriteU32(offset);
    } else {
      out.WriteU16(static_cast<uint16_t>(offset));
    }
  }
  // The flag set on reading counts only while the font still has no glyphs and no layout. Once
  // either is added, the offset has to be present, or a reader would take the bytes after it for
  // the offset.
  const bool omitted = glyphCount == 0 && !tag.HasLayout && tag.codeTableOffsetOmitted;
  if (!omitted && tag.WideOffsets) {
    out.WriteU32(tag.CodeTableOffset);
  } else if (!omitted) {
    out.WriteU16(static_cast<uint16_t>(tag.CodeTableOffset));
  }
  for (const Shape& glyph : tag.GlyphShapes) WriteShape(glyph, out);
  // No count precedes the code, advance and bounds tables; a reader expects one entry per glyph in
  // each.
  WriteCodes(out, tag.CodeTable, tag.WideCodes);
  if (tag.HasLayout) {
    out.WriteU16(static_cast<uint16_t>(tag.FontAscent));
    out.WriteU16(static_cast<uint16_t>(tag.FontDescent));
    out.WriteU16(static_cast<uint16_t>(tag.FontLeading));
    for (int16_t advance : tag.AdvanceTable) out.WriteU16(static_cast<uint16_t>(advance));
    for (const Rect& bounds : tag.BoundsTable) {
      // The two tags share this type, whose constructor sets kDEFINEFONT2, so the code must be set
      // to kDEFINEFONT3 for the stored widths to be used.
      if (tag.code == kDEFINEFONT3) {
        WriteRectInWidth(out, bounds, bounds.nBits);
      } else {
        WriteRect(out, bounds);
      }
    }
    out.WriteU16(static_cast<uint16_t>(tag.KerningTable.size()));
    for (const KerningRecord& record : tag.KerningTable) {
      if (tag.WideCodes) {
        out.WriteU16(record.Code1);
        out.WriteU16(record.Code2);
      } else {
        out.WriteU8(static_cast<uint8_t>(record.Code1));
        out.WriteU8(static_cast<uint8_t>(record.Code2));
      }
      out.WriteU16(static_cast<uint16_t>(record.Adjustment));
    }
  }
}

void ReadRecord(ReadContext& ctx, DefineFontInfoTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.FontId = in.ReadU16();
  size_t codeCount = 0;
  // The body does not state how many codes it holds. An unknown id, or one that names a character
  // other than a DefineFontTag, leaves the count at 0 and the code table empty.
  if (const auto* font = dynamic_cast<const DefineFontTag*>(ctx.Character(tag.FontId))) codeCount = font->NumGlyphs();
  tag.FontName = ReadName(in);
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(2));
  // The flags stand in a different order here than in DefineFont2Tag; with the 2 reserved bits
  // they fill one byte.
  for (uint8_t* flag : {&tag.SmallText, &tag.ShiftJIS, &tag.ANSI, &tag.Italic, &tag.Bold, &tag.WideCodes}) {
    *flag = static_cast<uint8_t>(in.ReadBits(1));
  }
  if (tag.code == kDEFINEFONTINFO2) tag.LanguageCode = in.ReadU8();
  ReadCodes(in, tag.CodeTable, codeCount, tag.WideCodes);
  in.AlignToByte();
}

void WriteRecord(const DefineFontInfoTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.FontId);
  WriteName(out, tag.FontName);
  out.WriteBits(tag.Reserved, 2);
  for (uint8_t flag : {tag.SmallText, tag.ShiftJIS, tag.ANSI, tag.Italic, tag.Bold, tag.WideCodes}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  // Must match the reader's condition: in a plain DEFINEFONTINFO this byte would be read as the
  // first code.
  if (tag.code == kDEFINEFONTINFO2) out.WriteU8(tag.LanguageCode);
  WriteCodes(out, tag.CodeTable, tag.WideCodes);
}

}  // namespace korvan

namespace korvan {

void ReadRecord(ReadContext& ctx, DefineFont4Tag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(5));
  tag.FontFlagsHasFontData = static_cast<uint8_t>(in.ReadBits(1));
  tag.FontFlagsItalic = static_cast<uint8_t>(in.ReadBits(1));
  tag.FontFlagsBold = static_cast<uint8_t>(in.ReadBits(1));
  tag.FontName = in.ReadString(0);
  // Whatever follows the name is kept, with or without the flag that announces font data.
  tag.FontData = ReadRest(in);
}

void WriteRecord(const DefineFont4Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  // The mask keeps the value within its 5 bits, which with the three flags make up one byte.
  out.WriteBits(tag.Reserved & 31u, 5);
  out.WriteBits(tag.FontFlagsHasFontData ? 1 : 0, 1);
  out.WriteBits(tag.FontFlagsItalic ? 1 : 0, 1);
  out.WriteBits(tag.FontFlagsBold ? 1 : 0, 1);
  out.WriteString(tag.FontName);
  out.WriteBytes(tag.FontData.data(), tag.FontData.size());
}

void ReadRecord(ReadContext& ctx, DefineFontAlignZonesTag& tag) {
  BitBuffer& in = ctx.in;
  tag.FontId = in.ReadU16();
  tag.CSMTableHint = static_cast<uint8_t>(in.ReadBits(2));
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(6));
  tag.ZoneTable.clear();
  // Records up to the end of the body; each takes two bytes at least, so the loop ends with the body.
  while (in.Remaining() > 0 && !in.overrun()) {
    if (tag.ZoneTable.size() >= kMaxZoneRecords) {
      // Reached only when bytes remain after 65536 records; a table of exactly that many that ends
      // with the body is accepted.
      in.MarkOverrun();
      break;
    }
    ZoneRecord& record = tag.ZoneTable.emplace_back();
    record.NumZoneData = in.ReadU8();
    for (unsigned i = 0; i < record.NumZoneData && !in.overrun(); ++i) {
      ZoneData data;
      data.AlignmentCoordinate = in.ReadU16();
      data.Range = in.ReadU16();
      // Half-read zones are dropped, so zoneData may be shorter than NumZoneData says. The record
      // itself stays in the table.
      if (!in.overrun()) record.zoneData.push_back(data);
    }
    record.Reserved = static_cast<uint8_t>(in.ReadBits(6));
    record.ZoneMaskY = static_cast<uint8_t>(in.ReadBits(1));
    record.ZoneMaskX = static_cast<uint8_t>(in.ReadBits(1));
  }
}

void WriteRecord(const DefineFontAlignZonesTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.FontId);
  out.WriteBits(tag.CSMTableHint & 3u, 2);
  out.WriteBits(tag.Reserved & 63u, 6);
  for (const ZoneRecord& record : tag.ZoneTable) {
    // The count written comes from the zones held, not from NumZoneData, so it matches the pairs
    // that follow. It has one byte, so zones past 255 are left out.
    const size_t count = std::min<size_t>(record.zoneData.size(), 255);
    out.WriteU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
      out.WriteU16(record.zoneData[i].AlignmentCoordinate);
      out.WriteU16(record.zoneData[i].Range);
    }
    out.WriteBits(record.Reserved & 63u, 6);
    out.WriteBits(record.ZoneMaskY ? 1 : 0, 1);
    out.WriteBits(record.ZoneMaskX ? 1 : 0, 1);
  }
}

void ReadRecord(ReadContext& ctx, DefineFontNameTag& tag) {
  BitBuffer& in = ctx.in;
  tag.FontId = in.ReadU16();
  tag.FontName = in.ReadString(0);
  tag.FontCopyright = in.ReadString(0);
}

void WriteRecord(const DefineFontNameTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.FontId);
  out.WriteString(tag.FontName);
  out.WriteString(tag.FontCopyright);
}

}  // namespace korvan
