#include "core/Arena.h"

#include <algorithm>

namespace korvan {
namespace {

// The first block is small, so that the many small documents of exports and tests stay cheap; the next
// ones are a huge page each.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargeBlock = size_t{2} << 20;

}  // namespace

constinit thread_local Arena* ArenaScope::current_ = nullptr;

void* Arena::Separate(size_t size) {
  // Inserted before the current block, which stays the one that small objects come from.
  LargeBuffer block;
  block.Allocate(size);
  held_ += size;
  void* object = block.data();
  blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
  return object;
}

void Arena::Grow(size_t atLeast) {
  // Blocks of their own (Separate: a movie's list reserves one before its first record) do not count.
  const size_t size = std::max(atLeast, next_ == nullptr ? kFirstBlock : kLargeBlock);
  blocks_.emplace_back().Allocate(size);
  held_ += size;
  next_ = blocks_.back().data();
  left_ = size;
}

}  // namespace korvan
