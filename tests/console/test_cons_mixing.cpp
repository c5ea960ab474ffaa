// The console's mixing: the crossfader law, fades (pan and part), the dub, the cancel, the mix
// buttons' guards, the throttle rule and the slider readouts; and one recorded cross-fade.
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <array>
#include <cmath>
#include <memory>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/ScreenPointer.h"
#include "app/cDshow.h"
#include "app/globals.h"
#include "console/PflPanel.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

struct MixEvent {
  int code;
  double time;
  int deck;
  long id;
  int kind;
  bool operator==(const MixEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MixEvent& e) {
  return os << "{" << e.code << ", t=" << e.time << ", deck " << e.deck << ", id " << e.id
            << ", kind " << e.kind << "}";
}

class MixingTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gPanFadeBias = 12;
    gCpuMHz = 2000;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    cons = make();
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  // A loaded console whose timers tick only when the test says so; every wait of the mixing
  // advances the audio clock by the time waited.
  std::unique_ptr<frmCons> make() {
    clocks.push_back(std::make_unique<ByHandMixClock>(*backend));
    ByHandMixClock* clock = clocks.back().get();
    clock->afterWait = [this](int ms) {
      waits.push_back(ms);
      if (onWait) onWait();
    };
    ConsoleServices services;
    services.sessionEvents = &log;
    if (!realTransitions) services.transitions = &transitions;
    services.mixClock = clock;
    services.windows = &windows;  // a library load the console asks for shows no window
    auto c = std::make_unique<frmCons>(services);
    loadForm(*c);
    driveConsoleByHand(*c);
    return c;
  }

  // What the session log was told, as (code, time in seconds, deck, id, kind).
  struct Log : SessionEvents {
    explicit Log(MixingTest& t) : test(t) {}
    void log(const SessionEvent& e) override {
      if (!failure.empty()) throw std::runtime_error(failure);
      test.events.push_back(
          {e.code, double(e.time.count()) / 1000, e.deck, long(e.trackId), e.kind});
      if (test.onEvent) test.onEvent(test.events.back());
    }
    MixingTest& test;
    std::string failure;
  };

  // A tone file in a deck, loaded and not started (state "1").
  void loadDeck(frmCons& c, int deck, long id, double frequency, double seconds = 4.0) {
    const QString path = file(QStringLiteral("tone%1.wav").arg(frequency));
    if (!QFile::exists(path))
      writeToneWav(path, int64_t(seconds * 44100), 2, 44100, frequency, 0.4);
    c.deckPlayer(deck)->setFileName(path);
    c.Decks.setStatus(deck, dsLoaded);
    c.Decks.setTrackId(deck, id);
    c.Decks.setDuration(deck, seconds);
  }

  // A queue row of a track the test's table does not hold, played to its end on the deck as if
  // loaded from it: the deck is "recently played".
  static void playedRow(frmCons& c, int deck, int id) {
    QueueRow r;
    r.text = "a - b";
    r.trackId = id;
    const uint64_t serial = c.Queue->entry(c.Queue->model().append(r)).serial;
    c.Decks.setQueueRow(deck, serial);
    c.Queue->MarkQueueRow(serial, qmPlayed);
  }

  // Deck 2 on air alone (crossfader at its end), deck 1 loaded.
  void deck2OnAir(frmCons& c) {
    loadDeck(c, 3, 22, 660.0);
    loadDeck(c, 2, 11, 440.0);
    frmCons::setClamped(c.SldCrossPan, 200);
    c.StartDeck(3);
    events.clear();
  }

  std::vector<int> codes() const {
    std::vector<int> out;
    for (const MixEvent& e : events) out.push_back(e.code);
    return out;
  }

  Log log{*this};
  // False: the transitions a console begins are recorded; true: the console's own bookkeeping
  // runs (Updplay, which disables the console while it writes the daily log).
  bool realTransitions = false;
  RecordedTransitions transitions;
  CountedWindows windows;
  std::vector<int>& updplays = transitions.updplays;
  std::vector<std::unique_ptr<ByHandMixClock>> clocks;  // one per console made
  std::unique_ptr<frmCons> cons;
  std::vector<MixEvent> events;
  std::vector<int> waits;
  std::function<void()> onWait;
  std::function<void(const MixEvent&)> onEvent;  // each session event as it is logged
};

// Deck volume controls along the crossfader for each law.
TEST_F(MixingTest, CrossfaderLawTables) {
  struct Row {
    long kind, direction;
    int x, left, right;
  };
  const Row rows[] = {
      // Pan fade, deck 1 comes in: deck 2 falls evenly, deck 1 rises steeply near the middle.
      {3, 1, 200, 2000, 0},
      {3, 1, 167, 2000, 165},
      {3, 1, 100, 1200, 500},
      {3, 1, 0, 0, 1000},
      {3, 1, -100, 0, 1500},
      {3, 1, -200, 0, 2000},
      // Pan fade, deck 2 comes in: the mirror image.
      {3, 2, -200, 0, 2000},
      {3, 2, -167, 165, 2000},
      {3, 2, -100, 500, 1200},
      {3, 2, 0, 1000, 0},
      {3, 2, 200, 2000, 0},
      // Manual, dub and part fade: both full in the middle, 10 units per step beyond it.
      {0, 1, -200, 0, 2000},
      {0, 2, -1, 0, 10},
      {1, 1, 0, 0, 0},
      {1, 2, 50, 500, 0},
      {2, 1, 199, 1990, 0},
      {2, 2, 200, 2000, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << r.kind << " direction " << r.direction << " x " << r.x);
    cons->Fade->setKind(r.kind);
    cons->Fade->setDirection(r.direction);
    frmCons::setClamped(cons->SldCrossPan, r.x);
    cons->SldCrossPan_Change();
    EXPECT_EQ(cons->SldVolLeft->Value(), r.left);
    EXPECT_EQ(cons->SldVolRight->Value(), r.right);
    EXPECT_EQ(cons->MediaPlayer2->Volume(), -2L * r.left);
    EXPECT_EQ(cons->MediaPlayer3->Volume(), -2L * r.right);
  }
  // Values beyond the ends are clamped, not refused.
  frmCons::setClamped(cons->SldCrossPan, 999);
  EXPECT_EQ(cons->SldCrossPan->Value(), 200);
  frmCons::setClamped(cons->SldVolLeft, -5);
  EXPECT_EQ(cons->SldVolLeft->Value(), 0);
}

TEST_F(MixingTest, PanFadeFromDeck2ToDeck1) {
  deck2OnAir(*cons);
  cons->SldFadeSp->setValue(5);
  cons->Display.setSessionSeconds(30);
  cons->CMdD2panproc();
  EXPECT_TRUE(cons->Fade->running());
  EXPECT_EQ(cons->Fade->kind(), 3);
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "2");
  EXPECT_EQ(updplays, std::vector<int>{2});  // when the fade begins, not when it ends
  // Fade display mode while it runs.
  EXPECT_EQ(cons->VisualDisplayTimer->Interval(), 2000);
  EXPECT_EQ(cons->Scopetimer->Interval(), 500);
  EXPECT_FALSE(cons->Option5->isEnabled());
  EXPECT_FALSE(cons->Picture1[7]->isEnabled());
  EXPECT_EQ(ScreenPointer::MousePointer(), ScreenPointer::kHourglass);
  cons->Display.setSessionSeconds(33);
  waits.clear();
  cons->PanTimer->tick();
  EXPECT_EQ(waits.size(), 134u);  // 400 units in steps of 3
  EXPECT_EQ(waits.front(), 10);   // twice the step time of speed 5
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  EXPECT_EQ(cons->SldVolLeft->Value(), 0);
  EXPECT_EQ(cons->SldVolRight->Value(), 2000);
  EXPECT_EQ(cons->MediaPlayer2->Volume(), 0);
  EXPECT_EQ(cons->MediaPlayer3->Volume(), -4000);  // -40 dB
  const std::vector<MixEvent> expected{{3, 30, 2, 11, 0}, {9, 30, 2, 11, 3}, {11, 33, 2, 11, 3}};
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_FALSE(cons->PanTimer->Enabled());
  EXPECT_TRUE(cons->Option5->isEnabled());
  EXPECT_TRUE(cons->Picture1[7]->isEnabled());
  EXPECT_EQ(cons->VisualDisplayTimer->Interval(), 1000);
  EXPECT_EQ(ScreenPointer::MousePointer(), ScreenPointer::kDefault);
}

TEST_F(MixingTest, FadeEventsAreNotLoggedDuringAutomaticPlay) {
  deck2OnAir(*cons);
  gAutoPlayOn = true;
  cons->CmdPfade2proc();
  cons->PanTimer->tick();
  gAutoPlayOn = false;
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  EXPECT_TRUE(events.empty());
}

TEST_F(MixingTest, PartFadeJumpsThenFades) {
  std::vector<int> seen;
  QObject::connect(cons->SldCrossPan, &QSlider::valueChanged, [&](int v) { seen.push_back(v); });
  struct Row {
    int start, direction;
    std::vector<int> jump;
  };
  const Row rows[] = {
      {200, 1, {150, 100, 50, 0, -1}},
      {-200, 2, {-150, -100, -50, 0, 1}},
      {-100, 1, {-1}},  // already on the incoming side: straight to the resting point
      {130, 1, {80, 30, -1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start);
    frmCons::setClamped(cons->SldCrossPan, r.start);
    cons->Fade->setDirection(r.direction);
    cons->Fade->setKind(0);
    seen.clear();
    ASSERT_TRUE(cons->conpan(r.direction, 2));
    EXPECT_EQ(seen, r.jump);
    EXPECT_EQ(cons->Fade->startValue(), r.start);
    EXPECT_EQ(cons->Fade->kind(), 2);
    // After the jump the incoming deck is at full volume.
    EXPECT_EQ((r.direction == 1 ? cons->SldVolLeft : cons->SldVolRight)->Value(), 0);
    seen.clear();
    cons->PanTimer->tick();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), r.direction == 1 ? -4 : 4);
    EXPECT_EQ(seen.back(), r.direction == 1 ? -200 : 200);
    EXPECT_EQ(seen.size(), 67u);  // 199 units in steps of 3
    EXPECT_EQ((r.direction == 1 ? cons->SldVolRight : cons->SldVolLeft)->Value(), 2000);
  }
}

TEST_F(MixingTest, DubHeldAndReleased) {
  deck2OnAir(*cons);
  std::vector<int> seen;
  QObject::connect(cons->SldCrossPan, &QSlider::valueChanged, [&](int v) { seen.push_back(v); });
  cons->Display.setSessionSeconds(10);
  cons->CmdDub2_MouseDown();
  EXPECT_TRUE(cons->Pic10->Visible());  // deck 1 was not playing: the cancel popup was offered
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "2");
  EXPECT_EQ(seen, (std::vector<int>{170, 140, 110, 80, 50, 20, -1}));
  EXPECT_EQ(cons->Fade->kind(), 1);
  EXPECT_EQ(cons->SldVolLeft->Value(), 0);  // both decks (practically) at full
  EXPECT_EQ(cons->SldVolRight->Value(), 10);
  EXPECT_EQ(updplays, std::vector<int>{2});
  EXPECT_FALSE(cons->Fade->running());
  cons->Display.setSessionSeconds(12.5);
  cons->CmdDub2_MouseUp();
  EXPECT_TRUE(cons->Fade->running());  // the release part-fades deck 2 out
  cons->Display.setSessionSeconds(14);
  cons->PanTimer->tick();
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  const std::vector<MixEvent> expected{{3, 10, 2, 11, 0},
                                    {5, 10, 2, 11, 1},
                                    {7, 12.5, 2, 11, 1},
                                    {9, 12.5, 2, 11, 2},
                                    {11, 14, 2, 11, 2}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(updplays, std::vector<int>{2});  // only once, at the start of the dub
}

TEST_F(MixingTest, ShortDubLogsNothingButStillFadesOut) {
  deck2OnAir(*cons);
  cons->Display.setSessionSeconds(10);
  cons->CmdDub2_MouseDown();
  cons->Display.setSessionSeconds(10.6);
  cons->CmdDub2_MouseUp();
  cons->PanTimer->tick();
  EXPECT_EQ(codes(), (std::vector<int>{3, 9, 11}));
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
}

TEST_F(MixingTest, ReleaseWithoutAStartedDubDoesNothing) {
  deck2OnAir(*cons);
  // Deck 1 on air at full: the press is refused, so its release must not log or fade.
  cons->StartDeck(2);
  frmCons::setClamped(cons->SldCrossPan, -100);
  events.clear();
  cons->Display.setSessionSeconds(50);
  cons->CmdDub2_MouseDown();
  cons->CmdDub2_MouseUp();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(cons->Fade->running());
  // A press that opened the caution panel started nothing either.
  cons->StopDeck(2);
  playedRow(*cons, 2, 11);
  events.clear();
  cons->CmdDub2_MouseDown();
  EXPECT_TRUE(cons->Picture3->Visible());
  cons->CmdDub2_MouseUp();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "3");
  EXPECT_FALSE(cons->Fade->running());
}

TEST_F(MixingTest, CancelReturnsTheCrossfaderToItsStart) {
  deck2OnAir(*cons);
  cons->Fade->setDirection(1);
  ASSERT_TRUE(cons->conpan(1, 3));
  int steps = 0;
  onWait = [&] {
    if (++steps == 20) cons->CmdConfirm_Click();
  };
  cons->PanTimer->tick();
  EXPECT_EQ(steps, 20);  // the step after the wait still moves, then the cancel is seen
  EXPECT_EQ(cons->SldCrossPan->Value(), 200);
  EXPECT_EQ(cons->SldVolLeft->Value(), 2000);
  EXPECT_EQ(cons->SldVolRight->Value(), 0);
  EXPECT_FALSE(cons->Fade->cancelRequested());
  EXPECT_EQ(codes(), (std::vector<int>{9, 11}));  // a cancelled fade is logged too
  // A click on a popup that outlived its transition cancels nothing later on.
  cons->CmdConfirm_Click();
  EXPECT_FALSE(cons->Fade->cancelRequested());
}

TEST_F(MixingTest, CancelDuringTheStartWaitIsClearedOnceActedOn) {
  deck2OnAir(*cons);
  cons->waitingLimitMs = 2000;
  QTimer::singleShot(0, [&] { cons->CmdConfirm_Click(); });
  cons->CmdPfade2proc();
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "2");  // deck 1 plays on
  EXPECT_FALSE(cons->Fade->running());              // no fade
  EXPECT_TRUE(updplays.empty());
  EXPECT_EQ(cons->SldCrossPan->Value(), 200);
  EXPECT_FALSE(cons->Fade->cancelRequested());
  // The next transition is not stopped by the old request: deck 1 comes in and is heard.
  cons->CMdD2panproc();
  ASSERT_TRUE(cons->Fade->running());
  cons->PanTimer->tick();
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  EXPECT_EQ(cons->SldVolLeft->Value(), 0);
  EXPECT_EQ(cons->MediaPlayer2->Volume(), 0);
}

TEST_F(MixingTest, StopOrLoadDuringTheStartWaitGivesTheTransitionUp) {
  // Deck 2 on air; deck 1's transition is asked for, and within the start wait deck 1 is
  // stopped or given another track. Nothing may fade deck 2 out, and the session log holds no
  // mix that did not happen.
  const QString other = file("other.wav");
  writeToneWav(other, 44100 * 4, 2, 44100, 330.0, 0.4);
  growTrackTable(5);
  gTrackName[5] = "c - d";
  gTrackPath[5] = other;
  gTrackDuration[5] = 4;
  enum Act { Stop, Load };
  struct Row {
    const char* what;
    void (frmCons::*press)();
    Act act;
    int crossfader;  // where the crossfader stood with deck 2 on air
    DeckStatus deck1After;
  };
  const Row rows[] = {
      {"play-and-fade, stop", &frmCons::CmdPfade2proc, Stop, 200, dsStopped},
      {"play-and-fade, load", &frmCons::CmdPfade2proc, Load, 200, dsLoaded},
      {"pan, stop", &frmCons::CMdD2panproc, Stop, 200, dsStopped},
      {"pan, load", &frmCons::CMdD2panproc, Load, 200, dsLoaded},
      {"pan from 120, stop", &frmCons::CMdD2panproc, Stop, 120, dsStopped},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto c = make();
    deck2OnAir(*c);
    c->MediaPlayer3->setCurrentPosition(1.0);  // deck 2 has been on air a while
    frmCons::setClamped(c->SldCrossPan, r.crossfader);
    const int deck2Volume = c->SldVolRight->Value();
    QueueRow row;
    row.text = "C - D";
    row.path = other;
    row.trackId = 5;
    c->Queue->model().append(row);
    c->ListView2->ListItems().Item(1)->setSelected(true);
    events.clear();
    updplays.clear();
    c->waitingLimitMs = 2000;
    // Deck 1's press comes as soon as it plays, inside the start wait.
    bool pressed = false;
    QObject::connect(&c->Decks, &DeckModel::deckChanged, c.get(), [&](int deck, unsigned) {
      if (deck != 2 || pressed || c->Decks.status(2) != dsPlaying) return;
      pressed = true;
      QTimer::singleShot(0, c.get(), [&] {
        if (r.act == Stop)
          c->Command5_Click();
        else
          c->CmdLoad2_Click();
      });
    });
    (c.get()->*r.press)();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(c->Fade->running());
    c->PanTimer->tick();
    EXPECT_EQ(c->Decks.status(2), r.deck1After);
    // Deck 2 stays on air as it was.
    EXPECT_EQ(c->SldCrossPan->Value(), r.crossfader);
    EXPECT_EQ(c->SldVolRight->Value(), deck2Volume);
    EXPECT_EQ(c->MediaPlayer3->Volume(), -2L * deck2Volume);
    EXPECT_EQ(c->MediaPlayer3->PlayState(), MediaPlayer::mpPlaying);
    for (const MixEvent& e : events) EXPECT_TRUE(e.code != 9 && e.code != 11) << e;
    EXPECT_TRUE(updplays.empty());
    EXPECT_FALSE(c->Fade->busy());
    // The next transition runs as usual.
    c->waitingLimitMs = 0;
    c->CmdPfade2proc();
    c->PanTimer->tick();
    EXPECT_EQ(c->SldCrossPan->Value(), -200);
    EXPECT_EQ(c->SldVolLeft->Value(), 0);
  }
}

TEST_F(MixingTest, FadeOnTheMonotonicClock) {
  // The console's own wait: a quick part fade runs to its end in real time.
  clocks.front()->realTime = true;
  deck2OnAir(*cons);
  cons->Fade->setDirection(1);
  ASSERT_TRUE(cons->conpan(1, 2));
  cons->PanTimer->tick();
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  EXPECT_FALSE(cons->Fade->running());
}

TEST_F(MixingTest, FailingFadeTickShowsItsErrorOnce) {
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, "session list unavailable");
  deck2OnAir(*cons);
  log.failure = "session list unavailable";
  for (int round = 0; round < 2; ++round) {
    cons->Fade->setDirection(round == 0 ? 1 : 2);
    ASSERT_TRUE(cons->conpan(cons->Fade->direction(), 3));
    cons->PanTimer->tick();
    EXPECT_FALSE(cons->Fade->running());
    EXPECT_FALSE(cons->PanTimer->Enabled());
    EXPECT_TRUE(cons->Option5->isEnabled());
  }
  EXPECT_EQ(dialogs.msgBoxes().size(), 1);
}

// The mix buttons' guards: what a press does in each situation.
TEST_F(MixingTest, MixButtonGuards) {
  enum Outcome { Nothing, PopupAndProc, ProcOnly, Caution };
  struct Row {
    const char* what;
    void (frmCons::*press)();
    int deck1, deck2;  // states: 0 empty, 1 loaded, 2 playing, 3 stopped
    int x, volLeft;
    bool fadeRunning, autoPlay, recentlyPlayed;
    Outcome outcome;
    const char* cautionCode = nullptr;
  };
  const Row rows[] = {
      {"empty deck", &frmCons::CmdPFade2_MouseDown, 0, 2, 200, 0, false, false, false, Nothing},
      {"fade running", &frmCons::CmdPFade2_MouseDown, 1, 2, 200, 0, true, false, false, Nothing},
      {"on air at -200", &frmCons::CmdPFade2_MouseDown, 2, 2, -200, 0, false, false, false,
       Nothing},
      {"on air at -197", &frmCons::CmdPFade2_MouseDown, 2, 2, -197, 0, false, false, false,
       Nothing},
      {"playing at -190", &frmCons::CmdPFade2_MouseDown, 2, 2, -190, 0, false, false, false,
       PopupAndProc},
      {"loaded", &frmCons::CmdPFade2_MouseDown, 1, 2, 200, 0, false, false, false, PopupAndProc},
      {"automatic play", &frmCons::CmdPFade2_MouseDown, 1, 2, 200, 0, false, true, false, ProcOnly},
      {"recently played", &frmCons::CmdPFade2_MouseDown, 3, 2, 200, 0, false, false, true, Caution,
       "2"},
      {"pan on air", &frmCons::CMdD2pan_MouseDown, 2, 2, -196, 0, false, false, false, Nothing},
      {"pan loaded", &frmCons::CMdD2pan_MouseDown, 1, 2, 0, 0, false, false, false, PopupAndProc},
      {"pan recently played", &frmCons::CMdD2pan_MouseDown, 3, 2, 0, 0, false, false, true, Caution,
       "4"},
      {"deck 2 pan on air at 197", &frmCons::CMdD3Pan_MouseDown, 2, 2, 197, 0, false, false, false,
       Nothing},
      {"deck 2 play-and-fade", &frmCons::CmdPFade3_MouseDown, 2, 1, -200, 0, false, false, false,
       PopupAndProc},
      {"deck 2 recently played", &frmCons::CmdPFade3_MouseDown, 2, 3, -200, 0, false, false, true,
       Caution, "7"},
      {"dub at full", &frmCons::CmdDub2_MouseDown, 2, 2, -100, 5, false, false, false, Nothing},
      {"dub playing quietly", &frmCons::CmdDub2_MouseDown, 2, 2, 50, 500, false, false, false,
       ProcOnly},
      {"dub loaded", &frmCons::CmdDub2_MouseDown, 1, 2, 200, 0, false, false, false, PopupAndProc},
      {"dub recently played", &frmCons::CmdDub2_MouseDown, 3, 2, 200, 0, false, false, true,
       Caution, "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto c = make();
    for (int deck : {2, 3}) {
      const int state = deck == 2 ? r.deck1 : r.deck2;
      if (state == 0) continue;
      loadDeck(*c, deck, deck * 11, deck == 2 ? 440.0 : 660.0);
      if (state >= 2) c->StartDeck(deck);
      if (state == 3) c->StopDeck(deck);
      if (r.recentlyPlayed && state == 3) playedRow(*c, deck, deck * 11);
    }
    c->Fade->setKind(0);
    frmCons::setClamped(c->SldCrossPan, r.x);
    if (r.volLeft) frmCons::setClamped(c->SldVolLeft, r.volLeft);
    c->Fade->setRunning(r.fadeRunning);
    gAutoPlayOn = r.autoPlay;
    c->Decks.setFinished(true);  // every procedure clears it
    (c.get()->*r.press)();
    gAutoPlayOn = false;
    const bool procRan = !c->Decks.finished();
    EXPECT_EQ(procRan, r.outcome == PopupAndProc || r.outcome == ProcOnly);
    EXPECT_EQ(c->Pic10->Visible(), r.outcome == PopupAndProc);
    EXPECT_EQ(c->Picture3->Visible(), r.outcome == Caution);
    EXPECT_EQ(c->Timer1->Enabled(), r.outcome == Caution);
    if (r.outcome == Caution) {
      EXPECT_EQ(c->Label21[2]->Caption(), r.cautionCode);
      EXPECT_EQ(c->Command35->Caption(), "PLAY IT AGAIN");
      EXPECT_EQ(c->Label21[1]->Caption(), r.press == &frmCons::CmdPFade3_MouseDown
                                              ? "\nTRACK RECENTLY PLAYED !"
                                              : "\nTRACK RECENTLY PLAYED!");
    }
    c->Fade->setRunning(false);
  }
}

TEST_F(MixingTest, ThrottleRuleAndFadeDisplayMode) {
  cons->FrameUpdateTimer->setEnabled(false);
  const std::pair<int, int> rows[] = {{0, 1200}, {500, 700}, {1000, 200}, {1001, 200}, {3000, 200}};
  for (auto [mhz, interval] : rows) {
    gCpuMHz = mhz;
    cons->ThrottleFrameUpdate(true);
    EXPECT_EQ(cons->FrameUpdateTimer->Interval(), interval) << mhz;
    cons->ThrottleFrameUpdate(false);
    EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 200) << mhz;
  }
  gCpuMHz = 500;
  cons->SetFadeDisplayMode(false);
  EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 700);
  EXPECT_FALSE(cons->CMdD3Pan->isEnabled());
  // In preview mode the panels stay locked after a fade; the automatic-play button does not.
  cons->PreviewMode = true;
  cons->SetFadeDisplayMode(true);
  EXPECT_FALSE(cons->CMdD3Pan->isEnabled());
  EXPECT_FALSE(cons->Picture1[4]->isEnabled());
  EXPECT_TRUE(cons->Option5->isEnabled());
  EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 200);
}

TEST_F(MixingTest, SliderReadouts) {
  cons->SldFadeSp->setValue(20);
  EXPECT_EQ(cons->Label11[1]->Caption(), "31");
  EXPECT_EQ(cons->Label24->Caption(), "31 ");
  EXPECT_DOUBLE_EQ(cons->Fade->stepTime(), 0.02);
  EXPECT_EQ(cons->SldCrossPan->ToolTipText(), "Fade Speed = 31");
  cons->CmdPFade2_MouseMove();
  EXPECT_EQ(cons->CmdPFade2->ToolTipText(), "Fade Time Approx 3 Second/s");  // 20 x 0.0034 x 55
  cons->CMdD3Pan_MouseMove();
  EXPECT_EQ(cons->CMdD3Pan->ToolTipText(), "Fade Time Approx 7 Second/s");
  cons->SldFadeSp->setValue(1);
  EXPECT_DOUBLE_EQ(cons->Fade->stepTime(), 0.001);

  cons->SldVolLeft->setValue(1000);
  EXPECT_EQ(cons->MediaPlayer2->Volume(), -2000);
  cons->SldDelta->setValue(12);
  EXPECT_EQ(cons->TransitionPoint, 12);
  EXPECT_EQ(cons->Label11[0]->Caption(), "12");

  const std::pair<int, const char*> jingle[] = {{1, "29"}, {2999, "0"}};
  for (auto [v, text] : jingle) {
    cons->SldJingVol->setValue(v);
    EXPECT_EQ(cons->Label11[3]->Caption(), text);
    EXPECT_EQ(cons->MediaPlayer1->Volume(), -2L * v);
  }
  const std::pair<int, const char*> balance[] = {{-1, "-1"}, {999, "0"}, {-10000, "-10"}};
  for (auto [v, text] : balance) {
    cons->SldPflBal->setValue(v);
    EXPECT_EQ(cons->Label11[5]->Caption(), text);
    EXPECT_EQ(cons->SldPflBal->ToolTipText(), text);
  }
  cons->SldPflVol->setValue(3);
  EXPECT_EQ(cons->Label11[2]->Caption(), "7");
  cons->SldAfSpd->setValue(4);
  EXPECT_EQ(cons->Label11[6]->Caption(), "7");

  // The talk-over depth does not change while a sound bite plays.
  cons->SldAfade->setValue(500);
  EXPECT_EQ(cons->Duck.depth(), 1500);
  EXPECT_EQ(cons->Label11[4]->Caption(), "15");
  cons->Decks.setStatus(1, dsPlaying);
  cons->SldAfade->setValue(100);
  EXPECT_EQ(cons->Duck.depth(), 1500);
  EXPECT_EQ(cons->Label11[4]->Caption(), "15");
  cons->Decks.setStatus(1, dsStopped);
  cons->SldAfade->setValue(200);
  EXPECT_EQ(cons->Duck.depth(), 1800);
}

// The console as the DJ has it: shown, its fade ticking every 250 ms as at run time, a fade as
// quick as it gets (one begun by mistake is over within a held dub), and the console's own
// bookkeeping of a transition, which disables the console while it writes the daily log.
class HeldMixTest : public MixingTest {
 protected:
  HeldMixTest() { realTransitions = true; }
  void SetUp() override {
    MixingTest::SetUp();
    show(*cons);
  }
  void show(frmCons& c) {
    gLibraryChanged = false;
    c.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    c.PanTimer->setInterval(250);
    c.SldFadeSp->setValue(1);
    c.installEventFilter(&disables);
  }
  // Deck 1 on air with the crossfader at x under the law of `kind`, deck 2 loaded: long tones,
  // so that neither ends while a dub is held.
  void deck1OnAir(frmCons& c, int x, int kind) {
    loadDeck(c, 2, 11, 550.0, 30);
    loadDeck(c, 3, 22, 770.0, 30);
    c.Fade->setKind(kind);
    frmCons::setClamped(c.SldCrossPan, x);
    c.StartDeck(2);
    events.clear();
  }
  void queueLibraryTrack(frmCons& c) { test::queueLibraryTrack(c, file("library5.wav")); }
  // A quarter of a second of the console's time: the event loop turns and the fade timer, where it
  // runs, ticks by hand (a fade set up runs to its end in the tick, on the mixing's moved clock).
  void fadeTick() {
    QCoreApplication::processEvents();
    if (cons->PanTimer->isActive()) cons->PanTimer->tick();
    QCoreApplication::processEvents();
  }
  // The time in which a fade begun would have run to its end: a key let go reaches the console
  // (its release counts once the keyboard's auto-repeat interval, 33 ms here, has passed without
  // a press of it), then the fade timer ticks twice.
  void fadeWouldHaveRun() {
    QTest::qWait(100);
    fadeTick();
    fadeTick();
  }
  // Waits until `done`, the fade timer ticking by hand meanwhile; false after 5 s.
  bool fadeUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          fadeTick();
          return done();
        },
        5000);
  }
  // A new console, deck 1 on air, deck 2's dub held by F12.
  void holdDeck2sDub() {
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    QTest::keyPress(cons.get(), Qt::Key_F12);
    ASSERT_TRUE(cons->Fade->dubHeld(3));
  }
  // F12 let go: the dub's release brings deck 2 in, deck 1 faded out.
  void letGoOfDeck2sDub() {
    QTest::keyRelease(cons.get(), Qt::Key_F12);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }, 5000));
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
  }
  // A new console, deck 1 on air and deck 2 loaded, whose caution panel asks about deck 1 (its
  // `ask` button pressed: Load, with a row queued, or Stop) and offers `action`, drawn as
  // `offered`.
  void askAboutDeck1(CommandButton* frmCons::*ask, const char* action, QImage& offered) {
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    queueLibraryTrack(*cons);
    QTest::mouseClick(cons.get()->*ask, Qt::LeftButton);
    ASSERT_TRUE(cons->Picture3->isVisible());
    ASSERT_EQ(cons->Command35->Caption(), action);
    ASSERT_TRUE(cons->Command35->isEnabled());
    offered = cons->Command35->grab().toImage();
  }
  // The DJ's click on the caution panel's button: how the button was then, and whether the panel
  // stayed open.
  struct CautionClick {
    void operator()(frmCons& c, const QImage& offered) {
      done = true;
      enabled = c.Command35->isEnabled();
      drawnAsOffered = c.Command35->grab().toImage() == offered;
      QTest::mouseClick(c.Command35, Qt::LeftButton);
      openAfter = c.Picture3->isVisible();
    }
    // Refused: drawn disabled, it did nothing and left the panel open; deck 1 plays its track.
    void expectRefused(frmCons& c) const {
      EXPECT_FALSE(enabled);
      EXPECT_FALSE(drawnAsOffered);
      EXPECT_TRUE(openAfter);
      EXPECT_EQ(c.Decks.status(2), dsPlaying);
      EXPECT_EQ(c.Decks.trackId(2), 11);
      EXPECT_EQ(c.MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
    }
    bool done = false, enabled = true, drawnAsOffered = true, openAfter = false;
  };
  // Both decks' volume controls and their players' volumes: {deck 1, deck 2, player 2, player 3}.
  static std::array<long, 4> levels(const frmCons& c) {
    return {c.Decks.volume(2), c.Decks.volume(3), c.MediaPlayer2->Volume(),
            c.MediaPlayer3->Volume()};
  }
  // Counts the times the console disabled itself.
  struct Disables : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(o)->isEnabled()) ++count;
      return false;
    }
    int count = 0;
  } disables;
};

TEST_F(HeldMixTest, ADubLastsAsLongAsItsButtonOrItsKeyIsHeld) {
  struct Hand {
    const char* name;
    std::function<void(frmCons&)> press, release;
  };
  const Hand hands[] = {
      {"the left button on Dub", [](frmCons& c) { QTest::mousePress(c.CmdDub3, Qt::LeftButton); },
       [](frmCons& c) { QTest::mouseRelease(c.CmdDub3, Qt::LeftButton); }},
      {"F12", [](frmCons& c) { QTest::keyPress(&c, Qt::Key_F12); },
       [](frmCons& c) { QTest::keyRelease(&c, Qt::Key_F12); }},
  };
  struct Start {
    const char* name;
    int x, kind;
  };
  const Start starts[] = {{"deck 1 alone, as its play-and-fade left it", -200, Crossfade::PartFade},
                          {"the crossfader on deck 2's side", 60, Crossfade::Manual}};
  for (const Hand& hand : hands) {
    for (const Start& start : starts) {
      SCOPED_TRACE(testing::Message() << hand.name << ", " << start.name);
      cons = make();
      show(*cons);
      deck1OnAir(*cons, start.x, start.kind);
      disables.count = 0;
      cons->Display.setSessionSeconds(10);
      hand.press(*cons);
      ASSERT_EQ(cons->Decks.status(3), dsPlaying);
      EXPECT_GT(disables.count, 0);  // the console disabled itself under the hand
      // Held for 4 s, the fade ticks coming: both decks stay at (practically) full.
      for (int second = 11; second <= 14; ++second) {
        backend->advance(44100);
        cons->Display.setSessionSeconds(second);
        fadeTick();
        EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0})) << second << " s";
        EXPECT_FALSE(cons->Fade->running());
      }
      // The release fades deck 1 out, and the dub is logged.
      hand.release(*cons);
      EXPECT_TRUE(
          QTest::qWaitFor([this] { return cons->Fade->running() || !events.empty(); }, 5000));
      EXPECT_TRUE(fadeUntil([this] { return !cons->Fade->busy(); }));
      EXPECT_EQ(cons->SldCrossPan->Value(), 200);
      EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
      const std::vector<MixEvent> expected{{3, 10, 3, 22, 0},
                                        {5, 10, 3, 22, 1},
                                        {7, 14, 3, 22, 1},
                                        {9, 14, 3, 22, 2},
                                        {11, 14, 3, 22, 2}};
      EXPECT_EQ(events, expected);
    }
  }
}

// Deck 2's dub held with the mouse while another window comes up: another form of the program,
// the program's own box, another program's window. The dub lasts while the hand holds its
// button, whatever came up, and ends when the hand lets go there, also where its release reaches
// no handler (the box blocks the console, another program's window took it): deck 1 fades out.
TEST_F(HeldMixTest, ADubHeldWithTheMouseEndsWhenTheHandLetsGoWhereverItWent) {
  for (const AwayRow& r : kAwayRows) {
    SCOPED_TRACE(r.what);
    HandOnMouse hand;
    BoxesOnScreen dialogs;
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    queueLibraryTrack(*cons);
    hand.press(cons->CmdDub3);
    ASSERT_TRUE(cons->Fade->dubHeld(3));
    whileAnotherWindowIsUp(*cons, r.away, dialogs, [&](QWindow* releaseTo) {
      // The window system has been asked about the hand meanwhile: it holds on.
      EXPECT_TRUE(hand.askedAgain());
      fadeTick();
      EXPECT_TRUE(cons->Fade->dubHeld(3)) << "the window ended the dub";
      EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
      hand.release(releaseTo);
      EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
    });
    EXPECT_TRUE(fadeUntil([this] { return !cons->Fade->busy(); }));
    EXPECT_EQ(cons->SldCrossPan->Value(), 200);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
  }
}

// A quick tap: the release is already queued behind the press and runs inside one of the press's
// waits, before the dub has begun. The dub still ends, at once.
TEST_F(HeldMixTest, ATapOnDubFadesTheOtherDeckOut) {
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  cons->Display.setSessionSeconds(10);
  postClick(cons->CmdDub3);
  EXPECT_TRUE(QTest::qWaitFor([this] { return codes().size() == 3u; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->busy(); }, 5000));
  EXPECT_EQ(codes(), (std::vector<int>{3, 9, 11}));  // under a second: no dub logged
  EXPECT_EQ(cons->SldCrossPan->Value(), 200);
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
}

// A held dub ends at its own hand's release only: the other hand (the dub key while the button
// is held, and the other way round) neither starts a second dub nor ends this one.
TEST_F(HeldMixTest, TheOtherHandNeitherStartsNorEndsAHeldDub) {
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  QTest::mousePress(cons->CmdDub3, Qt::LeftButton);
  ASSERT_TRUE(cons->Fade->dubHeld(3));
  QTest::keyPress(cons.get(), Qt::Key_F12);
  QTest::keyRelease(cons.get(), Qt::Key_F12);
  fadeWouldHaveRun();
  EXPECT_TRUE(cons->Fade->dubHeld(3));
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
  QTest::mouseRelease(cons->CmdDub3, Qt::LeftButton);
  EXPECT_TRUE(fadeUntil([this] { return !cons->Fade->busy(); }));
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
}

// A hand on a console control: what its press and its release are.
struct Control {
  const char* name;
  std::function<void(frmCons&)> press, release;
};
Control key(const char* name, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  return {name, [=](frmCons& c) { QTest::keyPress(&c, k, m); },
          [=](frmCons& c) { QTest::keyRelease(&c, k, m); }};
}
Control mouse(const char* name, CommandButton* frmCons::*button) {
  return {name, [=](frmCons& c) { QTest::mousePress(c.*button, Qt::LeftButton); },
          [=](frmCons& c) { QTest::mouseRelease(c.*button, Qt::LeftButton); }};
}

// Deck 1 on air, deck 2's dub held; meanwhile the DJ stops deck 2 (confirming in the caution
// panel), or its track ends, or a new track is loaded onto it (confirmed too). At the release
// every deck stays where the DJ put it: deck 2 is not started again nor the new track started,
// and deck 1 stays at full; nothing fades. The crossfader goes to deck 1's end.
TEST_F(HeldMixTest, ADubsReleaseLeavesADeckChangedUnderItWhereTheDJPutIt) {
  struct Change {
    const char* name;
    std::function<void(frmCons&, VirtualBackend&)> act;
    DeckStatus after;
    long trackAfter;
  };
  // A deck 2 button whose request the DJ confirms in the caution panel.
  const auto confirmed = [](CommandButton* frmCons::*button, const char* action) {
    return [=](frmCons& c, VirtualBackend&) {
      QTest::mouseClick(c.*button, Qt::LeftButton);
      ASSERT_EQ(c.Command35->Caption(), action);
      QTest::mouseClick(c.Command35, Qt::LeftButton);
      ASSERT_TRUE(loadCame(c, 3)) << "deck 2's load never came";
    };
  };
  const Change stopped{"stopped", confirmed(&frmCons::Command6, "STOP DECK 2"), dsStopped, 22};
  const Change loaded{"loaded", confirmed(&frmCons::CmdLoad3, "LOAD NEW TRACK"), dsLoaded, 5};
  const Change ended{
      "played to its end",
      [](frmCons& c, VirtualBackend& audio) {
        audio.advance(2 * 44100);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.Decks.status(3) == dsStopped; }, 5000));
      },
      dsStopped, 22};
  // The mouse holding deck 2's Dub cannot click Stop or Load meanwhile: F12 holds the dub then.
  const Control f12 = key("F12", Qt::Key_F12), button = mouse("deck 2's Dub", &frmCons::CmdDub3);
  struct Case {
    const Control& hand;
    const Change& change;
  };
  const Case cases[] = {{f12, stopped}, {f12, ended}, {f12, loaded}, {button, ended}};
  for (const auto& [hand, change] : cases) {
    SCOPED_TRACE(testing::Message() << hand.name << " held, deck 2 " << change.name);
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    loadDeck(*cons, 3, 22, 880.0, 2.5);  // short: it ends within the hold when let play
    queueLibraryTrack(*cons);
    cons->Display.setSessionSeconds(10);
    hand.press(*cons);
    ASSERT_EQ(cons->Decks.status(3), dsPlaying);
    backend->advance(44100);
    cons->Display.setSessionSeconds(11);
    fadeTick();
    ASSERT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
    change.act(*cons, *backend);
    ASSERT_EQ(cons->Decks.status(3), change.after);
    backend->advance(44100);
    cons->Display.setSessionSeconds(13);
    fadeTick();
    events.clear();
    hand.release(*cons);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
    fadeWouldHaveRun();
    EXPECT_FALSE(cons->Fade->busy());
    EXPECT_EQ(cons->Decks.status(3), change.after);
    EXPECT_EQ(cons->Decks.trackId(3), change.trackAfter);
    EXPECT_NE(cons->MediaPlayer3->PlayState(), MediaPlayer::mpPlaying);
    EXPECT_EQ(cons->Decks.status(2), dsPlaying);
    // The crossfader stands where a finished transition to deck 1 leaves it: deck 1 at full,
    // deck 2 at the silent end, so deck 2's next plain Start plays it at -40 dB, not as a second
    // track at full.
    EXPECT_EQ(cons->SldCrossPan->Value(), -200);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{0, 2000, 0, -4000}));
    EXPECT_EQ(codes(), (std::vector<int>{5, 7}));  // the dub is logged; no start, no fade
  }
}

// F12 held (deck 2's dub, deck 1 on air) while another window takes the keyboard: another form
// of the program, a message box (deck 1's PFL clicked with no PFL device chosen), another
// application; meanwhile deck 2 plays on, or plays to its end. The dub lasts, the fade ticks
// coming, until the hand lets go of F12, wherever that release goes: then deck 1 fades out, or,
// deck 2 having ended under the dub, deck 1 stays on air with the crossfader at its end.
TEST_F(HeldMixTest, AKeyDubLastsWhileAnotherWindowHasTheKeyboard) {
  const std::array<long, 4> dub{10, 0, -20, 0}, deck2Alone{2000, 0, -4000, 0},
      deck1Alone{0, 2000, 0, -4000};
  for (const AwayRow& r : kAwayRows) {
    for (const bool deck2Ends : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << r.what << (deck2Ends ? ", deck 2 played to its end" : ", deck 2 plays on"));
      HandOnKeys hand;
      BoxesOnScreen dialogs;
      OtherApplication application;
      NoPflDeviceChosen noPfl;
      cons = make();
      show(*cons);
      deck1OnAir(*cons, -200, Crossfade::PartFade);
      if (deck2Ends) loadDeck(*cons, 3, 22, 880.0, 2.5);
      // Seconds of the dub held, F12 repeating on the window that has the keyboard: each quarter
      // of a second a repeat, a real 50 ms in which the forms layer watches the key map, and the
      // fade timer's tick.
      const auto hold = [&](QWidget* keys, int ms) {
        for (int t = 0; t < ms; t += 250) {
          HandOnKeys::repeat(keys, Qt::Key_F12);
          QTest::qWait(50);
          fadeTick();
        }
        EXPECT_FALSE(cons->Fade->running());
        EXPECT_EQ(levels(*cons), dub);
      };
      hand.press(cons.get(), Qt::Key_F12);
      ASSERT_TRUE(cons->Fade->dubHeld(3));
      QWidget* keys = nullptr;  // the window the keys go to
      Form* manager = nullptr;
      switch (r.away) {
        case Away::Form:
          manager = newForm<Form>();
          manager->Show();
          ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
          keys = manager;
          break;
        case Away::Box:
          dialogs.answerMsgBox(vbOK, QStringLiteral("No PFL Device Chosen"));
          dialogs.whileUp = [&](QMessageBox& box) {
            hold(box.focusWidget() ? box.focusWidget() : &box, 2000);
          };
          QTest::mouseClick(cons->PFL1, Qt::LeftButton);
          EXPECT_FALSE(dialogs.answeredByHand) << "F12's repeats answered the box";
          cons->activateWindow();  // the box gone, the keyboard comes back
          ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
          keys = cons.get();
          break;
        case Away::Application:
          ASSERT_TRUE(application.takeKeyboard());
          break;
      }
      hold(keys, 2000);
      if (deck2Ends) {
        backend->advance(3 * 44100);
        EXPECT_TRUE(QTest::qWaitFor([this] { return cons->Decks.status(3) == dsStopped; }, 5000));
        hold(keys, 500);
      }
      ASSERT_TRUE(cons->Fade->dubHeld(3));
      hand.release(keys, Qt::Key_F12);
      if (deck2Ends) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
        fadeWouldHaveRun();
        EXPECT_FALSE(cons->Fade->busy());
        EXPECT_EQ(cons->Decks.status(3), dsStopped);
        // Deck 1 stays on air at full, the crossfader at its end, as after a finished transition.
        EXPECT_EQ(cons->SldCrossPan->Value(), -200);
        EXPECT_EQ(levels(*cons), deck1Alone);
      } else {
        EXPECT_TRUE(
            fadeUntil([this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }));
        EXPECT_EQ(levels(*cons), deck2Alone);
      }
      EXPECT_FALSE(cons->Fade->dubHeld(3));
      EXPECT_EQ(cons->Decks.status(2), dsPlaying);
      if (manager) unload(*manager);
    }
  }
}

// One dub at a time, and no fade or pan under a held dub: while deck 2's dub is held (deck 1 on
// air), deck 1's dub, P-Fade, pan and keypad fade do nothing, whether their hand lets go before
// or after the dub's. The dub's release alone brings deck 2 in.
TEST_F(HeldMixTest, OneDubAtATimeAndNoFadeUnderAHeldDub) {
  // One mouse: a case holds at most one mouse button.
  struct Case {
    Control first, second;
  };
  const Case cases[] = {
      {key("F12", Qt::Key_F12), key("F8", Qt::Key_F8)},
      {mouse("deck 2's Dub", &frmCons::CmdDub3), key("F8", Qt::Key_F8)},
      {key("F12", Qt::Key_F12), mouse("deck 1's Dub", &frmCons::CmdDub2)},
      {key("F12", Qt::Key_F12), key("F7", Qt::Key_F7)},
      {key("F12", Qt::Key_F12), mouse("deck 1's P-Fade", &frmCons::CmdPFade2)},
      {key("F12", Qt::Key_F12), key("F6", Qt::Key_F6)},
      {mouse("deck 2's Dub", &frmCons::CmdDub3), key("keypad 4", Qt::Key_4, Qt::KeypadModifier)},
      {key("F12", Qt::Key_F12), mouse("deck 1's Pan", &frmCons::CMdD2pan)},
  };
  const std::array<long, 4> dub{10, 0, -20, 0}, deck2Alone{2000, 0, -4000, 0};
  for (const Case& k : cases) {
    for (bool secondFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.first.name << " held, then " << k.second.name
                                      << (secondFirst ? ", let go first" : ", let go last"));
      cons = make();
      show(*cons);
      deck1OnAir(*cons, -200, Crossfade::PartFade);
      k.first.press(*cons);
      ASSERT_TRUE(cons->Fade->dubHeld(3));
      k.second.press(*cons);
      fadeTick();
      EXPECT_FALSE(cons->Fade->dubHeld(2));
      EXPECT_FALSE(cons->Fade->running());
      EXPECT_EQ(cons->SldCrossPan->Value(), 1);
      EXPECT_EQ(levels(*cons), dub);
      if (secondFirst) {
        k.second.release(*cons);
        fadeWouldHaveRun();
        EXPECT_TRUE(cons->Fade->dubHeld(3));
        EXPECT_EQ(levels(*cons), dub);
      }
      k.first.release(*cons);
      EXPECT_TRUE(
          fadeUntil([this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }));
      EXPECT_EQ(levels(*cons), deck2Alone);
      if (!secondFirst) {
        k.second.release(*cons);
        fadeWouldHaveRun();
        EXPECT_FALSE(cons->Fade->busy());
        EXPECT_EQ(cons->SldCrossPan->Value(), 200);
        EXPECT_EQ(levels(*cons), deck2Alone);
      }
      EXPECT_EQ(cons->Decks.status(2), dsPlaying);
      EXPECT_EQ(cons->Decks.status(3), dsPlaying);
    }
  }
}

// The caution panel asked about deck 1 (a load over it, or its stop) before deck 2's P-Fade began;
// the DJ clicks its button while the fade takes deck 1 out. The panel obeys the rule of the buttons
// that asked: nothing during a fade. Its button is drawn disabled meanwhile and the click does
// nothing, so the panel stays open with its question (it does not close as if it had loaded);
// deck 1 keeps its track and fades out to the end. Once the fade is over the button is back.
TEST_F(HeldMixTest, TheCautionPanelRefusesALoadOrAStopWhileAFadeTakesTheDeckOut) {
  struct Ask {
    const char* name;
    CommandButton* frmCons::*button;
    const char* action;
  };
  const Ask asks[] = {{"deck 1's Load", &frmCons::CmdLoad2, "LOAD NEW TRACK"},
                      {"deck 1's Stop", &frmCons::Command5, "STOP DECK 1"}};
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.name);
    QImage offered;
    ASSERT_NO_FATAL_FAILURE(askAboutDeck1(a.button, a.action, offered));
    // The click comes once deck 1 is 10 dB down.
    CautionClick click;
    onWait = [&] {
      if (!click.done && cons->Fade->running() && cons->Decks.volume(2) >= 500)
        click(*cons, offered);
    };
    QTest::keyPress(cons.get(), Qt::Key_F11);
    QTest::keyRelease(cons.get(), Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return click.done && !cons->Fade->busy(); }, 5000));
    onWait = nullptr;
    click.expectRefused(*cons);
    EXPECT_EQ(cons->SldCrossPan->Value(), 200);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
    EXPECT_TRUE(cons->Picture1[7]->isEnabled());  // the fade over, the deck panels are back
    EXPECT_TRUE(cons->Command35->isEnabled());    // and so is the panel's button
    QTest::mouseMove(cons.get(), QPoint(1, 1));   // the pointer off it, as when offered
    EXPECT_EQ(cons->Command35->grab().toImage(), offered);
  }
}

// The caution panel asked about deck 1 (its stop, or a load over it); then deck 2's P-Fade or
// pan, and the DJ clicks the panel's button while the mix waits for deck 2 to start, before its
// fade has begun. The panel asks the mix actions' gate, closed from that wait to the fade's end:
// its button is drawn disabled, the click does nothing and the panel stays open; deck 1 keeps
// its track and the fade takes it out.
TEST_F(HeldMixTest, TheCautionPanelRefusesALoadOrAStopWhileAMixWaitsForItsStart) {
  struct Case {
    const char* name;
    CommandButton* frmCons::*ask;
    const char* action;
    Qt::Key mix;
  };
  const Case cases[] = {{"deck 1's Stop, then F11", &frmCons::Command5, "STOP DECK 1", Qt::Key_F11},
                        {"deck 1's Load, then F11", &frmCons::CmdLoad2, "LOAD NEW TRACK", Qt::Key_F11},
                        {"deck 1's Stop, then F10", &frmCons::Command5, "STOP DECK 1", Qt::Key_F10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QImage offered;
    ASSERT_NO_FATAL_FAILURE(askAboutDeck1(k.ask, k.action, offered));
    cons->waitingLimitMs = 5000;  // the start wait lasts until deck 2 has played half a second
    // The click comes once deck 2 plays and no fade runs yet; then deck 2 plays on.
    CautionClick click;
    QTimer during;
    during.setInterval(10);
    QObject::connect(&during, &QTimer::timeout, cons.get(), [&] {
      if (click.done || cons->Decks.status(3) != dsPlaying || cons->Fade->running()) return;
      click(*cons, offered);
      backend->advance(44100 * 6 / 10);
    });
    during.start();
    QTest::keyPress(cons.get(), k.mix);
    QTest::keyRelease(cons.get(), k.mix);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return click.done && !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; },
        5000));
    during.stop();
    click.expectRefused(*cons);
    EXPECT_EQ(cons->Decks.volume(2), 2000);  // faded out, not cut
    EXPECT_EQ(cons->Decks.volume(3), 0);
    EXPECT_TRUE(cons->Command35->isEnabled());  // the mix over, the button is back
  }
}

// Synchro + Start of deck 1's PFL clicked just before deck 2's dub key: the click, on its way,
// comes while the dub's press runs, its button still enabled, and is refused at the mix actions'
// gate: deck 1, on air, is neither synchronised nor faded. The dub is held, and its release
// brings deck 2 in.
TEST_F(HeldMixTest, ASynchroAndStartClickedAsADubBeginsIsRefusedAtTheGate) {
  ScriptedDialogs dialogs;  // no box may open
  const bool pflWas = gPflEnabled;
  const QString deviceWas = gPflDeviceName;
  gPflEnabled = true;
  gPflDeviceName = QStringLiteral("PFL");
  cons = make();  // with the PFL buttons in use
  show(*cons);
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  cons->Decks.setPath(2, file("tone550.wav"));
  QTest::mouseClick(cons->PFL1, Qt::LeftButton);
  cons->PflPlayer->setGraphPosition(20.0);  // Synchronize would put deck 1 at 19 s
  CommandButton* syncStart = cons->Pfl->SyncStart;
  ASSERT_TRUE(syncStart->isVisible());
  ASSERT_TRUE(syncStart->isEnabled());
  // Whether the click reached the button while it was enabled, and so reached its handler.
  struct Reached : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) enabled = static_cast<QWidget*>(o)->isEnabled();
      return false;
    }
    std::optional<bool> enabled;
  } reached;
  syncStart->installEventFilter(&reached);
  postClick(syncStart);
  QTest::keyPress(cons.get(), Qt::Key_F12);
  syncStart->removeEventFilter(&reached);
  ASSERT_TRUE(cons->Fade->dubHeld(3));
  EXPECT_EQ(reached.enabled, std::optional<bool>(true));
  EXPECT_LT(cons->MediaPlayer2->CurrentPosition(), 5.0);  // not synchronised
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_EQ(cons->SldCrossPan->Value(), 1);
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
  letGoOfDeck2sDub();
  gPflEnabled = pflWas;
  gPflDeviceName = deviceWas;
}

// The centre of a slider's handle, where a hand takes hold of it.
QPoint handleCentre(const QSlider* s) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.subControls = QStyle::SC_None;
  opt.activeSubControls = QStyle::SC_None;
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.tickPosition = s->tickPosition();
  opt.tickInterval = s->tickInterval();
  opt.upsideDown = s->orientation() == Qt::Horizontal
                       ? s->invertedAppearance() != (opt.direction == Qt::RightToLeft)
                       : !s->invertedAppearance();
  opt.sliderPosition = s->sliderPosition();
  opt.sliderValue = s->value();
  opt.singleStep = s->singleStep();
  opt.pageStep = s->pageStep();
  return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// Every route to a mix action passes one gate: while deck 2's dub is held (F12, both decks at
// full), the PFL panel's Synchro + Start for deck 1, the caution panel's PLAY IT AGAIN and START
// are drawn disabled, and a click on them does nothing: no fade under the dub, no deck moved,
// stopped or cut, no automatic play. The dub's release still brings deck 2 in, and the route's
// button is back once the fade is over.
TEST_F(HeldMixTest, EveryRouteToAMixWaitsForAHeldDub) {
  ScriptedDialogs dialogs;  // no box may open
  gPflEnabled = true;
  gPflDeviceName = QStringLiteral("PFL");
  struct Route {
    const char* name;
    // Offers the route before the dub is held; returns its button.
    std::function<CommandButton*(frmCons&)> offer;
  };
  const Route routes[] = {
      {"the PFL panel's Synchro + Start",
       [](frmCons& c) {
         QTest::mouseClick(c.PFL1, Qt::LeftButton);
         c.PflPlayer->setGraphPosition(20.0);  // Synchronize would put deck 1 at 19 s
         return c.Pfl->SyncStart;
       }},
      {"the caution panel's PLAY IT AGAIN",
       [](frmCons& c) {
         CautionRequest ask;
         ask.kind = CautionRequest::PlayAgain;
         ask.mixCode = CautionRequest::PlayAndFade1;
         ask.message = QStringLiteral("\nTRACK RECENTLY PLAYED!");
         ask.action = QStringLiteral("PLAY IT AGAIN");
         c.placeCautionBelow(c.Picture1[7]->objectName());
         c.PrepareCaution(ask);
         c.ShowCautionPanel();
         return c.Command35;
       }},
      {"START with three tracks queued",
       [this](frmCons& c) {
         for (int i = 0; i < 3; ++i) queueLibraryTrack(c);
         return c.Option5;
       }},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    cons->Decks.setPath(2, file("tone550.wav"));
    CommandButton* button = r.offer(*cons);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    const QImage offered = button->grab().toImage();
    QTest::keyPress(cons.get(), Qt::Key_F12);
    ASSERT_TRUE(cons->Fade->dubHeld(3));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NE(button->grab().toImage(), offered);
    QTest::mouseClick(button, Qt::LeftButton);
    fadeWouldHaveRun();
    EXPECT_FALSE(cons->Fade->running());
    EXPECT_FALSE(gAutoPlayOn);
    EXPECT_EQ(cons->Decks.status(2), dsPlaying);
    EXPECT_LT(cons->MediaPlayer2->CurrentPosition(), 5.0);  // not synchronised
    EXPECT_EQ(cons->SldCrossPan->Value(), 1);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
    QTest::keyRelease(cons.get(), Qt::Key_F12);
    EXPECT_TRUE(
        fadeUntil([this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }));
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
    EXPECT_EQ(cons->Decks.status(2), dsPlaying);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseMove(cons.get(), QPoint(1, 1));  // the pointer off the button, as when offered
    EXPECT_EQ(button->grab().toImage(), offered);
    if (gAutoPlayOn) cons->Option5_Click();  // stopped again, should it have started
  }
}

// The automatic-play timer whose time comes while a dub is held waits for the dub's end: its
// start passes the same gate as START's, and is neither carried out under the dub nor lost.
TEST_F(HeldMixTest, TheAutomaticPlayTimerWaitsForAHeldDub) {
  ScriptedDialogs dialogs;
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  for (int i = 0; i < 3; ++i) queueLibraryTrack(*cons);
  gAutoPlayTimerOn = true;
  gAutoPlayHour = gAutoPlayMinute = 0;  // due at once
  QTest::keyPress(cons.get(), Qt::Key_F12);
  ASSERT_TRUE(cons->Fade->dubHeld(3));
  cons->VisualDisplayTimer->tick();
  EXPECT_FALSE(gAutoPlayOn);
  EXPECT_TRUE(gAutoPlayTimerOn);
  EXPECT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
  QTest::keyRelease(cons.get(), Qt::Key_F12);
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }, 5000));
  cons->VisualDisplayTimer->tick();
  EXPECT_TRUE(gAutoPlayOn);
  EXPECT_FALSE(gAutoPlayTimerOn);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);  // deck 2, on air, plays on
  if (gAutoPlayOn) cons->Option5_Click();
  gAutoPlayTimerOn = false;
}

// START with both decks playing brings in the deck the crossfader favours and makes the other one
// the waiting deck (stopped, then loaded with the selected row), but never cuts a track that can be
// heard: with both decks at full, deck 1 stops only once the fade has taken it to the silent end.
TEST_F(HeldMixTest, StartNeverCutsATrackOnAir) {
  ScriptedDialogs dialogs;
  deck1OnAir(*cons, 1, Crossfade::Manual);
  cons->StartDeck(3);
  for (int i = 0; i < 3; ++i) queueLibraryTrack(*cons);
  ASSERT_EQ(levels(*cons), (std::array<long, 4>{10, 0, -20, 0}));
  long levelAtStop = -1;
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if (deck == 2 && (f & DeckModel::fStatus) && cons->Decks.status(2) != dsPlaying &&
        levelAtStop < 0)
      levelAtStop = cons->Decks.volume(2);
  });
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  // The deck taken off takes the selected row, its file made ready aside.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return levelAtStop >= 0 && !cons->Fade->busy() && !cons->automaticLoadUnderWay(); },
      5000));
  EXPECT_TRUE(gAutoPlayOn);
  EXPECT_GE(levelAtStop, 1950);  // 39 dB down or more, not at full
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  EXPECT_EQ(cons->MediaPlayer2->CurrentPosition(), 0.0);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->SldCrossPan->Value(), 200);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
  EXPECT_FALSE(gAutoPlayOn);
}

// START waits, with the event loop running, for the fade to take deck 1 off the air before it
// stops it. START clicked again meanwhile is refused (greyed, as during any fade) and another
// window coming up changes nothing: deck 1 still stops only once off the air, automatic play
// stays on, and deck 2 plays on.
TEST_F(HeldMixTest, StartsWaitForTheFadeRefusesASecondStartAndOutlastsAnotherWindow) {
  ScriptedDialogs dialogs;
  deck1OnAir(*cons, 1, Crossfade::Manual);
  cons->StartDeck(3);
  for (int i = 0; i < 3; ++i) queueLibraryTrack(*cons);
  long levelAtStop = -1;
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if (deck == 2 && (f & DeckModel::fStatus) && cons->Decks.status(2) != dsPlaying &&
        levelAtStop < 0)
      levelAtStop = cons->Decks.volume(2);
  });
  bool clickedDuring = false, enabledDuring = true, stoppedBefore = true;
  Form* other = nullptr;
  QTimer during;
  during.setInterval(20);
  QObject::connect(&during, &QTimer::timeout, cons.get(), [&] {
    if (clickedDuring || !cons->Fade->running()) return;
    clickedDuring = true;
    stoppedBefore = levelAtStop >= 0;
    enabledDuring = cons->Option5->isEnabled();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    other = newForm<Form>();
    other->Show();
  });
  during.start();
  QTest::mouseClick(cons->Option5, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return levelAtStop >= 0 && !cons->Fade->busy() && !cons->automaticLoadUnderWay(); },
      5000));
  during.stop();
  ASSERT_TRUE(clickedDuring);
  EXPECT_FALSE(stoppedBefore);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(gAutoPlayOn);
  EXPECT_GE(levelAtStop, 1950);
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  if (other) unload(*other);
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
  EXPECT_FALSE(gAutoPlayOn);
}

// START with a deck playing keeps the "Now Playing" mark of the track it leaves on air, and makes
// every other row one to be played: with both decks playing, the track the fade takes off is not
// to be played again: its row keeps the mark of a track faded off, and its deck takes a row.
TEST_F(HeldMixTest, StartKeepsTheNowPlayingMarkOfTheTrackOnAir) {
  ScriptedDialogs dialogs;
  struct Case {
    const char* name;
    bool bothPlay;
    int onAir;  // the deck on air after START
  };
  const Case cases[] = {{"deck 1 playing", false, 2}, {"both decks playing", true, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cons = make();
    show(*cons);
    // Deck 1 on air; with both playing, the crossfader on deck 2's side.
    deck1OnAir(*cons, k.bothPlay ? 60 : -200, k.bothPlay ? Crossfade::Manual : Crossfade::PartFade);
    std::array<uint64_t, 2> rows{};
    for (int deck : {2, 3}) {
      QueueRow r;
      r.text = deck == 2 ? "a - one" : "b - two";
      rows[size_t(deck - 2)] = cons->Queue->entry(cons->Queue->model().append(r)).serial;
      cons->Decks.setQueueRow(deck, rows[size_t(deck - 2)]);
    }
    cons->StartDeck(2);  // marked as a plain start marks it
    if (k.bothPlay) cons->StartDeck(3);
    for (int i = 0; i < 3; ++i) queueLibraryTrack(*cons);
    QTest::mouseClick(cons->Option5, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !cons->Fade->busy() && cons->Decks.status(k.onAir == 2 ? 3 : 2) == dsLoaded; },
        5000));
    ASSERT_TRUE(gAutoPlayOn);
    EXPECT_EQ(cons->Decks.status(k.onAir), dsPlaying);
    QueueModel& queue = cons->Queue->model();
    for (int i = 1; i <= queue.count(); ++i) {
      const QueueRow& r = queue.row(i);
      SCOPED_TRACE(r.text.toStdString());
      if (r.serial == rows[size_t(k.onAir - 2)]) {
        EXPECT_EQ(r.mark, qmNowPlaying);
        EXPECT_TRUE(r.comment.startsWith("Now Playing ")) << r.comment.toStdString();
        EXPECT_EQ(r.color, std::optional<VbColorValue>(vbMagenta));
      } else if (k.bothPlay && r.serial == rows[size_t(k.onAir == 2 ? 1 : 0)]) {
        EXPECT_EQ(r.mark, qmFaded);
        EXPECT_TRUE(r.comment.startsWith("Faded- ")) << r.comment.toStdString();
      } else {
        EXPECT_EQ(r.mark, 0);
        EXPECT_TRUE(r.comment.isEmpty()) << r.comment.toStdString();
        EXPECT_EQ(r.color, std::optional<VbColorValue>(kQueueAutoPlayColor));
      }
    }
    QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
    EXPECT_FALSE(gAutoPlayOn);
  }
}

// STOP pressed while START's fade takes the disfavoured deck off the air (both decks heard): the
// press reaches STOP, automatic play ends there and loads nothing afterwards, the deck on air plays
// on, and the console's manual controls are the DJ's again.
TEST_F(HeldMixTest, StopDuringStartsFadeEndsAutomaticPlayThere) {
  cons = make();
  show(*cons);
  deck1OnAir(*cons, 60, Crossfade::Manual);
  cons->StartDeck(3);
  for (int i = 0; i < 3; ++i) queueLibraryTrack(*cons);
  bool stoppedInTheFade = false;
  QTimer::singleShot(0, cons.get(), [&] {
    stoppedInTheFade = gAutoPlayOn && cons->Fade->mixing();
    QTest::mouseClick(cons->Option5, Qt::LeftButton);  // STOP
  });
  QTest::mouseClick(cons->Option5, Qt::LeftButton);  // START
  ASSERT_TRUE(stoppedInTheFade);
  EXPECT_FALSE(gAutoPlayOn);
  EXPECT_TRUE(fadeUntil([&] { return !cons->Fade->busy(); }));
  for (int i = 0; i < 8; ++i) fadeTick();
  EXPECT_FALSE(gAutoPlayOn);
  EXPECT_EQ(cons->Option5->Caption(), QStringLiteral("START"));
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(cons->Decks.trackId(3), 22);
  EXPECT_NE(cons->Decks.status(2), dsLoaded) << "automatic play loaded a row after its STOP";
  EXPECT_EQ(cons->Queue->count(), 3);
  for (CommandButton* b : {cons->CmdLoad2, cons->CmdLoad3, cons->CmdPFade2, cons->CmdMan2})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// While a dub is held, what it refuses is drawn disabled, and drawn as during a fade: both
// P-Fades, both pans and the other deck's Dub. The held Dub stays drawn down whichever hand holds
// it; the decks' Load and Stop, which work under a held dub, stay enabled. All is back once the
// dub is over.
TEST_F(HeldMixTest, WhatAHeldDubRefusesIsDrawnDisabledAsDuringAFade) {
  const Control hands[] = {key("F12", Qt::Key_F12), mouse("deck 2's Dub", &frmCons::CmdDub3)};
  for (const Control& hand : hands) {
    SCOPED_TRACE(hand.name);
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    const std::vector<CommandButton*> refused{cons->CmdPFade2, cons->CmdPFade3, cons->CMdD2pan,
                                              cons->CMdD3Pan, cons->CmdDub2};
    std::vector<QImage> idle, held, fading;
    for (CommandButton* b : refused) idle.push_back(b->grab().toImage());
    const QImage dubIdle = cons->CmdDub3->grab().toImage();
    hand.press(*cons);
    ASSERT_TRUE(cons->Fade->dubHeld(3));
    for (size_t i = 0; i < refused.size(); ++i) {
      SCOPED_TRACE(refused[i]->objectName().toStdString());
      EXPECT_FALSE(refused[i]->isEnabled());
      held.push_back(refused[i]->grab().toImage());
      EXPECT_NE(held[i], idle[i]);
    }
    EXPECT_TRUE(cons->CmdDub3->isEnabled());
    EXPECT_TRUE(cons->CmdDub3->isDown());
    EXPECT_NE(cons->CmdDub3->grab().toImage(), dubIdle);
    for (CommandButton* b : {cons->CmdLoad2, cons->CmdLoad3, cons->Command5, cons->Command6})
      EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // The fade the release starts draws the same buttons the same.
    onWait = [&] {
      if (fading.empty() && cons->Fade->running())
        for (CommandButton* b : refused) fading.push_back(b->grab().toImage());
    };
    hand.release(*cons);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }, 5000));
    onWait = nullptr;
    ASSERT_EQ(fading.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
      SCOPED_TRACE(refused[i]->objectName().toStdString());
      EXPECT_EQ(fading[i], held[i]);
      EXPECT_TRUE(refused[i]->isEnabled());
      EXPECT_EQ(refused[i]->grab().toImage(), idle[i]);
    }
    EXPECT_FALSE(cons->CmdDub3->isDown());
  }
}

// A dub that ends without its fade puts the crossfader where a finished transition to the deck
// still playing would: deck 1 stopped under deck 2's held dub leaves deck 2 alone at full with
// the crossfader at its end, so deck 1's next plain Start plays it at -40 dB. A crossfader the
// DJ moved during the hold stays where the DJ put it.
TEST_F(HeldMixTest, ADubEndedWithoutItsFadeLeavesTheCrossfaderAtTheDeckStillPlaying) {
  struct Case {
    const char* name;
    std::function<void(frmCons&)> during;
    bool moved;
  };
  const Case cases[] = {
      {"deck 1 stopped",
       [](frmCons& c) {
         QTest::mouseClick(c.Command5, Qt::LeftButton);
         ASSERT_EQ(c.Command35->Caption(), "STOP DECK 1");
         QTest::mouseClick(c.Command35, Qt::LeftButton);
         ASSERT_EQ(c.Decks.status(2), dsStopped);
       },
       false},
      {"the crossfader dragged",
       [](frmCons& c) {
         const QPoint at = handleCentre(c.SldCrossPan);
         QTest::mousePress(c.SldCrossPan, Qt::LeftButton, {}, at);
         QTest::mouseMove(c.SldCrossPan, at - QPoint(40, 0));
         QTest::mouseRelease(c.SldCrossPan, Qt::LeftButton, {}, at - QPoint(40, 0));
         ASSERT_LT(c.SldCrossPan->Value(), 0);
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    QTest::keyPress(cons.get(), Qt::Key_F12);
    ASSERT_TRUE(cons->Fade->dubHeld(3));
    k.during(*cons);
    const int x = cons->SldCrossPan->Value();
    const std::array<long, 4> before = levels(*cons);
    QTest::keyRelease(cons.get(), Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
    fadeWouldHaveRun();
    EXPECT_FALSE(cons->Fade->busy());
    EXPECT_EQ(cons->Decks.status(3), dsPlaying);
    if (k.moved) {
      EXPECT_EQ(cons->SldCrossPan->Value(), x);
      EXPECT_EQ(levels(*cons), before);
      continue;
    }
    EXPECT_EQ(cons->SldCrossPan->Value(), 200);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));
    QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);  // deck 1's plain Start
    EXPECT_EQ(cons->MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
    EXPECT_EQ(cons->MediaPlayer2->Volume(), -4000);
    EXPECT_EQ(cons->MediaPlayer3->Volume(), 0);
  }
}

// The DJ's hand on the crossfader wins over a fade at once, so the two never pull against each
// other. Held still while the dub's release would fade deck 1 out, it keeps both decks where they
// are (however often the window system reports the still hand) until it lets go; and taking the
// crossfader during a fade stops the fade where the hand took it.
TEST_F(HeldMixTest, AHandOnTheCrossfaderWinsOverAFade) {
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  QTest::keyPress(cons.get(), Qt::Key_F12);
  ASSERT_EQ(cons->SldCrossPan->Value(), 1);
  const std::array<long, 4> dub{10, 0, -20, 0};
  const QPoint still = handleCentre(cons->SldCrossPan);
  QTest::mousePress(cons->SldCrossPan, Qt::LeftButton, {}, still);
  ASSERT_TRUE(cons->SldCrossPan->isSliderDown());
  events.clear();
  QTest::keyRelease(cons.get(), Qt::Key_F12);
  fadeWouldHaveRun();
  for (int i = 0; i < 8; ++i) {
    fadeTick();
    EXPECT_EQ(cons->SldCrossPan->Value(), 1);
    EXPECT_EQ(levels(*cons), dub);
    QTest::mouseMove(cons->SldCrossPan, still);
  }
  // Let go without having moved it: the dub's release has its due, deck 1 fades out.
  QTest::mouseRelease(cons->SldCrossPan, Qt::LeftButton, {}, still);
  EXPECT_TRUE(
      fadeUntil([this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }));
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{2000, 0, -4000, 0}));

  // Deck 1's P-Fade; the hand takes the crossfader once it has passed -100.
  int taken = 0;
  onWait = [&] {
    if (taken || !cons->Fade->running() || cons->SldCrossPan->Value() > -100) return;
    taken = cons->SldCrossPan->Value();
    QTest::mousePress(cons->SldCrossPan, Qt::LeftButton, {}, handleCentre(cons->SldCrossPan));
  };
  QTest::keyPress(cons.get(), Qt::Key_F7);
  QTest::keyRelease(cons.get(), Qt::Key_F7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return taken && !cons->Fade->busy(); }, 5000));
  onWait = nullptr;
  ASSERT_TRUE(cons->SldCrossPan->isSliderDown());
  EXPECT_EQ(cons->SldCrossPan->Value(), taken);
  QTest::mouseRelease(cons->SldCrossPan, Qt::LeftButton, {}, handleCentre(cons->SldCrossPan));
  EXPECT_EQ(cons->SldCrossPan->Value(), taken);
  EXPECT_EQ(cons->Decks.volume(3), 10L * -taken);
}

// The hand holding the crossfader still, deck 2's pan, P-Fade or dub key does nothing at all:
// refused at the gate, before a pan's jump or a dub's slide could move the crossfader from under
// the hand.
TEST_F(HeldMixTest, AHandOnTheCrossfaderRefusesEveryMixBeforeAnythingMoves) {
  for (const Qt::Key key : {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12}) {
    SCOPED_TRACE(testing::Message() << "key " << int(key));
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    const std::array<long, 4> before = levels(*cons);
    const QPoint still = handleCentre(cons->SldCrossPan);
    QTest::mousePress(cons->SldCrossPan, Qt::LeftButton, {}, still);
    ASSERT_TRUE(cons->SldCrossPan->isSliderDown());
    QTest::keyPress(cons.get(), key);
    fadeTick();
    QTest::keyRelease(cons.get(), key);
    fadeWouldHaveRun();
    EXPECT_EQ(cons->SldCrossPan->Value(), -200);
    EXPECT_EQ(cons->Decks.status(3), dsLoaded);
    EXPECT_EQ(levels(*cons), before);
    EXPECT_FALSE(cons->Fade->busy());
    QTest::mouseRelease(cons->SldCrossPan, Qt::LeftButton, {}, still);
    EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  }
}

// Deck 2's dub held (F12) while the DJ's hand takes the crossfader and holds it; F12 is let go
// first. Nothing moves while the hand holds the crossfader. A hand that let go without having
// moved it leaves the dub's release its due: deck 1 fades out, or, deck 1 stopped under the dub,
// the crossfader goes to deck 2's end. A hand that moved it leaves it where it put it.
TEST_F(HeldMixTest, AHandThatHeldTheCrossfaderStillLeavesTheDubsReleaseToRun) {
  struct Case {
    const char* name;
    bool stopDeck1, move;
    int x;  // where the crossfader ends, 0: where the hand left it
    std::array<long, 4> after;
  };
  const std::array<long, 4> deck2Alone{2000, 0, -4000, 0};
  const Case cases[] = {{"held still", false, false, 200, deck2Alone},
                        {"held still, deck 1 stopped under the dub", true, false, 200, deck2Alone},
                        {"moved", false, true, 0, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(holdDeck2sDub());
    if (k.stopDeck1) {
      QTest::mouseClick(cons->Command5, Qt::LeftButton);
      ASSERT_EQ(cons->Command35->Caption(), "STOP DECK 1");
      QTest::mouseClick(cons->Command35, Qt::LeftButton);
      ASSERT_EQ(cons->Decks.status(2), dsStopped);
    }
    const QPoint still = handleCentre(cons->SldCrossPan);
    QTest::mousePress(cons->SldCrossPan, Qt::LeftButton, {}, still);
    ASSERT_TRUE(cons->SldCrossPan->isSliderDown());
    const std::array<long, 4> held = levels(*cons);
    events.clear();
    QTest::keyRelease(cons.get(), Qt::Key_F12);
    // The dub's release is carried out while the hand holds on (a released key counts once no
    // repeat follows it), then the fade timer ticks: nothing moves.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
    fadeTick();
    fadeTick();
    EXPECT_EQ(cons->SldCrossPan->Value(), 1);
    EXPECT_EQ(levels(*cons), held);
    QPoint at = still;
    if (k.move) {
      at -= QPoint(40, 0);
      QTest::mouseMove(cons->SldCrossPan, at);
      ASSERT_LT(cons->SldCrossPan->Value(), 0);
    }
    const int x = cons->SldCrossPan->Value();
    const std::array<long, 4> before = levels(*cons);
    QTest::mouseRelease(cons->SldCrossPan, Qt::LeftButton, {}, at);
    if (k.move) {
      // The hand's end runs once the event loop turns, then the fade timer ticks.
      fadeTick();
      fadeTick();
      EXPECT_FALSE(cons->Fade->busy());
      EXPECT_EQ(cons->SldCrossPan->Value(), x);
      EXPECT_EQ(levels(*cons), before);
      EXPECT_TRUE(codes().empty());  // no fade began
      continue;
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == k.x; }, 5000));
    EXPECT_EQ(levels(*cons), k.after);
    EXPECT_EQ(cons->Decks.status(3), dsPlaying);
    EXPECT_EQ(cons->Decks.status(2), k.stopDeck1 ? dsStopped : dsPlaying);
  }
}

// The hand takes the crossfader (a real press on its handle) just before the console disables
// itself: the press comes queued behind a key or a click and is handled by the first turn of the
// event loop of what that starts. The hand holds on for as long as its button is down, whatever
// the console does meanwhile.
class HandUnderDisableTest : public HeldMixTest {
 protected:
  // Runs `start` with the hand's press queued; true when the press came first and the console
  // then disabled itself under the hand.
  bool takeCrossfaderAsConsoleDisables(const std::function<void()>& start) {
    const QPoint at = handleCentre(cons->SldCrossPan);
    int disablesAtPress = -1;
    QTimer hand;
    hand.setSingleShot(true);
    hand.callOnTimeout([&] {
      disablesAtPress = disables.count;
      QTest::mousePress(cons->SldCrossPan, Qt::LeftButton, {}, at);
    });
    hand.start(0);
    disables.count = 0;
    start();
    return disablesAtPress == 0 && disables.count > 0;
  }
  void letGoOfCrossfader() {
    QTest::mouseRelease(cons->SldCrossPan, Qt::LeftButton, {}, handleCentre(cons->SldCrossPan));
  }
  // Deck 2 brought in: deck 1 faded out, deck 2 alone at full.
  bool deck2Alone() {
    return QTest::qWaitFor(
               [this] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == 200; }, 5000) &&
           levels(*cons) == std::array<long, 4>{2000, 0, -4000, 0};
  }
};

// Deck 2's dub (F12) begun as the hand takes the crossfader: the console disables itself under
// the hand while it writes the dub to the daily log. Let go of F12 first, the dub's release waits
// for the hand (nothing moves, however the fade ticks come); let go of the crossfader first, the
// dub holds on until F12 comes up. Either way deck 1 fades out once both are off.
TEST_F(HandUnderDisableTest, ADubsReleaseWaitsForTheHandThatHeldOnThroughTheDailyLog) {
  for (const bool dubFirst : {true, false}) {
    SCOPED_TRACE(dubFirst ? "F12 let go first" : "the crossfader let go first");
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    ASSERT_TRUE(
        takeCrossfaderAsConsoleDisables([this] { QTest::keyPress(cons.get(), Qt::Key_F12); }));
    ASSERT_TRUE(cons->Fade->dubHeld(3));
    const std::array<long, 4> dub = levels(*cons);
    if (dubFirst) {
      QTest::keyRelease(cons.get(), Qt::Key_F12);
      ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->dubHeld(3); }, 5000));
      cons->PanTimer->tick();
      QCoreApplication::processEvents();
      EXPECT_FALSE(cons->Fade->busy());
      EXPECT_EQ(cons->SldCrossPan->Value(), 1);
      EXPECT_EQ(levels(*cons), dub);
      letGoOfCrossfader();
    } else {
      letGoOfCrossfader();
      QCoreApplication::processEvents();
      EXPECT_TRUE(cons->Fade->dubHeld(3));
      EXPECT_EQ(levels(*cons), dub);
      QTest::keyRelease(cons.get(), Qt::Key_F12);
    }
    EXPECT_TRUE(deck2Alone());
  }
}

// Deck 2 loaded anew as the hand takes the crossfader: the console disables itself under the
// hand for the load. Deck 2's P-Fade (F11) pressed and let go while the hand still holds is
// refused; once the hand lets go, the P-Fade button brings the new track in.
TEST_F(HandUnderDisableTest, TheGateStaysClosedForTheHandThatHeldOnThroughADeckLoad) {
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  queueLibraryTrack(*cons);
  ASSERT_TRUE(takeCrossfaderAsConsoleDisables([this] {
    QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
    EXPECT_TRUE(loadCame(*cons, 3)) << "deck 2's load never came";
  }));
  ASSERT_EQ(cons->Decks.trackId(3), 5);
  ASSERT_EQ(cons->Decks.status(3), dsLoaded);
  const std::array<long, 4> before = levels(*cons);
  QTest::keyPress(cons.get(), Qt::Key_F11);
  QTest::keyRelease(cons.get(), Qt::Key_F11);
  cons->PanTimer->tick();
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_FALSE(cons->Fade->busy());
  EXPECT_EQ(levels(*cons), before);
  letGoOfCrossfader();
  QCoreApplication::processEvents();  // the hand's release is handled
  EXPECT_EQ(levels(*cons), before);
  QTest::mouseClick(cons->CmdPFade3, Qt::LeftButton);
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_TRUE(deck2Alone());
}

// Deck 1's P-Fade pressed just as deck 2's fade ends (the press arrives while the fade timer
// logs the fade's end): it gets a fade of its own, which runs to its end. It must not start
// inside the ending tick, which would turn the fade timer off under it and leave both decks at
// full.
TEST_F(HeldMixTest, AFadePressedAsAFadeEndsRunsToItsEnd) {
  deck1OnAir(*cons, -200, Crossfade::PartFade);
  bool pressed = false;
  onEvent = [&](const MixEvent& e) {
    if (e.code != 11 || pressed) return;
    pressed = true;
    postClick(cons->CmdPFade2);
  };
  QTest::keyPress(cons.get(), Qt::Key_F11);
  QTest::keyRelease(cons.get(), Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pressed && !cons->Fade->busy() && cons->SldCrossPan->Value() == -200; }, 5000));
  onEvent = nullptr;
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_EQ(cons->SldCrossPan->Value(), -200);
  EXPECT_EQ(levels(*cons), (std::array<long, 4>{0, 2000, 0, -4000}));
}

// F6 pressed once deck 2's pan (F10) has made its last step, while the console writes the pan's
// end to the session list (which lets the event loop turn): the pan is over, so F6 is taken and
// brings deck 1 back with a pan of its own, which runs to its end. Also where the fade timer's
// first tick comes while F10's press still runs (its last yield after setting the pan up, which
// a busy machine may stretch past the tick).
TEST_F(HeldMixTest, APanKeyPressedAsAPanEndsIsTaken) {
  for (const bool tickInThePress : {false, true}) {
    SCOPED_TRACE(tickInThePress ? "the first tick in F10's press" : "the first tick after it");
    cons = make();
    show(*cons);
    deck1OnAir(*cons, -200, Crossfade::PartFade);
    // The fade display mode comes on as the pan is set up: the tick is queued there.
    struct TickAtSetUp : QObject {
      std::function<void()> tick;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (tick && event->type() == QEvent::EnabledChange &&
            !static_cast<QWidget*>(watched)->isEnabled())
          QMetaObject::invokeMethod(watched, std::exchange(tick, nullptr), Qt::QueuedConnection);
        return false;
      }
    } tickAtSetUp;
    if (tickInThePress) {
      tickAtSetUp.tick = [this] { cons->PanTimer->tick(); };
      cons->CMdD3Pan->installEventFilter(&tickAtSetUp);
    }
    bool pressed = false, taken = false;
    onEvent = [&](const MixEvent& e) {
      if (e.code != 11 || pressed) return;
      pressed = true;
      EXPECT_EQ(cons->SldCrossPan->Value(), 200);  // deck 2 alone on air: the pan is heard to end
      QTest::keyPress(cons.get(), Qt::Key_F6);
      taken = cons->Fade->running();  // deck 1's pan is set up
      QTest::keyRelease(cons.get(), Qt::Key_F6);
    };
    QTest::keyPress(cons.get(), Qt::Key_F10);
    QTest::keyRelease(cons.get(), Qt::Key_F10);
    ASSERT_TRUE(fadeUntil([&] { return pressed; }));
    EXPECT_TRUE(taken) << "F6 was refused";
    EXPECT_TRUE(fadeUntil([&] { return !cons->Fade->busy() && cons->SldCrossPan->Value() == -200; }));
    onEvent = nullptr;
    cons->CMdD3Pan->removeEventFilter(&tickAtSetUp);
    EXPECT_EQ(levels(*cons), (std::array<long, 4>{0, 2000, 0, -4000}));
    // Both pans are logged, each as it ran: deck 2 brought in, then deck 1.
    std::vector<std::pair<int, int>> fades;
    for (const MixEvent& e : events)
      if (e.code == 9 || e.code == 11) fades.emplace_back(e.code, e.deck);
    EXPECT_EQ(fades, (std::vector<std::pair<int, int>>{{9, 3}, {11, 3}, {9, 2}, {11, 2}}));
  }
}

// The cancel popup a mix button opens lies over none of the decks' controls, the crossfader, the
// pan buttons or the talk-over button, and is what the DJ's pointer finds there.
TEST_F(HeldMixTest, TheCancelPopupCoversNoDeckControl) {
  struct Press {
    const char* name;
    int deck;
    CommandButton* frmCons::*button;
  };
  const Press presses[] = {
      {"deck 1 play-and-fade", 2, &frmCons::CmdPFade2},
      {"deck 1 pan", 2, &frmCons::CMdD2pan},
      {"deck 1 dub", 2, &frmCons::CmdDub2},
      {"deck 2 play-and-fade", 3, &frmCons::CmdPFade3},
      {"deck 2 pan", 3, &frmCons::CMdD3Pan},
      {"deck 2 dub", 3, &frmCons::CmdDub3},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    cons = make();
    show(*cons);
    // The other deck on air, this one loaded: the press offers the popup.
    const int other = p.deck == 2 ? 3 : 2;
    loadDeck(*cons, p.deck, p.deck * 11, 550.0, 30);
    loadDeck(*cons, other, other * 11, 770.0, 30);
    frmCons::setClamped(cons->SldCrossPan, other == 2 ? -200 : 200);
    cons->StartDeck(other);
    CommandButton* button = cons.get()->*p.button;
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(cons->Pic10->isVisible());
    const auto inForm = [this](const QWidget* w) {
      return QRect(w->mapTo(cons.get(), QPoint()), w->size());
    };
    const QRect popup = inForm(cons->Pic10);
    EXPECT_TRUE(cons->rect().contains(popup));
    std::vector<QWidget*> guarded{cons->SldCrossPan, cons->CMdD2pan, cons->CMdD3Pan,
                                  cons->findChild<QWidget*>("Command10")};
    for (int panel : {7, 11})
      for (QWidget* w : cons->Picture1[panel]->findChildren<QWidget*>())
        if (w->isVisible()) guarded.push_back(w);
    for (QWidget* w : guarded)
      EXPECT_FALSE(popup.intersects(inForm(w))) << w->objectName().toStdString();
    // Near the button: within two popup widths across, right beside its panel (or pan button).
    EXPECT_LE(std::abs(popup.center().x() - inForm(button).center().x()), 2 * popup.width());
    // On top where it lies: drawn whole there, and the pointer finds Cancel on it.
    EXPECT_EQ(cons->grab(popup).toImage(), cons->Pic10->grab().toImage());
    EXPECT_EQ(cons->childAt(popup.center()), cons->CmdConfirm);
    QTest::mouseRelease(button, Qt::LeftButton);
  }
}

// The play queue as an evening goes: rows played and faded, the queue cleared and filled again,
// rows loaded and brought in by P-Fade, Dub and Pan. Each row played shows its own mark, drawn in
// its colour, whatever other row holds the same track: a track a deck still holds from the
// cleared rows, and queued files of no library track (track id 0, as every sound bite has).
TEST_F(HeldMixTest, EveryRowPlayedAfterTheQueueWasFilledAgainShowsItsMark) {
  ScriptedDialogs dialogs;
  for (int id = 1; id <= 2; ++id) {
    growTrackTable(id);
    gTrackName[id] = QStringLiteral("Track %1").arg(id);
    gTrackPath[id] = file(QStringLiteral("track%1.wav").arg(id));
    writeToneWav(gTrackPath[id], 30 * 44100, 2, 44100, 300.0 + 100 * id, 0.4);
    gTrackDuration[id] = 30;
  }
  const auto queueTrack = [this](int id) {
    ASSERT_NE(cons->Queue->appendRow(QueueEntry::forTrack(id, gTrackName[size_t(id)], "Play Me")),
              nullptr);
  };
  ListView& list = *cons->ListView2;
  const auto clickRow = [&](int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(cons->Queue->row(row)).center());
    ASSERT_TRUE(cons->Queue->row(row)->Selected());
  };
  const auto loadAndClick = [&](int row, CommandButton* load, CommandButton* mix) {
    clickRow(row);
    QTest::mouseClick(load, Qt::LeftButton);
    ASSERT_TRUE(loadCame(*cons, load == cons->CmdLoad2 ? 2 : 3)) << "the load never came";
    QTest::mouseClick(mix, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->busy(); }, 10000));
  };
  // What the list shows of a row: its comment and the colour of the ink it is drawn in (the
  // pixel of the comment's cell farthest from the list's ground).
  const auto drawn = [&](int row) {
    list.clearSelection();  // the selection band would lie under the ink
    DoEvents();
    const QImage image = list.viewport()->grab().toImage();
    const QRect line = list.visualItemRect(cons->Queue->row(row));
    const QRect cell(list.header()->sectionViewportPosition(qcComment), line.top(),
                     list.columnWidth(qcComment), line.height());
    const QColor ground = toQColor(kQueueBackColor);
    const auto distance = [](const QColor& a, const QColor& b) {
      return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                       std::abs(a.blue() - b.blue())});
    };
    QColor ink = ground;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (distance(image.pixelColor(x, y), ground) > distance(ink, ground))
          ink = image.pixelColor(x, y);
    return std::make_pair(cons->Queue->row(row)->text(qcComment), ink.name());
  };
  const QString magenta = QColor(255, 0, 255).name(), white = QColor(255, 255, 255).name();

  // The first rows: track 1 on deck 1 and faded in, then track 2 on deck 2 and faded in; track 1
  // plays on, faded out, on deck 1.
  queueTrack(1);
  queueTrack(2);
  loadAndClick(1, cons->CmdLoad2, cons->CmdPFade2);
  loadAndClick(2, cons->CmdLoad3, cons->CmdPFade3);
  ASSERT_TRUE(drawn(1).first.startsWith("Now Playing "));

  // Cleared with the queue's own control, and filled again: track 1 once more, and three files
  // of no library track.
  clickRow(1);
  dialogs.answerMsgBox(vbOK, "Clear The Play Queue ?");
  QTest::mouseClick(cons->findChild<CommandButton*>("CmdQueClear"), Qt::LeftButton);
  ASSERT_EQ(cons->Queue->count(), 0);
  queueTrack(1);
  for (int n = 1; n <= 3; ++n) {
    const QString path = file(QStringLiteral("link%1.wav").arg(n));
    writeToneWav(path, 30 * 44100, 2, 44100, 800.0 + 100 * n, 0.4);
    ASSERT_NE(cons->Queue->appendSoundBite(QStringLiteral("Link %1").arg(n), path), nullptr);
  }

  // Row 2 onto deck 1, over track 1 of the cleared rows, and P-Fade.
  loadAndClick(2, cons->CmdLoad2, cons->CmdPFade2);
  EXPECT_EQ(drawn(1), std::make_pair(QStringLiteral("Play Me"), toQColor(kQueueTextColor).name()));
  EXPECT_TRUE(drawn(2).first.startsWith("Now Playing ")) << drawn(2).first.toStdString();
  EXPECT_EQ(drawn(2).second, magenta);
  // Row 3 onto deck 2 and a tap on Dub.
  clickRow(3);
  QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
  ASSERT_TRUE(loadCame(*cons, 3)) << "deck 2's load never came";
  QTest::mousePress(cons->CmdDub3, Qt::LeftButton);
  QTest::mouseRelease(cons->CmdDub3, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Fade->busy(); }, 10000));
  EXPECT_TRUE(drawn(3).first.startsWith("Now Playing ")) << drawn(3).first.toStdString();
  EXPECT_EQ(drawn(3).second, magenta);
  // Row 4 onto deck 1, over row 2 that played partly, and Pan.
  loadAndClick(4, cons->CmdLoad2, cons->CMdD2pan);
  EXPECT_TRUE(drawn(2).first.startsWith("Faded- ")) << drawn(2).first.toStdString();
  EXPECT_EQ(drawn(2).second, white);
  EXPECT_TRUE(drawn(4).first.startsWith("Now Playing ")) << drawn(4).first.toStdString();
  EXPECT_EQ(drawn(4).second, magenta);
  EXPECT_EQ(drawn(1).first, "Play Me");  // row 1 was never played
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// A deck keeps its track when Load is pressed on a row of that same track; after a clear took
// the deck's own row away, the row the DJ loaded it from again is the one its marks go to.
TEST_F(HeldMixTest, ALoadOfTheTrackADeckHoldsAfterAClearTiesTheDeckToTheChosenRow) {
  ScriptedDialogs dialogs;
  growTrackTable(1);
  gTrackName[1] = QStringLiteral("Track One");
  gTrackPath[1] = file(QStringLiteral("Track One.wav"));
  writeToneWav(gTrackPath[1], 30 * 44100, 2, 44100, 440.0, 0.4);
  gTrackDuration[1] = 30;
  ListView& list = *cons->ListView2;
  const auto queueAndLoad = [&] {
    ASSERT_NE(cons->Queue->appendRow(QueueEntry::forTrack(1, gTrackName[1], "Play Me")), nullptr);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(cons->Queue->row(1)).center());
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  };
  queueAndLoad();
  ASSERT_EQ(cons->Decks.trackId(2), 1);
  dialogs.answerMsgBox(vbOK, "Clear The Play Queue ?");
  QTest::mouseClick(cons->findChild<CommandButton*>("CmdQueClear"), Qt::LeftButton);
  ASSERT_EQ(cons->Queue->count(), 0);
  ASSERT_EQ(cons->Decks.title(2), "Track One");
  queueAndLoad();  // the deck already holds the track: nothing is loaded
  QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  EXPECT_TRUE(cons->Queue->row(1)->text(qcComment).startsWith("Now Playing "))
      << cons->Queue->row(1)->text(qcComment).toStdString();
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// Deck 2 (660 Hz) fades into deck 1 (440 Hz) on the main device, by pan and by play-and-fade:
// the sound moves from one tone to the other without a gap and without a click.
TEST_F(MixingTest, RecordedCrossFadeHasNoGapOrClick) {
  struct Case {
    const char* what;
    void (frmCons::*proc)();
  };
  const Case cases[] = {{"pan", &frmCons::CMdD2panproc},
                        {"play-and-fade", &frmCons::CmdPfade2proc}};
  const int sr = 44100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = make();
    c->waitingLimitMs = 5000;
    c->SldFadeSp->setValue(5);
    deck2OnAir(*c);
    backend->clearRecordings();
    backend->advance(sr / 4);  // deck 2 alone
    // The clock runs on while the started deck is awaited.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { backend->advance(512); });
    clock.start(1);
    (c.get()->*k.proc)();
    clock.stop();
    ASSERT_TRUE(c->Fade->running());
    c->PanTimer->tick();
    ASSERT_EQ(c->SldCrossPan->Value(), -200);
    backend->advance(sr / 4);  // deck 1 alone (deck 2 at -40 dB)
    const std::vector<float> rec = backend->recording("Main");
    const size_t frames = rec.size() / 2;
    ASSERT_GT(frames, size_t(sr));
    // No click: no step between samples beyond the steepest the two tones make together (with
    // a little room for the gain ramps). A volume change applied at once, like the part fade's
    // jump from -10 dB to full, would step by about 0.27.
    const double tones = 0.4 * 2 * M_PI * (440.0 + 660.0) / sr;
    EXPECT_LE(maxStep(rec, 0), tones * 1.25);
    EXPECT_LE(maxStep(rec, 1), tones * 1.25);
    // No gap: every 10 ms holds sound.
    double quietest = 1;
    for (size_t f = 0; f + 441 <= frames; f += 441)
      quietest = std::min(quietest, rms(rec, 0, f, f + 441));
    EXPECT_GT(quietest, 0.05);
    // From one tone to the other: zero crossings of the first and last 0.2 s.
    const size_t w = sr / 5;
    EXPECT_NEAR(zeroCrossings(rec, 0, 0, w), 2 * 660 * 0.2, 6);
    EXPECT_NEAR(zeroCrossings(rec, 0, frames - w, frames), 2 * 440 * 0.2, 6);
  }
}

}  // namespace
}  // namespace tarvo::test
