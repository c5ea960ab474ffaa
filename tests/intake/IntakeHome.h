#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "platform/forms/DoEvents.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace tarvo::test {

// A test in a temporary home: its own settings file and program folder, restored afterwards.
class IntakeHome : public ::testing::Test {
 protected:
  void SetUp() override {
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    savedData_ = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(path(QStringLiteral("config")));
    QDir().mkpath(path(QStringLiteral("data")));
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
  }
  void TearDown() override {
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    restore("XDG_CONFIG_HOME", savedConfig_);
    restore("XDG_DATA_HOME", savedData_);
  }

  // A path under the test's own folder.
  QString path(const QString& relative) const {
    return QString::fromStdString(dir_.path()) + QLatin1Char('/') + relative;
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
  }
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
  }

 private:
  static void restore(const char* name, const QByteArray& value) {
    if (value.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  TempDir dir_;
  QByteArray savedConfig_;
  QByteArray savedData_;
};

}  // namespace tarvo::test
