/*
 * Holds one shared capture stream from the audio engine and copies its newest frames out, or
 * silence without a live stream.
 */
#include "platform/audio/Capture.h"

#include <algorithm>

#include "platform/audio/AudioEngine.h"

namespace tarvo {

Capture::Capture() = default;
Capture::~Capture() = default;

bool Capture::open() {
  close();
  stream_ = AudioEngine::instance().openCapture();
  return stream_ != nullptr;
}

void Capture::close() { stream_.reset(); }

QString Capture::status() const { return stream_ ? QString() : QStringLiteral("no input"); }

bool Capture::read(uint8_t* out) const {
  // A lost stream stays held, so status() remains empty until close() or open().
  if (!stream_ || stream_->lost()) {
    std::fill(out, out + kBytes, uint8_t(128));
    return false;
  }
  stream_->readNewest(out, kFrames);
  return true;
}

}  // namespace tarvo
