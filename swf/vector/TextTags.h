#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct GlyphEntry {
  uint32_t GlyphIndex = 0;
  int32_t GlyphAdvance = 0;
  bool operator==(const GlyphEntry&) const = default;
};

// Fields whose flag is 0 are zero.
struct TextRecord {
  uint8_t TextRecordType = 1;
  uint8_t StyleFlagsReserved = 0;  // 3 bits
  uint8_t StyleFlagsHasFont = 0;
  uint8_t StyleFlagsHasColor = 0;
  uint8_t StyleFlagsHasYOffset = 0;
  uint8_t StyleFlagsHasXOffset = 0;
  uint16_t FontId = 0;
  Color TextColor;  // alpha 255 when read as RGB
  int16_t XOffset = 0;
  int16_t YOffset = 0;
  uint16_t TextHeight = 0;
  uint8_t GlyphCount = 0;  // as stored
  std::vector<GlyphEntry> GlyphEntries;
  bool operator==(const TextRecord&) const = default;
};

// DEFINETEXT (11) and DEFINETEXT2 (33); colours are RGBA in DEFINETEXT2 only.
struct DefineTextTag : CharacterTag {
  using CharacterTag::CharacterTag;
  Rect TextBounds;
  Matrix TextMatrix;
  uint8_t GlyphBits = 0;
  uint8_t AdvanceBits = 0;
  std::vector<TextRecord> TextRecords;
  bool operator==(const DefineTextTag&) const = default;
};

struct DefineEditTextTag : CharacterTag {
  DefineEditTextTag() : CharacterTag(kDEFINEEDITTEXT) {}
  Rect Bounds;
  uint8_t HasText = 0, WordWrap = 0, Multiline = 0, Password = 0, ReadOnly = 0, HasTextColor = 0,
          HasMaxLength = 0, HasFont = 0, Reserved1 = 0, AutoSize = 0, HasLayout = 0, NoSelect = 0, Border = 0,
          Reserved2 = 0, HTML = 0, UseOutlines = 0;
  uint16_t FontId = 0;
  uint16_t FontHeight = 0;
  Color TextColor;
  uint16_t MaxLength = 0;
  uint8_t Align = 0;
  uint16_t LeftMargin = 0, RightMargin = 0, Indent = 0;
  int16_t Leading = 0;
  std::string VariableName;
  std::string InitialText;
  bool operator==(const DefineEditTextTag&) const = default;
};

// CSMTEXTSETTINGS (74): how the text of a DEFINETEXT, DEFINETEXT2 or DEFINEEDITTEXT is anti-aliased.
struct CsmTextSettingsTag : Tag {
  CsmTextSettingsTag() : Tag(kCSMTEXTSETTINGS) {}
  uint16_t TextId = 0;
  uint8_t UseFlashType = 0;  // 2 bits: 0 normal renderer, 1 advanced anti-aliasing
  uint8_t GridFit = 0;       // 3 bits: 0 none, 1 pixel, 2 subpixel
  uint8_t Reserved = 0;      // 3 bits
  uint32_t Thickness = 0;    // IEEE single-precision bits (FloatFromBits)
  uint32_t Sharpness = 0;
  uint8_t Reserved2 = 0;     // the byte after Sharpness
  bool operator==(const CsmTextSettingsTag&) const = default;
};

// Documented capacity: past it the reader stops and the tag is marked malformed.
constexpr size_t kMaxTextRecords = 65536;
constexpr size_t kMaxGlyphEntries = size_t{1} << 20;  // over all the records of one text

void ReadRecord(ReadContext& ctx, DefineTextTag& tag);
void WriteRecord(const DefineTextTag& tag, BitBuffer& out, WriteContext& ctx);
// A text record with glyph indexes and advances of the widths the text states.
void ReadTextRecord(BitBuffer& in, uint8_t glyphBits, uint8_t advanceBits, bool rgba, TextRecord& record);
void WriteTextRecord(const TextRecord& record, uint8_t glyphBits, uint8_t advanceBits, bool rgba, BitBuffer& out);
void ReadRecord(ReadContext& ctx, DefineEditTextTag& tag);
void WriteRecord(const DefineEditTextTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, CsmTextSettingsTag& tag);
void WriteRecord(const CsmTextSettingsTag& tag, BitBuffer& out, WriteContext& ctx);

// A record showing count glyphs of a font (the font export's sample line); none when count is 0.
std::unique_ptr<TextRecord> MakeSampleTextRecord(const uint8_t* indices, uint8_t count, uint16_t fontId);

}  // namespace korvan
