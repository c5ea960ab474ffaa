#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvo {

class OutputDevice;

// The name under which the system's default output device is offered everywhere (engine, mixer
// class, settings). It is not one of the names outputDeviceNames() returns.
inline const QString kDefaultDeviceName = QStringLiteral("Default WaveOut Device");

// How long a caller waits for the device list at most.
inline constexpr int kDeviceListTimeoutMs = 2000;

// How long a caller waits for an output device to open at most.
inline constexpr int kDeviceOpenTimeoutMs = 3000;

// What asking for an output device came to.
struct OutputOpening {
  enum class Status {
    Opened,    // `device` is open
    NotFound,  // the audio system has no device of that name, or refused to open it
    NoAnswer,  // the audio system (the sound server) did not answer in time
  };
  std::shared_ptr<OutputDevice> device;
  Status status = Status::NotFound;
};

// A device list and whether the audio system gave it in time.
struct OutputDeviceListing {
  enum class Status {
    Listed,    // the names are the audio system's answer
    NoAnswer,  // the audio system (the sound server) did not answer in time; the names are the
               // ones the last answer gave (none before the first)
  };
  QStringList names;
  Status status = Status::Listed;
  bool answered() const { return status == Status::Listed; }
};

// The output device names of the active audio backend, in the order the backend reports them
// (stable for a given set of devices), without duplicates and without kDefaultDeviceName.
// Every name here can be given to AudioEngine::openOutput() and MediaPlayer::setOutputDevice().
//
// Callable from any thread. The audio system is asked on a thread of its own, so a sound server
// that stops answering holds no caller longer than `timeoutMs`: the caller then gets the names
// of the last answer with Status::NoAnswer, and the listing goes on in the background. Callers
// arriving while a listing runs wait for that one instead of starting another.
OutputDeviceListing listOutputDevices(int timeoutMs = kDeviceListTimeoutMs);

// listOutputDevices().names: an empty list means no output device, or no answer.
QStringList outputDeviceNames();

// Whether the audio system lists a device of that name. A name not in the answer is asked for
// once more after a short pause: a device just plugged in may reach the audio system's list a
// moment after the sound server announced it. Bounded like listOutputDevices().
bool outputDeviceListed(const QString& name, int timeoutMs = kDeviceListTimeoutMs);

// For a user-interface thread that keeps its event loop running while it waits: starts a
// listing (or joins the one running) and returns at once; outputDeviceListingRunning() turns
// false when it has finished. The audio system then answers again without delay (its list stays
// open), so listOutputDevices() returns at once.
void startOutputDeviceListing();
bool outputDeviceListingRunning();

}  // namespace tarvo
