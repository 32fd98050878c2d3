/*
 * Pins down how BitBuffer reads, writes, aligns and fails, which the tag readers and writers build
 * on. Most tests lay out a few bytes as hex, run reads over them and check both the values and
 * where the cursor stops. The writing tests go the other way and compare the flushed bytes. The
 * later tests cover the edges: what a read yields when the data runs out, how a temporary limit
 * narrows it, and when the overrun mark is set.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/BitBuffer.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;

BitBuffer Over(const std::vector<uint8_t>& bytes) {
  BitBuffer b;
  b.Init(bytes.size(), bytes.data());
  return b;
}

std::vector<uint8_t> Flushed(const BitBuffer& b) {
  std::vector<uint8_t> out;
  b.FlushTo(out);
  return out;
}

TEST(BitBuffer, ReadsFieldsMostSignificantBitFirst) {
  BitBuffer b = Over(Hex("a5 0f"));  // 10100 101 | 00001111
  EXPECT_EQ(b.ReadBits(5), 20u);
  EXPECT_EQ(b.ReadBits(3), 5u);
  EXPECT_EQ(b.ReadU8(), 0x0F);
  EXPECT_FALSE(b.overrun());
}

TEST(BitBuffer, FieldsCrossingByteBoundaries) {
  BitBuffer b = Over(Hex("12 34 56 78 9a bc"));
  // Moves the cursor half a byte, so that the next read takes the hex digits 2 to 9. Those 32 bits
  // touch 40 bits of storage, more than a 32-bit accumulator could hold at once.
  b.ReadBits(4);
  EXPECT_EQ(b.ReadBits(32), 0x23456789u);  // spans five bytes
  EXPECT_EQ(b.ReadBits(12), 0xABCu);
}

TEST(BitBuffer, WidthZeroReadsAndWritesNothing) {
  BitBuffer b = Over(Hex("ff"));
  EXPECT_EQ(b.ReadBits(0), 0u);
  EXPECT_EQ(b.bitPos(), 0u);
  BitBuffer w;
  w.Init(1);
  // All bits of the value are set, so a writer that let even one through would change the byte
  // checked below.
  w.WriteBits(0xFFFFFFFF, 0);
  EXPECT_EQ(w.bitPos(), 0u);
  EXPECT_EQ(w.data()[0], 0);
}

TEST(BitBuffer, SignedReadsAtEveryWidth) {
  struct Case {
    const char* bytes;
    unsigned width;
    int32_t plain;
    int32_t extended;
  };
  const Case cases[] = {
      {"80", 1, 1, -1},       // a 1-bit field is only sign-extended by the Ext read
      {"00", 1, 0, 0},
      {"80", 5, -16, -16},    // 10000
      {"40", 2, 1, 1},        // 01
      {"c0", 2, -1, -1},      // 11
      {"ff ff ff ff", 32, -1, -1},
      {"7f ff ff ff", 32, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  // Each read gets its own buffer because reading moves the cursor. At width 5, the bits 10000 are
  // 16 unsigned and 16 - 32 = -16 signed.
  for (const Case& c : cases) {
    BitBuffer a = Over(Hex(c.bytes));
    BitBuffer b = Over(Hex(c.bytes));
    EXPECT_EQ(a.ReadSignedBits(c.width), c.plain) << c.bytes << " width " << c.width;
    EXPECT_EQ(b.ReadSignedBitsExt(c.width), c.extended) << c.bytes << " width " << c.width;
  }
  BitBuffer unsignedRead = Over(Hex("80"));
  EXPECT_EQ(unsignedRead.ReadBits(5), 16u);
}

TEST(BitBuffer, LittleEndianIntegersAlignFirst) {
  BitBuffer b = Over(Hex("ff 34 12 78 56 34 12"));
  b.ReadBits(5);
  EXPECT_EQ(b.ReadU16(), 0x1234);  // starts at the next whole byte
  EXPECT_EQ(b.ReadU32(), 0x12345678u);
}

TEST(BitBuffer, AlignToByte) {
  BitBuffer b = Over(Hex("00 00 00"));
  EXPECT_EQ(b.AlignToByte(), 0u);
  EXPECT_EQ(b.bitPos(), 0u);
  b.ReadBits(9);
  // The result is a byte position: 9 bits in, the cursor moves up to bit 16, the start of byte 2.
  EXPECT_EQ(b.AlignToByte(), 2u);
  EXPECT_EQ(b.bitPos(), 16u);
}

TEST(BitBuffer, WritesAndFlushes) {
  BitBuffer w;
  w.Init(4);
  w.WriteBits(5, 3);
  EXPECT_EQ(Flushed(w), Hex("a0"));  // a partly filled byte is written whole

  BitBuffer grows;
  grows.Init(0);  // the output grows as it is written
  grows.WriteU16(0x1234);
  grows.WriteBits(1, 1);
  // The integer aligns first, so the single 1 bit before it fills a byte of its own, 0x80, and the
  // low byte 0xdd follows.
  grows.WriteU32(0xAABBCCDD);
  EXPECT_EQ(Flushed(grows), Hex("34 12 80 dd cc bb aa"));
}

TEST(BitBuffer, Strings) {
  BitBuffer w;
  w.Init(0);
  w.WriteString("");
  w.WriteString("ab");
  w.WriteString("xyz", 2);  // an explicit length copies that many bytes, no NUL
  EXPECT_EQ(Flushed(w), Hex("00 61 62 00 78 79"));

  BitBuffer r = Over(Hex("61 62 00 63 64 65"));
  // A length of 0 means reading up to the NUL; any other length here takes exactly that many bytes
  // and expects no terminator.
  EXPECT_EQ(r.ReadString(0), "ab");
  EXPECT_EQ(r.BytePos(), 3u);  // the NUL is consumed
  EXPECT_EQ(r.ReadString(2), "cd");
  EXPECT_EQ(r.BytePos(), 5u);
}

TEST(BitBuffer, BitsNeeded) {
  struct Case {
    int32_t value;
    uint8_t signedBits;
    uint8_t unsignedBits;
  };
  // A positive value needs one bit more when signed, for the sign: 255 takes 9 against 8. -1 takes
  // 2 rather than 1, because ReadSignedBits returns a 1-bit field as 1. Negative values cast to
  // unsigned have the top bit set, hence 32.
  const Case cases[] = {
      {0, 0, 0},        {1, 2, 1},      {-1, 2, 32},  {-2, 2, 32},
      {255, 9, 8},      {256, 10, 9},   {-256, 9, 32}, {2147483647, 32, 31},
      {INT32_MIN, 32, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignedBitsNeeded(c.value), c.signedBits) << c.value;
    EXPECT_EQ(UnsignedBitsNeeded(static_cast<uint32_t>(c.value)), c.unsignedBits) << c.value;
  }
}

TEST(BitBuffer, SkipBitsClampedStopsOnTheLastBit) {
  BitBuffer b = Over(Hex("00 00 00 00"));
  // Of 32 bits the last has index 31, and the skip stops there instead of after it. Unlike the
  // reads below, it leaves the buffer unmarked.
  EXPECT_EQ(b.SkipBitsClamped(100), 31u);
  EXPECT_FALSE(b.overrun());
}

// Reads that do not fit yield zeros, park the cursor at the limit and mark the buffer.
TEST(BitBuffer, ReadsPastTheEndYieldZerosAndMark) {
  struct Case {
    const char* name;
    std::function<uint64_t(BitBuffer&)> read;
  };
  // Each entry folds its outcome into a number that is 0 when the read behaved as expected, so one
  // loop can check them all.
  const Case cases[] = {
      {"ReadBits", [](BitBuffer& b) { return b.ReadBits(20); }},
      {"ReadU16", [](BitBuffer& b) {
         // Leaves one byte for a two-byte read, which must give 0 and not a value made from the
         // byte that remains.
         b.ReadU8();
         return uint64_t{b.ReadU16()};
       }},
      {"ReadU32", [](BitBuffer& b) { return b.ReadU32(); }},
      {"SkipBytes", [](BitBuffer& b) { return b.SkipBytes(3) * 0; }},
      {"ReadString without NUL", [](BitBuffer& b) { return b.ReadString(0).size() == 2 ? 0 : 1; }},
      {"ReadString past the end", [](BitBuffer& b) { return b.ReadString(9).size() == 2 ? 0 : 1; }},
      {"ReadByteVector", [](BitBuffer& b) { return b.ReadByteVector(1000).size() == 2 ? 0 : 1; }},
      {"ReadBytes", [](BitBuffer& b) {
         // Filled with nines so that bytes the read failed to clear would show in the sum.
         uint8_t out[4] = {9, 9, 9, 9};
         b.ReadBytes(out, 4);
         return uint64_t(out[0] != 0x61) + out[2] + out[3];  // what fits, then zeros
       }},
  };
  for (const Case& c : cases) {
    BitBuffer b = Over(Hex("61 62"));
    EXPECT_EQ(c.read(b), 0u) << c.name;
    EXPECT_TRUE(b.overrun()) << c.name;
    EXPECT_EQ(b.bitPos(), 16u) << c.name;
    EXPECT_EQ(b.ReadU8(), 0) << c.name << ": later reads stay at the limit";
  }
}

TEST(BitBuffer, LimitGuardNarrowsReadsAndRestores) {
  BitBuffer b = Over(Hex("01 02 03 04"));
  {
    BitBuffer::LimitGuard guard(b, 2);
    EXPECT_EQ(b.ReadU16(), 0x0201);
    EXPECT_EQ(b.ReadU8(), 0);  // the next tag's bytes are out of reach
    EXPECT_TRUE(b.overrun());
    // The inner guard asks for 4 but the limit stays at 2. Leaving the block ends both guards and
    // brings back the full 4 bytes.
    BitBuffer::LimitGuard wider(b, 4);  // a guard never widens the limit
    EXPECT_EQ(b.Limit(), 2u);
  }
  EXPECT_EQ(b.Limit(), 4u);
  // Cleared so that the last check speaks for the next read alone. The cursor still stands at byte
  // 2, where the refused read left it, so bytes 03 04 give 0x0403.
  b.ClearOverrun();
  EXPECT_EQ(b.ReadU16(), 0x0403);
  EXPECT_FALSE(b.overrun());
}

TEST(BitBuffer, NegativeSkipStopsAtTheStart) {
  BitBuffer b = Over(Hex("01 02 03"));
  b.SkipBytes(2);
  // The result is a bit position: from byte 2 back to byte 1 is bit 8. Going back five more would
  // pass the start, so the cursor stops at 0 and the buffer is marked.
  EXPECT_EQ(b.SkipBytes(-1), 8u);
  EXPECT_FALSE(b.overrun());
  EXPECT_EQ(b.SkipBytes(-5), 0u);
  EXPECT_TRUE(b.overrun());
}

}  // namespace
}  // namespace korvan
