#pragma once

#include <memory>

#include "platform/audio/AudioBackend.h"

namespace tarvo {

// The production backend: SDL2 audio (PulseAudio, PipeWire or ALSA underneath, as SDL finds
// them; SDL_AUDIODRIVER chooses). Output devices are listed with SDL_GetAudioDeviceName and
// opened by that name; kDefaultDeviceName opens SDL's default device (the sound server's default
// sink). Each opened device renders 32-bit float stereo at the rate SDL grants, in periods of
// periodFrames() frames (as far as SDL grants them), from SDL's callback thread straight into the
// device's MixBus, and keeps outputQueueMs() of sound queued at the sound server (under SDL's
// drivers other than PulseAudio's, whose queue is two periods, by asking for a longer period).
// When no SDL audio driver starts at all, SDL's "dummy" driver is used so that playback still
// keeps time.
//
// The backend may be used from any thread: listing and opening are serialised. Making the
// backend starts SDL's audio, which under PulseAudio waits for the sound server; a server that
// does not answer holds the constructor for as long as libpulse waits (about 30 s), which is why
// the engine lists devices on a thread of its own (see listOutputDevices).
// Capture opens SDL's default recording device as 8-bit unsigned stereo at 11025 Hz (SDL
// converts from whatever the device records).
class SdlBackend final : public AudioBackend {
 public:
  explicit SdlBackend(int periodFrames = kDefaultPeriodFrames);
  ~SdlBackend() override;

  // The period asked for devices opened from now on (held within the period limits).
  void setPeriodFrames(int frames);
  int periodFrames() const;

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
