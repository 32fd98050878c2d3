#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/BitBuffer.h"

namespace korvan {

// Equality of the bit-field records compares what they hold, not the widths they were stored with: a
// writer picks the narrowest width anew, so a record saved and read again compares equal.

// Coordinates in twips (1/20 pixel).
struct Rect {
  uint8_t nBits = 0;  // width of each field as read
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;
  bool operator==(const Rect& o) const {
    return xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax;
  }
};

// Scale and rotate-skew in signed 16.16 fixed point (65536 = 1.0); translation in twips.
struct Matrix {
  int32_t scaleX = 65536;
  int32_t scaleY = 65536;
  int32_t rotateSkew0 = 0;
  int32_t rotateSkew1 = 0;
  int32_t translateX = 0;
  int32_t translateY = 0;
  uint8_t hasScale = 0;
  uint8_t nScaleBits = 0;
  uint8_t hasRotate = 0;
  uint8_t nRotateBits = 0;
  uint8_t nTranslateBits = 0;
  bool operator==(const Matrix& o) const {
    return hasScale == o.hasScale && scaleX == o.scaleX && scaleY == o.scaleY && hasRotate == o.hasRotate &&
           rotateSkew0 == o.rotateSkew0 && rotateSkew1 == o.rotateSkew1 && translateX == o.translateX &&
           translateY == o.translateY;
  }
};

// One record for both the plain and the with-alpha form; the tag decides which form is in the file.
// Multipliers in signed 8.8 fixed point (256 = 1.0), add terms in colour units. Every term is at most 15
// bits wide in the file.
struct Cxform {
  uint8_t hasAddTerms = 0;
  uint8_t hasMultTerms = 0;
  uint8_t nBits = 0;
  int16_t redMult = 0;
  int16_t greenMult = 0;
  int16_t blueMult = 0;
  int16_t alphaMult = 0;
  int16_t redAdd = 0;
  int16_t greenAdd = 0;
  int16_t blueAdd = 0;
  int16_t alphaAdd = 0;
  bool operator==(const Cxform& o) const {
    return hasAddTerms == o.hasAddTerms && hasMultTerms == o.hasMultTerms && redMult == o.redMult &&
           greenMult == o.greenMult && blueMult == o.blueMult && alphaMult == o.alphaMult && redAdd == o.redAdd &&
           greenAdd == o.greenAdd && blueAdd == o.blueAdd && alphaAdd == o.alphaAdd;
  }
};

struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

// Readers fill the record and return the bytes consumed (byte index after minus byte index before);
// writers return the bytes produced the same way and pick the narrowest widths anew (the widths held in a
// record describe how it was read). The bit-field records end aligned.
//
// A value beyond what its width field can state (RECT and MATRIX: -2^30 .. 2^30-1; CXFORM terms:
// -2^14 .. 2^14-1) cannot be written as it stands: the writers clamp it to the nearest value that can,
// so the fields that follow never shift.
size_t ReadRect(BitBuffer& in, Rect& rect);
size_t WriteRect(BitBuffer& out, const Rect& rect);
// The same, in the width given when the four values read back from it unchanged, in the narrowest one
// otherwise: a record written in the width it was read with keeps its bytes.
size_t WriteRectInWidth(BitBuffer& out, const Rect& rect, uint8_t width);
size_t ReadMatrix(BitBuffer& in, Matrix& matrix);
size_t WriteMatrix(BitBuffer& out, const Matrix& matrix);
size_t ReadCxform(BitBuffer& in, Cxform& cxform, bool withAlpha);
size_t WriteCxform(BitBuffer& out, const Cxform& cxform, bool withAlpha);
size_t ReadColor(BitBuffer& in, Color& color, bool withAlpha);
size_t WriteColor(BitBuffer& out, const Color& color, bool withAlpha);

inline double TwipsToPixels(int32_t twips) { return twips / 20.0; }
// The format's FLOAT and FLOAT16 fields are kept as their bits, so that a record compares equal to itself
// whatever they hold (a NaN included) and is written back bit for bit.
inline float FloatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
double HalfFloatToDouble(uint16_t bits);
inline double Fixed16ToDouble(int32_t value) { return value / 65536.0; }
inline double Fixed8ToDouble(int32_t value) { return value / 256.0; }

}  // namespace korvan
