#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test executable runs inside one QApplication so that widgets, timers and queued
// events work as they do in the program.
//
// Each test process also gets a settings folder of its own: ctest runs many test processes at
// once, and a shared settings file lets one test's values leak into another's reads. The sound
// server's cookie stays where the server wrote it, so the audio tests still connect.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
  QByteArray sharedConfig = qgetenv("XDG_CONFIG_HOME");
  if (sharedConfig.isEmpty()) sharedConfig = qgetenv("HOME") + "/.config";
  const QByteArray cookie = sharedConfig + "/pulse/cookie";
  if (qgetenv("PULSE_COOKIE").isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(cookie)))
    qputenv("PULSE_COOKIE", cookie);
  QTemporaryDir ownConfig;
  if (ownConfig.isValid()) qputenv("XDG_CONFIG_HOME", ownConfig.path().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
