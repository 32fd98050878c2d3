#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "svg/TextLayout.h"

namespace korvan {

class DeviceFontSource;
class SvgWriter;
class SwfDocument;
struct Affine;
struct DefineEditTextTag;
struct Paint;
struct Shape;

// What a text needs of a font: its glyph outlines, the character each glyph stands for, the advances and
// metrics (in font units) where the font has them, its name and style.
struct FontGlyphs {
  uint16_t fontId = 0;
  const std::vector<Shape>* glyphs = nullptr;
  const std::vector<uint16_t>* codes = nullptr;
  const std::vector<int16_t>* advances = nullptr;
  // Font units in an em: 1024, and 20 times as many in a DEFINEFONT3.
  double unitsPerEm = 1024;
  double ascent = 0;
  double descent = 0;
  std::string name;
  bool bold = false;
  bool italic = false;

  // The font defined under fontId (DEFINEFONT with its font info, DEFINEFONT2); empty when there is none.
  static FontGlyphs Of(const SwfDocument& doc, uint16_t fontId);
  bool HasOutlines() const { return glyphs != nullptr && !glyphs->empty(); }
};

// The pen of a static text: font, height in twips, colour and position in the text's own space.
struct GlyphRun {
  FontGlyphs font;
  uint16_t height = 0;
  Color color{0, 0, 0, 255};
  int32_t x = 0;
  int32_t y = 0;
};

// Glyphs (index, advance in twips) from the pen on, each its font's outline scaled to the run's height, in
// the run's colour through the paint; the pen moves on by each advance.
void WriteGlyphRun(SvgWriter& svg, GlyphRun& run, const std::vector<std::pair<size_t, int32_t>>& glyphs,
                   const Paint& paint);

// A text field's text laid out for drawing: its lines, the fonts they use, its bounds once auto-size has
// grown them.
struct FieldLayout;

// The layouts of a movie's text fields, kept while they are drawn: a field drawn many times (placed again,
// or in frame after frame) showing the same text at the same stretch is laid out once.
class FieldLayouts {
 public:
  FieldLayouts();
  ~FieldLayouts();
  FieldLayouts(const FieldLayouts&) = delete;
  FieldLayouts& operator=(const FieldLayouts&) = delete;
  // The field laid out as it is drawn through device (its twips to the picture's pixels), showing shown
  // (its initial text when null), in fonts from devices when it uses device text; null when the field is
  // not drawn there (device text turned, skewed or mirrored). The last layout of each field is kept.
  std::shared_ptr<const FieldLayout> Of(const SwfDocument* doc, const DefineEditTextTag& field,
                                        const Affine& device, DeviceFontSource& devices,
                                        const std::string* shown);

 private:
  std::unordered_map<const DefineEditTextTag*, std::shared_ptr<FieldLayout>> kept_;
};

// The characters a layout places on its lines: what holding it costs.
size_t LaidOutCharacters(const FieldLayout& layout);

// A laid-out field: its border and background, then its text between its gutters.
void WriteFieldLayout(SvgWriter& svg, const DefineEditTextTag& field, const FieldLayout& layout,
                      const Paint& paint);

// An edit text with its initial text as the player lays it out (HTML with its formats; lines, wrapping,
// alignment, margins and indents by the player's rules), between its 2-pixel gutters, with its border and
// background: in the glyph outlines of its embedded font when it uses them, otherwise (a device font) in the
// outlines of the system font that stands for the device font, from devices (by default the system's).
void WriteEditText(SvgWriter& svg, const DefineEditTextTag& text, const Paint& paint);
// shown, when given, is the text the field shows instead of its initial text (a variable's value).
void WriteEditText(SvgWriter& svg, const DefineEditTextTag& text, const Paint& paint, DeviceFontSource& devices,
                   const std::string* shown = nullptr);

// The format a field's text starts with: its font's name (Times New Roman without one), size, colour,
// alignment, margins, indent and leading, and its font's style unless the text is HTML.
TextFormat FieldFormat(const SwfDocument* doc, const DefineEditTextTag& field);

}  // namespace korvan
