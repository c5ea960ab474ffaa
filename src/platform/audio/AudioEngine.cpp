#include "platform/audio/AudioEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/audio/SdlBackend.h"

namespace tarvo {

// ---------------------------------------------------------------------------------------------
// CaptureStream

void CaptureStream::deliver(const uint8_t* data, int bytes) {
  const int64_t w = written_.load(std::memory_order_relaxed);
  for (int i = 0; i < bytes; ++i)
    ring_[size_t((w + i) & (kRingBytes - 1))].store(data[i], std::memory_order_relaxed);
  written_.store(w + bytes, std::memory_order_release);
}

int CaptureStream::readNewest(uint8_t* out, int frames) const {
  frames = std::min(frames, kRingBytes / 4);
  for (int attempt = 0;; ++attempt) {
    const int64_t w = written_.load(std::memory_order_acquire) & ~int64_t(1);
    const int have = int(std::min<int64_t>(w / 2, frames));
    const int missing = frames - have;
    std::fill(out, out + 2 * missing, uint8_t(128));
    const int64_t from = w - 2 * int64_t(have);
    for (int i = 0; i < 2 * have; ++i)
      out[2 * missing + i] =
          ring_[size_t((from + i) & (kRingBytes - 1))].load(std::memory_order_relaxed);
    // The writer may have lapped the part just read: read again (rarely needed).
    const int64_t after = written_.load(std::memory_order_acquire);
    if (after - from <= kRingBytes || attempt >= 3) return have;
  }
}

// ---------------------------------------------------------------------------------------------
// SilentOutputDevice

struct SilentOutputDevice::Clock {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool quit = false;
};

SilentOutputDevice::SilentOutputDevice(QString name, int rate, int periodFrames)
    : OutputDevice(std::move(name), rate, periodFrames), clock_(std::make_unique<Clock>()) {
  clock_->thread = std::thread([this] {
    std::vector<float> buffer(size_t(periodFrames_) * 2);
    const auto period = std::chrono::duration<double>(double(periodFrames_) / this->sampleRate());
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(clock_->mutex);
    while (!clock_->quit) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      if (clock_->cv.wait_until(lock, next, [this] { return clock_->quit; })) break;
      lock.unlock();
      bus_.render(buffer.data(), periodFrames_);
      lock.lock();
    }
  });
}

SilentOutputDevice::~SilentOutputDevice() {
  {
    std::lock_guard lock(clock_->mutex);
    clock_->quit = true;
  }
  clock_->cv.notify_all();
  clock_->thread.join();
}

// ---------------------------------------------------------------------------------------------
// AudioEngine

AudioEngine& AudioEngine::instance() {
  static AudioEngine engine;
  return engine;
}

void AudioEngine::setBackend(std::shared_ptr<AudioBackend> backend) {
  std::map<QString, std::shared_ptr<OutputDevice>> old;
  std::shared_ptr<AudioBackend> oldBackend;
  {
    std::lock_guard lock(mutex_);
    old.swap(devices_);
    oldBackend = std::move(backend_);
    backend_ = std::move(backend);
  }
  // Released outside the lock: closing a device waits for its render thread.
}

std::shared_ptr<AudioBackend> AudioEngine::backend() {
  std::lock_guard lock(mutex_);
  return backendLocked();
}

std::shared_ptr<AudioBackend> AudioEngine::backendLocked() {
  if (!backend_) backend_ = std::make_shared<SdlBackend>();
  return backend_;
}

QStringList AudioEngine::outputDeviceNames() {
  QStringList names = backend()->outputDeviceNames();
  names.removeDuplicates();
  names.removeAll(kDefaultDeviceName);
  names.removeAll(QString());
  return names;
}

std::shared_ptr<OutputDevice> AudioEngine::openOutput(const QString& name) {
  const QString key = name.isEmpty() ? kDefaultDeviceName : name;
  std::lock_guard lock(mutex_);
  if (auto it = devices_.find(key); it != devices_.end()) return it->second;
  std::shared_ptr<OutputDevice> device = backendLocked()->openOutput(key);
  if (!device && key == kDefaultDeviceName)
    device = std::make_shared<SilentOutputDevice>(kDefaultDeviceName);
  if (device) devices_[key] = device;
  return device;
}

std::shared_ptr<CaptureStream> AudioEngine::openCapture() { return backend()->openCapture(); }

QStringList outputDeviceNames() { return AudioEngine::instance().outputDeviceNames(); }

}  // namespace tarvo
