#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace korvan {

// What the layers above a document derive from its records on first use and keep for as long as the
// records stand (the ABC files of its DOABC tags, parsed when first shown): one object of each type,
// made on first request. Records stay plain data; the document owns this beside them and clears it with
// them. Get may be called from several threads; the object it returns guards its own state.
class DerivedCache {
 public:
  template <class T>
  T& Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
    if (slot == nullptr) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace korvan
