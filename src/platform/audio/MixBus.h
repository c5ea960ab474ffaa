#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/ThreadPriority.h"

namespace tarvo {

// What a mixing bus asks of everything it mixes. Implemented by the engine's players; the bus
// knows nothing else of them. All calls run on the bus's render thread (the device callback),
// must not block, allocate or do I/O.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds `frames` interleaved stereo frames at `deviceRate` into `mix` (gains applied). Returns
  // false when it plays but its decoded sound ran out before the frames were full (the rest is
  // silence), true otherwise.
  virtual bool mixInto(float* mix, int frames, int deviceRate) = 0;
  // True when the source has decoded enough ahead to render `frames` frames without running
  // dry (or has nothing to render). Used by clocks that may wait: the virtual backend.
  virtual bool readyFor(int frames, int deviceRate) = 0;
  // Asks the source's worker to top up at once. May take a lock: never called from a real
  // device callback, only from clocks that may wait.
  virtual void wake() = 0;
  // True while the source has sound to render (it plays and has not reached its end). Whoever
  // makes an inactive source active, or moves it, calls MixBus::notifyActivity() afterwards.
  // May also be called from the source's own threads.
  virtual bool active() = 0;
  // Called instead of mixInto() while the device sleeps for want of sound, after a change:
  // whatever a render would do first to follow the change (drop sound decoded for an old
  // position) so that the next start finds its sound ready. It may notify a worker.
  virtual void idle() = 0;
};

// The mixing bus of one opened output device: the sum of every source routed to the device.
//
// Threads: attach() and detach() are called from any thread but the render thread and are
// serialised by a mutex the render thread never takes. render() runs on the device's render
// thread; it takes no lock, allocates nothing and does no I/O. Sources sit in a fixed array of
// atomic pointers; detach() returns only once the render thread can no longer be using the
// source, so the caller may then destroy it or attach it to another bus.
class MixBus {
 public:
  static constexpr int kMaxSources = 64;
  static constexpr int kMaxBlock = 4096;  // longer renders are mixed in blocks of this size

  explicit MixBus(int sampleRate);
  MixBus(const MixBus&) = delete;
  MixBus& operator=(const MixBus&) = delete;

  int sampleRate() const { return sampleRate_; }

  // Adds a source (false when the bus is full or the source is already on it).
  bool attach(AudioSource* source);
  // Removes a source; afterwards the render thread holds no reference to it.
  void detach(AudioSource* source);

  // Render thread: writes `frames` interleaved stereo float frames into `out`, the sum of all
  // sources, limited to -1..1.
  void render(float* out, int frames);

  // Any thread but the render thread: returns once a render that runs now has finished.
  void waitForRenderPass();

  // For waiting clocks (render thread): every source is ready for `frames`; and a wake-up call.
  bool sourcesReady(int frames);
  void wakeSources();

  // Idle devices. A device whose sources are all silent need not render: its render thread calls
  // waitForActivity() before each period, which returns at once while some source is active and
  // otherwise sleeps until one becomes active (notifyActivity), the bus is interrupted, or
  // `limit` passes. Returns true when a source is active. It takes no lock while something
  // plays; the sleeping thread holds no lock the rest of the engine takes; the wake-up reaches
  // it at once, so the first period of a start is rendered without waiting for a device clock.
  bool waitForActivity(std::chrono::milliseconds limit);
  // Render thread: some source is active now.
  bool anySourceActive();
  // Render thread, while asleep: lets every source follow its changes (AudioSource::idle).
  void idleSources();
  // Any thread: a source may have become active (a player started, a playing player was routed
  // here). Cheap; call it after the change is visible to the render thread.
  void notifyActivity();
  // Any thread: ends every wait for good, now and later (the device is closing).
  void interrupt();
  // Periods the render thread spent asleep so far (for measurements).
  int64_t idleWaits() const { return idleWaits_.load(std::memory_order_relaxed); }

  // Frames rendered since the bus was made.
  int64_t framesRendered() const { return rendered_.load(std::memory_order_acquire); }

  // How the render thread kept time, for measurements: the periods rendered, those that began
  // later than 1.5 periods after the one before (the device waited for them), the longest such
  // wait, the longest render, and the periods in which a playing source ran out of decoded sound.
  // Waits across an idle sleep do not count.
  struct RenderStats {
    int64_t renders = 0;
    int64_t lateRenders = 0;
    int64_t longestGapUs = 0;
    int64_t longestRenderUs = 0;
    int64_t starvedRenders = 0;
  };
  RenderStats renderStats() const;

 private:
  // A render-thread pass over the sources, marked like render() so that detach() waits for it.
  // Stops at the first source for which `visit` returns false; returns false when it stopped.
  template <class Visit>
  bool visitSources(Visit visit) {
    renderSeq_.fetch_add(1, std::memory_order_seq_cst);
    bool all = true;
    for (auto& s : slots_) {
      AudioSource* src = s.load(std::memory_order_seq_cst);
      if (src && !visit(*src)) {
        all = false;
        break;
      }
    }
    renderSeq_.fetch_add(1, std::memory_order_seq_cst);
    return all;
  }

  const int sampleRate_;
  std::array<std::atomic<AudioSource*>, kMaxSources> slots_{};
  std::atomic<uint64_t> renderSeq_{0};  // odd while a render runs
  std::atomic<int64_t> rendered_{0};
  std::vector<float> mix_;
  std::mutex attachMutex_;
  // The idle gate: a change counter, changed under its own mutex, which only a render thread
  // that has nothing to play and notifyActivity() take.
  std::mutex gateMutex_;
  std::condition_variable gate_;
  std::atomic<uint64_t> activitySeq_{0};
  std::atomic<bool> interrupted_{false};
  std::atomic<int64_t> idleWaits_{0};
  // Render thread timing (see RenderStats).
  int64_t lastRenderStartNs_ = 0;  // render thread only; 0 after an idle sleep
  std::atomic<int64_t> renders_{0};
  std::atomic<int64_t> lateRenders_{0};
  std::atomic<int64_t> longestGapUs_{0};
  std::atomic<int64_t> longestRenderUs_{0};
  std::atomic<int64_t> starvedRenders_{0};
};

// An opened output device: a name, a rate, a period and its mixing bus. One subclass per backend
// (SDL2, virtual, the silent clock used when no device can be opened). The backend's render
// thread calls bus().render() once per period.
//
// Devices with a render thread of their own (SDL2, the silent clock) raise that thread's
// scheduling on its first period (see raiseCurrentRenderThread) and sleep while nothing routed
// to them plays (MixBus::waitForActivity): an idle device costs no wake-ups, and a start wakes
// it at once.
class OutputDevice {
 public:
  OutputDevice(QString name, int sampleRate, int periodFrames)
      : name_(std::move(name)), periodFrames_(periodFrames), bus_(sampleRate) {}
  virtual ~OutputDevice() = default;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  // The name it was opened by (kDefaultDeviceName for the system default).
  const QString& name() const { return name_; }
  int sampleRate() const { return bus_.sampleRate(); }
  int periodFrames() const { return periodFrames_; }
  MixBus& bus() { return bus_; }
  // True once the device has gone away (unplugged, or the sound server dropped it): it renders
  // nothing more, and the engine opens the name afresh on the next request.
  virtual bool lost() const { return false; }

  // The scheduling the render thread got; empty until its first period (and for devices
  // without a thread of their own).
  std::optional<ThreadPriority> renderPriority() const;

  // How long an idle render thread sleeps at most before it looks again on its own; a start
  // wakes it at once, so this only bounds how long the backend may wait for it.
  static constexpr std::chrono::milliseconds kIdleSleep{500};

 protected:
  // Render thread, at the start of every period: raises the thread once.
  void raiseRenderThreadOnce() {
    if (raised_) return;
    raised_ = true;
    const ThreadPriority p = raiseCurrentRenderThread();
    priorityValue_.store(p.value, std::memory_order_relaxed);
    priorityKind_.store(int(p.kind), std::memory_order_release);
  }

  QString name_;
  int periodFrames_;
  MixBus bus_;

 private:
  bool raised_ = false;  // render thread only
  std::atomic<int> priorityKind_{-1};
  std::atomic<int> priorityValue_{0};
};

}  // namespace tarvo
