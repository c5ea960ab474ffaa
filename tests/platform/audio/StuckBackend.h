#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/DeviceList.h"

namespace tarvo::test {

// An audio system whose device listing hangs until the test lets it go, as SDL's does while the
// sound server does not answer. A listing left hanging gives up after `bound` so that a faulty
// caller fails its test instead of hanging it.
class StuckBackend final : public AudioBackend {
 public:
  explicit StuckBackend(QStringList names, std::chrono::seconds bound = std::chrono::seconds(20))
      : names_(std::move(names)), bound_(bound) {}

  QStringList outputDeviceNames() override {
    ++calls;
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, bound_, [&] { return !stuck_; });
    return names_;
  }
  std::shared_ptr<OutputDevice> openOutput(const QString&) override { return nullptr; }
  std::shared_ptr<CaptureStream> openCapture() override { return nullptr; }

  // Lets every listing answer (now and later) / makes later listings hang again.
  void release() {
    {
      std::lock_guard lock(mutex_);
      stuck_ = false;
    }
    cv_.notify_all();
  }
  void stick() {
    std::lock_guard lock(mutex_);
    stuck_ = true;
  }
  bool stuck() const {
    std::lock_guard lock(mutex_);
    return stuck_;
  }

  std::atomic<int> calls{0};

 private:
  QStringList names_;
  std::chrono::seconds bound_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stuck_ = true;
};

// Waits (without an event loop) until no device listing runs; false after `limitMs`.
inline bool waitForListingToEnd(int limitMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (outputDeviceListingRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tarvo::test
