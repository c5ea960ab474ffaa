/*
 * Exercises the quiz's track pool first, then the text rules and run state that work with it. The
 * pool tests fill a small track table, build a pool from genre names and read it back by position;
 * positions count from 1 and are not track ids. A draw only proposes a position, and it stays
 * drawable until the caller marks it used. The remaining tests fix the exact strings for titles,
 * records and element texts, what the record parser accepts, and how a run's lists are sized and
 * replaced.
 */
#include <gtest/gtest.h>

#include <set>

#include "quiz/QuizRandom.h"
#include "quiz/QuizRecords.h"
#include "quiz/QuizTrackTable.h"
#include "quiz/TrackPool.h"

namespace tarvo {
namespace {

using test::QuizTrackTable;

class TrackPoolTest : public ::testing::Test {
 protected:
  // The tracks differ on purpose: genre letter case, two genres in one entry, an empty artist, and
  // known against unknown album, date and chart position. BuildTrackPool is not handed the table,
  // so the tracks must be added before a test builds its pool.
  void SetUp() override {
    rock1 = table.add("Band - One", "Rock", "Band", "First Album", "1999-Jan", "3");
    pop1 = table.add("Singer - Two", "pop", "Singer");
    both = table.add("Duo - Three", "POP,Rock", "Duo,Guest", "Live", "0000-xxx", "0");
    noArtist = table.add("Nobody - Four", "Rock", "");
    jazz = table.add("Trio - Five", "Jazz", "Trio", "", "0000", "");
    rock2 = table.add("Other - Six", "Rock,Pop", "Other", "", "", "?");
  }
  QuizTrackTable table;
  int rock1, pop1, both, noArtist, jazz, rock2;
};

// Lists the track ids in pool order. The loop runs from 1 up to and including count(), because
// at() takes positions counted from 1.
std::vector<int> idsOf(const TrackPool& pool) {
  std::vector<int> ids;
  for (int p = 1; p <= pool.count(); ++p) ids.push_back(pool.at(p).trackId);
  return ids;
}

TEST_F(TrackPoolTest, BuildsInGenreOrderOnceEachWithoutCaseAndWithoutArtistlessTracks) {
  TrackPool pool;
  std::vector<int> counts;
  std::vector<int> rows;
  TrackPool::BuildHooks hooks;
  hooks.trackAdded = [&](int n) { counts.push_back(n); };
  hooks.genreStarted = [&](int row) { rows.push_back(row); };
  ASSERT_TRUE(pool.BuildTrackPool({"Pop", "rock"}, hooks));
  // Pop first in ascending ids (the lower-case "pop" and the "POP" entry match), then the Rock
  // tracks not in yet; the track without an artist never enters.
  EXPECT_EQ(idsOf(pool), (std::vector<int>{pop1, both, rock2, rock1}));
  // The hook gets the total with the new track already counted, so four tracks report 1 to 4.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
  // These are zero-based rows of the genre list passed in: 0 for "Pop", 1 for "rock".
  EXPECT_EQ(rows, (std::vector<int>{0, 1}));
}

TEST_F(TrackPoolTest, FactsOfEachPoolTrack) {
  TrackPool pool;
  // The positions used below follow from this order: Rock gives rock1, both and rock2 (1 to 3),
  // Pop adds only pop1 (4), Jazz adds jazz (5).
  pool.BuildTrackPool({"Rock", "Pop", "Jazz"});
  ASSERT_EQ(pool.count(), 5);
  const PoolTrack& first = pool.at(1);  // Band - One
  EXPECT_EQ(first.artist, "Band");
  EXPECT_EQ(first.album, "First Album");
  EXPECT_TRUE(first.hasAlbum && first.hasChartPos && first.hasYear);
  const PoolTrack& duo = pool.at(2);  // "0000-xxx" and "0" count as known
  EXPECT_EQ(duo.artist, "Duo");
  EXPECT_TRUE(duo.hasChartPos);
  EXPECT_TRUE(duo.hasYear);
  const PoolTrack& other = pool.at(3);  // "" and "?"
  EXPECT_FALSE(other.hasAlbum || other.hasChartPos || other.hasYear);
  EXPECT_EQ(other.album, "");
  const PoolTrack& trio = pool.at(5);  // "0000" is unknown
  EXPECT_EQ(trio.trackId, jazz);
  EXPECT_FALSE(trio.hasYear);
}

TEST_F(TrackPoolTest, StopKeepsWhatWasCollectedAndEmptiesTheUsedList) {
  TrackPool pool;
  pool.BuildTrackPool({"Rock"});
  // Leaves a mark behind, so that the empty used list at the end proves the second build cleared
  // it.
  pool.markUsed(1);
  int asked = 0;
  TrackPool::BuildHooks hooks;
  // Asked once per track id: false for ids 1 and 2, true for the third. It is true that one time
  // only, so a build that asked again and went on would collect more tracks.
  hooks.stopRequested = [&] { return ++asked == 3; };  // before the third track id
  EXPECT_FALSE(pool.BuildTrackPool({"Rock"}, hooks));
  EXPECT_EQ(idsOf(pool), (std::vector<int>{rock1}));  // id 2 is pop only
  EXPECT_TRUE(pool.used().empty());
}

TEST_F(TrackPoolTest, DrawNeverRepeatsAndEndsWhenTheUsedListHoldsEveryPosition) {
  TrackPool pool;
  pool.BuildTrackPool({"Rock", "Pop", "Jazz"});
  // A generator stuck on one value still gets every position, then nothing.
  ScriptedRandom stuck({0.0});
  std::set<int> seen;
  for (int i = 0; i < pool.count(); ++i) {
    const auto p = pool.Draw(stuck);
    ASSERT_TRUE(p);
    EXPECT_TRUE(seen.insert(*p).second);
    // Draw does not record its result. Without this mark the stuck generator would yield the same
    // position again.
    pool.markUsed(*p);
  }
  EXPECT_FALSE(pool.Draw(stuck));
  // A chain's positions given back become drawable again; the rest keep their order.
  const std::vector<int> before = pool.used();
  // Takes positions, not indexes into the used list. Of the five used, the second and fourth
  // leave.
  pool.releaseUsed({before[1], before[3]});
  EXPECT_EQ(pool.used(), (std::vector<int>{before[0], before[2], before[4]}));
  ClockSeededRandom random(7);
  for (int i = 0; i < 50; ++i) {
    const auto p = pool.Draw(random);
    ASSERT_TRUE(p);
    EXPECT_TRUE(*p == before[1] || *p == before[3]);
  }
}

TEST_F(TrackPoolTest, DrawIsUniformOverThePool) {
  TrackPool pool;
  pool.BuildTrackPool({"Rock", "Pop", "Jazz"});
  // floor(r x 5) + 1 for r in [0, 1)
  ScriptedRandom random({0.0, 0.19999, 0.2, 0.99999});
  // With nothing marked, a position may come twice: 0.19999 x 5 is 0.99995, which floors to 0 and
  // gives 1, while 0.2 x 5 reaches 1 and gives 2.
  EXPECT_EQ(*pool.Draw(random), 1);
  EXPECT_EQ(*pool.Draw(random), 1);
  EXPECT_EQ(*pool.Draw(random), 2);
  EXPECT_EQ(*pool.Draw(random), 5);
}

TEST(QuizTitleRule, TextAfterTheFirstSpacedHyphen) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"Band - Song", "Song"}, {"Song", "Song"},     {"X-Ray - Song", "Song"},
      {"A - B - C", "B - C"},  {"Band-Song", "ong"}, {"Band -", ""},
  };
  // A spaced hyphen wins over an earlier bare one, so "X-Ray - Song" gives "Song"; a name without
  // a hyphen is its own title.
  for (const auto& c : cases) EXPECT_EQ(TrackTitle(c.name), c.title) << c.name;
}

TEST(QuizRecordFormats, SnippetChainAndQuestionRecords) {
  EXPECT_EQ(FormatSnippetRecord({57, 93, 108, 1, 1}), "57,93,108,1,1");
  EXPECT_EQ(FormatSnippetRecord({3, 0, 15, 1.25, 0}), "3,0,15,1.25,0");
  const QString chain = FormatChainRecord({{1, 0, 5, 1, 0}, {2, 5, 10, 1, 0}, {3, 10, 15, 1, 0}});
  EXPECT_EQ(chain, "1,0,5,1,0:2,5,10,1,0:3,10,15,1,0");
  EXPECT_TRUE(IsQuestionRecord("Q"));
  EXPECT_TRUE(IsQuestionRecord("Qanything"));
  EXPECT_FALSE(IsQuestionRecord("1,0,5,1,1"));
  EXPECT_EQ(SnippetAnswer("Band", "Song"), "Band, Song");
  EXPECT_EQ(ChainMemberAnswer(1, "A", "x") + ":" + ChainMemberAnswer(2, "B", "y"),
            "(1) A, x:(2) B, y");
  EXPECT_EQ(QuestionElementText(2, 5, "Why ?"), "Question (Element 2 Of 5)\r\nWhy ?");
  EXPECT_EQ(SnippetElementText(1, 3),
            "Play Snippet (Element 1 Of 3)\r\nWho was the Artist And Track Just Played ?");
  EXPECT_EQ(ChainElementText(3, 3, 4),
            "Play Snippet String (Element 3 Of 3)\r\nWho Were the 4 Artists And Tracks Snippets "
            "Just Played ?");
}

TEST_F(TrackPoolTest, RecordsThatCannotBePlayedAreMarked) {
  const struct {
    const char* record;
    bool playable;
  } cases[] = {
      {"1,0,15,1,1", true},      {"0,0,15,1,1", false},   {"-1,0,15,1,1", false},
      {"99999,0,15,1,1", false}, {"abc,0,15,1,1", false}, {"1,50,40,1,1", false},
      {"1,-5,10,1,1", false},    {"1,5,5,1,1", false},    {"1,0,15,1", false},
      {"1,0,15,0,1", false},     {"1,0,15,nan,1", false},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseElementRecord(c.record);
    // An unplayable record still yields its one entry, only marked, whereas "Q" further down
    // yields none.
    ASSERT_EQ(parsed.size(), 1u) << c.record;
    EXPECT_EQ(parsed[0].playable, c.playable) << c.record;
  }
  const auto chain = ParseElementRecord("1,0,5,1,0:2,5,10,1,0:3,10,15,1,0");
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[2].record.trackId, 3);
  EXPECT_EQ(chain[2].record.start, 10);
  EXPECT_TRUE(ParseElementRecord("Q").empty());
  // The kind is the fifth field of the first member: 0 in a chain, 1 for a single snippet. A
  // record too short to have it gives no value.
  EXPECT_EQ(FirstSnippetKind("1,0,5,1,0:2,5,10,1,0"), 0);
  EXPECT_EQ(FirstSnippetKind("1,0,5,1,1"), 1);
  EXPECT_FALSE(FirstSnippetKind("1,0"));
}

TEST(QuizRunState, FormatEmptiesTheArraysAndReplaceKeepsTheCounts) {
  QuizRun run;
  run.Format(3);
  EXPECT_EQ(run.elementCount(), 3);
  EXPECT_EQ(run.currentElement(), 1);
  // Three elements make four strings: slot 0 stays empty, so element n sits at index n.
  EXPECT_EQ(run.texts(), (QStringList{"", "", "", ""}));
  run.setText(2, "two");
  run.setText(4, "outside");  // ignored
  EXPECT_EQ(run.text(2), "two");
  EXPECT_EQ(run.text(4), "");
  run.setCurrentElement(3);
  // The lists differ in length on purpose. Entries go in from slot 1, a missing answer becomes
  // empty and the record past element 3 is dropped.
  run.Replace({"a", "b"}, {"x"}, {"Q", "1,0,5,1,1", "extra"});
  EXPECT_EQ(run.storedCount(), 2);
  EXPECT_EQ(run.answers(), (QStringList{"", "x", ""}));
  EXPECT_EQ(run.records(), (QStringList{"", "Q", "1,0,5,1,1"}));
  EXPECT_EQ(run.elementCount(), 3);
  EXPECT_EQ(run.currentElement(), 3);
}

}  // namespace
}  // namespace tarvo
