#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace tarvo {

// Wakes one sleeping thread from any thread, a render thread included: ring() takes no lock (a
// counter and one futex call), so a thread that must never wait on another may use it. The
// sleeper takes a ticket before it looks for work and sleeps on that ticket; a ring after the
// ticket was taken ends the sleep at once, so no ring is lost between the look and the sleep.
class Doorbell {
 public:
  uint32_t ticket() const { return seq_.load(std::memory_order_acquire); }

  void ring() {
    seq_.fetch_add(1, std::memory_order_acq_rel);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq_), FUTEX_WAKE_PRIVATE, 1, nullptr,
              nullptr, 0);
  }

  // Sleeps until a ring after `ticket` or until `limit` has passed.
  void wait(uint32_t ticket, std::chrono::milliseconds limit) const {
    if (seq_.load(std::memory_order_acquire) != ticket) return;
    timespec ts{};
    ts.tv_sec = time_t(limit.count() / 1000);
    ts.tv_nsec = long(limit.count() % 1000) * 1000000L;
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&seq_)),
              FUTEX_WAIT_PRIVATE, ticket, &ts, nullptr, 0);
  }

 private:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  std::atomic<uint32_t> seq_{0};
};

}  // namespace tarvo
