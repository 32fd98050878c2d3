/*
 * Converts rectangles, matrices, colour transforms and colours between their packed form and the
 * structs, and half floats to doubles. The bit-field writers clamp values to what the width field
 * can state, take one width that holds a whole group, then write that width followed by the
 * group's fields. The readers take the same parts in the same order, so any change to one side
 * needs its mirror on the other. The only state between calls is the cursor of the BitBuffer
 * passed in.
 */
#include "core/Records.h"

#include <cmath>

#include <algorithm>
#include <initializer_list>

namespace korvan {
namespace {

constexpr int32_t kMaxCoordinate = (1 << 30) - 1;  // 31-bit fields: the most a 5-bit width can state
constexpr int32_t kMaxCxformTerm = (1 << 14) - 1;   // 15-bit fields: the most a 4-bit width can state

// A signed field reaches one further below zero than above it, hence the extra -1: with 16383 the
// range is -16384 to 16383.
int32_t ClampTo(int32_t value, int32_t maxMagnitude) {
  return std::clamp(value, -maxMagnitude - 1, maxMagnitude);
}

// The fields of a group share one width, so the most demanding value sets it: for -1 and 256 the
// needs are 2 and 10 bits, and both are written in 10.
uint8_t WidestOf(std::initializer_list<int32_t> values) {
  uint8_t widest = 0;
  for (int32_t v : values) widest = std::max(widest, SignedBitsNeeded(v));
  return widest;
}

// Writes values in one common width computed from them; returns that width.
uint8_t WriteSignedFields(BitBuffer& out, std::initializer_list<int32_t> values, unsigned widthBits) {
  // Callers clamp first, so that the width itself fits in widthBits. An unclamped 2^30 would need
  // 32 bits, which a 5-bit width field cannot hold, and a reader would then split the following
  // fields wrongly.
  const uint8_t width = WidestOf(values);
  out.WriteBits(width, widthBits);
  for (int32_t v : values) out.WriteSignedBits(v, width);
  return width;
}

}  // namespace

size_t ReadRect(BitBuffer& in, Rect& rect) {
  const size_t before = in.BytePos();
  rect.nBits = static_cast<uint8_t>(in.ReadBits(5));
  rect.xMin = in.ReadSignedBits(rect.nBits);
  rect.xMax = in.ReadSignedBits(rect.nBits);
  rect.yMin = in.ReadSignedBits(rect.nBits);
  rect.yMax = in.ReadSignedBits(rect.nBits);
  // Padding up to the byte boundary counts as consumed: at width 15 the record has 5 + 4 * 15 = 65
  // bits and takes 9 bytes.
  return in.AlignToByte() - before;
}

size_t WriteRect(BitBuffer& out, const Rect& rect) {
  const size_t before = out.BytePos();
  WriteSignedFields(out,
                                 {ClampTo(rect.xMin, kMaxCoordinate), ClampTo(rect.xMax, kMaxCoordinate),
                                  ClampTo(rect.yMin, kMaxCoordinate), ClampTo(rect.yMax, kMaxCoordinate)},
                                 5);
  return out.AlignToByte() - before;
}

size_t WriteRectInWidth(BitBuffer& out, const Rect& rect, uint8_t width) {
  // ReadRect reads a 1-bit field as 0 or 1, a wider one sign-extended.
  auto fits = [width](int32_t v) {
    // At width 0 no field bits are stored, so only zeros can be represented.
    if (width == 0) return v == 0;
    if (width == 1) return v == 0 || v == 1;
    // Two's complement range of the width: 8 bits give half = 128, so -128 to 127 fit.
    const int64_t half = int64_t{1} << (width - 1);
    return v >= -half && v < half;
  };
  // The width test must come first: it keeps the shift inside fits in range, and a width above 31
  // could not be stated in 5 bits anyway. The fallback also clamps coordinates that are too large
  // for any width.
  if (width > 31 || !fits(rect.xMin) || !fits(rect.xMax) || !fits(rect.yMin) || !fits(rect.yMax)) {
    return WriteRect(out, rect);
  }
  const size_t before = out.BytePos();
  out.WriteBits(width, 5);
  for (int32_t v : {rect.xMin, rect.xMax, rect.yMin, rect.yMax}) out.WriteSignedBits(v, width);
  return out.AlignToByte() - before;
}

size_t ReadMatrix(BitBuffer& in, Matrix& matrix) {
  const size_t before = in.BytePos();
  // The reset gives groups absent from the data their neutral values, a scale of 65536 and no
  // rotation, and keeps nothing from an earlier use of the struct.
  matrix = Matrix{};
  matrix.hasScale = static_cast<uint8_t>(in.ReadBits(1));
  if (matrix.hasScale) {
    matrix.nScaleBits = static_cast<uint8_t>(in.ReadBits(5));
    // The Ext variant matters for 1-bit fields: a set bit reads as -1 here, where ReadSignedBits
    // would give 1.
    matrix.scaleX = in.ReadSignedBitsExt(matrix.nScaleBits);
    matrix.scaleY = in.ReadSignedBitsExt(matrix.nScaleBits);
  }
  matrix.hasRotate = static_cast<uint8_t>(in.ReadBits(1));
  if (matrix.hasRotate) {
    matrix.nRotateBits = static_cast<uint8_t>(in.ReadBits(5));
    matrix.rotateSkew0 = in.ReadSignedBitsExt(matrix.nRotateBits);
    matrix.rotateSkew1 = in.ReadSignedBitsExt(matrix.nRotateBits);
  }
  // Unlike scale and rotation, a 1-bit translate field reads 0 or 1.
  matrix.nTranslateBits = static_cast<uint8_t>(in.ReadBits(5));
  matrix.translateX = in.ReadSignedBits(matrix.nTranslateBits);
  matrix.translateY = in.ReadSignedBits(matrix.nTranslateBits);
  return in.AlignToByte() - before;
}

size_t WriteMatrix(BitBuffer& out, const Matrix& matrix) {
  const size_t before = out.BytePos();
  out.WriteBits(matrix.hasScale ? 1 : 0, 1);
  // The flag decides, not the values: a scale held while hasScale is 0 is dropped and reads back
  // as 65536.
  if (matrix.hasScale) {
    WriteSignedFields(
        out, {ClampTo(matrix.scaleX, kMaxCoordinate), ClampTo(matrix.scaleY, kMaxCoordinate)}, 5);
  }
  out.WriteBits(matrix.hasRotate ? 1 : 0, 1);
  if (matrix.hasRotate) {
    WriteSignedFields(
        out, {ClampTo(matrix.rotateSkew0, kMaxCoordinate), ClampTo(matrix.rotateSkew1, kMaxCoordinate)}, 5);
  }
  // Translation has no flag and is written for every matrix. With neither scale nor rotation, a
  // translation of 100, 0 needs 8-bit fields: 1 + 1 + 5 + 16 = 23 bits, padded to 3 bytes.
  WriteSignedFields(
      out, {ClampTo(matrix.translateX, kMaxCoordinate), ClampTo(matrix.translateY, kMaxCoordinate)}, 5);
  return out.AlignToByte() - before;
}

size_t ReadCxform(BitBuffer& in, Cxform& cxform, bool withAlpha) {
  const size_t before = in.BytePos();
  cxform = Cxform{};
  cxform.hasAddTerms = static_cast<uint8_t>(in.ReadBits(1));
  cxform.hasMultTerms = static_cast<uint8_t>(in.ReadBits(1));
  cxform.nBits = static_cast<uint8_t>(in.ReadBits(4));
  // The struct's own default for multipliers is 0, which would turn everything black, so a record
  // without multipliers gets 1.0 here. alphaMult also stays 256 when the form has no alpha.
  cxform.redMult = cxform.greenMult = cxform.blueMult = cxform.alphaMult = 256;
  // The add flag comes first in the header, but the multiplier terms come before the add terms.
  // The 4-bit width allows at most 15 bits, so the casts to int16_t lose nothing.
  if (cxform.hasMultTerms) {
    cxform.redMult = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    cxform.greenMult = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    cxform.blueMult = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    if (withAlpha) cxform.alphaMult = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
  }
  if (cxform.hasAddTerms) {
    cxform.redAdd = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    cxform.greenAdd = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    cxform.blueAdd = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
    if (withAlpha) cxform.alphaAdd = static_cast<int16_t>(in.ReadSignedBits(cxform.nBits));
  }
  return in.AlignToByte() - before;
}

size_t WriteCxform(BitBuffer& out, const Cxform& cxform, bool withAlpha) {
  const size_t before = out.BytePos();
  const int32_t mult[4] = {ClampTo(cxform.redMult, kMaxCxformTerm), ClampTo(cxform.greenMult, kMaxCxformTerm),
                           ClampTo(cxform.blueMult, kMaxCxformTerm), ClampTo(cxform.alphaMult, kMaxCxformTerm)};
  const int32_t add[4] = {ClampTo(cxform.redAdd, kMaxCxformTerm), ClampTo(cxform.greenAdd, kMaxCxformTerm),
                          ClampTo(cxform.blueAdd, kMaxCxformTerm), ClampTo(cxform.alphaAdd, kMaxCxformTerm)};
  // The width covers all eight terms, whatever the flags and the form: a record without multipliers
  // still holds 256 in them and is written at least 10 bits wide.
  const uint8_t width = WidestOf({mult[0], mult[1], mult[2], mult[3], add[0], add[1], add[2], add[3]});
  out.WriteBits(cxform.hasAddTerms ? 1 : 0, 1);
  out.WriteBits(cxform.hasMultTerms ? 1 : 0, 1);
  out.WriteBits(width, 4);
  // Without alpha the fourth terms are left out, though they still counted towards the width. With
  // multipliers of 256, zero add terms and only hasMultTerms set, this gives 6 + 3 * 10 = 36 bits,
  // or 5 bytes.
  const int termCount = withAlpha ? 4 : 3;
  if (cxform.hasMultTerms) {
    for (int i = 0; i < termCount; ++i) out.WriteSignedBits(mult[i], width);
  }
  if (cxform.hasAddTerms) {
    for (int i = 0; i < termCount; ++i) out.WriteSignedBits(add[i], width);
  }
  return out.AlignToByte() - before;
}

// ReadU8 aligns the cursor before reading. The result is the fixed size of the form, whatever the
// cursor moved, and a form without alpha reads as opaque.
size_t ReadColor(BitBuffer& in, Color& color, bool withAlpha) {
  color.red = in.ReadU8();
  color.green = in.ReadU8();
  color.blue = in.ReadU8();
  color.alpha = withAlpha ? in.ReadU8() : 255;
  return withAlpha ? 4 : 3;
}

size_t WriteColor(BitBuffer& out, const Color& color, bool withAlpha) {
  out.WriteU8(color.red);
  out.WriteU8(color.green);
  out.WriteU8(color.blue);
  if (withAlpha) out.WriteU8(color.alpha);
  return withAlpha ? 4 : 3;
}

// Splits the 16 bits into a sign, 5 exponent bits and 10 fraction bits. Every finite half float is
// exact in a double.
double HalfFloatToDouble(uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & 0x3FF;
  const double sign = (bits & 0x8000) != 0 ? -1.0 : 1.0;
  // The sign is multiplied in, so 0x8000 yields -0.0.
  if (exponent == 0) return sign * std::ldexp(fraction, -24);  // zero and subnormals
  if (exponent == 31) return fraction == 0 ? sign * HUGE_VAL : NAN;
  // Adding 1024 restores the implicit leading one, and 25 is the exponent bias 15 plus the 10
  // fraction bits. For 0xC100 the exponent is 16 and the fraction 256: -(1280 * 2^-9) = -2.5.
  return sign * std::ldexp(fraction + 1024, exponent - 25);
}

}  // namespace korvan
