#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/DeclairStart.h"
#include "app/Dialog1.h"
#include "app/DjNewInst.h"
#include "app/StartupForms.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace tarvo::test {

// A start of the program in a temporary home: its own settings file, program folder and music
// folder; the shared globals the start reads back at their zero values; the hand-over hooks
// recording what the start-up routine showed.
class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kEnv) saved_.append(qEnvironmentVariable(name));
    root_ = QString::fromStdString(dir_.path());
    QDir(root_).mkpath(QStringLiteral("home"));
    QDir(root_).mkpath(QStringLiteral("config"));
    QDir(root_).mkpath(QStringLiteral("data"));
    qputenv("HOME", (root_ + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root_ + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root_ + QStringLiteral("/data")).toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("XDG_MUSIC_DIR");
    resetGlobals();
    savedSplash_ = gShowSplashHook;
    savedUpgrade_ = gShowUpgradeFormHook;
    gShowSplashHook = [this] { ++splashShown_; };
    gShowUpgradeFormHook = [this](const QString& label4) { upgradeLabel4_ = label4; };
  }

  void TearDown() override {
    if (isLoaded<Dialog1>()) unload(form<Dialog1>());
    if (isLoaded<DjNewInst>()) unload(form<DjNewInst>());
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    gShowSplashHook = savedSplash_;
    gShowUpgradeFormHook = savedUpgrade_;
    resetGlobals();
    for (int i = 0; i < int(std::size(kEnv)); ++i) {
      if (saved_[i].isEmpty())
        qunsetenv(kEnv[i]);
      else
        qputenv(kEnv[i], saved_[i].toUtf8());
    }
  }

  static void resetGlobals() {
    gPaths = {};
    gDmanAccess = false;
    gDmanPassword.clear();
    gAudioWarnings = false;
    gAudioWarningFile.clear();
    gFFwFRev = 0;
    gJukeLag = 0;
    gHelpFile.clear();
  }

  // Makes a folder (and its parents) under the test's root; returns its path.
  QString makeFolder(const QString& relative) const {
    QDir(root_).mkpath(relative);
    return root_ + QLatin1Char('/') + relative;
  }
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  }

  // Eight existing data folders under "lib", stored in "Paths"; returns them (1 to 8 in [0..7]).
  QStringList storeEightFolders() {
    QStringList folders;
    for (int k = 1; k <= 8; ++k) folders << makeFolder(QStringLiteral("lib/f%1").arg(k));
    SaveSetting(QStringLiteral("Startup"), QStringLiteral("Paths"), folders.join(QLatin1Char(',')));
    return folders;
  }

  static QString startup(const QString& key, const QString& def = QStringLiteral("<missing>")) {
    return GetSetting(QStringLiteral("Startup"), key, def);
  }

  QString musicFolder() const { return root_ + QStringLiteral("/home/Music"); }
  QString programFolder() const { return root_ + QStringLiteral("/data/Tarvo2007"); }

  // What the start-up routine showed: "install", "upgrade", "splash" or "none".
  QString shown() const {
    QStringList what;
    if (isLoaded<DjNewInst>()) what << QStringLiteral("install");
    if (upgradeLabel4_) what << QStringLiteral("upgrade");
    if (splashShown_ > 0) what << QStringLiteral("splash");
    return what.isEmpty() ? QStringLiteral("none") : what.join(QLatin1Char('+'));
  }

  static constexpr const char* kEnv[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                         "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR"};
  TempDir dir_;
  QString root_;
  QStringList saved_;
  int splashShown_ = 0;
  std::optional<QString> upgradeLabel4_;
  std::function<void()> savedSplash_;
  std::function<void(const QString&)> savedUpgrade_;
};

}  // namespace tarvo::test
