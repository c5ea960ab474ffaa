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
// renders, and (under a sound server) about the sound queued ahead of what is heard. Longer
// periods survive a busy machine; shorter ones answer a start sooner. 1536 frames are 32 ms at
// 48 kHz and 35 ms at 44.1 kHz: on a machine kept busy on every core that is about as robust as
// twice the period, while the sound server's latency stays well under 50 ms.
inline constexpr int kDefaultPeriodFrames = 1536;
inline constexpr int kMinPeriodFrames = 128;
inline constexpr int kMaxPeriodFrames = 8192;
inline int clampPeriodFrames(int frames) {
  return std::clamp(frames, kMinPeriodFrames, kMaxPeriodFrames);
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
