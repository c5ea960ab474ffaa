#pragma once
// A loaded console on the virtual audio backend ("Main" the default, "PFL" the second device),
// for the tests of the PFL panel, the sound bites and the input scope. Its timers tick only when
// a test drives them; every wait of the console advances the audio clock by the time waited
// (ByHandMixClock), unless a test gives a clock of its own.

#include <QDir>
#include <QFile>
#include <memory>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "support/SettingsWritten.h"

namespace tarvo::test {

class ConsolePanelsTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    byHand = std::make_unique<ByHandMixClock>(*backend);
    gAutoPlayOn = gGroupPlayOn = false;
    gPflEnabled = true;
    gPflDeviceName = QStringLiteral("PFL");
    gAudioWarningFile.clear();
    gSpectralDisplay = 5;
    gCpuMHz = 2000;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    QDir().mkpath(file("info"));
    gPaths[4] = file("info");
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
  }
  void TearDown() override {
    cons.reset();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    clearLibraryTables();
    gPaths[4].clear();
    VirtualAudioTest::TearDown();
  }

  // Makes and loads the console (with `clock` as its wait when given).
  frmCons& make(MixClock* clock = nullptr) {
    ConsoleServices services;
    services.sessionEvents = sessionEvents;
    services.transitions = &transitions;
    // A console shown loads no library; the exit backup is counted unless a test gives the
    // program's own windows.
    services.windows = consoleWindows ? consoleWindows : &windows;
    services.mixClock = clock ? clock : byHand.get();
    services.clocks = clocks;
    cons = std::make_unique<frmCons>(services);
    loadForm(*cons);
    driveConsoleByHand(*cons);
    return *cons;
  }

  // A tone file (made once per name).
  QString tone(const QString& name, double seconds, double frequency, int rate = 44100,
               int channels = 2) {
    const QString path = file(name);
    if (!QFile::exists(path))
      writeToneWav(path, int64_t(seconds * rate), channels, rate, frequency, 0.4);
    return path;
  }

  // A file in a deck, loaded and not started.
  void loadDeck(int deck, const QString& path) {
    cons->deckPlayer(deck)->setFileName(path);
    cons->Decks.setPath(deck, path);
    cons->Decks.setStatus(deck, dsLoaded);
    cons->Decks.setDuration(deck, cons->deckPlayer(deck)->Duration());
  }

  RecordedSessionEvents events;
  SessionEvents* sessionEvents = &events;  // where the console reports; a test may change it
  RecordedTransitions transitions;
  CountedWindows windows;
  ConsoleWindows* consoleWindows = nullptr;
  std::unique_ptr<ByHandMixClock> byHand;
  ConsoleClocks* clocks = nullptr;  // the console's clocks; none: the system's
  std::unique_ptr<frmCons> cons;
};

}  // namespace tarvo::test
