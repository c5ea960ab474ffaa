/*
 * Takes logged session events all the way to playlists on disk, through the real Session and
 * PlaySave forms. A test logs events, which become rows of the session list, selects rows and
 * presses Command2 for a group save or Command5 for a standard one. The selection is checked
 * first; an accepted one keeps just its load rows selected, fills in their arguments and opens
 * PlaySave, where a category and a name lead to the written folder. The forms, the save hook and
 * several globals are shared state, so the fixture sets them up and puts them back around each
 * test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/Session.h"
#include "console/SessionLog.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/SessionSave.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using std::chrono::seconds;

class SessionListTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    // Session reaches the save code through this static hook, so it has to be set before a test
    // presses a save button.
    Session::saveRowsHook = [](Session& s, bool group) { SaveSessionRows(s, group); };
    // The first category is blank and PlaySave's list leaves it out, so index 0 of List1 is Gigs.
    gPlaylistCategories = {QString(), "Gigs"};
    QDir(gPaths[1]).mkpath("Gigs");
    savedAccess = gDmanAccess;
    gDmanAccess = true;
    a = addTrack("Alpha - One", 215);
    b = addTrack("Beta - Two", 180);
  }
  void TearDown() override {
    // isLoaded is asked first because form<>() is also how the tests obtain a form that is not
    // open yet. The deferred deletes are flushed before the hook and the globals are reset, so
    // that no form lives on into the next test.
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    if (isLoaded<Session>()) unload(form<Session>());
    flushDeferredDeletes();
    Session::saveRowsHook = nullptr;
    gPlaylistCategories = {QString()};
    gDmanAccess = savedAccess;
    PlaylistFixture::TearDown();
  }
  // The fade speed of 40 goes into every event, yet load, start and stop rows show a speed of -1
  // in the saved script. A sound bite is logged with id 0 and its file name.
  void log(int code, int second, int deck, int id, int kind = 0, const QString& file = {}) {
    SessionEvent e;
    e.fileName = file;
    e.code = code;
    e.time = seconds(second);
    e.deck = deck;
    e.trackId = id;
    e.kind = kind;
    e.fadeSpeed = 40;
    e.deckLength = gTrackDuration[id];
    sessionLog.LogSessionEvent(e);
  }
  // A performance of eight rows: A on deck 1, B faded in on deck 2, A stopped.
  void perform() {
    // Deck numbers in events run one above the deck they mean: 2 is deck 1 and 3 is deck 2.
    log(seLoad, 0, 2, a);
    log(seTrackStarted, 2, 2, a);
    log(seLoad, 30, 3, b);
    log(seFadeStarted, 40, 3, b, tkPartFade);
    log(seFadeEnded, 44, 3, b, tkPartFade);
    log(seTrackStopped, 45, 2, a);
    log(seTrackStarted, 50, 2, a);
    log(seEndOfTrack, 60, 3, b);
  }
  Session& session() { return form<Session>(); }
  // Adds to the selection: rows chosen earlier stay selected until they are cleared one by one.
  // Rows count from 1.
  void select(std::initializer_list<int> rows) {
    for (int r : rows) session().ListView1->ListItems().Item(r)->setSelected(true);
  }
  bool selected(int r) { return session().ListView1->ListItems().Item(r)->Selected(); }

  SessionLog sessionLog;
  test::ScriptedDialogs dialogs;
  bool savedAccess = true;
  int a = 0, b = 0;
};

TEST_F(SessionListTest, SelectAllClearAndTheSaveButtons) {
  Session& s = session();
  s.Command3_Click();  // empty list: nothing
  EXPECT_EQ(s.Command3->Caption(), "Select All");
  s.Command4_Click();  // empty list: no question
  perform();
  // The rows were logged while the form already existed, so it is activated by hand before the
  // button states are read.
  s.Form_Activate();
  EXPECT_TRUE(s.Command2->isEnabled());
  EXPECT_TRUE(s.ListView1->MultiSelect());
  s.Command3_Click();
  EXPECT_EQ(s.Command3->Caption(), "Clear Selects");
  for (int r = 1; r <= 8; ++r) EXPECT_TRUE(selected(r));
  // Command3 is a toggle whose caption names what the next click will do, so this second click
  // clears the selection.
  s.Command3_Click();
  EXPECT_EQ(s.Command3->Caption(), "Select All");
  EXPECT_FALSE(s.Command5->isEnabled());

  // Answering No has to leave the eight rows in place, and Yes has to empty the list. The closing
  // allAnswersUsed shows that the question came both times.
  dialogs.answerMsgBox(vbNo, "Clear The Session List ?");
  s.Command4_Click();
  EXPECT_EQ(s.ListView1->ListItems().Count(), 8);
  dialogs.answerMsgBox(vbYes, "Clear The Session List ?");
  s.Command4_Click();
  EXPECT_EQ(s.ListView1->ListItems().Count(), 0);
  EXPECT_EQ(s.Label1->Caption(), "");
  EXPECT_FALSE(s.Command2->isEnabled());
  EXPECT_TRUE(s.windowTitle().startsWith("Session List "));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(SessionListTest, SelectionMessages) {
  perform();
  Session& s = session();
  // Rows 1 and 2 adjoin and begin with a load, so the row count is the one rule they break.
  select({1, 2});
  dialogs.answerMsgBox(vbOK, "A Minimum Of 3 Tracks Are Required");
  s.Command2_Click();
  select({3});
  s.ListView1->ListItems().Item(1)->setSelected(false);
  // The selection is now 2, 3 and 4: enough rows, but row 2 is a track start.
  select({4});
  dialogs.answerMsgBox(vbOK, "Must be LOAD Track");
  s.Command2_Click();
  s.ListView1->ListItems().Item(2)->setSelected(false);
  s.ListView1->ListItems().Item(4)->setSelected(false);
  select({5});  // 3, 5: a gap
  // With row 6 the selection is 3, 5 and 6. It meets the minimum of three and starts with B's
  // load, so the missing row 4 is what gets it refused.
  select({6});
  dialogs.answerMsgBox(vbOK, "Consecutive Blocks");
  s.Command2_Click();
  EXPECT_FALSE(isLoaded<PlaySave>());
  // The gap message carries a Help button that opens the help (here: no help file installed).
  const MsgBoxRequest gap = dialogs.msgBoxes().last();
  EXPECT_EQ(gap.buttons, vbOKOnly + vbExclamation + vbMsgBoxHelpButton);
  ASSERT_TRUE(gap.help);
  // help() raises its box inside the call, so the answer is queued first. gap is a copy and stays
  // valid when that box is recorded.
  dialogs.answerMsgBox(vbOK, "Help File Not Found");
  gap.help();
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(SessionListTest, GroupSaveOpensTheManagerAndSavesThePerformance) {
  perform();
  Session& s = session();
  s.Show();
  select({1, 2, 3, 4, 5, 6, 7, 8});
  s.Command2_Click();
  EXPECT_FALSE(s.isVisible());
  // Only the load rows stay selected, each holding its script.
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(selected(r), r == 1 || r == 3) << r;
  const QString scriptA = s.ListView1->ListItems().Item(1)->SubItems(scArguments);
  // The fields are running number, time, track id, deck, kind, speed, event code, position and
  // length, with # between events. A's events are rows 1, 2, 6 and 7, numbered 1 to 4 without a
  // break although B's rows lie between them.
  EXPECT_EQ(scriptA, QString("1,00:00:00,%1,2,0,-1,1,-1,215#2,00:00:02,%1,2,0,-1,3,-1,215#"
                             "3,00:00:45,%1,2,0,-1,13,-1,215#4,00:00:50,%1,2,0,-1,3,-1,215")
                         .arg(a));
  ASSERT_TRUE(isLoaded<PlaySave>());
  PlaySave& m = form<PlaySave>();
  // Mode 3 is the group save; a standard save opens the same form in mode 4.
  EXPECT_EQ(m.mode(), 3);
  EXPECT_TRUE(m.Text1->Text().startsWith("Session "));
  // The proposed name becomes a folder name, where a slash would split the path and Windows does
  // not allow a colon.
  EXPECT_FALSE(m.Text1->Text().contains(':'));
  EXPECT_FALSE(m.Text1->Text().contains('/'));
  EXPECT_EQ(gRequestedToolForm, kPlaySaveForm);

  m.List1->setListIndex(0);
  m.List1_Click();
  m.Text1->setText("party");
  m.Cmdsave_Click();
  written();
  const QString folder = gPaths[1] + "/Gigs/Party(Grp)";
  // A group save writes two files per load row: a numbered link to the track, and a text file with
  // the same number at the end of its name.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList(
                {"1~Alpha - One.lnk", "2~Beta - Two.lnk", "Alpha - One1.txt", "Beta - Two2.txt"}));
  EXPECT_EQ(lnkinfo(folder + "/2~Beta - Two.lnk").target, gTrackPath[b]);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A group save of the performance under the name of a group playlist picked from the category's
// list: the name keeps its one mark, so the save finds that playlist and asks to replace it, and
// no second playlist appears beside it.
TEST_F(SessionListTest, AGroupSaveUnderAnExistingGroupPlaylistAsksToReplaceIt) {
  gPlaylistCategories = {QString(), "Gigs", "Party"};
  const QString existing = playlistFolder("Party", "Replay Three (Grp)");
  // The old playlist holds a song name that the new save does not write, so leftovers of an
  // incomplete replace would show in the final listing.
  writeLink(existing + "/1~Old - Song.lnk", gTrackPath[a], "");
  touch(existing + "/Old - Song1.txt", "1,00:00:00,1,2,0,-1,1,-1,215");
  perform();
  Session& s = session();
  s.Show();
  // A simulated click has no effect on a disabled button, so unlike a direct call to the handler
  // it also needs the button to be enabled.
  QTest::mouseClick(s.Command3, Qt::LeftButton);  // "Select All"
  QTest::mouseClick(s.Command2, Qt::LeftButton);  // "Group"
  ASSERT_TRUE(isLoaded<PlaySave>());
  PlaySave& m = form<PlaySave>();
  ASSERT_EQ(m.List1->List(1), "Party");
  // Item views take mouse events on their viewport, and visualItemRect gives its position in the
  // viewport's own coordinates.
  QTest::mouseClick(m.List1->viewport(), Qt::LeftButton, {},
                    m.List1->visualItemRect(m.List1->item(1)).center());
  ASSERT_EQ(m.List2->ListCount(), 1);
  QTest::mouseClick(m.List2->viewport(), Qt::LeftButton, {},
                    m.List2->visualItemRect(m.List2->item(0)).center());
  ASSERT_EQ(m.Text1->Text(), "Replay Three (Grp)");
  dialogs.answerMsgBox(vbYes,
                       "The Playlist Name Replay Three (Grp) Already Exists In Category Party");
  QTest::mouseClick(m.Cmdsave, Qt::LeftButton);
  written();
  EXPECT_TRUE(dialogs.allAnswersUsed());
  // Hidden folders are listed too, so a working folder left behind by the replace would fail this
  // check.
  EXPECT_EQ(QDir(gPaths[1] + "/Party").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Replay Three (Grp)"});
  EXPECT_EQ(QDir(existing).entryList(QDir::Files, QDir::Name),
            QStringList(
                {"1~Alpha - One.lnk", "2~Beta - Two.lnk", "Alpha - One1.txt", "Beta - Two2.txt"}));
  EXPECT_FALSE(m.saveErrors());
}

TEST_F(SessionListTest, StandardSaveWritesTheFadeIntoTheTrackFile) {
  TrackInfoFile info;
  info.mixLine = "0,3,3";
  info.positionsLine = "5,5";
  info.speedsLine = "25,25";
  info.duration = 180;
  info.write(gPaths[4] + "/Beta - Two.tvf");
  perform();
  Session& s = session();
  // Rows 2 and 5 are skipped, which a group save would refuse; a standard save accepts gaps.
  select({1, 3, 4, 6});  // B's fade start (row 4) is selected, A's is none
  s.Command5_Click();
  EXPECT_EQ(s.ListView1->ListItems().Item(3)->SubItems(scArguments), "2,10,3");
  EXPECT_EQ(s.ListView1->ListItems().Item(1)->SubItems(scArguments), "");
  EXPECT_FALSE(selected(4));
  EXPECT_FALSE(selected(6));
  PlaySave& m = form<PlaySave>();
  EXPECT_EQ(m.mode(), 4);
  m.List1->setListIndex(0);
  m.List1_Click();
  m.Text1->setText("std set");
  m.Cmdsave_Click();
  written();
  const QString folder = gPaths[1] + "/Gigs/Std Set";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"1~Alpha - One.lnk", "2~Beta - Two.lnk"}));
  // A has no fade start, so its arguments are empty and its link carries plain Std.
  EXPECT_EQ(lnkinfo(folder + "/1~Alpha - One.lnk").arguments, "Std");
  const TrackInfoFile back = TrackInfoFile::load(gPaths[4] + "/Beta - Two.tvf");
  // The 2, 10 and 3 of B's arguments arrive as the last numbers of the mix, speeds and positions
  // lines. The mix line's first number turns from 0 to 1, while the leading 5 and 25 stay as they
  // were.
  EXPECT_EQ(back.mixLine, "1,3,2");
  EXPECT_EQ(back.positionsLine, "5,3");
  EXPECT_EQ(back.speedsLine, "25,10");
  EXPECT_FALSE(m.saveErrors());
}

// The load rows of a sound bite and of a track removed from the library since are left out of a
// session save: they have no library file to point at, and the rest of the playlist is saved.
TEST_F(SessionListTest, ABiteOrARemovedTrackIsLeftOutOfASessionSave) {
  const int c = addTrack("Gamma - Three", 200);
  log(seLoad, 0, 2, a);
  log(seTrackStarted, 2, 2, a);
  log(seLoad, 30, 3, 0, tkNone, "Quick Jingle");
  log(seTrackStarted, 31, 3, 0);
  log(seLoad, 40, 3, c);
  log(seTrackStarted, 41, 3, c);
  log(seLoad, 60, 2, b);
  log(seTrackStarted, 61, 2, b);
  ASSERT_EQ(session().ListView1->ListItems().Item(3)->Text(), "Quick Jingle");
  // The entry is blanked after the events were logged, so the list still holds a load row for a
  // track the library no longer has.
  blankTrackEntry(c);
  for (bool group : {true, false}) {
    SCOPED_TRACE(group ? "group" : "standard");
    Session& s = session();
    s.Show();
    // The first pass leaves rows selected. If the caption offers to clear, one click does that,
    // and the next click then selects every row.
    if (s.Command3->Caption() != "Select All") QTest::mouseClick(s.Command3, Qt::LeftButton);
    QTest::mouseClick(s.Command3, Qt::LeftButton);  // "Select All"
    QTest::mouseClick(group ? s.Command2 : s.Command5, Qt::LeftButton);
    ASSERT_TRUE(isLoaded<PlaySave>());
    PlaySave& m = form<PlaySave>();
    QTest::mouseClick(m.List1->viewport(), Qt::LeftButton, {},
                      m.List1->visualItemRect(m.List1->item(0)).center());
    // Selecting the whole text makes the typed name replace the proposed one.
    m.Text1->lineEdit()->selectAll();
    QTest::keyClicks(m.Text1->lineEdit(), group ? "with bite" : "plain");
    QTest::mouseClick(m.Cmdsave, Qt::LeftButton);
    written();
    const QString folder = gPaths[1] + (group ? "/Gigs/With Bite(Grp)" : "/Gigs/Plain");
    const QStringList entries = QDir(folder).entryList({"*.lnk"}, QDir::Files, QDir::Name);
    // The links are numbered without holes: B's load is the fourth in the session but becomes 2,
    // since the bite and the removed track take no number.
    EXPECT_EQ(entries, QStringList({"1~Alpha - One.lnk", "2~Beta - Two.lnk"}));
    EXPECT_EQ(lnkinfo(folder + "/2~Beta - Two.lnk").target, gTrackPath[b]);
    EXPECT_FALSE(m.saveErrors());
    // Without this the second pass would find PlaySave still loaded, and its isLoaded check would
    // prove nothing.
    unload(m);
  }
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A selection whose only load is a sound bite's has no library track to save: the save says so
// and changes nothing on disk, neither over an existing playlist (which a replace would have
// emptied) nor as a new one.
TEST_F(SessionListTest, ASaveWithNoLibraryTrackSaysSoAndChangesNothing) {
  const QString standard = playlistFolder("Gigs", "Test One");
  const QString group = playlistFolder("Gigs", "Test One(Grp)");
  for (int n = 1; n <= 3; ++n) {
    writeLink(standard + QString("/%1~Alpha - One.lnk").arg(n), gTrackPath[a], "Std");
    writeLink(group + QString("/%1~Alpha - One.lnk").arg(n), gTrackPath[a], "");
    touch(group + QString("/Alpha - One%1.txt").arg(n), "1,00:00:00,1,2,0,-1,1,-1,215");
  }
  const auto tree = [this] {
    QStringList all;
    QDirIterator it(gPaths[1], QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      // Files are recorded with their bytes, so a changed file shows as well as an added or
      // removed one. A folder cannot be opened this way and is recorded by path alone.
      all << path + (f.open(QIODevice::ReadOnly) ? " " + f.readAll().toHex() : QString());
    }
    // QDirIterator promises no order, so two listings can be compared only once sorted.
    all.sort();
    return all;
  };
  const QStringList before = tree();
  // Three adjoining rows that begin with a load pass the selection checks, so the refusal has to
  // come from PlaySave and not from Session.
  log(seLoad, 0, 3, 0, tkNone, "Quick Jingle");
  log(seTrackStarted, 1, 3, 0);
  log(seEndOfTrack, 9, 3, 0);
  // Standard and group saves are each tried under an existing name and a new one. saved is the
  // name as the message shows it, with capitals and the group mark added.
  const struct {
    bool group;
    const char* typed;
    const char* saved;
  } cases[] = {{false, "test one", "Test One"},
               {true, "test one", "Test One(Grp)"},
               {false, "fresh", "Fresh"},
               {true, "fresh", "Fresh(Grp)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    Session& s = session();
    s.Show();
    if (s.Command3->Caption() != "Select All") QTest::mouseClick(s.Command3, Qt::LeftButton);
    QTest::mouseClick(s.Command3, Qt::LeftButton);  // "Select All"
    QTest::mouseClick(c.group ? s.Command2 : s.Command5, Qt::LeftButton);
    ASSERT_TRUE(isLoaded<PlaySave>());
    PlaySave& m = form<PlaySave>();
    QTest::mouseClick(m.List1->viewport(), Qt::LeftButton, {},
                      m.List1->visualItemRect(m.List1->item(0)).center());
    m.Text1->lineEdit()->selectAll();
    QTest::keyClicks(m.Text1->lineEdit(), c.typed);
    dialogs.answerMsgBox(vbOK, QString("There Are No Library Tracks To Save In Playlist ") +
                                   c.saved + " !\r\nNothing Has Been Saved");
    QTest::mouseClick(m.Cmdsave, Qt::LeftButton);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    // before is taken once, ahead of the loop, so each case is compared with the untouched state.
    EXPECT_EQ(tree(), before);
    unload(m);
  }
}

}  // namespace
}  // namespace tarvo
