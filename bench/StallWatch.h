#pragma once
// Watches the user-interface thread from a thread of its own: the longest time it gave no answer
// (a timer of 5 ms on its event loop did not run), and, when asked, where it was each time it gave
// none for longer than a threshold: a backtrace taken by a signal sent to it, on stderr (function
// names where the benchmark is linked with -rdynamic, else addresses for addr2line).
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tarvo::bench {

class StallWatch {
 public:
  // thresholdMs <= 0: the longest stall only.
  explicit StallWatch(int thresholdMs) : threshold_(thresholdMs) {
    gui_ = pthread_self();
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction sa {};
    sa.sa_handler = &StallWatch::onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &sa, nullptr);
    clock_.start();
    beat_.store(clock_.elapsed());
    QObject::connect(&timer_, &QTimer::timeout, [this] { beat_.store(clock_.elapsed()); });
    timer_.start(5);
    thread_ = std::thread([this] { watch(); });
  }
  ~StallWatch() {
    stop_ = true;
    thread_.join();
  }
  // The longest stall since the last call.
  qint64 takeLongest() { return longest_.exchange(0); }

 private:
  static inline void* frames_[64];
  static inline std::atomic<int> depth_{-1};
  static void onSignal(int) { depth_.store(backtrace(frames_, 64)); }

  void watch() {
    qint64 sampledAt = -1;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const qint64 now = clock_.elapsed(), beat = beat_.load(), stall = now - beat;
      qint64 seen = longest_.load();
      while (stall > seen && !longest_.compare_exchange_weak(seen, stall)) {
      }
      if (threshold_ <= 0 || stall < threshold_) continue;
      if (sampledAt >= beat && now - sampledAt < 2000) continue;
      sampledAt = now;
      depth_.store(-1);
      pthread_kill(gui_, SIGUSR2);
      for (int i = 0; i < 100 && depth_.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::fprintf(stderr, "STALL %lld ms at %.1f s:\n", stall, now / 1000.0);
      if (depth_.load() > 0) backtrace_symbols_fd(frames_, depth_.load(), 2);
    }
  }

  int threshold_;
  pthread_t gui_;
  QElapsedTimer clock_;
  std::atomic<qint64> beat_{0};
  std::atomic<qint64> longest_{0};
  std::atomic<bool> stop_{false};
  QTimer timer_;
  std::thread thread_;
};

}  // namespace tarvo::bench
