#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/mMixer.h"

namespace tarvo {

// Points the sound-server client at an address for the test's life and puts a fixed device
// list in place of the engine's.
class MixerEnvironment {
 public:
  MixerEnvironment(const QString& server, std::optional<QStringList> names) {
    hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    oldServer_ = qgetenv("PULSE_SERVER");
    if (server.isEmpty())
      qunsetenv("PULSE_SERVER");
    else
      qputenv("PULSE_SERVER", server.toUtf8());
    if (names) setMixerDeviceNameProvider([n = *names] { return n; });
  }
  ~MixerEnvironment() {
    setMixerDeviceNameProvider({});
    if (hadServer_)
      qputenv("PULSE_SERVER", oldServer_);
    else
      qunsetenv("PULSE_SERVER");
  }

 private:
  bool hadServer_ = false;
  QByteArray oldServer_;
};

inline const QString kNoServer = QStringLiteral("unix:/nonexistent-tarvo-folder/native");

}  // namespace tarvo
