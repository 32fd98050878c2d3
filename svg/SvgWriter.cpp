#include "svg/SvgWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "svg/SvgBitmaps.h"
#include "swf/SwfDocument.h"
#include "swf/vector/MorphShapeTags.h"

namespace korvan {
namespace {

// The fill of a glyph's outline: a font's glyphs fill with style 1, which the text's colour paints.
const FillStyle kGlyphFills[1] = {};

constexpr Color kWhite{255, 255, 255, 255};

// Whether a fill covers whatever lies under it, through the colour transform: solid colours and gradients
// whose colours are all opaque.
bool Opaque(const FillStyle& fill, const Paint& paint) {
  if (paint.silhouette) return true;
  if (fill.FillStyleType == 0x00) return paint.color.Apply(fill.color).alpha == 255;
  if (!IsGradientFill(fill.FillStyleType)) return false;
  if (fill.gradient.records.empty()) return paint.color.Apply(SolidGradientColor(fill)).alpha == 255;
  return std::all_of(fill.gradient.records.begin(), fill.gradient.records.end(),
                     [&](const GradientRecord& r) { return paint.color.Apply(r.color).alpha == 255; });
}

void AppendEdgeCoordinates(std::string& out, double x, double y) {
  AppendFixed(out, x * 0.05, 2);
  out += ',';
  AppendFixed(out, y * 0.05, 2);
  out += ' ';
}

// A paint as text, to tell alike paints apart when a shape group is used again.
std::string PaintKey(const Paint& paint) {
  if (paint.silhouette) return "silhouette";
  if (paint.color.IsIdentity()) return {};
  std::string key;
  for (int i = 0; i < 4; ++i) {
    AppendFixed(key, paint.color.mult[i], 6);
    key += ' ';
    AppendFixed(key, paint.color.add[i], 3);
    key += ' ';
  }
  return key;
}

// The bounding box of edges in output units (control points included), for filter regions.
struct Box {
  double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
  double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
  void Add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};
Box BoundsOf(const std::vector<PathEdge>& edges) {
  Box box;
  for (const PathEdge& e : edges) {
    box.Add(e.x0 * 0.05, e.y0 * 0.05);
    box.Add(e.x1 * 0.05, e.y1 * 0.05);
    if (e.curve) box.Add(e.cx * 0.05, e.cy * 0.05);
  }
  if (edges.empty()) box = Box{0, 0, 0, 0};
  return box;
}

// A bitmap's matrix, which maps its pixels to twips, as a transform to output units.
void AppendBitmapMatrix(std::string& out, const Affine& m) {
  out += "matrix(";
  for (double v : {m.a, m.b, m.c, m.d}) {
    AppendFixed(out, v * 0.05, 6);
    out += ',';
  }
  AppendTwips(out, m.tx);
  out += ',';
  AppendTwips(out, m.ty);
  out += ')';
}

int32_t Lerp(int32_t a, int32_t b, double t) {
  const double value = a + (static_cast<double>(b) - a) * t;
  return static_cast<int32_t>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}
uint8_t Lerp8(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }
Color LerpColor(const Color& a, const Color& b, double t) {
  return {Lerp8(a.red, b.red, t), Lerp8(a.green, b.green, t), Lerp8(a.blue, b.blue, t), Lerp8(a.alpha, b.alpha, t)};
}
Matrix LerpMatrix(const Matrix& a, const Matrix& b, double t) {
  Matrix m;
  m.scaleX = Lerp(a.scaleX, b.scaleX, t);
  m.scaleY = Lerp(a.scaleY, b.scaleY, t);
  m.rotateSkew0 = Lerp(a.rotateSkew0, b.rotateSkew0, t);
  m.rotateSkew1 = Lerp(a.rotateSkew1, b.rotateSkew1, t);
  m.translateX = Lerp(a.translateX, b.translateX, t);
  m.translateY = Lerp(a.translateY, b.translateY, t);
  m.hasScale = m.scaleX != 65536 || m.scaleY != 65536;
  m.hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
  return m;
}

PathEdge AsCurve(const PathEdge& e) {
  if (e.curve) return e;
  PathEdge curve = e;
  curve.curve = true;
  curve.cx = static_cast<int32_t>((int64_t{e.x0} + e.x1) / 2);
  curve.cy = static_cast<int32_t>((int64_t{e.y0} + e.y1) / 2);
  return curve;
}

PathEdge LerpEdge(const PathEdge& a, const PathEdge& b, double t) {
  if (a.curve != b.curve) return LerpEdge(AsCurve(a), AsCurve(b), t);
  return {Lerp(a.x0, b.x0, t), Lerp(a.y0, b.y0, t), Lerp(a.cx, b.cx, t),
          Lerp(a.cy, b.cy, t), Lerp(a.x1, b.x1, t), Lerp(a.y1, b.y1, t), a.curve};
}

}  // namespace

std::string SvgWriter::NewId(std::string_view kind) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%08X", ++nextId_);
  return std::string(kind) + digits;
}

std::string SvgWriter::ColorEffect(std::string& out, const ColorTransform& color, double x, double y, double width,
                                   double height) {
  std::string effect;
  if (color.IsIdentity()) return effect;
  if (color.IsOpacityOnly()) {
    effect = " opacity=\"";
    AppendFixed(effect, std::min(1.0, color.mult[3]), 4);
    effect += '"';
    return effect;
  }
  const std::string id = NewId("color_transform");
  AppendColorTransformFilter(out, color, id, x, y, width, height);
  return " filter=\"url(#" + id + ")\"";
}

void SvgWriter::Scan() {
  scanned_ += Count(std::string_view(text_).substr(scanned_));
}

size_t SvgWriter::Count(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
    const auto* close = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
    if (close == nullptr) break;  // a tag being written: counted once it is whole
    if (p[1] == '/') {
      if (depth_ > 0) --depth_;
    } else if (p[1] != '!' && p[1] != '?') {
      ++elements_;
      if (close[-1] != '/') deepest_ = std::max(deepest_, ++depth_);
    }
    p = close + 1;
  }
  return p != nullptr ? static_cast<size_t>(p - begin) : text.size();
}

void SvgWriter::Insert(size_t at, std::string_view elements) {
  Scan();
  const uint32_t open = depth_;
  Count(elements);
  // What was written after them nests inside the elements they leave open.
  if (depth_ > open) deepest_ += depth_ - open;
  text_.insert(std::min(at, text_.size()), elements);
  scanned_ += elements.size();
}

uint32_t SvgWriter::DeepestNesting() {
  Scan();
  return deepest_;
}

bool SvgWriter::Room(uint32_t opening) {
  if (!full_) {
    Scan();
    full_ = text_.size() >= limits_.svgBytes || elements_ >= limits_.svgElements;
  }
  if (full_) {
    ++leftBySize_;
    return false;
  }
  if (uint64_t{depth_} + opening > limits_.svgDepth) {
    ++leftByDepth_;
    return false;
  }
  return true;
}

bool SvgWriter::Fits(size_t bytes) {
  if (text_.size() + uint64_t{bytes} <= limits_.svgBytes) return true;
  ++leftBySize_;
  return false;
}

bool DrawingWork::Take(double work) {
  if (!(work >= 0)) work = 0;
  if (used_ + work > ceiling_) {
    ++refused_;
    return false;
  }
  used_ += work;
  return true;
}

namespace {

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string Objects(size_t n) { return Grouped(n) + (n == 1 ? " object was" : " objects were"); }

}  // namespace

std::vector<std::string> SvgWriter::LeftOut() const {
  std::vector<std::string> notes;
  if (leftBySize_ > 0) {
    notes.push_back(Grouped(leftBySize_) + " objects or pieces of text were left out: the drawing reached its ceiling of " +
                    Grouped(limits_.svgBytes) + " bytes or " + Grouped(limits_.svgElements) + " elements of SVG");
  }
  if (leftByDepth_ > 0) {
    notes.push_back(Objects(leftByDepth_) + " left out: they nest deeper than the drawing's ceiling of " +
                    Grouped(limits_.svgDepth) + " levels of SVG elements");
  }
  if (work_.Refused() > 0) {
    notes.push_back(Objects(work_.Refused()) +
                    " left out: drawing them would pass the ceiling of drawing work");
  }
  if (filtersCut > 0) {
    notes.push_back("the surface filters of " + Grouped(filtersCut) + (filtersCut == 1 ? " object were" : " objects were") +
                    " left out or cut short: they would pass the ceiling of drawing work");
  }
  if (blendsCut > 0) {
    notes.push_back(
        Objects(blendsCut) +
        " drawn as normal: composing their blend mode (add, subtract, alpha or erase) with what lies "
        "under them would pass the drawing's ceilings");
  }
  if (!videoProblem.empty()) notes.push_back("video cannot be decoded: " + videoProblem);
  return notes;
}

void SvgWriter::WriteProlog(double x, double y, double width, double height, double scale) {
  pictureWidth_ = std::max(0.0, width * scale);
  pictureHeight_ = std::max(0.0, height * scale);
  text_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n\n"
      "<!-- Generated by KORVAN -->\n\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
  AppendFixed(text_, width * scale, 2);
  text_ += "\" height=\"";
  AppendFixed(text_, height * scale, 2);
  text_ += "\" viewBox=\"";
  const double box[4] = {x, y, width, height};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text_ += ' ';
    AppendFixed(text_, box[i], 2);
  }
  text_ += "\">\n\n";
}

void AppendPathData(std::string& out, const std::vector<PathEdge>& edges) {
  const PathEdge* previous = nullptr;
  for (const PathEdge& e : edges) {
    if (previous == nullptr || previous->x1 != e.x0 || previous->y1 != e.y0) {
      out += "M ";
      AppendEdgeCoordinates(out, e.x0, e.y0);
    }
    const double sx = e.x0 * 0.05;
    const double sy = e.y0 * 0.05;
    if (e.curve) {
      out += "q ";
      AppendFixed(out, e.cx * 0.05 - sx, 2);
      out += ',';
      AppendFixed(out, e.cy * 0.05 - sy, 2);
      out += ' ';
    } else {
      out += "l ";
    }
    AppendFixed(out, e.x1 * 0.05 - sx, 2);
    out += ',';
    AppendFixed(out, e.y1 * 0.05 - sy, 2);
    out += ' ';
    previous = &e;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
}

void SvgWriter::WriteSolidPath(const Color& color, const std::vector<PathEdge>& edges) {
  if (color.alpha == 0) return;
  text_ += "<path style=\"fill: ";
  AppendColorHex(text_, color);
  text_ += "; fill-opacity: ";
  AppendOpacity(text_, color.alpha);
  text_ += "; fill-rule: " + std::string(fillRule_) + "; stroke: none;\" d=\"";
  AppendPathData(text_, edges);
  text_ += "\"/>\n";
}

std::string SvgWriter::WriteFillPath(const FillStyle& fill, const std::vector<PathEdge>& edges, const Paint& paint) {
  auto solid = [&](const Color& color) {
    WriteSolidPath(color, edges);
    std::string hex;
    if (color.alpha == 255) AppendColorHex(hex, color);
    return hex;
  };
  if (paint.silhouette) return solid(kWhite);
  if (fill.FillStyleType == 0x00) return solid(paint.color.Apply(fill.color));
  if (IsGradientFill(fill.FillStyleType)) {
    const std::string id = NewId("gradient");
    if (!AppendGradientDefinition(text_, fill, id, paint.color)) return solid(paint.color.Apply(SolidGradientColor(fill)));
    text_ += "<path style=\"fill: url(#" + id + "); fill-rule: " + fillRule_ + "; stroke: none;\" d=\"";
    AppendPathData(text_, edges);
    text_ += "\"/>\n";
    return Opaque(fill, paint) ? "url(#" + id + ")" : std::string();
  }
  if (IsBitmapFill(fill.FillStyleType)) WriteBitmapFill(fill, edges, paint);
  // Any other fill type paints nothing.
  return {};
}

namespace {

// Whether every point of the edges lies inside the bitmap's rectangle of width x height pixels, placed by
// its matrix (pixels to twips).
bool WithinOneCopy(const std::vector<PathEdge>& edges, const Affine& m, uint32_t width, uint32_t height) {
  const double det = m.a * m.d - m.b * m.c;
  if (std::abs(det) < 1e-9) return false;
  constexpr double kSlack = 0.01;
  auto inside = [&](double x, double y) {
    x -= m.tx;
    y -= m.ty;
    const double u = (m.d * x - m.c * y) / det;
    const double v = (-m.b * x + m.a * y) / det;
    return u >= -kSlack && v >= -kSlack && u <= width + kSlack && v <= height + kSlack;
  };
  return std::all_of(edges.begin(), edges.end(), [&](const PathEdge& e) {
    return inside(e.x0, e.y0) && inside(e.x1, e.y1) && (!e.curve || inside(e.cx, e.cy));
  });
}

}  // namespace

namespace {

// A smoothed bitmap is sampled onto the picture only where it shows shrunk (each of its pixels under three
// quarters of a picture pixel along both axes): the player mixes the four bitmap pixels nearest each picture
// pixel's centre and leaves out those between, where viewers average them all (acid-large's photograph at
// a fifth of its size shows grainy).
bool ShownShrunk(const Affine& shown) {
  constexpr double kShrunk = 0.75;
  return std::max(std::hypot(shown.a, shown.b), std::hypot(shown.c, shown.d)) < kShrunk;
}

bool PowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The whole pixel a bitmap edge at t (picture pixels) is drawn from, sampled along an axis the bitmap's
// pixels run along in the given direction (+1 or -1). Each pixel of the picture shows the bitmap pixel
// under its centre. A centre exactly between two bitmap pixels shows the later one where the player's
// texture coordinate (the position over the bitmap's size) is exact, a power-of-two size, and mostly the
// earlier one otherwise: the jpexs test_images bitmaps 64 high at y 168.5 show from row 168, the one 134
// high at y 133.5 from row 134, and gnash visible_and_transparency's 58 wide at x .5 from the next column.
double AlignedEdge(double t, double direction, uint32_t size) {
  const double frac = t - std::floor(t);
  if (size == 0 || std::abs(frac - 0.5) > 1e-6) return std::floor(t + 0.5);
  const bool later = PowerOfTwo(size) == (direction > 0);
  return later ? std::floor(t) : std::ceil(t);
}

}  // namespace

Affine PixelAlignedBitmap(const Affine& bitmap, const Affine& device, uint32_t width, uint32_t height) {
  const Affine shown = device.Of(bitmap);
  auto unit = [](double v) { return std::abs(std::abs(v) - 1) < 1e-6; };
  if (!(unit(shown.a) && unit(shown.d) && std::abs(shown.b) < 1e-9 && std::abs(shown.c) < 1e-9)) return bitmap;
  const double dx = AlignedEdge(shown.tx, shown.a, width) - shown.tx;
  const double dy = AlignedEdge(shown.ty, shown.d, height) - shown.ty;
  Affine aligned = bitmap;
  aligned.tx += dx / device.a;
  aligned.ty += dy / device.d;
  return aligned;
}

void SvgWriter::WriteBitmapFill(const FillStyle& fill, const std::vector<PathEdge>& edges, const Paint& paint) {
  // Types 0x40 and 0x41 are smoothed, 0x42 and 0x43 not; 0x40 and 0x42 repeat, 0x41 and 0x43 are clipped.
  // Players smooth bitmaps only in movies of version 8 and later.
  const bool smoothed = (fill.FillStyleType & 0x02) == 0 && doc_ != nullptr && doc_->version >= 8;
  const bool repeating = (fill.FillStyleType & 0x01) == 0;
  auto colorEffect = [&] {
    if (paint.color.IsIdentity()) return std::string();
    const Box box = BoundsOf(edges);
    return ColorEffect(text_, paint.color, box.x0 - 1, box.y0 - 1, box.x1 - box.x0 + 2, box.y1 - box.y0 + 2);
  };
  Affine matrix = Affine::From(fill.BitmapMatrix);
  std::string effect;
  bool effectWritten = false;
  // A smoothed bitmap shown shrunk is sampled before its image is written: the image is then not needed.
  if (smoothed && doc_->dictionary[fill.BitmapId] != nullptr && ShownShrunk(paint.device.Of(matrix))) {
    effect = colorEffect();
    effectWritten = true;
    if (WriteSampledBitmap(fill.BitmapId, matrix, edges, repeating, true, paint, effect)) return;
  }
  const unsigned blocks = smoothed ? 1 : BlocksFor(fill.BitmapId, paint.device.Of(matrix).Magnification());
  const std::optional<BitmapRef> bitmap = Bitmap(fill.BitmapId, blocks);
  if (!bitmap) return;  // a fill whose id names no bitmap draws nothing
  // An unsmoothed bitmap shown at its own size lies on the pixel grid, as the player's sampling puts it.
  if (!smoothed) matrix = PixelAlignedBitmap(matrix, paint.device, bitmap->width, bitmap->height);
  if (!effectWritten) effect = colorEffect();
  if (!smoothed && WriteSampledBitmap(fill.BitmapId, matrix, edges, repeating, false, paint, effect)) return;
  const char* rendering = smoothed ? "" : " image-rendering=\"pixelated\"";
  // A repeating fill whose outline lies within one copy of the bitmap shows as a clipped one: viewers draw
  // a pattern tile apart and may smooth or bleed its edges.
  if (repeating && !WithinOneCopy(edges, matrix, bitmap->width, bitmap->height)) {
    const std::string id = WritePattern(*bitmap, matrix, smoothed);
    text_ += "<path style=\"fill: url(#" + id + "); fill-rule: " + fillRule_ + "; stroke: none;\"" + effect + " d=\"";
    AppendPathData(text_, edges);
    text_ += "\"/>\n";
  } else {
    const std::string id = NewId("clip");
    text_ += "<clipPath id=\"" + id + "\"><path clip-rule=\"" + fillRule_ + "\" d=\"";
    AppendPathData(text_, edges);
    text_ += "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\"" + effect + "><use xlink:href=\"#" + bitmap->id +
             "\" transform=\"";
    AppendBitmapMatrix(text_, matrix);
    text_ += "\"" + std::string(rendering) + "/></g>\n";
  }
}

bool SvgWriter::WriteSampledBitmap(uint16_t bitmapId, const Affine& matrix,
                                   const std::vector<PathEdge>& edges, bool repeating, bool smoothed,
                                   const Paint& paint, const std::string& effect) {
  const Tag* tag = doc_ != nullptr ? doc_->dictionary[bitmapId] : nullptr;
  if (tag == nullptr || edges.empty()) return false;
  // The bitmap's pixels on the picture; one at its own size, unrotated, lies on the picture's pixels as it is.
  const Affine shown = paint.device.Of(matrix);
  auto unit = [](double v) { return std::abs(std::abs(v) - 1) < 1e-6; };
  if (unit(shown.a) && unit(shown.d) && std::abs(shown.b) < 1e-9 && std::abs(shown.c) < 1e-9) return false;
  if (smoothed && !ShownShrunk(shown)) return false;
  const double shownDet = shown.a * shown.d - shown.b * shown.c;
  const Affine& m = paint.device;
  const double det = m.a * m.d - m.b * m.c;
  if (std::abs(shownDet) < 1e-12 || std::abs(det) < 1e-12) return false;
  // The picture's pixels the outline touches.
  Box area;
  const Box bounds = BoundsOf(edges);  // output units
  for (double x : {bounds.x0, bounds.x1}) {
    for (double y : {bounds.y0, bounds.y1}) area.Add(m.X(x * 20, y * 20), m.Y(x * 20, y * 20));
  }
  if (!(area.x1 - area.x0 < 1e6 && area.y1 - area.y0 < 1e6)) return false;
  const double left = std::floor(area.x0);
  const double top = std::floor(area.y0);
  BitmapSampling grid;
  grid.width = static_cast<uint32_t>(std::max(1.0, std::ceil(area.x1) - left));
  grid.height = static_cast<uint32_t>(std::max(1.0, std::ceil(area.y1) - top));
  constexpr uint64_t kMaxGridPixels = 4 << 20;
  if (uint64_t{grid.width} * grid.height > kMaxGridPixels) return false;
  // Sampling and encoding cost time per pixel like drawing does: past the drawing's work the bitmap is
  // drawn as it is.
  const double sampling = static_cast<double>(grid.width) * grid.height * DrawingCost::kSamplePerPixel;
  if (work_.Left() < sampling) return false;
  work_.Take(sampling);
  // The bitmap pixel under a point of the picture: the inverse of shown.
  const Affine back{shown.d / shownDet, -shown.b / shownDet, -shown.c / shownDet, shown.a / shownDet, 0, 0};
  grid.x0 = back.X(left + 0.5 - shown.tx, top + 0.5 - shown.ty);
  grid.y0 = back.Y(left + 0.5 - shown.tx, top + 0.5 - shown.ty);
  grid.column[0] = back.a;
  grid.column[1] = back.b;
  grid.row[0] = back.c;
  grid.row[1] = back.d;
  grid.repeat = repeating;
  grid.bilinear = smoothed;
  const std::optional<EncodedImage> image = EncodeSampledBitmap(*doc_, *tag, grid);
  if (!image) return false;
  if (!Fits(image->bytes.size() / 3 * 4 + 512)) return true;  // left out, and not drawn some other way
  // From the grid's pixels back to the drawing's twips.
  const Affine inverse{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                       (m.b * m.tx - m.a * m.ty) / det};
  const Affine placed = inverse.Of(Affine{1, 0, 0, 1, left, top});
  const std::string id = NewId("clip");
  text_ += "<clipPath id=\"" + id + "\"><path clip-rule=\"" + fillRule_ + "\" d=\"";
  AppendPathData(text_, edges);
  text_ += "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\"" + effect + "><image width=\"" +
           std::to_string(grid.width) + "\" height=\"" + std::to_string(grid.height) +
           "\" preserveAspectRatio=\"none\"" + (smoothed ? "" : " image-rendering=\"pixelated\"") +
           " transform=\"";
  AppendBitmapMatrix(text_, placed);
  text_ += "\" xlink:href=\"" + DataUri(*image) + "\"/></g>\n";
  return true;
}

std::string SvgWriter::WritePattern(const BitmapRef& bitmap, const Affine& matrix, bool smoothed) {
  const std::string id = NewId("pattern");
  text_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + std::to_string(bitmap.width) +
           "\" height=\"" + std::to_string(bitmap.height) + "\" patternTransform=\"";
  AppendBitmapMatrix(text_, matrix);
  text_ += "\"><use xlink:href=\"#" + bitmap.id + "\"" + (smoothed ? "" : " image-rendering=\"pixelated\"") +
           "/></pattern>\n";
  return id;
}

void SvgWriter::WriteStrokePath(const LineStyle& line, const std::vector<PathEdge>& edges, const Paint& paint) {
  // A mask takes the area of a clip layer's fills only.
  if (paint.silhouette) return;
  // The stroke's paint: its colour, or the fill a LINESTYLE2 with HasFillFlag paints it with (a colour, a
  // gradient, or a bitmap as a repeating pattern).
  std::string stroke;
  Color color = paint.color.Apply(line.color);
  if (line.HasFillFlag && !line.FillType.empty()) {
    const FillStyle& fill = line.FillType[0];
    color = Color{0, 0, 0, 255};
    if (fill.FillStyleType == 0x00) {
      color = paint.color.Apply(fill.color);
    } else if (IsGradientFill(fill.FillStyleType)) {
      const std::string id = NewId("gradient");
      if (AppendGradientDefinition(text_, fill, id, paint.color)) {
        stroke = "url(#" + id + ")";
      } else {
        color = paint.color.Apply(SolidGradientColor(fill));
      }
    } else if (IsBitmapFill(fill.FillStyleType)) {
      const bool smoothed = (fill.FillStyleType & 0x02) == 0 && doc_ != nullptr && doc_->version >= 8;
      const std::optional<BitmapRef> bitmap = Bitmap(fill.BitmapId);
      if (!bitmap) return;
      stroke = "url(#" + WritePattern(*bitmap, Affine::From(fill.BitmapMatrix), smoothed) + ")";
      if (!paint.color.IsIdentity()) color.alpha = paint.color.Apply(Color{0, 0, 0, 255}).alpha;
    } else {
      return;
    }
  }
  if (color.alpha == 0) return;
  text_ += "<path style=\"fill: none; stroke: ";
  if (stroke.empty()) {
    AppendColorHex(text_, color);
  } else {
    text_ += stroke;
  }
  if (color.alpha != 255) {
    text_ += "; stroke-opacity: ";
    AppendOpacity(text_, color.alpha);
  }
  // Caps and joins: round unless a LINESTYLE2 says otherwise (the shape's group sets round). A path has
  // one cap style: the start cap's.
  if (line.StartCapStyle == 1) text_ += "; stroke-linecap: butt";
  if (line.StartCapStyle == 2) text_ += "; stroke-linecap: square";
  if (line.JoinStyle == 1) text_ += "; stroke-linejoin: bevel";
  if (line.JoinStyle == 2) {
    text_ += "; stroke-linejoin: miter; stroke-miterlimit: ";
    AppendFixed(text_, std::max(1.0, line.MiterLimitFactor / 256.0), 3);
  }
  text_ += "; stroke-width: ";
  // Width 0 is a hairline: one pixel on the screen whatever the scale. A line that keeps its width when
  // its shape is scaled (both NoHScaleFlag and NoVScaleFlag) is as wide on the stage as its width says.
  // Players draw no line thinner than one pixel of the picture: a thin line of a shape shown smaller keeps
  // that pixel (see MinimumLineWidth).
  if (line.Width == 0) {
    text_ += "1;\" vector-effect=\"non-scaling-stroke\" d=\"";
  } else if (line.NoHScaleFlag && line.NoVScaleFlag) {
    AppendFixed(text_, std::max(line.Width * 0.05 * paint.stageScale, 1.0), 2);
    text_ += ";\" vector-effect=\"non-scaling-stroke\" d=\"";
  } else {
    AppendFixed(text_, std::max(line.Width * 0.05, MinimumLineWidth(paint.device)), 2);
    text_ += ";\" d=\"";
  }
  AppendPathData(text_, edges);
  text_ += "\"/>\n";
}

void SvgWriter::WriteSeams(const OutlinePath& path, const EdgeLayer& layer, const Paint& paint,
                           const std::string& fillPaint) {
  if (path.seams.empty() || fillPaint.empty()) return;
  std::vector<PathEdge> edges;
  for (const OutlinePath::Seam& seam : path.seams) {
    if (Opaque(layer.fills[seam.other - 1], paint)) edges.push_back(seam.edge);
  }
  if (edges.empty()) return;
  text_ += "<path style=\"fill: none; stroke: " + fillPaint +
           "; stroke-width: 1; stroke-linecap: butt; stroke-linejoin: round;\" vector-effect=\"non-scaling-stroke\" d=\"";
  AppendPathData(text_, ChainEdges(edges));
  text_ += "\"/>\n";
}

void SvgWriter::WriteLayers(const EdgeLayers& layers, const Paint& paint) {
  fillRule_ = layers.nonZeroWinding ? "nonzero" : "evenodd";
  for (const EdgeLayer& layer : layers.layers) {
    const LayerOutlines outlines = AssembleLayer(layer);
    for (const OutlinePath& path : outlines.fills) {
      const std::string fillPaint = WriteFillPath(layer.fills[path.style - 1], path.edges, paint);
      WriteSeams(path, layer, paint, fillPaint);
    }
    for (const OutlinePath& path : outlines.strokes) WriteStrokePath(layer.lines[path.style - 1], path.edges, paint);
  }
}

double MinimumLineWidth(const Affine& device) {
  // The length of the image of the unit diagonal: the scale a player measures a drawing's lines by.
  const double scale = 20 * std::hypot(device.a + device.c, device.b + device.d) / std::sqrt(2.0);
  return scale > 1e-7 ? 1 / scale : 1;
}

const SvgWriter::ShapeTraits& SvgWriter::TraitsOf(const DefineShapeTag& shape) {
  if (auto found = shapeTraits_.find(&shape); found != shapeTraits_.end()) return found->second;
  ShapeTraits traits;
  auto addLine = [&](const LineStyle& line) {
    // Hairlines and lines that keep their width do not depend on the shape's scale.
    if (line.Width != 0 && !(line.NoHScaleFlag && line.NoVScaleFlag)) traits.thinnestLine = std::min(traits.thinnestLine, line.Width);
  };
  auto addFill = [&](const FillStyle& fill) {
    if (IsBitmapFill(fill.FillStyleType) && ((fill.FillStyleType & 0x02) != 0 || doc_ == nullptr || doc_->version < 8)) {
      traits.unsmoothedBitmaps = true;
    }
  };
  for (const LineStyle& line : shape.Shapes.LineStyles.Styles()) addLine(line);
  for (const FillStyle& fill : shape.Shapes.FillStyles.Styles()) addFill(fill);
  for (const ShapeRecord& record : shape.Shapes.Records) {
    const auto* change = std::get_if<StyleChangeRecord>(&record);
    if (change != nullptr && change->StateNewStyles && change->newStyles != nullptr) {
      for (const LineStyle& line : change->newStyles->NewLineStyles) addLine(line);
      for (const FillStyle& fill : change->newStyles->NewFillStyles) addFill(fill);
    }
  }
  return shapeTraits_.emplace(&shape, traits).first->second;
}

void SvgWriter::WriteShapeGroup(const DefineShapeTag& shape, const Matrix* placement, const Paint& paint) {
  // A shape whose thinnest line is drawn wider than it states, at this scale, is written again for it; one
  // whose unsmoothed bitmaps are sampled onto the picture's pixels, for each place on them but whole pixels.
  std::string paintKey = PaintKey(paint);
  const ShapeTraits& traits = TraitsOf(shape);
  const double minimum = MinimumLineWidth(paint.device);
  if (!paint.silhouette && traits.thinnestLine * 0.05 < minimum) {
    paintKey += " lines ";
    AppendFixed(paintKey, minimum, 2);
  }
  if (!paint.silhouette && traits.unsmoothedBitmaps) {
    const Affine& m = paint.device;
    paintKey += " pixels";
    for (double v : {m.a, m.b, m.c, m.d, m.tx - std::floor(m.tx), m.ty - std::floor(m.ty)}) {
      paintKey += ' ';
      AppendFixed(paintKey, v, 6);
    }
  }
  auto key = std::make_tuple(&shape, std::move(paintKey));
  if (auto found = shapeGroups_.find(key); found != shapeGroups_.end()) {
    text_ += "<use xlink:href=\"#" + found->second + "\"";
    if (placement != nullptr) AppendTransformAttribute(text_, *placement);
    text_ += "/>\n";
    return;
  }
  const uint16_t id = shape.ShapeId();
  const unsigned count = ++shapeNames_[id];
  std::string groupId = "shape_" + std::to_string(id);
  if (count > 1) groupId += "_" + std::to_string(count);
  shapeGroups_.emplace(std::move(key), groupId);
  // The group keeps no placement of its own, so that a use of it may carry another.
  if (placement != nullptr) {
    text_ += "<g";
    AppendTransformAttribute(text_, *placement);
    text_ += ">\n";
  }
  text_ += "<!-- Shape " + std::to_string(id) + " -->\n<g id=\"" + groupId +
           "\" style=\"stroke-linecap: round; stroke-linejoin: round;\">\n";
  EdgeLayers layers;
  AddShapeRecords(shape.Shapes.Records, shape.Shapes.FillStyles.Styles(), shape.Shapes.LineStyles.Styles(), layers);
  if (const auto* shape4 = dynamic_cast<const DefineShape4Tag*>(&shape)) layers.nonZeroWinding = shape4->UsesFillWindingRule != 0;
  WriteLayers(layers, paint);
  text_ += "</g>\n";
  if (placement != nullptr) text_ += "</g>\n";
}

void SvgWriter::WriteGriddedShape(const DefineShapeTag& shape, const ScaleGridMap& map, const Paint& paint) {
  text_ += "<!-- Shape " + std::to_string(shape.ShapeId()) +
           " -->\n<g style=\"stroke-linecap: round; stroke-linejoin: round;\">\n";
  EdgeLayers layers;
  AddShapeRecords(shape.Shapes.Records, shape.Shapes.FillStyles.Styles(), shape.Shapes.LineStyles.Styles(),
                  layers);
  if (const auto* shape4 = dynamic_cast<const DefineShape4Tag*>(&shape))
    layers.nonZeroWinding = shape4->UsesFillWindingRule != 0;
  MapLayers(layers, map, shape.ShapeBounds);
  WriteLayers(layers, paint);
  text_ += "</g>\n";
}

void AddMorphRecords(const DefineMorphShapeTag& morph, double t, EdgeLayers& out) {
  std::vector<FillStyle>& fills = out.keptFills.emplace_back();
  auto fillAt = [t](const MorphFillStyle& m) {
    FillStyle f;
    f.FillStyleType = m.FillStyleType;
    if (m.FillStyleType == 0x00) {
      f.color = LerpColor(m.StartColor, m.EndColor, t);
    } else if (IsGradientFill(m.FillStyleType)) {
      f.GradientMatrix = LerpMatrix(m.StartGradientMatrix, m.EndGradientMatrix, t);
      f.gradient.SpreadMode = m.gradient.SpreadMode;
      f.gradient.InterpolationMode = m.gradient.InterpolationMode;
      f.gradient.FocalPoint =
          static_cast<int16_t>(std::lround(m.gradient.StartFocalPoint + (m.gradient.EndFocalPoint - m.gradient.StartFocalPoint) * t));
      for (const MorphGradientRecord& r : m.gradient.records) {
        f.gradient.records.push_back({Lerp8(r.StartRatio, r.EndRatio, t), LerpColor(r.StartColor, r.EndColor, t)});
      }
      f.gradient.Count = static_cast<uint8_t>(f.gradient.records.size());
    } else if (IsBitmapFill(m.FillStyleType)) {
      f.BitmapId = m.BitmapId;
      f.BitmapMatrix = LerpMatrix(m.StartBitmapMatrix, m.EndBitmapMatrix, t);
    }
    return f;
  };
  for (const MorphFillStyle& m : morph.MorphFillStyles) fills.push_back(fillAt(m));
  std::vector<LineStyle>& lines = out.keptLines.emplace_back();
  for (const MorphLineStyle& m : morph.MorphLineStyles) {
    LineStyle& line = lines.emplace_back();
    line.Width = static_cast<uint16_t>(Lerp(m.StartWidth, m.EndWidth, t));
    line.color = LerpColor(m.StartColor, m.EndColor, t);
    line.StartCapStyle = m.StartCapStyle;
    line.EndCapStyle = m.EndCapStyle;
    line.JoinStyle = m.JoinStyle;
    line.MiterLimitFactor = m.MiterLimitFactor;
    line.NoHScaleFlag = m.NoHScaleFlag;
    line.NoVScaleFlag = m.NoVScaleFlag;
    if (m.HasFillFlag && !m.FillType.empty()) {
      line.HasFillFlag = 1;
      line.FillType.push_back(fillAt(m.FillType[0]));
    }
  }
  std::vector<StyledEdge> start;
  std::vector<StyledEdge> end;
  WalkEdges(morph.StartEdges.Records, start);
  WalkEdges(morph.EndEdges.Records, end);
  EdgeLayer& layer = out.layers.emplace_back();
  layer.fills = fills;
  layer.lines = lines;
  for (size_t i = 0; i < start.size(); ++i) {
    StyledEdge edge = start[i];
    if (edge.fill0 == 0 && edge.fill1 == 0 && edge.line == 0) continue;
    // The end outline holds the same edges in the same order; one that ends early leaves the rest as
    // they start.
    if (i < end.size()) edge.edge = LerpEdge(edge.edge, end[i].edge, t);
    layer.edges.push_back(edge);
  }
}

void SvgWriter::WriteMorphShape(const DefineMorphShapeTag& morph, uint16_t ratio, const Paint& paint,
                                const ScaleGridMap* grid) {
  EdgeLayers layers;
  const double t = ratio / 65535.0;
  AddMorphRecords(morph, t, layers);
  if (grid != nullptr) {
    const Rect& a = morph.StartBounds;
    const Rect& b = morph.EndBounds;
    auto at = [t](int32_t from, int32_t to) { return static_cast<int32_t>(std::lround(from + (to - from) * t)); };
    MapLayers(layers, *grid, Rect{0, at(a.xMin, b.xMin), at(a.xMax, b.xMax), at(a.yMin, b.yMin), at(a.yMax, b.yMax)});
  }
  text_ += "<g style=\"stroke-linecap: round; stroke-linejoin: round;\">\n";
  WriteLayers(layers, paint);
  text_ += "</g>\n";
}

std::optional<std::string> SvgWriter::GlyphPathId(uint16_t fontId, size_t glyphIndex, const Shape& glyph) {
  const auto key = std::make_pair(fontId, glyphIndex);
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  EdgeLayers layers;
  AddShapeRecords(glyph.Records, kGlyphFills, {}, layers);
  std::string data;
  for (const EdgeLayer& layer : layers.layers) {
    for (const OutlinePath& path : AssembleLayer(layer).fills) {
      if (!data.empty()) data += ' ';
      AppendPathData(data, path.edges);
    }
  }
  std::optional<std::string> id;
  if (!data.empty()) {
    id = "glyph_" + std::to_string(fontId) + "_" + std::to_string(glyphIndex);
    text_ += "<defs><path id=\"" + *id + "\" d=\"" + data + "\"/></defs>\n";
  }
  glyphs_.emplace(key, id);
  return id;
}

unsigned SvgWriter::BlocksFor(uint16_t bitmapId, double magnification) {
  if (!(magnification >= 1.5) || doc_ == nullptr || doc_->dictionary[bitmapId] == nullptr) return 1;
  const auto size = BitmapSize(*doc_, *doc_->dictionary[bitmapId]);
  return size ? BlocksForMagnified(size->first, size->second, magnification) : 1;
}

std::optional<SvgWriter::BitmapRef> SvgWriter::Bitmap(uint16_t bitmapId, unsigned blocks) {
  const auto key = std::make_pair(bitmapId, blocks);
  if (auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second;
  std::optional<BitmapRef> ref;
  const Tag* tag = doc_ != nullptr ? doc_->dictionary[bitmapId] : nullptr;
  if (tag != nullptr) {
    std::optional<EncodedImage> image = EncodeBitmap(*doc_, *tag, blocks);
    if (image && Fits(image->bytes.size() / 3 * 4 + 256)) {
      std::string id = "bitmap_" + std::to_string(bitmapId);
      if (blocks > 1) id += "_x" + std::to_string(blocks);
      ref = BitmapRef{std::move(id), image->width, image->height};
      text_ += "<defs><image id=\"" + ref->id + "\" width=\"" + std::to_string(image->width) + "\" height=\"" +
               std::to_string(image->height) + "\" preserveAspectRatio=\"none\" xlink:href=\"";
      text_ += DataUri(*image);
      text_ += "\"/></defs>\n";
    }
  }
  bitmaps_.emplace(key, ref);
  return ref;
}

}  // namespace korvan
