#include "platform/audio/SdlBackend.h"

#include <SDL2/SDL.h>

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/DeviceList.h"

namespace tarvo {

// SDL's audio subsystem, kept alive by the backend and by every device opened through it, so
// that it is shut down only after the last device closes.
struct SdlBackend::Context {
  enum class Mode { None, Subsystem, Dummy };
  Mode mode = Mode::None;
  // SDL's device list may be read by one thread at a time: a name it hands out lives only until
  // the next listing. Listing and opening (outputs and the recording input) run under this lock.
  std::mutex listMutex;
  std::atomic<int> periodFrames{kDefaultPeriodFrames};

  Context() {
    // The program handles its own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // How the program's streams are named in the sound server's mixer.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TARVO 2007");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Playback");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
      mode = Mode::Subsystem;
    else if (SDL_AudioInit("dummy") == 0)
      mode = Mode::Dummy;
  }
  ~Context() {
    if (mode == Mode::Subsystem)
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    else if (mode == Mode::Dummy)
      SDL_AudioQuit();
  }
};

namespace {

// SDL asks the sound server (PulseAudio, and PipeWire's PulseAudio service) to keep no more than
// one period of the device queued, and has no setting of its own for more. libpulse takes the
// queue a program asks for from PULSE_LATENCY_MSEC when the stream is made, which SDL does inside
// SDL_OpenAudioDevice: the variable is set for that call only (opens run one at a time under the
// backend's list lock) and emptied again, which libpulse reads as not set, so neither the
// program's other streams (the recording input) nor the programs it starts inherit the request.
// It is emptied rather than removed: adding a variable again may move the environment while
// another thread reads it. A value the user set for the program holds as it is.
class QueueRequest {
 public:
  // No request for 0 ms.
  explicit QueueRequest(int ms) {
    if (ms <= 0 || !qEnvironmentVariableIsEmpty(kName)) return;
    qputenv(kName, QByteArray::number(ms));
    set_ = true;
  }
  ~QueueRequest() {
    if (set_) qputenv(kName, QByteArray());
  }
  QueueRequest(const QueueRequest&) = delete;
  QueueRequest& operator=(const QueueRequest&) = delete;

 private:
  static constexpr const char* kName = "PULSE_LATENCY_MSEC";
  bool set_ = false;
};

// SDL's output devices as (the name the program shows, SDL's own name), under the list lock.
//
// SDL keeps a removed device in its list until the list is next read, and names a device that
// arrives meanwhile with the same name "Name (2)": a sink unplugged and plugged back in between
// two listings would come back under a name no setting holds. Such a name is shown as the plain
// name while no device of the plain name is listed, and opening the plain name opens it.
std::vector<std::pair<QString, QString>> listSdlOutputs() {
  static const QRegularExpression duplicate(QStringLiteral("^(.+) \\((\\d+)\\)$"));
  std::vector<std::pair<QString, QString>> raw;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* n = SDL_GetAudioDeviceName(i, 0);
    if (n && *n) raw.emplace_back(QString::fromUtf8(n), QString::fromUtf8(n));
  }
  auto listed = [&](const QString& name) {
    for (const auto& [shown, sdl] : raw)
      if (sdl == name) return true;
    return false;
  };
  std::vector<std::pair<QString, QString>> out;
  for (auto& [shown, sdl] : raw) {
    const auto m = duplicate.match(sdl);
    if (m.hasMatch() && m.captured(2).toInt() >= 2 && !listed(m.captured(1))) shown = m.captured(1);
    bool seen = shown == kDefaultDeviceName;
    for (const auto& o : out) seen = seen || o.first == shown;
    if (!seen) out.emplace_back(shown, sdl);
  }
  return out;
}

class SdlOutputDevice final : public OutputDevice {
 public:
  SdlOutputDevice(QString name, int rate, int period, std::shared_ptr<SdlBackend::Context> ctx)
      : OutputDevice(std::move(name), rate, period), context_(std::move(ctx)) {}

  ~SdlOutputDevice() override {
    // A callback asleep for want of sound must return before SDL can stop its thread.
    bus_.interrupt();
    // Waits for a running callback to return.
    if (id_) SDL_CloseAudioDevice(id_);
  }

  // Opens under the context's list lock.
  // `name` is the name shown, `sdlName` SDL's own name of the device (see listSdlOutputs).
  static std::shared_ptr<SdlOutputDevice> open(const QString& name, const QString& sdlNameText,
                                               std::shared_ptr<SdlBackend::Context> ctx) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(ctx->periodFrames.load());
    want.callback = &SdlOutputDevice::callback;
    want.userdata = nullptr;  // set once the device object exists (the device starts paused)
    // Ask for the device's own rate so the server does not resample a second time.
    SDL_AudioSpec probe{};
    const QByteArray utf8 = sdlNameText.toUtf8();
    const char* sdlName = name == kDefaultDeviceName ? nullptr : utf8.constData();
    if (sdlName) {
      const int count = SDL_GetNumAudioDevices(0);
      for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(SDL_GetAudioDeviceName(i, 0)) == sdlNameText &&
            SDL_GetAudioDeviceSpec(i, 0, &probe) == 0 && probe.freq > 0)
          want.freq = probe.freq;
      }
    } else {
      char* defName = nullptr;
      if (SDL_GetDefaultAudioInfo(&defName, &probe, 0) == 0 && probe.freq > 0)
        want.freq = probe.freq;
      SDL_free(defName);
    }
    // The queue at the sound server. Under PulseAudio it is asked for on its own (QueueRequest);
    // SDL's other drivers hold about two periods of the device (ALSA's buffer, PipeWire's
    // quantum), so there the period asked is half the queue when the period set is shorter.
    const int period = want.samples;
    const int queueMs = outputQueueMs(period, want.freq);
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool pulse = driver && std::strcmp(driver, "pulseaudio") == 0;
    if (!pulse)
      want.samples = Uint16(std::clamp(queueMs * want.freq / 2000, period, kMaxPeriodFrames));
    // The callback needs the device; open paused with a trampoline that reads it from a slot.
    auto holder = std::make_unique<SdlOutputDevice*>(nullptr);
    want.userdata = holder.get();
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = 0;
    {
      const QueueRequest queue(pulse ? queueMs : 0);
      id = SDL_OpenAudioDevice(sdlName, 0, &want, &have,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (id == 0) return nullptr;
    auto device =
        std::make_shared<SdlOutputDevice>(name, have.freq, int(have.samples), std::move(ctx));
    device->id_ = id;
    device->holder_ = std::move(holder);
    *device->holder_ = device.get();
    SDL_PauseAudioDevice(id, 0);
    return device;
  }

 private:
  static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
    SdlOutputDevice* self = *static_cast<SdlOutputDevice**>(userdata);
    const int frames = len / int(sizeof(float) * 2);
    self->raiseRenderThreadOnce();
    // While nothing routed here plays, the thread sleeps instead of streaming silence; SDL
    // writes nothing meanwhile and the server's stream runs dry. A start wakes it at once, and
    // the server plays again as soon as this one period arrives.
    if (!self->bus_.waitForActivity(kIdleSleep)) {
      std::memset(stream, 0, size_t(len));
      return;
    }
    self->bus_.render(reinterpret_cast<float*>(stream), frames);
  }

 public:
  // SDL stops a device that was removed.
  bool lost() const override { return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

 private:
  std::shared_ptr<SdlBackend::Context> context_;
  std::unique_ptr<SdlOutputDevice*> holder_;
  SDL_AudioDeviceID id_ = 0;
};

class SdlCaptureStream final : public CaptureStream {
 public:
  explicit SdlCaptureStream(std::shared_ptr<SdlBackend::Context> ctx) : context_(std::move(ctx)) {}
  ~SdlCaptureStream() override {
    // A callback asleep between deliveries must return before SDL can stop its thread.
    {
      std::lock_guard lock(paceMutex_);
      closing_ = true;
    }
    paceWake_.notify_all();
    if (id_) SDL_CloseAudioDevice(id_);
  }

  bool open() {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_U8;
    want.channels = kChannels;
    // About one delivery per scope drawing (50 ms).
    want.samples = 512;
    want.callback = &SdlCaptureStream::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (id_ == 0) return false;
    pace_ = std::chrono::microseconds(int64_t(have.samples) * 1000000 * kPacePercent / 100 /
                                      std::max(1, have.freq));
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  // SDL stops a device that was removed.
  bool lost() const override { return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

 private:
  // The part of one delivery's duration the capture thread sleeps after a delivery began.
  static constexpr int kPacePercent = 90;

  static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlCaptureStream*>(userdata);
    const auto began = std::chrono::steady_clock::now();
    self->deliver(stream, len & ~1);
    self->waitForNextDelivery(began);
  }

  // The sound server hands recorded sound over in pieces as small as it records them (the
  // monitor of an output: one piece per cycle of that output, some hundreds a second), and SDL's
  // capture thread wakes for each piece, trading turns each time with the server's main loop,
  // which also serves the program's output: recording the monitor of "Main" that way doubled
  // the drop-outs on "Main" on a busy machine. Nothing reads the stream more often than the
  // scope draws, so after each delivery the thread sleeps until most of one delivery's time has
  // passed since it began: the pieces wait in the connection meanwhile and are taken in one go.
  // The sleep ends before the next delivery is complete, so the thread never falls behind (and
  // catches up when it was held up).
  void waitForNextDelivery(std::chrono::steady_clock::time_point began) {
    std::unique_lock lock(paceMutex_);
    paceWake_.wait_until(lock, began + pace_, [this] { return closing_; });
  }

  std::shared_ptr<SdlBackend::Context> context_;
  SDL_AudioDeviceID id_ = 0;
  std::chrono::microseconds pace_{0};
  std::mutex paceMutex_;
  std::condition_variable paceWake_;
  bool closing_ = false;
};

}  // namespace

SdlBackend::SdlBackend(int periodFrames) : context_(std::make_shared<Context>()) {
  setPeriodFrames(periodFrames);
}
SdlBackend::~SdlBackend() = default;

QString SdlBackend::driverName() const {
  if (context_->mode == Context::Mode::None) return {};
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? QString::fromUtf8(d) : QString();
}

void SdlBackend::setPeriodFrames(int frames) {
  context_->periodFrames.store(clampPeriodFrames(frames));
}

int SdlBackend::periodFrames() const { return context_->periodFrames.load(); }

QStringList SdlBackend::outputDeviceNames() {
  QStringList names;
  if (context_->mode == Context::Mode::None) return names;
  std::lock_guard lock(context_->listMutex);
  for (const auto& [shown, sdl] : listSdlOutputs()) names << shown;
  return names;
}

std::shared_ptr<OutputDevice> SdlBackend::openOutput(const QString& name) {
  if (context_->mode == Context::Mode::None) return nullptr;
  std::lock_guard lock(context_->listMutex);
  if (name == kDefaultDeviceName) return SdlOutputDevice::open(name, name, context_);
  for (const auto& [shown, sdl] : listSdlOutputs())
    if (shown == name) return SdlOutputDevice::open(name, sdl, context_);
  return nullptr;
}

std::shared_ptr<CaptureStream> SdlBackend::openCapture() {
  if (context_->mode == Context::Mode::None) return nullptr;
  // Not while an output opens: its queue request is not the recording's.
  std::lock_guard lock(context_->listMutex);
  auto stream = std::make_shared<SdlCaptureStream>(context_);
  if (!stream->open()) return nullptr;
  return stream;
}

}  // namespace tarvo
