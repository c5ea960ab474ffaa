#pragma once

// The audio engine: one process-wide device manager over one backend.
//
// Shape:
//   AudioBackend   (SdlBackend | VirtualBackend)  lists devices, opens them by name
//   OutputDevice   one per opened device, owns a MixBus; the backend's render thread drives it
//   AudioEngine    owns the opened devices (opened on first use by name, kept open until the
//                  backend changes) and hands them to players
//   AudioPlayer    decodes one file and is routed to one device's bus; knows nothing of backends
//   MediaPlayer, the filter-graph and mixer layers: facades on top, holding the program's rules
//
// Threading model:
//   - User-interface thread (or any one owner thread per player): loads files, routes players,
//     sets play/stop/seek/volume/balance/mute/rate. Loading opens and measures the file on the
//     calling thread, so the length is known when load() returns.
//   - One worker thread per loaded AudioPlayer: decodes ahead into a fixed pool of chunks passed
//     through two lock-free single-producer single-consumer queues, and relays the end of a track
//     from the render thread to the player's end handler. With the pool full it sleeps until a
//     ring of its Doorbell (Doorbell.h): the owner rings after each change, the render thread
//     when a quarter of the pool is free again or a track ended (a futex wake, no lock).
//   - One render thread per opened device (SDL's callback thread; for the virtual backend the
//     thread that calls VirtualBackend::advance()): mixes every routed player. While it has sound
//     to render it takes no lock, allocates nothing and does no I/O: settings reach it through
//     atomics, decoded sound through the chunk queues, varispeed and device-rate conversion run
//     there through libsamplerate (src_process does not allocate), and gain changes are ramped
//     over one render period. It runs with the best scheduling the system grants without
//     privileges (ThreadPriority.h), and sleeps while no player routed to it plays; a start
//     wakes it at once (MixBus::waitForActivity). What it renders waits in a queue of
//     outputQueueMs() at the sound server (AudioBackend.h), which rides out the render thread and
//     the server being held up on a busy machine.
//   - One read-ahead thread per loaded file (FileReadAhead): reads the player's file from the
//     disk into memory ahead of its worker (the whole file up to 32 MiB), so that the worker
//     decodes from memory and a disk that answers late, or no longer, costs no sound for as long
//     as what was read lasts.
//   - Nothing a player on air needs waits for another player, the length measurement, the
//     owner thread or the disk while its file lasts in memory: each player decodes on its own
//     worker into its own pool from its own read-ahead, the measurement decodes a file of its own
//     on a thread of its own, and the render thread only reads atomics and the pools.
//   - The device list is asked of the backend on a thread of its own and its callers wait a
//     bounded time (listOutputDevices in DeviceList.h): any thread may ask.
//   - Positions are what the render thread has rendered, in seconds of the file.

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MixBus.h"

namespace tarvo {

class AudioEngine {
 public:
  static AudioEngine& instance();

  // Chooses the backend for the whole process. nullptr restores the default (SDL2). Devices
  // opened through the previous backend are released by the engine; players that still hold one
  // keep it alive until they are routed again. The device list known so far is forgotten.
  void setBackend(std::shared_ptr<AudioBackend> backend);
  // The active backend (the SDL2 backend is created on first use; creating it may take long when
  // the sound server does not answer, but no lock of the engine is held meanwhile).
  std::shared_ptr<AudioBackend> backend();

  // outputDeviceNames() of the active backend, without duplicates, asked on the calling thread
  // without a time limit. Callers use the bounded listOutputDevices() (DeviceList.h).
  QStringList outputDeviceNames();

  // The listing behind listOutputDevices(): at most one runs at a time per backend, on a thread
  // of its own, and its callers wait for it at most `timeoutMs`.
  OutputDeviceListing listOutputDevices(int timeoutMs);
  void startOutputDeviceListing();
  bool outputDeviceListingRunning();

  // The render period (frames) asked for the SDL2 devices opened from now on; devices already
  // open keep theirs. kDefaultPeriodFrames until set.
  void setPeriodFrames(int frames);
  int periodFrames() const;

  // The opened device of that name, opening it on first use (and afresh once the device it had
  // opened was lost: unplugged, or dropped by the sound server). kDefaultDeviceName (or an empty
  // name) is the system default; when the default cannot be opened (no sound system at all) a
  // silent device that keeps time is returned instead, so players still move. An unknown name
  // returns nullptr: the caller decides what to fall back to.
  //
  // The backend is asked on a thread of its own and the caller waits at most `timeoutMs`: a
  // sound server that hangs holds no caller longer (status NoAnswer, no device). The open goes
  // on in the background; when it succeeds, the device is there for the next request. Callers
  // asking for a name whose open runs wait for that one.
  OutputOpening openOutputWithin(const QString& name, int timeoutMs = kDeviceOpenTimeoutMs);
  std::shared_ptr<OutputDevice> openOutput(const QString& name) {
    return openOutputWithin(name).device;
  }

  // Opens the default input device of the active backend; nullptr when there is none.
  std::shared_ptr<CaptureStream> openCapture();

 private:
  struct Listing;
  struct Opening;
  AudioEngine();
  ~AudioEngine();
  std::shared_ptr<Listing> listingLocked();

  mutable std::mutex mutex_;
  std::mutex createMutex_;  // held while the default backend is made
  std::shared_ptr<AudioBackend> backend_;
  uint64_t backendGeneration_ = 0;
  std::map<QString, std::shared_ptr<OutputDevice>> devices_;
  std::map<QString, std::shared_ptr<Opening>> openings_;  // opens that run, by name
  std::shared_ptr<Listing> listing_;  // the latest listing of the active backend
  QStringList knownNames_;            // the names the last finished listing found
  int periodFrames_ = kDefaultPeriodFrames;
};

// A device that renders into nothing on its own clock thread, in real time. Used when the
// system has no output device, so that positions and end events still happen.
class SilentOutputDevice final : public OutputDevice {
 public:
  explicit SilentOutputDevice(QString name, int sampleRate = 44100, int periodFrames = 1024);
  ~SilentOutputDevice() override;

 private:
  struct Clock;
  std::unique_ptr<Clock> clock_;
};

}  // namespace tarvo
