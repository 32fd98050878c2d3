/*
 * Reads and writes bit fields, little-endian integers, byte runs and strings at one shared bit
 * cursor, over bytes that are either owned or borrowed. Reads go through data_ and size_, while
 * writes go to own_ after EnsureWritable has copied borrowed bytes and grown the storage. Bit
 * fields run from the highest bit of each byte down, and whole-byte operations first align the
 * cursor. A read past the limit sets overrun_ and moves the cursor to the limit, so a caller can
 * run a series of reads and check for failure afterwards. Init, Adopt, Borrow and Release each
 * reset the cursor, limit and overrun state.
 */
#include "core/BitBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvan {

// With a null source the buffer becomes byteCount zero bytes.
size_t BitBuffer::Init(size_t byteCount, const uint8_t* source) {
  if (source != nullptr) {
    own_.assign(source, source + byteCount);
  } else {
    own_.assign(byteCount, 0);
  }
  SetOwned();
  bitPos_ = 0;
  limit_ = std::numeric_limits<size_t>::max();
  overrun_ = false;
  return byteCount;
}

size_t BitBuffer::Adopt(std::vector<uint8_t>&& bytes) {
  own_ = std::move(bytes);
  SetOwned();
  bitPos_ = 0;
  limit_ = std::numeric_limits<size_t>::max();
  overrun_ = false;
  return size_;
}

// Nothing is copied, so the caller's bytes must stay alive and in place until the buffer is given
// other content or a first write copies them.
size_t BitBuffer::Borrow(std::span<const uint8_t> bytes) {
  // Swapping with an empty vector gives the old memory back, which clear() would not.
  std::vector<uint8_t>().swap(own_);
  data_ = bytes.data();
  size_ = bytes.size();
  bitPos_ = 0;
  limit_ = std::numeric_limits<size_t>::max();
  overrun_ = false;
  return size_;
}

void BitBuffer::Release() {
  std::vector<uint8_t>().swap(own_);
  SetOwned();
  bitPos_ = 0;
  limit_ = std::numeric_limits<size_t>::max();
  overrun_ = false;
}

void BitBuffer::Overrun() {
  overrun_ = true;
  // Standing at the limit leaves nothing to read, so later reads fail too instead of resuming in
  // the middle of the data.
  bitPos_ = static_cast<uint64_t>(Limit()) * 8;
}

void BitBuffer::SetBytePos(size_t byteIndex) {
  // A position equal to the limit is accepted: it is the end, not an overrun.
  if (byteIndex > Limit()) {
    Overrun();
    return;
  }
  bitPos_ = static_cast<uint64_t>(byteIndex) * 8;
}

size_t BitBuffer::Remaining() const {
  // A partly read byte counts as used: at bit 9 with a limit of 5 bytes, the cursor rounds up to
  // byte 2 and 3 remain.
  const uint64_t aligned = (bitPos_ + 7) >> 3;
  return aligned >= Limit() ? 0 : Limit() - static_cast<size_t>(aligned);
}

uint32_t BitBuffer::ReadBitsSlow(unsigned width) {
  if (width == 0) return 0;
  // A field that does not fit gives 0, never the bits that were left.
  if (!Fits(width)) {
    Overrun();
    return 0;
  }
  const uint32_t value = PeekBits(width);
  bitPos_ += width;
  return value;
}

int32_t BitBuffer::ReadSignedBitsExt(unsigned width) {
  uint32_t value = ReadBits(width);
  // Copies the sign bit upwards: 10011 in 5 bits is 19, and setting bits 5 to 31 makes it -13.
  // Widths 0 and 32 are kept out because their shifts would be undefined.
  if (width >= 1 && width < 32 && (value >> (width - 1)) & 1u) value |= ~uint32_t{0} << width;
  return static_cast<int32_t>(value);
}

void BitBuffer::EnsureWritable(uint64_t endBit) {
  // The bytes are still borrowed, so they are copied before the first change and the lender's data
  // stays untouched.
  if (data_ != own_.data()) {
    own_.assign(data_, data_ + size_);
    SetOwned();
  }
  const uint64_t needed = (endBit + 7) >> 3;
  if (needed > own_.size()) {
    // New bytes must be zero, since PokeBits only sets ones. The resize may move the storage,
    // hence the second SetOwned.
    own_.resize(static_cast<size_t>(needed), 0);
    SetOwned();
  }
}

// Writes at the cursor without moving it; WriteBits does the advance. Zeros in the value leave the
// target bits as they are. Writing 5 in 3 bits at bit 6 sets 0x02 in byte 0 and 0x80 in byte 1.
uint64_t BitBuffer::PokeBits(uint32_t value, unsigned width) {
  if (width == 0) return bitPos_;
  EnsureWritable(bitPos_ + width);
  // Bits of a field wider than 32 above the value's 32 bits are zero: nothing to set.
  const unsigned valueBits = width > 32 ? 32 : width;
  uint64_t pos = bitPos_ + (width - valueBits);
  for (unsigned i = valueBits; i-- > 0; ++pos) {
    if ((value >> i) & 1u) own_[static_cast<size_t>(pos >> 3)] |= static_cast<uint8_t>(0x80u >> (pos & 7));
  }
  return bitPos_;
}

void BitBuffer::WriteBits(uint32_t value, unsigned width) {
  PokeBits(value, width);
  bitPos_ += width;
}

void BitBuffer::WriteU8(uint8_t value) {
  AlignToByte();
  EnsureWritable(bitPos_ + 8);
  own_[BytePos()] = value;
  bitPos_ += 8;
}

void BitBuffer::WriteU16(uint16_t value) {
  AlignToByte();
  EnsureWritable(bitPos_ + 16);
  const size_t i = BytePos();
  own_[i] = static_cast<uint8_t>(value);
  own_[i + 1] = static_cast<uint8_t>(value >> 8);
  bitPos_ += 16;
}

void BitBuffer::WriteU32(uint32_t value) {
  AlignToByte();
  EnsureWritable(bitPos_ + 32);
  const size_t i = BytePos();
  for (unsigned k = 0; k < 4; ++k) own_[i + k] = static_cast<uint8_t>(value >> (8 * k));
  bitPos_ += 32;
}

// Overwrites bytes at a given index and leaves the cursor alone, so a value can be filled in after
// what follows it has been written.
void BitBuffer::PatchU16(size_t byteIndex, uint16_t value) {
  EnsureWritable((static_cast<uint64_t>(byteIndex) + 2) * 8);
  own_[byteIndex] = static_cast<uint8_t>(value);
  own_[byteIndex + 1] = static_cast<uint8_t>(value >> 8);
}

void BitBuffer::PatchU32(size_t byteIndex, uint32_t value) {
  EnsureWritable((static_cast<uint64_t>(byteIndex) + 4) * 8);
  for (unsigned k = 0; k < 4; ++k) own_[byteIndex + k] = static_cast<uint8_t>(value >> (8 * k));
}

size_t BitBuffer::ReadBytes(uint8_t* destination, size_t count) {
  AlignToByte();
  const size_t available = std::min(count, Remaining());
  if (available > 0) std::memcpy(destination, data_ + BytePos(), available);
  if (available < count) {
    // A short read still fills the whole destination: with 4 bytes left of 10 asked, 4 are copied
    // and 6 set to zero.
    std::memset(destination + available, 0, count - available);
    Overrun();
  } else {
    bitPos_ += static_cast<uint64_t>(count) * 8;
  }
  return BytePos();
}

// On a short read the vector is shorter than count, not padded as in ReadBytes.
std::vector<uint8_t> BitBuffer::ReadByteVector(size_t count) {
  const std::span<const uint8_t> view = ReadByteView(count);
  return std::vector<uint8_t>(view.begin(), view.end());
}

// The view points into the buffer itself, so it must not be used after a write or reset that may
// move or free the storage.
std::span<const uint8_t> BitBuffer::ReadByteView(size_t count) {
  AlignToByte();
  const size_t available = std::min(count, Remaining());
  const std::span<const uint8_t> view(data_ + BytePos(), available);
  if (available < count) {
    Overrun();
  } else {
    bitPos_ += static_cast<uint64_t>(count) * 8;
  }
  return view;
}

size_t BitBuffer::WriteBytes(const uint8_t* source, size_t count) {
  AlignToByte();
  EnsureWritable(bitPos_ + static_cast<uint64_t>(count) * 8);
  // Passing memcpy a null pointer is undefined even for zero bytes, so an empty source is skipped.
  if (count > 0) std::memcpy(own_.data() + BytePos(), source, count);
  bitPos_ += static_cast<uint64_t>(count) * 8;
  return BytePos();
}

uint64_t BitBuffer::SkipBytes(int64_t count) {
  AlignToByte();
  if (count < 0) {
    // Adding 1 before negating avoids overflow for the lowest int64_t; -3 becomes 2 and then 3.
    const uint64_t back = static_cast<uint64_t>(-(count + 1)) + 1;
    if (back > BytePos()) {
      // Going back past the start stops at bit 0 and flags the overrun, unlike Overrun, which goes
      // to the limit.
      bitPos_ = 0;
      overrun_ = true;
    } else {
      bitPos_ -= back * 8;
    }
    return bitPos_;
  }
  if (static_cast<uint64_t>(count) > Remaining()) {
    Overrun();
  } else {
    bitPos_ += static_cast<uint64_t>(count) * 8;
  }
  return bitPos_;
}

uint64_t BitBuffer::SkipBitsClamped(uint64_t count) {
  const uint64_t end = static_cast<uint64_t>(Limit()) * 8;
  if (end == 0) {
    bitPos_ = 0;
    return bitPos_;
  }
  // Stops on the last bit, not after it, and flags nothing: with 2 bytes, 9 bits on from bit 10
  // gives 15. Testing count alone first keeps a huge count from wrapping the sum.
  bitPos_ = (count >= end || bitPos_ + count >= end) ? end - 1 : bitPos_ + count;
  return bitPos_;
}

std::string BitBuffer::ReadString(size_t length) {
  AlignToByte();
  const size_t available = Remaining();
  const char* start = reinterpret_cast<const char*>(data_) + BytePos();
  // Length 0 means text up to a NUL, which is consumed but not returned. Without one, the rest of
  // the bytes is returned and the overrun flagged.
  if (length == 0) {
    const void* nul = available > 0 ? std::memchr(start, 0, available) : nullptr;
    if (nul == nullptr) {
      std::string text(start, available);
      Overrun();
      return text;
    }
    const size_t textLength = static_cast<size_t>(static_cast<const char*>(nul) - start);
    bitPos_ += static_cast<uint64_t>(textLength + 1) * 8;
    return std::string(start, textLength);
  }
  if (length > available) {
    std::string text(start, available);
    Overrun();
    return text;
  }
  bitPos_ += static_cast<uint64_t>(length) * 8;
  // A fixed length keeps any NUL bytes inside the text.
  return std::string(start, length);
}

void BitBuffer::WriteString(std::string_view text, size_t length) {
  AlignToByte();
  // Length 0 makes room for a terminator, so "abc" takes 4 bytes; otherwise the text is cut to
  // length. Only text is copied: the terminator and padding are the zeros EnsureWritable appends.
  const size_t total = length == 0 ? text.size() + 1 : length;
  EnsureWritable(bitPos_ + static_cast<uint64_t>(total) * 8);
  std::memcpy(own_.data() + BytePos(), text.data(), std::min(text.size(), total));
  bitPos_ += static_cast<uint64_t>(total) * 8;
}

size_t BitBuffer::FlushTo(std::vector<uint8_t>& out) const {
  const size_t count = std::min(WrittenBytes(), size_);
  // Appends to out, so several buffers can be gathered in one vector.
  out.insert(out.end(), data_, data_ + count);
  return count;
}

size_t BitBuffer::FlushTo(std::FILE* file) const {
  const size_t count = std::min(WrittenBytes(), size_);
  // The result is what fwrite accepted, so less than the written size means a failed write.
  return count == 0 ? 0 : std::fwrite(data_, 1, count, file);
}

uint8_t UnsignedBitsNeeded(uint32_t value) { return static_cast<uint8_t>(std::bit_width(value)); }

uint8_t SignedBitsNeeded(int32_t value) {
  if (value == 0) return 0;
  const uint32_t bits = static_cast<uint32_t>(value);
  // A positive value needs its highest set bit plus a sign bit; a negative one its highest clear bit
  // plus a sign bit, and -1 (no clear bit) is given 2 like 1.
  const uint32_t magnitude = value > 0 ? bits : ~bits;
  if (magnitude == 0) return 2;
  // For example 5 needs 3 + 1 = 4 bits, and -4 inverts to 3 and needs 2 + 1 = 3.
  return static_cast<uint8_t>(std::bit_width(magnitude) + 1);
}

}  // namespace korvan
