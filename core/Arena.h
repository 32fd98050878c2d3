#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/LargeBuffer.h"

namespace korvan {

// Memory for many small objects that go together (the records of a loaded movie): handed out from large
// blocks in order, and released all at once with the arena. Objects made in it are destroyed by their
// owners, which must not free them.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(size_t size, size_t alignment) {
    size_t pad = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
    if (next_ == nullptr || pad + size > left_) {
      // A large object gets a block of its own, so that the room left in the current one is not lost.
      if (size > kLargeObject) return Separate(size);
      Grow(size + alignment);
      pad = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
    }
    uint8_t* object = next_ + pad;
    next_ = object + size;
    left_ -= pad + size;
    return object;
  }
  template <class T, class... Args>
  T* Make(Args&&... args) {
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }
  // Gives back every block; the objects made in them must have been destroyed.
  void Release() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    held_ = 0;
  }
  // The bytes of every block: what the arena's objects take, with the room left in the current block.
  size_t BytesHeld() const { return held_; }

 private:
  static constexpr size_t kLargeObject = size_t{256} << 10;
  void Grow(size_t atLeast);
  void* Separate(size_t size);

  std::vector<LargeBuffer> blocks_;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
  size_t held_ = 0;
};

// While an ArenaScope lives, ArenaAllocator draws the memory of this thread's containers from its arena
// (a load sets its document's, so that a record's lists sit beside the record). Without one it uses the
// heap. Either way each block remembers where it came from, so a container filled during a load can be
// changed or destroyed later like any other.
class ArenaScope {
 public:
  explicit ArenaScope(Arena* arena) : previous_(current_) { current_ = arena; }
  ~ArenaScope() { current_ = previous_; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
  static Arena* Current() { return current_; }

 private:
  Arena* previous_;
  // constinit tells every file that includes this one that current_ needs no initialisation at run time,
  // so that it is read and written directly rather than through the wrapper that checks for a thread's
  // initialiser. GCC's null-pointer check of that wrapper's result tests flags that the linker's
  // relaxation of the thread-local access no longer sets: optimised builds with UndefinedBehaviorSanitizer
  // reported a store to a null pointer in this constructor on every load.
  static constinit thread_local Arena* current_;
};

template <class T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) {}  // NOLINT

  T* allocate(size_t n) {
    static_assert(alignof(T) <= kHeader);
    const size_t bytes = n * sizeof(T) + kHeader;
    uint8_t* block;
    if (Arena* arena = ArenaScope::Current()) {
      block = static_cast<uint8_t*>(arena->Allocate(bytes, kHeader));
      block[0] = 1;
    } else {
      block = static_cast<uint8_t*>(::operator new(bytes));
      block[0] = 0;
    }
    return reinterpret_cast<T*>(block + kHeader);
  }
  void deallocate(T* p, size_t) noexcept {
    uint8_t* block = reinterpret_cast<uint8_t*>(p) - kHeader;
    if (block[0] == 0) ::operator delete(block);
  }
  template <class U>
  bool operator==(const ArenaAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kHeader = 16;
};

}  // namespace korvan
