#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/mixer/SoundServer.h"

namespace tarvo::test {

// True when the test sound server of scripts/test is running (TARVO_TEST_PULSE=1).
inline bool testSoundServerRunning() { return qgetenv("TARVO_TEST_PULSE") == "1"; }

// Runs pactl against a server (empty: the default one) and returns its standard output.
inline QString pactl(const QStringList& args, const QString& server = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!server.isEmpty()) env.insert(QStringLiteral("PULSE_SERVER"), server);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("pactl"), args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A PulseAudio server of the test's own, in a private folder, with null sinks of the given
// names and descriptions (descriptions without blanks). Tests may change its volumes, add and
// remove sinks and stop it without touching the shared test server.
class PrivateSoundServer {
 public:
  explicit PrivateSoundServer(const std::vector<std::pair<QString, QString>>& sinks) {
    if (!dir_.isValid() || QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
      return;
    const QString root = dir_.path();
    QDir(root).mkpath(QStringLiteral("config"));
    address_ = QStringLiteral("unix:") + root + QStringLiteral("/native");
    QStringList args{QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("-n"),
                     QStringLiteral("--system=false"),
                     QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                         root + QStringLiteral("/native")};
    for (const auto& [name, description] : sinks)
      args << QStringLiteral(
                  "--load=module-null-sink sink_name=%1 "
                  "sink_properties=device.description=%2")
                  .arg(name, description);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("pulseaudio"), args);
    if (!process_.waitForStarted(5000)) return;
    // Wait until it answers (or gives up).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && process_.state() == QProcess::Running) {
      SoundServer probe(address_, 500);
      if (probe.connect()) {
        started_ = true;
        return;
      }
      QThread::msleep(50);
    }
  }

  ~PrivateSoundServer() { stop(); }

  bool started() const { return started_; }
  const QString& address() const { return address_; }
  // The server's process (tests stop it with SIGSTOP to make it hang).
  qint64 processId() const { return process_.processId(); }
  QString pactl(const QStringList& args) const { return test::pactl(args, address_); }

  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
      }
    }
    started_ = false;
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString address_;
  bool started_ = false;
};

}  // namespace tarvo::test
