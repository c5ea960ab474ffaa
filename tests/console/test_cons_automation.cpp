// Automatic play over generated tones: the per-track transition settings, START and STOP, the
// automatic-play tick and the loading of the next row, group replay, the daily session log and
// the automatic-play start timer. Waits are driven by the test's clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/FrmTimer.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/ConsoleTrackHolders.h"
#include "console/DailyLog.h"
#include "console/PlayQueue.h"
#include "console/TrackFileReach.h"
#include "console/frmCons.h"
#include "library/TrackHolders.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/LengthMeasurement.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/StdControls.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "support/HandOnMouse.h"
#include "support/OtherWriters.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

// The longest run of frames of digital silence (both channels exactly 0) in a recording.
int64_t longestSilence(const std::vector<float>& heard) {
  int64_t run = 0, longest = 0;
  for (size_t i = 0; i + 1 < heard.size(); i += 2) {
    run = heard[i] == 0.0f && heard[i + 1] == 0.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

struct FixedPosition : PositionSource {
  double currentPosition() const override { return seconds; }
  double seconds = 0;
};

class AutomationTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = gAutoPlayTimerOn = false;
    gAudioWarnings = false;
    gCpuMHz = 2000;
    gJukeLag = 0;
    gPrevSecs = 5;
    gDefaultStartStyle = 1;
    gDefaultEndStyle = 0;
    clearLibraryTables();
    QDir().mkpath(file("info"));
    gPaths[4] = file("info");
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", file("docs").toUtf8());
    clock = std::make_unique<ByHandMixClock>(*backend);
    clock->afterWait = [this](int ms) {
      clocks.ms += ms;
      if (onWait) onWait();
    };
    make();
  }
  void TearDown() override {
    cons.reset();
    gAutoPlayOn = gGroupPlayOn = false;
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  void make() {
    cons.reset();
    ConsoleServices services;
    services.sessionEvents = &events;
    services.mixClock = clock.get();
    services.clocks = &clocks;
    cons = std::make_unique<frmCons>(services);
    loadForm(*cons);
    driveConsoleByHand(*cons);
  }

  // Track `id`: a short tone (its stored length may be longer), queued.
  void addTrack(int id, double stored = 2.0, bool queue = true) {
    const QString name = QStringLiteral("artist - song %1").arg(id);
    const QString path = file(name + ".wav");
    if (!QFile::exists(path)) writeToneWav(path, 10 * 44100, 2, 44100, 200.0 + 20 * id, 0.4);
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackDuration[id] = stored;
    if (queue) queueRow(id);
  }
  void queueRow(int id) {
    QueueEntry e;
    e.text = gTrackName[id];
    e.path = gTrackPath[id];
    e.trackId = id;
    ASSERT_NE(cons->Queue->appendRow(e), nullptr);
  }
  void select(int row) {
    cons->ListView2->clearSelection();
    if (row) cons->ListView2->ListItems().Item(row)->setSelected(true);
  }
  int selected() const {
    for (int i = 1; i <= cons->Queue->count(); ++i)
      if (cons->Queue->row(i)->Selected()) return i;
    return 0;
  }
  void stop() {
    if (gAutoPlayOn || gGroupPlayOn) cons->Option5_Click();
  }
  // What a thread working for the console hands back comes through a courier of the console's
  // (a plain object it owns), which goes once it has handed its result over.
  int couriers() const {
    int n = 0;
    for (QObject* child : cons->children())
      if (child->metaObject() == &QObject::staticMetaObject) ++n;
    return n;
  }
  // Five 10 s library tracks, the first queued; the DJ loads it on deck 2 (nothing on air: at
  // once) and plays it by hand, and a preview started now picks from the library afresh.
  void playTrackOneOnDeckTwoBeforeAPreview() {
    for (int id = 1; id <= 5; ++id) addTrack(id, 10.0, id == 1);
    ASSERT_NO_FATAL_FAILURE(showConsole());
    select(1);
    QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
    QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
    ASSERT_EQ(cons->Decks.status(3), dsPlaying);
    cons->PreviewHistory.assign(1, 0);
    cons->PreviewPick = 0;
  }
  QString logPath() const { return DailySessionLogPath(clocks.wall.date()); }
  // Tracks 1 to 4, each an 8 s tone of its own, stored at their length.
  void addEightSecondTracks(bool queue) {
    for (int id = 1; id <= 4; ++id) {
      writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 8 * 44100, 2, 44100,
                   200.0 + 20 * id, 0.4);
      addTrack(id, 8.0, queue);
    }
  }
  // N, O, P and Q (tracks 1 to 4, tones of 10 s), then A (track 9, 20 s), queued in that order.
  void addNOPQAndA() {
    for (int id = 1; id <= 4; ++id) {
      writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 10 * 44100, 2, 44100,
                   200.0 + 20 * id, 0.4);
      addTrack(id, 10.0);
    }
    writeToneWav(file("artist - song 9.wav"), 20 * 44100, 2, 44100, 600.0, 0.4);
    addTrack(9, 20.0);
  }
  // Automatic play started at row 1 with its first fade run, deck 2 waiting with a pan due 2 s
  // before the end of deck 1's track; the tick has armed deck 2's start on that end.
  void armTheNextStart() {
    select(1);
    cons->Option5_Click();
    cons->PanTimer->tick();
    cons->TransitionPoint = 2;
    cons->NextTransitionKind = 3;
    tick();
    ASSERT_TRUE(cons->deckPlayer(3)->engine().startAfterEndArmed());
  }
  // The console on the screen, for the DJ's hand.
  void showConsole() {
    gLibraryChanged = false;  // no library load at the activation
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  }
  // Every end of a track the engine has played has reached the console.
  bool endsReached() {
    return waitUntil(
        [this] {
          for (int deck : {2, 3})
            if (cons->Decks.status(deck) == dsPlaying &&
                cons->deckPlayer(deck)->PlayState() != MediaPlayer::mpPlaying)
              return false;
          return true;
        },
        10000);
  }
  // The music and the console go on for `seconds`, a tenth of a second at a time: every end of a
  // track reaches the console, the display tick comes each second, and a fade runs whole as its
  // timer runs it (the music going on under it).
  void play(double seconds) {
    for (int step = 1; step <= int(seconds * 10); ++step) {
      backend->advance(4410);
      ASSERT_TRUE(endsReached()) << "an end did not reach the console";
      if (step % 10 == 0) cons->VisualDisplayTimer->tick();
      while (cons->Fade->running()) cons->PanTimer->tick();
      ASSERT_NO_FATAL_FAILURE(ready());
    }
  }
  // Automatic play makes the next track's file ready aside: waits until it has come, and the deck
  // has taken it (or keeps it for the first tick after a fade that runs).
  void ready() {
    ASSERT_TRUE(waitUntil([this] { return !cons->automaticLoadUnderWay(); }, 10000))
        << "the next track's file did not come";
  }
  // The automatic-play tick, and the file it has made ready.
  void tick() {
    cons->AutomaticPlayTick();
    ASSERT_NO_FATAL_FAILURE(ready());
  }
  // The daily log's lines are written in the background: waits for them, then runs their reports.
  void written() {
    cons->services().writer->waitUntilWritten();
    QCoreApplication::processEvents();
  }

  ScriptedDialogs dialogs;
  RecordedSessionEvents events;
  ByHandClocks clocks;  // the monotonic clock moves only with the mixing's waits
  std::unique_ptr<ByHandMixClock> clock;
  std::unique_ptr<frmCons> cons;
  std::function<void()> onWait;
};

// ---- Per-track transition settings ----

TEST_F(AutomationTest, TransitionSettingsFromTheTimingLines) {
  struct Case {
    const char* name;
    const char* l7;
    const char* l8;
    const char* l9;
    const char* start;
    const char* otherEnd;  // nullptr: the other deck is empty
    bool jukebox;
    int kind;
    long point;
    int delta, fadeSp;
    const char* message;
  } cases[] = {
      {"default strong start", "0,1,1", "4", "10", "1", "", false, 1, 4, 4, 11,
       "Default - Track Start:"},
      {"default strong end", "0", "4", "10", "0", "1", false, 1, 4, 4, 11,
       "Default - Track Start:"},
      {"default both strong", "0", "4", "10", "1", "1", false, 1, 2, 2, 11,
       "Default - Track Start:"},
      {"default soft", "0", "4", "10", "0", "0", false, 3, 8, 8, 41, "Default - Track Start:"},
      {"start style neither", "0", "4", "10", "5", "0", false, 0, 0, 1, 50,
       "Default - Track Start:"},
      {"custom", "1,3,2", "45,6", "20,30", "1", "0", false, 3, 45, 30, 30,
       "Custom - Track Start/Fade:"},
      {"custom unknown kind", "1,5", "4", "10", "1", "0", false, 0, 4, 4, 40,
       "Custom - Track Start/Fade:"},
      {"custom one field", "2", "6", "5", "1", "0", false, 2, 6, 6, 45,
       "Custom - Track Start/Fade:"},
      {"jukebox", "0", "4", "10", "0", "0", true, 2, 1, 1, 41, "Jukebox Mode:"},
      {"text flag: defaults", "x,3", "45", "20", "0", "0", false, 3, 8, 8, 41,
       "Default - Track Start:"},
      {"text point: defaults", "1,3", "soon", "20", "1", "1", false, 1, 2, 2, 11,
       "Default - Track Start:"},
      {"empty lines: defaults", "", "", "", "0", "1", false, 1, 4, 4, 11, "Default - Track Start:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cons->OptJukebox->setValue(c.jukebox);
    cons->OptTarvo->setValue(!c.jukebox);
    cons->Decks.setStatus(2, dsPlaying);
    cons->Decks.setTimings(2, {c.l7, c.l8, c.l9, c.start, "0"});
    cons->Decks.setStatus(3, c.otherEnd ? dsStopped : dsEmpty);
    cons->Decks.setTimings(3, {"0", "4", "10", "0", c.otherEnd ? c.otherEnd : ""});
    cons->SetFade(2);
    EXPECT_EQ(cons->NextTransitionKind, c.kind);
    EXPECT_EQ(cons->TransitionPoint, c.point);
    EXPECT_EQ(cons->SldDelta->Value(), c.delta);
    EXPECT_EQ(cons->SldFadeSp->Value(), c.fadeSp);
    EXPECT_EQ(cons->LblGenInfo[0]->Caption(), c.message);
  }
  // The other deck empty: the end style is the track's own.
  cons->OptTarvo->setValue(true);
  cons->Decks.setStatus(3, dsEmpty);
  cons->Decks.setTimings(3, {"0", "4", "10", "0", "0"});
  cons->Decks.setTimings(2, {"0", "4", "10", "0", "1"});
  cons->SetFade(2);
  EXPECT_EQ(cons->NextTransitionKind, 1);
  EXPECT_EQ(cons->TransitionPoint, 4);
  // Preview: only the label.
  cons->PreviewMode = true;
  cons->NextTransitionKind = 3;
  cons->SetFade(2);
  EXPECT_EQ(cons->LblGenInfo[0]->Caption(), "Preview Mode");
  EXPECT_EQ(cons->NextTransitionKind, 3);
}

TEST_F(AutomationTest, OverrideOfALoadedTrack) {
  struct Case {
    const char *l7, *l8, *l9;
    bool otherLoaded;
    bool applies;
  } cases[] = {
      {"1,2,3", "4,10", "25,20", true, true},   {"1,2,3", "4,3", "25,20", true, false},
      {"1", "10", "20", true, false},           {"1,2,3", "4,10", "25,20", false, false},
      {"0,2", "4,10", "25,20", true, false},    {"1,x", "4,10", "25,20", true, false},
      {"1,2", "4,10.7x", "25,20", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.l7) + " | " + c.l8 + " | " + c.l9);
    cons->Decks.setGenInfo(3, "before");
    cons->TransitionPoint = 4;
    cons->NextTransitionKind = 1;
    cons->SldDelta->setValue(4);
    cons->SldFadeSp->setValue(11);
    cons->Decks.setStatus(2, c.otherLoaded ? dsPlaying : dsEmpty);
    cons->Decks.setTimings(3, {c.l7, c.l8, c.l9, "1", "1"});
    cons->FadeOver(3);
    if (c.applies) {
      EXPECT_EQ(cons->NextTransitionKind, 2);
      EXPECT_EQ(cons->LblGenInfo[1]->Caption(), "Fade Overide: New Value=10");
      EXPECT_EQ(cons->SldDelta->Value(), 10);
      EXPECT_EQ(cons->TransitionPoint, 10);
      EXPECT_EQ(cons->SldFadeSp->Value(), 30);
    } else {
      EXPECT_EQ(cons->NextTransitionKind, 1);
      EXPECT_EQ(cons->LblGenInfo[1]->Caption(), "before");
      EXPECT_EQ(cons->TransitionPoint, 4);
      EXPECT_EQ(cons->SldFadeSp->Value(), 11);
    }
  }
}

// ---- START, STOP and the tick ----

// START loads two rows from the selected one and brings deck 1 in; the manual controls are
// locked, and the queue's Cut and Clear, which refuse during automatic play, are drawn disabled
// until STOP.
TEST_F(AutomationTest, StartLoadsTwoRowsFromTheSelectedOne) {
  for (int id = 1; id <= 10; ++id) addTrack(id);
  const auto queueEdits = [this] {
    return cons->findChild<CommandButton*>("CmdQueCut")->isEnabled() +
           cons->findChild<CommandButton*>("CmdQueClear")->isEnabled();
  };
  const std::pair<int, int> cases[] = {{5, 5}, {9, 1}, {10, 1}, {1, 1}, {0, 1}};
  for (const auto& [row, first] : cases) {
    SCOPED_TRACE(row);
    select(row);
    cons->Option5_Click();
    EXPECT_TRUE(gAutoPlayOn);
    EXPECT_EQ(cons->Option5->Caption(), "STOP");
    EXPECT_EQ(cons->Decks.trackId(2), first);
    EXPECT_EQ(cons->Decks.trackId(3), first + 1);
    EXPECT_EQ(cons->Decks.status(2), dsPlaying);  // deck 1 came in
    EXPECT_FALSE(cons->CmdLoad2->isEnabled());
    EXPECT_TRUE(cons->SldDelta->isEnabled());
    EXPECT_EQ(cons->Queue->entry(3).color, std::optional<VbColorValue>(0xFFFF00u));
    cons->PanTimer->tick();  // the fade of the start runs
    EXPECT_EQ(queueEdits(), 0);
    stop();
    EXPECT_EQ(cons->Option5->Caption(), "START");
    EXPECT_TRUE(cons->CmdLoad2->isEnabled());
    EXPECT_EQ(queueEdits(), 2);
    for (int deck : {2, 3}) {
      cons->deckPlayer(deck)->Stop();
      cons->Decks.setStatus(deck, dsEmpty);
      cons->Decks.setTrackId(deck, -1);
      cons->Decks.setTitle(deck, "Ready");
    }
  }
  // The daily log holds one automatic line per start.
  written();
  const QStringList lines = ReadLines(logPath());
  ASSERT_EQ(lines.size(), 3 + 5);
  EXPECT_EQ(lines[3], "Auto Play : 9 : 05 ~ Artist - Song 5");
  EXPECT_EQ(lines[4], "Auto Play : 9 : 05 ~ Artist - Song 1");
}

TEST_F(AutomationTest, RefusedStarts) {
  addTrack(1);
  addTrack(2);
  dialogs.answerMsgBox(vbOK, "There Must Be A Minimum of 3 Tracks in The Play Queue !");
  cons->Option5_Click();
  EXPECT_FALSE(gAutoPlayOn);
  EXPECT_EQ(cons->Option5->Caption(), "START");
  EXPECT_EQ(cons->Decks.status(2), dsEmpty);
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_EQ(dialogs.msgBoxes()[0].title, "Auto Play Start");

  // Preview with fewer than 5 library tracks: back to stopped.
  cons->OptPreview->setValue(true);
  dialogs.answerMsgBox(vbOK, "There must be At least 5 tracks in the Data Base to Run Preview");
  cons->Option5_Click();
  EXPECT_FALSE(gAutoPlayOn);
  EXPECT_FALSE(cons->PreviewMode);
  EXPECT_EQ(cons->Option5->Caption(), "START");
  EXPECT_TRUE(cons->CmdLoad2->isEnabled());
  EXPECT_TRUE(cons->OptTarvo->Value());
}

// The button's tip, as the pointer resting on it shows it, says what a click does: START starts
// automatic play, STOP stops it (a group replay's STOP too).
TEST_F(AutomationTest, TheStartButtonsTipSaysWhatItDoes) {
  for (int id = 1; id <= 3; ++id) addTrack(id);
  ASSERT_NO_FATAL_FAILURE(showConsole());
  const auto tip = [this] {
    const QPoint at = cons->Option5->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, cons->Option5->mapToGlobal(at));
    QApplication::sendEvent(cons->Option5, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tip(), "Start Auto Play");
  select(1);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  ASSERT_TRUE(gAutoPlayOn);
  EXPECT_EQ(tip(), "Stop Auto Play");
  cons->PanTimer->tick();  // the fade of the start runs
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  ASSERT_FALSE(gAutoPlayOn);
  EXPECT_EQ(tip(), "Start Auto Play");

  // A group replay: STOP while it waits.
  cons->Queue->model().setGroupScripts({"1,00:00:00,1,2,0,-1,1,-1,2#2,00:00:01,1,2,0,-1,3,-1,2",
                                        "3,00:01:00,2,3,0,-1,1,-1,2"});
  cons->Queue->model().setGroupPlaylist(true);
  QString during;
  onWait = [&] {
    if (!gGroupPlayOn || !during.isEmpty()) return;
    during = tip();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
  };
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  onWait = nullptr;
  EXPECT_EQ(during, "Stop Auto Play");
  EXPECT_FALSE(gGroupPlayOn);
  EXPECT_EQ(tip(), "Start Auto Play");
}

TEST_F(AutomationTest, TheTickStartsTheWaitingDeckAtTheTransitionPoint) {
  for (int id = 1; id <= 4; ++id) addTrack(id, 200.4);
  select(1);
  cons->Option5_Click();
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  cons->PanTimer->tick();  // the first fade runs
  ASSERT_EQ(cons->Decks.status(3), dsLoaded);
  FixedPosition position;
  cons->Decks.setPositionSource(2, &position);
  cons->TransitionPoint = 3;
  cons->NextTransitionKind = 2;
  position.seconds = 196.9;
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_EQ(cons->StatusAltText, "Auto Start: Artist - Song 2 In 00:01");
  position.seconds = 197.0;
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  cons->PanTimer->tick();
  EXPECT_EQ(cons->Decks.volume(3), 0);
  // After the fade the outgoing deck takes the next row.
  tick();
  EXPECT_EQ(cons->Decks.trackId(2), 3);
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  cons->Decks.setPositionSource(2, nullptr);
  stop();
}

// Deck 1's track holds less than its file promises: its length is measured aside after the load.
// Deck 2 holds a long damaged track whose own measurement is still under way (held until deck 1's
// is in); deck 1's does not wait for it. Deck 1 shows the length its track plays, and the next
// track comes in at the track's own transition point on that length (a dub 4 s before the end),
// while deck 1 still plays, not once the read-ahead finds the end a second or so before it.
TEST_F(AutomationTest, ATracksMeasuredLengthDoesNotWaitForAnotherDecksLongFile) {
  writeCutShort(file("artist - song 1.wav"), 20.0);
  addTrack(1, kUnknownDuration);
  growTrackTable(2);
  gTrackName[2] = "long - damaged";
  gTrackPath[2] = file("long - damaged.mp3");
  gTrackDuration[2] = kUnknownDuration;
  writeLongMp3(gTrackPath[2], 120, 16 * 1024);
  queueRow(2);
  addTrack(3, 8.0);
  addTrack(4, 8.0);
  // The long file's measurement lasts until deck 1's length is known.
  struct LongMeasurement {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, over = false;
    LongMeasurement() {
      LengthMeasurement::setMeasuringHold([this](const QString& path) {
        if (!path.contains("long - damaged")) return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return over; });
      });
    }
    void end() {
      {
        std::lock_guard lock(mutex);
        over = true;
      }
      changed.notify_all();
    }
    ~LongMeasurement() {
      end();
      LengthMeasurement::setMeasuringHold({});
    }
  } longMeasurement;
  QSignalSpy measured(cons->deckPlayer(2), &MediaPlayer::DurationChanged);
  ASSERT_NO_FATAL_FAILURE(showConsole());
  // The DJ loads the long track on deck 2, then starts automatic play from row 1.
  select(2);
  QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
  ASSERT_EQ(cons->Decks.trackId(3), 2);
  ASSERT_FALSE(cons->deckPlayer(3)->DurationKnown());
  select(1);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  while (cons->Fade->running()) cons->PanTimer->tick();
  ASSERT_EQ(cons->Decks.trackId(2), 1);
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  {
    std::unique_lock lock(longMeasurement.mutex);
    ASSERT_TRUE(longMeasurement.changed.wait_for(lock, std::chrono::minutes(1),
                                                 [&] { return longMeasurement.held; }))
        << "deck 2's long file is not being measured";
  }
  ASSERT_TRUE(!measured.isEmpty() || measured.wait(60000)) << "deck 1's length waited for deck 2's";
  longMeasurement.end();
  const double plays = cons->deckPlayer(2)->Duration();
  ASSERT_LT(plays, 16.0);
  EXPECT_NEAR(cons->Decks.duration(2), plays, 1e-9);

  // The console's ticks, a second apart, until deck 2 comes in.
  while (cons->Decks.status(3) != dsPlaying && cons->deckPlayer(2)->PlayState() == MediaPlayer::mpPlaying) {
    backend->advance(44100);
    pumpEvents(1);
    cons->FrameUpdateTimer->tick();
    cons->VisualDisplayTimer->tick();
  }
  ASSERT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpPlaying);
  EXPECT_NEAR(plays - cons->deckPlayer(2)->CurrentPosition(), 4.0, 1.0);
  EXPECT_EQ(cons->Text8->Text(), "00:04");
  stop();
}

// The console held up past the transition point (a busy machine, a disk or a sound server that
// does not answer): no tick runs while the track on air plays out. The waiting deck starts the
// moment it ends, with no silence between them, and the tick that comes late takes the deck over
// as brought in, fully up, with its daily log line; the next row then loads as usual.
TEST_F(AutomationTest, ATransitionTheConsoleIsLateForFollowsTheTrackOnAirWithoutSilence) {
  for (int id = 1; id <= 4; ++id) {
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 8 * 44100, 2, 44100,
                 200.0 + 20 * id, 0.4);
    addTrack(id, 8.0);
  }
  select(1);
  cons->Option5_Click();
  cons->PanTimer->tick();  // the first fade runs
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  ASSERT_EQ(cons->Decks.status(3), dsLoaded);
  cons->TransitionPoint = 2;
  cons->NextTransitionKind = 3;  // a pan: the deck would come in from silence
  ASSERT_LT(cons->deckPlayer(2)->CurrentPosition(), 5.0);
  tick();  // before the transition point: nothing starts
  ASSERT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpStopped);

  backend->clearRecordings();
  // No tick until a second after the end of the track on air.
  backend->advance(int64_t((9.0 - cons->deckPlayer(2)->CurrentPosition()) * 44100));
  EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpStopped);
  EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
  // No silence between the tracks.
  EXPECT_LE(longestSilence(backend->recording("Main")), backend->periodFrames());

  // The end of deck 1 reaches the console.
  ASSERT_TRUE(waitUntil([this] { return cons->Decks.status(2) == dsStopped; }, 10000));
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->Decks.crossfader(), DeckModel::kCrossfaderMax);
  EXPECT_EQ(cons->Decks.volume(3), 0);
  EXPECT_EQ(cons->deckPlayer(3)->Volume(), 0);
  written();
  EXPECT_TRUE(ReadTextFile(logPath()).contains("Auto Play : 9 : 05 ~ Artist - Song 2"));
  tick();
  EXPECT_EQ(cons->Decks.trackId(2), 3);
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
  stop();
}

// The engine has started the waiting deck at the end of the track on air, and the console was held
// up meanwhile: what it does first after that end (STOP or PAUSE clicked before the end reached it,
// or the end itself after a hold longer than the next track) finds that deck on air, shown as
// playing, with its queue mark and daily log line; a track that played out meanwhile is not
// played again, and a pause clicked then is for the end of the track on air.
TEST_F(AutomationTest, ADeckTheEngineStartedIsOnAirForWhatTheConsoleDoesNext) {
  for (int id = 1; id <= 4; ++id) {
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 8 * 44100, 2, 44100,
                 200.0 + 20 * id, 0.4);
    addTrack(id, 8.0, false);
  }
  enum What { Stop, Pause, HeldPastTheNextTrack };
  for (const What what : {Stop, Pause, HeldPastTheNextTrack}) {
    SCOPED_TRACE(what == Stop ? "STOP" : what == Pause ? "PAUSE" : "held past the next track");
    make();
    for (int id = 1; id <= 4; ++id) queueRow(id);
    select(1);
    cons->Option5_Click();
    cons->PanTimer->tick();
    ASSERT_EQ(cons->Decks.status(3), dsLoaded);
    cons->TransitionPoint = 2;
    cons->NextTransitionKind = 3;
    tick();
    ASSERT_TRUE(cons->deckPlayer(3)->engine().startAfterEndArmed());
    // The console gives no answer until after the end of deck 1's track (and, held longest, of
    // deck 2's too); the click waits for it behind the end.
    const double held = what == HeldPastTheNextTrack ? 17.0 : 9.0;
    backend->advance(int64_t((held - cons->deckPlayer(2)->CurrentPosition()) * 44100));
    if (what == Stop) QTest::mouseClick(cons->Option5, Qt::LeftButton);
    if (what == Pause) QTest::mouseClick(cons->CmdRoboPause, Qt::LeftButton);
    // The ends reach the console.
    for (int i = 0; i < 500 && (cons->Decks.status(2) != dsStopped ||
                                (what == HeldPastTheNextTrack && cons->Decks.status(3) != dsStopped));
         ++i)
      pumpEvents(10);
    if (gAutoPlayOn) tick();
    written();
    EXPECT_TRUE(ReadTextFile(logPath()).contains("Auto Play : 9 : 05 ~ Artist - Song 2"));
    EXPECT_EQ(cons->Queue->entry(2).mark, what == HeldPastTheNextTrack ? qmPlayed : qmNowPlaying);
    if (what == HeldPastTheNextTrack) {
      // Played out whole while the console was held: it keeps its end, and the next row goes on.
      EXPECT_NE(cons->Decks.trackId(3), 2);
      tick();
      tick();
      const int onAir = cons->Decks.status(2) == dsPlaying ? 2 : 3;
      EXPECT_EQ(cons->Decks.status(onAir), dsPlaying);
      EXPECT_EQ(cons->Decks.trackId(onAir), 3);
    } else {
      EXPECT_EQ(cons->Decks.status(3), dsPlaying);
      EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
      EXPECT_EQ(cons->Decks.crossfader(), DeckModel::kCrossfaderMax);
      EXPECT_EQ(gAutoPlayOn, what == Pause);
      EXPECT_EQ(cons->PauseAtEnd, what == Pause);
    }
    if (what == Pause) {
      // The next row is loaded and waits; deck 2's track ends and nothing follows it.
      tick();
      EXPECT_EQ(cons->Decks.trackId(2), 3);
      EXPECT_FALSE(cons->deckPlayer(2)->engine().startAfterEndArmed());
      backend->advance(9 * 44100);
      ASSERT_TRUE(waitUntil([this] { return cons->Decks.status(3) == dsStopped; }, 10000));
      tick();
      EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpStopped);
    }
    stop();
  }
}

// The DJ speaks (PRESS TO SPEAK held) after the tick armed the next track's start: the engine
// brings the next track in under the duck in force, not at full under the DJ's voice, and the
// console takes it over at that level; let go, it comes back to full.
TEST_F(AutomationTest, ATrackTheEngineStartsWhileTheDJSpeaksComesInUnderTheDuck) {
  addEightSecondTracks(true);
  ASSERT_NO_FATAL_FAILURE(armTheNextStart());
  ASSERT_NO_FATAL_FAILURE(showConsole());
  cons->SldAfade->setValue(1000);  // the talk-over ducks to -20 dB
  auto* talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
  ASSERT_NE(talk, nullptr);
  QTest::mousePress(talk, Qt::LeftButton);
  ASSERT_TRUE(duckSettles(*cons, clocks));
  ASSERT_EQ(cons->Decks.duck(), 1000);

  // Deck 1's track ends before the console gets to it.
  backend->clearRecordings();
  backend->advance(int64_t((8.5 - cons->deckPlayer(2)->CurrentPosition()) * 44100));
  ASSERT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(cons->deckPlayer(3)->Volume(), -2000);
  const std::vector<float> heard = backend->recording("Main");
  float peak = 0.0f;  // of the last quarter second, deck 2's track alone
  for (size_t i = heard.size() - std::min<size_t>(heard.size(), 2 * 11025); i < heard.size(); ++i)
    peak = std::max(peak, std::abs(heard[i]));
  EXPECT_NEAR(peak, 0.04, 0.005);

  pumpEvents(50);  // the end of deck 1 reaches the console
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->deckPlayer(3)->Volume(), -2000);
  QTest::mouseRelease(talk, Qt::LeftButton);
  ASSERT_TRUE(duckSettles(*cons, clocks));
  EXPECT_EQ(cons->deckPlayer(3)->Volume(), 0);
  stop();
}

// The DJ moves the track on air after the tick armed the next track's start (deck 1's |< or >|):
// the start follows the end the track has now, without a tick: back at the start, the next track
// follows its end; moved to its end, the next track starts at once.
TEST_F(AutomationTest, AMoveOfTheTrackOnAirKeepsTheNextTrackFollowingItsEnd) {
  addEightSecondTracks(false);
  struct Case {
    const char* what;
    int button;         // CmdRF2's index
    double playsAfter;  // seconds of deck 1 that play after the move
  };
  const Case cases[] = {{"back to its start", 2, 7.0}, {"to its end", 3, 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    for (int id = 1; id <= 4; ++id) queueRow(id);
    ASSERT_NO_FATAL_FAILURE(armTheNextStart());
    backend->advance(3 * 44100);
    ASSERT_NO_FATAL_FAILURE(showConsole());
    QTest::mouseClick(cons->CmdRF2[size_t(k.button)], Qt::LeftButton);
    // No tick until deck 1 has played out from where it was moved to.
    if (k.playsAfter > 0) {
      backend->advance(int64_t((k.playsAfter - 0.5) * 44100));
      EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpStopped);
    }
    backend->advance(44100);
    EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpStopped);
    EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
    stop();
  }
}

// A pause at the end, and STOP, take the start after the end back: the track on air ends and
// the waiting deck stays as it is.
TEST_F(AutomationTest, APauseAtTheEndOrAStopLeavesTheWaitingDeckWaiting) {
  for (int id = 1; id <= 4; ++id) {
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 8 * 44100, 2, 44100,
                 200.0 + 20 * id, 0.4);
    addTrack(id, 8.0, false);
  }
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pause at the end" : "STOP");
    make();
    for (int id = 1; id <= 4; ++id) queueRow(id);
    select(1);
    cons->Option5_Click();
    cons->PanTimer->tick();
    cons->TransitionPoint = 2;
    tick();
    ASSERT_TRUE(cons->deckPlayer(3)->engine().startAfterEndArmed());
    if (pause)
      cons->CmdRoboPause_Click();
    else
      stop();
    EXPECT_FALSE(cons->deckPlayer(3)->engine().startAfterEndArmed());
    backend->advance(8 * 44100);
    EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpStopped);
    stop();
  }
}

TEST_F(AutomationTest, PauseAtEndAndJukeboxLag) {
  for (int id = 1; id <= 4; ++id) addTrack(id, 200.0);
  cons->OptJukebox->setValue(true);
  gJukeLag = 4;
  select(1);
  cons->Option5_Click();
  cons->PanTimer->tick();
  FixedPosition position;
  position.seconds = 199;
  cons->Decks.setPositionSource(2, &position);
  cons->NextTransitionKind = 2;
  cons->PauseAtEnd = true;
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_EQ(cons->StatusAltText, "JukeBox Mode - Pausing At Track End");
  cons->PauseAtEnd = false;
  const qint64 before = clocks.ms;
  tick();
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_GE(clocks.ms - before, 4000);  // the lag, then the start
  EXPECT_LT(clocks.ms - before, 4100);
  cons->Decks.setPositionSource(2, nullptr);
  stop();
}

TEST_F(AutomationTest, NextRowChoice) {
  for (int id = 1; id <= 5; ++id) addTrack(id);
  cons->Decks.setTrackId(2, 2);
  cons->Decks.setTrackId(3, 3);
  // In order: the selected row unless its track is on a deck; deck rows are passed over.
  select(2);
  cons->Decks.setStatus(2, dsPlaying);
  cons->Decks.setStatus(3, dsStopped);
  cons->Decks.setFinished(true);
  gAutoPlayOn = true;
  cons->LoadNextQueueTrack();
  ASSERT_NO_FATAL_FAILURE(ready());
  EXPECT_EQ(cons->Decks.trackId(3), 4);
  // Random: never the selected row, whatever the draws say first.
  cons->RandomOrder = true;
  std::vector<double> draws = {0.0, 0.0, 0.0, 0.5};  // rows 1, 1, 1, 3
  size_t next = 0;
  cons->RandomNumber = [&] { return draws[std::min(next++, draws.size() - 1)]; };
  select(1);
  cons->Decks.setStatus(3, dsStopped);
  cons->Decks.setTrackId(3, 99);
  cons->Decks.setFinished(true);
  cons->LoadNextQueueTrack();
  ASSERT_NO_FATAL_FAILURE(ready());
  EXPECT_EQ(next, 4u);
  EXPECT_EQ(selected(), 3);
  EXPECT_EQ(cons->Decks.trackId(3), 3);
  gAutoPlayOn = false;
}

// A queue that holds only the decks' tracks: the deck freed takes a row of its own track again, so
// a short queue plays on, and never one of the track on air; with only rows of the track on air
// left nothing is loaded, and the scan ends.
TEST_F(AutomationTest, AQueueOfOnlyTheLoadedTracksPlaysTheFreedDecksTrackAgain) {
  addTrack(1);
  addTrack(2);
  queueRow(1);
  select(1);
  cons->Decks.setTrackId(2, 1);
  cons->Decks.setTrackId(3, 2);
  cons->Decks.setStatus(2, dsPlaying);
  cons->Decks.setStatus(3, dsStopped);
  cons->Decks.setFinished(true);
  gAutoPlayOn = true;
  cons->LoadNextQueueTrack();
  ASSERT_NO_FATAL_FAILURE(ready());
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_EQ(cons->Decks.trackId(3), 2);
  EXPECT_EQ(selected(), 2);

  cons->Queue->model().remove(2);  // rows of the track on air only
  cons->Decks.setStatus(3, dsStopped);
  cons->Decks.setFinished(true);
  cons->LoadNextQueueTrack();  // one pass, then gives up
  ASSERT_NO_FATAL_FAILURE(ready());
  EXPECT_EQ(cons->Decks.status(3), dsStopped);
  EXPECT_EQ(cons->Decks.trackId(3), 2);
  gAutoPlayOn = false;
}

// Deck 1 plays track A by hand (not in the queue: its row was cut), 1.5 s from its end; rows N,
// O, P and Q are queued and N is selected; START. A plays out once and N follows it, then O: A is
// never started again, also when it ends while N is being loaded (N then comes in at once), and N
// is not passed over when deck 2 still holds it, played out, from before. From START until N is up
// Main never falls to near silence, not through a pan that would bring N up from silence after A
// has ended. The daily log has a line for A, which automatic play took up.
TEST_F(AutomationTest, StartPlaysTheTrackOnAirOutOnceThenTheSelectedRow) {
  gDefaultStartStyle = gDefaultEndStyle = 0;  // tracks go out by a pan 8 s before their end
  struct Case {
    const char* what;
    int crossfader;
    bool stoppedInTrack, deck2HoldsN, endsDuringStart;
  };
  const Case cases[] = {
      {"A on air, deck 2 empty", -200, false, false, false},
      {"A stopped in its track", -200, true, false, false},
      {"deck 2 holds N, played out", -200, false, true, false},
      {"A ends while N is loaded", -200, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    addNOPQAndA();
    ASSERT_NO_FATAL_FAILURE(showConsole());
    if (k.deck2HoldsN) {
      select(1);
      QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
      QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
      QTest::mouseClick(cons->CmdRF3[3], Qt::LeftButton);  // >|: N plays out
      ASSERT_TRUE(waitUntil([this] { return cons->Decks.status(3) == dsStopped; }, 10000));
    }
    select(5);
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
    ASSERT_EQ(cons->Decks.status(2), dsPlaying);
    frmCons::setClamped(cons->SldCrossPan, k.crossfader);
    backend->advance(int64_t(18.5 * 44100));
    if (k.stoppedInTrack) cons->StopDeck(2);
    QTest::mouseClick(cons->findChild<CommandButton*>("CmdQueCut"), Qt::LeftButton);
    ASSERT_EQ(cons->Queue->count(), 4);
    select(1);

    std::vector<long> starts;  // the tracks started from START on
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
      if ((f & DeckModel::fStatus) && cons->Decks.status(deck) == dsPlaying)
        starts.push_back(cons->Decks.trackId(deck));
      // The load of N takes long enough for A to end.
      if ((f & DeckModel::fTrack) && deck == 3 && k.endsDuringStart) {
        backend->advance(2 * 44100);
        ASSERT_TRUE(waitUntil([this] { return cons->Decks.status(2) == dsStopped; }, 10000));
      }
    });
    backend->clearRecordings();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    ASSERT_TRUE(gAutoPlayOn);
    ASSERT_NO_FATAL_FAILURE(play(4.0));
    // The tracks started first (the fades ran whole meanwhile: later tracks may have followed).
    const std::vector<long> first =
        k.stoppedInTrack ? std::vector<long>{9, 1, 2} : std::vector<long>{1, 2};
    starts.resize(std::min(starts.size(), first.size()));
    EXPECT_EQ(starts, first);
    if (!k.endsDuringStart) {  // the first 4 s after START, a tenth of a second at a time
      const std::vector<float> heard = backend->recording("Main");
      size_t f = 0;
      while (f + 4410 <= size_t(4 * 44100) && rms(heard, 0, f, f + 4410) > 0.1) f += 4410;
      EXPECT_GE(f, size_t(4 * 44100)) << "near silence at " << f / 44100.0 << " s";
    }
    written();
    const QStringList lines{"Auto Play : 9 : 05 ~ Artist - Song 9",
                            "Auto Play : 9 : 05 ~ Artist - Song 1",
                            "Auto Play : 9 : 05 ~ Artist - Song 2"};
    EXPECT_EQ(ReadLines(logPath()).mid(3, lines.size()).join(" | ").toStdString(),
              lines.join(" | ").toStdString());
    stop();
    QFile::remove(logPath());
  }
}

// A track the DJ took off the air stays off at START. (a) Deck 1's A plays at the silent end of
// the crossfader with deck 2 empty: A is stopped, never heard again, and N, the selected row,
// comes in at once on deck 2, where the crossfader stands, then O. (b) Deck 2's B taken down by
// the DJ's P-Fade to deck 1's A: B is stopped and its deck takes N, which follows A; B is not
// played again. (c) B heard beside A, the crossfader on A's side: START's fade takes B off the
// air and stops it where it stood (not rewound to wait for its turn again), its row keeps the
// mark of a track faded off, and its deck takes N. Neither track taken off is ever louder than
// the DJ left it, nor has a line of automatic play in the daily log.
TEST_F(AutomationTest, StartLeavesATrackTheDJTookOffTheAirOff) {
  gDefaultStartStyle = gDefaultEndStyle = 0;  // tracks go out by a pan 8 s before their end
  enum Off { SilentEnd, FadedDown, HeardBeside };
  struct Case {
    const char* what;
    Off off;
    int level;  // of the track taken off as START finds it
    std::vector<long> starts;
    QStringList lines;
  };
  const Case cases[] = {
      {"A at the silent end of the crossfader",
       SilentEnd,
       DeckModel::kVolumeMax,
       {1, 2},
       {"Auto Play : 9 : 05 ~ Artist - Song 1", "Auto Play : 9 : 05 ~ Artist - Song 2"}},
      {"B taken down by a P-Fade to A",
       FadedDown,
       1950,
       {1, 2},
       {"Auto Play : 9 : 05 ~ Artist - Song 9", "Auto Play : 9 : 05 ~ Artist - Song 1"}},
      {"B heard beside A",
       HeardBeside,
       600,
       {1, 2},
       {"Auto Play : 9 : 05 ~ Artist - Song 9", "Auto Play : 9 : 05 ~ Artist - Song 1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    for (int id = 1; id <= 4; ++id) {  // N, O, P, Q
      writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 10 * 44100, 2, 44100,
                   200.0 + 20 * id, 0.4);
      addTrack(id, 10.0);
    }
    for (int id : {9, 8}) {  // A (row 5) and B (row 6)
      writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 20 * 44100, 2, 44100,
                   400.0 + 20 * id, 0.4);
      addTrack(id, 20.0);
    }
    ASSERT_NO_FATAL_FAILURE(showConsole());
    select(5);
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    if (k.off == FadedDown) {
      // B on air on deck 2, A started at the silent end, then the DJ's P-Fade brings A in.
      select(6);
      QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
      frmCons::setClamped(cons->SldCrossPan, 200);
      QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
      QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
      QTest::mouseClick(cons->CmdPFade2, Qt::LeftButton);
      while (cons->Fade->running()) cons->PanTimer->tick();
      ASSERT_EQ(cons->SldCrossPan->Value(), -200);
      ASSERT_EQ(cons->Decks.status(3), dsPlaying);
      ASSERT_GE(cons->Decks.volume(3), k.level);
    } else if (k.off == HeardBeside) {
      select(6);
      QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
      frmCons::setClamped(cons->SldCrossPan, -60);
      QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
      QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
      ASSERT_EQ(cons->Decks.status(3), dsPlaying);
      ASSERT_EQ(cons->Decks.volume(3), k.level);
    } else {
      QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
      frmCons::setClamped(cons->SldCrossPan, 200);  // A taken off the air
    }
    ASSERT_EQ(cons->Decks.status(2), dsPlaying);
    backend->advance(int64_t(16.0 * 44100));  // 4 s of A left
    // A's row is cut, and B's too unless it is heard beside A.
    for (int cut = 0; cut < (k.off == HeardBeside ? 1 : 2); ++cut) {
      select(5);
      QTest::mouseClick(cons->findChild<CommandButton*>("CmdQueCut"), Qt::LeftButton);
    }
    select(1);
    written();  // the lines before START (a log begins with 3 lines of its own)
    const qsizetype linesBefore = QFile::exists(logPath()) ? ReadLines(logPath()).size() : 3;

    const long offAir = k.off == SilentEnd ? 9 : 8;  // the track taken off the air
    const int offDeck = k.off == SilentEnd ? 2 : 3;
    std::vector<long> starts;
    int loudest = DeckModel::kVolumeMax;  // of the track taken off while its deck plays it
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
      if ((f & DeckModel::fStatus) && cons->Decks.status(deck) == dsPlaying)
        starts.push_back(cons->Decks.trackId(deck));
      if (deck == offDeck && cons->Decks.trackId(deck) == offAir &&
          cons->Decks.status(deck) == dsPlaying)
        loudest = std::min(loudest, cons->Decks.audibleVolume(deck));
    });
    backend->clearRecordings();
    QTimer fadeTicks;  // START's fade runs by its timer while START waits for it
    fadeTicks.setInterval(5);
    QObject::connect(&fadeTicks, &QTimer::timeout, cons.get(), [this] {
      if (cons->Fade->running()) cons->PanTimer->tick();
    });
    fadeTicks.start();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    fadeTicks.stop();
    ASSERT_TRUE(gAutoPlayOn);
    EXPECT_NE(cons->Decks.status(offDeck), dsPlaying);  // stopped, or waiting with N
    EXPECT_EQ(cons->deckPlayer(offDeck)->PlayState(), MediaPlayer::mpStopped);
    if (cons->Decks.trackId(offDeck) == offAir) {  // its deck has not taken N yet
      EXPECT_NE(cons->Decks.status(offDeck), dsLoaded) << "it waits to come in again";
      EXPECT_GT(cons->deckPlayer(offDeck)->CurrentPosition(), 10.0) << "it was rewound";
    }
    ASSERT_NO_FATAL_FAILURE(play(6.0));
    EXPECT_GE(loudest, k.level) << "the track taken off the air came up";
    starts.resize(std::min(starts.size(), k.starts.size()));
    EXPECT_EQ(starts, k.starts);
    if (const int row = cons->Queue->model().findTrack(offAir)) {
      EXPECT_EQ(cons->Queue->entry(row).mark, int(qmFaded));
    }
    if (k.off == SilentEnd) {  // N at full on deck 2 from START on, a tenth of a second at a time
      const std::vector<float> heard = backend->recording("Main");
      size_t f = 0;
      while (f + 4410 <= size_t(4 * 44100) && rms(heard, 0, f, f + 4410) > 0.1) f += 4410;
      EXPECT_GE(f, size_t(4 * 44100)) << "near silence at " << f / 44100.0 << " s";
    }
    written();
    EXPECT_EQ(ReadLines(logPath()).mid(linesBefore, k.lines.size()).join(" | ").toStdString(),
              k.lines.join(" | ").toStdString());
    stop();
    QFile::remove(logPath());
  }
}

// Automatic play runs track 1 with track 2 waiting, both open already, when row 3's track cannot
// be loaded. It is said at once, in one notice that stops nothing on air (no box), and goes to the
// error log. When the library's music folder is gone (its disk pulled out), automatic play stops
// there instead of counting at 00:00 in silence; the row stays selected and unmarked, and with the
// folder back START goes on from that row after the track on air. A file that is gone from a
// folder that is there (deleted during play, with the file of the track on air), or one that is
// there but does not play, is passed over: automatic play goes on with the row after it.
TEST_F(AutomationTest, ATrackAutomaticPlayCannotLoadIsPassedOverUnlessItsFolderIsGone) {
  struct Case {
    const char* what;
    enum { FolderGone, Damaged, Deleted } fault;
    const char* said;
  };
  const Case cases[] = {
      {"the music folder cannot be reached", Case::FolderGone, "cannot be reached"},
      {"a damaged file in its folder", Case::Damaged, "cannot be loaded"},
      {"files deleted from their folder", Case::Deleted, "is not there"}};
  const QString music = file("Music"), gone = file("Gone");
  const auto path = [](const QString& folder, int id) {
    return folder + QStringLiteral("/artist - song %1.wav").arg(id);
  };
  const QString savedAppFolder = gAppFolder;
  gAppFolder = file("app") + "/";
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    QFile::remove(ErrorLogPath());
    ASSERT_TRUE(QDir().mkpath(music));
    for (int id = 1; id <= 5; ++id) {
      writeToneWav(path(music, id), 8 * 44100, 2, 44100, 200.0 + 20 * id, 0.4);
      addTrack(id, 8.0, false);
      gTrackPath[id] = path(music, id);
      queueRow(id);
    }
    ASSERT_NO_FATAL_FAILURE(showConsole());
    select(1);
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(play(0.1));
    ASSERT_EQ(cons->Decks.trackId(3), 2);
    if (k.fault == Case::Damaged) {
      QFile bad(path(music, 3));
      ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
      bad.write(QByteArray(64 * 1024, 'x'));
    } else if (k.fault == Case::Deleted) {
      ASSERT_TRUE(QFile::remove(path(music, 1)));  // on air
      ASSERT_TRUE(QFile::remove(path(music, 3)));
    } else {
      ASSERT_TRUE(QDir().rename(music, gone));
    }
    const qsizetype before = dialogs.notices().size();  // said in the cases before
    for (int second = 0; second < 20 && gAutoPlayOn && dialogs.notices().size() == before; ++second)
      ASSERT_NO_FATAL_FAILURE(play(1.0));
    cons->VisualDisplayTimer->tick();

    EXPECT_EQ(dialogs.notices().size(), before + 1);
    const QString told = dialogs.notices().size() > before ? dialogs.notices().last() : QString();
    EXPECT_TRUE(told.contains(k.said)) << told.toStdString();
    EXPECT_TRUE(told.contains("\"artist - song 3\" cannot be loaded")) << told.toStdString();
    // A row passed over is marked so; one that waits for its disk keeps its mark.
    EXPECT_EQ(cons->Queue->entry(3).mark, k.fault == Case::FolderGone ? 0 : int(qmPassedOver));
    // The error log has the notice's line for the track, once.
    written();
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    const QStringList logged =
        QFile::exists(ErrorLogPath()) ? ReadLines(ErrorLogPath()) : QStringList();
    EXPECT_EQ(logged.filter("artist - song 3").size(), 1) << logged.join("\n").toStdString();
    EXPECT_EQ(logged.filter(k.said).size(), 1) << logged.join("\n").toStdString();
    if (k.fault != Case::FolderGone) {
      // Passed over: the row after it is loaded, and automatic play goes on with the music.
      EXPECT_TRUE(gAutoPlayOn);
      EXPECT_EQ(cons->Decks.trackId(2), 4);  // loaded at once, and perhaps on air already
      EXPECT_TRUE(cons->Decks.status(2) == dsLoaded || cons->Decks.status(2) == dsPlaying);
      EXPECT_EQ(cons->Decks.trackId(3), 2);
      EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
      stop();
      ASSERT_TRUE(QDir(music).removeRecursively());
      continue;
    }
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(music))) << told.toStdString();
    EXPECT_FALSE(gAutoPlayOn);
    EXPECT_EQ(cons->Option5->Caption(), "START");
    EXPECT_FALSE(cons->StatusAltText.startsWith("Auto Start")) << cons->StatusAltText.toStdString();
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);  // track 2 plays on

    // The disk is back: START goes on from the row, after the track on air.
    ASSERT_TRUE(QDir().rename(gone, music));
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    EXPECT_TRUE(gAutoPlayOn);
    EXPECT_EQ(cons->Decks.status(3), dsPlaying);
    ASSERT_NO_FATAL_FAILURE(play(1.0));
    EXPECT_EQ(cons->Decks.trackId(2), 3);
    EXPECT_EQ(dialogs.notices().size(), before + 1);
    stop();
    ASSERT_TRUE(QDir(music).removeRecursively());
  }
  gAppFolder = savedAppFolder;
}

// Queue A (4 s), G, B. G cannot be loaded: its file removed before START, made unreadable, or
// removed while A plays, so that it comes round again when the queue wraps. START with both decks
// empty: G is passed over at once and the next row loaded on its deck, so the music never stops:
// no digital silence on Main however the rows come round, and automatic play runs on. G's row is
// marked "Passed Over"; the deck that took B's row in G's place shows B, its line naming G and
// why; no deck line ever names a file that is not the deck's ("Missing File", "Bad File" over
// another track's panel). One notice says it, and none that automatic play has stopped.
TEST_F(AutomationTest, ARowThatCannotBeLoadedIsPassedOverAndTheNextLoadedAtOnce) {
  enum Fault { RemovedBefore, Unreadable, RemovedWhileAPlays };
  struct Case {
    const char* what;
    Fault fault;
    const char* said;
    const char* line;  // the line of the deck that took B in G's place
  };
  const Case cases[] = {
      {"G removed before START", RemovedBefore, "is not there",
       "Passed Over artist - song 7 (Missing File)"},
      {"G made unreadable before START", Unreadable, "cannot be read",
       "Passed Over artist - song 7 (Bad File)"},
      {"G removed while A plays", RemovedWhileAPlays, "is not there",
       "Passed Over artist - song 7 (Missing File)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.fault == Unreadable && ::geteuid() == 0) continue;  // the superuser reads it all the same
    make();
    for (const auto& [id, seconds] : {std::pair{6, 4}, std::pair{7, 6}, std::pair{8, 6}}) {
      writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), seconds * 44100, 2, 44100,
                   300.0 + 20 * id, 0.4);
      addTrack(id, seconds);
    }
    const QString g = gTrackPath[7];
    if (k.fault == RemovedBefore) {
      ASSERT_TRUE(QFile::remove(g));
    } else if (k.fault == Unreadable) {
      ASSERT_TRUE(QFile::setPermissions(g, {}));
    }
    ASSERT_NO_FATAL_FAILURE(showConsole());
    std::vector<std::pair<QString, QString>> lines;  // each deck line, with the deck's title
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
      if ((f & DeckModel::fGenInfo) && deck >= 2)
        lines.emplace_back(cons->Decks.title(deck), cons->Decks.deck(deck).genInfo);
    });
    const qsizetype before = dialogs.notices().size();
    select(1);
    backend->clearRecordings();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    ASSERT_TRUE(gAutoPlayOn);
    if (k.fault == RemovedWhileAPlays) {
      ASSERT_EQ(cons->Decks.trackId(3), 7);  // G waits on deck 2, opened
      ASSERT_TRUE(QFile::remove(g));
    }
    ASSERT_NO_FATAL_FAILURE(play(k.fault == RemovedWhileAPlays ? 30.0 : 12.0));
    EXPECT_TRUE(gAutoPlayOn);
    EXPECT_LE(longestSilence(backend->recording("Main")), backend->periodFrames());
    EXPECT_EQ(cons->Queue->entry(2).mark, int(qmPassedOver));
    ASSERT_EQ(dialogs.notices().size(), before + 1);
    const QString told = dialogs.notices().last();
    EXPECT_TRUE(told.contains("\"artist - song 7\" cannot be loaded")) << told.toStdString();
    EXPECT_TRUE(told.contains(k.said)) << told.toStdString();
    EXPECT_FALSE(told.contains("stopped")) << told.toStdString();
    EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                           std::pair{QStringLiteral("Artist - Song 8"), QString(k.line)}))
        << "no deck showed B with the line naming G";
    for (const auto& [title, line] : lines) {
      EXPECT_FALSE(line.startsWith("Missing File") || line.startsWith("Bad File") ||
                   line.startsWith("Out Of Reach"))
          << line.toStdString() << " over " << title.toStdString();
    }
    stop();
    QFile::setPermissions(g, QFile::ReadOwner | QFile::WriteOwner);
  }
}

// Deck 1 plays A, 4 s from its end, alone on air with N selected, and the DJ has muted it with
// deck 1's Mute, or taken it 30 dB down with deck 1's fader; START. A stays where the DJ left it
// or goes down: muted it stays off, 30 dB down it is never louder than that (so never at full
// beside N). The tracks automatic play loads on deck 1 afterwards are heard: the mute was A's.
TEST_F(AutomationTest, StartKeepsTheDeckWhereTheDJLeftItAndTheNextTracksAreHeard) {
  gDefaultStartStyle = gDefaultEndStyle = 0;  // tracks go out by a pan 8 s before their end
  struct Case {
    const char* what;
    bool muted;
    int fader;  // deck 1's fader as the DJ left it
  };
  const Case cases[] = {{"A muted", true, 0}, {"A 30 dB down", false, 1500}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    addNOPQAndA();
    ASSERT_NO_FATAL_FAILURE(showConsole());
    select(5);
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    frmCons::setClamped(cons->SldCrossPan, -200);
    QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
    ASSERT_EQ(cons->Decks.status(2), dsPlaying);
    if (k.muted) QTest::mouseClick(cons->Command26, Qt::LeftButton);
    frmCons::setClamped(cons->SldVolLeft, k.fader);
    ASSERT_EQ(cons->Decks.mute(2), k.muted);
    backend->advance(int64_t(16.0 * 44100));
    QTest::mouseClick(cons->findChild<CommandButton*>("CmdQueCut"), Qt::LeftButton);
    select(1);

    // The loudest A played from START on (the player's own level, in the volume units), and every
    // later track on deck 1 that played unheard.
    int loudestA = DeckModel::kVolumeMax;
    QStringList silentOnDeck1;
    const auto watch = [&] {
      MediaPlayer* p = cons->deckPlayer(2);
      if (p->PlayState() != MediaPlayer::mpPlaying) return;
      if (cons->Decks.trackId(2) == 9) {
        if (!p->Mute()) loudestA = std::min(loudestA, int(-p->Volume() / 2));
      } else if (p->Mute() || cons->Decks.mute(2)) {
        silentOnDeck1 << cons->Decks.title(2);
      }
    };
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), watch);
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    ASSERT_TRUE(gAutoPlayOn);
    watch();
    ASSERT_NO_FATAL_FAILURE(play(16.0));  // A out, N in, O in on deck 1 and out again
    EXPECT_GE(loudestA, k.muted ? DeckModel::kVolumeMax : k.fader) << "A came up";
    EXPECT_TRUE(silentOnDeck1.isEmpty()) << silentOnDeck1.join(", ").toStdString();
    EXPECT_FALSE(cons->Decks.mute(2));
    EXPECT_EQ(cons->Command26->Caption(), "Mute");
    stop();
    QFile::remove(logPath());
  }
}

// The music file of a queued row is replaced by a FIFO while the queue plays. At its turn the row
// is passed over as no music file and the next row follows, and the FIFO is never opened: an open
// of it would wait for a writer for ever, with the console answering nothing.
TEST_F(AutomationTest, AFifoInAQueuedRowsPlaceIsPassedOverWithoutOpeningIt) {
  addEightSecondTracks(true);
  ASSERT_NO_FATAL_FAILURE(showConsole());
  select(1);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  ASSERT_EQ(cons->Decks.trackId(3), 2);
  const QString fifo = gTrackPath[3];
  ASSERT_TRUE(QFile::remove(fifo));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  std::atomic<int> opened{0};
  {
    // A writer comes for every reader that opens the FIFO: a reader that waits in its open (the
    // fault) is let go, and the test fails instead of hanging.
    PipeFeeder writer(fifo, QByteArray(), [&] { ++opened; });
    for (int second = 0; second < 20 && !opened && cons->Queue->entry(3).mark != qmPassedOver;
         ++second)
      ASSERT_NO_FATAL_FAILURE(play(1.0));
  }
  EXPECT_EQ(opened, 0) << "the FIFO was opened";
  EXPECT_EQ(cons->Queue->entry(3).mark, int(qmPassedOver));
  EXPECT_EQ(cons->Decks.trackId(2), 4);
  EXPECT_TRUE(gAutoPlayOn);
  ASSERT_FALSE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.notices().last().contains("is no music file (a pipe stands in its place)"))
      << dialogs.notices().last().toStdString();
  stop();
}

// The disk of the next track's file does not answer (its look-up is held) while a deck plays: the
// look-up waits on a thread of its own, never on the console's, so PRESS TO SPEAK held meanwhile
// ducks the decks and letting go brings them back; once the disk answers, the deck takes the row.
TEST_F(AutomationTest, ANextTrackOnADiskThatDoesNotAnswerHoldsNothingUp) {
  addEightSecondTracks(true);
  ASSERT_NO_FATAL_FAILURE(showConsole());
  select(1);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // nothing on air yet: loads at once
  ASSERT_EQ(cons->Decks.trackId(3), 2);
  std::mutex mutex;
  std::condition_variable answer;
  bool answered = false;
  std::atomic<bool> asked{false}, onTheConsolesThread{false};
  SetTrackLookUpHold([&] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      onTheConsolesThread = true;  // held here, the console would answer nothing: not held
      return;
    }
    asked = true;
    std::unique_lock lock(mutex);
    answer.wait(lock, [&] { return answered; });
  });
  const auto letGo = [&] {
    {
      const std::lock_guard lock(mutex);
      answered = true;
    }
    answer.notify_all();
  };
  struct Answers {
    std::function<void()> then;
    ~Answers() {
      then();
      SetTrackLookUpHold({});
    }
  } atTheEnd{letGo};
  // Track 1 ends, track 2 comes in, and deck 1 is to take row 3.
  for (int second = 0; second < 12 && !asked && !onTheConsolesThread; ++second) {
    backend->advance(44100);
    ASSERT_TRUE(endsReached()) << "an end did not reach the console";
    cons->VisualDisplayTimer->tick();
    while (cons->Fade->running()) cons->PanTimer->tick();
  }
  EXPECT_FALSE(onTheConsolesThread)
      << "the next track's file was looked up on the console's thread";
  ASSERT_TRUE(asked) << "the next track's file was never looked up";
  ASSERT_TRUE(cons->automaticLoadUnderWay());

  HandOnMouse hand;
  CommandButton* talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
  hand.press(talk);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cons->Duck.holds(TalkOverDuck::Button); }, 200));
  hand.release(talk);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !cons->Duck.holds(TalkOverDuck::Button); }, 200));
  EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);

  letGo();
  ASSERT_NO_FATAL_FAILURE(ready());
  EXPECT_EQ(cons->Decks.trackId(2), 3);
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  stop();
}

// Preview started while the DJ's track plays on deck 2 and the disk of the tracks' files does not
// answer: deck 1's random pick looks the library's files up, opens and reads them on a thread of
// its own while the music plays on, PRESS TO SPEAK pressed and let go meanwhile follows the hand,
// and once the disk answers deck 1 takes a library track and comes in; deck 2 takes a pick of its
// own once the fade is over.
TEST_F(AutomationTest, PreviewsPickWhileADeckPlaysWaitsForTheDiskBesideTheConsole) {
  ASSERT_NO_FATAL_FAILURE(playTrackOneOnDeckTwoBeforeAPreview());

  HeldTrackDisk disk;
  CommandButton* talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
  bool waited = false, ducked = false, released = false;
  disk.whileHeld([&] {
    waited = cons->deckLoadUnderWay(2) &&
             cons->deckPlayer(3)->PlayState() == MediaPlayer::mpPlaying &&
             cons->LblGenInfo[0]->Caption() == "Loading A Track To Preview";
    HandOnMouse hand;
    hand.press(talk);
    ducked = QTest::qWaitFor([&] { return cons->Duck.holds(TalkOverDuck::Button); }, 200);
    hand.release(talk);
    released = QTest::qWaitFor([&] { return !cons->Duck.holds(TalkOverDuck::Button); }, 200);
    disk.letGo();
  });
  QTest::mouseClick(cons->OptPreview, Qt::LeftButton);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cons->Decks.status(2) == dsPlaying; }, 10000))
      << "deck 1 never came in";
  EXPECT_TRUE(disk.asked()) << "deck 1's pick never looked a file up";
  EXPECT_TRUE(waited) << "deck 1 did not say that it loads, or the music did not play on";
  EXPECT_TRUE(ducked) << "PRESS TO SPEAK did not follow the hand";
  EXPECT_TRUE(released) << "the release did not follow the hand";
  const long one = cons->Decks.trackId(2);
  EXPECT_GE(one, 1);
  EXPECT_LE(one, 5);
  for (int i = 0; i < 200 && cons->Fade->running(); ++i) cons->PanTimer->tick();
  ASSERT_FALSE(cons->Fade->running());
  ASSERT_TRUE(loadCame(*cons, 3)) << "deck 2's pick never came";
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_NE(cons->Decks.trackId(3), one);
  EXPECT_GE(cons->Decks.trackId(3), 1);
  EXPECT_LE(cons->Decks.trackId(3), 5);
  EXPECT_EQ(disk.onTheConsolesThread(), 0)
      << "a track's file was looked up, opened or read on the console's thread";
  stop();
}

// Preview started while the DJ's track plays on deck 2 and the disk holds deck 1's pick; STOP
// pressed before the disk answers. START returned at once, STOP ends the preview there: once the
// disk answers nothing of the pick is loaded or brought in, and deck 2 plays on alone.
TEST_F(AutomationTest, StopBeforePreviewsPickCameStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(playTrackOneOnDeckTwoBeforeAPreview());

  const int before = couriers();
  HeldTrackDisk disk;
  QTest::mouseClick(cons->OptPreview, Qt::LeftButton);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // START
  ASSERT_TRUE(QTest::qWaitFor([&] { return disk.asked(); }, 10000))
      << "deck 1's pick never looked a file up";
  ASSERT_TRUE(gAutoPlayOn);
  EXPECT_TRUE(cons->deckLoadUnderWay(2));
  EXPECT_EQ(cons->LblGenInfo[0]->Caption(), "Loading A Track To Preview");
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
  ASSERT_FALSE(gAutoPlayOn);
  EXPECT_FALSE(cons->deckLoadUnderWay(2));
  EXPECT_NE(cons->LblGenInfo[0]->Caption(), "Loading A Track To Preview");
  ASSERT_GT(couriers(), before) << "nothing was made ready aside";
  disk.letGo();
  EXPECT_TRUE(QTest::qWaitFor([&] { return couriers() == before; }, 20000))
      << "the pick's thread never handed its result back";
  QCoreApplication::processEvents();
  EXPECT_EQ(cons->Decks.status(2), dsEmpty);
  EXPECT_TRUE(cons->Decks.deck(2).path.isEmpty()) << "deck 1 took a pick after STOP";
  EXPECT_EQ(cons->Decks.trackId(3), 1);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_FALSE(cons->deckLoadUnderWay(3));
}

TEST_F(AutomationTest, ACancelLeftBeforeStartDoesNotStopTheFirstTransition) {
  for (int id = 1; id <= 3; ++id) addTrack(id);
  {
    Crossfade::Action busy(*cons->Fade);
    cons->Fade->requestCancel();
  }
  ASSERT_TRUE(cons->Fade->cancelRequested());
  frmCons::setClamped(cons->SldCrossPan, 200);
  select(1);
  cons->Option5_Click();
  cons->PanTimer->tick();
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.volume(2), 0);  // deck 1 came in at full
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  stop();
}

// ---- Group replay ----

class GroupReplayTest : public AutomationTest {
 protected:
  // Tracks 1..4 queued; the queue holds a group playlist with these scripts.
  void group(const QStringList& scripts) {
    for (int id = 1; id <= 4; ++id) addTrack(id);
    cons->Queue->model().setGroupScripts(scripts);
    cons->Queue->model().setGroupPlaylist(true);
    connect();
  }
  void connect() {
    QObject::connect(
        &cons->Decks, &DeckModel::deckChanged, cons.get(), [this](int deck, unsigned fields) {
          if (fields & DeckModel::fTrack)
            loads.push_back({deck, cons->Decks.trackId(deck), clocks.ms, int(cons->QueueRow)});
        });
  }
  struct Load {
    int deck;
    long id;
    qint64 ms;
    int row;  // the queue row it came from
  };
  std::vector<Load> loads;
};

TEST_F(GroupReplayTest, WaitsTheRecordedIntervals) {
  group({"1,00:01:00,1,2,0,-1,1,-1,2", "2,00:01:30,2,3,0,-1,1,-1,2#3,00:03:00,3,2,0,-1,1,-1,2", "",
         "4,bad,4,2,0,-1,1,-1,2"});
  cons->Option5_Click();
  EXPECT_FALSE(gGroupPlayOn);  // ran through and stopped itself
  EXPECT_EQ(cons->Option5->Caption(), "START");
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[0].deck, 2);
  EXPECT_EQ(loads[0].id, 1);
  EXPECT_EQ(loads[1].deck, 3);
  EXPECT_EQ(loads[1].id, 2);
  EXPECT_EQ(loads[2].id, 3);
  EXPECT_EQ(loads[1].ms - loads[0].ms, 30000);
  EXPECT_EQ(loads[2].ms - loads[1].ms, 90000);
  EXPECT_EQ(cons->GroupRowCount, 3);
}

// A block saved from the session list begins with the DJ's cueing: the loads, then the first
// start long after them. The replay starts that track as soon as it is loaded, with no silence,
// and keeps every interval after the first start.
TEST_F(GroupReplayTest, TheFirstTrackStartsAsSoonAsItIsLoaded) {
  group({"1,00:10:00,1,2,0,-1,1,-1,2#2,00:10:20,2,3,0,-1,1,-1,2",
         "3,00:10:48,1,2,0,-1,3,-1,2#4,00:11:50,2,3,0,-1,3,-1,2"});
  std::vector<std::pair<int, qint64>> starts;  // deck, when
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if ((f & DeckModel::fStatus) && cons->Decks.status(deck) == dsPlaying)
      starts.emplace_back(deck, clocks.ms);
  });
  cons->Option5_Click();
  ASSERT_EQ(loads.size(), 2u);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(loads[1].ms, loads[0].ms);
  EXPECT_EQ(starts[0], std::make_pair(2, loads[0].ms));
  EXPECT_EQ(starts[1], std::make_pair(3, loads[0].ms + 62000));
  stop();
}

// The last track of a replay that has run through plays out as part of the replay: no
// end-of-track warning, as in automatic play. A track loaded on that deck afterwards is the DJ's
// again, and warns.
TEST_F(GroupReplayTest, TheLastTrackPlaysOutWithoutTheEndOfTrackWarning) {
  writeToneWav(file("warning.wav"), 44100);
  gAudioWarnings = true;
  gAudioWarningFile = file("warning.wav");
  group({"1,00:00:00,1,2,0,-1,1,-1,2#2,00:00:01,1,2,0,-1,3,-1,2"});  // load deck 1, start it
  cons->Option5_Click();
  ASSERT_FALSE(gGroupPlayOn);  // ran through and stopped itself
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  const auto warned = [this] {
    cons->deckPlayer(2)->setCurrentPosition(5.0);  // 5 s of its file left
    cons->SldVolLeft->setValue(0);                 // deck 1 on air, deck 2 silent
    cons->SldVolRight->setValue(2000);
    cons->MediaPlayer4->Stop();
    for (int tick = 0; tick < 2; ++tick) {
      cons->FrameUpdateTimer_Timer();
      cons->VisualDisplayTimer_Timer();
      if (cons->MediaPlayer4->PlayState() == MediaPlayer::mpPlaying) return true;
    }
    return false;
  };
  EXPECT_FALSE(warned());
  // The DJ stops that deck, loads the next track on it and starts it: its end warns.
  cons->StopDeck(2);
  select(2);
  cons->CmdLoad2_Click();
  ASSERT_EQ(cons->Decks.trackId(2), 2);
  cons->StartDeck(2);
  EXPECT_TRUE(warned());
  cons->MediaPlayer4->Stop();
  gAudioWarnings = false;
}

TEST_F(GroupReplayTest, StopWhileWaitingForTheTrackOnAir) {
  group({"1,00:00:00,2,3,0,-1,1,-1,2"});
  cons->Decks.setTrackId(2, 1);
  cons->Decks.setStatus(2, dsLoaded);
  cons->deckPlayer(2)->setFileName(gTrackPath[1]);
  cons->Decks.setDuration(2, 2.0);
  cons->Decks.setVolume(2, 0);
  cons->StartDeck(2);
  loads.clear();
  int waits = 0;
  onWait = [&] {
    if (++waits == 5) cons->Option5_Click();  // STOP
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_TRUE(loads.empty());
  EXPECT_FALSE(gGroupPlayOn);
  EXPECT_EQ(cons->GroupRow, 0);
  EXPECT_EQ(cons->Option5->Caption(), "START");
}

// The replay waits a recorded interval with the event loop running: another window coming up
// meanwhile changes nothing, and STOP (START clicked again) ends the replay in that wait. Nothing
// more is loaded, and the track the replay started plays on.
TEST_F(GroupReplayTest, StopClickedDuringARecordedIntervalEndsTheReplayThere) {
  group({"1,00:10:00,1,2,0,-1,1,-1,2#2,00:10:20,1,2,0,-1,3,-1,2#3,00:11:00,2,3,0,-1,1,-1,2"});
  int waits = 0;
  Form* other = nullptr;
  onWait = [&] {
    ++waits;
    if (waits == 3) {
      other = newForm<Form>();
      other->Show();
    }
    if (waits == 5) postClick(cons->Option5);  // STOP
    QCoreApplication::processEvents();
  };
  cons->Option5_Click();
  onWait = nullptr;
  ASSERT_GE(waits, 5);
  EXPECT_LT(clocks.ms, 40000);  // ended inside the 40 s before the next load
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].id, 1);
  EXPECT_FALSE(gGroupPlayOn);
  EXPECT_EQ(cons->Option5->Caption(), "START");
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.status(3), dsEmpty);
  if (other) unload(*other);
}

TEST_F(GroupReplayTest, RepeatsUntilStop) {
  group({"1,00:00:00,1,2,0,-1,1,-1,2#2,00:00:10,2,2,0,-1,1,-1,2#Repeat,00:00:20,2,3,0,-1,21,-1,2"});
  onWait = [&] {
    if ((loads.size() >= 6 || clocks.ms > 600000) && gGroupPlayOn) cons->Option5_Click();
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_FALSE(gGroupPlayOn);
  ASSERT_GE(loads.size(), 6u);
  EXPECT_EQ(loads[2].id, 1);  // the second pass began with row 1 again
  EXPECT_EQ(loads[2].ms - loads[1].ms, 10000);
}

TEST_F(GroupReplayTest, LoadsFindTheFirstRowAndUnknownIdsLoadNothing) {
  group({"1,00:00:00,3,2,0,-1,1,-1,2#2,00:00:01,99,2,0,-1,1,-1,2", "3,00:00:02,1,7,0,-1,1,-1,2"});
  queueRow(3);  // track 3 twice: rows 3 and 5
  cons->Option5_Click();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].id, 3);
  EXPECT_EQ(loads[0].row, 3);   // not row 5, which holds the track as well
  EXPECT_EQ(loads[1].deck, 3);  // deck field 7 acts on deck 2
  EXPECT_EQ(loads[1].id, 1);
  EXPECT_EQ(cons->Decks.trackId(2), 3);  // id 99 left deck 1 as it was
}

// A track deleted while a replay runs: its events no longer run, so its start cannot put back on
// air what the deck still holds, and the events of the other tracks keep their times.
TEST_F(GroupReplayTest, ATrackDeletedDuringTheReplayLeavesIt) {
  group({"1,00:00:00,1,2,0,-1,1,-1,2#2,00:00:01,1,2,0,-1,3,-1,2",
         "3,00:00:10,2,3,0,-1,1,-1,2#4,00:00:11,2,3,0,-1,3,-1,2#5,00:00:15,2,3,0,-1,13,-1,2",
         "6,00:00:30,3,2,0,-1,1,-1,2"});
  // Deck 2 holds track 4 from before the replay.
  select(4);
  cons->updload(3);
  ASSERT_EQ(cons->Decks.trackId(3), 4);
  loads.clear();
  std::vector<int> started;
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(),
                   [&](int deck, unsigned fields) {
                     if ((fields & DeckModel::fStatus) && cons->Decks.status(deck) == dsPlaying)
                       started.push_back(deck);
                   });
  ConsoleTrackHolders holders(cons.get());
  int removed = -1;
  onWait = [&] {
    if (removed < 0 && clocks.ms >= 5000) removed = holders.trackDeleted(2, gTrackPath[2]);
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(gGroupPlayOn);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].id, 1);
  EXPECT_EQ(loads[1].id, 3);
  EXPECT_EQ(loads[1].ms - loads[0].ms, 29000);  // the second of cueing before the start is left out
  EXPECT_EQ(started, std::vector<int>{2});  // deck 1 only: track 4 stayed off the air
  EXPECT_EQ(cons->Decks.trackId(3), 4);
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_EQ(cons->groupReplay(), nullptr);
}

// The middle track of a replay deleted while it runs: the next load, recorded for the deck that
// is still on air, goes to the free deck, the track on air plays on until that track's fade (which
// follows it there) takes it off, and the decks swap back for the track after it. The output never
// falls silent.
TEST_F(GroupReplayTest, ALoadNeverStopsTheDeckOnAir) {
  for (int id = 1; id <= 4; ++id)
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 40 * 22050, 1, 22050,
                 200.0 + 20 * id, 0.4);
  // 1 on deck 1 from the start; 2 loaded on deck 2 and faded in; 3 loaded on deck 1 and faded
  // in; 4 loaded on deck 2 and faded in.
  group({"1,00:00:00,1,2,0,-1,1,-1,40#2,00:00:00,1,2,0,-1,3,-1,40",
         "1,00:00:05,2,3,0,-1,1,-1,40#2,00:00:10,2,3,2,49,9,-1,40",
         "1,00:00:14,3,2,0,-1,1,-1,40#2,00:00:18,3,2,2,49,9,-1,40",
         "1,00:00:22,4,3,0,-1,1,-1,40#2,00:00:26,4,3,2,49,9,-1,40"});
  for (int id = 1; id <= 4; ++id) gTrackDuration[id] = 40;
  ConsoleTrackHolders holders(cons.get());
  bool deleted = false;
  onWait = [&] {
    if (!deleted && clocks.ms >= 2000) deleted = holders.trackDeleted(2, gTrackPath[2]) == 1;
    if (cons->PanTimer->Enabled()) cons->PanTimer->tick();  // a fade runs
  };
  backend->clearRecordings();
  clocks.ms = 0;
  cons->Option5_Click();
  cons->PanTimer->tick();  // the last fade
  onWait = nullptr;
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(gGroupPlayOn);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[0].deck, 2);
  EXPECT_EQ(loads[0].id, 1);
  EXPECT_EQ(loads[1].deck, 3);  // recorded for deck 1, which played track 1
  EXPECT_EQ(loads[1].id, 3);
  EXPECT_EQ(loads[1].ms, 14000);
  EXPECT_EQ(loads[2].deck, 2);  // recorded for deck 2, which plays track 3 now
  EXPECT_EQ(loads[2].id, 4);
  EXPECT_EQ(cons->Decks.trackId(3), 3);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.crossfader(), DeckModel::kCrossfaderMin);  // track 4's fade took deck 1

  const std::vector<float> rec = backend->recording("Main");
  const size_t frames = rec.size() / 2;
  ASSERT_GT(frames, size_t(26 * 44100));
  // Sound all along: every 50 ms holds the tone of a track.
  for (size_t f = 4410; f + 2205 <= frames; f += 2205)
    ASSERT_GT(rms(rec, 0, f, f + 2205), 0.05) << "silence at " << double(f) / 44100 << " s";
  // Track 1 (220 Hz) plays on between the load of track 3 and its fade, track 3 (260 Hz) after it.
  EXPECT_NEAR(zeroCrossings(rec, 0, 15 * 44100, 17 * 44100), 2 * 220 * 2, 8);
  EXPECT_NEAR(zeroCrossings(rec, 0, 19 * 44100, 21 * 44100), 2 * 260 * 2, 8);
}

// A load recorded for a deck on air while the other deck is on air too (dubbed in): it waits until
// a deck comes off the air (here the end of track 1), then loads there; nothing is cut off.
TEST_F(GroupReplayTest, ALoadWaitsWhileBothDecksAreOnAir) {
  group({"1,00:00:00,1,2,0,-1,1,-1,10#2,00:00:00,1,2,0,-1,3,-1,10",
         "1,00:00:02,2,3,0,-1,1,-1,10#2,00:00:03,2,3,1,-1,5,-1,10", "1,00:00:05,3,2,0,-1,1,-1,10"});
  qint64 ended = -1;  // when track 1 stopped playing
  onWait = [&] {
    if (ended < 0 && cons->Decks.trackId(2) == 1 &&
        cons->deckPlayer(2)->PlayState() != MediaPlayer::mpPlaying)
      ended = clocks.ms;
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_FALSE(gGroupPlayOn);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1].deck, 3);
  EXPECT_EQ(loads[2].id, 3);
  EXPECT_EQ(loads[2].deck, 2);
  EXPECT_GE(ended, 9900);  // track 1 played its ten seconds
  EXPECT_GE(loads[2].ms, ended);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);  // track 2 plays on
}

// STOP clicked while a load waits for a deck to come off the air ends the replay there: nothing
// is loaded, and both decks play on.
TEST_F(GroupReplayTest, StopWhileALoadWaitsForAFreeDeck) {
  group({"1,00:00:00,1,2,0,-1,1,-1,10#2,00:00:00,1,2,0,-1,3,-1,10",
         "1,00:00:02,2,3,0,-1,1,-1,10#2,00:00:03,2,3,1,-1,5,-1,10", "1,00:00:05,3,2,0,-1,1,-1,10"});
  bool clicked = false;
  onWait = [&] {
    if (clicked || clocks.ms < 7000) return;
    clicked = true;
    ASSERT_EQ(loads.size(), 2u);  // the third load is waiting
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(gGroupPlayOn);
  EXPECT_EQ(loads.size(), 2u);
  EXPECT_LT(clocks.ms, 9000);  // ended at the click, not when a deck came free
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->Option5->Caption(), "START");
}

// A replay whose every track was deleted while it ran repeats no more: it ends.
// A replay's load while the other deck plays, the disk of the tracks' files not answering: the
// files are looked up, opened and read on a thread of their own, the deck says it loads and the
// replay waits for them with the console answering (PRESS TO SPEAK pressed and let go meanwhile
// follows the hand); once the disk answers the deck takes the track and the replay goes on with
// it: its recorded start plays it.
TEST_F(GroupReplayTest, ALoadWhileADeckPlaysWaitsForTheDiskBesideTheConsole) {
  group({"1,00:00:00,1,2,0,-1,1,-1,10#2,00:00:00,1,2,0,-1,3,-1,10",
         "1,00:00:02,2,3,0,-1,1,-1,10#2,00:00:03,2,3,0,-1,3,-1,10"});
  ASSERT_NO_FATAL_FAILURE(showConsole());
  CommandButton* talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
  std::optional<HeldTrackDisk> disk;  // held once track 1 plays: its own load was made at once
  bool waited = false, ducked = false, released = false;
  onWait = [&] {
    if (disk || cons->Decks.status(2) != dsPlaying) return;
    disk.emplace();
    disk->whileHeld([&] {
      waited = cons->deckLoadUnderWay(3) &&
               cons->deckPlayer(2)->PlayState() == MediaPlayer::mpPlaying &&
               cons->LblGenInfo[1]->Caption() == "Loading " + gTrackPath[2];
      HandOnMouse hand;
      hand.press(talk);
      ducked = QTest::qWaitFor([&] { return cons->Duck.holds(TalkOverDuck::Button); }, 200);
      hand.release(talk);
      released = QTest::qWaitFor([&] { return !cons->Duck.holds(TalkOverDuck::Button); }, 200);
      disk->letGo();
    });
  };
  cons->Option5_Click();
  onWait = nullptr;
  ASSERT_TRUE(disk);
  EXPECT_TRUE(disk->asked()) << "track 2's file was never looked up";
  EXPECT_TRUE(waited) << "deck 2 did not say that it loads, or track 1 did not play on";
  EXPECT_TRUE(ducked) << "PRESS TO SPEAK did not follow the hand";
  EXPECT_TRUE(released) << "the release did not follow the hand";
  EXPECT_EQ(disk->onTheConsolesThread(), 0)
      << "a track's file was looked up, opened or read on the console's thread";
  EXPECT_FALSE(gGroupPlayOn);  // ran through
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].deck, 3);
  EXPECT_EQ(loads[1].id, 2);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
}

// The same replay, STOP pressed with the mouse while the disk holds track 2's load: the replay's
// wait for the load ends there, as its recorded waits end at STOP, and the track that comes late
// is loaded nowhere; track 1 plays on.
TEST_F(GroupReplayTest, StopWhileALoadWaitsForTheDiskEndsTheReplay) {
  group({"1,00:00:00,1,2,0,-1,1,-1,10#2,00:00:00,1,2,0,-1,3,-1,10",
         "1,00:00:02,2,3,0,-1,1,-1,10#2,00:00:03,2,3,0,-1,3,-1,10"});
  ASSERT_NO_FATAL_FAILURE(showConsole());
  const int before = couriers();
  std::optional<HeldTrackDisk> disk;  // held once track 1 plays: its own load was made at once
  bool stopped = false;
  onWait = [&] {
    if (disk || cons->Decks.status(2) != dsPlaying) return;
    disk.emplace();
    disk->whileHeld([&] {
      QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
      stopped = !gGroupPlayOn && !cons->deckLoadUnderWay(3);
    });
  };
  cons->Option5_Click();
  onWait = nullptr;
  ASSERT_TRUE(disk);
  EXPECT_TRUE(stopped) << "STOP did not end the replay while its load waited";
  EXPECT_FALSE(gGroupPlayOn);
  disk->letGo();
  EXPECT_TRUE(QTest::qWaitFor([&] { return couriers() == before; }, 20000))
      << "the load's thread never handed its result back";
  QCoreApplication::processEvents();
  ASSERT_EQ(loads.size(), 1u) << "the track that came late was loaded";
  EXPECT_NE(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
}

TEST_F(GroupReplayTest, AReplayWithNoTrackLeftEndsDespiteItsRepeat) {
  group({"1,00:00:00,1,2,0,-1,1,-1,2#Repeat,00:00:20,1,2,0,-1,21,-1,2"});
  ConsoleTrackHolders holders(cons.get());
  onWait = [&] {
    if (clocks.ms >= 5000 && cons->Queue->count() == 4) holders.trackDeleted(1, gTrackPath[1]);
    if (clocks.ms > 600000 && gGroupPlayOn) cons->Option5_Click();  // the test's own stop
  };
  cons->Option5_Click();
  onWait = nullptr;
  EXPECT_FALSE(gGroupPlayOn);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_LT(clocks.ms, 600000);
}

// A library load while a replay runs renumbers the replay's track ids with the queue's, so that
// its load events still find the rows of their own tracks.
TEST_F(GroupReplayTest, ALibraryLoadDuringTheReplayRenumbersIt) {
  // Track 1 is played for a second first: what follows its start keeps its recorded waits.
  group({"1,00:00:00,1,2,0,-1,1,-1,2#1,00:00:01,1,2,0,-1,3,-1,2#1,00:00:02,1,2,0,-1,13,-1,2",
         "2,00:00:10,3,3,0,-1,1,-1,2", "3,00:00:20,4,2,0,-1,1,-1,2#4,00:00:21,4,2,0,-1,3,-1,2"});
  ConsoleTrackHolders holders(cons.get());
  const std::vector<QString> before = gTrackPath;
  bool reloaded = false;
  onWait = [&] {
    if (reloaded || clocks.ms < 5000) return;
    reloaded = true;
    // Track 2's file is gone: tracks 3 and 4 move up.
    const std::vector<QString> names = gTrackName, paths = gTrackPath;
    clearTrackTable();
    for (int id : {1, 3, 4}) {
      const int now = trackCount() + 1;
      growTrackTable(now);
      gTrackName[now] = names[id];
      gTrackPath[now] = paths[id];
      gTrackDuration[now] = 2.0;
    }
    holders.trackIdsChanged(TrackIdMap(before, gTrackPath));
  };
  cons->Option5_Click();
  onWait = nullptr;
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1].row, 3);  // track 3, now id 2
  EXPECT_EQ(loads[1].id, 2);
  EXPECT_EQ(cons->Decks.deck(3).path, before[3]);
  EXPECT_EQ(loads[2].row, 4);  // track 4, now id 3
  EXPECT_EQ(cons->Decks.deck(2).path, before[4]);
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
}

// START clicked as the fade timer ticks idle (no fade since the console was loaded; deck 2 still
// holds the track the DJ stopped): the click comes while the tick runs, and the replay it starts
// must not run inside that tick, where the timer cannot tick again for its fades. The recorded
// part fade takes track 1 out.
TEST_F(GroupReplayTest, AReplayStartedAsTheFadeTimerTicksIdleStillFades) {
  group({"1,00:00:00,1,2,0,-1,1,-1,10#2,00:00:00,1,2,0,-1,3,-1,10",
         "3,00:00:02,2,3,0,-1,1,-1,10#4,00:00:04,2,3,0,-1,3,-1,10#5,00:00:04,2,3,2,49,9,-1,10",
         "6,00:00:08,2,3,2,49,11,-1,10"});
  select(4);
  cons->updload(3);
  cons->StartDeck(3);
  cons->StopDeck(3);
  frmCons::setClamped(cons->SldCrossPan, -200);
  std::array<int, 3> after{};  // crossfader, deck 1's and deck 2's volume, 3 s after the fade
  onWait = [&] {
    if (cons->PanTimer->Enabled()) cons->PanTimer->tick();  // a fade runs
    if (clocks.ms >= 7000 && after == std::array<int, 3>{})
      after = {cons->Decks.crossfader(), cons->Decks.volume(2), cons->Decks.volume(3)};
  };
  clocks.ms = 0;
  postClick(cons->Option5);
  cons->PanTimer->tick();  // the idle tick comes first
  EXPECT_TRUE(QTest::qWaitFor([&] { return clocks.ms >= 8000 && !gGroupPlayOn; }, 5000));
  onWait = nullptr;
  EXPECT_EQ(after, (std::array<int, 3>{200, 2000, 0}));
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
}

// A replay leaves its tracks on the decks; the DJ loads a playlist and presses START. Automatic
// play takes up the track a deck holds (deck 1's: where the replay stopped it, or still playing)
// and the queue's first track follows it: loaded on the other deck, over the track of before
// left there, and started the moment deck 1's track ends, even when the console gets to nothing
// between that load and the end. Main has no silence between the two tracks.
TEST_F(GroupReplayTest, StartAfterAReplayFollowsTheTrackLeftOnADeckWithoutSilence) {
  struct Case {
    const char* what;
    const char* script;  // tracks 5 (deck 1) and 6 (deck 2) of 20 s; a group of three
    DeckStatus deck1;    // as START finds it
  };
  const Case cases[] = {
      {"deck 1 stopped in its track, deck 2 played out",
       "1,00:00:00,5,2,0,-1,1,-1,20#2,00:00:01,5,2,0,-1,3,-1,20#3,00:00:02,6,3,0,-1,1,-1,20"
       "#4,00:00:03,6,3,0,-1,3,-1,20#5,00:00:04,5,2,0,-1,13,-1,20",
       dsStopped},
      {"deck 1 still playing, deck 2 stopped in its track",
       "1,00:00:00,5,2,0,-1,1,-1,20#2,00:00:01,5,2,0,-1,3,-1,20#3,00:00:02,6,3,0,-1,1,-1,20"
       "#4,00:00:03,6,3,0,-1,3,-1,20#5,00:00:04,6,3,0,-1,13,-1,20",
       dsPlaying},
  };
  gDefaultStartStyle = gDefaultEndStyle = 1;  // tracks without information: a dub 2 s before the end
  for (int id : {5, 6})
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 20 * 44100, 2, 44100,
                 200.0 + 20 * id, 0.4);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make();
    for (int id : {5, 6, 7}) addTrack(id, 20.0);
    cons->Queue->model().setGroupScripts({QString::fromLatin1(k.script)});
    cons->Queue->model().setGroupPlaylist(true);
    ASSERT_NO_FATAL_FAILURE(showConsole());
    QTest::mouseClick(cons->Option5, Qt::LeftButton);  // the replay runs through
    ASSERT_FALSE(gGroupPlayOn);
    if (k.deck1 == dsStopped) {
      backend->advance(20 * 44100);  // deck 2's track plays out
      ASSERT_TRUE(waitUntil([this] { return cons->Decks.status(3) == dsStopped; }, 10000));
    }
    ASSERT_EQ(cons->Decks.status(2), k.deck1);
    ASSERT_EQ(cons->Decks.status(3), dsStopped);

    // A playlist of tracks 1 to 4 is loaded, its first row selected, and START pressed.
    cons->Queue->clearForNewList();
    addEightSecondTracks(true);
    select(1);
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    ASSERT_TRUE(gAutoPlayOn);
    while (cons->Fade->running()) cons->PanTimer->tick();
    ASSERT_EQ(cons->Decks.status(2), dsPlaying);
    ASSERT_EQ(cons->Decks.trackId(2), 5);
    // Two ticks of the display, then none until after deck 1's track has ended.
    for (int tick = 0; tick < 2; ++tick) cons->VisualDisplayTimer->tick();
    EXPECT_EQ(cons->Decks.trackId(3), 1);
    const double left = cons->Decks.duration(2) - cons->deckPlayer(2)->CurrentPosition();
    ASSERT_GT(left, 3.0);
    backend->clearRecordings();
    backend->advance(int64_t((left + 1.0) * 44100));
    EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpStopped);
    EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
    EXPECT_LE(longestSilence(backend->recording("Main")), backend->periodFrames());
    stop();
  }
}

// A track that played on air is never started again by START: a group replay played track 5 out
// on deck 1 and its recording then rewound that deck (as the DJ cueing it again), and deck 2 is
// empty; a playlist of N to Q is loaded, N selected, START. N and O take the decks and N comes in;
// track 5 does not play again.
TEST_F(GroupReplayTest, StartNeverPlaysAgainATrackAReplayPlayedOut) {
  for (int id : {5, 6, 7}) {
    writeToneWav(file(QStringLiteral("artist - song %1.wav").arg(id)), 20 * 44100, 2, 44100,
                 200.0 + 20 * id, 0.4);
    addTrack(id, 20.0);
  }
  cons->Queue->model().setGroupScripts(
      {"1,00:00:00,5,2,0,-1,1,-1,20#2,00:00:01,5,2,0,-1,3,-1,20#3,00:00:25,5,2,0,-1,15,0,20"});
  cons->Queue->model().setGroupPlaylist(true);
  ASSERT_NO_FATAL_FAILURE(showConsole());
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // the replay runs through
  ASSERT_FALSE(gGroupPlayOn);
  ASSERT_EQ(cons->Decks.trackId(2), 5);
  ASSERT_EQ(cons->Decks.status(2), dsStopped);

  cons->Queue->clearForNewList();
  addEightSecondTracks(true);
  select(1);
  std::vector<long> starts;
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if ((f & DeckModel::fStatus) && cons->Decks.status(deck) == dsPlaying)
      starts.push_back(cons->Decks.trackId(deck));
  });
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  ASSERT_TRUE(gAutoPlayOn);
  ASSERT_NO_FATAL_FAILURE(play(2.0));
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.front(), 1);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), 5), 0);
  stop();
}

// The DJ's last fade left the crossfader at deck 2's end; a group replay's first track is loaded
// on deck 1 and started by a plain start: it plays at its own level, as it was recorded, not near
// silent at the crossfader's far end until the replay's first fade.
TEST_F(GroupReplayTest, TheFirstTrackIsHeardWhereverTheDJLeftTheCrossfader) {
  group({"1,00:00:00,1,2,0,-1,1,-1,2#2,00:00:01,1,2,0,-1,3,-1,2"});
  frmCons::setClamped(cons->SldCrossPan, 200);
  cons->Option5_Click();  // the replay runs through; its last track plays out
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(cons->Decks.audibleVolume(2), 0);
  backend->clearRecordings();
  backend->advance(4410);
  EXPECT_GT(rms(backend->recording("Main"), 0), 0.2);
  stop();
}

TEST_F(GroupReplayTest, FadeSpeedsOfTheLog) {
  const std::pair<const char*, int> cases[] = {{"45", 5}, {"1", 49}, {"49", 1}, {"", 1}, {"x", 1}};
  for (int id = 1; id <= 4; ++id) addTrack(id);
  cons->Queue->model().setGroupPlaylist(true);
  for (const auto& [speed, slider] : cases) {
    SCOPED_TRACE(speed);
    cons->Queue->model().setGroupScripts({QStringLiteral("1,00:00:00,1,2,3,%1,9,-1,2").arg(speed)});
    cons->Option5_Click();
    EXPECT_EQ(cons->SldFadeSp->Value(), slider);
    EXPECT_FALSE(gGroupPlayOn);
  }
}

// ---- Daily session log ----

TEST_F(AutomationTest, DailyLogLines) {
  cons->UpdRoyal("Artist - First");
  written();
  const QString path = logPath();
  QStringList lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QFileInfo(path).fileName() + " ( " +
                          QLocale::system().toString(clocks.wall.date(), QLocale::LongFormat) +
                          " ) ");
  EXPECT_EQ(lines[1], QString(61, '-'));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Manual Play : 9 : 05 ~ Artist - First");
  EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner);
  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_TRUE(raw.readAll().endsWith("First\r\n"));
  raw.close();

  // After a restart: appended, no second header; a line break in a title stays on one line.
  // Automatic play and a group replay are both the program's play.
  make();
  clocks.wall.setTime(QTime(21, 47));
  gAutoPlayOn = true;
  cons->UpdRoyal("Two\nLines");
  gAutoPlayOn = false;
  gGroupPlayOn = true;
  cons->UpdRoyal("Replayed");
  gGroupPlayOn = false;
  written();
  lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[4], "Auto Play : 21 : 47 ~ Two Lines");
  EXPECT_EQ(lines[5], "Auto Play : 21 : 47 ~ Replayed");
  EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner);

  // A transition in preview mode writes nothing.
  cons->PreviewMode = true;
  cons->Updplay(2);
  written();
  EXPECT_EQ(ReadLines(path).size(), 6);
}

// The transition never waits for the disk: with the disk held up under a line written before, the
// line waits in the writer while the console goes on, and reaches the log, in its order, once the
// disk answers.
TEST_F(AutomationTest, TheDailyLogLineIsWrittenWithoutHoldingUpTheTransition) {
  std::promise<void> disk;
  std::shared_future<void> answers = disk.get_future().share();
  cons->services().writer->postLine(file("held.txt"), "held",
                                    [answers](const QStringList&) {
                                      answers.wait();
                                      return QString();
                                    },
                                    {});
  addTrack(1);
  select(1);
  cons->updload(2);
  cons->Updplay(2);
  cons->UpdRoyal("Second");
  EXPECT_FALSE(QFile::exists(logPath()));
  disk.set_value();
  written();
  EXPECT_EQ(ReadLines(logPath()).mid(3), (QStringList{"Manual Play : 9 : 05 ~ Artist - Song 1",
                                                      "Manual Play : 9 : 05 ~ Second"}));
}

// A save that waits for a disk that does not answer (a long playlist's save on a slow stick) holds
// up none of the record of what goes on air: the track put on air meanwhile is in the daily log
// while the save still waits.
TEST_F(AutomationTest, TheDailyLogLineIsWrittenWhileASaveWaitsForTheDisk) {
  std::promise<void> disk;
  std::shared_future<void> answers = disk.get_future().share();
  cons->services().writer->post([answers] { answers.wait(); }, {}, {file("Gigs/Evening.lnk")});
  addTrack(1);
  select(1);
  cons->updload(2);
  cons->Updplay(2);
  const QStringList onAir{"Manual Play : 9 : 05 ~ Artist - Song 1"};
  const bool logged = QTest::qWaitFor(
      [&] { return QFile::exists(logPath()) && ReadLines(logPath()).mid(3) == onAir; }, 30000);
  disk.set_value();
  written();
  EXPECT_TRUE(logged);
  EXPECT_EQ(ReadLines(logPath()).mid(3), onAir);
}

// A track renamed or deleted in the library while a deck holds it: the deck's title follows, and
// the daily log names the track the deck puts on air by its name at that moment, never by a notice
// the title shows. Lines written before the rename stay as they were: they record what was played
// then.
TEST_F(AutomationTest, TheDeckAndTheDailyLogFollowARenameAndADelete) {
  addTrack(1);
  select(1);
  cons->updload(2);
  ASSERT_EQ(cons->Decks.title(2), "Artist - Song 1");
  cons->Updplay(2);
  const QString oldPath = gTrackPath[1];
  const QString newPath = file("artist - new song.wav");
  ASSERT_TRUE(QFile::rename(oldPath, newPath));
  renameTrackEntry(1, "artist - new song", newPath);
  ConsoleTrackHolders holders(cons.get());
  EXPECT_EQ(holders.trackRenamed({1, oldPath, newPath, "artist - new song"}), 1);
  EXPECT_EQ(cons->Decks.title(2), "Artist - New Song");
  EXPECT_EQ(cons->Decks.deck(2).path, newPath);
  EXPECT_EQ(cons->Queue->entry(1).text, "artist - new song");
  cons->Updplay(2);
  holders.trackDeleted(1, newPath);
  EXPECT_EQ(cons->Decks.title(2), "Artist - New Song (File Deleted)");
  cons->Updplay(2);
  written();
  const QStringList lines = ReadLines(logPath());
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines.mid(3), (QStringList{"Manual Play : 9 : 05 ~ Artist - Song 1",
                                       "Manual Play : 9 : 05 ~ Artist - New Song",
                                       "Manual Play : 9 : 05 ~ Artist - New Song"}));
}

// A line the disk cannot take: the DJ is told once, in a message that stops nothing, which track's
// line and why; the log keeps its old bytes and stays read-only, a next line that fails is not
// said again, and once a line is written a new failure is said again.
TEST_F(AutomationTest, ADailyLogLineTheDiskCannotTakeIsSaidOnceAndTakenBack) {
  cons->UpdRoyal("First");
  written();
  const QString path = logPath();
  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray before = raw.readAll();
  raw.close();
  for (const char* title : {"Second", "Third"}) {
    // The fault is met on the writer's thread, the next time it writes.
    FailNextSaveStep(SaveStep::ShortWrite);
    cons->UpdRoyal(title);
    written();
    ClearSaveFault();
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), before);
    raw.close();
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner);
  }
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString told = dialogs.notices().first();
  EXPECT_TRUE(told.contains("\"Second\"")) << told.toStdString();
  EXPECT_TRUE(told.contains("Disk full: " + path + " (the file is kept as it was; free space"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("the music plays on")) << told.toStdString();
  EXPECT_FALSE(told.contains("UpdRoyal")) << told.toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());

  cons->UpdRoyal("Fourth");
  written();
  FailNextSaveStep(SaveStep::Sync);
  cons->UpdRoyal("Fifth");
  written();
  ClearSaveFault();
  EXPECT_EQ(dialogs.notices().size(), 2);
  EXPECT_EQ(ReadLines(path).last(), "Manual Play : 9 : 05 ~ Fourth");
}

TEST_F(AutomationTest, DailyLogFolderNotWritable) {
  // The documents folder is a file: the folders cannot be made. Said once, stopping nothing.
  QFile blocker(file("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_DOCUMENTS_DIR", file("blocked").toUtf8());
  cons->UpdRoyal("a");
  cons->UpdRoyal("b");
  written();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices().first().contains("Path not found: "))
      << dialogs.notices().first().toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// ---- The start timer ----

class TimerFormTest : public ::testing::Test {
 protected:
  void SetUp() override { gAutoPlayTimerOn = false; }
  void TearDown() override {
    if (f) unload(*f);
    gAutoPlayTimerOn = false;
  }
  FrmTimer& open(QTime at) {
    f = &form<FrmTimer>();
    f->now = [at] { return QDateTime(QDate(2026, 12, 14), at); };
    f->Form_Load();
    return *f;
  }
  FrmTimer* f = nullptr;
};

TEST_F(TimerFormTest, TheFiveCases) {
  FrmTimer& t = open(QTime(14, 30));
  EXPECT_EQ(t.UpDown1->Value(), 14);
  EXPECT_EQ(t.UpDown2->Value(), 30);
  EXPECT_EQ(t.Check1->Value(), vbUnchecked);
  EXPECT_EQ(t.Label1->Caption(), "14");
  // Minute down at the current hour stays at now; at a later hour it steps and wraps.
  t.UpDown2->click(false);
  EXPECT_EQ(t.UpDown2->Value(), 30);
  t.UpDown1->click(true);
  for (int i = 0; i < 31; ++i) t.UpDown2->click(false);
  EXPECT_EQ(t.UpDown2->Value(), 59);

  // 22:40: the hour up from 23 wraps to 0 and is raised to 22.
  t.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(22, 40)); };
  t.UpDown1->setValue(23);
  t.UpDown1->click(true);
  EXPECT_EQ(t.UpDown1->Value(), 22);

  // Ticking at 15:05 arms 15:05; stepping afterwards leaves it.
  t.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(15, 5)); };
  t.UpDown1->setValue(15);
  t.UpDown2->setValue(5);
  t.Check1->setValue(vbChecked);
  EXPECT_TRUE(gAutoPlayTimerOn);
  t.UpDown1->click(true);
  EXPECT_EQ(gAutoPlayHour, 15);
  EXPECT_EQ(gAutoPlayMinute, 5);
  unload(t);
  f = nullptr;

  // Reopened while armed for 16:20 at 15:00.
  gAutoPlayHour = 16;
  gAutoPlayMinute = 20;
  FrmTimer& again = open(QTime(15, 0));
  EXPECT_EQ(again.UpDown1->Value(), 16);
  EXPECT_EQ(again.UpDown2->Value(), 20);
  EXPECT_EQ(again.Check1->Value(), vbChecked);
  EXPECT_TRUE(gAutoPlayTimerOn);
}

TEST_F(TimerFormTest, TypedTimesNeverArmATimeBeforeNowOrOneThatNeverComes) {
  const struct {
    UpDown* FrmTimer::*box;
    const char* typed;
  } cases[] = {{&FrmTimer::UpDown1, "3"}, {&FrmTimer::UpDown1, "24"}, {&FrmTimer::UpDown1, "-1"},
               {&FrmTimer::UpDown2, "5"}, {&FrmTimer::UpDown2, "60"}, {&FrmTimer::UpDown1, "17"},
               {&FrmTimer::UpDown2, "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FrmTimer& t = open(QTime(18, 42));
    t.Show();
    UpDown* box = t.*c.box;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::mouseClick(t.Check1, Qt::LeftButton);
    ASSERT_TRUE(gAutoPlayTimerOn);
    EXPECT_EQ(gAutoPlayHour, 18);  // as shown when opened: the typing changed nothing
    EXPECT_EQ(gAutoPlayMinute, 42);
    EXPECT_EQ(t.Label1->Caption(), "18");
    EXPECT_EQ(t.Label2->Caption(), "42");
    unload(t);
    f = nullptr;
    gAutoPlayTimerOn = false;
  }
  // The arrow keys still step, through the wrap and the clamp.
  FrmTimer& t = open(QTime(18, 42));
  t.Show();
  t.UpDown1->setFocus();
  QTest::keyClick(t.UpDown1, Qt::Key_Up);
  EXPECT_EQ(t.UpDown1->Value(), 19);
  QTest::keyClick(t.UpDown1, Qt::Key_Down);
  QTest::keyClick(t.UpDown1, Qt::Key_Down);
  EXPECT_EQ(t.UpDown1->Value(), 18);
}

}  // namespace
}  // namespace tarvo::test
