#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvan {

// A large block of bytes that is filled once (a movie's body, an arena's block): not zeroed first, and
// from 1 MiB on mapped on a huge-page boundary with the system asked to back it with huge pages, so that
// filling it costs a few page faults instead of one for every 4 KiB.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer() { Release(); }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;

  // Room for size bytes of undefined value; throws std::bad_alloc when there is no memory.
  void Allocate(size_t size);
  // Keeps the first size bytes (never more than allocated).
  void Shrink(size_t size) { size_ = size < size_ ? size : size_; }
  void Release();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::span<const uint8_t> span() const { return {data_, size_}; }

  // Bytes the process holds in large buffers mapped apart from the heap (a memory count's other half).
  static size_t MappedBytes();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace korvan
