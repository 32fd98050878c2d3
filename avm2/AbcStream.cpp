/*
 * Decodes and encodes the ABC values that the header does not handle inline. The reads compare
 * against the bytes left before moving the cursor, and rely on pos_ never passing size_, so that
 * size_ - pos_ cannot wrap. The writers emit the byte order the readers expect.
 */
#include "avm2/AbcStream.h"

#include <cstring>

namespace korvan {

int32_t AbcReader::ReadS24() {
  if (size_ - pos_ < 3) return OverrunZero();
  uint32_t value = static_cast<uint32_t>(data_[pos_] | data_[pos_ + 1] << 8 | data_[pos_ + 2] << 16);
  pos_ += 3;
  // Copies the sign, bit 23, into the top byte: FE FF FF reads as 0xFFFFFE and becomes -2.
  if ((value & 0x800000u) != 0) value |= 0xFF000000u;
  return static_cast<int32_t>(value);
}

// Reached when the first byte is 0x80 or above, or when no byte is left. AC 02 gives 0x2C + (2 <<
// 7) = 300.
uint32_t AbcReader::ReadVariableSlow() {
  uint32_t value = 0;
  for (unsigned i = 0; i < 5; ++i) {
    if (pos_ >= size_) return OverrunZero();
    const uint8_t byte = data_[pos_++];
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if (i == 4) {
      // The fifth byte's bits above the fourth fall past 32 bits; the VM ignores them, and so does the
      // value, but the bytes are no longer the shortest encoding.
      if ((byte & 0xF0) != 0) ++nonMinimal_;
      if (byte == 0) ++nonMinimal_;
      return value;
    }
    if ((byte & 0x80) == 0) {
      // A last byte of zero adds no bits: 85 00 is 5, which 05 alone encodes.
      if (byte == 0 && i > 0) ++nonMinimal_;
      return value;
    }
  }
  return value;
}

uint64_t AbcReader::ReadD64Bits() {
  if (size_ - pos_ < 8) {
    MarkOverrun();
    return 0;
  }
  uint64_t bits = 0;
  for (unsigned i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return bits;
}

uint32_t AbcReader::ReadF32Bits() {
  if (size_ - pos_ < 4) return OverrunZero();
  uint32_t bits = 0;
  for (unsigned i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return bits;
}

std::string AbcReader::ReadString() {
  const uint32_t length = ReadU30();
  const std::span<const uint8_t> bytes = ReadSpan(length);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::span<const uint8_t> AbcReader::ReadSpan(size_t count) {
  if (count > size_ - pos_) {
    // Taken before MarkOverrun moves the cursor, so a short read still returns the bytes that were
    // left.
    const std::span<const uint8_t> rest(data_ + pos_, size_ - pos_);
    MarkOverrun();
    return rest;
  }
  const std::span<const uint8_t> bytes(data_ + pos_, count);
  pos_ += count;
  return bytes;
}

// The top byte is not written, so the value must fit 24 signed bits.
void AbcWriter::WriteS24(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  out_.push_back(static_cast<uint8_t>(bits));
  out_.push_back(static_cast<uint8_t>(bits >> 8));
  out_.push_back(static_cast<uint8_t>(bits >> 16));
}

void AbcWriter::WriteD64Bits(uint64_t bits) {
  for (unsigned i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void AbcWriter::WriteF32Bits(uint32_t bits) {
  for (unsigned i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void AbcWriter::WriteString(std::string_view text) {
  WriteU30(static_cast<uint32_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
}

}  // namespace korvan
