// Saves handed to the writer of the queued saves: the caller never waits for the disk, what the
// program reads back meanwhile is the newest save queued, a failure reaches the report and the
// disk is read again, and a job is known by its paths until it has run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class QueuedSaveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    letGo();
    WaitForQueuedSaves();
    SetSaveSyncHold({});
    ClearSaveFault();
    runReports();
  }
  QString at(const QString& name) const { return QString::fromStdString(tmp_.path()) + "/" + name; }
  static QByteArray onDisk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }
  static void runReports() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
  // Every flush to the disk waits until the test lets go.
  void holdTheDisk() {
    SetSaveSyncHold([held = held_] {
      while (!held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  void letGo() { held_->store(true); }
  // The writer takes nothing handed in after this until `release` is set (a job of its own
  // waits for it first).
  void holdTheWriter(std::shared_future<void> released) {
    QueuedSavesWriter().post([released] { released.wait(); });
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // The folder "set" in `dir`, holding old.txt, and a save of set/in.txt queued behind a job
  // that holds the writer until `release` is set.
  void queueASaveIntoSet(const QString& dir, std::promise<void>& release) {
    write(dir + "/set/old.txt", "old\r\n");
    holdTheWriter(release.get_future().share());
    QueueSave(dir + "/set/in.txt", "in\r\n", "test");
  }
  static QStringList onDiskIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  }

  std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
  test::TempDir tmp_;
};

// A number in a file, one more each time: an edit that is not the same when made twice.
std::optional<QByteArray> countedOnce(const std::optional<QByteArray>& bytes) {
  return QByteArray::number((bytes ? bytes->trimmed().toInt() : 0) + 1) + "\r\n";
}

// Two saves of a file queued on a disk that does not answer: the calls return at once, and every
// reader (by the file's name in any letter case) reads the newer one while the disk still holds
// the old file. Once the disk answers, the end of the program's wait (waitForAll) finds both
// made, in order, each reported without an error, and the disk is read again.
TEST_F(QueuedSaveTest, ReadersSeeTheNewestSaveQueuedUntilTheDiskHoldsIt) {
  const QString path = at("Band - Song.tvf");
  WriteLines(path, {"old"});
  holdTheDisk();
  QStringList reports;
  QueueSave(path, EncodeLines({"first"}), "test",
            [&](std::exception_ptr e) { reports << (e ? "failed" : "first"); });
  QueueSave(path, EncodeLines({"second", "line"}), "test",
            [&](std::exception_ptr e) { reports << (e ? "failed" : "second"); });
  EXPECT_EQ(onDisk(path), "old\r\n");
  EXPECT_EQ(ReadLines(path), QStringList({"second", "line"}));
  EXPECT_EQ(ReadLines(at("BAND - SONG.TVF")), QStringList({"second", "line"}));
  EXPECT_EQ(ReadTextFile(path), "second\r\nline\r\n");
  EXPECT_TRUE(IsSaveQueued(path));
  EXPECT_EQ(QueuedSavesUnder(at("")), QStringList{path});
  EXPECT_TRUE(QueuedSavesUnder(at("other")).isEmpty());

  letGo();
  BackgroundWriter::waitForAll();
  runReports();
  EXPECT_EQ(reports, QStringList({"first", "second"}));
  EXPECT_EQ(onDisk(path), "second\r\nline\r\n");
  EXPECT_FALSE(QueuedBytes(path));
  EXPECT_FALSE(IsSaveQueued(path));
}

// A save the disk refuses (full at the flush, or a file that cannot be replaced) gives its error,
// naming the file, to its report; the file keeps its bytes and readers read them again.
TEST_F(QueuedSaveTest, AFailedSaveIsReportedAndTheDiskIsReadAgain) {
  const struct {
    const char* how;
    std::function<void(const QString& path)> spoil;
    QString said;
  } cases[] = {
      {"a full disk", [](const QString&) { FailNextSaveStep(SaveStep::Sync, ENOSPC); },
       "Disk full"},
      {"a folder in the file's place",
       [](const QString& path) {
         QFile::remove(path);
         QDir().mkpath(path);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const QString path = at(QString::fromUtf8(c.how) + ".txt");
    WriteLines(path, {"kept"});
    const QByteArray before = onDisk(path);
    c.spoil(path);
    QString error;
    bool reported = false;
    QueueSave(path, EncodeLines({"lost?"}), "test", [&](std::exception_ptr e) {
      reported = true;
      try {
        if (e) std::rethrow_exception(e);
      } catch (const VbError& v) {
        error = v.description();
      }
    });
    WaitForQueuedSaves();
    runReports();
    ClearSaveFault();
    ASSERT_TRUE(reported);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.startsWith(c.said)) << error.toStdString();
    EXPECT_FALSE(QueuedBytes(path));
    if (QFileInfo(path).isFile()) {
      EXPECT_EQ(onDisk(path), before);
      EXPECT_EQ(ReadLines(path), QStringList{"kept"});
    }
  }
}

// A job that changes a folder is queued under its paths (any letter case) until it has run to its
// end, and the wait for the saves inside a folder that holds it waits for it; a wait for a folder
// nothing queued lies in has nothing to wait for.
TEST_F(QueuedSaveTest, AJobIsQueuedUnderItsPathsUntilItEnds) {
  const QString held = at("playlists/Gigs/Set");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  bool reported = false;
  QueueSaveJob(
      [released, ended] {
        released.wait();
        *ended = true;
      },
      [&](std::exception_ptr) { reported = true; }, QueuedChanges().makeFolder(held));
  EXPECT_TRUE(IsSaveQueued(held));
  EXPECT_EQ(QueuedSavesUnder(at("playlists/gigs")), QStringList{held});
  EXPECT_TRUE(QueuedSavesUnder(at("info")).isEmpty());
  EXPECT_FALSE(QueuedBytes(held));
  WaitForQueuedSaves(at("info"));
  EXPECT_TRUE(IsSaveQueued(held));
  release.set_value();
  WaitForQueuedSaves(at("playlists"));
  EXPECT_TRUE(*ended);
  EXPECT_FALSE(IsSaveQueued(held));
  runReports();
  EXPECT_TRUE(reported);
}

// A job that writes, edits, makes, removes and renames, held behind another: every reader of the
// file layer (the text readers, the existence checks and the listings, letter case aside) finds
// the files as the job leaves them while the disk still holds them as they were, a file written
// into a folder before a rename of the folder included. Once the job has run the disk holds what
// the readers saw, and the readers read the disk again.
TEST_F(QueuedSaveTest, ReadersSeeWhatAQueuedJobLeavesBeforeItRuns) {
  write(at("keep.txt"), "keep\r\n");
  write(at("gone.txt"), "gone\r\n");
  write(at("count.txt"), "1\r\n");
  write(at("old/x.txt"), "x\r\n");
  std::promise<void> release;
  holdTheWriter(release.get_future().share());
  bool reported = false;
  QueueChanges(QueuedChanges()
                   .makeFolder(at("new"))
                   .write(at("new/a.txt"), "a\r\n")
                   .edit(at("count.txt"), countedOnce)
                   .remove(at("gone.txt"))
                   .write(at("old/z.txt"), "z\r\n")
                   .rename(at("old"), at("moved"))
                   .write(at("moved/y.txt"), "y\r\n"),
               "test", [&](std::exception_ptr e) { reported = !e; });

  const auto expectTheJobsView = [&] {
    EXPECT_EQ(ReadLines(at("NEW/A.TXT")), QStringList{"a"});
    EXPECT_EQ(ReadLines(at("count.txt")), QStringList{"2"});
    EXPECT_EQ(ReadLines(at("moved/x.txt")), QStringList{"x"});
    EXPECT_EQ(ReadLines(at("moved/z.txt")), QStringList{"z"});
    EXPECT_EQ(ReadLines(at("keep.txt")), QStringList{"keep"});
    FileSystemObject fso;
    EXPECT_TRUE(fso.FileExists(at("new/a.txt")));
    EXPECT_TRUE(fso.FolderExists(at("new")));
    EXPECT_TRUE(fso.FolderExists(at("moved")));
    EXPECT_FALSE(fso.FolderExists(at("old")));
    EXPECT_FALSE(fso.FileExists(at("old/x.txt")));
    EXPECT_FALSE(fso.FileExists(at("gone.txt")));
    EXPECT_EQ(fso.Files(at("")), QStringList({"count.txt", "keep.txt"}));
    EXPECT_EQ(fso.SubFolders(at("")), QStringList({"moved", "new"}));
    EXPECT_EQ(fso.Files(at("moved")), QStringList({"x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(fso.Files(at("new")), QStringList{"a.txt"});
  };
  expectTheJobsView();
  try {
    ReadLines(at("gone.txt"));
    ADD_FAILURE() << "a removed file was read";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), 53);
  }
  EXPECT_THROW(FileSystemObject().Files(at("old")), VbError);
  EXPECT_EQ(onDiskIn(at("")), QStringList({"count.txt", "gone.txt", "keep.txt", "old"}));
  EXPECT_EQ(onDisk(at("count.txt")), "1\r\n");

  release.set_value();
  WaitForQueuedSaves();
  runReports();
  EXPECT_TRUE(reported);
  EXPECT_EQ(onDiskIn(at("")), QStringList({"count.txt", "keep.txt", "moved", "new"}));
  EXPECT_EQ(onDiskIn(at("moved")), QStringList({"x.txt", "y.txt", "z.txt"}));
  EXPECT_EQ(onDisk(at("count.txt")), "2\r\n");
  EXPECT_FALSE(QueuedSavesTouch(at("")));
  expectTheJobsView();
}

// An edit the writer makes is read as made once, also while its job is still running with the
// file written (between the rename of the new file into place and the flush of its folder), and
// a change queued behind it edits what it left.
TEST_F(QueuedSaveTest, AnEditIsReadAsMadeOnceWhileItsJobRuns) {
  const QString path = at("count.txt");
  write(path, "1\r\n");
  auto inPlace = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto flushes = std::make_shared<std::atomic<int>>(0);
  // The writer's second flush of the save is its folder's, made once the file holds the new
  // bytes under its name.
  SetSaveSyncHold([flushes, inPlace, released] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
    if (++*flushes != 2) return;
    inPlace->set_value();
    released.wait();
  });
  QueueChanges(QueuedChanges().edit(path, countedOnce), "test");
  QueueChanges(QueuedChanges().edit(path, countedOnce), "test");
  EXPECT_EQ(ReadLines(path), QStringList{"3"});
  inPlace->get_future().wait();
  EXPECT_EQ(onDisk(path), "2\r\n");
  EXPECT_EQ(ReadLines(path), QStringList{"3"});
  release.set_value();
  WaitForQueuedSaves();
  EXPECT_EQ(onDisk(path), "3\r\n");
}

// Renames the writer has made while their job still runs (a save later in the job waits for the
// disk): readers find a file and a folder under their new names, and a file renamed twice in the
// job under the name the second rename gives it, never under no name at all (an Info Centre
// title renamed with its picture looked missing to a check made meanwhile).
TEST_F(QueuedSaveTest, ARenameMadeIsReadUnderItsNewNameWhileItsJobStillRuns) {
  write(at("set/My Note.txt"), "note\r\n");
  write(at("old/x.txt"), "x\r\n");
  auto reached = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  SetSaveSyncHold([reached, once, released] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
    if (once->exchange(true)) return;
    reached->set_value();
    released.wait();
  });
  auto letGoOfTheWriter = qScopeGuard([&] { release.set_value(); });
  QueueChanges(QueuedChanges()
                   .rename(at("set/My Note.txt"), at("set/Other.txt"))
                   .rename(at("old"), at("moved"))
                   .write(at("held.txt"), "held\r\n")
                   .rename(at("set/Other.txt"), at("set/Last.txt")),
               "test");
  ASSERT_EQ(reached->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the writer never reached the save";
  // The first two renames are on the disk, the job still runs.
  EXPECT_EQ(onDiskIn(at("set")), QStringList{"Other.txt"});
  EXPECT_EQ(onDiskIn(at("")), QStringList({"moved", "set"}));

  FileSystemObject fso;
  EXPECT_TRUE(fso.FileExists(at("set/Last.txt")));
  EXPECT_EQ(ReadLines(at("set/Last.txt")), QStringList{"note"});
  EXPECT_FALSE(fso.FileExists(at("set/Other.txt")));
  EXPECT_FALSE(fso.FileExists(at("set/My Note.txt")));
  EXPECT_EQ(fso.Files(at("set")), QStringList{"Last.txt"});
  EXPECT_TRUE(fso.FolderExists(at("moved")));
  EXPECT_FALSE(fso.FolderExists(at("old")));
  EXPECT_EQ(fso.Files(at("moved")), QStringList{"x.txt"});
  EXPECT_EQ(ReadLines(at("moved/x.txt")), QStringList{"x"});
  EXPECT_EQ(fso.SubFolders(at("")), QStringList({"moved", "set"}));

  letGoOfTheWriter.dismiss();
  release.set_value();
  WaitForQueuedSaves();
  EXPECT_EQ(onDiskIn(at("set")), QStringList{"Last.txt"});
  EXPECT_EQ(ReadLines(at("set/Last.txt")), QStringList{"note"});
}

// A job on the writer's own thread reads the disk as the jobs before it left it, not a save of
// the same file handed in after it: it is earlier than that save.
TEST_F(QueuedSaveTest, AWritersJobReadsTheDiskNotTheSavesQueuedAfterIt) {
  const QString path = at("track.tvf");
  write(path, "old\r\n");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto read = std::make_shared<QStringList>();
  QueuedSavesWriter().post(
      [released, read, path] {
        released.wait();
        *read = ReadLines(path);
      },
      {}, {path});
  QueueSave(path, EncodeLines({"later"}), "test");
  release.set_value();
  WaitForQueuedSaves();
  QueuedSavesWriter().waitUntilWritten();
  EXPECT_EQ(*read, QStringList{"old"});
  EXPECT_EQ(ReadLines(path), QStringList{"later"});
}

// A whole-file save through the file layer of a file a queued save still writes comes after that
// save, on any thread: on the event loop's thread it is handed to the writer behind it without
// waiting for the disk (readers see it at once), elsewhere it waits. The file keeps the later
// save either way.
TEST_F(QueuedSaveTest, ASaveOfAQueuedFileComesAfterTheQueuedSave) {
  const struct {
    const char* thread;
    bool eventLoop;
  } cases[] = {{"the event loop's thread", true}, {"another thread", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thread);
    const QString path = at(QString::fromUtf8(c.thread) + ".txt");
    write(path, "old\r\n");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    holdTheWriter(released);
    QueueSave(path, EncodeLines({"queued"}), "test");
    // A wait of the event loop's thread for the writer is counted, and lets the writer go so
    // that nothing hangs.
    int waitsOnTheEventLoop = 0;
    BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
      ++waitsOnTheEventLoop;
      release.set_value();
      while (!done()) QThread::msleep(1);
    });
    if (c.eventLoop) {
      WriteLines(path, {"later"});
      EXPECT_EQ(waitsOnTheEventLoop, 0);
      EXPECT_EQ(onDisk(path), "old\r\n");
      EXPECT_EQ(ReadLines(path), QStringList{"later"});
      if (waitsOnTheEventLoop == 0) release.set_value();
    } else {
      // The writer goes on once the save has been asked for (a save that does not wait is then
      // on the disk before the queued one).
      std::promise<void> asked;
      std::thread saver([path, &asked] {
        asked.set_value();
        WriteLines(path, {"later"});
      });
      asked.get_future().wait();
      release.set_value();
      saver.join();
    }
    BackgroundWriter::setEventLoopWait({});
    WaitForQueuedSaves();
    EXPECT_EQ(onDisk(path), "later\r\n");
  }
}

// A change of files the DJ asks for is made at once when no queued save touches them (its error
// raised to the caller), and handed to the writer behind the saves that do (the file inside a
// folder renamed, the folder around a file removed): readers see it at once, the disk ends as the
// DJ left it, and a failure goes to the report.
TEST_F(QueuedSaveTest, AChangeIsMadeNowOrQueuedBehindTheSavesItTouches) {
  write(at("set/1~a.lnk"), "a");
  write(at("other/b.txt"), "b");
  EXPECT_TRUE(ChangeNowOrQueue(QueuedChanges().rename(at("other"), at("others")), "test", {}));
  EXPECT_EQ(onDiskIn(at("")), QStringList({"others", "set"}));
  EXPECT_THROW(ChangeNowOrQueue(QueuedChanges().rename(at("others"), at("set")), "test", {}),
               VbError);

  std::promise<void> release;
  holdTheWriter(release.get_future().share());
  QueueSave(at("set/2~b.lnk"), "b", "test");
  std::exception_ptr failed;
  EXPECT_FALSE(ChangeNowOrQueue(QueuedChanges().rename(at("set"), at("late set")), "test",
                                [&](std::exception_ptr e) { failed = e; }));
  EXPECT_EQ(FileSystemObject().Files(at("late set")), QStringList({"1~a.lnk", "2~b.lnk"}));
  EXPECT_EQ(onDiskIn(at("")), QStringList({"others", "set"}));
  bool refused = false;
  EXPECT_FALSE(ChangeNowOrQueue(QueuedChanges().rename(at("late set/1~a.lnk"), at("others")),
                                "test", [&](std::exception_ptr e) { refused = bool(e); }));
  release.set_value();
  WaitForQueuedSaves();
  runReports();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(refused);
  EXPECT_EQ(onDiskIn(at("late set")), QStringList({"1~a.lnk", "2~b.lnk"}));
}

// The file layer's own changes of a path that queued saves still write (a file saved into a
// folder, a file saved anew) are asked for on the event loop's thread while the writer is busy:
// each call returns at once without waiting (no wait of the event loop for the writer), every
// reader sees its result at once, its errors are those of the files as the saves leave them, and
// once the writer has run the disk holds what the DJ asked for, with no failure said.
TEST_F(QueuedSaveTest, TheLayersChangesComeAfterTheSavesQueuedForTheirPaths) {
  FileSystemObject fso;
  const struct {
    const char* change;
    std::function<void(const QString& dir)> make;  // the change, in the folder `dir`
    QStringList seen;    // what the readers find in `dir` at once (files, then "folder/")
    QStringList onDisk;  // what the disk holds in `dir` in the end
    QString file;        // a file in `dir` and its bytes at the end (both views)
    QByteArray bytes;
  } cases[] = {
      {"a delete of a file saved anew",
       [&](const QString& d) { fso.DeleteFile(d + "/new.txt"); },
       {"set/"},
       {"set"},
       {},
       {}},
      {"a delete of the folder saved into",
       [&](const QString& d) { fso.DeleteFolder(d + "/set"); },
       {"new.txt"},
       {"new.txt"},
       {},
       {}},
      {"a move of a file saved anew",
       [&](const QString& d) { fso.MoveFile(d + "/new.txt", d + "/set/moved.txt"); },
       {"set/"},
       {"set"},
       "set/moved.txt",
       "new\r\n"},
      {"a rename of the folder saved into",
       [&](const QString& d) { fso.Rename(d + "/set", "renamed"); },
       {"new.txt", "renamed/"},
       {"new.txt", "renamed"},
       "renamed/in.txt",
       "in\r\n"},
      {"a rename of a file saved anew, taking its name as given",
       [&](const QString& d) { RenameExactly(d + "/new.txt", "other.txt"); },
       {"other.txt", "set/"},
       {"other.txt", "set"},
       "other.txt",
       "new\r\n"},
      {"a copy of a file saved anew",
       [&](const QString& d) { fso.CopyFile(d + "/new.txt", d + "/set/copy.txt"); },
       {"new.txt", "set/"},
       {"new.txt", "set"},
       "set/copy.txt",
       "new\r\n"},
      {"a copy of the folder saved into",
       [&](const QString& d) { fso.CopyFolder(d + "/set", d + "/copy"); },
       {"new.txt", "copy/", "set/"},
       {"copy", "new.txt", "set"},
       "copy/in.txt",
       "in\r\n"},
      {"a folder made where a queued job removes one",
       [&](const QString& d) {
         QueueChanges(QueuedChanges().remove(d + "/set"), "test");
         fso.CreateFolder(d + "/set");
       },
       {"new.txt", "set/"},
       {"new.txt", "set"},
       {},
       {}},
  };
  const auto failures = std::make_shared<QStringList>();
  SetQueuedSaveFailedReport([failures](const QString& said) { *failures << said; });
  const auto waits = std::make_shared<int>(0);
  BackgroundWriter::setEventLoopWait([waits](const std::function<bool()>& done) {
    ++*waits;
    while (!done()) QThread::msleep(1);
  });
  const auto restore = qScopeGuard([] {
    BackgroundWriter::setEventLoopWait({});
    SetQueuedSaveFailedReport({});
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const QString dir = at(QString::fromUtf8(c.change));
    std::promise<void> release;
    queueASaveIntoSet(dir, release);
    QueueSave(dir + "/new.txt", "new\r\n", "test");
    *waits = 0;
    try {
      c.make(dir);
    } catch (const VbError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(*waits, 0);
    const auto seen = [&] {
      QStringList names = fso.Files(dir);
      for (const QString& folder : fso.SubFolders(dir)) names << folder + "/";
      return names;
    };
    EXPECT_EQ(seen(), c.seen);
    if (!c.file.isEmpty()) {
      EXPECT_TRUE(fso.FileExists(dir + "/" + c.file));
      EXPECT_EQ(QueuedBytes(dir + "/" + c.file).value_or("(not queued)"), c.bytes);
    }
    release.set_value();
    WaitForQueuedSaves();
    runReports();
    EXPECT_EQ(onDiskIn(dir), c.onDisk);
    EXPECT_EQ(seen(), c.seen);
    if (!c.file.isEmpty()) {
      EXPECT_EQ(onDisk(dir + "/" + c.file), c.bytes);
    }
  }
  EXPECT_EQ(*failures, QStringList());
}

// The same changes checked against the files as the queued saves leave them: what is not there
// then, or is there already, is refused at once with the error the disk would give, and nothing
// is handed to the writer.
TEST_F(QueuedSaveTest, AChangeHandedBehindTheSavesIsRefusedAtOnceWhereTheyLeaveNoRoomForIt) {
  FileSystemObject fso;
  const QString dir = at("refused");
  std::promise<void> release;
  queueASaveIntoSet(dir, release);
  QueueSave(dir + "/made.txt", "made\r\n", "test");
  QueueChanges(QueuedChanges().remove(dir + "/set/old.txt"), "test");
  const struct {
    const char* change;
    std::function<void()> make;
    int number;
  } cases[] = {
      {"a delete of a file the saves remove", [&] { fso.DeleteFile(dir + "/set/old.txt"); }, 53},
      {"a copy onto a file saved anew, not replacing",
       [&] { fso.CopyFile(dir + "/set/in.txt", dir + "/SET/IN.TXT", false); }, 58},
      {"a folder made where a file is saved", [&] { fso.CreateFolder(dir + "/set/in.txt"); }, 58},
      {"a move into a folder that is not there",
       [&] { fso.MoveFile(dir + "/set/in.txt", dir + "/none/in.txt"); }, 76},
      {"a rename onto a file saved anew", [&] { fso.Rename(dir + "/set", "made.txt"); }, 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    try {
      c.make();
      ADD_FAILURE() << "not refused";
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), c.number) << e.what();
    }
  }
  release.set_value();
  WaitForQueuedSaves();
  runReports();
  EXPECT_EQ(onDiskIn(dir), QStringList({"made.txt", "set"}));
  EXPECT_EQ(onDiskIn(dir + "/set"), QStringList{"in.txt"});
}

// Inside a change of several files (a batch of the event loop's thread, whose steps must be the
// disk's, in their order), a change of a path a queued save writes waits for the save (the event
// loop's wait for the writer), then is made.
TEST_F(QueuedSaveTest, AChangeInsideABatchWaitsForTheSavesThenIsMade) {
  FileSystemObject fso;
  const QString dir = at("batch");
  std::promise<void> release;
  queueASaveIntoSet(dir, release);
  int waits = 0;
  BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
    if (waits++ == 0) release.set_value();
    while (!done()) QThread::msleep(1);
  });
  const auto restore = qScopeGuard([] { BackgroundWriter::setEventLoopWait({}); });
  {
    DurableBatch batch;
    fso.Rename(dir + "/set", "renamed");
    EXPECT_EQ(waits, 1);
    if (waits == 0) release.set_value();
    EXPECT_EQ(onDiskIn(dir + "/renamed"), QStringList({"in.txt", "old.txt"}));
    batch.commit();
  }
  WaitForQueuedSaves();
  EXPECT_EQ(onDiskIn(dir + "/renamed"), QStringList({"in.txt", "old.txt"}));
  EXPECT_FALSE(QDir(dir + "/set").exists());
}

}  // namespace
}  // namespace tarvo
