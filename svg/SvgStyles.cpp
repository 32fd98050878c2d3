/*
 * Writes the parts of SVG that describe paint: numbers, escaped text, colours, matrices, filters
 * and gradient definitions, each appended to a string the caller passes in. Coordinates held in
 * twips are scaled to output units and join the other decimal numbers in one formatting path, so
 * they share its treatment of non-finite values and negative zero. Colour transforms stay in
 * doubles while they are composed and become bytes when applied to a colour. A gradient definition
 * reports whether it wrote anything; on false, the caller takes a single solid colour instead.
 */
#include "svg/SvgStyles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvan {
namespace {

// The gradient square: +-16384 twips, in output units.
constexpr double kGradientHalf = 16384 * 0.05;

void AppendDouble(std::string& out, double value, int decimals) {
  // Fixed notation spells out every digit, so a value such as 1e300 does not fit in 64 characters;
  // to_chars then reports an error and "0" is written.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    out += "0";
    return;
  }
  std::string_view written(text, static_cast<size_t>(result.ptr - text));
  // A small negative value rounds to "-0.00": write it without its sign.
  if (written.front() == '-' && written.find_first_not_of("-0.") == std::string_view::npos) written.remove_prefix(1);
  out += written;
}

// The range tests come before the cast because converting a double that int cannot hold is
// undefined. The fraction is dropped, not rounded: 127.9 gives 127.
int Clamp255(double value) {
  if (!(value > 0)) return 0;  // NaN included
  if (value >= 255) return 255;
  return static_cast<int>(value);
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
  // to_chars would spell these values as "inf" or "nan", which an SVG number cannot be.
  if (!std::isfinite(value)) value = 0;
  AppendDouble(out, value, decimals);
}

void AppendTwips(std::string& out, double twips) { AppendFixed(out, twips * 0.05, 2); }

void AppendXmlText(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
    // be dropped as control characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      // XML 1.0 allows only tab, line feed and carriage return among the control characters.
      if (c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A whole, shortest-form UTF-8 sequence passes as it is; any other byte stands for itself in Latin-1.
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // The length test comes first so that a sequence cut off by the end of the text is turned down
    // before its missing bytes are read.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0);  // overlong, surrogates
    }
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // F0 followed by less than 0x90 is an overlong form, and F4 followed by 0x90 or more lies
      // beyond U+10FFFF.
      valid = !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second >= 0x90);
    }
    if (valid) {
      out.append(text.substr(i, length));
      // The loop's own ++i steps over the last byte of the sequence.
      i += length - 1;
    } else {
      // The byte's value becomes a two-byte code: 0xE9 is written as C3 A9. Only this byte is
      // consumed, so the next one is examined afresh.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

ColorTransform ColorTransform::From(const Cxform& cxform) {
  ColorTransform t;
  const int16_t mult[4] = {cxform.redMult, cxform.greenMult, cxform.blueMult, cxform.alphaMult};
  const int16_t add[4] = {cxform.redAdd, cxform.greenAdd, cxform.blueAdd, cxform.alphaAdd};
  for (int i = 0; i < 4; ++i) {
    // A term whose flag is off takes its neutral value, whatever its fields hold.
    t.mult[i] = cxform.hasMultTerms ? Fixed8ToDouble(mult[i]) : 1.0;
    t.add[i] = cxform.hasAddTerms ? add[i] : 0.0;
  }
  return t;
}

// Expanding (v * m1 + a1) * m2 + a2 gives the multiplier m1 * m2 and the add term a1 * m2 + a2.
// Nothing is clamped between the two: adding 100 and then -100 leaves 200 at 200, where clamping
// in between would give 155.
ColorTransform ColorTransform::Then(const ColorTransform& outer) const {
  ColorTransform t;
  for (int i = 0; i < 4; ++i) {
    t.mult[i] = mult[i] * outer.mult[i];
    t.add[i] = add[i] * outer.mult[i] + outer.add[i];
  }
  return t;
}

Color ColorTransform::Apply(const Color& color) const {
  const uint8_t in[4] = {color.red, color.green, color.blue, color.alpha};
  int outValues[4];
  for (int i = 0; i < 4; ++i) outValues[i] = Clamp255(in[i] * mult[i] + add[i]);
  return {static_cast<uint8_t>(outValues[0]), static_cast<uint8_t>(outValues[1]),
          static_cast<uint8_t>(outValues[2]), static_cast<uint8_t>(outValues[3])};
}

bool ColorTransform::IsIdentity() const {
  for (int i = 0; i < 4; ++i) {
    if (mult[i] != 1.0 || add[i] != 0.0) return false;
  }
  return true;
}

// The identity passes this test too, so a caller that wants to write nothing for it has to ask
// IsIdentity first.
bool ColorTransform::IsOpacityOnly() const {
  for (int i = 0; i < 3; ++i) {
    if (mult[i] != 1.0 || add[i] != 0.0) return false;
  }
  return add[3] == 0.0 && mult[3] >= 0.0;
}

double Affine::Magnification() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }

void AppendMatrixText(std::string& out, const Matrix& m) {
  out += "matrix(";
  for (int32_t v : {m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY}) {
    AppendFixed(out, Fixed16ToDouble(v), 6);
    out += ',';
  }
  AppendTwips(out, m.translateX);
  out += ',';
  AppendTwips(out, m.translateY);
  out += ')';
}

void AppendTransformAttribute(std::string& out, const Matrix& matrix) {
  out += " transform=\"";
  AppendMatrixText(out, matrix);
  out += '"';
}

// The corners must come in order, since x1 - x0 and y1 - y0 are written as they are and a negative
// size is invalid in SVG. Whole twips lose nothing in two decimals.
void AppendRectAttributes(std::string& out, double x0, double y0, double x1, double y1) {
  out += "x=\"";
  AppendTwips(out, x0);
  out += "\" y=\"";
  AppendTwips(out, y0);
  out += "\" width=\"";
  AppendTwips(out, x1 - x0);
  out += "\" height=\"";
  AppendTwips(out, y1 - y0);
  out += '"';
}

void AppendAffineAttribute(std::string& out, const Affine& m) {
  out += " transform=\"matrix(";
  for (double v : {m.a, m.b, m.c, m.d}) {
    AppendFixed(out, v, 6);
    out += ',';
  }
  AppendTwips(out, m.tx);
  out += ',';
  AppendTwips(out, m.ty);
  out += ")\"";
}

// The region is in output units, not twips as in AppendRectAttributes, and id is written
// unescaped. Without userSpaceOnUse the four numbers would be read as fractions of the bounding
// box.
void AppendFilterOpening(std::string& out, std::string_view id, double x, double y, double width, double height) {
  out += "<filter id=\"";
  out += id;
  out += "\" filterUnits=\"userSpaceOnUse\" x=\"";
  AppendFixed(out, x, 2);
  out += "\" y=\"";
  AppendFixed(out, y, 2);
  out += "\" width=\"";
  AppendFixed(out, width, 2);
  out += "\" height=\"";
  AppendFixed(out, height, 2);
  out += "\" color-interpolation-filters=\"sRGB\">\n";
}

void AppendColorTransformFilter(std::string& out, const ColorTransform& t, std::string_view id, double x,
                                double y, double width, double height) {
  AppendFilterOpening(out, id, x, y, width, height);
  out += "<feColorMatrix type=\"matrix\" values=\"";
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (column == row) {
        AppendFixed(out, t.mult[row], 4);
      } else {
        out += '0';
      }
      out += ',';
    }
    // The fifth column is a constant added to channels that run from 0 to 1, hence the division:
    // an add term of 51 is written as 0.2000.
    AppendFixed(out, t.add[row] / 255.0, 4);
    out += row < 3 ? " " : "";
  }
  out += "\" />\n</filter>\n";
}

void AppendColorHex(std::string& out, const Color& color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '#';
  for (uint8_t v : {color.red, color.green, color.blue}) {
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
}

void AppendOpacity(std::string& out, uint8_t alpha) { AppendFixed(out, alpha / 255.0, 3); }

// The colour is returned as recorded; unlike the stops of AppendGradientDefinition, it has not
// passed through a colour transform.
Color SolidGradientColor(const FillStyle& fill) {
  // A gradient without stops fills black, as the player fills it.
  if (fill.gradient.records.empty()) return Color{0, 0, 0, 255};
  return fill.gradient.records.back().color;
}

namespace {

double ToLinear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of ToLinear. Rounding rather than truncating brings a byte that goes through both
// back to itself.
uint8_t FromLinear(double c) {
  const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
}

// The colour a fraction t of the way from a to b in linear light (alpha straight).
Color LinearLightMix(const Color& a, const Color& b, double t) {
  // Halfway between black and white this gives 188, where mixing the bytes directly would give
  // 128.
  auto mix = [&](uint8_t x, uint8_t y) { return FromLinear(ToLinear(x) + (ToLinear(y) - ToLinear(x)) * t); };
  return Color{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue),
               static_cast<uint8_t>(std::lround(a.alpha + (b.alpha - a.alpha) * t))};
}

}  // namespace

bool AppendGradientDefinition(std::string& out, const FillStyle& fill, std::string_view id,
                              const ColorTransform& transform) {
  if (!IsGradientFill(fill.FillStyleType) || fill.gradient.records.empty()) return false;
  const Matrix& m = fill.GradientMatrix;
  const double det = Fixed16ToDouble(m.scaleX) * Fixed16ToDouble(m.scaleY) -
                     Fixed16ToDouble(m.rotateSkew0) * Fixed16ToDouble(m.rotateSkew1);
  // A determinant of zero squashes the square to a line. The smallest step a product of two 16.16
  // values can make is about 2.3e-10, so a tiny but usable matrix still passes.
  if (std::abs(det) < 1e-12) return false;
  const bool linear = fill.FillStyleType == 0x10;
  if (linear) {
    out += "<linearGradient id=\"";
    out += id;
    out += "\" gradientUnits=\"userSpaceOnUse\" x1=\"";
    AppendFixed(out, -kGradientHalf, 2);
    out += "\" y1=\"0\" x2=\"";
    AppendFixed(out, kGradientHalf, 2);
    out += "\" y2=\"0\"";
  } else {
    // A focal gradient's focal point lies on the x axis of its square, FocalPoint (8.8) of the radius from
    // the centre; viewers take a point on the circle itself as lying just inside it.
    const double focal = IsFocalGradientFill(fill.FillStyleType) ? std::clamp(fill.gradient.FocalPoint / 256.0, -1.0, 1.0) : 0;
    out += "<radialGradient id=\"";
    out += id;
    out += "\" gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"";
    AppendFixed(out, kGradientHalf, 2);
    out += "\" fx=\"";
    // With FocalPoint 128 the focus is at 409.19; at the full 256 it is at 818.38, just short of
    // the radius 819.20.
    AppendFixed(out, focal * kGradientHalf * 0.999, 2);
    out += "\" fy=\"0\"";
  }
  // Past its ends a gradient pads (0 and 3, which players take as pad), reflects (1) or repeats (2).
  if (fill.gradient.SpreadMode == 1) out += " spreadMethod=\"reflect\"";
  if (fill.gradient.SpreadMode == 2) out += " spreadMethod=\"repeat\"";
  out += " gradientTransform=\"";
  AppendMatrixText(out, m);
  out += "\">\n";
  // Past its last ratio a gradient shows the first stop at that ratio, as players build their colour ramp:
  // later stops at the same ratio would paint the padding in SVG and are left out.
  const auto& records = fill.gradient.records;
  // Ratios 0, 128, 255, 255 keep three stops. The test count > 1 keeps the index count - 2 in
  // range and leaves at least one stop.
  size_t count = records.size();
  while (count > 1 && records[count - 2].Ratio == records[count - 1].Ratio) --count;
  auto appendStop = [&](double offset, const Color& color) {
    out += "<stop offset=\"";
    AppendFixed(out, offset, 4);
    out += "\" stop-color=\"";
    AppendColorHex(out, color);
    out += "\" stop-opacity=\"";
    AppendOpacity(out, color.alpha);
    out += "\" />\n";
  };
  // Interpolation in linear RGB (mode 1) is written as stops between the stops, each colour computed in
  // linear light: viewers that ignore color-interpolation on gradients show it alike.
  const bool linearLight = fill.gradient.InterpolationMode == 1;
  for (size_t i = 0; i < count; ++i) {
    const GradientRecord& stop = records[i];
    // Two stops at the same ratio form a hard edge with no room between them, so nothing is
    // inserted there.
    if (linearLight && i > 0 && records[i - 1].Ratio < stop.Ratio) {
      constexpr int kSteps = 32;
      const GradientRecord& before = records[i - 1];
      // k runs from 1 to 31 because the recorded stops supply both ends: a two-stop gradient is
      // written with 33 stops. The mix is made from the recorded colours and transformed
      // afterwards, since the transform works on the 8-bit channel values, not on linear light.
      for (int k = 1; k < kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps;
        appendStop((before.Ratio + (stop.Ratio - before.Ratio) * t) / 255.0,
                   transform.Apply(LinearLightMix(before.color, stop.color, t)));
      }
    }
    appendStop(stop.Ratio / 255.0, transform.Apply(stop.color));
  }
  out += linear ? "</linearGradient>\n" : "</radialGradient>\n";
  return true;
}

}  // namespace korvan
