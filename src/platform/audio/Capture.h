#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace tarvo {

class CaptureStream;

// The default recording device, as the input scope reads it: stereo, 8-bit unsigned (silence
// 128), 11025 frames per second, the left channel's byte first in each pair.
//
// read() never blocks: it copies the newest 256 frames (512 bytes, about 23 ms) in the order they
// were recorded, the oldest of them first, as one 256-frame recording made just now would hold
// them. Having no input device is a normal case: open() returns false, status() says "no input"
// and read() fills silence and returns false.
class Capture {
 public:
  static constexpr int kFrames = 256;
  static constexpr int kBytes = kFrames * 2;

  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Opens the default input device of the active audio backend (closing one already open).
  bool open();
  void close();
  bool isOpen() const { return stream_ != nullptr; }
  // "" while open, "no input" otherwise.
  QString status() const;

  // Fills `out` (kBytes bytes). False, with silence, when no device is open or the open device
  // has gone away since.
  bool read(uint8_t* out) const;

 private:
  std::shared_ptr<CaptureStream> stream_;
};

}  // namespace tarvo
