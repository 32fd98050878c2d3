#include "core/Arena.h"

#include <algorithm>

namespace korvan {
namespace {

// Blocks start small, so that the many small documents of exports and tests stay cheap, and grow to the
// size of a huge page.
constexpr size_t kFirstBlock = size_t{16} << 10;
constexpr size_t kLargestBlock = size_t{2} << 20;

}  // namespace

thread_local Arena* ArenaScope::current_ = nullptr;

void Arena::Grow(size_t atLeast) {
  const size_t previous = blocks_.empty() ? kFirstBlock / 2 : blocks_.back().size();
  const size_t size = std::max(atLeast, std::min(previous * 2, kLargestBlock));
  blocks_.emplace_back().Allocate(size);
  next_ = blocks_.back().data();
  left_ = size;
}

}  // namespace korvan
