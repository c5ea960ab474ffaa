// The playlist manager's upkeep commands against a playlist tree on disk: categories, playlists,
// single entries with their renumbering, the repair of broken entries, refused names, and folders
// that cannot be written (permission bits count even for root, through WithoutFileOverride).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <memory>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/ConsoleByHand.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "platform/audio/AudioEngine.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/WithoutFileOverride.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

// Drives the manager form by calling its command handlers directly, with the answers to its
// dialogs queued beforehand, then compares the folders on disk, the global category list and the
// form's own lists. The fixtures build on each other: the first prepares globals, folders and link
// files, the next adds a repair that is waited for, and the last puts a playing console beside it.
// Answers must be queued before the command that asks for them. A folder made read-only must be
// registered so that the teardown can restore it.
constexpr auto kAllPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// Without the write bit nothing can be created, renamed or removed in the folder. The execute bit
// stays, so the folder can still be entered and the files in it read.
constexpr auto kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner;

class PlaySaveUpkeepTest : public test::PlaylistFixture {
 protected:
  // The access flag is saved before it is overwritten, because it is a global that outlives the
  // test. The category list keeps an empty first slot, and a folder is made for each of the three
  // names so that list and disk start in step.
  void SetUp() override {
    PlaylistFixture::SetUp();
    savedAccess = gDmanAccess;
    gDmanAccess = true;
    gPlaylistCategories = {QString(), "House", kMostRequested, "Gigs"};
    for (const char* c : {"House", "Most Requested", "Gigs"}) QDir(gPaths[1]).mkpath(c);
  }
  // Write permission comes back first, so no later step meets a folder it cannot change. The form
  // is unloaded while the globals still hold the test's values, and the base fixture is torn down
  // last.
  void TearDown() override {
    for (const QString& path : madeReadOnly) QFile::setPermissions(path, kAllPermissions);
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    flushDeferredDeletes();
    gDmanAccess = savedAccess;
    gPlaylistCategories = {QString()};
    PlaylistFixture::TearDown();
  }

  // The mode is stored before the form is fetched, so a form that loads on this very call already
  // finds it.
  PlaySave& open(int mode = -1) {
    gPlaylistManagerMode = mode;
    return form<PlaySave>();
  }
  // Takes the first item equal to the text, letter case included, and sets the index without
  // calling a click handler. A missing item is reported as a failure but does not stop the test,
  // and the selection stays as it was.
  static void select(ListBox* list, const QString& item) {
    for (int i = 0; i < list->ListCount(); ++i) {
      if (list->List(i) == item) {
        list->setListIndex(i);
        return;
      }
    }
    ADD_FAILURE() << "no item " << item.toStdString() << " in " << list->objectName().toStdString();
  }
  // The order matters: List2 is searched for the playlist only after List1_Click has run for its
  // category. Both handlers are called here because select() just sets the index.
  void selectPlaylist(PlaySave& f, const QString& category, const QString& playlist) {
    select(f.List1, category);
    f.List1_Click();
    select(f.List2, playlist);
    f.List2_Click();
  }
  // The folder is noted only once the change has succeeded. On failure ASSERT_TRUE returns from
  // this helper, not from the calling test, which goes on.
  void readOnly(const QString& folder) {
    ASSERT_TRUE(QFile::setPermissions(folder, kReadOnlyFolder));
    madeReadOnly << folder;
  }

  // A standard playlist of entries "1~<title 1>.lnk" .. "<n>~<title n>.lnk", each targeting the
  // music file of its title.
  QString standardPlaylist(const QString& category, const QString& name,
                           const QStringList& titles) {
    // Entry numbers start at 1 while the titles are indexed from 0. The target is created too, so
    // the links are intact; equal titles share one music file, so ten times "Song" gives ten links
    // to a single Song.mp3.
    const QString folder = playlistFolder(category, name);
    for (int n = 1; n <= titles.size(); ++n) {
      const QString target = gPaths[3] + "/" + titles[n - 1] + ".mp3";
      touch(target);
      writeLink(folder + "/" + entryFileName(n, titles[n - 1]), target, "Std");
    }
    return folder;
  }
  // The result is sorted as text, not by entry number: "10~Song.lnk" comes before "1~Song.lnk",
  // since "0" sorts before "~". Hidden files are left out, as the filter does not ask for them.
  static QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
  }
  static QStringList folders(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }
  // A file that cannot be opened gives the same empty array as an empty file, so a comparison
  // means something only when the expected bytes are not empty.
  static QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QStringList listed(const ListBox* list) {
    QStringList items;
    for (int i = 0; i < list->ListCount(); ++i) items << list->List(i);
    return items;
  }

  // Answers are used up by the dialogs a command opens, and allAnswersUsed() at the end of a test
  // shows that each expected dialog did appear. The text given with a message box answer may be
  // just a part of the message.
  test::ScriptedDialogs dialogs;
  bool savedAccess = true;
  // Filled by readOnly() and walked by TearDown. The order does not matter even for nested
  // folders, since a read-only parent keeps its execute bit and its children stay reachable. A
  // folder the test has deleted meanwhile simply fails to change, which is ignored.
  QStringList madeReadOnly;
};

// ---- categories ---------------------------------------------------------------------------------

TEST_F(PlaySaveUpkeepTest, NewCategoryAsksAgainForAnExistingNameAndAddsTheProperCaseName) {
  PlaySave& f = open();
  dialogs.answerInput(std::nullopt);  // Cancel ends at once
  f.CmdNgroup_Click();
  EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "House", "Most Requested"}));

  // One call of the command covers both questions: the blanks are trimmed, "gigs" is matched
  // against Gigs regardless of letter case, and after the message the name is asked for again.
  dialogs.answerInput("  gigs ");
  dialogs.answerMsgBox(vbOK, "Playlist Category gigs Already Exists\r\nPlease Choose Another");
  dialogs.answerInput("party hits");
  f.CmdNgroup_Click();
  EXPECT_EQ(dialogs.inputBoxes().back().title, "New Category");
  EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "House", "Most Requested", "Party Hits"}));
  // Here the folder and the list entry both get the proper-case form, unlike a renamed category,
  // whose folder keeps the name as typed.
  EXPECT_EQ(gPlaylistCategories,
            std::vector<QString>({"", "House", kMostRequested, "Gigs", "Party Hits"}));
  // The most requested category stays in the global list and on disk, but the form does not offer
  // it in List1.
  EXPECT_EQ(listed(f.List1), QStringList({"House", "Gigs", "Party Hits"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveUpkeepTest, RefusedCategoryNamesWriteNothing) {
  // Each row goes through both commands. The length row has 21 characters, one more than the limit
  // of 20, and the reserved name is typed in mixed case to show that letter case does not get
  // round the check.
  struct Case {
    const char* typed;
    const char* message;  // nullptr: the command ends without one
  } cases[] = {
      {"   ", nullptr},
      {"most REQUESTED", "most REQUESTED Is a Reserved name - Please Choose Another Name !"},
      {"A Name Of Twenty One!", "Group Names Cannot Be Longer Than 20 Characters"},
      {"Rock/Pop", "Character ( / ) Not Allowed in Names !"},
      {"Rock: Pop", "Character ( : ) Not Allowed in Names !"},
      {"..", "Name ( .. ) Not Allowed !"},
      {".hidden", "Names Beginning With ( . ) Not Allowed !"},
  };
  PlaySave& f = open();
  // Selected once for the whole loop: a refused rename changes nothing, so Gigs is still the
  // selected category in the next round.
  select(f.List1, "Gigs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // "New" ...
    dialogs.answerInput(QString::fromUtf8(c.typed));
    // For the blank name no message box answer is queued, because "New" takes it as the end of the
    // command.
    if (c.message) dialogs.answerMsgBox(vbOK, QString::fromUtf8(c.message));
    f.CmdNgroup_Click();
    // ... and "Rename" of the category Gigs.
    dialogs.answerInput(QString::fromUtf8(c.typed));
    // "Rename" differs from "New" on a blank name: it answers with a message of its own instead of
    // ending silently.
    dialogs.answerMsgBox(vbOK,
                         c.message ? QString::fromUtf8(c.message) : "Empty Names Not Allowed");
    f.CmdRenCat_Click();
    EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "House", "Most Requested"}));
    EXPECT_EQ(gPlaylistCategories, std::vector<QString>({"", "House", kMostRequested, "Gigs"}));
    EXPECT_TRUE(dialogs.allAnswersUsed());
  }
  EXPECT_EQ(dialogs.inputBoxes().back().prompt, "Please Enter New Name For Group Gigs");
  EXPECT_EQ(dialogs.inputBoxes().back().defaultText, "Gigs");
}

TEST_F(PlaySaveUpkeepTest, RenameCategoryKeepsTheTypedFolderNameAndTheListInStep) {
  // A playlist inside the category shows that the rename moves the folder with its contents.
  playlistFolder("Gigs", "Set");
  PlaySave& f = open();
  select(f.List1, "Gigs");
  // Its own name in other letter case counts as existing.
  dialogs.answerInput("GIGS");
  dialogs.answerMsgBox(vbOK, "Group Name GIGS Already Exists !");
  f.CmdRenCat_Click();
  dialogs.answerInput(std::nullopt);
  f.CmdRenCat_Click();
  EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "House", "Most Requested"}));

  dialogs.answerInput(" party hits ");
  f.CmdRenCat_Click();
  EXPECT_EQ(folders(gPaths[1]), QStringList({"House", "Most Requested", "party hits"}));
  EXPECT_EQ(folders(gPaths[1] + "/party hits"), QStringList({"Set"}));
  // The new name takes the slot Gigs had, so the order of the categories does not change. The list
  // holds "Party Hits" while the folder is "party hits".
  EXPECT_EQ(gPlaylistCategories, std::vector<QString>({"", "House", kMostRequested, "Party Hits"}));
  EXPECT_EQ(listed(f.List1), QStringList({"House", "Party Hits"}));
  // The proper-case list name still finds the folder.
  selectPlaylist(f, "Party Hits", "Set");
  EXPECT_EQ(f.Text1->Text(), "Set");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveUpkeepTest, DeleteCategoryAsksOnlyWhenItHoldsPlaylists) {
  playlistFolder("House", "One");
  playlistFolder("House", "Two");
  // The extra category goes into both the list and the disk before the form is opened, so that it
  // can be selected in List1 later.
  gPlaylistCategories.push_back("Empty");
  QDir(gPaths[1]).mkpath("Empty");
  PlaySave& f = open();

  select(f.List1, "House");
  dialogs.answerMsgBox(vbNo, "The Category House Contains 2 Playlists.\r\nAre You Sure");
  f.CmdDelGroup_Click();
  EXPECT_TRUE(QDir(gPaths[1] + "/House").exists());
  EXPECT_EQ(dialogs.msgBoxes().back().buttons, vbYesNo | vbQuestion);

  // Removing this file needs write permission on the folder that holds it. With the folder
  // read-only and the override off, the delete can succeed only by restoring that permission
  // first.
  touch(gPaths[1] + "/House/One/1~A.lnk");
  readOnly(gPaths[1] + "/House/One");  // read-only goes too
  dialogs.answerMsgBox(vbYes, "Contains 2 Playlists");
  {
    // Limited to this block so that the override is back for the rest of the test.
    test::WithoutFileOverride asUser;
    f.CmdDelGroup_Click();
  }
  EXPECT_FALSE(QDir(gPaths[1] + "/House").exists());

  select(f.List1, "Empty");  // no question
  f.CmdDelGroup_Click();
  EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "Most Requested"}));
  EXPECT_EQ(gPlaylistCategories, std::vector<QString>({"", kMostRequested, "Gigs"}));
  EXPECT_EQ(listed(f.List1), QStringList({"Gigs"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// ---- playlists ----------------------------------------------------------------------------------

TEST_F(PlaySaveUpkeepTest, RenamePlaylistKeepsTheGroupMarkAndRefusesToAddIt) {
  const QString group = playlistFolder("Gigs", "Wedding Set(Grp)");
  touch(group + "/Song1.txt");
  playlistFolder("Gigs", "Set");
  playlistFolder("Gigs", "Taken");
  PlaySave& f = open();

  selectPlaylist(f, "Gigs", "Wedding Set(Grp)");
  // The mark is left out of the answer on purpose: the rename puts it back, so "Late Set" becomes
  // "Late Set(Grp)" on disk.
  dialogs.answerInput("Late Set");
  f.CmdRenPlist_Click();
  EXPECT_EQ(dialogs.inputBoxes().back().prompt, "Please Enter New Name for Wedding Set(Grp)");
  EXPECT_EQ(dialogs.inputBoxes().back().defaultText, "Wedding Set(Grp)");
  EXPECT_EQ(folders(gPaths[1] + "/Gigs"), QStringList({"Late Set(Grp)", "Set", "Taken"}));
  EXPECT_EQ(files(gPaths[1] + "/Gigs/Late Set(Grp)"), QStringList({"Song1.txt"}));
  // Because a successful rename clears the lists, the playlist has to be selected again before the
  // next command.
  EXPECT_EQ(f.List2->ListCount(), 0);  // both lists emptied
  // Its old name without the mark gets the mark back: the playlist itself, so it exists.
  selectPlaylist(f, "Gigs", "Late Set(Grp)");
  dialogs.answerInput("late set");
  dialogs.answerMsgBox(vbOK, "Playlist Name late set(Grp) Already Exists !");
  f.CmdRenPlist_Click();
  // So is a name that differs only in the blanks around the mark, which the rename drops.
  selectPlaylist(f, "Gigs", "Late Set(Grp)");
  dialogs.answerInput("late set (grp)");
  dialogs.answerMsgBox(vbOK, "Playlist Name late set(Grp) Already Exists !");
  f.CmdRenPlist_Click();
  EXPECT_EQ(folders(gPaths[1] + "/Gigs"), QStringList({"Late Set(Grp)", "Set", "Taken"}));

  // These names are tried on the standard playlist Set. Adding the mark is refused whatever its
  // letter case, "taken" collides with Taken, and the long name has 31 characters against a limit
  // of 30.
  struct Case {
    const char* typed;
    const char* message;
  } refused[] = {
      {"Set(grp)", "The Playlist Set Is Not A Group Playlist"},
      {"taken", "Playlist Name taken Already Exists !"},
      {"A Playlist Name Of Thirty One!!", "Playlist Names Cannot Be Longer Than 30 Characters"},
      {"Set?", "Character ( ? ) Not Allowed in Names !"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.typed);
    // Selected anew in each round, so that a case does not depend on what the previous refusal
    // left selected.
    selectPlaylist(f, "Gigs", "Set");
    dialogs.answerInput(QString::fromUtf8(c.typed));
    dialogs.answerMsgBox(vbOK, QString::fromUtf8(c.message));
    f.CmdRenPlist_Click();
  }
  selectPlaylist(f, "Gigs", "Set");
  dialogs.answerInput("  ");  // an empty answer ends
  f.CmdRenPlist_Click();
  EXPECT_EQ(folders(gPaths[1] + "/Gigs"), QStringList({"Late Set(Grp)", "Set", "Taken"}));

  // A name of exactly 30 characters passes.
  selectPlaylist(f, "Gigs", "Set");
  dialogs.answerInput("A Playlist Name Of Thirty One!");
  f.CmdRenPlist_Click();
  EXPECT_EQ(folders(gPaths[1] + "/Gigs"),
            QStringList({"A Playlist Name Of Thirty One!", "Late Set(Grp)", "Taken"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveUpkeepTest, DeletePlaylistAfterTheQuestion) {
  const QString folder = standardPlaylist("House", "Set", {"A", "B"});
  QFile::setPermissions(folder + "/1~A.lnk", QFile::ReadOwner);  // read-only goes too
  PlaySave& f = open();
  selectPlaylist(f, "House", "Set");
  dialogs.answerMsgBox(vbCancel, "Delete Playlist Set From House ?");
  f.CmdDelPlist_Click();
  EXPECT_EQ(dialogs.msgBoxes().back().buttons, vbOKCancel | vbExclamation);
  // After Cancel the entry count is still shown, so the selected playlist stays loaded in the
  // form.
  EXPECT_EQ(f.Label5->Caption(), "2");

  dialogs.answerMsgBox(vbOK, "Delete Playlist Set From House ?");
  f.CmdDelPlist_Click();
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_EQ(f.List2->ListCount(), 0);
  EXPECT_EQ(f.Text1->Text(), "");
  EXPECT_EQ(f.Label5->Caption(), "0");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// ---- entries ------------------------------------------------------------------------------------

TEST_F(PlaySaveUpkeepTest, DeleteEntryRenumbersTheEntriesAfterItInNumberOrder) {
  // In "3 of 5" the entries 4 and 5 move down to 3 and 4. The last title holds a tilde of its own,
  // so only the number before the first tilde may change: "5~Dj ~ Mix" becomes "4~Dj ~ Mix". In "9
  // of 10" a single entry moves, from 10 to 9.
  struct Case {
    const char* name;
    QStringList titles;
    QString deleted;
    QStringList after;
  } cases[] = {
      {"3 of 5",
       {"A", "B", "C", "D", "Dj ~ Mix"},
       "3~C.lnk",
       {"1~A.lnk", "2~B.lnk", "3~D.lnk", "4~Dj ~ Mix.lnk"}},
      // Equal titles: name order would rename 10~Song onto 9~Song.
      {"1 of 10",
       QStringList(10, "Song"),
       "1~Song.lnk",
       {"1~Song.lnk", "2~Song.lnk", "3~Song.lnk", "4~Song.lnk", "5~Song.lnk", "6~Song.lnk",
        "7~Song.lnk", "8~Song.lnk", "9~Song.lnk"}},
      {"9 of 10",
       QStringList(10, "Song"),
       "9~Song.lnk",
       {"1~Song.lnk", "2~Song.lnk", "3~Song.lnk", "4~Song.lnk", "5~Song.lnk", "6~Song.lnk",
        "7~Song.lnk", "8~Song.lnk", "9~Song.lnk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = standardPlaylist("House", c.name, c.titles);
    PlaySave& f = open();
    selectPlaylist(f, "House", c.name);
    select(f.File1, c.deleted);
    dialogs.answerMsgBox(vbOK, "Delete Entry " + c.deleted + "\r\n From Playlist " + c.name + " ?");
    f.Command4_Click();
    QStringList expected = c.after;
    // files() returns text order, so the expected names are put in the same order before the
    // comparison.
    expected.sort();
    EXPECT_EQ(files(folder), expected);
    EXPECT_EQ(f.Label5->Caption(), QString::number(c.after.size()));
    EXPECT_TRUE(dialogs.allAnswersUsed());
    // The form is unloaded in each round, so the next case starts with a fresh one and no
    // selection left over.
    unload(f);
    flushDeferredDeletes();
  }
  // The renamed entry keeps its target and arguments.
  const auto info = lnkinfo(gPaths[1] + "/House/3 of 5/3~D.lnk");
  EXPECT_EQ(info.target, gPaths[3] + "/D.mp3");
  EXPECT_EQ(info.arguments, "Std");
}

TEST_F(PlaySaveUpkeepTest, EntriesOfAGroupPlaylistAreNeverDeletedOneByOne) {
  const QString standard = standardPlaylist("Gigs", "Set", {"A", "B"});
  const QString group = standardPlaylist("Gigs", "Night(Grp)", {"A", "B"});
  touch(group + "/A1.txt");
  touch(group + "/B2.txt");
  PlaySave& f = open();

  // A group name typed into the box while a standard playlist is selected ...
  selectPlaylist(f, "Gigs", "Set");
  // The text box and the list selection now name different playlists. The two halves of this test
  // show that a group name in either place is enough to refuse the delete.
  f.Text1->setText("Night(Grp)");
  select(f.File1, "1~A.lnk");
  dialogs.answerMsgBox(vbOK, "The Playlist Night(Grp) Is A Group Playlist\r\nCannot Delete Tracks");
  f.Command4_Click();
  // ... and a standard name typed while a group playlist is selected.
  selectPlaylist(f, "Gigs", "Night(Grp)");
  f.Text1->setText("Set");
  select(f.File1, "1~A.lnk");
  dialogs.answerMsgBox(vbOK, "The Playlist Night(Grp) Is A Group Playlist");
  f.Command4_Click();

  EXPECT_EQ(files(standard), QStringList({"1~A.lnk", "2~B.lnk"}));
  EXPECT_EQ(files(group), QStringList({"1~A.lnk", "2~B.lnk", "A1.txt", "B2.txt"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveUpkeepTest, ReadOnlyFoldersGiveTheErrorAndLeaveTheFormUsable) {
  const QString set = standardPlaylist("Gigs", "Set", {"A", "B", "C"});
  PlaySave& f = open();
  // Stays in force until the test ends. The playlist was built before it, and the folders are
  // locked from the inside out, each just before the commands that need to write there.
  test::WithoutFileOverride asUser;

  // Entry delete in a read-only playlist folder.
  readOnly(set);
  selectPlaylist(f, "Gigs", "Set");
  select(f.File1, "1~A.lnk");
  // Two boxes are expected in this order: first the confirmation, then the error from the delete
  // that was confirmed.
  dialogs.answerMsgBox(vbOK, "Delete Entry 1~A.lnk");
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.Command4_Click();
  // The entries after the first keep their numbers: a delete that failed must not start the
  // renumbering, or 2~B would move onto the number still held by 1~A.
  EXPECT_EQ(files(set), QStringList({"1~A.lnk", "2~B.lnk", "3~C.lnk"}));

  // Playlist rename and delete in a read-only category.
  readOnly(gPaths[1] + "/Gigs");
  selectPlaylist(f, "Gigs", "Set");
  dialogs.answerInput("Other");
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.CmdRenPlist_Click();
  selectPlaylist(f, "Gigs", "Set");
  dialogs.answerMsgBox(vbOK, "Delete Playlist Set From Gigs ?");
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.CmdDelPlist_Click();
  EXPECT_EQ(folders(gPaths[1] + "/Gigs"), QStringList({"Set"}));

  // Category rename and delete in a read-only playlists folder.
  readOnly(gPaths[1]);
  select(f.List1, "House");
  dialogs.answerInput("Other");
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.CmdRenCat_Click();
  // House holds no playlists, so no question comes first and the error is the only box.
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.CmdDelGroup_Click();
  dialogs.answerInput("Fresh");
  dialogs.answerMsgBox(vbOK, "Permission denied");
  f.CmdNgroup_Click();
  EXPECT_EQ(folders(gPaths[1]), QStringList({"Gigs", "House", "Most Requested"}));
  // The category list is unchanged after three failed commands, so it still matches the folders on
  // disk.
  EXPECT_EQ(gPlaylistCategories, std::vector<QString>({"", "House", kMostRequested, "Gigs"}));

  EXPECT_TRUE(f.isEnabled());
  EXPECT_TRUE(f.CmdNgroup->isEnabled());
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// ---- repair -------------------------------------------------------------------------------------

class PlaylistRepairTest : public PlaySaveUpkeepTest {
 protected:
  void answerRepair(int answer) {
    dialogs.answerMsgBox(answer, "This Function Repairs Broken Links to the Tracks Data Base");
  }
  // Runs the repair from the manager's menu item and waits until it has ended (it runs on the
  // writer of the queued saves, the manager waiting for it).
  static void repair(PlaySave& f) {
    f.pstruct_Click();
    // Waiting this way keeps the event loop running, so the form can be told that the work on the
    // other thread has ended. When the question is answered with No, nothing is running and the
    // wait ends at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Repairing(); }, 20000)) << "the repair never ended";
  }
};

TEST_F(PlaylistRepairTest, RetargetsByFileNameDeletesWhatIsGoneAndCounts) {
  // The lower-case name on disk is deliberate: the link asks for ALPHA.MP3, and the repaired
  // target must carry the name as the folder has it.
  touch(gPaths[3] + "/alpha.mp3");
  touch(gPaths[3] + "/Kept.mp3");
  const QString win = playlistFolder("Gigs", "Win(Grp)");
  // Made on Windows, with the target in other letter case and arguments that must stay.
  ShellLinkLayout windows;
  windows.itemList = true;
  windows.unicodeBasePath = false;
  writeLink(win + "/1~Alpha.lnk", "D:\\DJ Music\\ALPHA.MP3", "--cue 12", windows);
  writeLink(win + "/2~Gone.lnk", "/old/disk/Gone.mp3", "");
  writeLink(win + "/3~Kept.lnk", gPaths[3] + "/Kept.mp3", "Std");
  writeLink(win + "/4~Missing.lnk", gPaths[3] + "/Missing.mp3", "Std");
  touch(win + "/Gone2.txt", "script");
  touch(win + "/5~Damaged.lnk", "not a shortcut");
  // Taken before the repair, to show later that an intact link is left byte for byte as it was,
  // not rewritten with equal contents.
  const QByteArray keptBytes = bytesOf(win + "/3~Kept.lnk");
  // The request counts lie directly in their category and are not visited.
  writeLink(gPaths[1] + "/Most Requested/Gone.lnk", "/old/disk/Gone.mp3", "3");

  PlaySave& f = open(1);
  selectPlaylist(f, "Gigs", "Win(Grp)");
  EXPECT_EQ(f.Label5->Caption(), "5");
  answerRepair(vbYes);
  // Six files are scanned: the five links and Gone2.txt. Alpha is repaired, and Gone and Missing
  // are deleted because the music folder has no file of their name. The text file and the damaged
  // link count as scanned but are left alone.
  dialogs.answerMsgBox(vbOK,
                       "Total Files Scanned  : 6\r\nTotal Files Repaired : 1\r\n"
                       "Total Files Deleted  : 2");
  repair(f);
  EXPECT_EQ(dialogs.msgBoxes().back().buttons, vbOKOnly | vbInformation);

  EXPECT_EQ(files(win), QStringList({"1~Alpha.lnk", "3~Kept.lnk", "5~Damaged.lnk", "Gone2.txt"}));
  const auto repaired = lnkinfo(win + "/1~Alpha.lnk");
  EXPECT_EQ(repaired.target, gPaths[3] + "/alpha.mp3");
  EXPECT_EQ(repaired.arguments, "--cue 12");
  EXPECT_EQ(MapShortcutTarget(ReadShellLink(win + "/1~Alpha.lnk")->targetPath),
            gPaths[3] + "/alpha.mp3");
  EXPECT_EQ(bytesOf(win + "/3~Kept.lnk"), keptBytes);
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Most Requested/Gone.lnk"));
  EXPECT_TRUE(f.isEnabled());
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  // The three links left are counted, the damaged one included; the text file is not.
  EXPECT_EQ(f.Label5->Caption(), "3");

  // Nothing broken any more: a second run repairs and deletes nothing.
  answerRepair(vbYes);
  // The four files left by the first run are scanned again, and the damaged link is still neither
  // repaired nor deleted.
  dialogs.answerMsgBox(vbOK,
                       "Scanned  : 4\r\nTotal Files Repaired : 0\r\nTotal Files Deleted  : 0");
  repair(f);
  answerRepair(vbNo);
  repair(f);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaylistRepairTest, RefusedWithoutAUsableMusicFolderAndNothingIsDeleted) {
  const QString set = playlistFolder("Gigs", "Set");
  // Neither target exists, so a repair that went ahead with an unusable music folder would find no
  // match and delete both links.
  writeLink(set + "/1~A.lnk", "D:\\Music\\A.mp3", "Std");
  writeLink(set + "/2~B.lnk", gPaths[3] + "/B.mp3", "Std");
  PlaySave& f = open();
  // A copy of the path, because the last case clears the global one.
  const QString music = gPaths[3];
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"empty, as an unmounted disk leaves it", [] {}},
      {"missing", [&] { QDir(music).removeRecursively(); }},
      {"not set", [] { gPaths[3].clear(); }},
  };
  // The cases build on each other and must run in this order: the folder exists but is empty, then
  // it is removed, then the path itself is cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    answerRepair(vbYes);
    dialogs.answerMsgBox(vbOK, "The Music Folder Cannot Be Found Or Read");
    repair(f);
    EXPECT_EQ(files(set), QStringList({"1~A.lnk", "2~B.lnk"}));
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  }
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaylistRepairTest, AnErrorEndsTheRepairAndTheFormIsUsableAgain) {
  // Some file has to be in the music folder, or the repair would be refused before it reached the
  // locked playlist.
  touch(gPaths[3] + "/Other.mp3");
  const QString set = playlistFolder("Gigs", "Set");
  writeLink(set + "/1~Gone.lnk", "/old/Gone.mp3", "Std");
  PlaySave& f = open();
  // The repair runs on the writer of the queued saves: that thread meets the permission bits.
  std::unique_ptr<test::WithoutFileOverride> asUser;
  // The lambda captures the local pointer by reference, so the wait that follows is needed before
  // the test goes on: it makes sure the object exists before the repair starts.
  QueuedSavesWriter().post([&asUser] { asUser = std::make_unique<test::WithoutFileOverride>(); });
  QueuedSavesWriter().waitUntilWritten();
  readOnly(set);
  answerRepair(vbYes);
  dialogs.answerMsgBox(vbOK, "Permission denied");  // no counts
  repair(f);
  // Released on the thread that created it. Left to the end of the test, the pointer would be
  // destroyed on the test's own thread instead.
  QueuedSavesWriter().post([&asUser] { asUser.reset(); });
  QueuedSavesWriter().waitUntilWritten();
  EXPECT_TRUE(QFile::exists(set + "/1~Gone.lnk"));
  EXPECT_TRUE(f.isEnabled());
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaylistRepairTest, DisabledWhileTheAccessLockIsOn) {
  // Set before the form opens, so the menu item is already disabled when it loads.
  gDmanAccess = false;
  PlaySave& f = open();
  EXPECT_FALSE(f.pstruct->isEnabled());
  // Turning the controls off and on again, as happens around a long command, must not enable the
  // repair behind the lock, while the other controls do come back.
  f.EnableManagerControls(false);
  f.EnableManagerControls(true);
  EXPECT_FALSE(f.pstruct->isEnabled());
  EXPECT_TRUE(f.CmdNgroup->isEnabled());
}

// ---- the repair beside the console -------------------------------------------------------------

// The console with a deck on air beside the Playlist Manager, on the virtual audio backend.
class RepairBesideTheConsoleTest : public PlaylistRepairTest {
 protected:
  // The backend has to be installed before the console is created on it. If the deck does not go
  // on air, ASSERT_TRUE ends the setup, the test body is skipped and TearDown still runs.
  void SetUp() override {
    PlaylistRepairTest::SetUp();
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    gAutoPlayOn = gGroupPlayOn = false;
    gCpuMHz = 2000;
    onAir = std::make_unique<test::ConsoleOnAir>(*backend, &browserLink);
    cons = onAir->console.get();
    ASSERT_TRUE(onAir->showOnAir(root + "/tone.wav"));
    talk = onAir->talk();
  }
  // The hold on flushes is lifted first, since waiting for saves that are still held could not
  // end. After that things go in reverse order of the setup: form, console, backend, base fixture.
  void TearDown() override {
    SetSaveSyncHold({});
    written();
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    flushDeferredDeletes();
    // Cleared before the object that owns the console is destroyed, so the pointer does not
    // outlive it.
    cons = nullptr;
    onAir.reset();
    AudioEngine::instance().setBackend(nullptr);
    PlaylistRepairTest::TearDown();
  }
  // The manager's "&Tools" menu, then its item, chosen with the mouse.
  static void chooseFromTools(PlaySave& f, QAction* item) {
    QMenuBar* bar = f.MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(f.tls->menuAction()).center());
    // The click on the bar has to open the menu before the position of an item in it can be
    // clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.tls->isVisible(); }, 5000)) << "the Tools menu";
    QTest::mouseClick(f.tls, Qt::LeftButton, {}, f.tls->actionGeometry(item).center());
  }

  std::shared_ptr<VirtualBackend> backend;
  // Declared before onAir because the console is given its address: members are destroyed in
  // reverse order, so the link outlives the console.
  LibraryBrowserLink browserLink;
  std::unique_ptr<test::ConsoleOnAir> onAir;
  frmCons* cons = nullptr;
  CommandButton* talk = nullptr;
};

// The repair chosen from the manager's menu while a deck is on air and the disk answers no flush:
// the repair runs beside the console. The manager waits for it, disabled, its bar naming the
// folder scanned, while PRESS TO SPEAK pressed and released with the mouse takes the decks down
// and lets them up again. Once the disk answers, the repair ends with its counts, its changes
// made, and the manager is usable again.
TEST_F(RepairBesideTheConsoleTest, TheConsoleAnswersWhileTheRepairWaitsForTheDisk) {
  touch(gPaths[3] + "/alpha.mp3");
  const QString set = playlistFolder("Gigs", "Set");
  writeLink(set + "/1~Alpha.lnk", "D:\\DJ Music\\ALPHA.MP3", "Std");
  writeLink(set + "/2~Gone.lnk", "/old/disk/Gone.mp3", "Std");
  PlaySave& f = open(1);
  // The other tests call the handlers on a form that need not be visible. Here real mouse clicks
  // are sent, so the window must be on screen first.
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // Every flush waits until the test lets the disk go, on whatever thread it is made: a repair
  // made on the event loop's thread would hold the console there until the disk gives up.
  test::HeldDisk disk;
  // Installed after the links have been written, so that preparing the test does not itself wait
  // for the held disk.
  SetSaveSyncHold(disk.hold());
  answerRepair(vbYes);
  chooseFromTools(f, f.pstruct);

  // If the click came back only because the hold had run out, the repair was done on this thread;
  // the checks below would then prove nothing, so the test stops here.
  ASSERT_TRUE(disk.stillHolds()) << "the repair held the event loop until the disk gave up";
  EXPECT_FALSE(f.isEnabled());
  EXPECT_TRUE(f.Picture1->isVisible());
  // The text is waited for rather than read once, since the repair reports its folder from another
  // thread.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return f.progressBar()->Text() == QStringLiteral("Scanning ") + set; }, 5000))
      << "the bar shows " << f.progressBar()->Text().toStdString();
  QTest::mousePress(talk, Qt::LeftButton);
  EXPECT_TRUE(cons->Duck.held()) << "PRESS TO SPEAK did nothing";
  EXPECT_TRUE(test::duckSettles(*cons, onAir->clocks));
  EXPECT_EQ(onAir->audible(), 1000);  // ducked
  QTest::mouseRelease(talk, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000))
      << "the talk-over stayed down after the hand let go";
  // Checked again after the release, to show that both press and release were handled while the
  // repair was still waiting.
  EXPECT_TRUE(disk.stillHolds());
  EXPECT_FALSE(f.isEnabled());

  // Queued just before the disk is let go: the box with the counts can appear only once the held
  // flushes have gone through.
  dialogs.answerMsgBox(vbOK,
                       "Total Files Scanned  : 2\r\nTotal Files Repaired : 1\r\n"
                       "Total Files Deleted  : 1");
  disk.letGo();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Repairing(); }, 20000)) << "the repair never ended";
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  EXPECT_EQ(files(set), QStringList{"1~Alpha.lnk"});
  EXPECT_EQ(lnkinfo(set + "/1~Alpha.lnk").target, gPaths[3] + "/alpha.mp3");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

}  // namespace
}  // namespace tarvo
