#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace tarvo {

// A bounded single-producer single-consumer queue without locks or allocation. One thread may
// push and one (other) thread may pop at the same time; the consumer role may pass to another
// thread only through a synchronising hand-over (as MixBus::detach/attach provide).
template <typename T, size_t Capacity>
class SpscQueue {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of 2");

 public:
  bool push(const T& value) {
    const size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) == Capacity) return false;
    items_[w & (Capacity - 1)] = value;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }

  bool pop(T& value) {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    value = items_[r & (Capacity - 1)];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }

  // Consumer side: the oldest item without removing it, or nullptr.
  const T* front() const {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    return &items_[r & (Capacity - 1)];
  }

  size_t size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

 private:
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
  std::array<T, Capacity> items_{};
};

}  // namespace tarvo
