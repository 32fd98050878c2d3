#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/BitBuffer.h"
#include "core/Records.h"

namespace korvan {

// The surface filters of a PLACEOBJECT3. Values keep their stored form: FIXED fields (blur, angle,
// distance) as signed 16.16 (Fixed16ToDouble), FIXED8 strengths as signed 8.8 (Fixed8ToDouble), FLOAT
// fields as their bits (FloatFromBits). Angles are in radians, distances and blurs in pixels. Passes is
// the number of times a blur is applied.

struct DropShadowFilter {
  Color DropShadowColor;  // RGBA
  int32_t BlurX = 0;
  int32_t BlurY = 0;
  int32_t Angle = 0;
  int32_t Distance = 0;
  int16_t Strength = 0;
  uint8_t InnerShadow = 0;
  uint8_t Knockout = 0;
  uint8_t CompositeSource = 0;
  uint8_t Passes = 0;  // 5 bits
  bool operator==(const DropShadowFilter&) const = default;
};

struct BlurFilter {
  int32_t BlurX = 0;
  int32_t BlurY = 0;
  uint8_t Passes = 0;    // 5 bits
  uint8_t Reserved = 0;  // 3 bits
  bool operator==(const BlurFilter&) const = default;
};

struct GlowFilter {
  Color GlowColor;  // RGBA
  int32_t BlurX = 0;
  int32_t BlurY = 0;
  int16_t Strength = 0;
  uint8_t InnerGlow = 0;
  uint8_t Knockout = 0;
  uint8_t CompositeSource = 0;
  uint8_t Passes = 0;  // 5 bits
  bool operator==(const GlowFilter&) const = default;
};

// Players read the highlight colour first, then the shadow colour.
struct BevelFilter {
  Color HighlightColor;  // RGBA
  Color ShadowColor;
  int32_t BlurX = 0;
  int32_t BlurY = 0;
  int32_t Angle = 0;
  int32_t Distance = 0;
  int16_t Strength = 0;
  uint8_t InnerShadow = 0;
  uint8_t Knockout = 0;
  uint8_t CompositeSource = 0;
  uint8_t OnTop = 0;
  uint8_t Passes = 0;  // 4 bits
  bool operator==(const BevelFilter&) const = default;
};

struct GradientFilterStop {
  Color color;  // RGBA
  uint8_t ratio = 0;
  bool operator==(const GradientFilterStop&) const = default;
};

// The gradient glow and the gradient bevel share their layout: NumColors colours, then as many ratios.
struct GradientFilter {
  uint8_t NumColors = 0;  // as read
  std::vector<GradientFilterStop> stops;
  int32_t BlurX = 0;
  int32_t BlurY = 0;
  int32_t Angle = 0;
  int32_t Distance = 0;
  int16_t Strength = 0;
  uint8_t InnerShadow = 0;
  uint8_t Knockout = 0;
  uint8_t CompositeSource = 0;
  uint8_t OnTop = 0;
  uint8_t Passes = 0;  // 4 bits
  bool operator==(const GradientFilter& o) const {
    return stops == o.stops && BlurX == o.BlurX && BlurY == o.BlurY && Angle == o.Angle &&
           Distance == o.Distance && Strength == o.Strength && InnerShadow == o.InnerShadow &&
           Knockout == o.Knockout && CompositeSource == o.CompositeSource && OnTop == o.OnTop && Passes == o.Passes;
  }
};
struct GradientGlowFilter : GradientFilter {
  bool operator==(const GradientGlowFilter&) const = default;
};
struct GradientBevelFilter : GradientFilter {
  bool operator==(const GradientBevelFilter&) const = default;
};

struct ConvolutionFilter {
  uint8_t MatrixX = 0;
  uint8_t MatrixY = 0;
  uint32_t Divisor = 0;  // FLOAT bits
  uint32_t Bias = 0;
  std::vector<uint32_t> Matrix;  // MatrixX x MatrixY FLOAT bits, row by row
  Color DefaultColor;            // RGBA
  uint8_t Reserved = 0;          // 6 bits
  uint8_t Clamp = 0;
  uint8_t PreserveAlpha = 0;
  bool operator==(const ConvolutionFilter&) const = default;
};

// A 4 x 5 matrix (FLOAT bits, row by row) applied to red, green, blue, alpha and an offset.
struct ColorMatrixFilter {
  std::array<uint32_t, 20> Matrix{};
  bool operator==(const ColorMatrixFilter&) const = default;
};

// The alternative's index is the FilterID of the file: 0 drop shadow ... 7 gradient bevel.
using Filter = std::variant<DropShadowFilter, BlurFilter, GlowFilter, BevelFilter, GradientGlowFilter,
                            ConvolutionFilter, ColorMatrixFilter, GradientBevelFilter>;

// "drop shadow", "blur", "glow", "bevel", "gradient glow", "convolution", "color matrix", "gradient bevel".
const char* FilterName(const Filter& filter);

// FILTERLIST: a count byte and that many filters. An unknown filter id stops the list and marks the buffer,
// as a damaged body does.
void ReadFilterList(BitBuffer& in, std::vector<Filter>& filters);
void WriteFilterList(const std::vector<Filter>& filters, BitBuffer& out);

}  // namespace korvan
