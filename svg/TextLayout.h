#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace korvan {

// The format of a run of a text field's text, as the player keeps it (lengths in pixels).
struct TextFormat {
  std::string face;
  double size = 12;
  Color color{0, 0, 0, 255};
  // 0 left, 1 right, 2 centre, 3 justified.
  uint8_t align = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool bullet = false;
  bool kerning = false;
  double leftMargin = 0;
  double rightMargin = 0;
  double indent = 0;
  double blockIndent = 0;
  double leading = 0;
  double letterSpacing = 0;
  bool operator==(const TextFormat&) const = default;
};

// A run of text in one format; "\r" ends a paragraph.
struct TextSpan {
  std::u32string text;
  TextFormat format;
};

// Text as a text field takes it: plain text is one span of the field's format.
std::vector<TextSpan> SpansOfText(const std::u32string& text, const TextFormat& format);

// The spans of a field's HTML text as the player reads it: <p> (align) and <br> break lines when the field is
// multiline (always before version 7), <font face size color>, <b>, <i>, <u>, <li> (a bullet), <textformat>
// (margins, indents, leading); other tags are ignored, end tags that close nothing are skipped, the common
// entities and numeric references are decoded, and before version 8 text that is only white space is dropped.
std::vector<TextSpan> SpansOfHtml(const std::u32string& html, const TextFormat& format, bool multiline,
                                  uint8_t version);

// What the layout needs of a font: its em (the units its advances and metrics are in), ascent and
// descent, and the advance of each character it has.
class LayoutFont {
 public:
  virtual ~LayoutFont() = default;
  virtual double UnitsPerEm() const = 0;
  virtual int32_t Ascent() const = 0;
  virtual int32_t Descent() const = 0;
  // False when the font has no glyph for c.
  virtual bool Advance(char32_t c, int32_t& units) const = 0;
  // Extra advance between two characters, in font units; 0 without kerning pairs.
  virtual int32_t Kerning(char32_t left, char32_t right) const {
    (void)left;
    (void)right;
    return 0;
  }
  virtual bool HasKerning() const { return false; }
  // Device fonts advance by whole pixels and always kern.
  virtual bool IsDevice() const = 0;
};

// The font a format's text is drawn in; null draws and measures nothing.
class FontChooser {
 public:
  virtual ~FontChooser() = default;
  virtual const LayoutFont* Choose(const TextFormat& format) = 0;
};

// One piece of a line: characters of one span in one font, each at its pen position (twips from the
// piece's origin).
struct LayoutBox {
  size_t span = 0;
  std::u32string text;
  const LayoutFont* font = nullptr;
  TextFormat format;
  // Origin (left, top) in the layout's space, in twips; the baseline is ascent below the top.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t ascent = 0;
  std::vector<int32_t> penX;
  bool bullet = false;
};

struct LayoutLine {
  int32_t top = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  std::vector<LayoutBox> boxes;
};

struct TextLayout {
  std::vector<LayoutLine> lines;
  // The extent of the text (as an auto-sized field measures it), in twips.
  int32_t textWidth = 0;
  int32_t textHeight = 0;
};

// Lays spans out as the player does: lines at the baseline of their tallest run, line after line by
// ascent + descent + leading, wrapped to width (twips, the field's inner width) when wrap is set, then
// indented and aligned with the margins of the format that starts each line.
TextLayout LayOutText(const std::vector<TextSpan>& spans, FontChooser& fonts, int32_t width, bool wrap,
                      uint8_t version);

// The advance of each character in twips at a format's size (pixels rounded for device fonts), the pen
// positions after each one; what the layout measures with.
std::vector<int32_t> PenPositions(const LayoutFont& font, const TextFormat& format, const std::u32string& text);

// Twips of font units at a size in twips, as the player computes them (single precision, truncated).
int32_t FontUnitsToTwips(int32_t units, int32_t heightTwips, double unitsPerEm);

}  // namespace korvan
