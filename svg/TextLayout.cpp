/*
 * Turns styled text or a subset of HTML into positioned lines of boxes, measured in twips (a
 * twentieth of a pixel). Markup becomes spans, runs of text that share one format; the layouter
 * takes them in order, cuts them at line breaks and tabs, wraps them if asked and gathers boxes on
 * an open line. Boxes stay relative to the line's left edge and baseline until the line is closed,
 * since alignment and the tallest ascent are known only then. The wrapping code measures
 * characters by the same rules as the code that places them, and the two must be changed together.
 * The version number selects between older and newer rules for wrapping, white space and
 * alignment.
 */
#include "svg/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <tuple>

namespace korvan {
namespace {

// The one character that markup breaks are written as; the <li> rule below looks for it alone, so
// newlines in the source text are turned into it first.
constexpr char32_t kNewline = U'\r';
constexpr char32_t kBulletChar = 0x2022;

// Truncates toward zero: 1.27 pixels are 25.4 twips and give 25. Values out of range saturate by
// their sign, and NaN, which fails both comparisons, gives 0.
int32_t PixelsToTwips(double pixels) {
  const double twips = pixels * 20.0;
  if (!(twips > -2147483648.0 && twips < 2147483647.0)) return twips > 0 ? INT32_MAX : twips < 0 ? INT32_MIN : 0;
  return static_cast<int32_t>(twips);
}

// Half-way cases away from zero / to even, on whole pixels.
int32_t RoundToPixel(int32_t twips) { return PixelsToTwips(std::round(twips / 20.0)); }
// 50 twips are 2.5 pixels: this gives 2 pixels (40 twips) under the default rounding mode, where
// RoundToPixel gives 3 (60 twips).
int32_t RoundToPixelTiesEven(int32_t twips) { return PixelsToTwips(std::nearbyint(twips / 20.0)); }

// Folds ASCII letters only, so the result does not depend on the locale; that is enough for tag,
// attribute and entity names.
char32_t Lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

std::u32string LowerCase(std::u32string s) {
  for (char32_t& c : s) c = Lower(c);
  return s;
}

// The no-break space (0xA0) is left out, so text made of &nbsp; is not trimmed or dropped as
// blank.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; }

std::u32string Trim(const std::u32string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Encodes as UTF-8, with the length chosen by the size of the code point: U+00E9 lies below 0x800
// and becomes the two bytes C3 A9.
std::string Narrow(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A number at the start of s (after white space), as the player reads attribute values.
std::optional<double> ParseNumber(const std::u32string& s) {
  const std::string text = Narrow(Trim(s));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Trailing characters are ignored, so "12px" reads as 12; text without a leading number, and
  // infinities or NaN, give nothing and leave the fallback to the caller.
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The entities of HTML text: the five of XML, &nbsp; and numeric references; anything else stays as written.
std::u32string DecodeEntities(const std::u32string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != U'&') {
      out += text[i];
      continue;
    }
    const size_t semicolon = text.find(U';', i + 1);
    const size_t nextAmp = text.find(U'&', i + 1);
    // An ampersand with no semicolon before the next ampersand is plain text: in "a & b &lt;" the
    // first one stays as it is, and the second still decodes.
    if (semicolon == std::u32string::npos || (nextAmp != std::u32string::npos && nextAmp < semicolon)) {
      out += text[i];
      continue;
    }
    // Lower-casing lets &LT; and the hexadecimal prefix in &#X41; match as well.
    const std::u32string name = LowerCase(text.substr(i + 1, semicolon - i - 1));
    std::optional<char32_t> value;
    if (name == U"amp") value = U'&';
    else if (name == U"lt") value = U'<';
    else if (name == U"gt") value = U'>';
    else if (name == U"quot") value = U'"';
    else if (name == U"apos") value = U'\'';
    else if (name == U"nbsp") value = 0xA0;
    else if (name.size() >= 2 && name[0] == U'#') {
      const bool hex = name[1] == U'x';
      uint32_t number = 0;
      bool any = false;
      for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
        const char32_t c = name[k];
        int digit = c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0')
                    : hex && c >= U'a' && c <= U'f' ? static_cast<int>(c - U'a' + 10)
                                                     : -1;
        if (digit < 0) break;
        // Keeps the low 16 bits at each step, so long references cannot overflow and wrap round
        // instead: &#65601; is 0x10041 and yields 0x41, "A".
        number = (number * (hex ? 16 : 10) + static_cast<uint32_t>(digit)) & 0xFFFF;
        any = true;
      }
      // A reference without a single digit, such as &#x;, has no value and stays as written.
      if (any) value = static_cast<char32_t>(number);
    }
    if (value) {
      out += *value;
      // Stops on the semicolon, which the loop's own increment then steps over.
      i = semicolon;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One parsed tag: names and attribute keys are in lower case, and values have their entities
// decoded.
struct HtmlTag {
  std::u32string name;
  std::vector<std::pair<std::u32string, std::u32string>> attributes;
  bool end = false;
  bool empty = false;

  // The first of several attributes with the same key wins.
  std::optional<std::u32string> Attribute(const std::u32string& key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

// Takes the text between the angle brackets. Malformed input is not rejected: each turn of the
// loop consumes at least one character, so parsing ends whatever the body holds.
HtmlTag ParseTag(const std::u32string& body) {
  HtmlTag tag;
  size_t i = 0;
  if (i < body.size() && body[i] == U'/') {
    tag.end = true;
    ++i;
  }
  size_t nameEnd = i;
  while (nameEnd < body.size() && !IsSpace(body[nameEnd]) && body[nameEnd] != U'/') ++nameEnd;
  tag.name = LowerCase(body.substr(i, nameEnd - i));
  i = nameEnd;
  while (i < body.size()) {
    while (i < body.size() && IsSpace(body[i])) ++i;
    if (i >= body.size()) break;
    // A slash between attributes marks the tag as self-closing wherever it stands, not only at the
    // end.
    if (body[i] == U'/') {
      tag.empty = true;
      ++i;
      continue;
    }
    size_t keyEnd = i;
    while (keyEnd < body.size() && !IsSpace(body[keyEnd]) && body[keyEnd] != U'=' && body[keyEnd] != U'/') ++keyEnd;
    std::u32string key = LowerCase(body.substr(i, keyEnd - i));
    i = keyEnd;
    while (i < body.size() && IsSpace(body[i])) ++i;
    std::u32string value;
    if (i < body.size() && body[i] == U'=') {
      ++i;
      while (i < body.size() && IsSpace(body[i])) ++i;
      if (i < body.size() && (body[i] == U'"' || body[i] == U'\'')) {
        const char32_t quote = body[i];
        const size_t close = body.find(quote, i + 1);
        // A value whose quote is not closed takes the rest of the tag.
        const size_t stop = close == std::u32string::npos ? body.size() : close;
        value = body.substr(i + 1, stop - i - 1);
        i = close == std::u32string::npos ? body.size() : close + 1;
      } else {
        // An unquoted value runs to the next white space, so a slash directly after it belongs to
        // the value and does not close the tag.
        size_t valueEnd = i;
        while (valueEnd < body.size() && !IsSpace(body[valueEnd])) ++valueEnd;
        value = body.substr(i, valueEnd - i);
        i = valueEnd;
      }
    }
    if (!key.empty()) tag.attributes.emplace_back(std::move(key), DecodeEntities(value));
  }
  return tag;
}

// Joins text to the last span when the formats are equal. Each span is wrapped on its own, so a
// word split over two equal spans would be measured in pieces.
void Push(std::vector<TextSpan>& spans, const std::u32string& text, const TextFormat& format) {
  if (text.empty()) return;
  if (!spans.empty() && spans.back().format == format) {
    spans.back().text += text;
  } else {
    spans.push_back({text, format});
  }
}

// The format of an empty font: nothing measured, nothing drawn.
class EmptyFont final : public LayoutFont {
 public:
  double UnitsPerEm() const override { return 1024; }
  int32_t Ascent() const override { return 0; }
  int32_t Descent() const override { return 0; }
  bool Advance(char32_t, int32_t&) const override { return false; }
  bool IsDevice() const override { return false; }
};

// Lives as long as the program, because boxes keep pointers to their font after the layouter is
// gone.
const EmptyFont kEmptyFont;

int32_t HeightTwips(const TextFormat& format) { return PixelsToTwips(format.size); }

// Takes the furthest pen position, not the last one, because negative letter spacing or kerning
// can move the pen back. Empty text measures 0.
int32_t Measure(const LayoutFont& font, const TextFormat& format, const std::u32string& text) {
  const std::vector<int32_t> pens = PenPositions(font, format, text);
  int32_t width = 0;
  for (int32_t x : pens) width = std::max(width, x);
  return width;
}

// Blocks of CJK punctuation, kana, ideographs, Hangul syllables and full-width forms, where a line
// may break between two characters without a space.
bool IsCjkLike(char32_t c) {
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}
// Brackets that must not end a line: no break is allowed right after them beside CJK text.
bool IsOpening(char32_t c) {
  return c == U'(' || c == U'[' || c == U'{' || c == 0x3008 || c == 0x300A || c == 0x300C || c == 0x300E ||
         c == 0x3010 || c == 0xFF08 || c == 0xFF3B || c == 0xFF5B;
}
// Brackets, commas and full stops that must not start a line: no break is allowed right before
// them beside CJK text.
bool IsClosing(char32_t c) {
  return c == U')' || c == U']' || c == U'}' || c == 0x3001 || c == 0x3002 || c == 0x3009 || c == 0x300B ||
         c == 0x300D || c == 0x300F || c == 0x3011 || c == 0xFF09 || c == 0xFF0C || c == 0xFF0E || c == 0xFF3D ||
         c == 0xFF5D;
}

// Whether a line may break before text[i]: after a run of spaces and after a hyphen (before version 8:
// after every space and on both sides of a hyphen), and beside CJK characters.
bool BreakBefore(std::u32string_view text, size_t i, bool swf8) {
  // Needs i of at least 1. For "a  b" version 8 allows a break only before the b, while older
  // versions also allow one between the two spaces.
  const char32_t prev = text[i - 1];
  const char32_t curr = text[i];
  if (swf8 && curr == U' ') return false;
  if (prev == U' ') return true;
  if (prev == U'-' || (!swf8 && curr == U'-')) return true;
  return (IsCjkLike(prev) || IsCjkLike(curr)) && !IsOpening(prev) && !IsClosing(curr);
}

// The advance of text[i] in twips at the format's size (0 without a glyph), kerned with text[i + 1] when
// the word goes on; device fonts advance by whole pixels.
int32_t AdvanceAt(const LayoutFont& font, const TextFormat& format, std::u32string_view text, size_t i,
                  size_t end) {
  int32_t units = 0;
  // A character without a glyph gets no letter spacing either, as in PenPositions.
  if (!font.Advance(text[i], units)) return 0;
  if (font.HasKerning() && (font.IsDevice() || format.kerning) && i + 1 < end) {
    units += font.Kerning(text[i], text[i + 1]);
  }
  int32_t advance = FontUnitsToTwips(units, HeightTwips(format), font.UnitsPerEm());
  const int32_t spacing = PixelsToTwips(format.letterSpacing);
  if (font.IsDevice()) {
    const int32_t unspaced = RoundToPixel(advance);
    const int32_t spaced = unspaced + RoundToPixelTiesEven(spacing);
    // Letter spacing that would leave a device character no width is dropped: an advance of 100
    // twips with a spacing of -120 stays 100.
    return spaced > 0 ? spaced : unspaced;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(advance) + spacing, INT32_MIN, INT32_MAX));
}

// The first break of text within width (from offset), 0 when nothing fits after what the line holds;
// none when the whole text fits. Words are measured alone, without the spaces that end them; measuring
// stops where a word overflows, so a line costs what it holds.
std::optional<size_t> WrapLine(const LayoutFont& font, const TextFormat& format, std::u32string_view text,
                               int32_t width, int32_t offset, bool startOfLine, uint8_t version) {
  const bool swf8 = version >= 8;
  if (text.empty()) return std::nullopt;
  // The offset holds the margins and what is already on the line, so this is the room left.
  // Sixty-four bits keep the difference from overflowing.
  int64_t remaining = static_cast<int64_t>(width) - offset;
  if (remaining < 0) {
    // With no room at all version 8 still takes one character, so the caller always advances;
    // older versions report no break, and the rest runs past the edge.
    if (swf8) return 1;
    return std::nullopt;
  }
  // The end of the last word that fitted, with its spaces. With characters of 100 twips and 450 of
  // room, version 8 takes "aa" (200), leaving 250; " bb" needs 300, so "aa bb" breaks at 3 and the
  // space stays on the first line.
  size_t lineEnd = 0;
  // A word runs from the end of the last one without its spaces (its spaces open this one) to the next
  // place a line may break; it is measured without the spaces that end it (before version 8, without its
  // last space only).
  size_t wordStart = 0;
  size_t lastEnd = 0;
  while (lastEnd < text.size()) {
    int64_t pen = 0;
    int64_t widest = 0;
    int64_t measure = 0;
    size_t trimmedEnd = wordStart;
    size_t firstOver = SIZE_MAX;  // the first character whose end passes the room left
    size_t i = wordStart;
    bool overflow = false;
    // Places up to lastEnd were already passed with the previous word, whose trailing spaces this
    // word measures again; breaking there would make no progress.
    auto breaksBefore = [&](size_t k) { return k > lastEnd && BreakBefore(text, k, swf8); };
    for (; i < text.size(); ++i) {
      if (i > wordStart && breaksBefore(i)) break;
      pen += AdvanceAt(font, format, text, i, text.size());
      // A running maximum, so that a negative advance cannot hide that an earlier character went
      // over the edge.
      widest = std::max(widest, pen);
      if (pen > remaining && firstOver == SIZE_MAX) firstOver = i - wordStart;
      const bool last = i + 1 == text.size() || breaksBefore(i + 1);
      // Uncounted spaces may hang over the edge without forcing a break; their width is charged to
      // the next word if one follows on the line.
      const bool counted = swf8 ? !IsSpace(text[i]) : !(text[i] == U' ' && last);
      if (!counted) continue;
      measure = widest;
      trimmedEnd = i + 1;
      if (measure > remaining) {
        overflow = true;
        break;
      }
    }
    if (!overflow) {
      lineEnd = i;
      startOfLine = false;
      remaining -= measure;
      // The next word starts at the spaces just left out of the measure, while lastEnd marks the
      // place behind them.
      wordStart = trimmedEnd;
      lastEnd = i;
      continue;
    }
    // Still true only for the first word of a call on an empty line, where wordStart is 0, so the
    // relative firstOver is also an offset into text. With 250 of room and characters of 100, the
    // third one goes over and firstOver is 2.
    if (startOfLine) {
      // A word wider than the field: break it after the last character that fits.
      lineEnd = firstOver == SIZE_MAX ? 0 : firstOver;
      if (swf8) {
        // At least one character is taken, or the caller would retry the same text on empty lines
        // without end.
        lineEnd = std::max<size_t>(lineEnd, 1);
      } else if (lineEnd <= 1) {
        return std::nullopt;
      }
    }
    // Returns 0 when not even the first word fits behind earlier boxes; the caller then opens a
    // new line and tries again.
    return lineEnd;
  }
  return std::nullopt;
}

int32_t SaturatingAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// A rectangle in 64 bits, so that a position plus a size cannot overflow. Start a union from a
// first rectangle and not from the default, which would pull in the origin.
struct Bounds {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void Add(const Bounds& other) {
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
  }
};

// Lays out one text. Run does not reset the cursor, format or bounds, so each layout needs a fresh
// object, and the font chooser must outlive it.
class Layouter {
 public:
  Layouter(FontChooser& fonts, int32_t width, bool wrap, uint8_t version)
      : fonts_(fonts), maxBounds_(width), wrap_(wrap), version_(version) {}

  // Needs at least one span, because the last one supplies the format that closes the final line.
  TextLayout Run(const std::vector<TextSpan>& spans) {
    for (size_t i = 0; i < spans.size(); ++i) LayOutSpan(i, spans[i]);
    // The last line is still open after the spans and has to be closed here; even empty text
    // therefore yields one line.
    FixupLine(true, true, spans.size() - 1, spans.back().format);
    TextLayout layout;
    layout.lines = std::move(lines_);
    if (textBounds_) {
      layout.textWidth = static_cast<int32_t>(std::clamp<int64_t>(textBounds_->x1 - textBounds_->x0, 0, INT32_MAX));
      layout.textHeight = static_cast<int32_t>(std::clamp<int64_t>(textBounds_->y1 - textBounds_->y0, 0, INT32_MAX));
    }
    return layout;
  }

 private:
  const LayoutFont& Font(const TextFormat& format) {
    const LayoutFont* font = fonts_.Choose(format);
    return font != nullptr ? *font : kEmptyFont;
  }

  // A tab moves the cursor without adding a box, so a line holding only tabs still counts as being
  // at its start.
  bool StartOfLine() const { return boxes_.empty(); }

  // Alignment is 0 left, 1 right, 2 centre and 3 justified; a bulleted line is set left whatever
  // its format says.
  uint8_t EffectiveAlign() const { return lineFormat_.bullet ? 0 : lineFormat_.align; }

  static int32_t LeftOffsetWithoutBullet(const TextFormat& format, bool firstLine) {
    const double px = format.leftMargin + format.blockIndent + (firstLine ? format.indent : 0);
    return std::max(PixelsToTwips(px), 0);
  }
  static int32_t LeftOffset(const TextFormat& format, bool firstLine) {
    if (!format.bullet) return LeftOffsetWithoutBullet(format, firstLine);
    // Bulleted text is set in by 36 pixels more and is not clamped. On a first line with a left
    // margin of 10 and an indent of -15, plain text starts at 0 (clamped from -5) and bulleted
    // text at 31 pixels.
    return PixelsToTwips(36.0 + format.leftMargin + format.blockIndent + (firstLine ? format.indent : 0));
  }

  void NewSpan(const TextFormat& format) {
    const int32_t height = HeightTwips(format);
    const int32_t ascent = FontUnitsToTwips(font_->Ascent(), height, font_->UnitsPerEm());
    const int32_t descent = FontUnitsToTwips(font_->Descent(), height, font_->UnitsPerEm());
    const int32_t leading = PixelsToTwips(format.leading);
    if (StartOfLine()) {
      // Margins, alignment and bullet of a line come from the span that opens it; a span starting
      // further along can only raise the line's height.
      lineFormat_ = format;
      maxAscent_ = ascent;
      maxDescent_ = descent;
      maxLeading_ = leading;
    } else {
      maxAscent_ = std::max(maxAscent_, ascent);
      maxDescent_ = std::max(maxDescent_, descent);
      maxLeading_ = std::max(maxLeading_, leading);
    }
  }

  // Cuts the span at line breaks and tabs, and wraps each slice by itself. The last slice stays on
  // the open line, so the next span continues behind it.
  void LayOutSpan(size_t index, const TextSpan& span) {
    font_ = &Font(span.format);
    NewSpan(span.format);
    const std::u32string& all = span.text;
    size_t sliceStart = 0;
    while (true) {
      size_t sliceEnd = sliceStart;
      while (sliceEnd < all.size() && all[sliceEnd] != U'\n' && all[sliceEnd] != U'\r' && all[sliceEnd] != U'\t') {
        ++sliceEnd;
      }
      // The character that ended the previous slice takes effect here, before the new slice. Text
      // ending in a line break thus gets one more turn with an empty slice and opens an empty last
      // line.
      if (sliceStart > 0) {
        const char32_t delimiter = all[sliceStart - 1];
        if (delimiter == U'\n' || delimiter == U'\r') NewLine(true, index, span.format);
        if (delimiter == U'\t') Tab();
      }
      const std::u32string text = all.substr(sliceStart, sliceEnd - sliceStart);
      size_t last = 0;
      if (wrap_) {
        auto [width, offset] = WrapDimensions(span.format);
        while (true) {
          const std::optional<size_t> found =
              WrapLine(*font_, span.format, std::u32string_view(text).substr(last), width, offset, StartOfLine(),
                       version_);
          if (!found) break;
          const size_t next = last + *found;
          if (*found == 0) {
            if (StartOfLine()) break;  // cannot happen: a line start always takes something
            NewLine(false, index, span.format);
            // Measured again because NewLine has put the cursor back and the first-line indent no
            // longer applies.
            std::tie(width, offset) = WrapDimensions(span.format);
            if (last >= text.size()) break;
            continue;
          }
          AppendText(text.substr(last, next - last), index, span.format);
          last = next;
          // Avoids opening an empty line when the break falls at the very end of the slice.
          if (last >= text.size()) break;
          NewLine(false, index, span.format);
          std::tie(width, offset) = WrapDimensions(span.format);
        }
      }
      if (last < text.size()) AppendText(text.substr(last), index, span.format);
      if (sliceEnd >= all.size()) break;
      sliceStart = sliceEnd + 1;
    }
  }

  std::pair<int32_t, int32_t> WrapDimensions(const TextFormat& format) const {
    // The width still includes the left offset, which is returned with the cursor as the second
    // value; WrapLine subtracts one from the other.
    const int32_t width = maxBounds_ - PixelsToTwips(lineFormat_.rightMargin);
    return {width, LeftOffset(format, firstLine_) + cursorX_};
  }

  void Tab() {
    const int32_t modulo = PixelsToTwips(lineFormat_.size * 2.7);
    // Moves to the next multiple strictly past the cursor. At size 10 the stops are 540 twips
    // apart, so 600 and exactly 540 both go to 1080. A zero size gives no stops and must not reach
    // the division.
    if (modulo > 0) cursorX_ = SaturatingAdd(0, (static_cast<int64_t>(cursorX_) / modulo + 1) * modulo);
  }

  void AppendText(const std::u32string& text, size_t span, const TextFormat& format) {
    // Justified text gets one box for each word with the space after it, so that FixupLine can
    // widen the gaps by moving boxes.
    if (!text.empty() && EffectiveAlign() == 3) {
      size_t start = 0;
      while (start < text.size()) {
        const size_t space = text.find(U' ', start);
        const size_t end = space == std::u32string::npos ? text.size() : space + 1;
        AppendFragment(text.substr(start, end - start), span, format);
        start = end;
      }
    } else {
      AppendFragment(text, span, format);
    }
  }

  void AppendFragment(const std::u32string& text, size_t span, const TextFormat& format) {
    LayoutBox box;
    box.span = span;
    box.text = text;
    box.font = font_;
    box.format = format;
    const int32_t height = HeightTwips(format);
    box.ascent = FontUnitsToTwips(font_->Ascent(), height, font_->UnitsPerEm());
    box.penX = PenPositions(*font_, format, text);
    box.width = box.penX.empty() ? 0 : box.penX.back();
    box.x = cursorX_;
    // Puts the baseline at cursorY_ for now; FixupLine adds the line's greatest ascent, so boxes
    // of different sizes share a baseline.
    box.y = cursorY_ - box.ascent;
    // Turns the end of each character into its start: ends of 100, 220 and 300 become 0, 100 and
    // 220, with 300 kept as the width. Inserting before removing keeps this valid for empty text.
    box.penX.insert(box.penX.begin(), 0);
    box.penX.pop_back();
    boxHeights_.push_back(box.ascent + FontUnitsToTwips(font_->Descent(), height, font_->UnitsPerEm()));
    cursorX_ = SaturatingAdd(cursorX_, box.width);
    boxes_.push_back(std::move(box));
  }

  // Closes the open line: measures its boxes, applies margins and alignment, moves the boxes down
  // to the baseline and hands them to lines_. NewLine moves the cursor only afterwards, since the
  // positions here depend on it.
  void FixupLine(bool lastLine, bool finalLineOfParagraph, size_t span, const TextFormat& format) {
    // An empty line gets an empty box, which gives it a height in the text bounds.
    if (boxes_.empty()) AppendText(std::u32string(), span, format);
    const bool lineEmpty = std::all_of(boxes_.begin(), boxes_.end(), [](const LayoutBox& b) { return b.text.empty(); });
    std::optional<Bounds> lineBounds;
    int boxCount = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
      LayoutBox& box = boxes_[i];
      int32_t width = box.width;
      if (version_ >= 8 && lineFormat_.align != 0) {
        std::u32string trimmed = box.text;
        while (!trimmed.empty() && IsSpace(trimmed.back())) trimmed.pop_back();
        // Trailing spaces do not count when aligning, or right-aligned text would stop short of
        // the margin by their width. The pen positions are left as they were.
        width = Measure(*box.font, box.format, trimmed);
      }
      box.width = width;
      const Bounds b{box.x, box.y, static_cast<int64_t>(box.x) + width, static_cast<int64_t>(box.y) + boxHeights_[i]};
      if (lineBounds) lineBounds->Add(b);
      else lineBounds = b;
      ++boxCount;
    }
    Bounds line = lineBounds.value_or(Bounds{});
    const int64_t left = LeftOffset(lineFormat_, firstLine_);
    const int64_t right = PixelsToTwips(lineFormat_.rightMargin);
    // The room to share out. If it is 1000 twips, centring moves the line by 500 and right
    // alignment by 1000; three justified boxes move by 0, 500 and 1000.
    const int64_t misalignment = maxBounds_ - left - right - (line.x1 - line.x0);
    const uint8_t align = EffectiveAlign();
    // Not below 0, so a line wider than the field stays at its left edge.
    const int64_t alignAdjust = std::max<int64_t>(align == 2 ? misalignment / 2 : align == 1 ? misalignment : 0, 0);
    const int64_t interim =
        std::max<int64_t>(!finalLineOfParagraph && align == 3 ? misalignment / std::max(boxCount - 1, 1) : 0, 0);

    // Added only after the line is measured and the boxes are counted, and at the end, so the
    // bullet affects neither the alignment nor the index of the other boxes.
    if (lineFormat_.bullet && firstLine_ && boxCount > 0) AppendBullet();

    int index = 0;
    for (LayoutBox& box : boxes_) {
      if (box.bullet) {
        // AppendBullet has already included the margins in x, so only the baseline shift is
        // missing.
        box.y += maxAscent_;
      } else {
        box.x = static_cast<int32_t>(box.x + left + alignAdjust + interim * index);
        box.y += maxAscent_;
      }
      ++index;
    }
    line.x0 += left + alignAdjust;
    line.x1 += left + alignAdjust;
    line.y0 += maxAscent_;
    line.y1 += maxAscent_;
    // Later lines already carry the leading in cursorY_; only for the first one is it added to the
    // bounds.
    if (lines_.empty()) line.y1 += maxLeading_;
    // An empty last line, as left by a closing line break, does not add to the text size; empty
    // lines before it do.
    if (!(lineEmpty && lastLine)) {
      if (textBounds_) textBounds_->Add(line);
      else textBounds_ = line;
    }
    LayoutLine out;
    out.top = cursorY_;
    out.ascent = maxAscent_;
    out.descent = maxDescent_;
    out.leading = maxLeading_;
    out.boxes = std::move(boxes_);
    // Both lists are emptied together since they share indices, and empty boxes_ is also what
    // marks the start of the next line.
    boxes_.clear();
    boxHeights_.clear();
    lines_.push_back(std::move(out));
  }

  void AppendBullet() {
    LayoutBox box;
    box.bullet = true;
    box.font = font_;
    box.format = lineFormat_;
    box.text = std::u32string(1, kBulletChar);
    const int32_t height = HeightTwips(lineFormat_);
    box.ascent = FontUnitsToTwips(font_->Ascent(), height, font_->UnitsPerEm());
    box.penX = {0};
    box.width = Measure(*font_, lineFormat_, box.text);
    // The bullet sits 18 pixels in and its text 36: without margins or indent, at 360 and 720
    // twips.
    box.x = PixelsToTwips(18.0) + LeftOffsetWithoutBullet(lineFormat_, firstLine_);
    box.y = cursorY_ - box.ascent;
    boxHeights_.push_back(box.ascent + FontUnitsToTwips(font_->Descent(), height, font_->UnitsPerEm()));
    boxes_.push_back(std::move(box));
  }

  // endOfParagraph separates a real line break from a wrap: it stops justification of the line
  // being closed and gives the next one the first-line indent.
  void NewLine(bool endOfParagraph, size_t span, const TextFormat& format) {
    // Must come first, as it still reads the old cursor, ascent and first-line flag.
    FixupLine(false, endOfParagraph, span, format);
    cursorX_ = 0;
    cursorY_ = SaturatingAdd(cursorY_, static_cast<int64_t>(maxAscent_) + maxDescent_ + PixelsToTwips(lineFormat_.leading));
    firstLine_ = endOfParagraph;
    const int32_t height = HeightTwips(lineFormat_);
    // NewSpan runs only when a span begins, so a line opened in the middle of one takes its
    // starting height from here.
    maxAscent_ = FontUnitsToTwips(font_->Ascent(), height, font_->UnitsPerEm());
    maxDescent_ = FontUnitsToTwips(font_->Descent(), height, font_->UnitsPerEm());
    maxLeading_ = PixelsToTwips(format.leading);
  }

  FontChooser& fonts_;
  // The field's width in twips, margins included.
  int32_t maxBounds_;
  bool wrap_;
  uint8_t version_;
  const LayoutFont* font_ = &kEmptyFont;
  // The format of the span that opened the line; it carries over to wrapped lines until a span
  // starts on an empty line.
  TextFormat lineFormat_;
  // Counted from the line's left offset, which is added only when the line is closed.
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  int32_t maxAscent_ = 0;
  int32_t maxDescent_ = 0;
  int32_t maxLeading_ = 0;
  bool firstLine_ = true;
  std::vector<LayoutBox> boxes_;
  // Ascent plus descent of each box, at the same index as in boxes_.
  std::vector<int32_t> boxHeights_;
  std::vector<LayoutLine> lines_;
  // The union of the closed lines' bounds; it stays unset if there is only an empty last line.
  std::optional<Bounds> textBounds_;
};

}  // namespace

// For example, 512 units of 1024 at a height of 240 twips give 120. The arithmetic is in single
// precision and truncates, so using doubles could shift a result by a twip. Results out of range,
// or NaN from a zero em, become 0 and do not saturate.
int32_t FontUnitsToTwips(int32_t units, int32_t heightTwips, double unitsPerEm) {
  const float scale = static_cast<float>(heightTwips) / static_cast<float>(unitsPerEm);
  const float twips = static_cast<float>(units) * scale;
  if (!(twips > -2147483648.0f && twips < 2147483647.0f)) return 0;
  return static_cast<int32_t>(twips);
}

// Returns where the pen stands after each character, one entry per character; one without a glyph
// repeats the previous position. Changes to kerning, rounding or spacing belong in AdvanceAt too.
std::vector<int32_t> PenPositions(const LayoutFont& font, const TextFormat& format, const std::u32string& text) {
  std::vector<int32_t> ends;
  ends.reserve(text.size());
  const int32_t height = HeightTwips(format);
  const bool kerning = font.HasKerning() && (font.IsDevice() || format.kerning);
  const int32_t spacing = PixelsToTwips(format.letterSpacing);
  int64_t x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t units = 0;
    if (!font.Advance(text[i], units)) {
      ends.push_back(static_cast<int32_t>(x));
      continue;
    }
    if (kerning && i + 1 < text.size()) units += font.Kerning(text[i], text[i + 1]);
    int32_t advance = FontUnitsToTwips(units, height, font.UnitsPerEm());
    if (font.IsDevice()) {
      const int32_t unspaced = RoundToPixel(advance);
      const int32_t spaced = unspaced + RoundToPixelTiesEven(spacing);
      advance = spaced > 0 ? spaced : unspaced;
    } else {
      advance += spacing;
    }
    x = std::clamp<int64_t>(x + advance, INT32_MIN, INT32_MAX);
    ends.push_back(static_cast<int32_t>(x));
  }
  return ends;
}

std::vector<TextSpan> SpansOfText(const std::u32string& text, const TextFormat& format) {
  return {TextSpan{text, format}};
}

// Scans once from left to right, keeping a stack of formats: an opening tag pushes a changed copy
// of the top, its end tag pops it, and text takes the format on top.
std::vector<TextSpan> SpansOfHtml(const std::u32string& html, const TextFormat& defaults, bool multiline,
                                  uint8_t version) {
  multiline = multiline || version <= 6;
  TextFormat base = defaults;
  if (version < 8) base.align = 0;
  // Has one entry more than opened, with the base format at the bottom, so back() is valid outside
  // any tag.
  std::vector<TextFormat> stack{base};
  std::vector<std::u32string> opened;
  std::vector<TextSpan> spans;
  std::u32string all;  // what has been written, for the line-break rules of <li>
  bool paragraphOpen = false;
  std::optional<TextFormat> lastClosedFont;
  auto pushText = [&](const std::u32string& text, const TextFormat& format) {
    Push(spans, text, format);
    all += text;
  };

  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != U'<') {
      size_t end = html.find(U'<', i);
      if (end == std::u32string::npos) end = html.size();
      std::u32string text = DecodeEntities(html.substr(i, end - i));
      i = end;
      if (text.empty()) continue;
      // Before version 8 white space alone between tags is dropped. The test follows decoding, and
      // a no-break space is not white space here, so &nbsp; survives.
      if (version <= 7 && Trim(text).empty()) continue;
      for (char32_t& c : text) {
        if (c == U'\n') c = kNewline;
      }
      pushText(text, stack.back());
      continue;
    }
    const size_t close = html.find(U'>', i + 1);
    if (close == std::u32string::npos) break;  // an unterminated tag ends the text
    const std::u32string body = html.substr(i + 1, close - i - 1);
    i = close + 1;
    if (body.empty() || body[0] == U'!' || body[0] == U'?') continue;
    const HtmlTag tag = ParseTag(body);

    auto endTag = [&](const std::u32string& name) {
      // Only the innermost open tag can be closed: in "<b><i></b>" the end tag is skipped, and
      // both formats stay in force.
      if (opened.empty() || opened.back() != name) return;  // closes nothing open: ignored
      opened.pop_back();
      if (name == U"li" && multiline) {
        pushText(std::u32string(1, kNewline), stack.back());
      } else if (name == U"p" && multiline && paragraphOpen) {
        // Cleared by the first </p>, so nested paragraphs closing one after another write a single
        // break.
        paragraphOpen = false;
        TextFormat format = stack.back();
        format.bold = format.italic = format.underline = false;
        // The break keeps the paragraph's margins and alignment but takes its font from the last
        // closed <font>, or from the base format; its size counts toward the height of the line it
        // ends or stands on.
        const TextFormat& font = lastClosedFont ? *lastClosedFont : base;
        format.face = font.face;
        format.size = font.size;
        format.color = font.color;
        format.letterSpacing = font.letterSpacing;
        format.kerning = font.kerning;
        pushText(std::u32string(1, kNewline), format);
      } else if (name == U"font") {
        // Saved before the pop below, while the top is still the format inside the tag.
        lastClosedFont = stack.back();
      }
      if (stack.size() > 1) stack.pop_back();
    };

    if (tag.end) {
      endTag(tag.name);
      continue;
    }
    TextFormat format = stack.back();
    if (tag.name == U"br" || tag.name == U"sbr") {
      if (multiline || tag.name == U"sbr") pushText(std::u32string(1, kNewline), format);
      // Breaks have no content and are not put on the stack, so a stray </br> matches nothing.
      continue;
    }
    if (tag.name == U"p") {
      paragraphOpen = true;
      // An unknown value leaves the inherited alignment in place.
      if (auto align = tag.Attribute(U"align")) {
        const std::u32string a = LowerCase(*align);
        if (a == U"left") format.align = 0;
        else if (a == U"center") format.align = 2;
        else if (a == U"right") format.align = 1;
        else if (a == U"justify") format.align = 3;
      }
    } else if (tag.name == U"font") {
      if (auto face = tag.Attribute(U"face")) format.face = Narrow(*face);
      if (auto size = tag.Attribute(U"size")) {
        std::u32string digits = *size;
        char32_t sign = 0;
        if (!digits.empty() && (digits[0] == U'+' || digits[0] == U'-')) {
          sign = digits[0];
          digits.erase(0, 1);
        }
        size_t n = 0;
        while (n < digits.size() && digits[n] >= U'0' && digits[n] <= U'9') ++n;
        // Reads leading digits only, so "12.5" is 12; no digits, or more than nine, leave the size
        // alone.
        if (n > 0 && n <= 9) {
          double value = std::stod(Narrow(digits.substr(0, n)));
          if (sign == U'+') value = format.size + value;
          if (sign == U'-') value = format.size - value;
          // With a size of 12, "+2" gives 14 and "-20" is raised to 1; before version 13 sizes
          // also stop at 127.
          format.size = version < 13 ? std::clamp(value, 1.0, 127.0) : std::max(value, 1.0);
        }
      }
      if (auto color = tag.Attribute(U"color"); color && !color->empty() && (*color)[0] == U'#') {
        std::u32string hex = color->substr(1);
        size_t start = 0;
        while (start < hex.size() && IsSpace(hex[start])) ++start;
        size_t end = start;
        auto isHex = [](char32_t c) {
          return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
        };
        while (end < hex.size() && isHex(hex[end])) ++end;
        if (end > start) {
          // Uses the last six digits of a longer number. Shorter ones are plain values and not
          // shorthand: "#F00" is 0x000F00, a dark green.
          const size_t from = end - start > 6 ? end - 6 : start;
          const uint32_t rgb = static_cast<uint32_t>(std::stoul(Narrow(hex.substr(from, end - from)), nullptr, 16));
          format.color = Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb), 255};
        }
      }
      if (auto spacing = tag.Attribute(U"letterspacing")) format.letterSpacing = ParseNumber(*spacing).value_or(0);
      if (auto kerning = tag.Attribute(U"kerning")) {
        // Switching kerning on needs version 8, switching it off works in every version, and other
        // values change nothing.
        if (*kerning == U"1" && version >= 8) format.kerning = true;
        if (*kerning == U"0") format.kerning = false;
      }
    } else if (tag.name == U"b") {
      format.bold = true;
    } else if (tag.name == U"i") {
      format.italic = true;
    } else if (tag.name == U"u") {
      format.underline = true;
    } else if (tag.name == U"li") {
      // Starts the item on its own line unless a break was just written, so consecutive items have
      // no blank line between them. The break takes the surrounding format, without the bullet.
      if (multiline && !all.empty() && all.back() != kNewline) pushText(std::u32string(1, kNewline), stack.back());
      format.bullet = true;
    } else if (tag.name == U"textformat") {
      if (auto v = tag.Attribute(U"leftmargin")) format.leftMargin = ParseNumber(*v).value_or(0);
      if (auto v = tag.Attribute(U"rightmargin")) format.rightMargin = ParseNumber(*v).value_or(0);
      if (auto v = tag.Attribute(U"indent")) format.indent = ParseNumber(*v).value_or(0);
      if (auto v = tag.Attribute(U"blockindent")) format.blockIndent = ParseNumber(*v).value_or(0);
      if (auto v = tag.Attribute(U"leading")) format.leading = ParseNumber(*v).value_or(0);
    }
    // Nesting is bounded by the text's length: every level is a tag of it.
    opened.push_back(tag.name);
    // Tags with unknown names are pushed too, with the format unchanged, so that their end tags
    // pair up.
    stack.push_back(format);
    if (tag.empty) endTag(tag.name);
  }
  // Guarantees at least one span, which gives an empty text its font and line height.
  if (spans.empty()) spans.push_back({std::u32string(), base});
  return spans;
}

TextLayout LayOutText(const std::vector<TextSpan>& spans, FontChooser& fonts, int32_t width, bool wrap,
                      uint8_t version) {
  if (spans.empty()) return {};
  if (width < 0) {
    // An auto-sized field that does not wrap is as wide as its widest line.
    Layouter measure(fonts, 0, false, version);
    // A trial pass without wrapping at width 0: the room left over is then negative for ordinary
    // text, so alignment does not move the boxes.
    const TextLayout first = measure.Run(spans);
    int32_t widest = 0;
    for (const LayoutLine& line : first.lines) {
      int64_t x0 = INT64_MAX, x1 = INT64_MIN;
      for (const LayoutBox& box : line.boxes) {
        // The bullet hangs outside the text and would widen the line.
        if (box.bullet) continue;
        x0 = std::min<int64_t>(x0, box.x);
        x1 = std::max<int64_t>(x1, static_cast<int64_t>(box.x) + box.width);
      }
      if (x1 > x0) widest = std::max<int32_t>(widest, static_cast<int32_t>(std::min<int64_t>(x1 - x0, INT32_MAX)));
    }
    width = widest;
  }
  // Lays the text out again from the start, because alignment depends on the final width and a
  // used layouter keeps its state.
  Layouter layouter(fonts, width, wrap, version);
  return layouter.Run(spans);
}

}  // namespace korvan
