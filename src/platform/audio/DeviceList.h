#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The name under which the system's default output device is offered everywhere (engine, mixer
// class, settings). It is not one of the names outputDeviceNames() returns.
inline const QString kDefaultDeviceName = QStringLiteral("Default WaveOut Device");

// The output device names of the active audio backend, in the order the backend reports them
// (stable for a given set of devices), without duplicates and without kDefaultDeviceName.
// Every name here can be given to AudioEngine::openOutput() and MediaPlayer::setOutputDevice().
// An empty list means the system has no output device.
QStringList outputDeviceNames();

}  // namespace tarvo
