#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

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
  bool operator==(const DefineTextTag& o) const {
    return code == o.code && characterId == o.characterId && TextBounds == o.TextBounds &&
           TextMatrix == o.TextMatrix && GlyphBits == o.GlyphBits && AdvanceBits == o.AdvanceBits &&
           TextRecords == o.TextRecords;
  }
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
  bool operator==(const DefineEditTextTag& o) const {
    return characterId == o.characterId && Bounds == o.Bounds && HasText == o.HasText && WordWrap == o.WordWrap &&
           Multiline == o.Multiline && Password == o.Password && ReadOnly == o.ReadOnly &&
           HasTextColor == o.HasTextColor && HasMaxLength == o.HasMaxLength && HasFont == o.HasFont &&
           Reserved1 == o.Reserved1 && AutoSize == o.AutoSize && HasLayout == o.HasLayout &&
           NoSelect == o.NoSelect && Border == o.Border && Reserved2 == o.Reserved2 && HTML == o.HTML &&
           UseOutlines == o.UseOutlines && FontId == o.FontId && FontHeight == o.FontHeight &&
           TextColor == o.TextColor && MaxLength == o.MaxLength && Align == o.Align &&
           LeftMargin == o.LeftMargin && RightMargin == o.RightMargin && Indent == o.Indent &&
           Leading == o.Leading && VariableName == o.VariableName && InitialText == o.InitialText;
  }
};

// Documented capacity: past it the reader stops and the tag is marked malformed.
constexpr size_t kMaxTextRecords = 65536;

size_t ReadDefineText(SwfDocument& doc, DefineTextTag& tag, bool rgba);
uint32_t WriteDefineText(SwfDocument& doc, DefineTextTag& tag, bool rgba, std::vector<uint8_t>& file);
size_t ReadTextRecord(SwfDocument& doc, TextRecord& record, bool rgba);
size_t WriteTextRecord(SwfDocument& doc, const TextRecord& record, bool rgba);
size_t ReadDefineEditText(SwfDocument& doc, DefineEditTextTag& tag);
uint32_t WriteDefineEditText(SwfDocument& doc, DefineEditTextTag& tag, std::vector<uint8_t>& file);

// A record showing count glyphs of a font (the font export's sample line); none when count is 0.
std::unique_ptr<TextRecord> MakeSampleTextRecord(const uint8_t* indices, uint8_t count, uint16_t fontId);

}  // namespace korvan
