#pragma once

#include <memory>

#include "platform/audio/AudioBackend.h"

namespace tarvo {

// The production backend: SDL2 audio (PulseAudio, PipeWire or ALSA underneath, as SDL finds
// them; SDL_AUDIODRIVER chooses). Output devices are listed with SDL_GetAudioDeviceName and
// opened by that name; kDefaultDeviceName opens SDL's default device (the sound server's default
// sink). Each opened device renders 32-bit float stereo at the rate SDL grants, in periods of
// about 10 ms, from SDL's callback thread straight into the device's MixBus. When no SDL audio
// driver starts at all, SDL's "dummy" driver is used so that playback still keeps time.
// Capture opens SDL's default recording device as 8-bit unsigned stereo at 11025 Hz (SDL
// converts from whatever the device records).
class SdlBackend final : public AudioBackend {
 public:
  SdlBackend();
  ~SdlBackend() override;

  QStringList outputDeviceNames() override;
  std::shared_ptr<OutputDevice> openOutput(const QString& name) override;
  std::shared_ptr<CaptureStream> openCapture() override;

  // The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...), empty when none started.
  QString driverName() const;

  struct Context;

 private:
  std::shared_ptr<Context> context_;
};

}  // namespace tarvo
