// Saves handed to the writer of the queued saves: the caller never waits for the disk, what the
// program reads back meanwhile is the newest save queued, a failure reaches the report and the
// disk is read again, and a job is known by its paths until it has run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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

  std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
  test::TempDir tmp_;
};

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
      [&](std::exception_ptr) { reported = true; }, {held});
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

}  // namespace
}  // namespace tarvo
