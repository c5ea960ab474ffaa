// The settings the configuration form saves, read back by the console at its next start: the
// Boolean setting "AfadeSet" through the one Boolean reader, and what it does to a loaded track's
// fade speed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ConsolePanelsTest.h"
#include "app/EndProgram.h"
#include "app/StartupForms.h"
#include "app/TarvoConfig.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/SoundBitePanel.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/ListView.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

class ConsoleSettingsTest : public ConsolePanelsTest {
 protected:
  void TearDown() override {
    if (isLoaded<TarvoConfig>()) unload(form<TarvoConfig>());
    waitUntil([] { return TarvoConfig::deviceWorkersRunning() == 0; }, 15000);
    flushDeferredDeletes();
    ConsolePanelsTest::TearDown();
  }

  // A library track whose information file asks for a fade speed of 20 (lines 7 to 9).
  void fadeSpeedTrack() {
    growTrackTable(1);
    gTrackName[1] = QStringLiteral("band - song");
    gTrackPath[1] = tone("band - song.wav", 1.0, 440);
    gTrackDuration[1] = 1.0;
    WriteLines(file("info/band - song.tvf"),
               {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977", "81", "3", "1,2,2",
                "10,4", "25,30", "1", "0", "", "1"});
  }
  // The console's fade speed after deck 1 loaded that track.
  int fadeSpeedAfterLoad() {
    cons->SldFadeSp->setValue(5);
    cons->Queue->appendRow(QueueEntry::forTrack(1, gTrackName[1], "Play Me"));
    ListItem* row = cons->Queue->row(cons->Queue->count());
    cons->ListView2->clearSelection();
    cons->ListView2->setSelectedItem(row);
    row->setSelected(true);
    cons->CmdLoad2_Click();
    EXPECT_EQ(cons->Decks.deck(2).path, gTrackPath[1]);
    return cons->SldFadeSp->Value();
  }
};

TEST_F(ConsoleSettingsTest, WhatTheConfigurationSavesTheConsoleReadsBackAfterARestart) {
  fadeSpeedTrack();
  for (bool autoSet : {true, false, true}) {
    SCOPED_TRACE(autoSet);
    TarvoConfig& config = form<TarvoConfig>();
    config.Show();
    if ((config.Check5->Value() == vbChecked) != autoSet)
      QTest::mouseClick(config.Check5, Qt::LeftButton);
    ASSERT_EQ(config.Check5->Value() == vbChecked, autoSet);
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
    QTest::mouseClick(config.Command1, Qt::LeftButton);
    ASSERT_FALSE(isLoaded<TarvoConfig>());
    flushDeferredDeletes();

    make();  // the next start
    EXPECT_EQ(cons->AutoSetFadeSpeed, autoSet);
    EXPECT_EQ(fadeSpeedAfterLoad(), autoSet ? 20 : 5);  // 50 less the track's speed, or as it was
  }
}

TEST_F(ConsoleSettingsTest, BooleanSettingsReadAsTheOriginalPlatformReadsThem) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"True", true}, {"true", true}, {"FALSE", false}, {"False", false},
               {"1", true},    {"0", false},   {"-1", true},     {"2", true},
               {"0.0", false}, {"no", true}};  // not a Boolean: the default
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SaveSetting("Startup", "AfadeSet", QString::fromLatin1(c.stored));
    make();
    EXPECT_EQ(cons->AutoSetFadeSpeed, c.on);
  }
}

// The child half of the test below, run in a process of its own and killed there: the DJ sets
// moves the jingle volume and the AUTO FADE speed with the keyboard, then sets bank 1 to a bite;
// once the console's writer has the changes on the disk, the child says so with the values and
// waits to be killed.
TEST_F(ConsoleSettingsTest, DISABLED_ChangesTheSettingsAndWaitsToBeKilled) {
  const QByteArray settings = qgetenv("TARVO_KILLED_SETTINGS");
  if (settings.isEmpty()) GTEST_SKIP() << "the child of a test that kills it";
  qputenv("XDG_CONFIG_HOME", settings);
  make();
  gJingleName = {QString(), QStringLiteral("Hits")};
  gJinglePath = {QString(), tone("Hits.wav", 0.5, 1000.0)};
  cons->Bites->FillSoundBites();
  QTest::keyClick(cons->SldJingVol, Qt::Key_PageDown);
  QTest::keyClick(cons->SldAfSpd, Qt::Key_Down);
  DoEvents();
  test::settingsWritten();
  cons->Bites->Sbites->setListIndex(0);
  QTest::mouseClick(cons->Bites->Command29, Qt::LeftButton);  // assign ...
  QTest::mouseClick(cons->Command28[0], Qt::LeftButton);     // ... to bank 1
  test::settingsWritten();
  std::printf("changed %d %d\n", cons->SldJingVol->Value(), cons->SldAfSpd->Value());
  std::fflush(stdout);
  waitAtLeast(120000);
}

// A jingle bank and the sliders set during the evening are there at the next start after the
// program was killed, as they are after a normal close.
TEST_F(ConsoleSettingsTest, BanksAndSlidersSetDuringTheEveningOutliveAKill) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TARVO_KILLED_SETTINGS"), file("config"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=ConsoleSettingsTest.DISABLED_*")});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  while (!out.contains("changed ") && child.state() == QProcess::Running &&
         clock.elapsed() < 120000) {
    child.waitForReadyRead(200);
    out += child.readAllStandardOutput();
  }
  child.kill();  // SIGKILL: nothing of the console's close runs
  child.waitForFinished(10000);
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  const qsizetype at = out.indexOf("changed ");
  ASSERT_GE(at, 0) << out.toStdString();
  const QList<QByteArray> values = out.mid(at).split('\n').first().split(' ');
  ASSERT_EQ(values.size(), 3);

  make();  // the next start
  EXPECT_EQ(cons->Command28[0]->Caption(), QStringLiteral("Hits"));
  EXPECT_EQ(cons->JingleBanks[0].list, QStringLiteral("Hits"));
  EXPECT_EQ(cons->SldJingVol->Value(), values[1].toInt());
  EXPECT_EQ(cons->SldAfSpd->Value(), values[2].toInt());
  EXPECT_NE(cons->SldJingVol->Value(), 1);  // moved from their first values
  EXPECT_NE(cons->SldAfSpd->Value(), 1);
}

// A slider the DJ drags is saved once, where the drag ends: nothing is written on the way.
TEST_F(ConsoleSettingsTest, ADragIsSavedWhereItEndsNotAtEveryStep) {
  make();
  gLibraryChanged = false;  // the console shown takes the hand, not the library loader
  cons->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  Slider* depth = cons->SldAfade;
  // Where the slider draws its grip: what it tells its style about itself.
  QStyleOptionSlider option;
  option.initFrom(depth);
  option.orientation = depth->orientation();
  option.minimum = depth->minimum();
  option.maximum = depth->maximum();
  option.tickPosition = depth->tickPosition();
  option.tickInterval = depth->tickInterval();
  option.upsideDown = !depth->invertedAppearance();  // as a vertical slider has it
  option.sliderPosition = depth->sliderPosition();
  option.sliderValue = depth->value();
  option.singleStep = depth->singleStep();
  option.pageStep = depth->pageStep();
  const QPoint grip = depth->style()
                          ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, depth)
                          .center();
  const int before = depth->value();
  const auto saved = [this] {
    DoEvents();
    test::settingsWritten();
    return GetSetting("ConStartup", "JingleSettings", "NoJing");
  };
  QTest::mousePress(depth, Qt::LeftButton, {}, grip);
  ASSERT_TRUE(depth->isSliderDown());
  for (int step = 1; step <= 4; ++step) {
    QTest::mouseMove(depth, grip + QPoint(0, 5 * step));
    EXPECT_EQ(saved(), QStringLiteral("NoJing")) << step;
  }
  QTest::mouseRelease(depth, Qt::LeftButton, {}, grip + QPoint(0, 20));
  ASSERT_NE(depth->value(), before);
  const QStringList fields = saved().split(',');
  ASSERT_EQ(fields.size(), 13);
  EXPECT_EQ(fields[1], QString::number(depth->value()));
}

// The Session List closed (its place saved), then at once the jingle volume moved on the console,
// while the disk holds every flush: once the disk answers, the settings file holds both. Each save
// reads the whole file, changes it and writes it back, so one thread writes the file: where two
// did, the one that wrote last put back the file it had read, without the other's key.
TEST_F(ConsoleSettingsTest, AWindowsPlaceAndASliderMovedWithinOneWriteAreBothSaved) {
  make();
  gLibraryChanged = false;
  cons->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  Session& list = form<Session>();
  list.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

  struct Disk {
    std::mutex mutex;
    std::condition_variable answered;
    bool answers = false;
    std::set<std::thread::id> flushedBy;
  };
  const auto disk = std::make_shared<Disk>();
  const std::thread::id eventLoop = std::this_thread::get_id();
  SetSaveSyncHold([disk, eventLoop] {
    std::unique_lock lock(disk->mutex);
    disk->flushedBy.insert(std::this_thread::get_id());
    // A flush on the event loop's thread is let through (and fails the test below).
    if (std::this_thread::get_id() != eventLoop)
      disk->answered.wait(lock, [&] { return disk->answers; });
  });
  closeByWindowManager(&list);
  ASSERT_FALSE(list.isVisible());
  QTest::keyClick(cons->SldJingVol, Qt::Key_PageDown);
  DoEvents();  // the slider's save, on the event loop's next turn
  const QString jingleVolume = QString::number(cons->SldJingVol->Value());
  {
    const std::lock_guard lock(disk->mutex);
    disk->answers = true;
  }
  disk->answered.notify_all();
  test::settingsWritten();
  SetSaveSyncHold({});

  QSettings file(settingsFilePath(), QSettings::IniFormat);
  EXPECT_EQ(file.value("SesionStartup/SessionPosx").toString(), QString::number(list.Left()));
  EXPECT_EQ(file.value("SesionStartup/SessionPosy").toString(), QString::number(list.Top()));
  EXPECT_EQ(file.value("ConStartup/JingleSettings").toString().split(',').value(0), jingleVolume);
  EXPECT_EQ(disk->flushedBy.size(), 1u);
  EXPECT_FALSE(disk->flushedBy.count(eventLoop));
}

// The end of the program as the DJ ends it: the console's close box, OK to the question, the
// program's own exit backup window, which hands back to the console, whose unload ends the
// program. The end is observed, not made: the settings file as it stands when the program would
// end, and the flushes to the disk made until then.
class ConsoleExitTest : public ConsoleSettingsTest {
 protected:
  void SetUp() override {
    ConsoleSettingsTest::SetUp();
    installWriteWaits();
    consoleWindows = &programWindows_;
    handBack_ = gReturnToConsoleHook;
    gReturnToConsoleHook = [this] {
      if (cons && cons->QuitFlag) backedUp = true;  // the exit backup hands back
      if (cons) cons->HandBack();
    };
    setEndProgramHandler([this](int) {
      ++ends;
      flushesAtTheEnd = SaveSyncsMade();
      QSettings file(settingsFilePath(), QSettings::IniFormat);
      for (const QString& key : file.allKeys()) atTheEnd[key] = file.value(key).toString();
    });
  }
  void TearDown() override {
    setEndProgramHandler({});
    gReturnToConsoleHook = handBack_;
    BackgroundWriter::setEventLoopWait({});
    // An unloaded console is taken by its own deferred delete.
    if (cons && !cons->isFormLoaded()) (void)cons.release();
    flushDeferredDeletes();
    answerFlush();
    test::settingsWritten();
    SetSaveSyncHold({});
    ClearSaveFault();
    ConsoleSettingsTest::TearDown();
  }

  void showConsole() {
    make();
    gLibraryChanged = false;
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  }
  // The close box and OK to "Quit TARVO 2007 ?", once.
  void endProgram() {
    if (endAsked) return;
    endAsked = true;
    dialogs.answerMsgBox(vbOK, "Quit TARVO 2007 ? ");
    cons->close();
  }

  // The first flush made off the event loop's thread (a save of the settings file) waits until
  // the test lets it go (answerFlush), as on a slow disk.
  void holdTheFirstFlush() {
    SetSaveSyncHold([answered = answered_, first = std::make_shared<std::atomic<bool>>(true),
                     loop = std::this_thread::get_id()] {
      if (std::this_thread::get_id() != loop && first->exchange(false)) answered.wait();
    });
  }
  void answerFlush() {
    if (!std::exchange(flushAnswered_, true)) answer_.set_value();
  }

  ScriptedDialogs dialogs;
  bool endAsked = false;
  bool backedUp = false;
  int ends = 0;
  long flushesAtTheEnd = -1;
  QMap<QString, QString> atTheEnd;  // "section/key": value

 private:
  StandardConsoleWindows programWindows_;
  std::function<void()> handBack_;
  std::promise<void> answer_;
  std::shared_future<void> answered_ = answer_.get_future().share();
  bool flushAnswered_ = false;
};

// The jingle volume moved while the disk holds its save of the settings file, then
// Configuration's Save And Close, Yes, then End Program, OK. Configuration's save takes its turn
// behind the held one instead of waiting for it (where it waited, the DJ ended the program inside
// that wait, as such a wait let in). When the program ends, every key Configuration saved is in
// the settings file, beside the jingle volume and the console's own.
TEST_F(ConsoleExitTest, WhatConfigurationSavedIsInTheFileWhenTheProgramEnds) {
  showConsole();
  holdTheFirstFlush();
  QTest::keyClick(cons->SldJingVol, Qt::Key_PageDown);
  const QString jingleVolume = QString::number(cons->SldJingVol->Value());

  TarvoConfig& config = form<TarvoConfig>();
  config.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&config));
  QTest::mouseClick(config.Check5, Qt::LeftButton);
  const QString autoFade = config.Check5->Value() == vbChecked ? "1" : "0";
  // Whenever a wait for the disk shows its notice: the program is ended from inside it, and once
  // the exit backup is done the disk goes on.
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (!writeWaitNotice()) return;
    if (!endAsked)
      endProgram();
    else if (backedUp)
      answerFlush();
  });
  during.start(20);
  dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
  QTest::mouseClick(config.Command1, Qt::LeftButton);
  if (ends == 0) {
    // Back at the console (where the save waited, the program has ended by now).
    ASSERT_FALSE(isLoaded<TarvoConfig>());
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    endProgram();
  }
  ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30000));
  during.stop();

  EXPECT_EQ(ends, 1);
  for (const char* key : {"DefaultDelta", "DefaultFadeSpeed", "AudioWarnings", "SpectralDisplay",
                          "JukeLag", "ConBackCol", "DeckBackCol", "SlistsBackCol", "SbitesBackCol",
                          "FFwFRev", "PrevSecs", "FixTrackDurErrors", "PanFadeBias"})
    EXPECT_TRUE(atTheEnd.contains(QStringLiteral("Startup/") + key)) << key;
  EXPECT_EQ(atTheEnd.value("Startup/AfadeSet"), autoFade);
  EXPECT_TRUE(atTheEnd.contains("Mp3Encoding/Presets"));
  EXPECT_EQ(atTheEnd.value("ConStartup/JingleSettings").split(',').value(0), jingleVolume);
  for (const char* key : {"PlaySettings", "Height", "Width", "PanFadeBias"})
    EXPECT_TRUE(atTheEnd.contains(QStringLiteral("ConStartup/") + key)) << key;
}

// End Program on a disk where every flush is slow: the exit's writes are gathered, each file and
// folder flushed once. The exit backup flushes its copies, the mark that says it is whole, and its
// new name (also when an earlier backup is replaced); the console's settings are one write of
// the file, flushed with its folder. Five flushes, where each of the console's settings once took
// two of its own.
TEST_F(ConsoleExitTest, EndProgramFlushesEachOfItsWritesOnce) {
  for (const char* name : {"a - one", "b - two", "c - three"})
    WriteLines(file(QStringLiteral("info/%1.tvf").arg(name)), {"~ALL CATEGORIES", "1977"});
  for (const char* run : {"the first backup", "an earlier backup replaced"}) {
    SCOPED_TRACE(run);
    endAsked = backedUp = false;
    ends = 0;
    atTheEnd.clear();
    showConsole();
    const long flushes = SaveSyncsMade();
    endProgram();
    ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30000));
    EXPECT_TRUE(backedUp);
    EXPECT_EQ(flushesAtTheEnd - flushes, 5);
    for (const char* key : {"JingleSettings", "PlaySettings", "Height", "Width", "PanFadeBias"})
      EXPECT_TRUE(atTheEnd.contains(QStringLiteral("ConStartup/") + key)) << key;
    if (!cons->isFormLoaded()) (void)cons.release();
    flushDeferredDeletes();
  }
}

// A setting the disk refuses (a full disk) is said in a notice that does not stop the music and
// goes to the error log, once until a setting is saved again. The console's last settings, when
// the file refuses them at the end of the program, are said in a box before the program ends.
TEST_F(ConsoleExitTest, ASettingTheDiskRefusesIsSaidAndLogged) {
  const QString appFolder = gAppFolder;
  gAppFolder = file("app") + "/";
  QDir().mkpath(gAppFolder);
  showConsole();
  const auto logged = [] {
    FlushErrorLog(10000);
    QFile log(ErrorLogPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  };
  const auto moved = [this] {
    QTest::keyClick(cons->SldJingVol, Qt::Key_PageDown);
    DoEvents();  // the slider's save, on the event loop's next turn
    test::settingsWritten();  // and the save's report
  };
  FailNextSaveStep(SaveStep::Write, ENOSPC);
  moved();
  moved();  // refused again: said once
  ClearSaveFault();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Disk full: " + settingsFilePath()))
      << dialogs.notices()[0].toStdString();
  EXPECT_EQ(logged().count("Console settings not saved: Disk full: " + settingsFilePath()), 1)
      << logged().toStdString();
  moved();  // saved: a next failure is said again

  // The settings file cannot be written at the end: a folder stands in its place.
  QFile::remove(settingsFilePath());
  ASSERT_TRUE(QDir().mkpath(settingsFilePath()));
  int boxesAtTheEnd = -1;
  setEndProgramHandler([&](int) {
    ++ends;
    boxesAtTheEnd = int(dialogs.prompts().size());
  });
  endProgram();
  dialogs.answerMsgBox(vbOK, settingsFilePath());
  ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30000));
  EXPECT_EQ(boxesAtTheEnd, 2);
  EXPECT_EQ(logged().count("Console settings not saved: "), 2) << logged().toStdString();
  QDir(settingsFilePath()).removeRecursively();
  gAppFolder = appFolder;
}

// The Session List closed just before End Program on a slow disk: the flush of the list's place
// answers once the exit backup is done, while the end waits for it, and the disk refuses it then
// (full). The refusal is said in a box the DJ closes before the program ends, not in a message
// that the end would take away unseen; the console's own settings are saved after it.
TEST_F(ConsoleExitTest, AWindowsPlaceRefusedDuringTheEndIsSaidInABoxBeforeItEnds) {
  showConsole();
  holdTheFirstFlush();
  FailNextSaveStepIn(QFileInfo(settingsFilePath()).absolutePath().toStdString(), SaveStep::Sync);
  Session& list = form<Session>();
  list.Show();
  closeByWindowManager(&list);
  ASSERT_FALSE(list.isVisible());
  // Once the exit backup is done, the disk goes on while the end waits for it.
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (writeWaitNotice() && backedUp) answerFlush();
  });
  during.start(20);
  int boxesAtTheEnd = -1;
  setEndProgramHandler([&](int) {
    ++ends;
    boxesAtTheEnd = int(dialogs.prompts().size());
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    for (const QString& key : file.allKeys()) atTheEnd[key] = file.value(key).toString();
  });
  endProgram();
  dialogs.answerMsgBox(vbOK, "The settings of the Session List window could not be saved");
  const bool ended = waitUntil([&] { return ends > 0; }, 30000);
  during.stop();
  ASSERT_TRUE(ended);
  EXPECT_EQ(boxesAtTheEnd, 2);
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join('\n').toStdString();
  EXPECT_EQ(atTheEnd.value("SesionStartup/SessionPosx", "<missing>"), "<missing>");
  for (const char* key : {"JingleSettings", "PlaySettings", "Height", "Width", "PanFadeBias"})
    EXPECT_TRUE(atTheEnd.contains(QStringLiteral("ConStartup/") + key)) << key;
}

}  // namespace
}  // namespace tarvo::test
