#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The name under which the system's default output device is offered everywhere (engine, mixer
// class, settings). It is not one of the names outputDeviceNames() returns.
inline const QString kDefaultDeviceName = QStringLiteral("Default WaveOut Device");

// How long a caller waits for the device list at most.
inline constexpr int kDeviceListTimeoutMs = 2000;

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

// For a user-interface thread that keeps its event loop running while it waits: starts a
// listing (or joins the one running) and returns at once; outputDeviceListingRunning() turns
// false when it has finished. The audio system then answers again without delay (its list stays
// open), so listOutputDevices() returns at once.
void startOutputDeviceListing();
bool outputDeviceListingRunning();

}  // namespace tarvo
