#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "core/Records.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {

struct DefineFontInfoTag;

struct DefineFontTag : CharacterTag {
  DefineFontTag() : CharacterTag(kDEFINEFONT) {}
  std::vector<uint32_t> OffsetTable;  // as read, written back as stored
  std::vector<Shape> GlyphShapes;
  DefineFontInfoTag* FontInfo = nullptr;  // the last font-info tag naming this font; not owned, linked by the load
  uint16_t FontId() const { return characterId; }
  uint16_t NumGlyphs() const { return static_cast<uint16_t>(GlyphShapes.size()); }
  bool operator==(const DefineFontTag& o) const {
    return CharacterTag::operator==(o) && OffsetTable == o.OffsetTable && GlyphShapes == o.GlyphShapes;
  }
};

struct KerningRecord {
  uint16_t Code1 = 0;
  uint16_t Code2 = 0;
  int16_t Adjustment = 0;
  bool operator==(const KerningRecord&) const = default;
};

// DEFINEFONT2 (48) and DEFINEFONT3 (75), which share their layout. DEFINEFONT3's glyphs are drawn at 20
// times the resolution (an EM square of 20480 units instead of 1024: GlyphUnitsPerEm) and its codes are
// always wide. DEFINEFONT3 writes its bounds table in the widths it was read with (the Flash authoring
// tool stores empty bounds 1 bit wide); DEFINEFONT2 recomputes them.
struct DefineFont2Tag : CharacterTag {
  DefineFont2Tag() : CharacterTag(kDEFINEFONT2) {}
  uint8_t HasLayout = 0, ShiftJIS = 0, SmallText = 0, ANSI = 0, WideOffsets = 0, WideCodes = 0, Italic = 0,
          Bold = 0;
  uint8_t LanguageCode = 0;
  std::string FontName;  // the FontNameLen bytes as stored
  uint16_t NumGlyphs = 0;  // as read; the tables may hold fewer when the body ends first
  std::vector<uint32_t> OffsetTable;
  uint32_t CodeTableOffset = 0;
  // A font without glyphs (a device font) whose body ends after NumGlyphs, as Flash writes them: it has no
  // CodeTableOffset, and is written back without one.
  bool codeTableOffsetOmitted = false;
  std::vector<Shape> GlyphShapes;
  std::vector<uint16_t> CodeTable;
  int16_t FontAscent = 0, FontDescent = 0, FontLeading = 0;
  std::vector<int16_t> AdvanceTable;
  std::vector<Rect> BoundsTable;
  std::vector<KerningRecord> KerningTable;
  uint16_t FontId() const { return characterId; }
  bool operator==(const DefineFont2Tag& o) const {
    return CharacterTag::operator==(o) && HasLayout == o.HasLayout && ShiftJIS == o.ShiftJIS &&
           SmallText == o.SmallText && ANSI == o.ANSI && WideOffsets == o.WideOffsets && WideCodes == o.WideCodes &&
           Italic == o.Italic && Bold == o.Bold && LanguageCode == o.LanguageCode && FontName == o.FontName &&
           OffsetTable == o.OffsetTable && CodeTableOffset == o.CodeTableOffset &&
           codeTableOffsetOmitted == o.codeTableOffsetOmitted && GlyphShapes == o.GlyphShapes &&
           CodeTable == o.CodeTable && FontAscent == o.FontAscent && FontDescent == o.FontDescent &&
           FontLeading == o.FontLeading && AdvanceTable == o.AdvanceTable && BoundsTable == o.BoundsTable &&
           KerningTable == o.KerningTable;
  }
};

// The size of the EM square the glyphs of a font are drawn in, in glyph units: 1024 in DEFINEFONT and
// DEFINEFONT2, 20480 in DEFINEFONT3 (twips at a font height of 1024 pixels).
inline int GlyphUnitsPerEm(uint16_t code) { return code == kDEFINEFONT3 ? 20480 : 1024; }

// DEFINEFONT4 (91): a font in the CFF-based OpenType format, kept as its bytes.
struct DefineFont4Tag : CharacterTag {
  DefineFont4Tag() : CharacterTag(kDEFINEFONT4) {}
  uint8_t Reserved = 0;  // 5 bits
  uint8_t FontFlagsHasFontData = 0;
  uint8_t FontFlagsItalic = 0;
  uint8_t FontFlagsBold = 0;
  std::string FontName;
  Bytes FontData;  // the rest of the body (an OpenType CFF font when FontFlagsHasFontData is set)
  uint16_t FontId() const { return characterId; }
  bool operator==(const DefineFont4Tag&) const = default;
};

// One glyph's alignment zones: NumZoneData (always 2 in practice) pairs of half-precision floats, the
// first for x and the second for y, and which of the two dimensions the zones hold.
struct ZoneData {
  uint16_t AlignmentCoordinate = 0;  // IEEE half-precision bits (HalfFloatToDouble)
  uint16_t Range = 0;
  bool operator==(const ZoneData&) const = default;
};

struct ZoneRecord {
  uint8_t NumZoneData = 0;  // as read
  std::vector<ZoneData> zoneData;
  uint8_t Reserved = 0;  // 6 bits
  uint8_t ZoneMaskY = 0;
  uint8_t ZoneMaskX = 0;
  bool operator==(const ZoneRecord& o) const {
    return zoneData == o.zoneData && Reserved == o.Reserved && ZoneMaskY == o.ZoneMaskY && ZoneMaskX == o.ZoneMaskX;
  }
};

// DEFINEFONTALIGNZONES (73): the advanced anti-aliasing hints of a DEFINEFONT3, one zone record for each of
// its glyphs, read to the end of the body.
struct DefineFontAlignZonesTag : Tag {
  DefineFontAlignZonesTag() : Tag(kDEFINEFONTALIGNZONES) {}
  uint16_t FontId = 0;
  uint8_t CSMTableHint = 0;  // 2 bits: 0 thin, 1 medium, 2 thick
  uint8_t Reserved = 0;      // 6 bits
  std::vector<ZoneRecord> ZoneTable;
  bool operator==(const DefineFontAlignZonesTag&) const = default;
};

// DEFINEFONTNAME (88): the full name and copyright of a font.
struct DefineFontNameTag : Tag {
  DefineFontNameTag() : Tag(kDEFINEFONTNAME) {}
  uint16_t FontId = 0;
  std::string FontName;
  std::string FontCopyright;
  bool operator==(const DefineFontNameTag&) const = default;
};

// DEFINEFONTINFO (13) and DEFINEFONTINFO2 (62).
struct DefineFontInfoTag : Tag {
  using Tag::Tag;
  uint16_t FontId = 0;
  std::string FontName;  // the FontNameLen bytes as stored
  uint8_t Reserved = 0;  // 2 bits
  uint8_t SmallText = 0, ShiftJIS = 0, ANSI = 0, Italic = 0, Bold = 0, WideCodes = 0;
  uint8_t LanguageCode = 0;  // DEFINEFONTINFO2 only
  std::vector<uint16_t> CodeTable;  // one code for each glyph of the font named, when that font was known
  bool operator==(const DefineFontInfoTag&) const = default;
};

void ReadRecord(ReadContext& ctx, DefineFontTag& tag);
void WriteRecord(const DefineFontTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineFont2Tag& tag);
void WriteRecord(const DefineFont2Tag& tag, BitBuffer& out, WriteContext& ctx);
// The code table has one code for each glyph of the font named, when the context knows that font.
void ReadRecord(ReadContext& ctx, DefineFontInfoTag& tag);
void WriteRecord(const DefineFontInfoTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineFont4Tag& tag);
void WriteRecord(const DefineFont4Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineFontAlignZonesTag& tag);
void WriteRecord(const DefineFontAlignZonesTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineFontNameTag& tag);
void WriteRecord(const DefineFontNameTag& tag, BitBuffer& out, WriteContext& ctx);

// Documented capacity: past it the reader stops and the tag is marked malformed.
constexpr size_t kMaxZoneRecords = 65536;

}  // namespace korvan
