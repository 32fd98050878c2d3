#include "core/LargeBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KORVAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAN_ASAN 1
#endif
#endif
#ifdef KORVAN_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace korvan {
namespace {

// A kept mapping is poisoned for AddressSanitizer while nobody holds it: an object left in a released
// arena block, or a view of a released movie body, is reported when touched, as it would be on the heap.
void Poison([[maybe_unused]] void* address, [[maybe_unused]] size_t length) {
#ifdef KORVAN_ASAN
  ASAN_POISON_MEMORY_REGION(address, length);
#endif
}
void Unpoison([[maybe_unused]] void* address, [[maybe_unused]] size_t length) {
#ifdef KORVAN_ASAN
  ASAN_UNPOISON_MEMORY_REGION(address, length);
#endif
}

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
// Smaller blocks come from the heap.
constexpr size_t kMappedFrom = size_t{1} << 20;

std::atomic<size_t> gMappedBytes{0};

// Mappings given back, kept for the next buffers: the system hands out fresh memory zeroed, which costs
// as much as filling it, so a program that loads one movie after another (the window, a batch) reuses
// what the last one let go. At most kKeptBytes are kept; the oldest go first.
constexpr size_t kKeptBytes = size_t{128} << 20;

class KeptMappings {
 public:
  // A kept mapping of exactly length bytes, or null.
  void* Take(size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].length == length) {
        void* mapping = kept_[i].address;
        total_ -= length;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
        Unpoison(mapping, length);
        return mapping;
      }
    }
    return nullptr;
  }
  void Give(void* address, size_t length) {
    Poison(address, length);
    std::vector<Mapping> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back({address, length});
      total_ += length;
      while (total_ > kKeptBytes) {
        dropped.push_back(kept_.front());
        total_ -= kept_.front().length;
        kept_.erase(kept_.begin());
      }
    }
    for (const Mapping& mapping : dropped) {
      Unpoison(mapping.address, mapping.length);
      munmap(mapping.address, mapping.length);
    }
  }

 private:
  struct Mapping {
    void* address;
    size_t length;
  };
  std::mutex mutex_;
  std::vector<Mapping> kept_;
  size_t total_ = 0;
};

KeptMappings& Kept() {
  static KeptMappings* const kept = new KeptMappings;  // lives as long as the process
  return *kept;
}

}  // namespace

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void LargeBuffer::Allocate(size_t size) {
  Release();
  if (size == 0) return;
  if (size < kMappedFrom) {
    data_ = static_cast<uint8_t*>(::operator new(size));
    size_ = capacity_ = size;
    return;
  }
  // A mapping of its own, placed on a huge-page boundary: map a huge page more than needed and give back
  // what lies before the boundary and after the end.
  // A partial huge page at the end is backed page by page: round up to whole ones when that costs little.
  const size_t pages = (size + kPage - 1) / kPage * kPage;
  const size_t huge = (size + kHugePage - 1) / kHugePage * kHugePage;
  const size_t length = huge - pages <= pages / 8 ? huge : pages;
  if (void* kept = Kept().Take(length)) {
    data_ = static_cast<uint8_t*>(kept);
    size_ = size;
    capacity_ = length;
    gMappedBytes.fetch_add(length, std::memory_order_relaxed);
    return;
  }
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t base = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > base) munmap(mapped, aligned - base);
  const uintptr_t tail = aligned + length;
  const uintptr_t end = base + length + kHugePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  data_ = reinterpret_cast<uint8_t*>(aligned);
  // Only advice: where huge pages are not offered the buffer works the same.
  madvise(data_, length, MADV_HUGEPAGE);
  size_ = size;
  capacity_ = length;
  gMappedBytes.fetch_add(length, std::memory_order_relaxed);
}

void LargeBuffer::Release() {
  if (data_ == nullptr) return;
  if (capacity_ < kMappedFrom) {
    ::operator delete(data_);
  } else {
    Kept().Give(data_, capacity_);
    gMappedBytes.fetch_sub(capacity_, std::memory_order_relaxed);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

size_t LargeBuffer::MappedBytes() { return gMappedBytes.load(std::memory_order_relaxed); }

}  // namespace korvan
