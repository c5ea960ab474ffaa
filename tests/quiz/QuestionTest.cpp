/*
 * Checks how a quiz question is made, from the facts known about a track to the finished text and
 * answer, and where in a track a snippet is played. Album, chart and year flags give a combination
 * number, the combination and a random draw give a question type, and the type picks the wording.
 * GetQuestion runs this chain on a TrackPool and stores the result in a QuizRun. ScriptedRandom
 * supplies the draws, so each expected value can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <set>

#include "quiz/QuestionGenerator.h"
#include "quiz/QuizRandom.h"
#include "quiz/QuizRecords.h"
#include "quiz/QuizTrackTable.h"
#include "quiz/SnippetSpan.h"
#include "quiz/TrackPool.h"

namespace tarvo {
namespace {

// Random numbers that walk [0, 1) in fine steps, so every list entry a rule can reach comes up.
std::vector<double> sweep() {
  // Steps of 0.01 reach any list slot at least that wide. The extra 0.999999 is a draw just below
  // 1, where an index worked out from it would first run past the end.
  std::vector<double> values;
  for (int i = 0; i < 100; ++i) values.push_back(i / 100.0);
  values.push_back(0.999999);
  return values;
}

TEST(QuizQuestions, EachCombinationReachesItsTypesAndNeverTheLastEntry) {
  const struct {
    bool album, chart, year;
    int combination;
    std::set<int> types;
  } cases[] = {
      {false, false, false, 0, {0}},        {true, true, true, 1, {1, 2, 3, 4, 5, 6}},
      {true, false, true, 2, {5}},          {true, true, false, 3, {5}},
      {false, true, true, 4, {1, 3, 4, 5}}, {false, true, false, 5, {3}},
      {true, false, false, 6, {6}},         {false, false, true, 7, {7}},
  };
  for (const auto& c : cases) {
    PoolTrack track;
    track.hasAlbum = c.album;
    track.hasChartPos = c.chart;
    track.hasYear = c.year;
    EXPECT_EQ(FactCombination(track), c.combination);
    // One scripted value is provided for each pick in the loop below.
    ScriptedRandom random(sweep());
    std::set<int> seen;
    for (size_t i = 0; i < sweep().size(); ++i)
      seen.insert(PickQuestionType(c.combination, random));
    // Comparing whole sets fails on a type that should not come up as well as on one that is
    // missing.
    EXPECT_EQ(seen, c.types) << "combination " << c.combination;
  }
}

TEST(QuizQuestions, ChartCategories) {
  // Positions are text, so zero, negative, non-numeric and overflowing values all have to land in
  // the general category instead of a top one. The bounds are inclusive: 10 is still Top 10 and 20
  // still Top 20.
  const struct {
    const char* position;
    const char* category;
  } cases[] = {{"3", "Top 5 Hit"},
               {"1", "Top 5 Hit"},
               {"10", "Top 10 Hit"},
               {"12", "Top 20 Hit"},
               {"20", "Top 20 Hit"},
               {"45", "Chart Entry"},
               {"?", "Chart Entry"},
               {"0", "Chart Entry"},
               {"", "Chart Entry"},
               {"-3", "Chart Entry"},
               {"99999999999999999999", "Chart Entry"}};
  for (const auto& c : cases) EXPECT_EQ(ChartCategory(c.position), c.category) << c.position;
}

TEST(QuizQuestions, TemplateTextsAndAnswers) {
  test::QuizTrackTable table;
  const int id = table.add("Band - Song", "Rock", "Band", "Album X", "1999-Jan", "10");
  // Only the id, artist and album are set here, so the title, date and chart position in the texts
  // have to come from the track table by that id.
  PoolTrack track;
  track.trackId = id;
  track.artist = "Band";
  track.album = "Album X";
  const struct {
    int type;
    const char* text;
    const char* answer;
  } cases[] = {
      {0, "Which Artist had a Chart Entry With Song ? (Question May Have Multiple Answers!)",
       "Band"},
      {1, "In The year 1999-Jan, 'Band' Released a Single which Reached 10 What was it called ?",
       "Song"},
      {2, "Which Artist/Band Released An Album called 'Album X' in the year 1999-Jan ?", "Band"},
      {3, "Band Had A Top 10 Hit With 'Song' What was it's highest chart position ?", "10"},
      {4, "Who Had a Top 10 Hit in 1999-Jan With 'Song' ?", "Band"},
      {5, "'Song' Was A Top 10 Hit Hit for Which Artist/Band ?", "Band"},
      {6, "Who released An Album Called 'Album X' From Where the Single 'Song' Was Taken ?",
       "Band"},
      {7, "In Which Year Did Artist/Band 'Band' Chart With 'Song' ?", "1999-Jan"},
  };
  for (const auto& c : cases) {
    // The type is passed in directly, so the has-flags of the track, left unset here, play no
    // part.
    const GeneratedQuestion q = QuestionOfType(c.type, id, track);
    EXPECT_EQ(q.text, c.text) << c.type;
    EXPECT_EQ(q.answer, c.answer) << c.type;
  }
}

TEST(QuizQuestions, GetQuestionUsesTheTrackOnceAndStoresTextAnswerAndRecord) {
  test::QuizTrackTable table;
  table.add("A - One", "Rock", "A");
  table.add("B - Two", "Rock", "B", "Alb", "2001", "?");  // album and year: always type 5
  TrackPool pool;
  pool.BuildTrackPool({"Rock"});
  QuizRun run;
  run.Format(3);
  run.setCurrentElement(2);
  // With two tracks in the pool, 0.7 * 2 = 1.4 falls in the second one.
  ScriptedRandom random({0.7, 0.5});  // position 2, then the type
  const auto text = GetQuestion(pool, run, random);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "Question (Element 2 Of 3)\r\n'Two' Was A Chart Entry Hit for Which Artist/Band ?");
  EXPECT_EQ(run.text(2), *text);
  EXPECT_EQ(run.answer(2), "B");
  EXPECT_EQ(run.record(2), "Q");
  // The pool records the track id as used, which is what keeps the next call from asking about the
  // same track.
  EXPECT_EQ(pool.used(), (std::vector<int>{2}));
  // The other track next, then nothing left: the element changes nothing.
  run.setCurrentElement(3);
  // Only one track is left, so the draw cannot change which one is taken.
  ASSERT_TRUE(GetQuestion(pool, run, random));
  EXPECT_EQ(run.answer(3), "A");
  run.setCurrentElement(1);
  EXPECT_FALSE(GetQuestion(pool, run, random));
  EXPECT_EQ(run.text(1), "");
}

TEST(QuizSnippetSpan, EveryModeForALongTrack) {
  // D = 200, L = 15
  EXPECT_EQ(ComputeSnippetSpan(kStartOfTracks, 200, 15, 0.5).start, 0);
  // The snippet ends at the middle of the track: 200 / 2 - 15 = 85, up to 100.
  const SnippetSpan middle = ComputeSnippetSpan(kMiddleOfTracks, 200, 15, 0.5);
  EXPECT_EQ(middle.start, 85);
  EXPECT_EQ(middle.end, 100);
  // Three seconds stay free at the end: 200 - 15 - 3 = 182, up to 197.
  const SnippetSpan end = ComputeSnippetSpan(kEndOfTracks, 200, 15, 0.5);
  EXPECT_EQ(end.start, 182);
  EXPECT_EQ(end.end, 197);
  // The draw scales the whole duration, 0.5 * 200 = 100, and the start is then capped; 0.95 gives
  // 190, which becomes 182.
  EXPECT_EQ(ComputeSnippetSpan(kRandomPositions, 200, 15, 0.5).start, 100);
  EXPECT_EQ(ComputeSnippetSpan(kRandomPositions, 200, 15, 0.0).start, 0);
  EXPECT_EQ(ComputeSnippetSpan(kRandomPositions, 200, 15, 0.9).end, 195);
  for (double r : {0.95, 0.999999}) {
    const SnippetSpan s = ComputeSnippetSpan(kRandomPositions, 200, 15, r);
    EXPECT_EQ(s.start, 182) << r;  // never later than 3 s before the end
    EXPECT_EQ(s.end, 197) << r;
  }
  // The duration is taken to the nearest second, a half to the even neighbour; D / 2 - L too.
  EXPECT_EQ(ComputeSnippetSpan(kEndOfTracks, 200.4, 15, 0).start, 182);
  EXPECT_EQ(ComputeSnippetSpan(kEndOfTracks, 200.5, 15, 0).start, 182);
  EXPECT_EQ(ComputeSnippetSpan(kMiddleOfTracks, 201, 15, 0).start, 86);  // 85.5 -> 86
  EXPECT_EQ(ComputeSnippetSpan(kMiddleOfTracks, 203, 15, 0).start, 86);  // 86.5 -> 86
}

TEST(QuizSnippetSpan, ShortTracksPlayFromTheStart) {
  for (int mode = 1; mode <= 4; ++mode) {
    for (double r : {0.0, 0.5, 0.99}) {
      // 17 - 15 - 3 is below zero, so there is no room for the end margin and each mode falls back
      // to the start.
      const SnippetSpan nearLength = ComputeSnippetSpan(mode, 17, 15, r);  // D = L + 2
      EXPECT_EQ(nearLength.start, 0) << mode;
      EXPECT_EQ(nearLength.end, 15) << mode;
      // The span keeps its full length of 15 even though the track has only 9 seconds.
      const SnippetSpan shorter = ComputeSnippetSpan(mode, 9, 15, r);  // D < L
      EXPECT_EQ(shorter.start, 0) << mode;
      EXPECT_EQ(shorter.end, 15) << mode;
    }
  }
  EXPECT_EQ(ComputeSnippetSpan(kRandomPositions, -1, 5, 0.5).start, 0);  // unknown duration
  ScriptedRandom random({0.25});
  // This overload draws the number itself: 0.25 * 200 = 50.
  EXPECT_EQ(ComputeSnippetSpan(kRandomPositions, 200, 15, random).start, 50);
}

}  // namespace
}  // namespace tarvo
