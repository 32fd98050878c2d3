#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {

// SVG text is built with "\n" line ends; whoever writes it to a file turns them into CR LF.

// Appends value with a fixed number of decimals ("%.*f"), never "-0".
void AppendFixed(std::string& out, double value, int decimals);
// Twips as output units (pixels) with two decimals: 1 twip is "0.05", -30 twips "-1.50".
void AppendTwips(std::string& out, double twips);
// Text as the content of an XML attribute or element: markup characters escaped, and bytes that are not
// valid UTF-8 read as Latin-1, so that the document stays well formed.
void AppendXmlText(std::string& out, std::string_view text);

// A colour transform as a player applies it: each channel times its multiplier plus its add term (in colour
// units), clamped to 0..255. Transforms nested in each other compose into one, without rounding between.
struct ColorTransform {
  double mult[4] = {1, 1, 1, 1};  // red, green, blue, alpha
  double add[4] = {0, 0, 0, 0};
  static ColorTransform From(const Cxform& cxform);
  // This transform applied first, then outer.
  ColorTransform Then(const ColorTransform& outer) const;
  Color Apply(const Color& color) const;
  bool IsIdentity() const;
  // Only the alpha channel changes, by a multiplier alone: an opacity.
  bool IsOpacityOnly() const;
};

// A 2-D affine map in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  // A MATRIX (translation in twips).
  static Affine From(const Matrix& m) {
    return {Fixed16ToDouble(m.scaleX), Fixed16ToDouble(m.rotateSkew0), Fixed16ToDouble(m.rotateSkew1),
            Fixed16ToDouble(m.scaleY), static_cast<double>(m.translateX), static_cast<double>(m.translateY)};
  }
  // This map applied after inner.
  Affine Of(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  double X(double x, double y) const { return a * x + c * y + tx; }
  double Y(double x, double y) const { return b * x + d * y + ty; }
  // The most a length grows: the longer of the images of the two unit vectors.
  double Magnification() const;
};

// " transform=\"matrix(a,b,c,d,e,f)\"": a = scaleX, b = rotateSkew0, c = rotateSkew1, d = scaleY, each
// 16.16 value to six decimals (three would move a shape scaled to a few hundredths by pixels), e and f
// the translation in output units.
void AppendTransformAttribute(std::string& out, const Matrix& matrix);
// The same matrix as "matrix(...)" text alone.
void AppendMatrixText(std::string& out, const Matrix& matrix);
// The x, y, width and height attributes of a rectangle from (x0, y0) to (x1, y1) twips, in output units.
void AppendRectAttributes(std::string& out, double x0, double y0, double x1, double y1);
// " transform=\"matrix(...)\"" of a map whose translation is in twips, written in output units.
void AppendAffineAttribute(std::string& out, const Affine& m);

// The opening tag of a filter element over the region (x, y, width, height) of the user space of the
// element that uses it, computed in sRGB; the caller writes its primitives and "</filter>".
void AppendFilterOpening(std::string& out, std::string_view id, double x, double y, double width, double height);

// A filter that applies a colour transform: the multipliers on the diagonal and the add terms / 255 in the
// last column, computed in sRGB (the default linearRGB would change every colour). The region, in the user
// space of the element that uses it, is given so that thin or empty bounding boxes do not clip it.
void AppendColorTransformFilter(std::string& out, const ColorTransform& transform, std::string_view id,
                                double x, double y, double width, double height);

// "#RRGGBB" and the alpha as an opacity with three decimals.
void AppendColorHex(std::string& out, const Color& color);
void AppendOpacity(std::string& out, uint8_t alpha);

// A linear (0x10), radial (0x12) or focal radial (0x13) gradient definition with the given id, in the user
// space of the shape that uses it: the gradient square of +-16384 twips mapped by the fill's GradientMatrix;
// stops at Ratio / 255 in full 8-bit colours, each passed through transform; the spread mode as
// spreadMethod, the focal point as fx, linear-RGB interpolation as stops computed in linear light. Returns false, writing nothing, for
// other fill types and for gradients that cannot be drawn as such (no stops, a matrix that flattens the
// square): the caller paints those with SolidGradientColor.
bool AppendGradientDefinition(std::string& out, const FillStyle& fill, std::string_view id,
                              const ColorTransform& transform);
// The colour a gradient that cannot be drawn shows: its last stop (opaque black without stops).
Color SolidGradientColor(const FillStyle& fill);

}  // namespace korvan
