// The console's display tick and frame tick, run by calling the timer handlers directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenuBar>
#include <QToolTip>
#include <cmath>
#include <memory>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

constexpr VbColorValue kRed = vbRgb(255, 0, 0);
constexpr VbColorValue kGreen = vbRgb(0, 255, 0);
constexpr VbColorValue kCyan = vbRgb(0, 255, 255);
constexpr VbColorValue kYellow = vbRgb(255, 255, 0);
constexpr VbColorValue kBlack = 0;

// The clocks, the memory status and the services the ticks call, as the test sets them.
struct TickServices : ConsoleClocks, TalkOver, AutomaticPlay, PflDisplay, ConsoleExtensions {
  QDateTime now() override { return nowValue; }
  qint64 monotonicMs() override { return elapsedMs; }
  MemoryStatus memory() override { return memoryValue ? memoryValue() : MemoryStatus{}; }
  void resumeDuck(frmCons&) override { duckResume(); }
  void startAutomaticPlay(frmCons&) override { startAutoPlay(); }
  void automaticPlayTick(frmCons&) override {}
  void updatePfl(frmCons&) override { pflUpdate(); }
  void attach(frmCons&) override {}
  void refillCategoryList(frmCons&) override {}
  void tickFilteredMarks(frmCons&) override { ++blinks; }
  void panelResized(frmCons&, int) override {}
  void trackIdsChanged(frmCons&, const TrackIdMap&) override {}
  void trackRenamed(frmCons&, const TrackFileRename&) override {}
  void trackDeleted(frmCons&, long long, const QString&) override {}

  QDateTime nowValue{QDate(2024, 5, 17), QTime(12, 0, 0)};
  qint64 elapsedMs = 0;
  std::function<MemoryStatus()> memoryValue;
  std::function<void()> duckResume = [] {};
  std::function<void()> startAutoPlay = [] {};
  std::function<void()> pflUpdate = [] {};
  int blinks = 0;
};

class DisplayTickTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gRipping = false;
    gRipperCaller = 0;
    gQueueSeconds = 0;
    gAutoPlayTimerOn = false;
    gAudioWarnings = false;
    gAudioWarningFile.clear();
    gDmanAccess = true;
    gCpuMHz = 0;
    gConsoleIdle = false;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    hooks.memoryValue = [this] { return memory; };
    ConsoleServices services;
    services.clocks = &hooks;
    services.talkOver = &hooks;
    services.automaticPlay = &hooks;
    services.pfl = &hooks;
    services.extensions = &hooks;
    services.sessionEvents = &sessionEvents;
    mixClock = std::make_unique<ByHandMixClock>(*backend);
    services.mixClock = mixClock.get();
    cons.reset(new frmCons(services));
    loadForm(*cons);
    // The test drives the ticks itself.
    cons->VisualDisplayTimer->setEnabled(false);
    cons->FrameUpdateTimer->setEnabled(false);
    cons->Scopetimer->setEnabled(false);
    memory.valid = true;
    memory.totalPhys = 4096ULL * 1024 * 1024;
    memory.availPhys = 1024ULL * 1024 * 1024;
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }
  // PRESS TO SPEAK holds the decks, and the duck's ramp stopped short on a failing step: the
  // display tick is to move it on.
  void leaveDuckShort() {
    cons->Duck.setDepth(1000);
    cons->Duck.hold(TalkOverDuck::Button);
    cons->Duck.stopShort();
  }

  void tick() { cons->VisualDisplayTimer_Timer(); }
  void frame() { cons->FrameUpdateTimer_Timer(); }
  void setState(int deck, int state) { cons->Decks.setStatus(deck, DeckStatus(state)); }
  // A deck with a tone of `seconds` loaded into its player and the stored duration `stored`.
  MediaPlayer* loadTone(int deck, double seconds, double stored, const QString& name) {
    const QString path = file(name + ".wav");
    writeToneWav(path, static_cast<int64_t>(seconds * 44100));
    MediaPlayer* p = cons->deckPlayer(deck);
    p->setFileName(path);
    cons->Decks.setDuration(deck, stored);
    return p;
  }

  TickServices hooks;
  RecordedSessionEvents sessionEvents;
  std::unique_ptr<ByHandMixClock> mixClock;  // the fades' waits advance the audio clock
  std::unique_ptr<frmCons> cons;
  MemoryStatus memory;
  QDateTime& now = hooks.nowValue;
  qint64& elapsedMs = hooks.elapsedMs;
};

// ---- Lamps ----

TEST_F(DisplayTickTest, LampShowsOnAirByTheFaderOfAPlayingDeck) {
  struct Case {
    int deck, fader;
    VbColorValue lamp, frame;
  };
  for (const Case c :
       {Case{2, 999, kRed, kRed}, Case{2, 1000, kGreen, kBlack}, Case{2, 0, kRed, kRed},
        Case{3, 999, kRed, kRed}, Case{3, 1500, kGreen, kBlack}}) {
    SCOPED_TRACE(testing::Message() << "deck " << c.deck << " fader " << c.fader);
    const int k = c.deck - 2;
    setState(c.deck, 2);
    (k == 0 ? cons->SldVolLeft : cons->SldVolRight)->setValue(c.fader);
    tick();
    EXPECT_EQ(cons->Shape6[k]->FillColor(), c.lamp);
    EXPECT_EQ((k == 0 ? cons->Label8 : cons->Label9)->ForeColor(), c.lamp);
    EXPECT_EQ((k == 0 ? cons->Shape13 : cons->Shape17)->BorderColor(), c.frame);
    EXPECT_EQ((k == 0 ? cons->Shape36 : cons->Shape11)->BorderColor(), c.frame);
  }
  // A deck that stops: number cyan, frames black, transparent lamp that keeps its colour.
  setState(3, 3);
  cons->SldVolRight->setValue(0);
  tick();
  EXPECT_EQ(cons->Label9->ForeColor(), kCyan);
  EXPECT_EQ(cons->Shape17->BorderColor(), kBlack);
  EXPECT_EQ(cons->Shape11->BorderColor(), kBlack);
  EXPECT_EQ(cons->Shape6[1]->FillStyle(), vbFSTransparent);
  EXPECT_EQ(cons->Shape6[1]->FillColor(), kGreen);
}

TEST_F(DisplayTickTest, PlayingLampCyclesItsHatchPatterns) {
  tick();  // deck not playing: the lamp's pattern starts at transparent
  EXPECT_EQ(cons->Shape6[0]->FillStyle(), 1);
  setState(2, 2);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    tick();
    seen.push_back(cons->Shape6[0]->FillStyle());
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 5, 2, 4, 3}));
}

TEST_F(DisplayTickTest, StatusTextNamesTheDeckOnAirOnItsSideOfTheCrossfader) {
  cons->Decks.setTitle(2, "Deck One Song");
  cons->Decks.setTitle(3, "Deck Two Song");
  setState(2, 2);
  setState(3, 2);
  cons->SldVolLeft->setValue(0);
  cons->SldVolRight->setValue(0);
  cons->SldCrossPan->setValue(-1);
  tick();
  EXPECT_EQ(cons->StatusText, "Currently Playing: Deck One Song");
  EXPECT_EQ(cons->StatusAltText, "TARVO 2007 Rock n Rolling !");
  cons->SldCrossPan->setValue(1);
  tick();
  EXPECT_EQ(cons->StatusText, "Currently Playing: Deck Two Song");
  cons->StatusText = "unchanged";
  cons->SldCrossPan->setValue(0);
  tick();
  EXPECT_EQ(cons->StatusText, "unchanged");
}

// ---- Status line ----

TEST_F(DisplayTickTest, IdleStatusLineAlternatesEveryTwoTicks) {
  const QString about = cons->AboutLine;
  const QString ready = "TARVO 2007 Ready To Rock n Roll !";
  std::vector<QString> shown;
  for (int i = 0; i < 5; ++i) {
    tick();
    shown.push_back(cons->Text4->Text());
  }
  EXPECT_EQ(shown, (std::vector<QString>{about, ready, ready, about, about}));
}

TEST_F(DisplayTickTest, GroupReplayStatusCountsTheRows) {
  gGroupPlayOn = true;
  cons->Text5->setText("Saturday Set");
  tick();
  EXPECT_EQ(cons->StatusText, cons->AboutLine);
  EXPECT_EQ(cons->StatusAltText, "Waiting to Start Saturday Set");
  cons->GroupRow = 3;
  cons->GroupRowCount = 12;
  tick();
  EXPECT_EQ(cons->StatusAltText, "Running Line 3 Of 12 : Saturday Set");
}

// ---- Readouts ----

TEST_F(DisplayTickTest, QueueSizeAndLength) {
  for (const auto& [seconds, text] : std::vector<std::pair<int, QString>>{
           {3725, "01:02:05"}, {0, "00:00:00"}, {59, "00:00:59"}, {360000, "100:00:00"}}) {
    gQueueSeconds = seconds;
    tick();
    EXPECT_EQ(cons->Label2[9]->Caption(), text) << seconds;
  }
  EXPECT_EQ(cons->Label2[10]->Caption(), "0");
  for (const char* text : {"a - b", "c - d"}) {
    QueueRow r;
    r.text = text;
    cons->Queue->model().append(r);
  }
  tick();
  EXPECT_EQ(cons->Label2[10]->Caption(), "2");
}

TEST_F(DisplayTickTest, ClockHandsAndRunningTime) {
  now = QDateTime(QDate(2024, 5, 17), QTime(3, 0, 15));
  elapsedMs = (25LL * 3600 + 65) * 1000 + 999;
  tick();
  const double x = cons->LineHour->X1(), y = cons->LineHour->Y1();
  EXPECT_NEAR(cons->LineHour->X2(), x + 400, 0.01);  // 3 o'clock points right
  EXPECT_NEAR(cons->LineHour->Y2(), y, 0.01);
  EXPECT_NEAR(cons->Lineminute->X2(), x, 0.01);  // minute 0 points up
  EXPECT_NEAR(cons->Lineminute->Y2(), y - 600, 0.01);
  EXPECT_NEAR(cons->LineSecond->X2(), x + 800, 0.01);  // second 15 points right
  EXPECT_NEAR(cons->LineSecond->Y2(), y, 0.01);
  for (LineControl* l : {cons->Lineminute, cons->LineSecond}) {
    EXPECT_EQ(l->X1(), x);
    EXPECT_EQ(l->Y1(), y);
  }
  EXPECT_FLOAT_EQ(cons->Display.hourAngle(), 3.0f);
  EXPECT_EQ(cons->Label18->Caption(), "01:01:05");  // hours wrap after 24
  EXPECT_DOUBLE_EQ(cons->Display.sessionSeconds(), 90065.999);
  EXPECT_TRUE(cons->Text7->Text().contains(":00:15")) << cons->Text7->Text().toStdString();
  EXPECT_FALSE(cons->Text10->Text().isEmpty());

  now = QDateTime(QDate(2024, 5, 17), QTime(9, 30, 0));
  tick();  // half past nine: the hour hand half-way between 9 and 10
  const double a = (30 * 9.5 - 90) * 3.14159265 / 180;
  EXPECT_NEAR(cons->LineHour->X2(), x + 400 * std::cos(a), 0.01);
  EXPECT_NEAR(cons->LineHour->Y2(), y + 400 * std::sin(a), 0.01);

  // The session clock never goes back.
  elapsedMs = 1000;
  tick();
  EXPECT_DOUBLE_EQ(cons->Display.sessionSeconds(), 90065.999);
}

TEST_F(DisplayTickTest, MemoryWarningAndWindowCaption) {
  memory.totalPhys = 4096ULL * 1024;
  memory.availPhys = 2048ULL * 1024 + 512;
  tick();
  EXPECT_EQ(cons->Caption(),
            "TARVO 2007 Console 1.1.4 -  - : Free Memory : / 2048.5 Of 4096 K.bytes");
  EXPECT_TRUE(cons->Picture7->Visible());  // below 20000000 bytes
  memory.availPhys = 20000000;
  tick();
  EXPECT_FALSE(cons->Picture7->Visible());
  memory.availPhys = 19999999;
  tick();
  EXPECT_TRUE(cons->Picture7->Visible());
  memory = MemoryStatus{};  // unreadable: no warning
  tick();
  EXPECT_FALSE(cons->Picture7->Visible());
}

// The armed start is a time of the day: due from that minute on, the next hour included.
TEST_F(DisplayTickTest, AutomaticPlayTimerComparesTimesOfTheDay) {
  int started = 0;
  hooks.startAutoPlay = [&] { ++started; };
  struct Case {
    int hour, minute;  // armed for
    QTime at;          // the tick's time
    bool fires;
  };
  for (const Case c : {Case{21, 30, QTime(21, 10), false}, Case{21, 30, QTime(21, 29, 59), false},
                       Case{21, 30, QTime(21, 30), true}, Case{21, 30, QTime(21, 40), true},
                       Case{21, 30, QTime(22, 10), true}, Case{21, 59, QTime(22, 0), true},
                       Case{21, 59, QTime(20, 59), false}, Case{0, 0, QTime(0, 0), true}}) {
    SCOPED_TRACE(c.at.toString().toStdString());
    started = 0;
    gAutoPlayTimerOn = true;
    gAutoPlayHour = c.hour;
    gAutoPlayMinute = c.minute;
    now = QDateTime(QDate(2024, 5, 17), c.at);
    tick();
    EXPECT_EQ(cons->Caption(), "AutoPlay Timer On :");
    EXPECT_EQ(started, c.fires ? 1 : 0);
    EXPECT_EQ(gAutoPlayTimerOn, !c.fires);
    gAutoPlayTimerOn = false;
    tick();  // disarmed
  }
}

// An armed start that comes due while a fade runs waits for a tick after the fade, however long
// the fade holds it: past the hour, and past midnight.
TEST_F(DisplayTickTest, AutomaticPlayTimerWaitsForTheFadesEnd) {
  int started = 0;
  hooks.startAutoPlay = [&] { ++started; };
  struct Case {
    int hour, minute;
    QDateTime due, after;  // the armed time, and the first tick after the fade
  };
  const QDate day(2024, 5, 17);
  for (const Case& c :
       {Case{21, 30, QDateTime(day, QTime(21, 30)), QDateTime(day, QTime(21, 30, 40))},
        Case{21, 59, QDateTime(day, QTime(21, 59, 30)), QDateTime(day, QTime(22, 0, 10))},
        Case{23, 59, QDateTime(day, QTime(23, 59, 30)), QDateTime(day.addDays(1), QTime(0, 0, 5))}}) {
    SCOPED_TRACE(c.after.toString().toStdString());
    started = 0;
    gAutoPlayTimerOn = true;
    gAutoPlayHour = c.hour;
    gAutoPlayMinute = c.minute;
    now = c.due;
    cons->Fade->setRunning(true);
    tick();
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(gAutoPlayTimerOn);
    cons->Fade->setRunning(false);
    now = c.after;
    tick();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(gAutoPlayTimerOn);
    tick();  // disarmed
  }
}

TEST_F(DisplayTickTest, SixUnconfirmedCautionPanelsChangeTheCautionTitle) {
  cons->CautionTimeouts = 5;
  tick();
  EXPECT_EQ(cons->Label21[0]->Caption(), "CAUTION!");
  cons->CautionTimeouts = 6;
  tick();
  EXPECT_EQ(cons->Label21[0]->Caption(), "I'm Worried For You !");
  cons->CautionTimeouts = 0;
  tick();
  EXPECT_EQ(cons->Label21[0]->Caption(), "I'm Worried For You !");
}

TEST_F(DisplayTickTest, RipperWarningOnTheUtilityButton) {
  gRipping = true;
  tick();
  EXPECT_EQ(cons->Command32->ToolTipText(), "Please Wait For Ripper To Finish!");
  gRipping = false;
  tick();
  EXPECT_EQ(cons->Command32->ToolTipText(), " ");
}

// ---- Idle state and menus ----

TEST_F(DisplayTickTest, MenusFollowTheIdleState) {
  auto menusEnabled = [&] {
    return std::vector<bool>{cons->mnuQuit->isEnabled(), cons->mnuSetting->isEnabled(),
                             cons->Pquiz->isEnabled(), cons->mnuDatamanager->isEnabled()};
  };
  const std::vector<bool> all(4, true), none(4, false);
  tick();
  EXPECT_TRUE(gConsoleIdle);
  EXPECT_EQ(menusEnabled(), all);

  // The warning sound does not make the console busy.
  writeToneWav(file("warn.wav"), 44100);
  cons->MediaPlayer4->setFileName(file("warn.wav"));
  cons->MediaPlayer4->Play();
  tick();
  EXPECT_TRUE(gConsoleIdle);
  cons->MediaPlayer4->Stop();

  // A greyed menu says why when the pointer rests on it; an enabled one says nothing.
  auto tipOver = [&](QAction* menu) {
    QMenuBar* bar = cons->MenuBar();
    const QPoint at = bar->actionGeometry(menu).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipOver(cons->mnuDatamanager), "");

  MediaPlayer* deck2 = loadTone(3, 2.0, 2.0, "deck2");
  deck2->Play();
  tick();
  EXPECT_FALSE(gConsoleIdle);
  EXPECT_EQ(menusEnabled(), none);
  EXPECT_EQ(tipOver(cons->mnuDatamanager),
            "Not Available Whilst Tracks Are Playing - Please Stop Decks");
  EXPECT_EQ(tipOver(cons->mnuQuit), "Not Available Whilst Tracks Are Playing - Please Stop Decks");
  deck2->Stop();

  cons->Picture4->show();
  tick();
  EXPECT_FALSE(gConsoleIdle);
  EXPECT_EQ(tipOver(cons->mnuDatamanager), "Not Available Whilst The PFL Panel Is Open");
  cons->Picture4->hide();

  gRipperCaller = 1;
  tick();
  EXPECT_FALSE(gConsoleIdle);
  gRipperCaller = 2;
  tick();
  EXPECT_TRUE(gConsoleIdle);

  // Restricted library access keeps the configuration menu locked even when idle.
  gDmanAccess = false;
  tick();
  EXPECT_EQ(menusEnabled(), (std::vector<bool>{true, false, true, true}));
}

// ---- End-of-track warning ----

class EndOfTrackTest : public DisplayTickTest {
 protected:
  void SetUp() override {
    DisplayTickTest::SetUp();
    writeToneWav(file("warning.wav"), 44100);
    gAudioWarnings = true;
    gAudioWarningFile = file("warning.wav");
    deck1 = loadTone(2, 10.0, 10.0, "deck1");
    setState(2, 2);
    cons->SldVolLeft->setValue(0);      // deck 1 on air
    cons->SldVolRight->setValue(2000);  // deck 2 silent
  }
  bool warned() { return cons->MediaPlayer4->PlayState() == MediaPlayer::mpPlaying; }
  MediaPlayer* deck1 = nullptr;
};

TEST_F(EndOfTrackTest, FiresFromNineSecondsLeftDownToOne) {
  struct Case {
    double position;
    long remaining;
    bool fires;
  };
  for (const Case c : {Case{0.0, 10, false}, Case{0.5, 9, true}, Case{5.0, 5, true},
                       Case{8.5, 1, true}, Case{9.5, 0, false}, Case{11.0, 0, false}}) {
    SCOPED_TRACE(c.position);
    cons->MediaPlayer4->Stop();
    cons->Display.setClockFaceRed(false);
    deck1->setCurrentPosition(c.position);
    frame();
    EXPECT_EQ(cons->Display.remaining(2), c.remaining);
    tick();
    EXPECT_EQ(warned(), c.fires);
    EXPECT_EQ(cons->ShpClockFace->BackColor(), c.fires ? kRed : kBlack);
    if (c.fires) {
      EXPECT_EQ(cons->MediaPlayer4->FileName(), gAudioWarningFile);
    }
  }
}

// The warning counts down to the end the DJ hears, a second of it at a time: on each of the last
// nine seconds the track plays, whatever length its library entry holds and at whatever speed the
// deck plays it. The deck's time left reads the same.
TEST_F(EndOfTrackTest, TheWarningCountsDownToTheEndHeard) {
  struct Case {
    const char* what;
    double seconds, stored;  // the file's length, the length the library holds
    int rate;                // the deck's speed, 10 for normal
  };
  const Case cases[] = {
      {"the library's length 5 s short", 20.0, 15.0, 10},
      {"the library's length 5 s long", 12.0, 17.0, 10},
      {"played at double speed", 24.0, 24.0, 20},
      {"played at half speed", 6.0, 6.0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaPlayer* deck = loadTone(2, c.seconds, c.stored, "deck1");
    cons->Decks.setRate(2, c.rate);
    setState(2, 2);
    const int heard = int(c.seconds * 10 / c.rate);  // seconds the DJ hears the track play
    deck->Play();
    backend->advance(44100 / 2);
    std::vector<int> warnedAt, expected;  // whole seconds left as heard, at the ticks that warned
    QStringList shown, expectedShown;     // the deck's time left at each tick
    for (int t = 0; deck->PlayState() == MediaPlayer::mpPlaying && t <= heard; ++t) {
      const int left = heard - 1 - t;  // heard - 0.5 - t seconds are left
      frame();
      cons->MediaPlayer4->Stop();
      tick();
      if (warned()) warnedAt.push_back(left);
      if (left >= 1 && left <= 9) expected.push_back(left);
      shown << cons->Text8->Text();
      expectedShown << QStringLiteral("00:%1").arg(left, 2, 10, QChar('0'));
      backend->advance(44100);
    }
    EXPECT_EQ(warnedAt, expected);
    EXPECT_EQ(shown.join(' ').toStdString(), expectedShown.join(' ').toStdString());
    deck->Stop();
    cons->Decks.setRate(2, 10);
  }
}

TEST_F(EndOfTrackTest, ClockFaceBlinksAndTheSoundIsNotRestartedWhilePlaying) {
  deck1->setCurrentPosition(3.0);
  frame();
  tick();
  ASSERT_TRUE(warned());
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kRed);
  backend->advance(8820);  // 0.2 s of the warning sound
  const double heard = cons->MediaPlayer4->CurrentPosition();
  ASSERT_GT(heard, 0.1);
  tick();
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kBlack);
  EXPECT_GE(cons->MediaPlayer4->CurrentPosition(), heard);  // not started again
  tick();
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kRed);
  // Without audio warnings the face still blinks, silently.
  cons->MediaPlayer4->Stop();
  gAudioWarnings = false;
  tick();
  EXPECT_FALSE(warned());
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kBlack);
  tick();
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kRed);
}

TEST_F(EndOfTrackTest, NoWarningDuringAutomaticPlayGroupReplayOrWithBothDecksOnAir) {
  deck1->setCurrentPosition(5.0);
  frame();
  gAutoPlayOn = true;
  tick();
  EXPECT_FALSE(warned());
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kBlack);
  gAutoPlayOn = false;
  gGroupPlayOn = true;
  tick();
  EXPECT_FALSE(warned());
  gGroupPlayOn = false;
  setState(3, 2);
  cons->SldVolRight->setValue(0);  // deck 2 on air as well
  tick();
  EXPECT_FALSE(warned());
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kBlack);
  // Deck 1 quiet (green lamp) while deck 2 has nothing to warn about.
  cons->SldVolRight->setValue(2000);
  cons->SldVolLeft->setValue(1000);
  tick();
  EXPECT_FALSE(warned());
}

// A track played to its end on air leaves its deck's lamp red; the next track, on the other deck,
// still warns as its end comes near.
TEST_F(EndOfTrackTest, ADeckThatStoppedOnAirKeepsNoOtherDeckFromWarning) {
  MediaPlayer* deck2 = loadTone(3, 10.0, 10.0, "deck2");
  setState(3, 2);
  cons->SldVolRight->setValue(0);  // deck 2 on air alone
  cons->SldVolLeft->setValue(2000);
  deck2->setCurrentPosition(0.0);  // 10 seconds left: no warning yet
  frame();
  tick();
  ASSERT_EQ(cons->Display.lampColor(3), kRed);
  ASSERT_FALSE(warned());
  setState(3, 1);                 // deck 2's track ends
  cons->SldVolLeft->setValue(0);  // deck 1 on air alone
  deck1->setCurrentPosition(5.0);
  frame();
  cons->MediaPlayer4->Stop();
  tick();
  EXPECT_EQ(cons->Display.lampColor(3), kRed);  // the stopped deck's lamp keeps its colour
  EXPECT_TRUE(warned());
  EXPECT_EQ(cons->ShpClockFace->BackColor(), kRed);
}

TEST_F(EndOfTrackTest, DeckTwoWarnsTheSameWay) {
  setState(2, 1);
  MediaPlayer* deck2 = loadTone(3, 10.0, 10.0, "deck2");
  setState(3, 2);
  cons->SldVolRight->setValue(0);
  deck2->setCurrentPosition(2.0);
  frame();
  tick();
  EXPECT_TRUE(warned());
}

TEST_F(EndOfTrackTest, AWarningSoundThatIsMissingOrCannotPlayIsSaidOnceWithoutABox) {
  {
    QFile f(file("broken.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound file at all");
  }
  const QString savedAppFolder = gAppFolder;
  gAppFolder = file("app") + "/";
  QDir().mkpath(gAppFolder);
  for (const char* sound : {"ello.Mp3", "broken.wav"}) {
    SCOPED_TRACE(sound);
    QFile::remove(ErrorLogPath());
    gAudioWarnings = true;
    gAudioWarningFile = file(sound);
    cons->MediaPlayer4->Stop();
    deck1->setCurrentPosition(5.0);
    frame();
    ScriptedDialogs dialogs;  // a deck is on air: any box fails the test
    gConsoleIdle = false;
    tick();
    EXPECT_TRUE(gConsoleIdle);  // the rest of the tick ran
    EXPECT_FALSE(gAudioWarnings);
    EXPECT_TRUE(cons->Text4->Text().startsWith("Warning Sound Off - "))
        << cons->Text4->Text().toStdString();
    EXPECT_TRUE(cons->Text4->Text().contains(sound));
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    QFile log(ErrorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logged.count(QStringLiteral("Warning Sound Off")), 1);
    log.close();
    // The warnings stay off: the next ticks try nothing and say nothing more.
    cons->Text4->setText(QString());
    tick();
    tick();
    EXPECT_FALSE(warned());
    EXPECT_FALSE(gAudioWarnings);
    EXPECT_TRUE(cons->Text4->Text().isEmpty() || !cons->Text4->Text().contains("Warning Sound"));
    EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
  }
  gAppFolder = savedAppFolder;
}

// The warning is for the DJ's ears. With a PFL device (the one this run listens on, or one chosen
// in the configuration since the start, as the first evening's steps do) it sounds there and never
// on the main output; with none it sounds on the main output. A PFL device that is not there keeps
// it off the air and says so once, without a box.
TEST_F(EndOfTrackTest, TheWarningSoundsOnThePflDeviceAndOnTheMainOutputOnlyWithoutOne) {
  const QString savedAppFolder = gAppFolder;
  gAppFolder = file("app") + "/";
  QDir().mkpath(gAppFolder);
  struct Case {
    const char* name;
    bool pflEnabled;
    const char* running;  // the PFL device this run started with
    const char* stored;   // the PFL device the configuration holds
    const char* heardOn;  // "" for nowhere
  };
  const Case cases[] = {
      {"no PFL device", false, "", "None", "Main"},
      {"two devices, none chosen yet", true, "None", "None", "Main"},
      {"the PFL device of this run", true, "PFL", "PFL", "PFL"},
      {"chosen in the configuration since the start", true, "None", "PFL", "PFL"},
      {"stored, the run started with one device", false, "", "PFL", "PFL"},
      {"the PFL device is not there", true, "Headphones", "Headphones", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gPflEnabled = c.pflEnabled;
    gPflDeviceName = QString::fromLatin1(c.running);
    SaveSetting("Startup", "PFLDeviceName", QString::fromLatin1(c.stored));
    gAudioWarnings = true;
    cons->MediaPlayer4->Stop();
    cons->Text4->setText(QString());
    deck1->setCurrentPosition(5.0);
    frame();
    ScriptedDialogs dialogs;  // a deck is on air: any box fails the test
    tick();
    backend->clearRecordings();
    backend->advance(8820);  // 0.2 s
    const QString heardOn = QString::fromLatin1(c.heardOn);
    for (const QString& device : {QStringLiteral("Main"), QStringLiteral("PFL")}) {
      const double level = rms(backend->recording(device), 0);
      if (device == heardOn)
        EXPECT_GT(level, 0.1) << device.toStdString();
      else
        EXPECT_LT(level, 1e-6) << device.toStdString();
    }
    EXPECT_EQ(cons->ShpClockFace->BackColor(), kRed);  // the clock face blinks in every case
    if (heardOn.isEmpty()) {
      EXPECT_FALSE(gAudioWarnings);
      EXPECT_EQ(cons->Text4->Text().toStdString(),
                "Warning Sound Off - PFL Device Headphones Not Found");
    } else {
      EXPECT_TRUE(gAudioWarnings);
    }
    EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
    cons->Display.setClockFaceRed(false);
  }
  cons->MediaPlayer4->Stop();
  gPflEnabled = false;
  gPflDeviceName.clear();
  gAppFolder = savedAppFolder;
}

// ---- Mode banner and pause button ----

TEST_F(DisplayTickTest, ModeBannerBlinksAndAlternatesWithTheModeName) {
  struct Case {
    const char* mode;
    QString banner;
  };
  for (const Case& c :
       {Case{"group", "GRP MODE"}, Case{"preview", "PREVIEW MODE"}, Case{"jukebox", "JUKEBOX MODE"},
        Case{"tarvo", "TARVO MODE"}, Case{"random", "RANDOM"}, Case{"none", "AUTOMATIC PLAY"}}) {
    SCOPED_TRACE(c.mode);
    const QString m = c.mode;
    gGroupPlayOn = m == "group";
    gAutoPlayOn = !gGroupPlayOn;
    cons->PreviewMode = m == "preview";
    cons->OptJukebox->setChecked(m == "jukebox");
    cons->OptTarvo->setChecked(m == "tarvo" || m == "random");
    if (m == "none") {
      cons->OptJukebox->setAutoExclusive(false);
      cons->OptTarvo->setAutoExclusive(false);
      cons->OptJukebox->setChecked(false);
      cons->OptTarvo->setChecked(false);
    }
    cons->RandomOrder = m == "random";
    Label* banner = cons->Label32[3];
    cons->Display.setBanner(kYellow, "AUTOMATIC PLAY");
    std::vector<std::pair<VbColorValue, QString>> seen;
    for (int i = 0; i < 4; ++i) {
      tick();
      seen.emplace_back(banner->ForeColor(), banner->Caption());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<VbColorValue, QString>>{{kCyan, c.banner},
                                                                   {kBlack, c.banner},
                                                                   {kCyan, "AUTOMATIC PLAY"},
                                                                   {kBlack, "AUTOMATIC PLAY"}}));
  }
  // Manual play: yellow, "AUTOMATIC PLAY".
  gAutoPlayOn = gGroupPlayOn = false;
  cons->Display.setBanner(kCyan, "JUKEBOX MODE");
  tick();
  EXPECT_EQ(cons->Label32[3]->ForeColor(), kYellow);
  EXPECT_EQ(cons->Label32[3]->Caption(), "AUTOMATIC PLAY");
}

TEST_F(DisplayTickTest, PauseButtonTogglesAndItsCaptionAlternatesWhileOn) {
  gAutoPlayOn = true;
  tick();
  EXPECT_EQ(cons->CmdRoboPause->Caption(), "> ||");
  cons->CmdRoboPause_Click();
  EXPECT_TRUE(cons->PauseAtEnd);
  std::vector<QString> seen;
  for (int i = 0; i < 3; ++i) {
    tick();
    seen.push_back(cons->CmdRoboPause->Caption());
  }
  EXPECT_EQ(seen, (std::vector<QString>{" >||", "> ||", " >||"}));
  cons->CmdRoboPause_Click();
  EXPECT_FALSE(cons->PauseAtEnd);
  tick();
  EXPECT_EQ(cons->CmdRoboPause->Caption(), "> ||");
}

// ---- Frame tick ----

// The bar shows the position against the deck's length; the time left runs to the end the file
// plays (deck 1's file is 2 s longer than its library length).
TEST_F(DisplayTickTest, PositionBarsAndRemainingTimes) {
  MediaPlayer* deck1 = loadTone(2, 12.0, 10.0, "deck1");
  writeToneWav(file("deck2.wav"), 125 * 8000, 1, 8000);
  MediaPlayer* deck2 = cons->deckPlayer(3);
  deck2->setFileName(file("deck2.wav"));
  cons->Decks.setDuration(3, 125.0);
  cons->Deck1PositionBar->setMax(10);
  struct Case {
    double position;
    int bar;
    QString text, remaining;
  };
  for (const Case& c :
       {Case{2.5, 2, "2 of 10 (Secs)", "00:09"}, Case{3.5, 4, "4 of 10 (Secs)", "00:08"},
        Case{11.0, 11, "11 of 10 (Secs)", "00:01"}, Case{12.0, 12, "12 of 10 (Secs)", "00:00"}}) {
    SCOPED_TRACE(c.position);
    deck1->setCurrentPosition(c.position);
    frame();
    EXPECT_DOUBLE_EQ(cons->Decks.position(2), c.position);
    EXPECT_EQ(cons->Deck1PositionBar->value(), c.bar);
    EXPECT_EQ(cons->Deck1PositionBar->Text(), c.text);
    EXPECT_EQ(cons->Text8->Text(), c.remaining);
  }
  deck2->setCurrentPosition(0.0);
  frame();
  EXPECT_EQ(cons->Text9->Text(), "02:05");
  EXPECT_EQ(cons->Deck2PositionBar->Text(), "0 of 125 (Secs)");
  EXPECT_EQ(cons->Display.remaining(3), 125);

  // The sound-bite bar: its text only while the bite plays.
  EXPECT_EQ(cons->BitePositionBar->Text(), "Ready");
  writeToneWav(file("bite.wav"), 44100 * 3);
  cons->MediaPlayer1->setFileName(file("bite.wav"));
  cons->MediaPlayer1->setCurrentPosition(1.5);
  frame();
  EXPECT_EQ(cons->BitePositionBar->value(), 2);
  EXPECT_EQ(cons->BitePositionBar->Text(), "Ready");
  cons->MediaPlayer1->Play();
  frame();
  EXPECT_TRUE(cons->BitePositionBar->Text().endsWith(" (Secs)"));
  EXPECT_NEAR(cons->BitePositionBar->Text().section(' ', 0, 0).toDouble(), cons->BitePosition,
              0.005);
}

TEST_F(DisplayTickTest, FrameTickRunsThePflDisplayOnlyWhileItsPanelIsOpen) {
  int runs = 0;
  hooks.pflUpdate = [&] { ++runs; };
  frame();
  EXPECT_EQ(runs, 0);
  cons->Picture4->show();
  frame();
  EXPECT_EQ(runs, 1);
}

TEST_F(DisplayTickTest, FrameTickIntervalFollowsTheProcessorClock) {
  struct Case {
    int mhz;
    bool throttled;
    int ms;
  };
  for (const Case c :
       {Case{500, true, 700}, Case{1000, true, 200}, Case{1001, true, 200}, Case{0, true, 1200},
        Case{-5, true, 1200}, Case{3000, true, 200}, Case{500, false, 200}}) {
    gCpuMHz = c.mhz;
    EXPECT_EQ(frmCons::FrameTickInterval(c.throttled), c.ms) << c.mhz << " " << c.throttled;
  }
}

TEST_F(DisplayTickTest, TimersAreWiredToTheTicks) {
  EXPECT_EQ(cons->VisualDisplayTimer->Interval(), 1000);
  EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 200);
  elapsedMs = 61000;
  cons->VisualDisplayTimer->tick();
  EXPECT_EQ(cons->Label18->Caption(), "00:01:01");
  loadTone(2, 10.0, 10.0, "deck1")->setCurrentPosition(4.0);
  cons->FrameUpdateTimer->tick();
  EXPECT_EQ(cons->Text8->Text(), "00:06");
}

// ---- Errors ----

TEST_F(DisplayTickTest, AFailingTickShowsItsErrorOnce) {
  ScriptedDialogs dialogs;
  // Second half: the same failure every second gives one message box; a new one is shown.
  QString failure = "Memory status unavailable";
  hooks.memoryValue = [&]() -> MemoryStatus { throw VbError(5, "test", failure); };
  dialogs.answerMsgBox(vbOK, "Memory status unavailable Vis2");
  tick();
  tick();
  tick();
  failure = "Something else";
  dialogs.answerMsgBox(vbOK, "Something else Vis2");
  tick();
  tick();
  EXPECT_EQ(dialogs.msgBoxes().size(), 2);
  hooks.memoryValue = [this] { return memory; };

  // First half: a failure skips the second half for that tick.
  leaveDuckShort();
  hooks.duckResume = [] { throw VbError(5, "test", "Ramp failed"); };
  dialogs.answerMsgBox(vbOK, "Ramp failed conT1");
  elapsedMs = 5000;
  cons->Label18->setCaption("untouched");
  tick();
  tick();
  EXPECT_EQ(cons->Label18->Caption(), "untouched");
  EXPECT_EQ(dialogs.msgBoxes().size(), 3);
  // While a ramp runs the duck moves on by itself, and the tick runs whole.
  ASSERT_TRUE(cons->Duck.start(0));
  tick();
  EXPECT_EQ(cons->Label18->Caption(), "00:00:05");

  // Frame tick.
  cons->Picture4->show();
  hooks.pflUpdate = [] { throw VbError(5, "test", "PFL gone"); };
  dialogs.answerMsgBox(vbOK, "PFL gone conT2");
  frame();
  frame();
  EXPECT_EQ(dialogs.msgBoxes().size(), 4);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(DisplayTickTest, EveryTickReportsAFailureOnceUntilATickRunsCleanly) {
  // Deck 1 on air in its last seconds, so that the display tick plays the warning sound.
  writeToneWav(file("warning.wav"), 44100);
  {
    QFile f(file("broken.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound file at all");
  }
  gAudioWarnings = true;
  gAudioWarningFile = file("warning.wav");
  loadTone(2, 12.0, 10.0, "deck1")->setCurrentPosition(5.0);
  setState(2, 2);
  cons->SldVolLeft->setValue(0);
  cons->SldVolRight->setValue(2000);
  frame();
  cons->PanTimer->setInterval(0);  // the fade ticks only when the test says so
  cons->Picture4->show();          // the frame tick runs the PFL display

  struct Row {
    const char* tick;
    std::function<void(bool failing)> set;
    std::function<void()> run;
    QString box;
  };
  const Row rows[] = {
      {"display tick, first half",
       [&](bool failing) {
         leaveDuckShort();
         hooks.duckResume = [failing] {
           if (failing) throw VbError(5, "test", "Ramp failed");
         };
       },
       [&] { tick(); }, "Ramp failed conT1"},
      {"display tick, second half",
       [&](bool failing) {
         hooks.memoryValue = [this, failing]() -> MemoryStatus {
           if (failing) throw VbError(5, "test", "Memory status unavailable");
           return memory;
         };
       },
       [&] { tick(); }, "Memory status unavailable Vis2"},
      {"frame tick",
       [&](bool failing) {
         hooks.pflUpdate = [failing] {
           if (failing) throw VbError(5, "test", "PFL gone");
         };
       },
       [&] { frame(); }, "PFL gone conT2"},
      {"fade tick",
       [&](bool failing) { sessionEvents.failure = failing ? "session list unavailable" : ""; },
       [&] {
         cons->Fade->setDirection(2);
         EXPECT_TRUE(cons->conpan(2, Crossfade::PanFade));
         cons->PanTimer->tick();
       },
       "session list unavailable"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, r.box);
    dialogs.answerMsgBox(vbOK, r.box);
    r.set(true);
    r.run();
    r.run();  // the same failure again: not shown
    EXPECT_EQ(dialogs.msgBoxes().size(), 1);
    r.set(false);
    r.run();  // a clean tick
    r.set(true);
    r.run();  // the failure is back: shown once more
    r.run();
    EXPECT_EQ(dialogs.msgBoxes().size(), 2);
    r.set(false);
    r.run();
  }
}

TEST_F(DisplayTickTest, ADuckLeftShortMovesOnWhenNoRampRuns) {
  int resumed = 0;
  hooks.duckResume = [&] { ++resumed; };
  tick();
  EXPECT_EQ(resumed, 0);
  leaveDuckShort();
  ASSERT_TRUE(cons->Duck.start(0));  // moving again: it needs no help
  tick();
  EXPECT_EQ(resumed, 0);
  cons->Duck.stopShort();
  tick();
  EXPECT_EQ(resumed, 1);
}

TEST_F(DisplayTickTest, FilteredListMarksBlinkThroughTheBrowser) {
  tick();
  tick();
  EXPECT_EQ(hooks.blinks, 2);
}

}  // namespace
}  // namespace tarvo::test
