// The cross-fade engine on a deck model, with a clock and a host the test drives: no widget.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/Crossfade.h"
#include "console/DeckState.h"
#include "console/SessionEvents.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

struct Logged {
  int code;
  double time;
  int deck, kind;
  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Logged& l) {
  return os << "{" << l.code << ", t=" << l.time << ", deck " << l.deck << ", kind " << l.kind
            << "}";
}

// Every wait is noted and runs `onWait`; the session clock moves only when the test moves it.
struct TestClock : MixClock {
  bool wait(int ms) override {
    waits.push_back(ms);
    if (onWait) onWait();
    return !ending;
  }
  std::vector<int> waits;
  std::function<void()> onWait;
  bool ending = false;
};

struct TestHost : CrossfadeHost {
  double sessionSeconds() const override { return seconds; }
  void throttleFrameUpdate(bool on) override { throttles.push_back(on); }
  void setFadeDisplayMode(bool on) override { displayMode = on; }
  void setFadeTicking(bool on) override { ticking = on; }
  void logTransition(int code, double time, int deck, int kind) override {
    logged.push_back({code, time, deck, kind});
  }
  double seconds = 0;
  std::vector<bool> throttles;
  bool displayMode = true, ticking = false;
  std::vector<Logged> logged;
};

class CrossfadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPanFadeBias = 12;
    gAutoPlayOn = gGroupPlayOn = false;
    QObject::connect(&decks, &DeckModel::crossfaderChanged,
                     [this](int v) { positions.push_back(v); });
    fade.setSpeed(5);
  }
  // Deck 2 on air alone: the crossfader at its end, the law of a manual mix applied.
  void deck2OnAir() {
    fade.moveTo(200);
    positions.clear();
  }

  test::ScriptedDialogs dialogs;  // any message box fails the test
  DeckModel decks;
  TestClock clock;
  TestHost host;
  Crossfade fade{decks, clock, host};
  std::vector<int> positions;
};

TEST_F(CrossfadeTest, LawsWriteTheDeckVolumes) {
  struct Row {
    int kind, direction, x, left, right;
  };
  const Row rows[] = {
      {Crossfade::PanFade, 1, 100, 1200, 500},   // deck 2 falls evenly, deck 1 by the bias
      {Crossfade::PanFade, 2, -100, 500, 1200},  // the mirror image
      {Crossfade::PartFade, 1, 0, 0, 0},         // both full in the middle
      {Crossfade::Dub, 2, -50, 0, 500},         {Crossfade::Manual, 1, 199, 1990, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << "/" << r.direction << "/" << r.x);
    fade.setKind(r.kind);
    fade.setDirection(r.direction);
    fade.follow(r.x);
    EXPECT_EQ(decks.volume(2), r.left);
    EXPECT_EQ(decks.volume(3), r.right);
  }
  // A crossfader that does not move leaves the volumes as they are; the control's own change
  // applies the law again.
  fade.setKind(Crossfade::PanFade);
  fade.moveTo(199);
  EXPECT_EQ(decks.volume(2), 1990);
  fade.follow(199);
  EXPECT_EQ(decks.volume(2), 2000);  // 12 x 199, held at the quietest
}

TEST_F(CrossfadeTest, PanFadeRunsToTheIncomingEndAndLogsItsStartAndEnd) {
  deck2OnAir();
  host.seconds = 30;
  fade.setDirection(1);
  ASSERT_TRUE(fade.begin(1, Crossfade::PanFade));
  EXPECT_TRUE(fade.running());
  EXPECT_TRUE(host.ticking);
  EXPECT_FALSE(host.displayMode);
  EXPECT_TRUE(positions.empty());  // a pan fade has no jump
  host.seconds = 33;
  fade.tick();
  EXPECT_EQ(clock.waits.size(), 134u);  // 400 units in steps of 3
  EXPECT_EQ(clock.waits.front(), 10);   // twice the step time of speed 5
  EXPECT_EQ(decks.crossfader(), -200);
  EXPECT_EQ(decks.volume(2), 0);     // deck 1 full
  EXPECT_EQ(decks.volume(3), 2000);  // deck 2 at -40 dB
  EXPECT_EQ(host.logged, (std::vector<Logged>{{seFadeStarted, 30, 2, Crossfade::PanFade},
                                              {seFadeEnded, 33, 2, Crossfade::PanFade}}));
  EXPECT_FALSE(fade.running());
  EXPECT_FALSE(host.ticking);
  EXPECT_TRUE(host.displayMode);
}

TEST_F(CrossfadeTest, PartFadeJumpsBeforeItFades) {
  struct Row {
    int start, direction;
    std::vector<int> jump;
  };
  const Row rows[] = {
      {200, 1, {150, 100, 50, 0, -1}},
      {-200, 2, {-150, -100, -50, 0, 1}},
      {-100, 1, {-1}},  // already on the incoming side: straight to the resting point
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start);
    fade.moveTo(r.start);
    fade.setDirection(r.direction);
    positions.clear();
    host.throttles.clear();
    ASSERT_TRUE(fade.begin(r.direction, Crossfade::PartFade));
    EXPECT_EQ(positions, r.jump);
    EXPECT_EQ(host.throttles, (std::vector<bool>{true, false}));
    EXPECT_EQ(fade.startValue(), r.start);
    EXPECT_EQ(decks.volume(r.direction == 1 ? 2 : 3), 0);  // the incoming deck at full volume
    positions.clear();
    fade.tick();
    EXPECT_EQ(positions.size(), 67u);  // 199 units in steps of 3
    EXPECT_EQ(positions.back(), r.direction == 1 ? -200 : 200);
  }
}

TEST_F(CrossfadeTest, CancelPutsTheCrossfaderBackAndIsClearedOnceActedOn) {
  deck2OnAir();
  fade.setDirection(1);
  ASSERT_TRUE(fade.begin(1, Crossfade::PanFade));
  clock.onWait = [&] {
    if (clock.waits.size() == 20) fade.requestCancel();
  };
  fade.tick();
  EXPECT_EQ(decks.crossfader(), 200);
  EXPECT_EQ(decks.volume(2), 2000);
  EXPECT_EQ(decks.volume(3), 0);
  EXPECT_FALSE(fade.cancelRequested());
  EXPECT_EQ(host.logged.size(), 2u);  // a cancelled fade is logged too
  // Nothing is mixed now: a late cancel is ignored.
  clock.onWait = nullptr;
  fade.requestCancel();
  EXPECT_FALSE(fade.cancelRequested());
  // A cancel while a mix action runs stops the fade before it starts.
  {
    Crossfade::Action action(fade);
    fade.requestCancel();
  }
  EXPECT_TRUE(fade.cancelRequested());
  EXPECT_FALSE(fade.begin(1, Crossfade::PanFade));
  EXPECT_FALSE(fade.cancelRequested());
  EXPECT_FALSE(fade.running());
  EXPECT_EQ(decks.crossfader(), 200);
}

TEST_F(CrossfadeTest, AFadeStopsWhereItIsWhenTheProgramEnds) {
  deck2OnAir();
  fade.setDirection(1);
  ASSERT_TRUE(fade.begin(1, Crossfade::PanFade));
  clock.onWait = [&] { clock.ending = clock.waits.size() == 10; };
  fade.tick();
  EXPECT_EQ(decks.crossfader(), 200 - 9 * 3);
  EXPECT_FALSE(fade.running());
  EXPECT_FALSE(host.ticking);
}

TEST_F(CrossfadeTest, DubRestsJustOnItsDeckAndIsLoggedFromOneSecond) {
  deck2OnAir();
  host.seconds = 10;
  fade.markDubStart();
  fade.dubSlide(2);
  EXPECT_EQ(positions, (std::vector<int>{170, 140, 110, 80, 50, 20, -1}));
  EXPECT_EQ(fade.kind(), Crossfade::Dub);
  EXPECT_EQ(decks.volume(2), 0);
  EXPECT_EQ(decks.volume(3), 10);  // practically full
  host.seconds = 10.9;
  fade.logDub(2);
  EXPECT_TRUE(host.logged.empty());
  host.seconds = 11;
  fade.logDub(2);
  EXPECT_EQ(host.logged,
            (std::vector<Logged>{{seDubStarted, 10, 2, tkDub}, {seDubEnded, 11, 2, tkDub}}));
  // Automatic play logs nothing.
  host.logged.clear();
  gAutoPlayOn = true;
  fade.logDub(2);
  gAutoPlayOn = false;
  EXPECT_TRUE(host.logged.empty());
}

}  // namespace
}  // namespace tarvo
