#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvo {

// What a mixing bus asks of everything it mixes. Implemented by the engine's players; the bus
// knows nothing else of them. All three calls run on the bus's render thread (the device
// callback), must not block, allocate or do I/O.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds `frames` interleaved stereo frames at `deviceRate` into `mix` (gains applied).
  virtual void mixInto(float* mix, int frames, int deviceRate) = 0;
  // True when the source has decoded enough ahead to render `frames` frames without running
  // dry (or has nothing to render). Used by clocks that may wait: the virtual backend.
  virtual bool readyFor(int frames, int deviceRate) = 0;
  // Asks the source's worker to top up at once. May take a lock: never called from a real
  // device callback, only from clocks that may wait.
  virtual void wake() = 0;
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

  // For waiting clocks (render thread): every source is ready for `frames`; and a wake-up call.
  bool sourcesReady(int frames);
  void wakeSources();

  // Frames rendered since the bus was made.
  int64_t framesRendered() const { return rendered_.load(std::memory_order_acquire); }

 private:
  const int sampleRate_;
  std::array<std::atomic<AudioSource*>, kMaxSources> slots_{};
  std::atomic<uint64_t> renderSeq_{0};  // odd while a render runs
  std::atomic<int64_t> rendered_{0};
  std::vector<float> mix_;
  std::mutex attachMutex_;
};

// An opened output device: a name, a rate, a period and its mixing bus. One subclass per backend
// (SDL2, virtual, the silent clock used when no device can be opened). The backend's render
// thread calls bus().render() once per period.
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

 protected:
  QString name_;
  int periodFrames_;
  MixBus bus_;
};

}  // namespace tarvo
