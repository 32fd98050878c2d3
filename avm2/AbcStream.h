#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The bounded reader of ABC files: little-endian fixed integers, the variable-length u30, u32 and s32
// (seven bits a byte, least significant first, a set top bit for "more", at most five bytes), s24 branch
// offsets, d64 doubles, f32 floats and length-prefixed UTF-8 strings.
//
// Every read is bounded: one that does not fit yields zeros, parks the cursor at the end and sets the
// sticky overrun mark, as BitBuffer does for SWF structures, so every loop over a count ends.
//
// s32 is read as avmplus reads it: the 32 bits of the encoding, with no sign extension of a short form
// (a negative value takes five bytes). A u30 keeps every bit it was given (a value above 2^30 is the
// file's, not ours to mask), so that it writes back as it was read.
class AbcReader {
 public:
  explicit AbcReader(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool overrun() const { return overrun_; }
  // A reader that gives up on the rest (a count past what remains) marks it as an overrun does.
  void MarkOverrun() {
    pos_ = size_;
    overrun_ = true;
  }
  // Variable-length integers whose bytes are not the shortest encoding of their value (a continuation
  // byte without payload, bits past the 32nd in a fifth byte): the writer, which writes the shortest,
  // would not give the same bytes back.
  uint32_t NonMinimalCount() const { return nonMinimal_; }

  uint8_t ReadU8() {
    if (pos_ >= size_) return OverrunZero();
    return data_[pos_++];
  }
  uint16_t ReadU16() {
    if (size_ - pos_ < 2) return OverrunZero();
    const uint16_t value = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return value;
  }
  // A branch offset: 24 bits, signed.
  int32_t ReadS24();
  uint32_t ReadU32() {
    if (pos_ < size_ && data_[pos_] < 0x80) return data_[pos_++];
    return ReadVariableSlow();
  }
  uint32_t ReadU30() { return ReadU32(); }
  int32_t ReadS32() { return static_cast<int32_t>(ReadU32()); }
  // The 64 bits of a d64, as stored (little-endian).
  uint64_t ReadD64Bits();
  uint32_t ReadF32Bits();
  // A u30 length, then that many bytes (not checked as UTF-8: they are kept as the file has them).
  std::string ReadString();
  // count bytes in place, valid as long as the bytes read are; a short read marks overrun.
  std::span<const uint8_t> ReadSpan(size_t count);

 private:
  uint8_t OverrunZero() {
    MarkOverrun();
    return 0;
  }
  uint32_t ReadVariableSlow();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool overrun_ = false;
  uint32_t nonMinimal_ = 0;
};

// Appends ABC encodings to a byte vector; variable-length integers in their shortest form.
class AbcWriter {
 public:
  explicit AbcWriter(std::vector<uint8_t>& out) : out_(out) {}
  void WriteU8(uint8_t value) { out_.push_back(value); }
  void WriteU16(uint16_t value) {
    out_.push_back(static_cast<uint8_t>(value));
    out_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void WriteS24(int32_t value);
  void WriteU32(uint32_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(value));
  }
  void WriteU30(uint32_t value) { WriteU32(value); }
  void WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
  void WriteD64Bits(uint64_t bits);
  void WriteF32Bits(uint32_t bits);
  void WriteString(std::string_view text);
  void WriteBytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  size_t Size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

// The bytes the shortest encoding of a variable-length integer takes (1 to 5).
constexpr size_t VariableLength(uint32_t value) {
  size_t length = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++length;
  }
  return length;
}

}  // namespace korvan
