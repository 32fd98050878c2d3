#include "svg/SvgText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "svg/DeviceFonts.h"
#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/TagVisit.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// A text field keeps 2 pixels between its bounds and its text.
constexpr int32_t kGutter = 40;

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

void AppendRect(std::string& out, const Rect& r) { AppendRectAttributes(out, r.xMin, r.yMin, r.xMax, r.yMax); }

// The pixels of the picture a text field's box lies on when the field is not turned or skewed: its left and
// top sides on column x0 and row y0, its right and bottom sides on column x1 and row y1, its background on
// the pixels between (columns x0 to x1 - 1, rows y0 to y1 - 1). The player puts a field of device text at
// the nearest pixel and makes its width and height whole pixels the same way (halves to even), so that its
// right and bottom sides follow from its left and top; a field of embedded outlines it moves a tenth of a
// pixel up and left onto the pixel it falls in (rounding towards zero), its width and height a third of a
// pixel less, rounded.
struct PixelBox {
  double x0, y0, x1, y1;
};
std::optional<PixelBox> BoxOnPixels(const Rect& bounds, const Affine& d, bool deviceText) {
  if (d.b != 0 || d.c != 0 || d.a == 0 || d.d == 0) return std::nullopt;
  const double left = d.X(bounds.xMin, 0);
  const double top = d.Y(0, bounds.yMin);
  const double width = (static_cast<double>(bounds.xMax) - bounds.xMin) * d.a;
  const double height = (static_cast<double>(bounds.yMax) - bounds.yMin) * d.d;
  if (!std::isfinite(left + top + width + height)) return std::nullopt;
  PixelBox box{};
  if (deviceText) {
    box.x0 = std::nearbyint(left);
    box.y0 = std::nearbyint(top);
    box.x1 = box.x0 + std::nearbyint(width);
    box.y1 = box.y0 + std::nearbyint(height);
  } else {
    box.x0 = std::trunc(left + 0.1);
    box.y0 = std::trunc(top + 0.1);
    box.x1 = box.x0 + std::nearbyint(width - 0.35);
    box.y1 = box.y0 + std::nearbyint(height - 0.35);
  }
  return box;
}

// A text field's background and border: the border one pixel wide whatever the field's scale. On the pixel
// grid (BoxOnPixels) each side covers its row or column of pixels; a field of device text leaves out the
// bottom right corner's pixel, as the player does. A field turned or skewed has them along its bounds.
void WriteFieldBox(std::string& out, const Rect& bounds, const Paint& paint, bool deviceText) {
  const Affine& d = paint.device;
  const std::optional<PixelBox> box = BoxOnPixels(bounds, d, deviceText);
  // Pixel positions back in the field's own space.
  auto fieldX = [&](double x) { return (x - d.tx) / d.a; };
  auto fieldY = [&](double y) { return (y - d.ty) / d.d; };
  out += "<rect ";
  if (box) {
    AppendRectAttributes(
        out, std::min(fieldX(box->x0), fieldX(box->x1)), std::min(fieldY(box->y0), fieldY(box->y1)),
        std::max(fieldX(box->x0), fieldX(box->x1)), std::max(fieldY(box->y0), fieldY(box->y1)));
  } else {
    AppendRect(out, bounds);
  }
  const Color fill = paint.silhouette ? kWhite : paint.color.Apply(kWhite);
  out += " style=\"fill: ";
  AppendColorHex(out, fill);
  out += "; fill-opacity: ";
  AppendOpacity(out, fill.alpha);
  out += "; stroke: none;\"/>\n";
  if (paint.silhouette) return;
  const Color line = paint.color.Apply(kBlack);
  out += "<path style=\"fill: none; stroke: ";
  AppendColorHex(out, line);
  out += "; stroke-opacity: ";
  AppendOpacity(out, line.alpha);
  if (box && deviceText) {
    // From just above the bottom right corner round to just left of it, through the centres of the sides'
    // pixels.
    out +=
        "; stroke-width: 1; stroke-linejoin: miter; stroke-linecap: butt;\" "
        "vector-effect=\"non-scaling-stroke\" d=\"M ";
    AppendTwips(out, fieldX(box->x1 + 0.5));
    out += ',';
    AppendTwips(out, fieldY(box->y1));
    out += " V ";
    AppendTwips(out, fieldY(box->y0 + 0.5));
    out += " H ";
    AppendTwips(out, fieldX(box->x0 + 0.5));
    out += " V ";
    AppendTwips(out, fieldY(box->y1 + 0.5));
    out += " H ";
    AppendTwips(out, fieldX(box->x1));
    out += "\"/>\n";
    return;
  }
  double x0 = bounds.xMin;
  double y0 = bounds.yMin;
  double x1 = bounds.xMax;
  double y1 = bounds.yMax;
  if (box) {
    x0 = fieldX(box->x0 + 0.5);
    y0 = fieldY(box->y0 + 0.5);
    x1 = fieldX(box->x1 + 0.5);
    y1 = fieldY(box->y1 + 0.5);
  }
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

// A glyph outline defined once, used at scale with its origin at (x, y) twips.
void AppendGlyphUse(std::string& out, const std::string& id, double scale, double x, double y) {
  out += "<use xlink:href=\"#" + id + "\" transform=\"matrix(";
  AppendFixed(out, scale, 6);
  out += ",0,0,";
  AppendFixed(out, scale, 6);
  out += ',';
  AppendTwips(out, x);
  out += ',';
  AppendTwips(out, y);
  out += ")\"/>\n";
}

}  // namespace

FontGlyphs FontGlyphs::Of(const SwfDocument& doc, uint16_t fontId) {
  FontGlyphs font;
  font.fontId = fontId;
  if (const Tag* tag = doc.dictionary[fontId]) {
    VisitRecord(*tag, Overloaded{
                          [&](const DefineFontTag& f1) {
                            font.glyphs = &f1.GlyphShapes;
                            if (f1.FontInfo != nullptr) {
                              font.codes = &f1.FontInfo->CodeTable;
                              font.name = f1.FontInfo->FontName;
                              font.bold = f1.FontInfo->Bold != 0;
                              font.italic = f1.FontInfo->Italic != 0;
                            }
                          },
                          [&](const DefineFont2Tag& f2) {
                            font.glyphs = &f2.GlyphShapes;
                            font.codes = &f2.CodeTable;
                            if (f2.HasLayout) {
                              font.advances = &f2.AdvanceTable;
                              font.ascent = f2.FontAscent;
                              font.descent = f2.FontDescent;
                            }
                            font.name = f2.FontName;
                            font.bold = f2.Bold != 0;
                            font.italic = f2.Italic != 0;
                            if (f2.code == kDEFINEFONT3) font.unitsPerEm = 20480;
                          },
                          [](const Tag&) {},
                      });
  }
  // A name as stored may end in its terminating zero.
  if (const size_t zero = font.name.find('\0'); zero != std::string::npos) font.name.resize(zero);
  return font;
}

namespace {

// The levels of elements a glyph may open where it is drawn (its definition, its fill group).
constexpr uint32_t kGlyphLevels = 2;

}  // namespace

void WriteGlyphRun(SvgWriter& svg, GlyphRun& run, const std::vector<std::pair<size_t, int32_t>>& glyphs,
                   const Paint& paint) {
  std::string& out = svg.text();
  const Color color = paint.silhouette ? kWhite : paint.color.Apply(run.color);
  const double scale = run.height / run.font.unitsPerEm;
  bool open = false;
  for (const auto& [index, advance] : glyphs) {
    if (color.alpha != 0 && !svg.Room(kGlyphLevels)) break;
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
        AppendGlyphUse(out, *id, scale, run.x, run.y);
      }
    }
    run.x = static_cast<int32_t>(static_cast<uint32_t>(run.x) + static_cast<uint32_t>(advance));
  }
  if (open) out += "</g>\n";
}

namespace {

// A font of the movie as the layout measures it: advances from its layout table (none without one, as
// players take them), ascent and descent from it too; the last glyph of a code stands for it.
class MovieFont final : public LayoutFont {
 public:
  explicit MovieFont(FontGlyphs font) : font_(std::move(font)) {
    if (font_.codes != nullptr) {
      for (size_t i = 0; i < font_.codes->size(); ++i) glyphOf_[(*font_.codes)[i]] = i;
    }
  }
  double UnitsPerEm() const override { return font_.unitsPerEm; }
  int32_t Ascent() const override { return static_cast<int32_t>(font_.ascent); }
  int32_t Descent() const override { return static_cast<int32_t>(font_.descent); }
  bool IsDevice() const override { return false; }
  bool Advance(char32_t c, int32_t& units) const override {
    const auto found = glyphOf_.find(c);
    if (found == glyphOf_.end()) return false;
    units = font_.advances != nullptr && found->second < font_.advances->size() ? (*font_.advances)[found->second] : 0;
    return true;
  }
  std::optional<size_t> GlyphIndex(char32_t c) const {
    const auto found = glyphOf_.find(c);
    if (found == glyphOf_.end()) return std::nullopt;
    return found->second;
  }
  const FontGlyphs& Glyphs() const { return font_; }

 private:
  FontGlyphs font_;
  std::unordered_map<char32_t, size_t> glyphOf_;
};

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The fonts of one field: with embedded outlines, the movie's font of the format's name (the field's own
// first) when it has glyphs; otherwise a system font standing for the device font.
class FieldFonts final : public FontChooser {
 public:
  FieldFonts(const SwfDocument* doc, const DefineEditTextTag& field, DeviceFontSource& devices)
      : doc_(doc), field_(field), devices_(devices) {}

  const LayoutFont* Choose(const TextFormat& format) override {
    const auto key = std::make_tuple(format.face, format.bold, format.italic);
    if (auto found = chosen_.find(key); found != chosen_.end()) return found->second;
    const LayoutFont* font = nullptr;
    if (field_.UseOutlines) font = Embedded(format);
    if (font == nullptr) {
      std::string name = format.face;
      if (const size_t comma = name.find(','); comma != std::string::npos) name.resize(comma);
      // The player draws device text with the one regular face it carries, whatever weight and slant
      // the field asks for (gnash text-test: an "Arial Black" bold field shows regular).
      font = devices_.Face(name, false, false);
    }
    chosen_.emplace(key, font);
    return font;
  }

 private:
  const LayoutFont* Embedded(const TextFormat& format) {
    if (doc_ == nullptr) return nullptr;
    const MovieFont* best = nullptr;
    auto consider = [&](uint16_t id) {
      const FontGlyphs glyphs = FontGlyphs::Of(*doc_, id);
      if (!glyphs.HasOutlines() || !SameName(glyphs.name, format.face)) return;
      if (best != nullptr && (glyphs.bold != format.bold || glyphs.italic != format.italic)) return;
      movieFonts_.push_back(std::make_unique<MovieFont>(glyphs));
      best = movieFonts_.back().get();
    };
    if (field_.HasFont) consider(field_.FontId);
    if (best == nullptr || best->Glyphs().bold != format.bold || best->Glyphs().italic != format.italic) {
      for (uint32_t id = 0; id < 65536; ++id) {
        const Tag* tag = doc_->dictionary[static_cast<uint16_t>(id)];
        if (id != field_.FontId && tag != nullptr && KindOfCode(tag->code) == kFontKind)
          consider(static_cast<uint16_t>(id));
      }
    }
    return best;
  }

  const SwfDocument* doc_;
  const DefineEditTextTag& field_;
  DeviceFontSource& devices_;
  std::map<std::tuple<std::string, bool, bool>, const LayoutFont*> chosen_;
  std::vector<std::unique_ptr<MovieFont>> movieFonts_;
};

void OpenFill(std::string& out, const Color& color, const char* rule) {
  out += "<g style=\"fill: ";
  AppendColorHex(out, color);
  out += "; fill-opacity: ";
  AppendOpacity(out, color.alpha);
  out += "; fill-rule: ";
  out += rule;
  out += "; stroke: none;\">\n";
}

// The glyphs of one piece of a line, its baseline ascent below its top; those wholly outside the visible
// span of x (where the field's clip hides them) are left out.
void WriteBox(SvgWriter& svg, const LayoutBox& box, const Color& color, double visibleLeft, double visibleRight) {
  std::string& out = svg.text();
  const double height = std::clamp(box.format.size * 20.0, 0.0, 1e9);
  const double baseline = static_cast<double>(box.y) + box.ascent;
  auto hidden = [&](size_t i) {
    const double x = static_cast<double>(box.x) + box.penX[i];
    return x > visibleRight || x + 4 * height < visibleLeft;
  };
  bool open = false;
  if (const auto* device = dynamic_cast<const DeviceFace*>(box.font)) {
    const double scale = height / device->UnitsPerEm();
    for (size_t i = 0; i < box.text.size() && i < box.penX.size(); ++i) {
      const char32_t c = box.text[i];
      if (hidden(i)) continue;
      if (!svg.Room(kGlyphLevels)) break;
      const std::string id = device->Key() + "_" + std::to_string(static_cast<uint32_t>(c));
      if (!svg.DefinePath(id, [&] { return device->GlyphPath(c); })) continue;
      if (!open) OpenFill(out, color, "nonzero");
      open = true;
      AppendGlyphUse(out, id, scale, static_cast<double>(box.x) + box.penX[i], baseline);
    }
  } else if (const auto* movie = dynamic_cast<const MovieFont*>(box.font)) {
    const FontGlyphs& glyphs = movie->Glyphs();
    const double scale = height / glyphs.unitsPerEm;
    for (size_t i = 0; i < box.text.size() && i < box.penX.size(); ++i) {
      if (hidden(i)) continue;
      if (!svg.Room(kGlyphLevels)) break;
      const std::optional<size_t> index = movie->GlyphIndex(box.text[i]);
      if (!index || *index >= glyphs.glyphs->size()) continue;
      const std::optional<std::string> id = svg.GlyphPathId(glyphs.fontId, *index, (*glyphs.glyphs)[*index]);
      if (!id) continue;
      if (!open) OpenFill(out, color, "evenodd");
      open = true;
      AppendGlyphUse(out, *id, scale, static_cast<double>(box.x) + box.penX[i], baseline);
    }
  }
  if (open) out += "</g>\n";
}

// A line under a piece of text: one pixel, on the pixel row it falls in.
void WriteUnderline(std::string& out, const LayoutBox& box, int32_t descent, const Affine& toDevice,
                    const Color& color) {
  double y = static_cast<double>(box.y) + box.ascent + descent / 2;
  if (toDevice.b == 0 && toDevice.c == 0 && toDevice.d != 0) {
    y = (std::floor(toDevice.Y(0, y)) + 0.5 - toDevice.ty) / toDevice.d;
  }
  out += "<path style=\"fill: none; stroke: ";
  AppendColorHex(out, color);
  out += "; stroke-opacity: ";
  AppendOpacity(out, color.alpha);
  out += "; stroke-width: 1;\" vector-effect=\"non-scaling-stroke\" d=\"M ";
  AppendTwips(out, box.x);
  out += ',';
  AppendTwips(out, y);
  out += " H ";
  AppendTwips(out, static_cast<double>(box.x) + box.width);
  out += "\"/>\n";
}

}  // namespace

TextFormat FieldFormat(const SwfDocument* doc, const DefineEditTextTag& field) {
  TextFormat format;
  const FontGlyphs font = field.HasFont && doc != nullptr ? FontGlyphs::Of(*doc, field.FontId) : FontGlyphs{};
  format.face = !font.name.empty() ? font.name : "Times New Roman";
  format.size = field.HasFont ? field.FontHeight / 20.0 : 12.0;
  // Players show a field's text opaque, whatever alpha its colour has.
  format.color = field.HasTextColor ? Color{field.TextColor.red, field.TextColor.green, field.TextColor.blue, 255}
                                    : kBlack;
  const uint8_t version = doc != nullptr ? doc->version : 10;
  format.align = field.HTML && (version < 8 || !field.HasText) ? 0 : field.HasLayout ? field.Align : 0;
  if (field.HasLayout) {
    format.leftMargin = field.LeftMargin / 20.0;
    format.rightMargin = field.RightMargin / 20.0;
    format.indent = std::nearbyint(field.Indent / 20.0);
    format.leading = field.Leading / 20.0;
  }
  format.bold = !field.HTML && font.bold;
  format.italic = !field.HTML && font.italic;
  return format;
}

// A field's text as laid out for its drawings, with the fonts the layout refers to.
struct FieldLayout {
  FieldLayout(const SwfDocument* doc, const DefineEditTextTag& field, DeviceFontSource& source, std::string text,
              double xStretch)
      : shown(std::move(text)), stretch(xStretch), devices(&source), fonts(doc, field, source) {}
  std::string shown;
  double stretch;
  const DeviceFontSource* devices;
  FieldFonts fonts;
  TextLayout layout;
  // The field's bounds once auto-size has grown them (twips, in its own space).
  Rect bounds;
};

FieldLayouts::FieldLayouts() = default;
FieldLayouts::~FieldLayouts() = default;

std::shared_ptr<const FieldLayout> FieldLayouts::Of(const SwfDocument* doc, const DefineEditTextTag& field,
                                                    const Affine& d, DeviceFontSource& devices,
                                                    const std::string* shown) {
  const uint8_t version = doc != nullptr ? doc->version : 10;
  const bool deviceText = !field.UseOutlines;
  // Device text is not drawn turned, skewed or mirrored.
  if (deviceText) {
    const double unit = std::max(std::abs(d.a), std::abs(d.d)) > 0 ? 1.0 / std::hypot(d.a, d.b) : 0;
    const bool upright = d.a > 0 && d.d > 0 && std::abs(d.b) * unit < 0.006 && std::abs(d.c) * unit < 0.006;
    if (!upright) return nullptr;
  }
  // Device text keeps its proportions: its layout is as wide as the field over the field's own x/y stretch.
  const double stretch = deviceText && d.a != 0 ? d.d / d.a : 1.0;

  const std::string initial = shown != nullptr ? *shown : field.HasText ? field.InitialText : std::string();
  const bool autoSize = field.AutoSize != 0;
  const bool wrap = field.WordWrap != 0;
  // A field drawn again, showing the same text at the same stretch, is laid out once.
  std::shared_ptr<FieldLayout>& kept = kept_[&field];
  if (kept != nullptr && kept->shown == initial && kept->stretch == stretch && kept->devices == &devices) {
    return kept;
  }
  kept = std::make_shared<FieldLayout>(doc, field, devices, initial, stretch);
  Rect& bounds = kept->bounds;
  bounds = field.Bounds;
  const TextFormat format = FieldFormat(doc, field);
  const std::u32string text = DecodeText(initial);
  std::vector<TextSpan> spans =
      field.HTML ? SpansOfHtml(text, format, field.Multiline != 0, version) : SpansOfText(text, format);
  // A password field shows a star for every character.
  if (field.Password) {
    for (TextSpan& span : spans) std::fill(span.text.begin(), span.text.end(), U'*');
  }
  int32_t width = -1;
  if (!autoSize || wrap) {
    const double layoutWidth = (static_cast<double>(bounds.xMax) - bounds.xMin) / 20.0 / stretch;
    width = static_cast<int32_t>(std::clamp(layoutWidth * 20.0, -1e9, 1e9)) - 2 * kGutter;
  }
  kept->layout = LayOutText(spans, kept->fonts, width, wrap, version);
  const TextLayout& layout = kept->layout;
  if (autoSize) {
    // The field grows (from its left side) to hold its text.
    if (!wrap) {
      double grown = layout.textWidth * stretch + 2 * kGutter;
      if (!field.ReadOnly) grown += 50;
      bounds.xMax = static_cast<int32_t>(std::clamp(bounds.xMin + grown, -1e9, 1e9));
    }
    bounds.yMax = static_cast<int32_t>(
        std::clamp(static_cast<double>(bounds.yMin) + layout.textHeight + 2 * kGutter, -1e9, 1e9));
  }
  return kept;
}

size_t LaidOutCharacters(const FieldLayout& layout) {
  size_t characters = 0;
  for (const LayoutLine& line : layout.layout.lines) {
    for (const LayoutBox& box : line.boxes) characters += box.text.size();
  }
  return characters;
}

void WriteFieldLayout(SvgWriter& svg, const DefineEditTextTag& field, const FieldLayout& laidOut,
                      const Paint& paint) {
  std::string& out = svg.text();
  const Affine& d = paint.device;
  const Rect& bounds = laidOut.bounds;
  const double stretch = laidOut.stretch;
  const TextLayout& layout = laidOut.layout;
  if (field.Border) WriteFieldBox(out, bounds, paint, !field.UseOutlines);
  if (layout.lines.empty()) return;

  // Text shows between the field's left and right gutters, and anywhere up and down its bounds.
  const std::string clip = svg.NewId("clip");
  out += "<clipPath id=\"" + clip + "\"><rect ";
  Rect inner = bounds;
  inner.xMin += kGutter;
  inner.xMax -= kGutter;
  if (inner.xMax < inner.xMin) inner.xMax = inner.xMin;
  AppendRect(out, inner);
  out += "/></clipPath>\n<g clip-path=\"url(#" + clip + ")\">\n";
  const Affine toLayout{stretch, 0, 0, 1, static_cast<double>(bounds.xMin) + kGutter,
                        static_cast<double>(bounds.yMin) + kGutter};
  out += "<g";
  AppendAffineAttribute(out, toLayout);
  out += ">\n";
  const Affine toDevice = d.Of(toLayout);
  const double fieldHeight = static_cast<double>(bounds.yMax) - bounds.yMin;
  for (const LayoutLine& line : layout.lines) {
    if (!svg.Room(kGlyphLevels)) break;
    for (const LayoutBox& box : line.boxes) {
      // A piece whose top is below the field's bottom is not drawn.
      if (static_cast<double>(box.y) + kGutter > fieldHeight) continue;
      const Color color = paint.silhouette ? kWhite : paint.color.Apply(box.format.color);
      if (color.alpha == 0) continue;
      WriteBox(svg, box, color, -kGutter / stretch, (static_cast<double>(bounds.xMax) - bounds.xMin) / stretch);
      if (box.format.underline && !box.bullet && !paint.silhouette) {
        WriteUnderline(out, box, line.descent, toDevice, color);
      }
    }
  }
  out += "</g>\n</g>\n";
}

void WriteEditText(SvgWriter& svg, const DefineEditTextTag& field, const Paint& paint) {
  WriteEditText(svg, field, paint, SystemDeviceFonts());
}

void WriteEditText(SvgWriter& svg, const DefineEditTextTag& field, const Paint& paint,
                   DeviceFontSource& devices, const std::string* shown) {
  FieldLayouts layouts;
  if (const std::shared_ptr<const FieldLayout> layout =
          layouts.Of(svg.document(), field, paint.device, devices, shown)) {
    WriteFieldLayout(svg, field, *layout, paint);
  }
}

}  // namespace korvan
