#include "svg/SvgFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

#include "core/OutputLimits.h"

namespace korvan {
namespace {

// Players blur by at most 255 pixels, and a larger kernel than 15 x 15 is not drawn: a renderer would take
// minutes over it.
constexpr double kMaxBlur = 255;
constexpr size_t kMaxKernel = 15 * 15;

// A box blur `width` pixels wide run `passes` times spreads as a Gaussian of this deviation.
double BlurDeviation(int32_t blur, uint8_t passes) {
  const double width = std::clamp(Fixed16ToDouble(blur), 0.0, kMaxBlur);
  if (width <= 1 || passes == 0) return 0;
  return std::sqrt(passes * (width * width - 1) / 12);
}

// Players blur with a box `width` pixels wide, run once per pass: a kernel of weight 1 out to the last
// whole pixel within (width - 1) / 2 of the centre and the fraction left over (in 255ths) one pixel
// beyond. Its weights; empty when the box does nothing.
std::vector<double> BoxKernel(int32_t blur) {
  const double width = std::clamp(Fixed16ToDouble(blur), 0.0, kMaxBlur);
  if (width <= 1) return {};
  const double radius = (width - 1) / 2;
  const double whole = std::ceil(radius) - 1;  // pixels of weight 1 on each side
  const double edge = std::floor((radius - whole) * 255) / 255;
  const auto side = static_cast<size_t>(whole);
  std::vector<double> kernel(2 * side + 3, 1.0);
  kernel.front() = kernel.back() = edge;
  return kernel;
}

// Box blurs are drawn as such up to this many weights, in all the passes of one direction; wider ones, as
// the Gaussian they come close to.
constexpr size_t kMaxBoxWeights = 100;

// The primitives of one filter element: results are named r1, r2, ... in writing order.
class FilterText {
 public:
  explicit FilterText(std::string& out) : out_(out) {}

  std::string Next() {
    char name[16];
    std::snprintf(name, sizeof name, "r%d", ++count_);
    last_.assign(name);
    return last_;
  }
  // The result of the primitive written last: the filter's output.
  const std::string& Last() const { return last_; }

  // Opens a primitive element with its input(s) and a new result name, which it returns.
  std::string Open(const char* element, const std::string& in, const std::string& in2 = {}) {
    std::string result = Next();
    const std::string_view name = element;
    if (name == "feConvolveMatrix") {
      cost_ += DrawingCost::kConvolveBase;
    } else if (name == "feGaussianBlur") {
      cost_ += DrawingCost::kGaussianPrimitive;
    } else if (name == "feComponentTransfer" || name == "feColorMatrix") {
      cost_ += DrawingCost::kTransferPrimitive;
    } else {
      cost_ += DrawingCost::kSimplePrimitive;
    }
    out_ += "<";
    out_ += element;
    out_ += " in=\"" + in + "\"";
    if (!in2.empty()) out_ += " in2=\"" + in2 + "\"";
    out_ += " result=\"" + result + "\"";
    return result;
  }
  void Number(const char* name, double value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendFixed(out_, value, 4);
    out_ += '"';
  }
  void Text(const std::string& text) { out_ += text; }
  // What the primitives written so far ask of a renderer for each pixel of the filter's region
  // (DrawingCost), and how many there are (a renderer keeps every named result until the filter ends).
  void AddCost(double perPixel) { cost_ += perPixel; }
  double Cost() const { return cost_; }
  size_t Count() const { return static_cast<size_t>(count_); }

  // The input blurred as players blur: a box blurX x blurY pixels, run `passes` times.
  std::string Blur(const std::string& in, int32_t blurX, int32_t blurY, uint8_t passes) {
    if (passes == 0) return in;
    const std::vector<double> x = BoxKernel(blurX);
    const std::vector<double> y = BoxKernel(blurY);
    if ((x.size() + y.size()) * passes > kMaxBoxWeights) {
      return Gaussian(in, BlurDeviation(blurX, passes), BlurDeviation(blurY, passes));
    }
    std::string result = in;
    for (uint8_t pass = 0; pass < passes; ++pass) {
      result = Box(result, x, true);
      result = Box(result, y, false);
    }
    return result;
  }
  // One pass of a box along a row or a column.
  std::string Box(const std::string& in, const std::vector<double>& kernel, bool horizontal) {
    if (kernel.empty()) return in;
    std::string result = Open("feConvolveMatrix", in);
    AddCost(static_cast<double>(kernel.size()) * DrawingCost::kConvolvePerWeight);
    const std::string size = std::to_string(kernel.size());
    out_ += " order=\"" + (horizontal ? size + " 1" : "1 " + size) + "\" kernelMatrix=\"";
    double sum = 0;
    for (size_t i = 0; i < kernel.size(); ++i) {
      if (i > 0) out_ += ' ';
      AppendFixed(out_, kernel[i], 4);
      sum += kernel[i];
    }
    out_ += '"';
    Number("divisor", sum);
    out_ += " edgeMode=\"none\"/>\n";
    return result;
  }
  // The input blurred by deviations (sx, sy).
  std::string Gaussian(const std::string& in, double sx, double sy) {
    if (sx <= 0 && sy <= 0) return in;
    std::string result = Open("feGaussianBlur", in);
    out_ += " stdDeviation=\"";
    AppendFixed(out_, sx, 4);
    out_ += ' ';
    AppendFixed(out_, sy, 4);
    out_ += "\"/>\n";
    return result;
  }
  // The input moved by whole pixels, as players move a shadow: (dx, dy) to the nearest pixel, halves down.
  std::string Offset(const std::string& in, double dx, double dy) {
    dx = std::ceil(dx - 0.5);
    dy = std::ceil(dy - 0.5);
    if (dx == 0 && dy == 0) return in;
    std::string result = Open("feOffset", in);
    Number("dx", dx);
    Number("dy", dy);
    out_ += "/>\n";
    return result;
  }
  // The input's alpha times k (clamped to 1).
  std::string ScaleAlpha(const std::string& in, double k) {
    if (k == 1) return in;
    std::string result = Open("feComponentTransfer", in);
    out_ += "><feFuncA type=\"linear\"";
    Number("slope", k);
    out_ += "/></feComponentTransfer>\n";
    return result;
  }
  // Opaque where the input is transparent and the other way round.
  std::string InvertAlpha(const std::string& in) {
    std::string result = Open("feComponentTransfer", in);
    out_ += "><feFuncA type=\"table\" tableValues=\"1 0\"/></feComponentTransfer>\n";
    return result;
  }
  // color where in is, with in's alpha.
  std::string Paint(const std::string& in, const Color& color) {
    const std::string flood = Next();
    cost_ += DrawingCost::kSimplePrimitive;
    out_ += "<feFlood result=\"" + flood + "\" flood-color=\"";
    AppendColorHex(out_, color);
    out_ += '"';
    Number("flood-opacity", color.alpha / 255.0);
    out_ += "/>\n";
    return Composite(flood, in, "in");
  }
  std::string Composite(const std::string& in, const std::string& in2, const char* op) {
    std::string result = Open("feComposite", in, in2);
    out_ += std::string(" operator=\"") + op + "\"/>\n";
    return result;
  }
  // k2 in + k3 in2 + k4, channel by channel (alpha included).
  std::string Arithmetic(const std::string& in, const std::string& in2, double k2, double k3, double k4) {
    std::string result = Open("feComposite", in, in2);
    out_ += " operator=\"arithmetic\" k1=\"0\"";
    Number("k2", k2);
    Number("k3", k3);
    Number("k4", k4);
    out_ += "/>\n";
    return result;
  }
  // Each pixel coloured by the gradient at its alpha (0 the first ratio, 1 the last).
  std::string MapAlpha(const std::string& in, const std::vector<GradientFilterStop>& stops, const ColorTransform& color) {
    std::string spread = Open("feColorMatrix", in);
    out_ += " type=\"matrix\" values=\"0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0\"/>\n";
    std::string result = Open("feComponentTransfer", spread);
    out_ += ">";
    constexpr int kSamples = 33;
    std::string tables[4];
    for (int i = 0; i < kSamples; ++i) {
      const double ratio = 255.0 * i / (kSamples - 1);
      const Color c = color.Apply(GradientAt(stops, ratio));
      const uint8_t channels[4] = {c.red, c.green, c.blue, c.alpha};
      for (int k = 0; k < 4; ++k) {
        if (i > 0) tables[k] += ' ';
        AppendFixed(tables[k], channels[k] / 255.0, 4);
      }
    }
    const char* funcs[4] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
    for (int k = 0; k < 4; ++k) out_ += std::string("<") + funcs[k] + " type=\"table\" tableValues=\"" + tables[k] + "\"/>";
    out_ += "</feComponentTransfer>\n";
    return result;
  }

 private:
  static Color GradientAt(const std::vector<GradientFilterStop>& stops, double ratio) {
    if (stops.empty()) return Color{0, 0, 0, 0};
    if (ratio <= stops.front().ratio) return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
      const GradientFilterStop& a = stops[i - 1];
      const GradientFilterStop& b = stops[i];
      if (ratio > b.ratio) continue;
      const double t = b.ratio > a.ratio ? (ratio - a.ratio) / (b.ratio - a.ratio) : 1;
      auto mix = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
      return Color{mix(a.color.red, b.color.red), mix(a.color.green, b.color.green), mix(a.color.blue, b.color.blue),
                   mix(a.color.alpha, b.color.alpha)};
    }
    return stops.back().color;
  }

  std::string& out_;
  int count_ = 0;
  double cost_ = 0;
  std::string last_;
};

// How a shadow, glow or bevel joins what it was made from.
struct Composition {
  bool inner = false;     // drawn inside the source, over it
  bool full = false;      // a bevel drawn inside and outside
  bool knockout = false;  // the source itself is not drawn
  bool hide = false;      // the source is not drawn, the effect is not cut out of it
};

Composition CompositionOf(uint8_t inner, uint8_t knockout, uint8_t compositeSource, uint8_t onTop = 0) {
  return {inner != 0 && onTop == 0, onTop != 0, knockout != 0, compositeSource == 0};
}

std::string Compose(FilterText& f, const std::string& source, const std::string& effect, const Composition& c) {
  if (c.full) return c.knockout || c.hide ? effect : f.Composite(effect, source, "over");
  if (c.inner) {
    const std::string inside = f.Composite(effect, source, "in");
    return c.knockout || c.hide ? inside : f.Composite(inside, source, "atop");
  }
  if (c.hide) return effect;
  if (c.knockout) return f.Composite(effect, source, "out");
  return f.Composite(source, effect, "over");
}

// How far a shadow or bevel moves, in stage pixels, for its angle and distance (16.16 values).
std::pair<double, double> Displacement(int32_t angle, int32_t distance) {
  const double a = Fixed16ToDouble(angle);
  const double d = Fixed16ToDouble(distance);
  return {std::cos(a) * d, std::sin(a) * d};
}

// The alpha a shadow or glow is made of: the source's, or its inverse inside, blurred, moved and
// strengthened.
std::string ShadowAlpha(FilterText& f, const std::string& in, bool inner, int32_t blurX, int32_t blurY,
                        uint8_t passes, double dx, double dy, int16_t strength) {
  std::string a = inner ? f.InvertAlpha(in) : in;
  a = f.Blur(a, blurX, blurY, passes);
  a = f.Offset(a, dx, dy);
  return f.ScaleAlpha(a, std::max(0.0, Fixed8ToDouble(strength)));
}

struct Writer {
  FilterText& f;
  const ColorTransform& color;
  std::string in;

  // Each returns the result name, or in itself when the filter changes nothing.
  std::string operator()(const BlurFilter& b) {
    return f.Blur(in, b.BlurX, b.BlurY, b.Passes);
  }
  std::string operator()(const DropShadowFilter& s) {
    const auto [dx, dy] = Displacement(s.Angle, s.Distance);
    return Shadow(s.DropShadowColor, s.BlurX, s.BlurY, s.Passes, dx, dy, s.Strength,
                  CompositionOf(s.InnerShadow, s.Knockout, s.CompositeSource));
  }
  std::string operator()(const GlowFilter& g) {
    return Shadow(g.GlowColor, g.BlurX, g.BlurY, g.Passes, 0, 0, g.Strength,
                  CompositionOf(g.InnerGlow, g.Knockout, g.CompositeSource));
  }
  std::string operator()(const BevelFilter& b) {
    const Composition c = CompositionOf(b.InnerShadow, b.Knockout, b.CompositeSource, b.OnTop);
    const double k = std::max(0.0, Fixed8ToDouble(b.Strength));
    if (k == 0 && !c.knockout && !c.hide) return in;
    auto [lit, shaded] = Sides(b.BlurX, b.BlurY, b.Passes, b.Angle, b.Distance);
    const std::string shadow = f.Paint(f.Arithmetic(lit, shaded, k, -k, 0), color.Apply(b.ShadowColor));
    const std::string highlight = f.Paint(f.Arithmetic(shaded, lit, k, -k, 0), color.Apply(b.HighlightColor));
    return Compose(f, in, f.Composite(highlight, shadow, "over"), c);
  }
  std::string operator()(const GradientGlowFilter& g) {
    const auto [dx, dy] = Displacement(g.Angle, g.Distance);
    const Composition c = CompositionOf(g.InnerShadow, g.Knockout, g.CompositeSource, g.OnTop);
    const std::string a = ShadowAlpha(f, in, c.inner, g.BlurX, g.BlurY, g.Passes, dx, dy, g.Strength);
    return Compose(f, in, f.MapAlpha(a, g.stops, color), c);
  }
  std::string operator()(const GradientBevelFilter& g) {
    const Composition c = CompositionOf(g.InnerShadow, g.Knockout, g.CompositeSource, g.OnTop);
    const double k = std::max(0.0, Fixed8ToDouble(g.Strength));
    auto [lit, shaded] = Sides(g.BlurX, g.BlurY, g.Passes, g.Angle, g.Distance);
    // The middle of the gradient where both sides are alike, its first ratio the highlight, its last the shadow.
    const std::string level = f.Arithmetic(lit, shaded, k / 2, -k / 2, 0.5);
    return Compose(f, in, f.MapAlpha(level, g.stops, color), c);
  }
  std::string operator()(const ConvolutionFilter& cf) {
    const size_t n = static_cast<size_t>(cf.MatrixX) * cf.MatrixY;
    if (n == 0 || n > kMaxKernel || cf.Matrix.size() != n) return in;
    std::string result = f.Open("feConvolveMatrix", in);
    f.AddCost(static_cast<double>(n) * DrawingCost::kConvolvePerWeight);
    f.Text(" order=\"" + std::to_string(cf.MatrixX) + " " + std::to_string(cf.MatrixY) + "\" kernelMatrix=\"");
    // SVG turns the kernel half round before it applies it; players apply it as stored.
    std::string kernel;
    for (size_t i = n; i-- > 0;) {
      const float v = FloatFromBits(cf.Matrix[i]);
      AppendFixed(kernel, std::isfinite(v) ? v : 0.0, 4);
      if (i > 0) kernel += ' ';
    }
    f.Text(kernel + "\"");
    const float divisor = FloatFromBits(cf.Divisor);
    f.Number("divisor", std::isfinite(divisor) && divisor != 0 ? divisor : 1.0);
    const float bias = FloatFromBits(cf.Bias);
    f.Number("bias", std::isfinite(bias) ? bias / 255.0 : 0.0);
    f.Text(std::string(" edgeMode=\"") + (cf.Clamp != 0 ? "duplicate" : "none") + "\" preserveAlpha=\"" +
           (cf.PreserveAlpha != 0 ? "true" : "false") + "\"/>\n");
    return result;
  }
  std::string operator()(const ColorMatrixFilter& m) {
    static constexpr float kIdentity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    bool identity = true;
    std::string values;
    for (size_t i = 0; i < 20; ++i) {
      float v = FloatFromBits(m.Matrix[i]);
      if (!std::isfinite(v)) v = 0;
      identity = identity && v == kIdentity[i];
      if (i > 0) values += ' ';
      // The offsets are in colour units, 0 to 255.
      AppendFixed(values, i % 5 == 4 ? v / 255.0 : v, 4);
    }
    if (identity) return in;
    std::string result = f.Open("feColorMatrix", in);
    f.Text(" type=\"matrix\" values=\"" + values + "\"/>\n");
    return result;
  }

  std::string Shadow(const Color& shadowColor, int32_t blurX, int32_t blurY, uint8_t passes, double dx, double dy,
                     int16_t strength, const Composition& c) {
    if (strength <= 0 && !c.knockout && !c.hide) return in;
    const std::string a = ShadowAlpha(f, in, c.inner, blurX, blurY, passes, dx, dy, strength);
    return Compose(f, in, f.Paint(a, color.Apply(shadowColor)), c);
  }
  // The blurred source moved away from the light (lit side first) and towards it.
  std::pair<std::string, std::string> Sides(int32_t blurX, int32_t blurY, uint8_t passes, int32_t angle,
                                            int32_t distance) {
    const auto [dx, dy] = Displacement(angle, distance);
    const std::string blurred = f.Blur(in, blurX, blurY, passes);
    return {f.Offset(blurred, dx, dy), f.Offset(blurred, -dx, -dy)};
  }
};

}  // namespace

double FilterReach(std::span<const Filter> filters) {
  double reach = 1;
  for (const Filter& filter : filters) {
    std::visit(
        [&reach](const auto& f) {
          using F = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<F, ConvolutionFilter>) {
            reach += std::max(f.MatrixX, f.MatrixY);
          } else if constexpr (!std::is_same_v<F, ColorMatrixFilter>) {
            reach += 3 * std::max(BlurDeviation(f.BlurX, f.Passes), BlurDeviation(f.BlurY, f.Passes));
            if constexpr (!std::is_same_v<F, BlurFilter> && !std::is_same_v<F, GlowFilter>) {
              reach += std::min(std::abs(Fixed16ToDouble(f.Distance)), 10000.0);
            }
          }
        },
        filter);
  }
  return reach;
}

std::string SurfaceFilterPrimitives(std::span<const Filter> filters, const ColorTransform& color, FilterCost* cost) {
  std::string primitives;
  FilterText text(primitives);
  std::string last = "SourceGraphic";
  for (const Filter& filter : filters) last = std::visit(Writer{text, color, last}, filter);
  if (last == "SourceGraphic") return {};
  // A filter that changed nothing after the one before it leaves that one's result as the output.
  if (text.Last() != last) {
    text.Open("feOffset", last);
    text.Text("/>\n");
  }
  if (cost != nullptr) *cost = {text.Cost(), text.Count()};
  return primitives;
}

}  // namespace korvan
