#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <optional>

#include "MixerEnvironment.h"
#include "StartupFixture.h"
#include "app/TarvoConfig.h"
#include "app/globals.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {

// The configuration form in a temporary home (its own settings file and program folder), on a
// virtual sound engine with the devices "Main" and "PFL" and no sound server, with message boxes
// and file dialogs answered by the script and the console's hand-back counted.
class ConfigFixture : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    mixer.emplace(kNoServer, std::nullopt);
    savedReturn_ = gReturnToConsoleHook;
    gReturnToConsoleHook = [this] { ++consoleBack; };
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
    gDefaultFade = 0;
    gDefaultDelta = 3;
    gDefaultFadeSpeed = 25;
    gSpectralDisplay = gPrevSecs = 0;
    gAudioWarnings = false;
  }

  void TearDown() override {
    if (isLoaded<TarvoConfig>()) unload(form<TarvoConfig>());
    // A late device list finishes on its own; the next test must not meet it.
    waitUntil([] { return TarvoConfig::deviceWorkersRunning() == 0; }, 15000);
    flushDeferredDeletes();
    gReturnToConsoleHook = savedReturn_;
    mixer.reset();
    AudioEngine::instance().setBackend(nullptr);
    StartupFixture::TearDown();
  }

  // Opens the form as the console does (a tool form, the console disabled meanwhile).
  TarvoConfig& open() {
    TarvoConfig& f = form<TarvoConfig>();
    f.Show();
    return f;
  }

  // "Save And Close" answered Yes; true when the form closed.
  bool save(TarvoConfig& f) {
    dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
    f.Command1->click();
    return !isLoaded<TarvoConfig>();
  }

  static void store(const QString& key, const QString& value) {
    SaveSetting(QStringLiteral("Startup"), key, value);
  }
  static QString presets() {
    return GetSetting(QStringLiteral("Mp3Encoding"), QStringLiteral("Presets"),
                      QStringLiteral("<missing>"));
  }

  ScriptedDialogs dialogs;
  std::shared_ptr<VirtualBackend> backend;
  std::optional<MixerEnvironment> mixer;
  int consoleBack = 0;

 private:
  std::function<void()> savedReturn_;
};

}  // namespace tarvo::test
