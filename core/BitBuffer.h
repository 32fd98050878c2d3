#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// A byte array with a cursor counted in bits, through which every SWF structure is read and written.
//
// Bit fields are packed most significant bit first: position p lies in byte p / 8 at bit 7 - (p mod 8).
// Byte-sized values are aligned little-endian integers.
//
// Reads are bounded in every build. The read limit is the end of the data, or a narrower end set by a
// `LimitGuard` (a tag's declared end while its body is read). A read, skip or string search that does
// not fit yields zeros, parks the cursor at the limit and sets the sticky overrun mark, so every
// "read until END" loop ends, because zeros decode as END.
//
// Writes grow the data as needed; bytes are zero when first reached, because bit writes OR into them.
//
// A buffer either owns its bytes or reads bytes it borrows (Borrow): a loaded movie's body is read in place.
// The first write to a borrowing buffer copies the borrowed bytes.
class BitBuffer {
 public:
  BitBuffer() = default;
  BitBuffer(const BitBuffer&) = delete;
  BitBuffer& operator=(const BitBuffer&) = delete;
  BitBuffer(BitBuffer&&) = default;
  BitBuffer& operator=(BitBuffer&&) = default;

  // Replaces the contents with byteCount bytes copied from source, or zeros without a source.
  // The cursor goes to 0, the limit to the end of the data and the overrun mark is cleared.
  size_t Init(size_t byteCount, const uint8_t* source = nullptr);
  // Takes over bytes without copying them; otherwise as Init.
  size_t Adopt(std::vector<uint8_t>&& bytes);
  // Reads bytes that stay owned elsewhere and must outlive the reads; otherwise as Init.
  size_t Borrow(std::span<const uint8_t> bytes);
  void Release();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint64_t bitPos() const { return bitPos_; }
  size_t BytePos() const { return static_cast<size_t>(bitPos_ >> 3); }
  // Moves the cursor to a byte index; an index beyond the limit parks it at the limit and marks overrun.
  void SetBytePos(size_t byteIndex);
  // The same for a bit position.
  void SetBitPos(uint64_t position) {
    if (position > static_cast<uint64_t>(Limit()) * 8) {
      Overrun();
    } else {
      bitPos_ = position;
    }
  }

  // The end of the bytes that reads may touch.
  size_t Limit() const { return limit_ < size_ ? limit_ : size_; }
  // Whole bytes left between the (aligned-up) cursor and the limit.
  size_t Remaining() const;
  bool overrun() const { return overrun_; }
  void ClearOverrun() { overrun_ = false; }
  // A reader that gives up on the rest of its data (a count past a documented limit) parks the cursor at
  // the limit and sets the mark, as an overrun does.
  void MarkOverrun() { Overrun(); }

  size_t AlignToByte() {
    bitPos_ = (bitPos_ + 7) & ~uint64_t{7};
    return BytePos();
  }

  uint32_t PeekBits(unsigned width) const {
    if (width == 0 || !Fits(width)) return 0;
    // A field wider than 32 bits keeps its last 32 bits: the first ones would land above bit 31.
    if (width > 32) return FieldAt(bitPos_ + (width - 32), 32);
    return FieldAt(bitPos_, width);
  }
  uint32_t ReadBits(unsigned width) {
    if (width - 1u < 32u && Fits(width)) {
      const uint32_t value = FieldAt(bitPos_, width);
      bitPos_ += width;
      return value;
    }
    return ReadBitsSlow(width);
  }
  // Sign-extends fields of width 2 or more; a 1-bit field reads 0 or 1.
  int32_t ReadSignedBits(unsigned width) {
    uint32_t value = ReadBits(width);
    if (width >= 2 && width < 32 && ((value >> (width - 1)) & 1u)) value |= ~uint32_t{0} << width;
    return static_cast<int32_t>(value);
  }
  // Sign-extends at every width; a 1-bit field reads 0 or -1.
  int32_t ReadSignedBitsExt(unsigned width);
  uint64_t PokeBits(uint32_t value, unsigned width);
  void WriteBits(uint32_t value, unsigned width);
  void WriteSignedBits(int32_t value, unsigned width) { WriteBits(static_cast<uint32_t>(value), width); }

  uint8_t ReadU8() {
    AlignToByte();
    if (!Fits(8)) return OverrunZero();
    const uint8_t value = data_[BytePos()];
    bitPos_ += 8;
    return value;
  }
  uint16_t ReadU16() {
    AlignToByte();
    if (!Fits(16)) return OverrunZero();
    const size_t i = BytePos();
    const uint16_t value = static_cast<uint16_t>(data_[i] | (data_[i + 1] << 8));
    bitPos_ += 16;
    return value;
  }
  uint32_t ReadU32() {
    AlignToByte();
    if (!Fits(32)) return OverrunZero();
    uint32_t value;
    std::memcpy(&value, data_ + BytePos(), 4);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    bitPos_ += 32;
    return value;
  }
  void WriteU8(uint8_t value);
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);

  // Overwrites bytes written earlier (a length known only afterwards); the cursor does not move.
  void PatchU16(size_t byteIndex, uint16_t value);
  void PatchU32(size_t byteIndex, uint32_t value);

  // Copies count bytes out; what lies past the limit is delivered as zeros. Returns the byte index after.
  size_t ReadBytes(uint8_t* destination, size_t count);
  // Copies the bytes between the cursor and min(cursor + count, limit); a short copy marks overrun.
  std::vector<uint8_t> ReadByteVector(size_t count);
  // The same bytes in place, valid as long as the buffer's bytes are.
  std::span<const uint8_t> ReadByteView(size_t count);
  size_t WriteBytes(const uint8_t* source, size_t count);
  uint64_t SkipBytes(int64_t count);
  // Moves forward over count bits; a skip past the limit parks the cursor at the limit and marks overrun.
  void SkipBits(uint64_t count) {
    if (Fits(count)) {
      bitPos_ += count;
    } else {
      Overrun();
    }
  }
  // Moves forward without marking overrun; stops on the last bit of the readable data.
  uint64_t SkipBitsClamped(uint64_t count);

  // length 0: the bytes up to the first NUL, which is consumed but not stored; a string that meets
  // the limit before its NUL ends there and marks overrun. Otherwise exactly length bytes as they stand
  // (fewer when the limit comes first).
  std::string ReadString(size_t length = 0);
  // length 0: the text and a terminating NUL. Otherwise exactly length bytes, zero-padded past the text.
  void WriteString(std::string_view text, size_t length = 0);

  // The first ceil(bitPos / 8) bytes, a partly filled last byte whole.
  size_t WrittenBytes() const { return static_cast<size_t>((bitPos_ + 7) >> 3); }
  size_t FlushTo(std::vector<uint8_t>& out) const;
  size_t FlushTo(std::FILE* file) const;

  // Narrows the read limit for its lifetime (never widens it) and restores the previous one.
  class LimitGuard {
   public:
    LimitGuard(BitBuffer& buffer, size_t endByte) : buffer_(buffer), saved_(buffer.limit_) {
      if (endByte < buffer.Limit()) buffer.limit_ = endByte;
    }
    ~LimitGuard() { buffer_.limit_ = saved_; }
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;

   private:
    BitBuffer& buffer_;
    size_t saved_;
  };

 private:
  bool Fits(uint64_t bitCount) const { return bitPos_ + bitCount <= static_cast<uint64_t>(Limit()) * 8; }
  void Overrun();
  uint8_t OverrunZero() {
    Overrun();
    return 0;
  }
  void EnsureWritable(uint64_t endBit);
  // The field of width 1..32 at bit position pos, known to lie inside the data.
  uint32_t FieldAt(uint64_t pos, unsigned width) const {
    const size_t byte = static_cast<size_t>(pos >> 3);
    const unsigned shift = static_cast<unsigned>(pos & 7);
    if (byte + 8 <= size_) {
      uint64_t word;
      std::memcpy(&word, data_ + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      return static_cast<uint32_t>((word << shift) >> (64 - width));
    }
    uint64_t acc = 0;
    const unsigned byteCount = (shift + width + 7) / 8;  // at most 5
    for (unsigned i = 0; i < byteCount; ++i) acc = (acc << 8) | data_[byte + i];
    acc >>= byteCount * 8 - shift - width;
    return static_cast<uint32_t>(acc & ((uint64_t{1} << width) - 1));
  }
  uint32_t ReadBitsSlow(unsigned width);

  void SetOwned() {
    data_ = own_.data();
    size_ = own_.size();
  }

  std::vector<uint8_t> own_;
  const uint8_t* data_ = nullptr;  // own_'s bytes, or borrowed ones
  size_t size_ = 0;
  uint64_t bitPos_ = 0;
  size_t limit_ = std::numeric_limits<size_t>::max();
  bool overrun_ = false;
};

// Field widths for writers.
uint8_t UnsignedBitsNeeded(uint32_t value);
// -1 needs 2 bits, never 1: a writer never produces a 1-bit signed field.
uint8_t SignedBitsNeeded(int32_t value);

}  // namespace korvan
