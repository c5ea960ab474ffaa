#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <cstring>
#include <functional>

#include "PlaylistFixture.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "library/LibraryJournal.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/Settings.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"

namespace tarvo {
namespace {

class PlaySaveTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    savedAccess = gDmanAccess;
    gDmanAccess = true;
    gQueueSeconds = 0;
    gPlaylistCategories = {QString(), "House", kMostRequested, "Gigs"};
    for (const char* c : {"House", "Most Requested", "Gigs"}) QDir(gPaths[1]).mkpath(c);
    PlaySave::playQueue = [this] { return &queue; };
  }
  void TearDown() override {
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    flushDeferredDeletes();
    gDmanAccess = savedAccess;
    gPlaylistCategories = {QString()};
    PlaySave::playQueue = nullptr;
    PlaySave::libraryRows = nullptr;
    PlaylistFixture::TearDown();
  }
  PlaySave& open(int mode) {
    gPlaylistManagerMode = mode;
    PlaySave& f = form<PlaySave>();
    return f;
  }
  void selectCategory(PlaySave& f, const QString& name) {
    for (int i = 0; i < f.List1->ListCount(); ++i) {
      if (f.List1->List(i) == name) f.List1->setListIndex(i);
    }
    f.List1_Click();
  }
  void selectPlaylist(PlaySave& f, const QString& name) {
    for (int i = 0; i < f.List2->ListCount(); ++i) {
      if (f.List2->List(i) == name) f.List2->setListIndex(i);
    }
    f.List2_Click();
  }
  void queueTracks(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const int id = addTrack(QString::fromUtf8(n));
      queue.appendRow(QueueEntry::forTrack(id, QString::fromUtf8(n), "Play Me"));
    }
  }
  test::ScriptedDialogs dialogs;
  PlayQueue queue;
  bool savedAccess = true;
};

TEST_F(PlaySaveTest, ModeAndAccessLockDecideTheControls) {
  struct Case {
    int mode;
    bool access;
    const char* word;
    bool save, load;
    const char* tagged;  // controls with Tag "F", by name
  } cases[] = {
      {-1, true, "Edit", false, false, "CmdLoad Cmdsave CmdReqAdQu"},
      {0, true, "SAVE", true, false, "CmdLoad Command2 CmdReqAdQu"},
      {1, true, "LOAD", false, true, "Cmdsave"},
      {2, true, "SAVE", true, false, "CmdLoad Command2"},
      {3, false, "SAVE", true, false,
       "CmdDelGroup CmdDelPlist CmdRenPlist CmdRenCat Command4 Command3 CmdLoad Command2"},
      {4, true, "SAVE", true, false, "CmdLoad Command2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gDmanAccess = c.access;
    PlaySave& f = open(c.mode);
    EXPECT_EQ(f.Label7->Caption(), c.word);
    EXPECT_EQ(f.Cmdsave->isEnabled(), c.save);
    EXPECT_EQ(f.CmdLoad->isEnabled(), c.load);
    EXPECT_EQ(f.Text1->Locked(), c.mode == 1);
    QStringList tagged;
    for (CommandButton* b : f.findChildren<CommandButton*>()) {
      if (b->Tag() == "F") tagged << b->objectName();
    }
    QStringList expected = QString::fromUtf8(c.tagged).split(' ');
    tagged.sort();
    expected.sort();
    EXPECT_EQ(tagged, expected);
    // The panel round trip keeps every Tag "F" control disabled; "New" is never locked, the
    // repair only by the access lock.
    f.EnableManagerControls(false);
    EXPECT_TRUE(f.Picture2->isVisibleTo(&f));
    f.EnableManagerControls(true);
    EXPECT_FALSE(f.Picture2->isVisibleTo(&f));
    EXPECT_EQ(f.Cmdsave->isEnabled(), c.save);
    EXPECT_EQ(f.CmdLoad->isEnabled(), c.load);
    EXPECT_TRUE(f.CmdNgroup->isEnabled());
    EXPECT_EQ(f.Command4->isEnabled(), c.access);
    EXPECT_EQ(f.pstruct->isEnabled(), c.access);
    EXPECT_TRUE(f.Command1->isEnabled());
    unload(f);
    flushDeferredDeletes();
  }
}

TEST_F(PlaySaveTest, ListsSkipMostRequestedAndShowTheEntryCount) {
  const QString folder = playlistFolder("House", "Set");
  for (int n = 1; n <= 3; ++n) writeLink(folder + "/" + QString("%1~T.lnk").arg(n), "/x", "Std");
  touch(folder + "/T1.txt");
  PlaySave& f = open(1);
  EXPECT_EQ(f.List1->ListCount(), 2);
  EXPECT_EQ(f.List1->List(0), "House");
  EXPECT_EQ(f.List1->List(1), "Gigs");
  selectCategory(f, "House");
  ASSERT_EQ(f.List2->ListCount(), 1);
  selectPlaylist(f, "Set");
  EXPECT_EQ(f.Text1->Text(), "Set");
  EXPECT_EQ(f.Label5->Caption(), "3");
  selectCategory(f, "Gigs");
  EXPECT_EQ(f.List2->ListCount(), 0);
  EXPECT_EQ(f.Text1->Text(), "");
}

// A replace of the playlist Set cut short (a kill, a power cut) at each of its steps, as it left
// the category on disk. Once the manager is opened again, a click on the category lists Set whole:
// the new entries when the old playlist had stepped aside after they were all written, else the
// playlist the name held. Nothing is left hidden beside it, and a lone new folder of no replace is
// neither listed nor touched.
TEST_F(PlaySaveTest, AReplaceCutShortIsSettledAtTheNextListing) {
  enum Content { None, Old, New, Part };
  const QString contents[] = {{}, root + "/old", root + "/new", root + "/part"};
  for (int k = Old; k <= Part; ++k) QDir().mkpath(contents[k]);
  for (const char* name : {"1~A.lnk", "2~B.lnk", "3~C.lnk"})
    writeLink(contents[Old] + "/" + name, "/a", "Std");
  for (const char* name : {"1~D.lnk", "2~E.lnk"})
    writeLink(contents[New] + "/" + name, "/d", "Std");
  writeLink(contents[Part] + "/1~D.lnk", "/d", "Std");
  const QStringList entries[] = {{}, {"1~A.lnk", "2~B.lnk", "3~C.lnk"}, {"1~D.lnk", "2~E.lnk"}, {}};
  const struct {
    const char* when;
    Content set, fresh, old;  // what Set, .Set.new and .Set.old held
    Content listed;
  } cases[] = {
      {"writing the new entries", Old, Part, None, Old},
      {"the new entries written", Old, New, None, Old},
      {"the old playlist moved aside", None, New, Old, New},
      {"the new playlist moved in", New, None, Old, New},
      {"the two swapped in one step", New, Old, None, New},
      {"the old playlist moved back after a failure", None, None, Old, Old},
      {"a lone new folder", None, New, None, None},
  };
  const QString category = gPaths[1] + "/House";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    QDir(category).removeRecursively();
    QDir().mkpath(category);
    const std::pair<Content, QString> placed[] = {
        {c.set, "Set"}, {c.fresh, ".Set.new"}, {c.old, ".Set.old"}};
    for (const auto& [content, name] : placed)
      if (content != None) gFso.CopyFolder(contents[content], category + "/" + name);
    PlaySave& f = open(1);
    QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, {},
                      f.List1->visualItemRect(f.List1->item(0)).center());
    ASSERT_EQ(f.List1->List(0), "House");
    const QStringList onDisk =
        QDir(category).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (c.listed == None) {
      EXPECT_EQ(f.List2->ListCount(), 0);
      EXPECT_EQ(onDisk, QStringList{".Set.new"});
    } else {
      ASSERT_EQ(f.List2->ListCount(), 1);
      EXPECT_EQ(f.List2->List(0), "Set");
      EXPECT_EQ(onDisk, QStringList{"Set"});
      EXPECT_EQ(QDir(category + "/Set").entryList(QDir::Files, QDir::Name), entries[c.listed]);
    }
    unload(f);
  }
}

TEST_F(PlaySaveTest, SaveTheQueueAsAPlaylistThenAppendIt) {
  queueTracks({"Alpha", "Beta", "Gamma"});
  PlaySave& f = open(2);
  EXPECT_EQ(f.Text1->Text(), "(No Name)");
  dialogs.answerMsgBox(vbOK, "Please Enter a Play List Name !");
  f.Cmdsave_Click();
  EXPECT_EQ(f.Text1->Text(), "");

  f.Text1->setText("party mix");
  dialogs.answerMsgBox(vbOK, "Please Select A Category To Save Playlist");
  f.Cmdsave_Click();
  selectCategory(f, "House");
  f.Text1->setText("party mix");
  f.Cmdsave_Click();
  written();
  const QString folder = gPaths[1] + "/House/Party Mix";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"1~Alpha.lnk", "2~Beta.lnk", "3~Gamma.lnk"}));
  EXPECT_EQ(lnkinfo(folder + "/3~Gamma.lnk").target, gPaths[3] + "/Gamma.mp3");
  EXPECT_EQ(queue.listName(), "Party Mix");
  EXPECT_EQ(f.List2->List(0), "Party Mix");
  EXPECT_EQ(f.Label5->Caption(), "3");
  EXPECT_FALSE(f.saveErrors());

  // Append the queue to itself: numbers 4 to 6.
  dialogs.answerMsgBox(vbNo, "Already Exists In Category House");
  f.Cmdsave_Click();
  written();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);
  EXPECT_TRUE(QFile::exists(folder + "/6~Gamma.lnk"));
  EXPECT_EQ(lnkinfo(folder + "/4~Alpha.lnk").arguments, "Std");

  // The access lock refuses the existing playlist, but a new one is saved.
  gDmanAccess = false;
  dialogs.answerMsgBox(vbOK, "Please Choose Another Name !");
  f.Cmdsave_Click();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);
  f.Text1->setText("second");
  f.Cmdsave_Click();
  written();
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/House/Second/3~Gamma.lnk"));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveTest, TheNameTypedOverTheOfferedOneIsTheNameSaved) {
  // The name box offers the queue's name; a click in it (or Tab) selects it, so the name typed
  // replaces it.
  for (const bool byClick : {true, false}) {
    SCOPED_TRACE(byClick ? "a click in the box" : "Tab");
    queue.clearForNewList();
    queueTracks({"Alpha"});
    PlaySave& f = open(2);
    f.Show();
    f.activateWindow();
    ASSERT_TRUE(waitUntil([&f] { return QApplication::activeWindow() == &f; }, 5000));
    int house = 0;
    while (house < f.List1->ListCount() && f.List1->List(house) != "House") ++house;
    ASSERT_LT(house, f.List1->ListCount());
    QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, {},
                      f.List1->visualItemRect(f.List1->item(house)).center());
    QLineEdit* name = f.Text1->lineEdit();
    ASSERT_EQ(name->text(), "(No Name)");
    if (byClick) {
      QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    } else {
      QTest::mouseClick(f.List2->viewport(), Qt::LeftButton);
      for (int i = 0; i < 10 && !name->hasFocus() && f.focusWidget(); ++i)
        QTest::keyClick(f.focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(name->hasFocus());
    }
    QTest::keyClicks(name, "Dinner Set");
    QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
    written();
    EXPECT_TRUE(QFile::exists(gPaths[1] + "/House/Dinner Set/1~Alpha.lnk"));
    EXPECT_EQ(queue.listName(), "Dinner Set");
    unload(f);
    QDir(gPaths[1] + "/House/Dinner Set").removeRecursively();
  }
}

// A playlist of 3 replaced by 5 on a disk that fills up: as the save notes its plan in the
// journal, while the third new shortcut is written, or at the one flush to the disk of all the
// new shortcuts (once, not once per entry: it names none of them). The DJ is told the file (in
// the playlist's own folder, not the hidden one it was written in), the reason once, what was
// kept and what to do; the old playlist stays whole, byte for byte, with nothing left beside it.
TEST_F(PlaySaveTest, AReplaceOnAFullDiskKeepsTheOldPlaylist) {
  const QString category = gPaths[1] + "/House";
  const QString folder = playlistFolder("House", "Set");
  const QString journal = LibraryJournalFolder();
  const auto contents = [&] {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
      QFile file(folder + "/" + name);
      files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return files;
  };
  queueTracks({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
  struct Case {
    const char* name;
    SaveStep step;
    int skip;
    QString told;
  } cases[] = {
      // The journal's bytes are the first write, its file the first flush.
      {"the journal", SaveStep::Sync, 0, "Disk full: " + journal + " (the change was not begun"},
      {"the third shortcut", SaveStep::Write, 3,
       "3~Gamma.lnk: Disk full: " + folder + "/3~Gamma.lnk"},
      {"the flush", SaveStep::Sync, 1, "Disk full: " + folder + " ("},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int n = 1; n <= 3; ++n)
      writeLink(folder + QString("/%1~Old %1.lnk").arg(n), gPaths[3] + "/Old.mp3", "Std");
    const QMap<QString, QByteArray> before = contents();
    ASSERT_EQ(before.size(), 3);
    PlaySave& f = open(2);
    f.Show();
    QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, {},
                      f.List1->visualItemRect(f.List1->item(0)).center());
    ASSERT_EQ(f.List1->List(f.List1->ListIndex()), "House");
    QTest::mouseClick(f.Text1->lineEdit(), Qt::LeftButton);
    QTest::keyClick(f.Text1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.Text1->lineEdit(), "set");
    dialogs.answerMsgBox(vbYes, "Already Exists In Category House");
    const qsizetype shown = dialogs.notices().size();
    test::settingsWritten();  // the fault is for the playlist's own steps
    const QString queueName = queue.listName();
    FailNextSaveStep(k.step, ENOSPC, k.skip);
    QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
    written();
    ClearSaveFault();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(queue.listName(), queueName) << "the queue is not the playlist it was not saved as";
    EXPECT_EQ(QDir(category).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Set"});
    {
      EXPECT_EQ(contents(), before);
      ASSERT_EQ(dialogs.notices().size(), shown + 1);
      const QString told = dialogs.notices().last();
      EXPECT_TRUE(told.startsWith("Errors Ocurred While Creating/Updating Playlist Set"))
          << told.toStdString();
      EXPECT_TRUE(told.contains(k.told)) << told.toStdString();
      if (k.step == SaveStep::Sync && k.skip > 0) {
        EXPECT_FALSE(told.contains(".lnk")) << told.toStdString();
      }
      EXPECT_FALSE(told.contains("/.")) << told.toStdString();
      EXPECT_FALSE(told.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
          << told.toStdString();
      EXPECT_TRUE(told.contains("free space on the drive at ")) << told.toStdString();
      EXPECT_TRUE(told.contains("The playlist is kept as it was.")) << told.toStdString();
      EXPECT_TRUE(f.saveErrors());
    }
    unload(f);
    flushDeferredDeletes();
  }
}

// A settings disk that refuses the manager's place on the screen: Exit closes the manager all
// the same, and the DJ is told once, in a message that waits for nobody, not at every Exit.
TEST_F(PlaySaveTest, ExitClosesTheManagerWhenItsSettingsCannotBeSaved) {
  open(2).Show();
  QTest::mouseClick(form<PlaySave>().Command1, Qt::LeftButton);  // a save that works first
  ASSERT_FALSE(isLoaded<PlaySave>());
  test::settingsWritten();
  for (int exit = 0; exit < 2; ++exit) {
    SCOPED_TRACE(exit);
    PlaySave& f = open(2);
    f.Show();
    FailNextSaveStep(SaveStep::Sync);
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<PlaySave>());  // at once: the save does not wait for the disk
    test::settingsWritten();
    ClearSaveFault();
    flushDeferredDeletes();
  }
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString told = dialogs.notices().first();
  EXPECT_TRUE(told.contains("The settings of the Playlist Manager window could not be saved."))
      << told.toStdString();
  EXPECT_TRUE(told.contains("Disk full: " + settingsFilePath() + " (the file is kept as it was"))
      << told.toStdString();
  EXPECT_FALSE(told.contains("ERROR")) << told.toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A save under a new name on a disk that fills up while the entries are written: the DJ is told
// the save failed, and the category lists no playlist of that name, empty or partly written, now
// or when it is opened again; nothing is left hidden beside the playlists either.
TEST_F(PlaySaveTest, ANewPlaylistThatCannotBeWrittenWholeIsNotListed) {
  const QString category = gPaths[1] + "/House";
  const QStringList onDisk =
      QDir(category).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  queueTracks({"Alpha", "Beta", "Gamma"});
  PlaySave& f = open(2);
  f.Show();
  const auto clickHouse = [](PlaySave& form) {
    QTest::mouseClick(form.List1->viewport(), Qt::LeftButton, {},
                      form.List1->visualItemRect(form.List1->item(0)).center());
    ASSERT_EQ(form.List1->List(form.List1->ListIndex()), "House");
  };
  clickHouse(f);
  QTest::mouseClick(f.Text1->lineEdit(), Qt::LeftButton);
  QTest::keyClick(f.Text1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(f.Text1->lineEdit(), "fresh");
  // The journal reaches the disk, the one flush of the new shortcuts does not.
  const QString queueName = queue.listName();
  FailNextSaveStep(SaveStep::Sync, ENOSPC, 1);
  QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
  written();
  ClearSaveFault();
  EXPECT_EQ(queue.listName(), queueName) << "the queue is not the playlist it was not saved as";
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString told = dialogs.notices()[0];
  EXPECT_TRUE(told.startsWith("Errors Ocurred While Creating/Updating Playlist Fresh"))
      << told.toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
  EXPECT_TRUE(f.saveErrors());
  EXPECT_EQ(QDir(category).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), onDisk);
  for (int i = 0; i < f.List2->ListCount(); ++i) EXPECT_NE(f.List2->List(i), "Fresh");
  unload(f);
  PlaySave& again = open(2);
  again.Show();
  clickHouse(again);
  for (int i = 0; i < again.List2->ListCount(); ++i) EXPECT_NE(again.List2->List(i), "Fresh");
}

TEST_F(PlaySaveTest, StandardSaveRefusesTheGroupMarkInAnyCase) {
  queueTracks({"Alpha"});
  const QString listName = queue.listName();
  PlaySave& f = open(2);
  selectCategory(f, "House");
  for (const char* typed : {"best (grp) mix", "Set(GRP)", "(Grp)"}) {
    SCOPED_TRACE(typed);
    f.Text1->setText(QString::fromUtf8(typed));
    dialogs.answerMsgBox(vbOK, "(Grp) Cannot Be Used In Its Name !");
    f.Cmdsave_Click();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(QDir(gPaths[1] + "/House").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
  }
  EXPECT_EQ(queue.listName(), listName);
}

TEST_F(PlaySaveTest, LimitOfFiftyEntries) {
  for (int i = 0; i < 51; ++i) {
    const int id = addTrack(QString("T%1").arg(i));
    queue.appendRow(QueueEntry::forTrack(id, QString("T%1").arg(i), ""));
  }
  PlaySave& f = open(2);
  selectCategory(f, "Gigs");
  f.Text1->setText("Big");
  dialogs.answerMsgBox(vbOK, "Please Reduce By 1 ! ");
  f.Cmdsave_Click();
  // Nothing was saved: no playlist of that name, empty or not, is left to list.
  EXPECT_FALSE(QDir(gPaths[1] + "/Gigs/Big").exists());
  EXPECT_TRUE(QDir(gPaths[1] + "/Gigs").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                  .isEmpty());
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveTest, GroupQueueSavesOneEntryPerScriptAndLoadsBack) {
  queueTracks({"A", "B"});
  queue.setGroupFlag(true);
  queue.setGroupScripts({"1,00:00:00,1,2,0,-1,1,-1,200#2,00:00:05,1,2,0,-1,3,-1,200",
                         "3,00:01:00,2,3,0,-1,1,-1,200", "4,00:02:00,1,2,0,-1,1,-1,200"});
  const QStringList scripts = queue.groupScripts();
  PlaySave& f = open(2);
  selectCategory(f, "Gigs");
  f.Text1->setText("night");
  dialogs.answerMsgBox(vbYes, "Save As A Group Playlist ?");
  f.Cmdsave_Click();
  written();
  const QString folder = gPaths[1] + "/Gigs/Night(Grp)";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"1~A.lnk", "2~B.lnk", "3~A.lnk", "A1.txt", "A3.txt", "B2.txt"}));
  EXPECT_EQ(lnkinfo(folder + "/2~B.lnk").arguments, "");
  unload(f);
  flushDeferredDeletes();

  // Load it from the manager in mode 1: the queue is replaced and the manager closes.
  PlaySave& loader = open(1);
  selectCategory(loader, "Gigs");
  selectPlaylist(loader, "Night(Grp)");
  dialogs.answerMsgBox(vbOK, "Night(Grp) Is A Group Playlist");
  loader.List2_DblClick();
  EXPECT_FALSE(isLoaded<PlaySave>());
  EXPECT_EQ(queue.groupScripts(), scripts);
  EXPECT_EQ(queue.count(), 2);
  EXPECT_EQ(queue.listName(), "Night(Grp)");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// A group save under the name of a group playlist that differs only in the blanks around the mark
// (or in letter case) asks before it replaces that playlist, and writes into it: no second
// playlist appears beside it. A new group playlist is written as "Name(Grp)".
TEST_F(PlaySaveTest, AGroupSaveFindsThePlaylistWhateverTheBlanksAroundTheMark) {
  queueTracks({"A", "B"});
  queue.setGroupFlag(true);
  queue.setGroupScripts({"1,00:00:00,1,2,0,-1,1,-1,200", "2,00:00:05,2,3,0,-1,1,-1,200"});
  const QString category = gPaths[1] + "/Gigs";
  const auto playlists = [&] {
    return QDir(category).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  };
  struct Case {
    const char* onDisk;  // the playlist already saved; "" for none
    const char* typed;
    const char* saved;  // the folder the entries go to
  } cases[] = {
      {"Replay Three(Grp)", "Replay Three (Grp)", "Replay Three(Grp)"},
      {"Replay Three(Grp)", "replay three  (GRP)", "Replay Three(Grp)"},
      {"Replay Three (Grp)", "Replay Three(Grp)", "Replay Three (Grp)"},  // made by hand
      {"Replay Three(Grp)", "Replay Three", "Replay Three(Grp)"},
      {"", "Replay Four (Grp)", "Replay Four(Grp)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QDir(category).removeRecursively();
    QDir().mkpath(category);
    const bool exists = *c.onDisk;
    if (exists) writeLink(playlistFolder("Gigs", c.onDisk) + "/1~Old.lnk", gTrackPath[1], "");
    PlaySave& f = open(2);
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    int row = 0;
    while (row < f.List1->ListCount() && f.List1->List(row) != "Gigs") ++row;
    ASSERT_LT(row, f.List1->ListCount());
    QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, {},
                      f.List1->visualItemRect(f.List1->item(row)).center());
    f.Text1->lineEdit()->selectAll();
    QTest::keyClicks(f.Text1->lineEdit(), QString::fromUtf8(c.typed));
    dialogs.answerMsgBox(vbYes, "Save As A Group Playlist ?");
    if (exists)
      dialogs.answerMsgBox(vbYes, QStringLiteral("The Playlist Name %1 Already Exists In Category "
                                                 "Gigs !\r\nClick Yes To Replace")
                                      .arg(c.saved));
    QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
    written();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(playlists(), QStringList{c.saved});
    EXPECT_EQ(QDir(category + "/" + c.saved).entryList(QDir::Files, QDir::Name),
              QStringList({"1~A.lnk", "2~B.lnk", "A1.txt", "B2.txt"}));
    EXPECT_EQ(f.Text1->Text(), c.saved);
    EXPECT_EQ(queue.listName(), c.saved);
    unload(f);
    flushDeferredDeletes();
  }
}

// A queue save with nothing to write, over an existing playlist: a group save whose scripts have
// no queue row, and a queue emptied while the manager was open. The save says so and the playlist
// keeps its entries.
TEST_F(PlaySaveTest, AQueueSaveWithNothingToWriteKeepsThePlaylist) {
  queueTracks({"A", "B", "C"});
  const QString group = playlistFolder("Gigs", "Night(Grp)");
  const QString standard = playlistFolder("Gigs", "Night");
  for (const QString& folder : {group, standard}) {
    for (int n = 1; n <= 3; ++n) writeLink(folder + QString("/%1~A.lnk").arg(n), gTrackPath[1], "");
  }
  const auto files = [](const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  };
  const QStringList entries = {"1~A.lnk", "2~A.lnk", "3~A.lnk"};
  const QString none = "There Are No Library Tracks To Save In Playlist ";

  // The scripts name a track the queue does not hold.
  queue.setGroupFlag(true);
  queue.setGroupScripts({"1,00:00:00,99,2,0,-1,1,-1,200"});
  PlaySave& f = open(2);
  f.Show();
  selectCategory(f, "Gigs");
  f.Text1->setText("night");
  dialogs.answerMsgBox(vbYes, "Save As A Group Playlist ?");
  dialogs.answerMsgBox(vbOK, none + "Night(Grp) !\r\nNothing Has Been Saved\r\nNo queue row for");
  QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
  EXPECT_EQ(files(group), entries);

  // The queue emptied meanwhile.
  queue.clearForNewList();
  f.Text1->setText("night");
  dialogs.answerMsgBox(vbOK, none + "Night !\r\nNothing Has Been Saved");
  QTest::mouseClick(f.Cmdsave, Qt::LeftButton);
  EXPECT_EQ(files(standard), entries);
  EXPECT_EQ(QDir(gPaths[1] + "/Gigs").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Night", "Night(Grp)"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaySaveTest, LibraryManagerFilesSaveWithTheirExtensionInTheTitle) {
  for (const char* n : {"A", "B", "C"}) addTrack(QString::fromUtf8(n));
  PlaySave::libraryRows = [this] {
    std::vector<PlaylistSaveRow> rows;
    for (const char* n : {"A", "B", "C"}) {
      rows.push_back({QString::fromUtf8(n) + ".mp3", gPaths[3] + "/" + n + ".mp3", {}, {}});
    }
    return rows;
  };
  PlaySave& f = open(0);
  selectCategory(f, "House");
  f.Text1->setText("from the library");
  f.Cmdsave_Click();
  written();
  const QString folder = gPaths[1] + "/House/From The Library";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"1~A.mp3.lnk", "2~B.mp3.lnk", "3~C.mp3.lnk"}));
  EXPECT_EQ(lnkinfo(folder + "/2~B.mp3.lnk").target, gPaths[3] + "/B.mp3");
  // The load takes the track by the target's base name, not by the title.
  unload(f);
  flushDeferredDeletes();
  PlaySave& loader = open(1);
  selectCategory(loader, "House");
  selectPlaylist(loader, "From The Library");
  loader.CmdLoad_Click();
  EXPECT_EQ(queue.count(), 3);
  EXPECT_EQ(queue.entry(2).trackId, 2);
  EXPECT_EQ(queue.entry(2).text, "B.mp3");
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

TEST_F(PlaySaveTest, DoubleClickWhileSavingDoesNotLoad) {
  queueTracks({"A", "B", "C"});
  const QString folder = playlistFolder("House", "Set");
  writeLink(folder + "/1~A.lnk", gTrackPath[1], "Std");
  PlaySave& f = open(2);
  selectCategory(f, "House");
  selectPlaylist(f, "Set");
  f.List2_DblClick();
  EXPECT_TRUE(isLoaded<PlaySave>());
  EXPECT_EQ(queue.count(), 3);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// The playlist manager closed, or its Load pressed again, while a load runs (the load lets the
// form take clicks at every entry): the load ends, the form goes, nothing uses it afterwards.
TEST_F(PlaySaveTest, ClosedOrLoadedAgainWhileALoadRuns) {
  const int entries = 120;
  const QString folder = playlistFolder("House", "Long Set");
  for (int i = 1; i <= entries; ++i) {
    const int id = addTrack(QStringLiteral("T%1").arg(i));
    writeLink(folder + QStringLiteral("/%1~T%1.lnk").arg(i), gTrackPath[size_t(id)], "Std");
  }
  const struct {
    const char* name;
    std::function<void(PlaySave&)> act;
    bool wholeList;  // the queue ends with the whole playlist
  } cases[] = {
      {"Exit", [](PlaySave& f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }, false},
      {"close box", [](PlaySave& f) { f.close(); }, false},
      {"Load again", [](PlaySave& f) { QTest::mouseClick(f.CmdLoad, Qt::LeftButton); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    queue.clearForNewList();
    PlaySave& f = open(1);
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    selectCategory(f, "House");
    selectPlaylist(f, "Long Set");
    QPointer<PlaySave> alive(&f);
    // Acts once the load is under way, from the event loop the load runs.
    bool acted = false;
    std::function<void()> poll = [&] {
      if (queue.count() < 10) return void(QTimer::singleShot(0, &f, poll));
      acted = true;
      c.act(f);
    };
    QTimer::singleShot(0, &f, poll);
    if (c.wholeList) dialogs.answerMsgBox(vbYes, "Clear The Play Queue First ?");
    QTest::mouseClick(f.CmdLoad, Qt::LeftButton);
    EXPECT_TRUE(acted);
    EXPECT_FALSE(isLoaded<PlaySave>());
    if (c.wholeList)
      EXPECT_EQ(queue.count(), entries);
    else
      EXPECT_LT(queue.count(), entries);
    for (int i = 0; i < 100 && alive; ++i) QTest::qWait(5);
    EXPECT_TRUE(alive.isNull());
  }
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

}  // namespace
}  // namespace tarvo
