// The exit backup window over a temporary library: first and later backups, progress, failure.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/EndProgram.h"
#include "app/KeptEdits.h"
#include "app/StartupForms.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/frmMsgbox.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::ScriptedDialogs;

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

fs::path fsPath(const QString& p) { return fs::path(p.toStdString()); }

// Moves a file's modification time by the given number of hours.
void shiftTime(const QString& path, int hours) {
  fs::last_write_time(fsPath(path), fs::last_write_time(fsPath(path)) + std::chrono::hours(hours));
}

class frmMsgboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info = QString::fromStdString(root.file("Tarvo2007_Extra"));
    backup = QString::fromStdString(root.file("Tarvo2007_Extra_bk"));
    QDir().mkpath(info);
    gPaths = {};
    gPaths[4] = info;
    gReturnToConsoleHook = [this] { ++consoleBack; };
  }
  void TearDown() override {
    flushDeferredDeletes();
    gReturnToConsoleHook = nullptr;
    gPaths = {};
  }

  // Shows the window as the console does: its activation runs the backup and unloads it.
  void runWindow() {
    frmMsgbox& w = form<frmMsgbox>();
    FormActivation::instance().windowActivated(&w);
  }

  QString in(const QString& name) const { return info + QLatin1Char('/') + name; }
  QString bk(const QString& name) const { return backup + QLatin1Char('/') + name; }

  test::TempDir root;
  QString info;
  QString backup;
  int consoleBack = 0;
};

TEST_F(frmMsgboxTest, BackupFolderLiesBesideTheTrackInformationFolder) {
  EXPECT_EQ(frmMsgbox::BackupFolder(), backup);
  gPaths[4] = info + QLatin1Char('/');
  EXPECT_EQ(frmMsgbox::BackupFolder(), backup);
}

TEST_F(frmMsgboxTest, FirstRunCopiesEveryFileAndHandsBackToTheConsole) {
  writeFile(in(QStringLiteral("Alpha.txt")), "alpha");
  writeFile(in(QStringLiteral("Beta.txt")), "beta");
  writeFile(in(QStringLiteral("notes.dat")), "any extension");
  ScriptedDialogs dialogs;
  runWindow();

  EXPECT_EQ(readAll(bk(QStringLiteral("Alpha.txt"))), QByteArray("alpha"));
  EXPECT_EQ(readAll(bk(QStringLiteral("Beta.txt"))), QByteArray("beta"));
  EXPECT_EQ(readAll(bk(QStringLiteral("notes.dat"))), QByteArray("any extension"));
  EXPECT_FALSE(isLoaded<frmMsgbox>());
  EXPECT_EQ(consoleBack, 1);
}

// The second backup copies only what changed and holds what the folder holds: the file of a
// track deleted, and the old name of one renamed, are not in it.
TEST_F(frmMsgboxTest, SecondRunCopiesOnlyWhatChangedAndHoldsWhatTheFolderHolds) {
  for (const char* n :
       {"Same.txt", "Edited.txt", "Resized.txt", "Yesterday.txt", "Gone.txt", "Old Name.txt"})
    writeFile(in(QString::fromUtf8(n)), "v1");
  {
    ScriptedDialogs dialogs;
    runWindow();
    flushDeferredDeletes();
  }
  // A mark in the copy of the unchanged file (same size, same time) shows whether it is copied.
  const auto sameTime = fs::last_write_time(fsPath(bk(QStringLiteral("Same.txt"))));
  writeFile(bk(QStringLiteral("Same.txt")), "MK");
  fs::last_write_time(fsPath(bk(QStringLiteral("Same.txt"))), sameTime);

  writeFile(in(QStringLiteral("Edited.txt")), "v2");  // same size, newer
  shiftTime(in(QStringLiteral("Edited.txt")), 1);
  writeFile(in(QStringLiteral("Resized.txt")), "version 2");
  shiftTime(in(QStringLiteral("Resized.txt")), -48);  // another size counts even when older
  // Edited yesterday and not backed up since: today's backup still takes it.
  shiftTime(bk(QStringLiteral("Yesterday.txt")), -48);
  writeFile(in(QStringLiteral("Yesterday.txt")), "v3");
  shiftTime(in(QStringLiteral("Yesterday.txt")), -24);
  writeFile(in(QStringLiteral("New.txt")), "new");
  QFile::remove(in(QStringLiteral("Gone.txt")));
  ASSERT_TRUE(
      QFile::rename(in(QStringLiteral("Old Name.txt")), in(QStringLiteral("New Name.txt"))));

  ScriptedDialogs dialogs;
  runWindow();
  EXPECT_EQ(readAll(bk(QStringLiteral("Same.txt"))), QByteArray("MK"));
  EXPECT_EQ(readAll(bk(QStringLiteral("Edited.txt"))), QByteArray("v2"));
  EXPECT_EQ(readAll(bk(QStringLiteral("Resized.txt"))), QByteArray("version 2"));
  EXPECT_EQ(readAll(bk(QStringLiteral("Yesterday.txt"))), QByteArray("v3"));
  EXPECT_EQ(readAll(bk(QStringLiteral("New.txt"))), QByteArray("new"));
  EXPECT_EQ(readAll(bk(QStringLiteral("New Name.txt"))), QByteArray("v1"));
  // Nothing else: no copy of a file the folder no longer holds, and no temporary file of the
  // copies; the mark of a whole backup beside them.
  EXPECT_EQ(QDir(backup).entryList(QDir::Files, QDir::Name),
            QStringList({"Edited.txt", "New Name.txt", "New.txt", "Resized.txt", "Same.txt",
                         "Yesterday.txt"}));
  EXPECT_EQ(QDir(backup).entryList(QDir::Files | QDir::Hidden).size(), 7);
  EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup));
}

// A track's data handed to the writer and not yet on the disk when the backup begins (the disk
// slow to answer): the backup waits for it, the event loop turning and the wait said, and copies
// what the DJ saved last.
TEST_F(frmMsgboxTest, TrackDataStillQueuedIsCopiedAsSaved) {
  writeFile(in(QStringLiteral("Song.tvf")), "old\r\n");
  installWriteWaits();
  test::HeldDisk disk;
  SetSaveSyncHold(disk.hold());
  QueueSave(in(QStringLiteral("Song.tvf")), "new\r\n", QStringLiteral("test"));
  test::WriteWaitWatch watch([&disk] { disk.letGo(); });
  ScriptedDialogs dialogs;
  runWindow();
  SetSaveSyncHold({});
  BackgroundWriter::setEventLoopWait({});
  EXPECT_TRUE(watch.said.contains("Song.tvf")) << watch.said.toStdString();
  EXPECT_EQ(readAll(bk(QStringLiteral("Song.tvf"))), QByteArray("new\r\n"));
  EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup));
}

// The exit backup's wait for track data still queued, on a disk that answers once in 15 seconds
// (on a clock the test moves): once the DJ has waited 20 seconds it offers End Now all the same,
// naming what will not be saved, the edits kept from a failed save among them. End Now, or the
// window manager's close of the window that offers it, ends the program there, and the error log
// names what was not written.
TEST_F(frmMsgboxTest, TheBackupsWaitOffersEndNowOnceTheDJHasWaitedWhateverTheDiskAnswers) {
  const QString appFolder = gAppFolder;
  gAppFolder = QString::fromStdString(root.path()) + "/";
  installWriteWaits();
  NoteKeptEdits("test:B", "B.mp3");
  for (const char* how : {"End Now", "the window manager's close"}) {
    SCOPED_TRACE(how);
    QFile::remove(ErrorLogPath());
    qint64 now = 0;
    setWriteWaitClock([&now] { return now; });
    // Each flush of the queued saves (a file's, then its folder's) waits until the test lets it
    // through.
    auto through = std::make_shared<std::atomic<int>>(0);
    auto arrived = std::make_shared<std::atomic<int>>(0);
    test::HeldDisk disk;
    SetSaveSyncHold([through, arrived, disk]() {
      if (!BackgroundWriter::onWriterThread()) return;
      const int mine = ++*arrived;
      while (*through < mine && disk.stillHolds())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (const char* name : {"One.tvf", "Two.tvf", "Three.tvf"})
      QueueSave(in(name), "new\r\n", QStringLiteral("test"));
    int ended = -1;
    setEndProgramHandler([&](int code) {
      ended = code;
      disk.letGo();  // the test's end returns: the backup goes on
    });
    const auto end = std::make_unique<InputHold>(InputHold::Kind::End);  // End Program confirmed

    QString offered;
    bool offeredEarly = false;
    int step = 0, ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
      QWidget* notice = writeWaitNotice();
      auto* text = notice ? notice->findChild<QLabel*>() : nullptr;
      auto* endNow = notice ? notice->findChild<QPushButton*>("CmdEndNow") : nullptr;
      if (++ticks > 1500) disk.letGo();  // never offered: the test fails, it does not hang
      if (step == 0) {
        now += 400;  // the wait has lasted a moment: the notice shows
        step = 1;
      } else if (step == 1 && text && notice->isVisible()) {
        now += 15000;  // the disk answers after 15 seconds: the first save's two flushes
        *through += 2;
        step = 2;
      } else if (step == 2 && text && notice->isVisible() &&
                 text->text().contains("1 written so far")) {
        offeredEarly = endNow->isVisible();
        now = 19400;  // 19.4 seconds since the end's wait began: not yet
        step = 3;
      } else if (step == 2 && writeWaitUnderWay() && !(notice && notice->isVisible()) &&
                 now < 16400) {
        // The wait for the next file lasts a moment, until its notice shows. The clock moves only
        // while that wait is under way: between the two waits it stands, as it does for the DJ in
        // the instant the backup goes from one file to the next, and while the first file's wait
        // still shows its notice (a slow disk takes a while over the two flushes let through) it
        // stands too, so that the next wait still has its moment to come.
        now += 100;
      } else if (step == 3) {
        offeredEarly = offeredEarly || (endNow && endNow->isVisible());
        now = 20400;  // 20.4 seconds, the disk last answered 5 seconds ago
        step = 4;
      } else if (step == 4 && endNow && endNow->isVisible()) {
        offered = text->text();
        if (std::string(how) == "End Now")
          QTest::mouseClick(endNow, Qt::LeftButton);
        else
          test::closeByWindowManager(notice);
        step = 5;
      }
    });
    clock.start(20);
    ScriptedDialogs dialogs;
    runWindow();
    clock.stop();
    QueuedSavesWriter().waitUntilWritten();
    SetSaveSyncHold({});
    setEndProgramHandler({});
    setWriteWaitClock({});
    const QString logged = QString::fromUtf8(readAll(ErrorLogPath()));

    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(offeredEarly);
    EXPECT_TRUE(offered.contains("The program has waited 20 seconds for the disk."))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains("Two.tvf") && offered.contains("Three.tvf"))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains("will not be saved")) << offered.toStdString();
    EXPECT_TRUE(offered.contains("Edits kept from a failed save, not saved either:\nB.mp3"))
        << offered.toStdString();
    EXPECT_TRUE(logged.contains("End Now after waiting 20 seconds; ended without writing "
                                "(not saved): Three.tvf, Two.tvf"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("edits kept from a failed save were not saved: B.mp3"))
        << logged.toStdString();
    for (const char* name : {"One.tvf", "Two.tvf", "Three.tvf"}) QFile::remove(in(name));
  }
  ForgetKeptEdits("test:B");
  BackgroundWriter::setEventLoopWait({});
  gAppFolder = appFolder;
}

// A backup that a full disk or a failing disk stops keeps the earlier whole backup as it was,
// with nothing left beside it, and says so; a flush refused once the new backup has taken its
// place leaves the new one. A first backup that fails says that none was made.
TEST_F(frmMsgboxTest, AFailedBackupKeepsTheEarlierOne) {
  const QString kept = QStringLiteral("\nThe Earlier Backup Of The Track Data Is Kept.");
  const struct {
    const char* name;
    SaveStep step;
    int error;
    int skip;
    bool earlierKept;
  } cuts[] = {
      {"a full disk at the second copy", SaveStep::Write, ENOSPC, 1, true},
      {"a close refused at the first copy", SaveStep::Close, EIO, 0, true},
      {"the flush of the copies refused", SaveStep::Sync, EIO, 0, true},
      {"the flush of the mark refused", SaveStep::Sync, EIO, 1, true},
      {"the earlier backup cannot be moved aside", SaveStep::NoReplaceRename, EIO, 0, true},
      {"the new backup cannot take its place", SaveStep::NoReplaceRename, EIO, 1, true},
      {"the flush after the new backup took its place refused", SaveStep::Sync, EIO, 2, false},
  };
  writeFile(in(QStringLiteral("A.tvf")), "a1");
  writeFile(in(QStringLiteral("B.tvf")), "b1");
  {
    ScriptedDialogs dialogs;
    runWindow();
    flushDeferredDeletes();
  }
  ASSERT_TRUE(frmMsgbox::IsWholeBackup(backup));
  const QStringList folders{QStringLiteral("Tarvo2007_Extra"),
                            QStringLiteral("Tarvo2007_Extra_bk")};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const QByteArray before = readAll(bk(QStringLiteral("A.tvf")));
    writeFile(in(QStringLiteral("A.tvf")), "a2" + QByteArray(cut.name));
    writeFile(in(QStringLiteral("B.tvf")), "b2" + QByteArray(cut.name));
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK);
    FailNextSaveStep(cut.step, cut.error, cut.skip);
    runWindow();
    flushDeferredDeletes();
    ClearSaveFault();
    ASSERT_EQ(dialogs.prompts().size(), 1);
    EXPECT_EQ(dialogs.prompts()[0].endsWith(kept), cut.earlierKept)
        << dialogs.prompts()[0].toStdString();
    EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup));
    EXPECT_EQ(readAll(bk(QStringLiteral("A.tvf"))),
              cut.earlierKept ? before : readAll(in(QStringLiteral("A.tvf"))));
    // Nothing is left beside it; the earlier backup moved aside waits for the next backup where
    // the disk did not confirm the new one's place.
    if (cut.earlierKept) {
      EXPECT_EQ(QDir(root.path().c_str())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                folders);
    }
  }

  for (const QString& folder : {backup, frmMsgbox::SiblingPath(backup, frmMsgbox::kOldSuffix)})
    QDir(folder).removeRecursively();
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  FailNextSaveStep(SaveStep::Write, ENOSPC);
  runWindow();
  ClearSaveFault();
  ASSERT_EQ(dialogs.prompts().size(), 1);
  EXPECT_TRUE(
      dialogs.prompts()[0].endsWith(QStringLiteral("\nNo Backup Of The Track Data Was Made.")));
  EXPECT_EQ(QDir(root.path().c_str())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            QStringList{QStringLiteral("Tarvo2007_Extra")});
}

// The backup lets the event loop run between its copies. The window's close box clicked then is
// refused: the backup runs to its end and is marked whole, and the window goes by itself,
// handing back once.
TEST_F(frmMsgboxTest, TheCloseBoxDuringTheBackupWaitsForItsEnd) {
  for (int i = 1; i <= 5; ++i) writeFile(in(QStringLiteral("T%1.tvf").arg(i)), "x");
  ScriptedDialogs dialogs;
  frmMsgbox& w = form<frmMsgbox>();
  w.show();
  int closes = 0;
  bool stayed = false;
  QTimer hand;
  hand.setInterval(0);
  QObject::connect(&hand, &QTimer::timeout, &w, [&] {
    const QString fresh = frmMsgbox::SiblingPath(backup, frmMsgbox::kNewSuffix);
    if (closes > 0 || !QFile::exists(fresh + QStringLiteral("/T1.tvf"))) return;
    ++closes;
    w.close();  // the close box, once the first copy is made
    stayed = isLoaded<frmMsgbox>();
  });
  hand.start();
  FormActivation::instance().windowActivated(&w);
  hand.stop();
  ASSERT_EQ(closes, 1);
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(isLoaded<frmMsgbox>());
  EXPECT_EQ(consoleBack, 1);
  EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup));
  EXPECT_EQ(readAll(bk(QStringLiteral("T5.tvf"))), QByteArray("x"));
}

TEST_F(frmMsgboxTest, ProgressIsRedrawnEveryTwentiethOfTheLibrary) {
  for (int i = 0; i < 12; ++i)
    writeFile(in(QStringLiteral("T%1.txt").arg(i, 2, 10, QChar('0'))), "x");
  frmMsgbox& w = form<frmMsgbox>();
  w.LibraryTracks = 100;  // a redraw every 5 files
  cProgressBar* bar = w.progressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Max(), 0);
  EXPECT_EQ(bar->BarColor(), 0x8000000Du);
  EXPECT_TRUE(bar->ShowText());
  ScriptedDialogs dialogs;
  w.RunBackup();
  EXPECT_EQ(bar->Max(), 12);
  EXPECT_EQ(bar->value(), 10);  // the redraws came at the sixth and the eleventh file
  EXPECT_EQ(bar->Text(), QStringLiteral("Bye Bye"));
  unload(w);
  EXPECT_EQ(consoleBack, 1);
}

TEST_F(frmMsgboxTest, EmptyFolderEndsWithByeBye) {
  frmMsgbox& w = form<frmMsgbox>();
  ScriptedDialogs dialogs;
  w.RunBackup();
  EXPECT_EQ(w.progressBar()->Max(), 0);
  EXPECT_EQ(w.progressBar()->value(), 0);
  EXPECT_EQ(w.progressBar()->Text(), QStringLiteral("Bye Bye"));
  EXPECT_TRUE(QFileInfo(backup).isDir());
  unload(w);
}

TEST_F(frmMsgboxTest, AFailureIsShownAndTheWindowStillUnloads) {
  writeFile(in(QStringLiteral("Alpha.txt")), "alpha");
  writeFile(backup, "a file where the backup folder belongs");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  runWindow();
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_FALSE(dialogs.msgBoxes()[0].prompt.isEmpty());
  EXPECT_EQ(readAll(backup), QByteArray("a file where the backup folder belongs"));
  EXPECT_FALSE(isLoaded<frmMsgbox>());
  EXPECT_EQ(consoleBack, 1);
}

}  // namespace
}  // namespace tarvo
