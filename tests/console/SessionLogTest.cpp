#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "console/Session.h"
#include "console/SessionLog.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"

namespace tarvo {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearTrackTable();
    growTrackTable(2);
    gTrackName[1] = "the artist - a title";
    gTrackName[2] = "Other - Track";
  }
  void TearDown() override {
    if (isLoaded<Session>()) unload(form<Session>());
    flushDeferredDeletes();
  }

  // An event as the console reports it: the fade speed slider and the deck's length as they
  // stand now (deck 2 is deck 1, any other deck is deck 2).
  void logEvent(int code, SessionTime time, int deck, long long trackId, int kind, int position) {
    SessionEvent e;
    e.code = code;
    e.time = time;
    e.deck = deck;
    e.trackId = trackId;
    e.kind = kind;
    e.position = position;
    e.fadeSpeed = fadeSlider;
    e.deckLength = deck == 2 ? deck1Length : deck2Length;
    log.log(e);
  }

  ListItemCollection rows() { return form<Session>().ListView1->ListItems(); }
  QString label() { return form<Session>().Label1->Caption(); }
  QStringList columns(int index) {
    ListItem* item = rows().Item(index);
    QStringList out{item->Text()};
    for (int c = 1; c <= 10; ++c) out << item->SubItems(c);
    return out;
  }

  test::ScriptedDialogs dialogs;
  SessionLog log;
  int fadeSlider = 25;
  double deck1Length = 245.9;
  double deck2Length = 180.2;
};

TEST_F(SessionLogTest, SessionListColumns) {
  const QStringList headers = {"Description", "Time ", "Track Id", "Deck", "Fade Type", "Arguments",
                               "fade",        "Speed", "Data1",    "Pos",  "length"};
  const int widths[] = {3500, 1000, 800, 600, 1000, 0, 0, 700, 0, 700, 0};
  auto h = form<Session>().ListView1->ColumnHeaders();
  ASSERT_EQ(h.Count(), 11);
  for (int c = 1; c <= 11; ++c) {
    EXPECT_EQ(h.Item(c).Text(), headers[c - 1]);
    EXPECT_NEAR(h.Item(c).Width(), widths[c - 1], 15) << c;
  }
  EXPECT_FALSE(form<Session>().isVisible());  // loaded hidden
}

// Every event code writes the columns its row calls for.
struct CodeCase {
  int code;
  int deck;
  int kind;
  int position;
  QStringList
      expected;  // description, time, id, deck, fade type, args, fade, speed, code, pos, length
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << "code " << c.code; }

class SessionEventColumns : public SessionLogTest,
                            public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SessionEventColumns, RowAsLogged) {
  const CodeCase& c = GetParam();
  logEvent(c.code, minutes(12) + seconds(34) + milliseconds(999), c.deck, 1, c.kind, c.position);
  ASSERT_EQ(rows().Count(), 1);
  EXPECT_EQ(columns(1), c.expected);
  EXPECT_EQ(label(), "Listed Element 1 Of 200");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SessionEventColumns,
    ::testing::Values(
        // A load logs the stored track name, not a proper-cased title.
        CodeCase{
            1,
            2,
            0,
            -1,
            {"the artist - a title", "00:12:34", "1", "1", "N/A", "", "0", "-1", "1", "-1", "245"}},
        CodeCase{3,
                 3,
                 0,
                 -1,
                 {"Track Started", "00:12:34", "1", "2", "N/A", "", "0", "-1", "3", "-1", "180"}},
        CodeCase{5,
                 2,
                 1,
                 -1,
                 {"Dub Started", "00:12:34", "1", "1", "Dub", "", "1", "-1", "5", "-1", "245"}},
        CodeCase{7,
                 2,
                 1,
                 -1,
                 {"Dub Ended", "00:12:34", "1", "1", "Dub", "", "1", "-1", "7", "-1", "245"}},
        CodeCase{9,
                 3,
                 2,
                 -1,
                 {"Fade Started", "00:12:34", "1", "2", "Part", "", "2", "25", "9", "-1", "180"}},
        CodeCase{11,
                 3,
                 3,
                 -1,
                 {"Fade Ended", "00:12:34", "1", "2", "Pan", "", "3", "25", "11", "-1", "180"}},
        CodeCase{13,
                 2,
                 0,
                 -1,
                 {"Track Stopped", "00:12:34", "1", "1", "N/A", "", "0", "-1", "13", "-1", "245"}},
        CodeCase{15,
                 2,
                 0,
                 61,
                 {"Track Position Changed", "00:12:34", "1", "1", "N/A", "", "0", "-1", "15", "61",
                  "245"}},
        CodeCase{17,
                 3,
                 0,
                 90,
                 {"Track Position Changed", "00:12:34", "1", "2", "N/A", "", "0", "-1", "17", "90",
                  "180"}},
        CodeCase{19,
                 2,
                 0,
                 246,
                 {"End Of Track Reached", "00:12:34", "1", "1", "N/A", "", "0", "-1", "19", "246",
                  "245"}},
        // A code outside the table, and a kind outside 0..3.
        CodeCase{
            23, 2, 7, -1, {"", "00:12:34", "1", "1", "N/A", "", "7", "-1", "23", "-1", "245"}}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(SessionLogTest, FadeSpeedIsFiftyMinusTheSliderAtLeastOne) {
  fadeSlider = 45;
  logEvent(seFadeStarted, seconds(1), 2, 1, tkPartFade, -1);
  fadeSlider = 60;
  logEvent(seFadeEnded, seconds(2), 2, 1, tkPartFade, -1);
  fadeSlider = 49;
  logEvent(seFadeEnded, seconds(3), 2, 1, tkPartFade, -1);
  EXPECT_EQ(rows().Item(1)->SubItems(scSpeed), "5");
  EXPECT_EQ(rows().Item(2)->SubItems(scSpeed), "1");
  EXPECT_EQ(rows().Item(3)->SubItems(scSpeed), "1");
}

TEST_F(SessionLogTest, EndRowMovesTheTimeOfAnInterveningRow) {
  // A dub whose end follows its start keeps both times.
  logEvent(seDubStarted, seconds(10), 2, 1, tkDub, -1);
  logEvent(seDubEnded, seconds(12), 2, 1, tkDub, -1);
  EXPECT_EQ(rows().Item(1)->SubItems(scTime), "00:00:10");
  EXPECT_EQ(rows().Item(2)->SubItems(scTime), "00:00:12");
  // Another event between a fade's start and end takes the end's time.
  logEvent(seFadeStarted, seconds(20), 3, 2, tkPanFade, -1);
  logEvent(seEndOfTrack, seconds(21), 2, 1, tkNone, 246);
  logEvent(seFadeEnded, seconds(25), 3, 2, tkPanFade, -1);
  EXPECT_EQ(rows().Item(3)->SubItems(scTime), "00:00:20");
  EXPECT_EQ(rows().Item(4)->SubItems(scTime), "00:00:25");
  EXPECT_EQ(rows().Item(5)->SubItems(scTime), "00:00:25");
}

TEST_F(SessionLogTest, HoldsAtMostTwoHundredRows) {
  for (int i = 1; i <= kSessionListCap; ++i) logEvent(seTrackStarted, seconds(i), 2, 1, tkNone, -1);
  ASSERT_EQ(rows().Count(), 200);
  EXPECT_EQ(label(), "Listed Element 200 Of 200");
  logEvent(seTrackStopped, seconds(500), 3, 2, tkNone, -1);
  ASSERT_EQ(rows().Count(), 200);
  EXPECT_EQ(rows().Item(1)->SubItems(scTime), "00:00:02");  // the oldest row went
  EXPECT_EQ(rows().Item(200)->Text(), "Track Stopped");     // the newest is last
  EXPECT_EQ(label(), "Listed Element 200 Of 200");
  // After the session list's own clear the count starts again.
  rows().Clear();
  logEvent(seTrackStarted, seconds(501), 2, 1, tkNone, -1);
  EXPECT_EQ(label(), "Listed Element 1 Of 200");
}

// A load whose id names no live track of the library (a sound bite, an id beyond the table, a
// removed track) is named by the deck's file, with no message; a live track by its stored name.
TEST_F(SessionLogTest, ALoadTheLibraryDoesNotHoldIsNamedByItsFile) {
  growTrackTable(3);
  gTrackName[3] = "removed - track";
  blankTrackEntry(3);
  const std::pair<long long, const char*> loads[] = {{0, "Quick Jingle"},
                                                     {7, "beyond - table"},
                                                     {3, "removed - track"},
                                                     {1, "the artist - a title"}};
  for (const auto& [id, shown] : loads) {
    SessionEvent e;
    e.code = seLoad;
    e.deck = 2;
    e.trackId = id;
    e.fileName = id == 1 ? QStringLiteral("The Artist - A Title") : QString::fromLatin1(shown);
    log.log(e);
    EXPECT_EQ(columns(rows().Count()).mid(0, 3),
              (QStringList{shown, "00:00:00", QString::number(id)}));
  }
  EXPECT_EQ(rows().Count(), 4);
}

TEST_F(SessionLogTest, ClosingTheWindowOnlyHidesIt) {
  Session& s = form<Session>();
  s.Show();
  s.close();
  EXPECT_TRUE(isLoaded<Session>());
  EXPECT_FALSE(s.isVisible());
  logEvent(seTrackStarted, seconds(1), 2, 1, tkNone, -1);
  EXPECT_EQ(rows().Count(), 1);
}

TEST(SessionTimeText, WholeSecondsOfTheSessionClock) {
  EXPECT_EQ(SessionTimeText(milliseconds(0)), "00:00:00");
  EXPECT_EQ(SessionTimeText(milliseconds(999)), "00:00:00");
  EXPECT_EQ(SessionTimeText(hours(5) + minutes(7) + seconds(9)), "05:07:09");
  EXPECT_EQ(SessionTimeText(hours(23) + minutes(59) + seconds(59)), "23:59:59");
  // Past a full day the hours go on counting, so a long session keeps its order.
  EXPECT_EQ(SessionTimeText(hours(24) + seconds(5)), "24:00:05");
  EXPECT_EQ(SessionTimeText(hours(125) + seconds(1)), "125:00:01");
  EXPECT_EQ(SessionTimeText(milliseconds(-5)), "00:00:00");
}

TEST(ConsoleClock, CountsFromItsStart) {
  ConsoleClock clock;
  const SessionTime a = clock.elapsed();
  const SessionTime b = clock.elapsed();
  EXPECT_GE(a.count(), 0);
  EXPECT_GE(b, a);  // monotonic: never goes back
}

// A settings disk that refuses the session list's place on the screen: Close closes it all the
// same, and the DJ is told once, in a message that waits for nobody.
TEST_F(SessionLogTest, CloseClosesTheListWhenItsSettingsCannotBeSaved) {
  Session& session = form<Session>();
  session.Show();
  QTest::mouseClick(session.Command1, Qt::LeftButton);  // a save that works first
  test::settingsWritten();
  for (int close = 0; close < 2; ++close) {
    session.Show();
    FailNextSaveStep(SaveStep::Write, EIO);
    QTest::mouseClick(session.Command1, Qt::LeftButton);
    EXPECT_FALSE(session.isVisible());  // at once: the save does not wait for the disk
    test::settingsWritten();
    ClearSaveFault();
  }
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices().first().contains("The settings of the Session List window"));
  EXPECT_TRUE(dialogs.notices().first().contains(settingsFilePath()));
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

}  // namespace
}  // namespace tarvo
