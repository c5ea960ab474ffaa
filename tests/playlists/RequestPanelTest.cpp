/*
 * Drives the playlist manager's panel of requested tracks through its click handlers and checks
 * the list, the play queue and the request files. Each test works on a fresh folder of shortcuts,
 * where a file's name gives the row its title and its description the request count. The fixture
 * lends its own queue to the form through a static hook, so the tests read the outcome straight
 * from that queue. Message box answers are scripted before the click that raises the box, and
 * global settings must be in place before the form is loaded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

class RequestPanelTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    savedAccess = gDmanAccess;
    gDmanAccess = true;
    gQueueSeconds = 0;
    // Entry 0 stays blank, so the category names start at index 1.
    gPlaylistCategories = {QString(), "House", kMostRequested};
    QDir(gPaths[1]).mkpath("House");
    folder = gPaths[1] + "/Most Requested";
    // The hook captures this fixture, so TearDown has to clear it before the queue goes away.
    PlaySave::playQueue = [this] { return &queue; };
    // The half second is deliberate: the queue total counts this track as 200. Its three
    // categories, two of them with a leading tilde, test which one the queue row shows.
    abba = addTrack("Abba - Waterloo", 200.5, "~ALL CATEGORIES,~Top,Pop");
    band = addTrack("A - B", 100, "~ALL CATEGORIES");
    queen = addTrack("Queen - Radio Ga Ga", 300);
  }
  void TearDown() override {
    // The form is asked for only when loaded, as asking for it would otherwise load one. It is
    // unloaded and its deferred deletes run while the queue and its hook still exist.
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    flushDeferredDeletes();
    gDmanAccess = savedAccess;
    gPlaylistCategories = {QString()};
    PlaySave::playQueue = nullptr;
    PlaylistFixture::TearDown();
  }
  // The mode is set before the form is requested, because a form that is already loaded is
  // returned as it stands. To change mode, unload the old one first.
  PlaySave& open(int mode = 1) {
    gPlaylistManagerMode = mode;
    return form<PlaySave>();
  }
  // Request counts as the request form and Windows leave them, plus files that give no row.
  void writeRequests() {
    QDir().mkpath(folder);
    writeLink(folder + "/Abba - Waterloo.lnk", gTrackPath[abba], "7");
    // Made on Windows: the music lies in the music folder here.
    writeLink(folder + "/A - B.LNK", "D:\\Music\\A - B.mp3", "2", {true, true, false, {}});
    // This has the right extension but no valid shortcut content, so it must be skipped without a
    // row.
    touch(folder + "/Broken.lnk", "damaged");
    touch(folder + "/Notes.txt", "not a shortcut");
    // A readable shortcut with a count, but its target matches no track in the table.
    writeLink(folder + "/Gone.lnk", "/nowhere/Nobody - Nothing.mp3", "3");
  }
  // Column 0 is the item's text and higher numbers are its subitems; rows count from 1.
  QStringList column(PlaySave& f, int c) {
    QStringList out;
    auto rows = f.ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i)
      out << (c == 0 ? rows.Item(i)->Text() : rows.Item(i)->SubItems(c));
    return out;
  }
  // Adds the given rows, counted from 1, to the selection without clearing what is already
  // selected.
  void select(PlaySave& f, std::initializer_list<int> rows) {
    for (int r : rows) f.ListView1->ListItems().Item(r)->setSelected(true);
  }

  test::ScriptedDialogs dialogs;
  PlayQueue queue;
  QString folder;
  bool savedAccess = true;
  int abba = 0, band = 0, queen = 0;
};

TEST_F(RequestPanelTest, NoRequestsKeepThePanelClosed) {
  PlaySave& f = open();
  EXPECT_TRUE(f.Command2->isEnabled());
  dialogs.answerMsgBox(vbOK, "Requests List Is Empty !");
  f.Command2_Click();  // no "Most Requested" folder
  QDir().mkpath(folder);
  dialogs.answerMsgBox(vbOK, "Requests List Is Empty !");
  f.Command2_Click();  // an empty one
  // Asks whether the panel would show along with its form, so the form itself need not be on
  // screen.
  EXPECT_FALSE(f.Picture2->isVisibleTo(&f));
  EXPECT_EQ(f.Label8->Caption(), "0");
  EXPECT_TRUE(f.CmdLoad->isEnabled());
}

TEST_F(RequestPanelTest, TheListShowsEveryCountThatNamesATrack) {
  writeRequests();
  PlaySave& f = open();
  f.Command2_Click();
  EXPECT_TRUE(f.Picture2->isVisibleTo(&f));
  EXPECT_EQ(f.Label6->Caption(), "Requested Tracks List");
  // Rows come in name order, not in the order the files were written.
  EXPECT_EQ(column(f, 0), (QStringList{"A - B", "Abba - Waterloo"}));
  EXPECT_EQ(column(f, 1), (QStringList{"2", "7"}));
  // The first row gives the local path, although its shortcut points to a Windows drive.
  EXPECT_EQ(column(f, 2), (QStringList{gTrackPath[band], gTrackPath[abba]}));
  EXPECT_EQ(column(f, 3), (QStringList{QString::number(band), QString::number(abba)}));
  EXPECT_EQ(f.Label8->Caption(), "2");
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  // The manager's own controls are off while the panel shows; Close brings them back.
  for (QWidget* w : std::initializer_list<QWidget*>{f.CmdLoad, f.Command2, f.Command1})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(f.tls->isEnabled());
  f.CmdReqEx_Click();
  EXPECT_FALSE(f.Picture2->isVisibleTo(&f));
  EXPECT_EQ(f.ListView1->ListItems().Count(), 0);
  EXPECT_TRUE(f.CmdLoad->isEnabled());
  EXPECT_TRUE(f.Command1->isEnabled());
  // A click on the form's own surface closes it as well; one on the panel does not.
  f.Command2_Click();
  // The simulated mouse clicks below need the form on screen; the direct handler calls above did
  // not.
  f.show();
  QTest::mouseClick(f.Picture2, Qt::LeftButton, {}, QPoint(300, 2));
  EXPECT_TRUE(f.Picture2->isVisibleTo(&f));
  QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(4, 200));
  EXPECT_FALSE(f.Picture2->isVisibleTo(&f));
  EXPECT_TRUE(f.Command2->isEnabled());
}

TEST_F(RequestPanelTest, SelectAllToggles) {
  writeRequests();
  PlaySave& f = open();
  f.Command2_Click();
  f.CmdReqSel_Click();
  EXPECT_EQ(f.ListView1->selectedItems().size(), 2);
  EXPECT_EQ(f.CmdReqSel->Caption(), "Clear All");
  f.CmdReqSel_Click();
  EXPECT_TRUE(f.ListView1->selectedItems().isEmpty());
  EXPECT_EQ(f.CmdReqSel->Caption(), "Select All");
}

TEST_F(RequestPanelTest, AddToQueueAddsTheRequestedTracksOnce) {
  writeRequests();
  writeLink(folder + "/Zz Abba.lnk", gTrackPath[abba], "1");  // one track counted twice
  queue.appendRow(QueueEntry::forTrack(queen, "Queen - Radio Ga Ga", "Play Me"));
  queue.setListName("Party");
  PlaySave& f = open();
  f.Command2_Click();
  // The repeated track still gets its own row; duplicates are dropped only when rows are queued.
  ASSERT_EQ(f.ListView1->ListItems().Count(), 3);
  dialogs.answerMsgBox(vbOK, "Nothing Was Selected To Add !");
  f.CmdReqAdQu_Click();
  EXPECT_EQ(queue.count(), 1);
  f.CmdReqSel_Click();
  f.CmdReqAdQu_Click();
  // Three rows were selected, but the queue grows from 1 to 3: the second Abba row is left out and
  // the first one's count of 7 stands.
  ASSERT_EQ(queue.count(), 3);
  const QueueRow& b = queue.entry(2);
  EXPECT_EQ(b.text, "A - B");
  EXPECT_EQ(b.comment, "Tot-Req= 2");
  // This track's only category starts with a tilde, which leaves nothing to show; Abba's row below
  // shows "Pop", its one category without a tilde.
  EXPECT_EQ(b.info, "UnDefined");
  EXPECT_EQ(b.path, gTrackPath[band]);
  const QueueRow& a = queue.entry(3);
  EXPECT_EQ(a.comment, "Tot-Req= 7");
  EXPECT_EQ(a.info, "Pop");
  EXPECT_EQ(a.trackId, abba);
  EXPECT_EQ(a.date, "2005-Dec");
  EXPECT_FALSE(a.request);
  // Queen's 300 was counted when its row was appended, then 100, then 200.5 as 200.
  EXPECT_EQ(gQueueSeconds, 300 + 100 + 200);
  // Again: everything is queued already; the queue keeps its name and the panel stays.
  f.CmdReqAdQu_Click();
  EXPECT_EQ(queue.count(), 3);
  EXPECT_EQ(queue.listName(), "Party");
  EXPECT_TRUE(f.Picture2->isVisibleTo(&f));
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(RequestPanelTest, AGroupPlaylistIsReplacedOnlyWhenTheDjAgrees) {
  writeRequests();
  queue.appendRow(QueueEntry::forTrack(queen, "Queen", "Grp"));
  queue.setGroupFlag(true);
  queue.setListName("Gig(Grp)");
  PlaySave& f = open();
  f.Command2_Click();
  select(f, {2});
  dialogs.answerMsgBox(vbNo,
                       "You Can't Add Std Tracks To A Group Playlist !\r\nClear Group "
                       "Playlist Gig(Grp) ?");
  f.CmdReqAdQu_Click();
  EXPECT_EQ(queue.count(), 1);
  EXPECT_TRUE(queue.holdsGroupPlaylist());
  EXPECT_TRUE(f.isEnabled());
  dialogs.answerMsgBox(vbYes, "Clear Group Playlist Gig(Grp) ?");
  f.CmdReqAdQu_Click();
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).trackId, abba);
  // Replacing the group playlist drops its name too, whereas adding to an ordinary list keeps it.
  EXPECT_EQ(queue.listName(), "(No Name)");
  EXPECT_FALSE(queue.holdsGroupPlaylist());
  // Queen's 300 seconds leave the total with the cleared row.
  EXPECT_EQ(gQueueSeconds, 200);
}

TEST_F(RequestPanelTest, DeleteRemovesTheFilesTheRowsWereReadFrom) {
  writeRequests();
  PlaySave& f = open();
  f.Command2_Click();
  select(f, {1});
  dialogs.answerMsgBox(vbCancel, "Delete Selected Entries ?");
  f.Command3_Click();
  EXPECT_TRUE(QFile::exists(folder + "/A - B.LNK"));
  // Row 1 is still selected after the cancelled attempt, so it is not selected again.
  dialogs.answerMsgBox(vbOK, "Delete Selected Entries ?");
  f.Command3_Click();
  EXPECT_FALSE(QFile::exists(folder + "/A - B.LNK"));  // its own name, ".LNK" included
  EXPECT_EQ(column(f, 0), QStringList{"Abba - Waterloo"});
  EXPECT_EQ(f.Label8->Caption(), "1");
  // The files that gave no row stay.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files),
            (QStringList{"Abba - Waterloo.lnk", "Broken.lnk", "Gone.lnk", "Notes.txt"}));
  // These files never become rows, so the panel cannot delete them; they go here so that the final
  // check can expect an empty folder.
  for (const char* name : {"Broken.lnk", "Gone.lnk", "Notes.txt"})
    QFile::remove(folder + "/" + name);
  // Read-only, like every deleting command, while the access lock is on.
  {
    // The lock is set before a fresh load, and f must not be used after the unload.
    gDmanAccess = false;
    unload(f);
    flushDeferredDeletes();
    PlaySave& locked = open();
    EXPECT_FALSE(locked.Command3->isEnabled());
    unload(locked);
    flushDeferredDeletes();
    gDmanAccess = true;
  }
  PlaySave& g = open(-1);  // manage: the panel lists and deletes but adds nothing
  g.Command2_Click();
  EXPECT_FALSE(g.CmdReqAdQu->isEnabled());
  g.CmdReqSel_Click();
  dialogs.answerMsgBox(vbOK, "Delete Selected Entries ?");
  // One click raises both boxes: deleting the last row leaves the list empty, which is then
  // reported.
  dialogs.answerMsgBox(vbOK, "Requests List Is Empty !");
  g.Command3_Click();
  EXPECT_EQ(g.ListView1->ListItems().Count(), 0);
  EXPECT_EQ(g.Label8->Caption(), "0");
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace tarvo
