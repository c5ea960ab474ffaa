#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/MixBus.h"

namespace tarvo {

// The render period of an output device, in frames: the sound one callback of the device
// renders. A change of volume is rendered within a period, and the device tops up its queue at
// the sound server (outputQueueMs) a period at a time once the server has room for a whole one,
// so a short period keeps more of that queue filled. 512 frames are 11 ms at 44.1 kHz.
inline constexpr int kDefaultPeriodFrames = 512;
inline constexpr int kMinPeriodFrames = 128;
inline constexpr int kMaxPeriodFrames = 8192;
inline int clampPeriodFrames(int frames) {
  return std::clamp(frames, kMinPeriodFrames, kMaxPeriodFrames);
}

// The sound an output device keeps queued at the sound server ahead of what is heard, in
// milliseconds. Everything that feeds the device (its render thread, the sound server's own
// threads) may be held up on a machine whose processors are busy with other work, for tens of
// milliseconds at a time where none of them may run at a raised priority; a queue of one period
// runs dry then, and the sink plays silence. 120 ms rides that out, while a change of volume (the
// talk-over's duck, applied as the device renders) is still heard within about 130 ms: this
// queue, the period rendered ahead of it and half the ramp. A longer period asks for four.
inline constexpr int kOutputQueueMs = 120;
inline int outputQueueMs(int periodFrames, int sampleRate) {
  const int fourPeriods =
      sampleRate > 0 ? int((4000LL * periodFrames + sampleRate - 1) / sampleRate) : 0;
  return std::max(kOutputQueueMs, fourPeriods);
}

// The input stream of the default recording device, in the one format the program reads:
// stereo, 8-bit unsigned (silence 128), 11025 frames per second, left byte first.
//
// The backend's capture thread calls deliver(); readers on any other thread call readNewest().
// Neither side locks: the stream keeps the newest bytes in a ring of atomics.
class CaptureStream {
 public:
  static constexpr int kRate = 11025;
  static constexpr int kChannels = 2;

  virtual ~CaptureStream() = default;

  // Copies the newest `frames` frames (2 * frames bytes) into `out`, in the order they were
  // recorded (the oldest of them first). Frames not yet recorded read as silence (128).
  // Returns the number of frames that were really recorded (0..frames).
  int readNewest(uint8_t* out, int frames) const;

  // Total frames delivered so far.
  int64_t framesDelivered() const { return written_.load(std::memory_order_acquire) / 2; }

  // True once the device has gone away (unplugged, or the sound server dropped it): nothing
  // will be delivered any more.
  virtual bool lost() const { return false; }

 protected:
  // Capture thread: appends `bytes` bytes (whole frames) of recorded sound.
  void deliver(const uint8_t* data, int bytes);

 private:
  static constexpr int kRingBytes = 8192;  // power of two, a little under 0.4 s
  std::array<std::atomic<uint8_t>, kRingBytes> ring_{};
  std::atomic<int64_t> written_{0};
};

// One audio system: lists output devices, opens them by name, opens the default input.
// Subclasses: SdlBackend (production) and VirtualBackend (tests and benchmarks).
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Output device names in the backend's own stable order, without kDefaultDeviceName.
  virtual QStringList outputDeviceNames() = 0;

  // Opens an output device by its exact name, or the system default for kDefaultDeviceName.
  // Returns nullptr when no device has that name or it cannot be opened. The device renders
  // from the moment it is opened (silence while nothing plays).
  virtual std::shared_ptr<OutputDevice> openOutput(const QString& name) = 0;

  // Opens the default input device; nullptr when there is none (a normal case).
  virtual std::shared_ptr<CaptureStream> openCapture() = 0;
};

}  // namespace tarvo
