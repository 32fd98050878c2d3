/*
 * Reads and writes the bodies of the text tags, each reader mirrored by a writer that goes through
 * the fields in the same order. Flags near the front of a text record or an edit text decide which
 * later fields are stored, so the flags must be set before the rest means anything. A DEFINETEXT
 * body states the bit widths of its glyph entries once and hands them to every record, so a record
 * can be decoded only with its tag's widths and colour format. Damaged input shows as an overrun
 * on the bit buffer, which the glyph loop checks as it goes.
 */
#include "swf/vector/TextTags.h"

#include <algorithm>

namespace korvan {

void ReadTextRecord(BitBuffer& in, uint8_t glyphBits, uint8_t advanceBits, bool rgba, TextRecord& record) {
  // Starting from a fresh record keeps the fields whose flag is 0 at zero, even when the caller
  // passes a used one.
  record = TextRecord{};
  record.TextRecordType = static_cast<uint8_t>(in.ReadBits(1));
  record.StyleFlagsReserved = static_cast<uint8_t>(in.ReadBits(3));
  record.StyleFlagsHasFont = static_cast<uint8_t>(in.ReadBits(1));
  record.StyleFlagsHasColor = static_cast<uint8_t>(in.ReadBits(1));
  record.StyleFlagsHasYOffset = static_cast<uint8_t>(in.ReadBits(1));
  record.StyleFlagsHasXOffset = static_cast<uint8_t>(in.ReadBits(1));
  if (record.StyleFlagsHasFont) record.FontId = in.ReadU16();
  if (record.StyleFlagsHasColor) ReadColor(in, record.TextColor, rgba);
  // The values come x first, then y, although the flag bits above come y first. Swapping either
  // pair would exchange the offsets.
  if (record.StyleFlagsHasXOffset) record.XOffset = static_cast<int16_t>(in.ReadU16());
  if (record.StyleFlagsHasYOffset) record.YOffset = static_cast<int16_t>(in.ReadU16());
  // The height shares the font's flag but is stored after the colour and offsets, so it can't be
  // read together with FontId.
  if (record.StyleFlagsHasFont) record.TextHeight = in.ReadU16();
  record.GlyphCount = in.ReadU8();
  // GlyphCount keeps the stored number even when the data ends early, so GlyphEntries may be
  // shorter; an entry that was cut off is not added.
  for (unsigned i = 0; i < record.GlyphCount && !in.overrun(); ++i) {
    GlyphEntry entry;
    entry.GlyphIndex = in.ReadBits(glyphBits);
    entry.GlyphAdvance = in.ReadSignedBits(advanceBits);
    if (!in.overrun()) record.GlyphEntries.push_back(entry);
  }
  // Entries are packed without gaps and only the record as a whole is padded: three entries of 5 +
  // 7 bits take 36 bits, which end within a fifth byte.
  in.AlignToByte();
}

void WriteTextRecord(const TextRecord& record, uint8_t glyphBits, uint8_t advanceBits, bool rgba, BitBuffer& out) {
  out.AlignToByte();
  out.WriteBits(record.TextRecordType ? 1 : 0, 1);
  out.WriteBits(record.StyleFlagsReserved, 3);
  for (uint8_t flag : {record.StyleFlagsHasFont, record.StyleFlagsHasColor, record.StyleFlagsHasYOffset,
                       record.StyleFlagsHasXOffset}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  if (record.StyleFlagsHasFont) out.WriteU16(record.FontId);
  if (record.StyleFlagsHasColor) WriteColor(out, record.TextColor, rgba);
  if (record.StyleFlagsHasXOffset) out.WriteU16(static_cast<uint16_t>(record.XOffset));
  if (record.StyleFlagsHasYOffset) out.WriteU16(static_cast<uint16_t>(record.YOffset));
  if (record.StyleFlagsHasFont) out.WriteU16(record.TextHeight);
  // The count goes with the entries the record holds, so what is written reads back the same.
  const size_t count = std::min<size_t>(record.GlyphEntries.size(), 255);
  // GlyphCount is ignored here. The field is one byte wide, so of 300 entries the first 255 are
  // written.
  out.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    // The widths are used as given, not measured: an index of 40 needs glyphBits of at least 6, so
    // code that changes the entries must keep the tag's widths large enough.
    out.WriteBits(record.GlyphEntries[i].GlyphIndex, glyphBits);
    out.WriteSignedBits(record.GlyphEntries[i].GlyphAdvance, advanceBits);
  }
  out.AlignToByte();
}

void ReadRecord(ReadContext& ctx, DefineTextTag& tag) {
  BitBuffer& in = ctx.in;
  // The tag's code must already be set, since it alone selects the colour format here.
  const bool rgba = tag.code == kDEFINETEXT2;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.TextBounds);
  ReadMatrix(in, tag.TextMatrix);
  tag.GlyphBits = in.ReadU8();
  tag.AdvanceBits = in.ReadU8();
  // Entries of zero bits cost no bytes: their total is bounded apart from the records'.
  size_t glyphEntries = 0;
  ReadZeroEndedList(in, tag.TextRecords, kMaxTextRecords, [&](TextRecord& record) {
    ReadTextRecord(in, tag.GlyphBits, tag.AdvanceBits, rgba, record);
    // With both widths 0, a record of two bytes can state 255 entries. The total then passes the
    // limit of 1,048,576 at the 4113th record, long before kMaxTextRecords would stop the list.
    glyphEntries += record.GlyphEntries.size();
    if (glyphEntries > kMaxGlyphEntries) in.MarkOverrun();
  });
  in.AlignToByte();
}

void WriteRecord(const DefineTextTag& tag, BitBuffer& out, WriteContext&) {
  const bool rgba = tag.code == kDEFINETEXT2;
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.TextBounds);
  WriteMatrix(out, tag.TextMatrix);
  out.WriteU8(tag.GlyphBits);
  out.WriteU8(tag.AdvanceBits);
  for (const TextRecord& record : tag.TextRecords) {
    WriteTextRecord(record, tag.GlyphBits, tag.AdvanceBits, rgba, out);
  }
  out.AlignToByte();
  // This zero byte ends the record list. A record whose TextRecordType is 1 starts with a byte of
  // 0x80 or more, so it can't be mistaken for the end.
  out.WriteU8(0);
}

void ReadRecord(ReadContext& ctx, DefineEditTextTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.Bounds);
  // The order of this list is the stored bit order, and the writer's list must match it. First
  // bits of 10001100 set HasText, ReadOnly and HasTextColor. The tag is not reset, so fields whose
  // flag is 0 keep what they held before.
  for (uint8_t* flag : {&tag.HasText, &tag.WordWrap, &tag.Multiline, &tag.Password, &tag.ReadOnly,
                        &tag.HasTextColor, &tag.HasMaxLength, &tag.HasFont, &tag.Reserved1, &tag.AutoSize,
                        &tag.HasLayout, &tag.NoSelect, &tag.Border, &tag.Reserved2, &tag.HTML, &tag.UseOutlines}) {
    *flag = static_cast<uint8_t>(in.ReadBits(1));
  }
  if (tag.HasFont) {
    tag.FontId = in.ReadU16();
    tag.FontHeight = in.ReadU16();
  }
  if (tag.HasTextColor) ReadColor(in, tag.TextColor, true);
  if (tag.HasMaxLength) tag.MaxLength = in.ReadU16();
  if (tag.HasLayout) {
    tag.Align = in.ReadU8();
    tag.LeftMargin = in.ReadU16();
    tag.RightMargin = in.ReadU16();
    tag.Indent = in.ReadU16();
    tag.Leading = static_cast<int16_t>(in.ReadU16());
  }
  // The variable name has no flag and is stored even when empty, as a lone NUL; skipping it would
  // make InitialText start at the wrong place.
  tag.VariableName = in.ReadString(0);
  if (tag.HasText) tag.InitialText = in.ReadString(0);
  in.AlignToByte();
}

void WriteRecord(const DefineEditTextTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.Bounds);
  for (uint8_t flag : {tag.HasText, tag.WordWrap, tag.Multiline, tag.Password, tag.ReadOnly, tag.HasTextColor,
                       tag.HasMaxLength, tag.HasFont, tag.Reserved1, tag.AutoSize, tag.HasLayout, tag.NoSelect,
                       tag.Border, tag.Reserved2, tag.HTML, tag.UseOutlines}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  // Flags, not values, decide what is written: a MaxLength of 20 with HasMaxLength 0 is left out.
  if (tag.HasFont) {
    out.WriteU16(tag.FontId);
    out.WriteU16(tag.FontHeight);
  }
  if (tag.HasTextColor) WriteColor(out, tag.TextColor, true);
  if (tag.HasMaxLength) out.WriteU16(tag.MaxLength);
  if (tag.HasLayout) {
    out.WriteU8(tag.Align);
    out.WriteU16(tag.LeftMargin);
    out.WriteU16(tag.RightMargin);
    out.WriteU16(tag.Indent);
    out.WriteU16(static_cast<uint16_t>(tag.Leading));
  }
  out.WriteString(tag.VariableName);
  if (tag.HasText) out.WriteString(tag.InitialText);
}

void ReadRecord(ReadContext& ctx, CsmTextSettingsTag& tag) {
  BitBuffer& in = ctx.in;
  tag.TextId = in.ReadU16();
  tag.UseFlashType = static_cast<uint8_t>(in.ReadBits(2));
  tag.GridFit = static_cast<uint8_t>(in.ReadBits(3));
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(3));
  // The 2 + 3 + 3 bits fill one byte, so the integers that follow start on a byte boundary without
  // padding.
  tag.Thickness = in.ReadU32();
  tag.Sharpness = in.ReadU32();
  tag.Reserved2 = in.ReadU8();
}

void WriteRecord(const CsmTextSettingsTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.TextId);
  out.WriteBits(tag.UseFlashType & 3u, 2);
  // The mask keeps the low three bits, so a GridFit of 9 is stored as 1.
  out.WriteBits(tag.GridFit & 7u, 3);
  out.WriteBits(tag.Reserved & 7u, 3);
  out.WriteU32(tag.Thickness);
  out.WriteU32(tag.Sharpness);
  out.WriteU8(tag.Reserved2);
}

// The caller owns the result, and indices must hold at least count entries.
std::unique_ptr<TextRecord> MakeSampleTextRecord(const uint8_t* indices, uint8_t count, uint16_t fontId) {
  if (count == 0) return nullptr;
  auto record = std::make_unique<TextRecord>();
  record->TextRecordType = 1;
  record->StyleFlagsHasFont = 1;
  record->StyleFlagsHasColor = 1;
  record->FontId = fontId;
  record->TextColor = Color{255, 255, 255, 255};
  record->TextHeight = 140;
  record->XOffset = 160;  // stored but not written: their flags are 0
  record->YOffset = 219;
  record->GlyphCount = count;
  // Each glyph gets the same advance. A text that holds this record needs AdvanceBits of at least
  // 9, as 160 takes eight bits and a sign.
  for (uint8_t i = 0; i < count; ++i) record->GlyphEntries.push_back(GlyphEntry{indices[i], 160});
  return record;
}

}  // namespace korvan
