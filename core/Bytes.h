#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace korvan {

// A block of bytes that a record holds: either a view of bytes that outlive the record (the body of the
// movie it was read from, which the document keeps for as long as its records), or a copy of its own.
// Copying a view copies the view, not the bytes; a record built in code owns what it is given.
class Bytes {
 public:
  Bytes() = default;
  // An owned copy. Implicit, so that records built in code take vectors as they are.
  Bytes(const std::vector<uint8_t>& bytes) { Assign(bytes.data(), bytes.size()); }  // NOLINT
  Bytes(std::initializer_list<uint8_t> bytes) { Assign(bytes.begin(), bytes.size()); }
  static Bytes View(std::span<const uint8_t> bytes) {
    Bytes view;
    view.data_ = bytes.data();
    view.size_ = bytes.size();
    return view;
  }

  Bytes(const Bytes& other) { CopyFrom(other); }
  Bytes& operator=(const Bytes& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  Bytes(Bytes&& other) noexcept
      : own_(std::move(other.own_)), data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Bytes& operator=(Bytes&& other) noexcept {
    own_ = std::move(other.own_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
    return *this;
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  std::span<const uint8_t> span() const { return {data_, size_}; }
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }
  // True when the bytes are a view of bytes kept elsewhere.
  bool IsView() const { return own_ == nullptr && data_ != nullptr; }

  friend bool operator==(const Bytes& a, const Bytes& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }
  friend bool operator==(const Bytes& a, const std::vector<uint8_t>& b) {
    return a.size_ == b.size() && (a.size_ == 0 || std::memcmp(a.data_, b.data(), a.size_) == 0);
  }

 private:
  void Assign(const uint8_t* source, size_t count) {
    own_.reset();
    data_ = nullptr;
    size_ = count;
    if (count == 0) return;
    own_ = std::make_unique<uint8_t[]>(count);
    std::memcpy(own_.get(), source, count);
    data_ = own_.get();
  }
  void CopyFrom(const Bytes& other) {
    if (other.own_ != nullptr) {
      Assign(other.data_, other.size_);
    } else {
      own_.reset();
      data_ = other.data_;
      size_ = other.size_;
    }
  }

  std::unique_ptr<uint8_t[]> own_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

inline bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace korvan
