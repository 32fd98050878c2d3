/*
 * Checks the bit-level readers and writers for rectangles, matrices, colour transforms and colours
 * against bytes worked out by hand. ReadFrom decodes bytes into a new record and WriteOut encodes
 * a record into new bytes, so a test can go one way, compare both directions against the same
 * bytes, or chain the two into a round trip. Each call builds its own BitBuffer, so nothing
 * carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/Records.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;

// Bytes below are derived by hand from the record layouts; the bit groups are spelled out in comments.

template <class Record, class Reader>
Record ReadFrom(const std::vector<uint8_t>& bytes, Reader read, size_t* consumed = nullptr) {
  BitBuffer in;
  in.Init(bytes.size(), bytes.data());
  // Value-initialised, so a field the reader leaves alone holds its default rather than garbage.
  Record record{};
  const size_t n = read(in, record);
  if (consumed != nullptr) *consumed = n;
  // The reader may not ask for more bits than the bytes hold.
  EXPECT_FALSE(in.overrun());
  return record;
}

// The record is taken by value: some writers take it by non-const reference, and the copy lets
// constant table entries be passed and stay unchanged.
template <class Record, class Writer>
std::vector<uint8_t> WriteOut(Record record, Writer write) {
  BitBuffer out;
  out.Init(0);
  write(out, record);
  std::vector<uint8_t> bytes;
  out.FlushTo(bytes);
  return bytes;
}

// 11000 lies between 2^13 and 2^14, so it needs 14 bits plus a sign bit, hence the width of 15.
// The whole record is 5 + 4 x 15 = 65 bits, padded to 72, which is the nine bytes `consumed` must
// report.
TEST(Records, RectBothDirections) {
  struct Case {
    const char* name;
    const char* hex;
    Rect rect;
  };
  const Case cases[] = {
      // 01111 | 0 (15 bits) | 11000 (15) | 0 (15) | 8000 (15) | pad: a 550 x 400 pixel frame in 9 bytes
      {"550x400", "78 00 05 5f 00 00 0f a0 00", {15, 0, 11000, 0, 8000}},
      {"all zero", "00", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    size_t consumed = 0;
    const Rect read = ReadFrom<Rect>(Hex(c.hex), ReadRect, &consumed);
    EXPECT_EQ(read, c.rect) << c.name;
    EXPECT_EQ(read.nBits, c.rect.nBits) << c.name;
    EXPECT_EQ(consumed, Hex(c.hex).size()) << c.name;
    EXPECT_EQ(WriteOut(c.rect, WriteRect), Hex(c.hex)) << c.name;
  }
}

// Sign extension would turn each single 1 bit into -1; a rectangle must read it as 1.
TEST(Records, RectOfWidthOneIsNotSignExtended) {
  const Rect rect = ReadFrom<Rect>(Hex("0f 80"), ReadRect);  // 00001 | 1 1 1 1
  EXPECT_EQ(rect, (Rect{1, 1, 1, 1, 1}));
}

// Widths are the smallest signed ones: 65536 is 2^16 and takes 18 bits, -40 is below the six-bit
// minimum of -32 and takes 7. The scaled case never sets its scale, so it also relies on a default
// Matrix holding 1.0.
TEST(Records, MatrixBothDirections) {
  struct Case {
    const char* name;
    const char* hex;
    Matrix matrix;
  };
  Matrix identity;
  Matrix scaled;
  scaled.hasScale = 1;
  scaled.nScaleBits = 18;
  scaled.nTranslateBits = 7;
  scaled.translateX = 20;
  scaled.translateY = -40;
  Matrix rotated;
  rotated.hasRotate = 1;
  rotated.nRotateBits = 2;
  rotated.rotateSkew0 = 1;
  rotated.rotateSkew1 = -1;
  const Case cases[] = {
      // 0 (no scale) | 0 (no rotate) | 00000 (translate width 0) | pad
      {"identity", "00", identity},
      // 1 | 10010 | 65536 (18) x2 | 0 | 00111 | 0010100 | 1011000: a scale of 1.0 is written when flagged
      {"scale and translate", "c9 00 00 40 00 07 29 60", scaled},
      // 0 | 1 | 00010 | 01 | 11 | 00000
      {"rotate", "44 e0", rotated},
  };
  for (const Case& c : cases) {
    const Matrix read = ReadFrom<Matrix>(Hex(c.hex), ReadMatrix);
    EXPECT_EQ(read, c.matrix) << c.name;
    EXPECT_EQ(read.nScaleBits, c.matrix.nScaleBits) << c.name;
    EXPECT_EQ(read.nRotateBits, c.matrix.nRotateBits) << c.name;
    EXPECT_EQ(read.nTranslateBits, c.matrix.nTranslateBits) << c.name;
    EXPECT_EQ(WriteOut(c.matrix, WriteMatrix), Hex(c.hex)) << c.name;
  }
}

// The same single 1 bit means -1 as a scale but 1 as a translation, so the two groups can't share
// one way of reading.
TEST(Records, MatrixScaleOfWidthOneIsSignExtendedButTranslateIsNot) {
  // 1 | 00001 | 1 | 1 | 0 | 00001 | 1 | 1
  const Matrix m = ReadFrom<Matrix>(Hex("87 07"), ReadMatrix);
  EXPECT_EQ(m.scaleX, -1);
  EXPECT_EQ(m.scaleY, -1);
  EXPECT_EQ(m.translateX, 1);
  EXPECT_EQ(m.translateY, 1);
}

TEST(Records, CxformPlainKeepsAlphaMultiplierAndCountsItInTheWidth) {
  // 0 (no add) | 1 (mult) | 1001 | 128 (9 bits) x3
  Cxform cx = ReadFrom<Cxform>(Hex("65 00 80 40 00"), [](BitBuffer& b, Cxform& c) { return ReadCxform(b, c, false); });
  EXPECT_EQ(cx.redMult, 128);
  EXPECT_EQ(cx.blueMult, 128);
  // No alpha is in these bytes, yet it must come out as 256, the neutral multiplier.
  EXPECT_EQ(cx.alphaMult, 256);
  EXPECT_EQ(cx.redAdd, 0);
  // Written back 10 bits wide: the alpha multiplier of 256 counts although it is not written.
  EXPECT_EQ(WriteOut(cx, [](BitBuffer& b, Cxform& c) { return WriteCxform(b, c, false); }), Hex("68 80 20 08 00"));
}

// -255 alone would fit in nine signed bits. The width is ten because the multipliers of 256 count
// here too, although the flag for them is clear and they aren't written.
TEST(Records, CxformWithAlphaAddTerm) {
  Cxform cx;
  cx.hasAddTerms = 1;
  cx.redMult = cx.greenMult = cx.blueMult = cx.alphaMult = 256;
  cx.alphaAdd = -255;
  // 1 | 0 | 1010 | 0 0 0 -255, each 10 bits
  const std::vector<uint8_t> bytes = WriteOut(cx, [](BitBuffer& b, Cxform& c) { return WriteCxform(b, c, true); });
  EXPECT_EQ(bytes, Hex("a8 00 00 00 0c 04"));
  const Cxform back = ReadFrom<Cxform>(bytes, [](BitBuffer& b, Cxform& c) { return ReadCxform(b, c, true); });
  EXPECT_EQ(back.alphaAdd, -255);
  EXPECT_EQ(back.nBits, 10);
}

// The width field has five bits, so 31 is the largest width and the signed range ends at -2^30 and
// 2^30 - 1. INT32_MIN and INT32_MAX must land on those ends rather than lose their top bits.
TEST(Records, WritersClampValuesTheirWidthCannotHold) {
  Rect huge{0, INT32_MIN, INT32_MAX, 0, 0};
  BitBuffer out;
  out.Init(0);
  WriteRect(out, huge);
  std::vector<uint8_t> bytes;
  out.FlushTo(bytes);
  EXPECT_EQ(bytes.at(0) >> 3, 31);  // the width written
  const Rect back = ReadFrom<Rect>(bytes, ReadRect);
  EXPECT_EQ(back.xMin, -(1 << 30));
  EXPECT_EQ(back.xMax, (1 << 30) - 1);
}

// Without the alpha flag a colour is three bytes and reads as opaque, 255. Writing without the
// flag drops even an alpha of 0x40.
TEST(Records, Colors) {
  const Color rgb = ReadFrom<Color>(Hex("10 20 30"), [](BitBuffer& b, Color& c) { return ReadColor(b, c, false); });
  EXPECT_EQ(rgb, (Color{0x10, 0x20, 0x30, 255}));
  const Color rgba = ReadFrom<Color>(Hex("10 20 30 40"), [](BitBuffer& b, Color& c) { return ReadColor(b, c, true); });
  EXPECT_EQ(rgba.alpha, 0x40);
  EXPECT_EQ(WriteOut(rgba, [](BitBuffer& b, Color& c) { return WriteColor(b, c, false); }), Hex("10 20 30"));
}

}  // namespace
}  // namespace korvan
