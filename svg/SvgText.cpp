#include "svg/SvgText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// DEFINEFONT3 glyphs are drawn 20 times finer than those of the older fonts.
constexpr uint16_t kDefineFont3Code = 75;
// A text field keeps 2 pixels between its bounds and its text.
constexpr int32_t kPadding = 40;
// Metrics of a device font, which the movie does not carry, as a share of the font size: those of Arial,
// the player's sans-serif font.
constexpr double kDeviceAscent = 0.905;
constexpr double kDeviceDescent = 0.212;
constexpr double kDeviceAdvance = 0.5;

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

// UTF-8 to code points; a byte that does not start a whole sequence stands for itself (Latin-1).
std::u32string DecodeText(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += static_cast<char32_t>(c);
      ++i;
      continue;
    }
    char32_t value = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += value;
    i += length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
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
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendRect(std::string& out, const Rect& r) {
  out += "x=\"";
  AppendTwips(out, r.xMin);
  out += "\" y=\"";
  AppendTwips(out, r.yMin);
  out += "\" width=\"";
  AppendTwips(out, static_cast<double>(r.xMax) - r.xMin);
  out += "\" height=\"";
  AppendTwips(out, static_cast<double>(r.yMax) - r.yMin);
  out += '"';
}

// The family of a device font: the player's three generic names map to SVG's.
// The family of a device font: the player's three generic names as the fonts it shows for them, with
// metric-compatible free fonts and SVG's generic families to fall back on; any other name first as itself.
std::string FamilyOf(const std::string& name) {
  static constexpr const char* kSans = "Arial, 'Liberation Sans', Helvetica, sans-serif";
  if (name.empty() || name == "_sans") return kSans;
  if (name == "_serif") return "'Times New Roman', 'Liberation Serif', Times, serif";
  if (name == "_typewriter") return "'Courier New', 'Liberation Mono', Courier, monospace";
  std::string family = "'";
  for (char c : name) {
    if (c != '\'' && c != '"' && c != ';' && static_cast<unsigned char>(c) >= 0x20) family += c;
  }
  return family + "', " + kSans;
}

// A text field's border: one pixel wide whatever the field's scale, and on the pixel grid as players draw
// it (each side on the row or column of pixels its edge falls nearest to) when the field is not rotated.
void WriteBorder(std::string& out, const Rect& bounds, const Paint& paint) {
  const Affine& d = paint.device;
  double x0 = bounds.xMin;
  double y0 = bounds.yMin;
  double x1 = bounds.xMax;
  double y1 = bounds.yMax;
  if (d.b == 0 && d.c == 0 && d.a != 0 && d.d != 0) {
    // Pixel centres nearest to the edges, back in the field's own space.
    auto snapX = [&](double x) { return (std::round(d.X(x, 0)) + 0.5 - d.tx) / d.a; };
    auto snapY = [&](double y) { return (std::round(d.Y(0, y)) + 0.5 - d.ty) / d.d; };
    x0 = snapX(x0);
    x1 = snapX(x1);
    y0 = snapY(y0);
    y1 = snapY(y1);
  }
  const Color line = paint.color.Apply(kBlack);
  out += "<path style=\"fill: none; stroke: ";
  AppendColorHex(out, line);
  out += "; stroke-opacity: ";
  AppendOpacity(out, line.alpha);
  out += "; stroke-width: 1; stroke-linejoin: miter; stroke-linecap: square;\" vector-effect=\"non-scaling-stroke\" d=\"M ";
  AppendTwips(out, x0);
  out += ',';
  AppendTwips(out, y0);
  out += " H ";
  AppendTwips(out, x1);
  out += " V ";
  AppendTwips(out, y1);
  out += " H ";
  AppendTwips(out, x0);
  out += " Z\"/>\n";
}

struct Line {
  std::u32string text;
  bool firstOfParagraph = true;
};

// Paragraphs split at line breaks, then wrapped at spaces to width (when wrapping) by the advances given.
template <class Advance>
std::vector<Line> LayOut(const std::u32string& text, bool wrap, double width, Advance advance) {
  std::vector<Line> lines;
  std::u32string paragraph;
  auto finish = [&]() {
    if (!wrap) {
      lines.push_back({paragraph, true});
      paragraph.clear();
      return;
    }
    bool first = true;
    size_t start = 0;
    while (true) {
      double used = 0;
      size_t end = start;
      size_t lastBreak = std::u32string::npos;
      while (end < paragraph.size()) {
        const double next = used + advance(paragraph[end]);
        if (next > width && end > start) break;
        if (paragraph[end] == U' ') lastBreak = end;
        used = next;
        ++end;
      }
      if (end < paragraph.size() && lastBreak != std::u32string::npos && lastBreak > start) end = lastBreak + 1;
      lines.push_back({paragraph.substr(start, end - start), first});
      first = false;
      if (end >= paragraph.size()) break;
      start = end;
    }
    paragraph.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' || c == U'\n') {
      finish();
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      continue;
    }
    paragraph += c;
  }
  finish();
  return lines;
}

}  // namespace

FontGlyphs FontGlyphs::Of(const SwfDocument& doc, uint16_t fontId) {
  FontGlyphs font;
  font.fontId = fontId;
  const Tag* tag = doc.dictionary[fontId];
  if (const auto* f1 = dynamic_cast<const DefineFontTag*>(tag)) {
    font.glyphs = &f1->GlyphShapes;
    if (f1->FontInfo != nullptr) {
      font.codes = &f1->FontInfo->CodeTable;
      font.name = f1->FontInfo->FontName;
      font.bold = f1->FontInfo->Bold != 0;
      font.italic = f1->FontInfo->Italic != 0;
    }
  } else if (const auto* f2 = dynamic_cast<const DefineFont2Tag*>(tag)) {
    font.glyphs = &f2->GlyphShapes;
    font.codes = &f2->CodeTable;
    if (f2->HasLayout) {
      font.advances = &f2->AdvanceTable;
      font.ascent = f2->FontAscent;
      font.descent = f2->FontDescent;
    }
    font.name = f2->FontName;
    font.bold = f2->Bold != 0;
    font.italic = f2->Italic != 0;
    if (f2->code == kDefineFont3Code) font.unitsPerEm = 20480;
  }
  // A name as stored may end in its terminating zero.
  if (const size_t zero = font.name.find('\0'); zero != std::string::npos) font.name.resize(zero);
  return font;
}

void WriteGlyphRun(SvgWriter& svg, GlyphRun& run, const std::vector<std::pair<size_t, int32_t>>& glyphs,
                   const Paint& paint) {
  std::string& out = svg.text();
  const Color color = paint.silhouette ? kWhite : paint.color.Apply(run.color);
  const double scale = run.height / run.font.unitsPerEm;
  bool open = false;
  for (const auto& [index, advance] : glyphs) {
    if (color.alpha != 0 && run.font.glyphs != nullptr && index < run.font.glyphs->size()) {
      const std::optional<std::string> id = svg.GlyphPathId(run.font.fontId, index, (*run.font.glyphs)[index]);
      if (id) {
        if (!open) {
          out += "<g style=\"fill: ";
          AppendColorHex(out, color);
          out += "; fill-opacity: ";
          AppendOpacity(out, color.alpha);
          out += "; fill-rule: evenodd; stroke: none;\">\n";
          open = true;
        }
        out += "<use xlink:href=\"#" + *id + "\" transform=\"matrix(";
        AppendFixed(out, scale, 6);
        out += ",0,0,";
        AppendFixed(out, scale, 6);
        out += ',';
        AppendTwips(out, run.x);
        out += ',';
        AppendTwips(out, run.y);
        out += ")\"/>\n";
      }
    }
    run.x = static_cast<int32_t>(static_cast<uint32_t>(run.x) + static_cast<uint32_t>(advance));
  }
  if (open) out += "</g>\n";
}

std::string PlainTextOfHtml(const std::string& html) {
  std::string text;
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      std::string tag = html.substr(i + 1, close - i - 1);
      std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/", tag.empty() || tag[0] != '/' ? 0 : 1));
      if (name == "br" || name == "/p" || name == "/li") text += '\r';
      i = close + 1;
      continue;
    }
    if (c == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
      bool decoded = false;
      for (const auto& [entity, value] : kEntities) {
        if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          text += value;
          i += std::char_traits<char>::length(entity);
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    text += c;
    ++i;
  }
  // The break after the last paragraph ends the text; it starts no empty line of its own.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

void WriteEditText(SvgWriter& svg, const DefineEditTextTag& field, const Paint& paint) {
  ++svg.drawnObjects;
  std::string& out = svg.text();
  const Rect& bounds = field.Bounds;
  if (field.Border) {
    out += "<rect ";
    AppendRect(out, bounds);
    const Color fill = paint.silhouette ? kWhite : paint.color.Apply(kWhite);
    out += " style=\"fill: ";
    AppendColorHex(out, fill);
    out += "; fill-opacity: ";
    AppendOpacity(out, fill.alpha);
    out += "; stroke: none;\"/>\n";
    if (!paint.silhouette) WriteBorder(out, bounds, paint);
  }
  if (!field.HasText || field.InitialText.empty()) return;
  const std::u32string text = DecodeText(field.HTML ? PlainTextOfHtml(field.InitialText) : field.InitialText);
  const SwfDocument* doc = svg.document();
  const FontGlyphs font = field.HasFont && doc != nullptr ? FontGlyphs::Of(*doc, field.FontId) : FontGlyphs{};
  const double size = field.HasFont ? field.FontHeight : 240;
  const Color color = field.HasTextColor ? field.TextColor : kBlack;
  const bool outlines = field.UseOutlines && font.HasOutlines();

  std::unordered_map<char32_t, size_t> glyphOf;
  if (outlines && font.codes != nullptr) {
    for (size_t i = 0; i < font.codes->size(); ++i) glyphOf.try_emplace((*font.codes)[i], i);
  }
  const double unit = size / font.unitsPerEm;
  auto advanceOf = [&](char32_t c) -> double {
    if (!outlines) return size * kDeviceAdvance;
    auto found = glyphOf.find(c);
    if (found == glyphOf.end()) return 0;
    if (font.advances != nullptr && found->second < font.advances->size()) return (*font.advances)[found->second] * unit;
    return size * kDeviceAdvance;
  };
  const double ascent = outlines && font.ascent > 0 ? font.ascent * unit : size * kDeviceAscent;
  const double descent = outlines && font.descent > 0 ? font.descent * unit : size * kDeviceDescent;
  const double left = bounds.xMin + kPadding + field.LeftMargin;
  const double right = bounds.xMax - kPadding - field.RightMargin;
  const std::vector<Line> lines = LayOut(text, field.WordWrap != 0, right - left, advanceOf);

  const std::string clip = svg.NewId("clip");
  out += "<clipPath id=\"" + clip + "\"><rect ";
  AppendRect(out, bounds);
  out += "/></clipPath>\n<g clip-path=\"url(#" + clip + ")\">\n";
  const Color shown = paint.silhouette ? kWhite : paint.color.Apply(color);
  double baseline = bounds.yMin + kPadding + ascent;
  for (const Line& line : lines) {
    const double indent = line.firstOfParagraph ? field.Indent : 0;
    double width = 0;
    for (char32_t c : line.text) width += advanceOf(c);
    // Align 0 left, 1 right, 2 centre, 3 justified (shown left-aligned). Device text is measured by the
    // viewer: it is anchored at its end or middle instead.
    double x = left + indent;
    const char* anchor = "";
    if (field.Align == 1) {
      x = outlines ? right - width : right;
      anchor = outlines ? "" : " text-anchor: end;";
    } else if (field.Align == 2) {
      x = outlines ? left + indent + (right - left - indent - width) / 2 : (left + indent + right) / 2;
      anchor = outlines ? "" : " text-anchor: middle;";
    }
    if (outlines) {
      GlyphRun run;
      run.font = font;
      run.height = static_cast<uint16_t>(size);
      run.color = color;
      run.x = static_cast<int32_t>(x);
      run.y = static_cast<int32_t>(baseline);
      std::vector<std::pair<size_t, int32_t>> glyphs;
      double pen = x;
      for (char32_t c : line.text) {
        const double next = pen + advanceOf(c);
        auto found = glyphOf.find(c);
        glyphs.emplace_back(found != glyphOf.end() ? found->second : SIZE_MAX,
                            static_cast<int32_t>(next) - static_cast<int32_t>(pen));
        pen = next;
      }
      WriteGlyphRun(svg, run, glyphs, paint);
    } else if (!line.text.empty() && shown.alpha != 0) {
      out += "<text x=\"";
      AppendTwips(out, x);
      out += "\" y=\"";
      AppendTwips(out, baseline);
      out += "\" xml:space=\"preserve\" style=\"font-family: ";
      AppendXmlText(out, FamilyOf(font.name));
      out += "; font-size: ";
      AppendTwips(out, size);
      out += "px;";
      if (font.bold) out += " font-weight: bold;";
      if (font.italic) out += " font-style: italic;";
      out += anchor;
      out += " fill: ";
      AppendColorHex(out, shown);
      out += "; fill-opacity: ";
      AppendOpacity(out, shown.alpha);
      out += ";\">";
      std::string utf8;
      for (char32_t c : line.text) AppendUtf8(utf8, c);
      AppendXmlText(out, utf8);
      out += "</text>\n";
    }
    baseline += ascent + descent + field.Leading;
  }
  out += "</g>\n";
}

}  // namespace korvan
