#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kv::clipwatcher {

// A shared pointer that one thread replaces while another reads it.
// libstdc++ 12's std::atomic<std::shared_ptr> ends a load with a relaxed
// unlock, so the pointer it read is not ordered before the next store's write
// (a race by the memory model, and reported by ThreadSanitizer). An
// uncontended mutex costs about the same as that lock bit. The object a store
// replaces is destroyed after the lock is dropped.
template <class T>
class SharedSlot {
 public:
  std::shared_ptr<T> load() const {
    std::lock_guard lock(mu_);
    return ptr_;
  }

  void store(std::shared_ptr<T> ptr) {
    std::lock_guard lock(mu_);
    ptr_.swap(ptr);
  }

  // Replaces the pointer when it is still `expected`; otherwise `expected`
  // becomes the current pointer.
  bool compare_exchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    std::lock_guard lock(mu_);
    if (ptr_ != expected) {
      expected = ptr_;
      return false;
    }
    ptr_.swap(desired);
    return true;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> ptr_;
};

}  // namespace kv::clipwatcher
