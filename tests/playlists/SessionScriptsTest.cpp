/*
 * Checks how session rows turn into playlist arguments, first on hand-made rows and then on logged
 * ones. buildGroupScripts gives each load row a script of its track's events,
 * buildTransitionArguments gives it fade settings for a standard save, and checkSessionSelection
 * decides whether a selection may be saved at all. The last test joins the steps: events are
 * logged, copied from the list, built into scripts, written as a group playlist and loaded into a
 * PlayQueue, which must hold the same scripts.
 */
#include <gtest/gtest.h>

#include "PlaylistFixture.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/SessionLog.h"
#include "platform/forms/DoEvents.h"
#include "playlists/PlaylistLoader.h"
#include "playlists/PlaylistWriter.h"
#include "playlists/SessionScripts.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using std::chrono::seconds;

// A session row: code, time text, track id, deck, kind, speed, position, length; listed at `index`.
SessionRowValues row(int index, int code, const char* time, int id, int kind = 0, int speed = -1,
                     int pos = -1, int deck = 2, int length = 215) {
  SessionRowValues r;
  r.listIndex = index;
  // Columns follow the session list and not the parameter order: deck is a late parameter but
  // lands in column 3, as text. The expected scripts show it as a number again.
  r.columns = QStringList{code == 1 ? QStringLiteral("Track") : QStringLiteral("Event"),
                          QString::fromUtf8(time),
                          QString::number(id),
                          sessionDeckText(deck),  // as the session list shows it
                          "N/A",
                          "",
                          QString::number(kind),
                          QString::number(speed),
                          QString::number(code),
                          QString::number(pos),
                          QString::number(length)};
  return r;
}

TEST(SessionScripts, NumbersRunOnAcrossScriptsAndOrphansAreDropped) {
  // Load A, start A, (start of C, whose load is not selected), stop A, load B, start B.
  const SessionSelection rows{row(1, 1, "00:00:00", 57),
                              row(2, 3, "00:00:05", 57),
                              row(3, 3, "00:00:06", 9),
                              row(4, 13, "00:01:00", 57),
                              row(5, 1, "00:01:02", 58, 0, -1, -1, 3, 100),
                              row(6, 3, "00:01:03", 58, 0, -1, -1, 3, 100)};
  const SessionScripts built = buildGroupScripts(rows);
  EXPECT_EQ(built.error, "");
  // The result has one slot per selected row, in the same order, so slot 4 belongs to the fifth
  // row.
  ASSERT_EQ(built.arguments.size(), 6u);
  // The orphan start of track 9 uses up no number: the stop after it is event 3, and the next
  // script carries on with 4.
  EXPECT_EQ(built.arguments[0].value_or("none"),
            "1,00:00:00,57,2,0,-1,1,-1,215#2,00:00:05,57,2,0,-1,3,-1,215#"
            "3,00:01:00,57,2,0,-1,13,-1,215");
  EXPECT_EQ(built.arguments[4].value_or("none"),
            "4,00:01:02,58,3,0,-1,1,-1,100#5,00:01:03,58,3,0,-1,3,-1,100");
  // Rows that are not loads have no value at all, which is different from an empty script.
  for (size_t i : {1u, 2u, 3u, 5u}) EXPECT_FALSE(built.arguments[i].has_value()) << i;
}

TEST(SessionScripts, ASecondLoadOfATrackEndsItsFirstScript) {
  // The start in row 4 could match either load of track 7. It belongs to the second, because a new
  // load of the same track closes the script before it.
  const SessionSelection rows{row(1, 1, "00:00:00", 7), row(2, 3, "00:00:01", 7),
                              row(3, 1, "00:02:00", 7), row(4, 3, "00:02:01", 7),
                              row(5, 1, "00:03:00", 8)};
  const SessionScripts built = buildGroupScripts(rows);
  EXPECT_EQ(built.arguments[0].value_or(""),
            "1,00:00:00,7,2,0,-1,1,-1,215#2,00:00:01,7,2,0,-1,3,-1,215");
  EXPECT_EQ(built.arguments[2].value_or(""),
            "3,00:02:00,7,2,0,-1,1,-1,215#4,00:02:01,7,2,0,-1,3,-1,215");
  // The last row, a load, is a script of its own.
  EXPECT_EQ(built.arguments[4].value_or(""), "5,00:03:00,8,2,0,-1,1,-1,215");
}

TEST(SessionScripts, RowThatIsNoEventIsReported) {
  // An hour above 23 can occur in a long session, as 24:00:05 does in the round trip below, but 61
  // is no minute.
  const SessionSelection rows{row(1, 1, "00:00:00", 7), row(2, 3, "25:61:00", 7),
                              row(3, 1, "00:00:09", 8)};
  const SessionScripts built = buildGroupScripts(rows);
  EXPECT_TRUE(built.error.contains("row 2")) << built.error.toStdString();
  // The fallback "none" tells an empty script from a missing one: the load keeps its slot but its
  // script is blank. The next script still starts at 3, so the failed one has used up numbers 1
  // and 2.
  EXPECT_EQ(built.arguments[0].value_or("none"), "");
  EXPECT_EQ(built.arguments[2].value_or(""), "3,00:00:09,8,2,0,-1,1,-1,215");
}

TEST(SessionScripts, SelectionChecks) {
  const SessionSelection two{row(1, 1, "00:00:00", 1), row(2, 3, "00:00:01", 1)};
  EXPECT_EQ(checkSessionSelection(two, true), SessionSelectionProblem::TooFew);
  EXPECT_EQ(checkSessionSelection(two, false), SessionSelectionProblem::TooFew);
  const SessionSelection startFirst{row(1, 3, "00:00:00", 1), row(2, 1, "00:00:01", 1),
                                    row(3, 3, "00:00:02", 1)};
  EXPECT_EQ(checkSessionSelection(startFirst, true), SessionSelectionProblem::FirstNotLoad);
  // The gap lies between list rows 6 and 8. It shows only in the list index, as the five rows are
  // neighbours in the selection itself.
  const SessionSelection gap{row(3, 1, "00:00:00", 1), row(4, 3, "00:00:01", 1),
                             row(5, 9, "00:00:02", 1), row(6, 11, "00:00:03", 1),
                             row(8, 13, "00:00:04", 1)};
  EXPECT_EQ(checkSessionSelection(gap, true), SessionSelectionProblem::Gaps);
  EXPECT_EQ(checkSessionSelection(gap, false), SessionSelectionProblem::None);
  EXPECT_TRUE(sessionSelectionMessage(SessionSelectionProblem::Gaps)
                  .startsWith("Group Playlists Can Only Be Saved In Consecutive Blocks"));
}

TEST(SessionScripts, TransitionArgumentsFromTheFirstLaterFadeStart) {
  const SessionSelection rows{row(2, 1, "00:00:00", 4), row(5, 9, "00:00:10", 4, 3, 12),
                              row(9, 9, "00:00:20", 4, 2, 30), row(10, 1, "00:00:30", 5),
                              row(11, 1, "00:00:40", 4)};
  const auto args = buildTransitionArguments(rows, 3);
  // Track 4 has two fade starts after this load. The nearer one, kind 3 at speed 12, is used, and
  // the later one, kind 2 at speed 30, is ignored.
  EXPECT_EQ(args[0].value_or(""), "3,12,3");
  EXPECT_FALSE(args[3].has_value());  // track 5 was never faded
  // This is track 4 again, but both of its fades come before this load, so they do not count for
  // it.
  EXPECT_FALSE(args[4].has_value());
}

// Sets no save hook: the test calls the copying, building and writing functions itself and does
// not go through PlaySave.
class SessionRoundTrip : public test::PlaylistFixture {
 protected:
  void TearDown() override {
    if (isLoaded<Session>()) unload(form<Session>());
    flushDeferredDeletes();
    PlaylistFixture::TearDown();
  }
  void log(int code, int second, int deck, int id, int kind = 0, int position = -1) {
    SessionEvent e;
    e.code = code;
    e.time = seconds(second);
    e.deck = deck;
    e.trackId = id;
    e.kind = kind;
    e.position = position;
    e.fadeSpeed = 20;
    e.deckLength = gTrackDuration[id];
    sessionLog.LogSessionEvent(e);
  }
  SessionLog sessionLog;
};

TEST_F(SessionRoundTrip, GroupSaveLoadsBackTheSameScripts) {
  // The half is dropped on the way: a duration of 215.5 appears as 215 in the scripts.
  const int a = addTrack("Alpha - One", 215.5);
  const int b = addTrack("Beta - Two", 180);
  // Deck 1 plays A, fades to deck 2 with B, then A comes back on deck 1 (the same track twice);
  // the session runs past a day.
  log(seLoad, 0, 2, a);
  log(seTrackStarted, 5, 2, a);
  log(seLoad, 60, 3, b);
  log(seFadeStarted, 70, 3, b, tkPanFade);
  log(seFadeEnded, 75, 3, b, tkPanFade);
  log(seTrackStopped, 76, 2, a);
  log(seLoad, 86400 + 5, 2, a);
  log(seTrackStarted, 86400 + 6, 2, a);

  ListView& list = *form<Session>().ListView1;
  // With false the copy takes in all eight rows, although the test has selected none.
  const SessionSelection rows = copySessionRows(list, false);
  ASSERT_EQ(rows.size(), 8u);
  const SessionScripts built = buildGroupScripts(rows);
  ASSERT_EQ(built.error, "");
  // A's first script takes numbers 1 to 3 and B's takes 4 to 6, so the second load of A starts at
  // 7. Its time of 86405 seconds reads 24:00:05 and does not wrap to 00:00:05.
  EXPECT_EQ(built.arguments[6].value_or(""),
            QStringLiteral("7,24:00:05,%1,2,0,-1,1,-1,215#8,24:00:06,%1,2,0,-1,3,-1,215").arg(a));

  QStringList scripts;
  std::vector<PlaylistSaveRow> saveRows;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows without a script are events already held in some load's script, so they get no playlist
    // entry of their own.
    if (!built.arguments[i]) continue;
    scripts << *built.arguments[i];
    const int id = rows[i].trackId();
    saveRows.push_back({rows[i].column(0), gTrackPath[id], *built.arguments[i], {}});
  }
  ASSERT_EQ(scripts.size(), 3);
  const QString folder = playlistFolder("Gigs", savedPlaylistName("party", true));
  PlaylistWriteOptions group;
  group.group = true;
  ASSERT_FALSE(writePlaylistEntries(folder, saveRows, group).failed);
  // Both links to A can share the folder because the number is part of the file name.
  EXPECT_EQ(lnkinfo(folder + "/3~Alpha - One.lnk").target, gTrackPath[a]);

  test::ScriptedDialogs dialogs;
  PlayQueue queue;
  const auto result = loadPlaylist(queue, folder, "Party(Grp)");
  EXPECT_EQ(result.outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(queue.groupScripts(), scripts);
  // The queue lists a track once however often it was loaded, while groupScripts keeps all three
  // scripts in order.
  EXPECT_EQ(queue.count(), 2);  // A once, B once
  EXPECT_TRUE(queue.holdsGroupPlaylist());
  EXPECT_EQ(queue.listName(), "Party(Grp)");
  EXPECT_EQ(queue.entry(1).comment, "Grp");
  EXPECT_EQ(queue.entry(1).text, "Alpha - One");
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

}  // namespace
}  // namespace tarvo
