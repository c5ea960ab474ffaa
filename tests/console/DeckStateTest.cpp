// The deck model without any widget: change reports, limits, and the position source.
#include <gtest/gtest.h>

#include <vector>

#include "console/DeckState.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

struct Change {
  int deck;
  unsigned fields;
  bool operator==(const Change&) const = default;
};

class DeckModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&decks, &DeckModel::deckChanged, [this](int deck, unsigned fields) {
      changes.push_back({deck, fields});
    });
    QObject::connect(&decks, &DeckModel::crossfaderChanged,
                     [this](int value) { crossfader.push_back(value); });
  }
  DeckModel decks;
  std::vector<Change> changes;
  std::vector<int> crossfader;
};

TEST_F(DeckModelTest, StartsEmptyAndReportsOnlyRealChanges) {
  for (int deck : {1, 2, 3}) {
    EXPECT_EQ(decks.status(deck), dsEmpty);
    EXPECT_EQ(decks.trackId(deck), -1);
    EXPECT_EQ(decks.title(deck), "Ready");
    EXPECT_EQ(decks.rate(deck), 10);
  }
  decks.setStatus(2, dsLoaded);
  decks.setStatus(2, dsLoaded);  // no change: no report
  decks.setTrackId(3, 7);
  decks.setTitle(3, "Ready");  // unchanged
  decks.setTimings(2, {"1,2,2", "3", "25", "1", "0"});
  decks.setRequestData(3, "From: Ann");
  EXPECT_TRUE(decks.deck(3).request());
  const std::vector<Change> expected{{2, DeckModel::fStatus},
                                     {3, DeckModel::fTrack},
                                     {2, DeckModel::fTimings},
                                     {3, DeckModel::fRequest}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(decks.status(3), dsEmpty);  // decks are independent
}

TEST_F(DeckModelTest, VolumeRateAndCrossfaderAreKeptWithinTheirRanges) {
  struct Case {
    int given, volume, rate, crossfader;
  };
  for (const Case c : {Case{-5, 0, 1, -5}, Case{2500, 2000, 20, 200}, Case{-300, 0, 1, -200},
                       Case{15, 15, 15, 15}}) {
    SCOPED_TRACE(c.given);
    decks.setVolume(2, c.given);
    decks.setRate(2, c.given);
    decks.setCrossfader(c.given);
    EXPECT_EQ(decks.volume(2), c.volume);
    EXPECT_EQ(decks.rate(2), c.rate);
    EXPECT_EQ(decks.crossfader(), c.crossfader);
  }
  // A value clamped to the one already held is no change.
  crossfader.clear();
  decks.setCrossfader(15);
  decks.setCrossfader(400);
  decks.setCrossfader(900);
  EXPECT_EQ(crossfader, std::vector<int>{200});
}

TEST_F(DeckModelTest, TheDuckHoldsTheDecksDownWithoutTouchingTheirOwnLevels) {
  decks.setVolume(1, 0);     // the sound-bite player is never ducked
  decks.setVolume(2, 300);   // louder than the duck: held down to it
  decks.setVolume(3, 1500);  // already quieter: left as it is
  changes.clear();
  decks.setDuck(1000);
  decks.setDuck(1000);  // no change: no report
  EXPECT_EQ(changes, (std::vector<Change>{{2, DeckModel::fVolume}, {3, DeckModel::fVolume}}));
  EXPECT_EQ(decks.audibleVolume(1), 0);
  EXPECT_EQ(decks.audibleVolume(2), 1000);
  EXPECT_EQ(decks.audibleVolume(3), 1500);
  EXPECT_EQ(decks.volume(2), 300);
  // A fade under the duck moves the decks' own levels; they play under the duck until it goes.
  decks.setVolume(2, 2000);
  decks.setVolume(3, 0);
  EXPECT_EQ(decks.audibleVolume(2), 2000);
  EXPECT_EQ(decks.audibleVolume(3), 1000);
  decks.setDuck(-50);
  EXPECT_EQ(decks.duck(), 0);
  EXPECT_EQ(decks.audibleVolume(2), 2000);
  EXPECT_EQ(decks.audibleVolume(3), 0);
}

TEST_F(DeckModelTest, DeckNumbersOutsideOneToThreeAreRefused) {
  for (int deck : {0, 4, -1}) {
    SCOPED_TRACE(deck);
    EXPECT_THROW(decks.status(deck), VbError);
    EXPECT_THROW(decks.setStatus(deck, dsPlaying), VbError);
    EXPECT_THROW(decks.refreshPosition(deck), VbError);
  }
  EXPECT_TRUE(changes.empty());
}

TEST_F(DeckModelTest, PositionComesFromTheDecksSource) {
  struct Source : PositionSource {
    double currentPosition() const override { return seconds; }
    double seconds = 0;
  } source;
  decks.setPosition(2, 4.5);
  EXPECT_EQ(decks.refreshPosition(2), 4.5);  // no source: what the model holds
  decks.setPositionSource(2, &source);
  source.seconds = 12.25;
  EXPECT_EQ(decks.refreshPosition(2), 12.25);
  EXPECT_EQ(decks.position(2), 12.25);
  EXPECT_EQ(decks.position(3), 0);  // the other deck has its own
  decks.setPositionSource(2, nullptr);
  source.seconds = 99;
  EXPECT_EQ(decks.refreshPosition(2), 12.25);
}

}  // namespace
}  // namespace tarvo
