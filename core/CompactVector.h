/*
 * Wraps a vector behind an owning pointer in which null stands for the empty list. Size, iteration
 * and comparison test for null or go through size(), and the first emplace_back creates the
 * vector, so a list that never gets an element allocates nothing.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace korvan {

// A vector in the space of one pointer, for lists that records hold but are mostly empty (the clip actions
// of a placement): its elements are kept on the heap only once there are any.
template <class T>
class CompactVector {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  CompactVector() = default;
  CompactVector(const CompactVector& other)
      : items_(other.items_ != nullptr ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
  CompactVector& operator=(const CompactVector& other) {
    if (this != &other) items_ = other.items_ != nullptr ? std::make_unique<std::vector<T>>(*other.items_) : nullptr;
    return *this;
  }
  // A move hands over the pointer and leaves the source null, which is again a usable empty list.
  CompactVector(CompactVector&&) noexcept = default;
  CompactVector& operator=(CompactVector&&) noexcept = default;

  size_t size() const { return items_ != nullptr ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  // The index must be below size(): nothing is checked here, and an empty list may have no vector
  // to index. Use at() for an unproven index.
  const T& operator[](size_t i) const { return (*items_)[i]; }
  T& operator[](size_t i) { return (*items_)[i]; }
  const T& at(size_t i) const {
    if (i >= size()) throw std::out_of_range("no element at this index");
    return (*items_)[i];
  }
  // Without a vector, begin() and end() both return value-initialized iterators, which compare
  // equal, so a range-for over an empty list runs zero times.
  const_iterator begin() const { return items_ != nullptr ? items_->cbegin() : const_iterator(); }
  const_iterator end() const { return items_ != nullptr ? items_->cend() : const_iterator(); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (items_ == nullptr) items_ = std::make_unique<std::vector<T>>();
    return items_->emplace_back(std::forward<Args>(args)...);
  }
  void push_back(T item) { emplace_back(std::move(item)); }
  void clear() { items_.reset(); }

  friend bool operator==(const CompactVector& a, const CompactVector& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::unique_ptr<std::vector<T>> items_;
};

}  // namespace korvan
