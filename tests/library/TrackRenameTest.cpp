// Renaming and deleting a library file with everything that refers to it: the information file,
// playlist shortcuts, group scripts, the tables and the manager's row. A rename is all or nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTest>

#include "app/GroupScript.h"
#include "app/PlaylistNames.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "library/EditorFixture.h"
#include "library/LibraryJournal.h"
#include "library/TrackFileChanges.h"
#include "library/TrackHolders.h"
#include "library/frmfileed.h"
#include "platform/fso/DurableBatch.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"
#include "support/KillableChild.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

class TrackRenameTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    other_ = addTrack(QStringLiteral("Other.mp3"));
    song_ = addTrack(QStringLiteral("Old Song.mp3"));
    later_ = addTrack(QStringLiteral("Zed.mp3"));
    const QString target = music(QStringLiteral("Old Song.mp3"));
    // Level 1: a request count; level 2: an entry of a group playlist with its script; level 3:
    // deeper than any playlist, never visited.
    link(gPaths[1] + "/Most Requested/Old Song.lnk", target, "3");
    link(gPaths[1] + "/Party/Set(Grp)/3~Old Song.lnk", target, "");
    WriteLines(gPaths[1] + "/Party/Set(Grp)/Old Song3.txt", {"1,00:00:00,2,2,0,-1,1,-1,200"});
    link(gPaths[1] + "/Party/Set(Grp)/4~Other.lnk", music(QStringLiteral("Other.mp3")), "");
    link(gPaths[1] + "/Party/Slow/1~Old Song.lnk", target.toUpper(), "Std");
    link(gPaths[1] + "/Party/Set(Grp)/Deeper/1~Old Song.lnk", target, "Std");
  }
  void TearDown() override {
    gBeforeFileChange = nullptr;
    gTrackHolders = nullptr;
    EditorFixture::TearDown();
  }

  // Starts again from the library SetUp makes.
  void freshLibrary() {
    TearDown();
    QDir(root_).removeRecursively();
    SetUp();
  }

  static void link(const QString& path, const QString& target, const QString& arguments) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    WriteShellLink(path, {target, arguments, QString(), QString()});
  }
  static QString targetOf(const QString& lnk) {
    const auto info = ReadShellLink(lnk);
    return info ? info->targetPath : QString();
  }

  frmfileed& openSong() {
    manager.folder = gPaths[3];
    manager.rows = {{"Other.mp3", music("Other.mp3"), "", "", "", QString::number(other_)},
                    {"old song.mp3", music("Old Song.mp3"), "", "", "", QString::number(song_)},
                    {"Zed.mp3", music("Zed.mp3"), "", "", "", QString::number(later_)}};
    manager.selected = 2;
    manager.count = 3;
    return openFileEditor();
  }
  // Types a name into the rename box and presses "Rename As >".
  static void rename(frmfileed& editor, const QString& typed) {
    editor.Text1->setText(typed);
    editor.Command5_Click();
  }

  // Renames the song to "New Song", or deletes it, as the DJ does in the track editor.
  void perform(bool deleting) {
    frmfileed& editor = openSong();
    if (deleting) {
      dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
      editor.Command2_Click();
    } else {
      dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
      rename(editor, QStringLiteral("New Song"));
    }
  }

  // Does the same in a child process, which stops to be killed before the step `kill` of the
  // change.
  void performKilledAt(bool deleting, int kill) {
    int step = 0;
    gBeforeFileChange = [&](const QString&, const QString&) {
      if (++step == kill) waitToBeKilled("killed here");
    };
    perform(deleting);
  }

  // A new start of the program: the forms of this one are gone, a load runs, and its message
  // about changes cut short (none when `told` is empty) is answered. Returns every file of the
  // library, shortcuts by what they hold: their bytes also hold the times of the file they point
  // at, which differ from one fresh library to the next.
  QMap<QString, QByteArray> restartAndLoad(const QString& told = QString()) {
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    gBeforeFileChange = nullptr;
    if (!told.isEmpty()) dialogs_.answerMsgBox(vbOK, told);
    EXPECT_EQ(runLoad(), nullptr);
    auto files = snapshot();
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (!it.key().endsWith(".lnk")) continue;
      const auto link = ParseShellLink(it.value());
      it.value() = link ? (link->targetPath + '|' + link->arguments).toUtf8() : "damaged";
    }
    return files;
  }

  int other_ = 0;
  int song_ = 0;
  int later_ = 0;
};

TEST_F(TrackRenameTest, RenamesTheFileAndEverythingThatRefersToIt) {
  frmfileed& editor = openSong();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename The file\r\nOld Song.mp3\r\nTo :\r\nNew "
                                              "Song.mp3"));
  rename(editor, QStringLiteral("New Song"));
  const QString newPath = music(QStringLiteral("New Song.mp3"));
  EXPECT_TRUE(QFile::exists(newPath));
  EXPECT_FALSE(QFile::exists(music(QStringLiteral("Old Song.mp3"))));
  EXPECT_TRUE(QFile::exists(info(QStringLiteral("New Song"))));
  EXPECT_FALSE(QFile::exists(info(QStringLiteral("Old Song"))));
  EXPECT_EQ(targetOf(gPaths[1] + "/Most Requested/New Song.lnk"), newPath);
  EXPECT_EQ(targetOf(gPaths[1] + "/Party/Set(Grp)/3~New Song.lnk"), newPath);
  EXPECT_EQ(targetOf(gPaths[1] + "/Party/Slow/1~New Song.lnk"), newPath);
  EXPECT_EQ(ReadShellLink(gPaths[1] + "/Party/Slow/1~New Song.lnk")->arguments, "Std");
  EXPECT_EQ(ReadShellLink(gPaths[1] + "/Most Requested/New Song.lnk")->arguments, "3");
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/New Song3.txt"));
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/Old Song3.txt"));
  // Three folder levels down is no playlist: left as it was.
  EXPECT_EQ(targetOf(gPaths[1] + "/Party/Set(Grp)/Deeper/1~Old Song.lnk"),
            music(QStringLiteral("Old Song.mp3")));
  EXPECT_EQ(targetOf(gPaths[1] + "/Party/Set(Grp)/4~Other.lnk"), music("Other.mp3"));

  EXPECT_EQ(gTrackName[size_t(song_)], "New Song");
  EXPECT_EQ(gTrackPath[size_t(song_)], newPath);
  EXPECT_EQ(manager.rows[1].text, "New Song.mp3");
  EXPECT_EQ(manager.rows[1].path, newPath);
  EXPECT_EQ(editor.FileName(), "New Song.mp3");
  EXPECT_EQ(editor.Label1->Caption(), "New Song.mp3");
  EXPECT_EQ(editor.InfoFileBase(), gPaths[4] + "/New Song");
  EXPECT_EQ(editor.progressBar()->Text(), "File Rename Was Successful");
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_TRUE(editor.isEnabled());

  // A later save writes the information file under its new name.
  editor.Text4->setText(QStringLiteral("99"));
  editor.Command6_Click();
  EXPECT_EQ(lines(info(QStringLiteral("New Song")))[4], "99");
}

TEST_F(TrackRenameTest, TheNameTypedOverTheCurrentOneIsTheNewName) {
  // The rename box offers the file's current name; a click in it selects it, so the name typed
  // replaces it.
  frmfileed& editor = openSong();
  editor.Show();
  editor.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &editor; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return editor.isEnabled(); }, 5000));
  QLineEdit* box = editor.Text1->lineEdit();
  ASSERT_EQ(box->text(), "Old Song.mp3");
  QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  QTest::keyClicks(box, "New Song");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename The file\r\nOld Song.mp3\r\nTo :\r\nNew "
                                              "Song.mp3"));
  QTest::mouseClick(editor.Command5, Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(music(QStringLiteral("New Song.mp3"))));
  EXPECT_EQ(editor.FileName(), "New Song.mp3");
}

// The rename's shortcut saves do not wait for the disk one by one: they are made in one batch that
// flushes once, at the end of the rename.
TEST_F(TrackRenameTest, TheRenameFlushesTheDiskOnceAtItsEnd) {
  frmfileed& editor = openSong();
  QStringList unbatched;
  int writes = 0;
  gBeforeFileChange = [&](const QString& step, const QString& path) {
    writes += step == "write";
    if (!DurableBatch::current()) unbatched << step + ' ' + path;
  };
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("New Song"));
  EXPECT_EQ(writes, 3);  // the request count and the two playlist entries
  EXPECT_TRUE(unbatched.isEmpty()) << unbatched.join(u'\n').toStdString();
  EXPECT_EQ(DurableBatch::current(), nullptr);  // the batch ended with the rename
  EXPECT_EQ(editor.progressBar()->Text(), "File Rename Was Successful");
}

// The play queue as the editor tells it: what it was told, and how many rows it held.
class QueueStandIn : public TrackHolders {
 public:
  std::vector<TrackFileRename> renames;
  std::vector<std::pair<long long, QString>> deletes;
  int rows = 0;
  int trackRenamed(const TrackFileRename& r) override {
    renames.push_back(r);
    return rows;
  }
  int trackDeleted(long long id, const QString& path) override {
    deletes.push_back({id, path});
    return rows;
  }
  void trackIdsChanged(const TrackIdMap&) override {}
};

TEST_F(TrackRenameTest, TheQueueFollowsARenameAndADelete) {
  QueueStandIn queue;
  gTrackHolders = &queue;
  frmfileed& editor = openSong();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("New Song"));
  ASSERT_EQ(queue.renames.size(), 1u);
  EXPECT_EQ(queue.renames[0].trackId, song_);
  EXPECT_EQ(queue.renames[0].oldPath, music(QStringLiteral("Old Song.mp3")));
  EXPECT_EQ(queue.renames[0].newPath, music(QStringLiteral("New Song.mp3")));
  EXPECT_EQ(queue.renames[0].newText, QStringLiteral("New Song"));

  // A refused rename tells the queue nothing.
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Already Exists"));
  rename(editor, QStringLiteral("Zed"));
  EXPECT_EQ(queue.renames.size(), 1u);

  queue.rows = 2;
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  editor.Command2_Click();
  ASSERT_EQ(queue.deletes.size(), 1u);
  EXPECT_EQ(queue.deletes[0].first, song_);
  EXPECT_EQ(queue.deletes[0].second, music(QStringLiteral("New Song.mp3")));
  EXPECT_EQ(editor.progressBar()->Text(), "File Deleted - 2 Play Queue Rows Removed");
  gTrackHolders = nullptr;
}

TEST_F(TrackRenameTest, ShortcutsAreCheckedWithLnkinfo) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("lnkinfo"));
  if (tool.isEmpty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename The file"));
  rename(openSong(), QStringLiteral("New Song"));
  QProcess p;
  p.start(tool, {gPaths[1] + QStringLiteral("/Party/Slow/1~New Song.lnk")});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(music(QStringLiteral("New Song.mp3")))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Std"))) << out.toStdString();
}

TEST_F(TrackRenameTest, TypedNamesAreCompletedOrRefused) {
  const struct {
    const char* typed;
    const char* renamedTo;  // nullptr: nothing changes
    const char* message;    // the message shown instead, nullptr for none
  } cases[] = {
      {"New Song", "New Song.mp3", nullptr},
      {"New Song.", "New Song.mp3", nullptr},
      {"New Song...", "New Song.mp3", nullptr},
      {"New Song.wav", "New Song.wav.mp3", nullptr},
      {"..", nullptr, "Names Beginning With ( . ) Not Allowed !"},
      {"a/b", nullptr, "Character ( / ) Not Allowed in Names !"},
      {".hidden", nullptr, "Names Beginning With ( . ) Not Allowed !"},
      {"   ", nullptr, "Please Enter New File Name In Rename Box !"},
      {"Old Song", nullptr, nullptr},         // the file's own name: nothing at all
      {"OLD SONG", "OLD SONG.mp3", nullptr},  // the letter case alone changes
      {"Zed", nullptr, "Name Already Exists"},
      // Taken in another spelling: a track's file, or a track's information file (a WAV track
      // named Intro has Intro.tvf); a file the table does not know (copied in since the last
      // load), by its exact name or in another spelling, in the music folder or the information
      // folder.
      {"ZED", nullptr, "Can`t Rename As ZED.mp3 . ( Name Already Exists )"},
      {"intro", nullptr, "Can`t Rename As intro.tvf . ( Name Already Exists )"},
      {"Stray", nullptr, "Can`t Rename As Stray.mp3 . ( Name Already Exists )"},
      {"STRAY", nullptr, "Can`t Rename As STRAY.mp3 . ( Name Already Exists )"},
      {"loose", nullptr, "Can`t Rename As loose.tvf . ( Name Already Exists )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    freshLibrary();
    addTrack(QStringLiteral("Intro.wav"));
    writeBytes(music(QStringLiteral("Stray.mp3")), "not in the table");
    WriteLines(info(QStringLiteral("Loose")), defaultLines());
    const auto before = snapshot();
    frmfileed& editor = openSong();
    if (c.renamedTo || QString::fromLatin1(c.message).contains("Already Exists"))
      dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
    if (c.message) dialogs_.answerMsgBox(vbOK, QLatin1String(c.message));
    rename(editor, QLatin1String(c.typed));
    if (c.renamedTo) {
      EXPECT_TRUE(QFile::exists(music(QLatin1String(c.renamedTo))));
      EXPECT_FALSE(QFile::exists(music(QStringLiteral("Old Song.mp3"))));
      EXPECT_EQ(gTrackPath[size_t(song_)], music(QLatin1String(c.renamedTo)));
    } else {
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(gTrackName[size_t(song_)], "Old Song");
    }
  }
}

// A rename of the letter case alone takes everything along: the information file and the
// shortcuts get the new spelling. Where the drive does not tell cases apart (both spellings name
// one file; a second link to the file stands in for such a drive), the editor says so and changes
// nothing.
TEST_F(TrackRenameTest, ALetterCaseRenameTakesEverythingAlongOrSaysWhyNot) {
  frmfileed& editor = openSong();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename The file\r\nOld Song.mp3\r\nTo :\r\nOLD "
                                              "SONG.mp3"));
  rename(editor, QStringLiteral("OLD SONG"));
  EXPECT_TRUE(QDir(gPaths[3]).entryList(QDir::Files).contains(QStringLiteral("OLD SONG.mp3")));
  EXPECT_FALSE(QDir(gPaths[3]).entryList(QDir::Files).contains(QStringLiteral("Old Song.mp3")));
  EXPECT_TRUE(QDir(gPaths[4]).entryList(QDir::Files).contains(QStringLiteral("OLD SONG.tvf")));
  EXPECT_EQ(targetOf(gPaths[1] + "/Party/Slow/1~OLD SONG.lnk"), music("OLD SONG.mp3"));
  EXPECT_EQ(targetOf(gPaths[1] + "/Most Requested/OLD SONG.lnk"), music("OLD SONG.mp3"));
  EXPECT_EQ(gTrackName[size_t(song_)], "OLD SONG");
  EXPECT_EQ(editor.progressBar()->Text(), "File Rename Was Successful");

  ASSERT_EQ(::link(QFile::encodeName(music("OLD SONG.mp3")).constData(),
                   QFile::encodeName(music("Old song.mp3")).constData()),
            0);
  const auto before = snapshot();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  dialogs_.answerMsgBox(vbOK,
                        QStringLiteral("Can`t Rename As Old song.mp3 . ( Only The Letter Case "
                                       "Differs, And The Drive Of This Folder Does Not Tell "
                                       "Upper And Lower Case Apart )"));
  rename(editor, QStringLiteral("Old song"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(gTrackName[size_t(song_)], "OLD SONG");
  EXPECT_EQ(editor.FileName(), "OLD SONG.mp3");
}

TEST_F(TrackRenameTest, AWavTrackTakesItsInformationFileAlong) {
  const int wav = addTrack(QStringLiteral("Live.wav"));
  manager.folder = gPaths[3];
  manager.rows = {{"Live.wav", music("Live.wav"), "", "", "", QString::number(wav)}};
  manager.selected = 1;
  frmfileed& editor = openFileEditor();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("Live Mix"));
  EXPECT_TRUE(QFile::exists(music(QStringLiteral("Live Mix.wav"))));
  EXPECT_TRUE(QFile::exists(info(QStringLiteral("Live Mix"))));
  EXPECT_FALSE(QFile::exists(info(QStringLiteral("Live"))));
  EXPECT_EQ(gTrackName[size_t(wav)], "Live Mix");
}

// A step that fails leaves the library as it was, and the message says what became of the
// rename: undone, or never begun when its first step failed (a library that cannot be written).
TEST_F(TrackRenameTest, AFailingStepLeavesTheLibraryAsItWas) {
  const struct {
    const char* name;
    std::function<void(const QString& step, const QString& path)> fault;
    QString said = QStringLiteral("\r\nThe rename was undone: the track keeps its old name.");
  } faults[] = {
      {"music file rename",
       [](const QString& step, const QString& path) {
         if (step == "rename" && path.endsWith(".mp3"))
           throw VbError(vbErrPermissionDenied, "test", "Permission denied: " + path);
       },
       QStringLiteral("\r\nNothing was changed: the track keeps its old name.")},
      {"information file rename",
       [](const QString& step, const QString& path) {
         if (step == "rename" && path.endsWith(".tvf"))
           throw VbError(vbErrPermissionDenied, "test", "Permission denied: " + path);
       }},
      {"second shortcut write",
       [n = std::make_shared<int>(0)](const QString& step, const QString& path) {
         if (step == "write" && ++*n == 2)
           throw VbError(vbErrDiskFull, "test", "Disk full: " + path);
       }},
      {"group script rename",
       [](const QString& step, const QString& path) {
         if (step == "rename" && path.endsWith(".txt"))
           throw VbError(vbErrPathFileAccess, "test", "Path/File access error: " + path);
       }},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    const auto before = snapshot();
    frmfileed& editor = openSong();
    gBeforeFileChange = f.fault;
    dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
    dialogs_.answerMsgBox(vbOK);
    rename(editor, QStringLiteral("New Song"));
    gBeforeFileChange = nullptr;
    ASSERT_FALSE(dialogs_.prompts().isEmpty());
    EXPECT_TRUE(dialogs_.prompts().back().endsWith(f.said)) << dialogs_.prompts().back().toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(gTrackName[size_t(song_)], "Old Song");
    EXPECT_EQ(manager.rows[1].text, "old song.mp3");
    EXPECT_FALSE(gLibraryChanged);
    EXPECT_TRUE(editor.isEnabled());
    unload(editor);
    flushDeferredDeletes();
  }
}

TEST_F(TrackRenameTest, AnUndoThatFailsNamesWhatIsLeftAndAsksForAReload) {
  frmfileed& editor = openSong();
  const QString oldMusic = music(QStringLiteral("Old Song.mp3"));
  gBeforeFileChange = [&](const QString& step, const QString&) {
    if (step != "write") return;
    // Something takes the old name while the rename runs: the music file cannot go back.
    writeBytes(oldMusic, "intruder");
    throw VbError(vbErrDiskFull, "test", "Disk full");
  };
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Disk full"));
  dialogs_.answerMsgBox(vbOK, music(QStringLiteral("New Song.mp3")));
  rename(editor, QStringLiteral("New Song"));
  ASSERT_GE(dialogs_.prompts().size(), 2);
  EXPECT_EQ(dialogs_.prompts()[1], "Disk full");  // the reason, with no tag
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_TRUE(QFile::exists(info(QStringLiteral("Old Song"))));  // the steps after it came back
  EXPECT_EQ(gTrackName[size_t(song_)], "Old Song");
}

// A rename or a delete of the track editor whose program is killed (SIGKILL) before any of its
// steps: the next library load finds every file of the library as before the change or as after
// it, byte for byte, never between (a rename counts as made once its last step is, a delete once
// the music file is set aside), and says which it did.
TEST_F(TrackRenameTest, KilledAtAnyStepTheNextLoadFindsTheLibraryBeforeOrAfter) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');  // the error log's folder
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "rename");
    freshLibrary();
    const auto before = restartAndLoad();
    freshLibrary();
    int steps = 0;
    gBeforeFileChange = [&](const QString&, const QString&) { ++steps; };
    perform(deleting);
    const auto after = restartAndLoad();
    ASSERT_NE(before, after);
    ASSERT_GE(steps, deleting ? 6 : 9);
    for (int kill = 1; kill <= steps; ++kill) {
      SCOPED_TRACE(kill);
      freshLibrary();
      KillableChild child([&] { performKilledAt(deleting, kill); });
      ASSERT_EQ(child.waitForMark(), "killed here");
      child.kill();
      const bool made = deleting && kill > 1;
      EXPECT_EQ(restartAndLoad(made ? "Cut Short Was Completed" : "Cut Short Was Taken Back"),
                made ? after : before);
      EXPECT_TRUE(QDir(gLibraryJournalFolder).entryList(QDir::Files).isEmpty());
    }
  }
}

// A load in another running program (this test) while the first one is in the middle of a rename
// leaves the rename alone, its files and its journal as they stand. Between the music file's
// rename and the information file's, the track has no information file under its new name: the
// load lists it without making one (the rename is about to take that name), and says so; later
// in the rename it says nothing. Once the first program is killed, the next load takes the rename
// back, and nothing of the load in between is left.
TEST_F(TrackRenameTest, ALoadLeavesARenameRunningInAnotherProgramAlone) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');
  for (const int kill : {2, 4}) {
    SCOPED_TRACE(kill);
    freshLibrary();
    const auto before = restartAndLoad();
    KillableChild child([&] { performKilledAt(false, kill); });
    ASSERT_EQ(child.waitForMark(), "killed here");
    const QString told = kill == 2 ? QStringLiteral(
                                         "1 Track Named By A Change Cut Short That Is Not Settled "
                                         "Yet Has No Sound Track Information File:\nNew Song\n")
                                   : QString();
    const auto midway = restartAndLoad(told);
    EXPECT_NE(midway, before);
    EXPECT_FALSE(midway.contains(info(QStringLiteral("New Song"))) && kill == 2);
    EXPECT_FALSE(QDir(gLibraryJournalFolder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(restartAndLoad(told), midway);

    child.kill();
    EXPECT_EQ(restartAndLoad("A Track Rename Cut Short Was Taken Back"), before);
    EXPECT_TRUE(QDir(gLibraryJournalFolder).entryList(QDir::Files).isEmpty());
  }
}

// Sets an environment variable for a scope, and puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value.toUtf8());
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// The library's files by their place in it ("3/Old Song.mp3": the music folder's), leaving out
// the folder of the journals.
QMap<QString, QByteArray> filesOfLibrary() {
  QMap<QString, QByteArray> files;
  for (int k = 1; k <= 8; ++k) {
    const QString root = gPaths[size_t(k)];
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString key = QString::number(k) + path.mid(root.size());
      if (key.startsWith(QStringLiteral("4/.Journal"))) continue;
      QFile file(path);
      files.insert(key, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)"));
    }
  }
  return files;
}

// Two programs on other settings, each with its own program folder, over one library: the second
// one finds the rename the first one left when it was killed, in the library itself, and takes it
// back; no track is given a new information file.
TEST_F(TrackRenameTest, AProgramOnOtherSettingsSettlesTheChangeAnotherOneLeft) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');
  gLibraryJournalFolder.clear();  // the journals where the program keeps them
  std::optional<ScopedEnv> data(std::in_place, "XDG_DATA_HOME", root_ + "/first");
  const auto before = filesOfLibrary();
  KillableChild child([&] { performKilledAt(false, 2); });
  ASSERT_EQ(child.waitForMark(), "killed here");
  child.kill();
  data.emplace("XDG_DATA_HOME", root_ + "/second");
  dialogs_.answerMsgBox(vbOK, QStringLiteral("A Track Rename Cut Short Was Taken Back: Its Files "
                                             "Are As Before It.\r\nTrack : \"Old Song\" To "
                                             "\"New Song\""));
  EXPECT_EQ(runLoad(), nullptr);
  EXPECT_EQ(filesOfLibrary(), before);
  EXPECT_TRUE(QDir(LibraryJournalFolder()).entryList(QDir::Files).isEmpty());
}

// A rename cut short (killed in the middle), then the library's folders moved and the settings
// pointed at them: the next load settles it where the folders are now, whether its journal moved
// with the library or lies in the program folder where an earlier version kept it (knowing its
// folders by their names); no track is reset to defaults. A library copied, the old one still
// there, is another library: the journal waits, and the track it names is listed without an
// information file being made for it, which the load says.
TEST_F(TrackRenameTest, ARenameCutShortIsSettledWhereTheLibraryMoved) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');
  const struct {
    const char* what;
    int kill;
    bool earlierVersion;
    bool copied;
  } cases[] = {
      {"moved", 2, false, false},
      {"moved after a shortcut was rewritten", 4, false, false},
      {"an earlier version's journal", 2, true, false},
      {"copied", 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshLibrary();
    gLibraryJournalFolder.clear();
    const ScopedEnv data("XDG_DATA_HOME", root_ + "/data");
    const auto before = filesOfLibrary();
    KillableChild child([&] { performKilledAt(false, c.kill); });
    ASSERT_EQ(child.waitForMark(), "killed here");
    child.kill();
    if (c.earlierVersion) {
      // Where an earlier version kept it, without its folders.
      const QDir journals(LibraryJournalFolder());
      const QStringList names = journals.entryList({"*.jnl"}, QDir::Files);
      ASSERT_EQ(names.size(), 1);
      auto plan = DecodeJournal(readBytes(journals.filePath(names[0])));
      ASSERT_TRUE(plan);
      ASSERT_FALSE(plan->folders.empty());
      plan->folders.clear();
      ASSERT_TRUE(QDir().mkpath(EarlierJournalFolder()));
      writeBytes(EarlierJournalFolder() + u'/' + names[0], EncodeJournal(*plan));
      ASSERT_TRUE(QFile::remove(journals.filePath(names[0])));
    }
    const auto cutShort = filesOfLibrary();
    ASSERT_NE(cutShort, before);
    for (int k = 1; k <= 8; ++k) {
      const QString now = root_ + "/Elsewhere/" + QFileInfo(gPaths[k]).fileName();
      ASSERT_TRUE(QDir().mkpath(QFileInfo(now).path()));
      if (c.copied)
        ASSERT_EQ(QProcess::execute("cp", {"-a", gPaths[k], now}), 0);
      else
        ASSERT_TRUE(QDir().rename(gPaths[k], now));
      gPaths[k] = now;
    }
    if (c.copied) {
      dialogs_.answerMsgBox(vbOK, QStringLiteral("Which Is Not One Of The Library's Folders"));
      dialogs_.answerMsgBox(vbOK, QStringLiteral("1 Track Named By A Change Cut Short That Is "
                                                 "Not Settled Yet Has No Sound Track Information "
                                                 "File:\nNew Song\n"));
    } else {
      dialogs_.answerMsgBox(vbOK, QStringLiteral("A Track Rename Cut Short Was Taken Back"));
    }
    EXPECT_EQ(runLoad(), nullptr);
    EXPECT_EQ(filesOfLibrary(), c.copied ? cutShort : before);
    EXPECT_FALSE(QFile::exists(info(QStringLiteral("New Song"))));
    EXPECT_EQ(HasJournals(LibraryJournalFolder()) || HasJournals(EarlierJournalFolder()), c.copied);
  }
}

// A delete cut short once its last file was gone, only its journal's own removal left (a kill, a
// power cut), then the library moved, whole or only its music folder, and the settings pointed at
// it: the next load finds every step made where the folders are now, removes the journal and says
// the delete was completed there; the load after it has nothing to say.
TEST_F(TrackRenameTest, ADeleteCutShortAfterItsLastStepIsSettledWhereTheLibraryMoved) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "the whole library moved" : "its music folder moved");
    freshLibrary();
    gLibraryJournalFolder.clear();
    const ScopedEnv data("XDG_DATA_HOME", root_ + "/data");
    // The journal as it stands when the delete removes its last file (the music file it set
    // aside under a hidden name), put back once the delete is over.
    QMap<QString, QByteArray> journal;
    const qsizetype saidBefore = dialogs_.prompts().size();
    gBeforeFileChange = [&](const QString&, const QString& path) {
      if (!QFileInfo(path).fileName().startsWith(u'.')) return;
      const QDir folder(LibraryJournalFolder());
      for (const QString& name : folder.entryList({"*.jnl"}, QDir::Files))
        journal.insert(folder.filePath(name), readBytes(folder.filePath(name)));
    };
    perform(true);
    gBeforeFileChange = nullptr;
    ASSERT_EQ(journal.size(), 1);
    ASSERT_FALSE(HasJournals(LibraryJournalFolder()));
    writeBytes(journal.firstKey(), journal.first());
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    const auto deleted = filesOfLibrary();
    ASSERT_FALSE(deleted.contains(QStringLiteral("3/Old Song.mp3")));
    const QString oldMusic = gPaths[3];
    for (int k = 1; k <= 8; ++k) {
      if (!whole && k != 3) continue;
      const QString now = root_ + "/Elsewhere/" + QFileInfo(gPaths[k]).fileName();
      ASSERT_TRUE(QDir().mkpath(QFileInfo(now).path()));
      ASSERT_TRUE(QDir().rename(gPaths[k], now));
      gPaths[k] = now;
    }
    dialogs_.answerMsgBox(vbOK, QStringLiteral("A Track Delete Cut Short Was Completed.\r\nTrack "
                                               ": \"Old Song\"\r\nIt Was Begun In The Folder ") +
                                    oldMusic + QStringLiteral(", Which Has Moved"));
    EXPECT_EQ(runLoad(), nullptr);
    EXPECT_EQ(filesOfLibrary(), deleted);
    EXPECT_FALSE(HasJournals(LibraryJournalFolder()));
    EXPECT_EQ(runLoad(), nullptr);
    // The delete's question and the settling's message, nothing more.
    EXPECT_EQ(dialogs_.prompts().size(), saidBefore + 2);
  }
}

// The load says, in one message, what its settling did with each journal: a change taken back, a
// change completed (each naming its track), a damaged journal kept aside (with the reason and the
// name it is kept under), a journal of folders that are not the library's any more and are gone
// (left in place, naming the folder and what the DJ can do about it).
// The error log has the same. A journal's path in a hidden folder, as the library keeps them, says
// the folder is hidden.
TEST_F(TrackRenameTest, TheLoadSaysWhatItsSettlingDid) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');
  gLibraryJournalFolder = root_ + "/.Journal";
  EXPECT_EQ(runLoad(), nullptr);  // the library as a load leaves it
  auto expected = snapshot();
  expected.remove(music("Zed.mp3"));
  expected.remove(info("Zed"));
  const auto cutShort = [](const JournalPlan& plan, int made) {
    ChangeJournal journal(gLibraryJournalFolder, plan);
    for (int i = 0; i < made; ++i) {
      const JournalStep& s = plan.steps[size_t(i)];
      ASSERT_EQ(s.op, JournalStep::Op::Rename);
      ASSERT_TRUE(QFile::rename(s.path, s.to)) << s.path.toStdString();
    }
  };
  cutShort({kTrackRenameChange,
            {},
            {JournalStep::rename(music("Old Song.mp3"), music("New Song.mp3")),
             JournalStep::rename(info("Old Song"), info("New Song"))},
            1},
           1);
  const QString asideZed = gPaths[3] + "/.Zed.mp3.deleted";
  cutShort(
      {kTrackDeleteChange,
       {},
       {JournalStep::rename(music("Zed.mp3"), asideZed),
        JournalStep::remove(info("Zed"), readBytes(info("Zed"))), JournalStep::scratch(asideZed)},
       0},
      1);
  const QString damaged = gLibraryJournalFolder + "/change-3-damaged.jnl";
  writeBytes(damaged, "TARVO CHANGE JOURNAL 1\nkind :\n");
  const QString moved = root_ + "/Old Library/Tarvo2007_Music files";
  cutShort({kTrackRenameChange,
            {},
            {JournalStep::rename(moved + "/A.mp3", moved + "/B.mp3"),
             JournalStep::rename(moved + "/A.tvf", moved + "/B.tvf")},
            1},
           0);
  dialogs_.answerMsgBox(vbOK, "Changes Cut Short Were Found");
  EXPECT_EQ(runLoad(), nullptr);
  EXPECT_EQ(snapshot(), expected);
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString told = dialogs_.prompts()[0];
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  const QString log = QString::fromUtf8(readBytes(ErrorLogPath()));
  for (const QString& line :
       {QStringLiteral("A Track Rename Cut Short Was Taken Back: Its Files Are As Before "
                       "It.\r\nTrack : \"Old Song\" To \"New Song\""),
        QStringLiteral("A Track Delete Cut Short Was Completed.\r\nTrack : \"Zed\""),
        QStringLiteral("A Journal Of A Change Cut Short Was Not Used ( it is cut short (no end "
                       "mark) ). Nothing Was Changed.\r\nIt Is Kept As ") +
            damaged + ".damaged ( The Folder \".Journal\" Is Hidden: Show Hidden Files To See It )",
        QStringLiteral("A Track Rename Cut Short Names The Folder ") + moved +
            ", Which Is Not One Of The Library's Folders And Is Not There.",
        QStringLiteral("If The Folder Is Gone For Good, Delete The Journal To End This "
                       "Message.")}) {
    EXPECT_TRUE(told.contains(line)) << told.toStdString() << "\n-- lacks --\n"
                                     << line.toStdString();
    EXPECT_TRUE(log.contains(line)) << line.toStdString();
  }
  EXPECT_TRUE(QFile::exists(damaged + ".damaged"));
  // The journal of the moved library waits for its folders, and is named again at each load.
  EXPECT_EQ(QDir(gLibraryJournalFolder).entryList({"*.jnl"}, QDir::Files).size(), 1);
  dialogs_.answerMsgBox(vbOK, "Names The Folder " + moved);
  EXPECT_EQ(runLoad(), nullptr);
}

// A rename or a delete of a track whose own song-data save is still queued (the disk answering
// once the change waits for it): the change plans from what the save writes, so it is made,
// never refused as if the file had changed elsewhere, and a renamed track keeps the saved data.
TEST_F(TrackRenameTest, AChangeOfATrackWhoseSaveIsStillQueuedIsMade) {
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "rename");
    if (deleting) freshLibrary();
    HeldFlushes disk;
    disk.answerWhenWaitedFor();
    QStringList saved = defaultLines();
    saved[4] = QStringLiteral("96");
    TrackInfoFile::fromLines(saved)->queueWrite(info(QStringLiteral("Old Song")), {});
    perform(deleting);
    written();
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    EXPECT_FALSE(QFile::exists(info(QStringLiteral("Old Song"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Old Song.mp3"))));
    if (!deleting) {
      EXPECT_EQ(lines(info(QStringLiteral("New Song"))), saved);
    }
  }
}

TEST_F(TrackRenameTest, AMissingMusicFileChangesNothing) {
  frmfileed& editor = openSong();
  QFile::remove(music(QStringLiteral("Old Song.mp3")));
  const auto before = snapshot();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("New Song"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(editor.progressBar()->Text(), "Cant find file to Rename !");
}

TEST_F(TrackRenameTest, DeleteRemovesTheFileItsInformationFileAndItsShortcuts) {
  frmfileed& editor = openSong();
  chmod(QFile::encodeName(info(QStringLiteral("Old Song"))).constData(), 0444);
  const QString failing = gPaths[1] + "/Party/Slow/1~Old Song.lnk";
  gBeforeFileChange = [&](const QString& step, const QString& path) {
    if (step == "delete" && path == failing)
      throw VbError(vbErrPermissionDenied, "test", "Permission denied: " + path);
  };
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Delete The file\r\nOld Song.mp3"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Permission denied: ") + failing);
  editor.Command2_Click();
  EXPECT_FALSE(QFile::exists(music(QStringLiteral("Old Song.mp3"))));
  EXPECT_FALSE(QFile::exists(info(QStringLiteral("Old Song"))));
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Most Requested/Old Song.lnk"));
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/3~Old Song.lnk"));
  EXPECT_TRUE(QFile::exists(failing));
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/Deeper/1~Old Song.lnk"));
  // The entry is blanked in its place: the ids of later tracks stay right.
  EXPECT_FALSE(isLiveTrack(song_));
  EXPECT_EQ(gTrackDuration[size_t(song_)], kUnknownDuration);
  EXPECT_EQ(gTrackName[size_t(later_)], "Zed");
  EXPECT_EQ(manager.rows.size(), 2u);
  EXPECT_EQ(manager.rows[1].text, "Zed.mp3");
  EXPECT_EQ(manager.count, 2);
  EXPECT_EQ(editor.Label1->Caption(), "Old Song.mp3 - Removed");
  EXPECT_EQ(editor.progressBar()->Text(), "File Deleted");
  EXPECT_FALSE(editor.Command2->isEnabled());
  EXPECT_FALSE(editor.Command5->isEnabled());
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_TRUE(gDmanRefreshReferences);
  const auto after = snapshot();
  editor.Command6_Click();  // nothing is saved after a delete
  EXPECT_EQ(snapshot(), after);
}

TEST_F(TrackRenameTest, ADeleteThatCannotRemoveTheMusicFileTouchesNothing) {
  frmfileed& editor = openSong();
  const auto before = snapshot();
  gBeforeFileChange = [&](const QString& step, const QString& path) {
    if (step == "delete" && path.endsWith(".mp3")) throw VbError(70, "test", "Permission denied");
  };
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Permission denied"));
  editor.Command2_Click();
  // The box says what the system said, with no tag of the program's own after it.
  ASSERT_FALSE(dialogs_.prompts().isEmpty());
  EXPECT_TRUE(dialogs_.prompts().last().endsWith(QStringLiteral("Permission denied")))
      << dialogs_.prompts().last().toStdString();
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(isLiveTrack(song_));
  EXPECT_EQ(manager.rows.size(), 3u);

  QFile::remove(music(QStringLiteral("Old Song.mp3")));
  const auto gone = snapshot();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral(" Could Not Locate File To Remove !"));
  editor.Command2_Click();
  EXPECT_EQ(snapshot(), gone);
}

// A deleted track leaves every group playlist with its entries: their shortcuts and the group
// scripts paired with them ("<n>~<title>.lnk" with "<title><n>.txt") go, the other entries keep
// their numbers and scripts, and the playlist's repeat, held by the deleted track's last script,
// moves to the script that now ends last. A note beside a standard playlist's entry is no script.
TEST_F(TrackRenameTest, DeletingATrackTakesItsGroupScriptsAlong) {
  const QString folder = gPaths[1] + "/Party/Wedding(Grp)";
  const auto script = [](int id, const char* elements) {
    return QString::fromLatin1(elements).replace("ID", QString::number(id));
  };
  const QString other =
      script(other_, "1,00:00:00,ID,2,0,-1,1,-1,200#2,00:00:05,ID,2,0,-1,3,-1,200");
  const QString zed = script(later_, "5,00:06:00,ID,2,0,-1,1,-1,180#6,00:06:05,ID,2,0,-1,3,-1,180");
  const struct {
    const char* title;
    int id;
    QString script;
  } entries[] = {
      {"Other", other_, other},
      {"Old Song", song_,
       script(song_, "3,00:03:00,ID,3,0,-1,1,-1,245#4,00:03:10,ID,3,3,25,9,-1,245")},
      {"Zed", later_, zed},
      {"Old Song", song_,
       script(song_, "7,00:09:00,ID,3,0,-1,1,-1,245#Repeat,00:12:00,ID,3,0,-1,21,-1,245")},
  };
  int number = 0;
  for (const auto& e : entries) {
    ++number;
    link(folder + '/' + entryFileName(number, e.title), gTrackPath[size_t(e.id)], "");
    WriteLines(folder + '/' + groupScriptFileName(e.title, number), {e.script});
  }
  WriteLines(gPaths[1] + "/Party/Slow/Old Song1.txt", {"a note of the DJ"});

  frmfileed& editor = openSong();
  editor.Show();
  QStringList unbatched;
  gBeforeFileChange = [&](const QString& step, const QString& path) {
    if (!DurableBatch::current()) unbatched << step + ' ' + path;
  };
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Delete The file\r\nOld Song.mp3"));
  QTest::mouseClick(editor.Command2, Qt::LeftButton);

  EXPECT_EQ(editor.progressBar()->Text(), "File Deleted");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{"1~Other.lnk", "3~Zed.lnk", "Other1.txt", "Zed3.txt"}));
  EXPECT_EQ(lines(folder + "/Other1.txt"), QStringList{other});
  const QString zedNow = zed + script(later_, "#Repeat,00:06:05,ID,3,0,-1,21,-1,245");
  EXPECT_EQ(lines(folder + "/Zed3.txt"), QStringList{zedNow});
  // What is left reads as the playlist load reads it: every entry with its script, and no script
  // names the deleted track.
  for (const QString& name : QDir(folder).entryList({"*.lnk"}, QDir::Files)) {
    const std::optional<EntryName> entry = parseEntryFileName(name);
    ASSERT_TRUE(entry) << name.toStdString();
    const QStringList scriptLines =
        lines(folder + '/' + groupScriptFileName(entry->title, entry->number));
    ASSERT_EQ(scriptLines.size(), 1) << name.toStdString();
    const GroupScriptParse parsed = parseGroupScript(scriptLines[0]);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    for (const GroupScriptElement& element : parsed.elements) EXPECT_NE(element.trackId, song_);
  }
  // The playlist of the fixture lost its only script of the track; the note stays.
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/Old Song3.txt"));
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Party/Set(Grp)/4~Other.lnk"));
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Party/Slow/Old Song1.txt"));
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Party/Slow/1~Old Song.lnk"));
  // The deletes and the rewrite reach the disk with one flush at the end.
  EXPECT_TRUE(unbatched.isEmpty()) << unbatched.join(u'\n').toStdString();
}

TEST_F(TrackRenameTest, AJingleIsRenamedAndDeletedInTheJingleTables) {
  writeBytes(gPaths[2] + QStringLiteral("/horn.wav"), QByteArray(100, 'j'));
  writeBytes(gPaths[2] + QStringLiteral("/later.wav"), QByteArray(100, 'k'));
  gJingleName = {QString(), "horn", "later"};
  gJinglePath = {QString(), gPaths[2] + "/horn.wav", gPaths[2] + "/later.wav"};
  manager.folder = gPaths[2];
  manager.rows = {{"horn.wav", gPaths[2] + "/horn.wav", "", "", "", "1"}};
  manager.selected = 1;
  manager.count = 1;
  frmfileed& editor = openFileEditor();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("Air Horn"));
  EXPECT_EQ(gJingleName[1], "Air Horn");
  EXPECT_EQ(gJinglePath[1], gPaths[2] + "/Air Horn.wav");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  editor.Command2_Click();
  EXPECT_FALSE(QFile::exists(gPaths[2] + "/Air Horn.wav"));
  EXPECT_FALSE(isLiveJingle(1));
  EXPECT_EQ(gJingleName[2], "later");
  EXPECT_EQ(manager.count, 0);
}

// A change whose library cannot take its journal (the track information folder cannot be
// written, or something else has the journal folder's name) keeps it in the program folder's
// journal folder, which every load settles too: a jingle, which has no information file, is still
// renamed.
TEST_F(TrackRenameTest, AJournalTheLibraryCannotTakeIsKeptInTheProgramFolder) {
  gLibraryJournalFolder.clear();
  const ScopedEnv data("XDG_DATA_HOME", root_ + "/data");
  writeBytes(gPaths[2] + QStringLiteral("/horn.wav"), QByteArray(100, 'j'));
  gJingleName = {QString(), "horn"};
  gJinglePath = {QString(), gPaths[2] + "/horn.wav"};
  manager.folder = gPaths[2];
  manager.rows = {{"horn.wav", gPaths[2] + "/horn.wav", "", "", "", "1"}};
  manager.selected = 1;
  manager.count = 1;
  writeBytes(LibraryJournalFolder(), "not a folder");
  QStringList kept;
  gBeforeFileChange = [&](const QString&, const QString&) {
    kept = QDir(EarlierJournalFolder()).entryList({"*.jnl"}, QDir::Files);
  };
  frmfileed& editor = openFileEditor();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  rename(editor, QStringLiteral("Air Horn"));
  EXPECT_EQ(kept.size(), 1);
  EXPECT_TRUE(QFile::exists(gPaths[2] + "/Air Horn.wav"));
  EXPECT_EQ(readBytes(LibraryJournalFolder()), "not a folder");
  EXPECT_TRUE(QDir(EarlierJournalFolder()).entryList({"*.jnl"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace tarvo::test
