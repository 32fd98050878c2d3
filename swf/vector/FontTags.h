#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct DefineFont2Tag : CharacterTag {
  DefineFont2Tag() : CharacterTag(kDEFINEFONT2) {}
  uint8_t HasLayout = 0, ShiftJIS = 0, SmallText = 0, ANSI = 0, WideOffsets = 0, WideCodes = 0, Italic = 0,
          Bold = 0;
  uint8_t LanguageCode = 0;
  std::string FontName;  // the FontNameLen bytes as stored
  uint16_t NumGlyphs = 0;  // as read; the tables may hold fewer when the body ends first
  std::vector<uint32_t> OffsetTable;
  uint32_t CodeTableOffset = 0;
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
           OffsetTable == o.OffsetTable && CodeTableOffset == o.CodeTableOffset && GlyphShapes == o.GlyphShapes &&
           CodeTable == o.CodeTable && FontAscent == o.FontAscent && FontDescent == o.FontDescent &&
           FontLeading == o.FontLeading && AdvanceTable == o.AdvanceTable && BoundsTable == o.BoundsTable &&
           KerningTable == o.KerningTable;
  }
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

}  // namespace korvan
