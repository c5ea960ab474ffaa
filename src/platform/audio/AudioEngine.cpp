/*
 * Hands out output devices and their names through jobs on detached threads, so that a slow sound
 * server holds those callers for a bounded time. A request starts a job or joins the one running,
 * then waits on the job's own condition variable; the thread stores its result in the engine first
 * and marks the job finished after. A generation number, raised at each change of backend, tells a
 * late thread that its result is stale. Locks nest as createMutex_, mutex_, then a job's mutex,
 * and devices are listed and opened with mutex_ free.
 */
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
  // A relaxed load is enough because one thread at a time delivers; two would write over each
  // other's bytes and lose part of the count.
  const int64_t w = written_.load(std::memory_order_relaxed);
  // written_ counts bytes since the start and is not wrapped; the mask turns it into a ring index,
  // which needs kRingBytes to be a power of two.
  for (int i = 0; i < bytes; ++i)
    ring_[size_t((w + i) & (kRingBytes - 1))].store(data[i], std::memory_order_relaxed);
  // The release store comes after the bytes, so a reader that acquires this count also sees the
  // bytes it covers.
  written_.store(w + bytes, std::memory_order_release);
}

// Copies the newest frames, two bytes each, to the end of `out` and fills the front with 128, the
// midpoint of unsigned 8-bit sound, when too few have arrived. Returns the count of real frames.
// With 7 bytes written and 4 frames asked, w becomes 6, have 3 and missing 1: one silent frame,
// then bytes 0 to 5.
int CaptureStream::readNewest(uint8_t* out, int frames) const {
  // At two bytes a frame this is at most half the ring, which leaves the writer the other half to
  // fill before it reaches the part being copied.
  frames = std::min(frames, kRingBytes / 4);
  for (int attempt = 0;; ++attempt) {
    // Clearing the lowest bit drops a half-delivered frame, so the two channels cannot swap
    // places.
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
    // The byte at `from` is overwritten once the count passes from + kRingBytes. The fourth pass
    // is returned whatever the count says, so a fast writer cannot hold the reader here.
    if (after - from <= kRingBytes || attempt >= 3) return have;
  }
}

// ---------------------------------------------------------------------------------------------
// SilentOutputDevice

struct SilentOutputDevice::Clock {
  // Joined by the device's destructor; `quit` is read and written under `mutex`.
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool quit = false;
};

SilentOutputDevice::SilentOutputDevice(QString name, int rate, int periodFrames)
    : OutputDevice(std::move(name), rate, periodFrames), clock_(std::make_unique<Clock>()) {
  // Started in the constructor body, when the base class with its bus and clock_ already exist,
  // since the thread uses them at once.
  clock_->thread = std::thread([this] {
    raiseRenderThreadOnce();
    std::vector<float> buffer(size_t(periodFrames_) * 2);
    // The real time one block lasts: 1024 frames at 44100 Hz give about 23.2 ms.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(periodFrames_) / this->sampleRate()));
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(clock_->mutex);
    while (!clock_->quit) {
      // The mutex is let go while waiting for activity, so the destructor can set `quit`
      // meanwhile.
      lock.unlock();
      const bool playing = bus_.waitForActivity(kIdleSleep);
      lock.lock();
      if (!playing) {
        // Asleep while nothing plays; the clock starts afresh with the next start.
        next = std::chrono::steady_clock::now();
        continue;
      }
      // Deadlines advance from the previous deadline, not from the present time, so the time spent
      // rendering does not add up to drift.
      next += period;
      // True means `quit` was set; a deadline that passes gives false and the block is rendered.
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
  // The thread may be waiting in either of two places: interrupt() is for the wait on the bus, the
  // notify for the wait on the deadline. The join has to finish here, before the base class
  // destroys the bus the thread renders from.
  bus_.interrupt();
  clock_->cv.notify_all();
  clock_->thread.join();
}

// ---------------------------------------------------------------------------------------------
// AudioEngine

struct AudioEngine::Listing {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Set before the thread starts and not changed after, so it is read without this record's mutex.
  uint64_t generation = 0;
  QStringList names;
};

struct AudioEngine::Opening {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Null in a finished job means that no device was opened, or that the backend was replaced
  // meanwhile.
  std::shared_ptr<OutputDevice> device;
};

AudioEngine::AudioEngine() = default;
AudioEngine::~AudioEngine() = default;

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
    if (auto* sdl = dynamic_cast<SdlBackend*>(backend_.get())) sdl->setPeriodFrames(periodFrames_);
    // Threads still listing or opening for the old backend compare this number and discard what
    // they found. Callers waiting on such a job share ownership of its record, so clearing the
    // maps below does not strand them.
    ++backendGeneration_;
    openings_.clear();
    listing_.reset();
    knownNames_.clear();
  }
  // Released outside the lock: closing a device waits for its render thread.
}

std::shared_ptr<AudioBackend> AudioEngine::backend() {
  {
    std::lock_guard lock(mutex_);
    if (backend_) return backend_;
  }
  // Starting SDL's audio waits for the sound server, for half a minute when it does not answer:
  // only callers that need the backend wait for it, the engine's lock stays free.
  std::lock_guard create(createMutex_);
  int period = kDefaultPeriodFrames;
  {
    // Another thread may have made the backend while this one waited for createMutex_.
    std::lock_guard lock(mutex_);
    if (backend_) return backend_;
    period = periodFrames_;
  }
  auto made = std::make_shared<SdlBackend>(period);
  std::lock_guard lock(mutex_);
  // setBackend() can have installed a backend during the construction, and that one wins. The
  // period is passed again because setPeriodFrames() may have changed it since it was read above.
  if (!backend_) {
    backend_ = std::move(made);
    if (auto* sdl = dynamic_cast<SdlBackend*>(backend_.get())) sdl->setPeriodFrames(periodFrames_);
  }
  return backend_;
}

void AudioEngine::setPeriodFrames(int frames) {
  std::lock_guard lock(mutex_);
  periodFrames_ = clampPeriodFrames(frames);
  if (auto* sdl = dynamic_cast<SdlBackend*>(backend_.get())) sdl->setPeriodFrames(periodFrames_);
}

int AudioEngine::periodFrames() const {
  std::lock_guard lock(mutex_);
  return periodFrames_;
}

QStringList AudioEngine::outputDeviceNames() {
  QStringList names = backend()->outputDeviceNames();
  names.removeDuplicates();
  // The default device's name and the empty name both mean the system default to
  // openOutputWithin(), so neither is listed as a device.
  names.removeAll(kDefaultDeviceName);
  names.removeAll(QString());
  return names;
}

// Call with mutex_ held. Joining a running listing keeps repeated requests from piling up threads
// while the sound server hangs; a finished one is not reused, so the next request asks afresh.
std::shared_ptr<AudioEngine::Listing> AudioEngine::listingLocked() {
  if (listing_) {
    std::lock_guard l(listing_->mutex);
    if (!listing_->finished) return listing_;  // join the listing that runs
  }
  auto job = std::make_shared<Listing>();
  job->generation = backendGeneration_;
  listing_ = job;
  // The engine lives until the program ends; the job keeps its own record alive.
  std::thread([this, job] {
    QStringList names = outputDeviceNames();
    {
      std::lock_guard lock(mutex_);
      if (job->generation == backendGeneration_) knownNames_ = names;
    }
    {
      std::lock_guard l(job->mutex);
      job->names = std::move(names);
      job->finished = true;
    }
    job->done.notify_all();
  }).detach();
  return job;
}

OutputDeviceListing AudioEngine::listOutputDevices(int timeoutMs) {
  std::shared_ptr<Listing> job;
  {
    std::lock_guard lock(mutex_);
    job = listingLocked();
  }
  {
    std::unique_lock l(job->mutex);
    if (job->done.wait_for(l, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [&] { return job->finished; }))
      return {job->names, OutputDeviceListing::Status::Listed};
  }
  // The job's mutex is released before this lock: listingLocked() takes the two in the opposite
  // order, and holding both here could deadlock.
  std::lock_guard lock(mutex_);
  return {knownNames_, OutputDeviceListing::Status::NoAnswer};
}

void AudioEngine::startOutputDeviceListing() {
  std::lock_guard lock(mutex_);
  listingLocked();
}

bool AudioEngine::outputDeviceListingRunning() {
  std::shared_ptr<Listing> job;
  {
    std::lock_guard lock(mutex_);
    job = listing_;
  }
  if (!job) return false;
  std::lock_guard l(job->mutex);
  return !job->finished;
}

OutputOpening AudioEngine::openOutputWithin(const QString& name, int timeoutMs) {
  const QString key = name.isEmpty() ? kDefaultDeviceName : name;
  std::shared_ptr<Opening> job;
  std::shared_ptr<OutputDevice> gone;  // released outside the lock
  {
    std::lock_guard lock(mutex_);
    if (auto it = devices_.find(key); it != devices_.end()) {
      if (!it->second->lost()) return {it->second, OutputOpening::Status::Opened};
      gone = std::move(it->second);
      devices_.erase(it);
    }
    if (auto it = openings_.find(key); it != openings_.end()) {
      job = it->second;  // join the open that runs
    } else {
      job = std::make_shared<Opening>();
      openings_[key] = job;
      const uint64_t generation = backendGeneration_;
      // The engine lives until the program ends; the job keeps its own record alive.
      std::thread([this, job, key, generation] {
        // Called without mutex_, which backend() locks itself.
        std::shared_ptr<AudioBackend> b = backend();
        std::shared_ptr<OutputDevice> device;
        {
          std::lock_guard lock(mutex_);
          if (generation != backendGeneration_) b.reset();  // replaced meanwhile: open nothing
        }
        if (b) device = b->openOutput(key);
        // The silent device replaces the default alone; a named device that fails stays null, so
        // the caller learns of it.
        if (b && !device && key == kDefaultDeviceName)
          device = std::make_shared<SilentOutputDevice>(kDefaultDeviceName);
        // Declared outside the locked block, so a device that came too late is closed after mutex_
        // is free and the waiting callers are woken.
        std::shared_ptr<OutputDevice> unused;
        std::shared_ptr<OutputDevice> stored;
        {
          std::lock_guard lock(mutex_);
          // After a change of backend a newer job may stand under the same name; the comparison
          // keeps this thread from removing it. Removing the job and storing the device under one
          // lock leaves no moment when a request finds neither and opens the device twice.
          if (auto it = openings_.find(key); it != openings_.end() && it->second == job)
            openings_.erase(it);
          if (device && generation == backendGeneration_)
            devices_[key] = stored = device;
          else
            unused = std::move(device);
        }
        {
          std::lock_guard l(job->mutex);
          job->device = stored;
          job->finished = true;
        }
        job->done.notify_all();
      }).detach();
    }
  }
  gone.reset();
  std::unique_lock l(job->mutex);
  if (!job->done.wait_for(l, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                          [&] { return job->finished; }))
    return {nullptr, OutputOpening::Status::NoAnswer};
  return {job->device,
          job->device ? OutputOpening::Status::Opened : OutputOpening::Status::NotFound};
}

// Runs on the calling thread with no time limit, including the creation of the default backend if
// there is none yet.
std::shared_ptr<CaptureStream> AudioEngine::openCapture() { return backend()->openCapture(); }

OutputDeviceListing listOutputDevices(int timeoutMs) {
  return AudioEngine::instance().listOutputDevices(timeoutMs);
}

QStringList outputDeviceNames() { return listOutputDevices().names; }

// A name missing from an answered listing is looked for once more after a short pause, with the
// time that remains: of 1000 ms, a first listing of 200 ms and the pause leave 650. Without an
// answer, the names last known decide at once.
bool outputDeviceListed(const QString& name, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  const OutputDeviceListing first = listOutputDevices(timeoutMs);
  if (first.names.contains(name, Qt::CaseSensitive) || !first.answered()) {
    return first.names.contains(name, Qt::CaseSensitive);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const int left = timeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
  return listOutputDevices(std::max(left, 0)).names.contains(name, Qt::CaseSensitive);
}

void startOutputDeviceListing() { AudioEngine::instance().startOutputDeviceListing(); }

bool outputDeviceListingRunning() { return AudioEngine::instance().outputDeviceListingRunning(); }

}  // namespace tarvo
