// A save's check that the file on the disk is still exactly what its window read: the same bytes
// pass, anything else written there meanwhile does not (another program's save, a write in place
// that keeps the size and sets the times back, this program's own save from elsewhere), and a
// queued save whose check refuses leaves the file as that program left it. A window that read the
// bytes of a queued save the disk then refused saves over the file that save left.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <exception>
#include <functional>
#include <optional>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/ChangedOnDisk.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "support/OtherWriters.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class ChangedOnDiskTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearSaveFault();
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  QString at(const QString& name) const { return QString::fromStdString(tmp_.path()) + "/" + name; }
  static QByteArray onDisk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }
  static struct stat statusOf(const QString& path) {
    struct stat s {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s;
  }
  // Another program writes `bytes` into the file itself (the same inode) and gives it back the
  // times it had, as a restore in place or a tag tool that keeps times does. The write is made
  // again until the file's status change time has moved on from what it was (a file system
  // counts that time in ticks of its clock).
  static void writeInPlaceKeepingTimes(const QString& path, const QByteArray& bytes) {
    const struct stat before = statusOf(path);
    for (int attempt = 0; attempt < 100000; ++attempt) {
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
      const struct stat after = statusOf(path);
      ASSERT_EQ(after.st_ino, before.st_ino);
      ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
          after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
        return;
    }
    FAIL() << "the status change time of " << path.toStdString() << " never moved on";
  }
  test::TempDir tmp_;
};

// The window read "read"; then something happened to the file; the check passes (the found content
// is returned) or raises, naming the file, holding what it found and saying who wrote it. Whether
// the file is still one this process wrote is told by a mark no writer can set back.
TEST_F(ChangedOnDiskTest, TheCheckPassesOnlyWhatTheWindowRead) {
  const QString path = at("Band - Song.tvf");
  struct Case {
    const char* what;
    std::function<void()> after;  // after the window's read of "read"
    bool passes;
    bool own;           // the file is then one this process wrote
    const char* whose;  // who the refusal says wrote it
  } cases[] = {
      {"nothing", [] {}, true, true, ""},
      {"saved again by the program, from another window or on its own",
       [&] { SaveBytesAtomic(path, "ours", "test"); }, false, true, "this program"},
      {"saved by another program",
       [&] { ASSERT_TRUE(test::WriteAsAnotherProgram(path, "theirs")); }, false, false,
       "another program"},
      {"written in place by another program, the same size, its times set back",
       [&] { writeInPlaceKeepingTimes(path, "RE4D"); }, false, false, "another program"},
      {"written in place by another program, another size, its times set back",
       [&] { writeInPlaceKeepingTimes(path, "longer"); }, false, false, "another program"},
      {"written back as it was by another program",
       [&] { ASSERT_TRUE(test::WriteAsAnotherProgram(path, "read")); }, true, false, ""},
      {"removed", [&] { QFile::remove(path); }, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveBytesAtomic(path, "read", "test");
    const FileContent read = ReadDiskContent(path);
    ASSERT_TRUE(read.isBytes());
    ASSERT_TRUE(IsOwnVersion(path));
    c.after();
    EXPECT_EQ(IsOwnVersion(path), c.own);
    const FileContent now = ReadDiskContent(path);
    try {
      const FileContent found = RequireUnchangedSince(path, read, "test");
      EXPECT_TRUE(c.passes);
      EXPECT_TRUE(found.sameAs(now));
    } catch (const ChangedOnDiskError& e) {
      EXPECT_FALSE(c.passes) << e.what();
      EXPECT_EQ(e.path(), path);
      EXPECT_TRUE(e.found().sameAs(now));
      EXPECT_TRUE(e.description().startsWith(path + " changed on the disk since it was read ("))
          << e.what();
      EXPECT_TRUE(e.description().contains(c.whose)) << e.what();
    }
  }
}

// A queued save whose check refuses: the file keeps the other program's bytes, the report gets the
// error, and readers see the disk again.
TEST_F(ChangedOnDiskTest, AQueuedSaveWhoseCheckRefusesWritesNothing) {
  const QString path = at("Band.txt");
  SaveBytesAtomic(path, "read", "test");
  const FileContent read = ReadDiskContent(path);
  ASSERT_TRUE(test::WriteAsAnotherProgram(path, "theirs"));
  std::optional<QString> reported;
  QueueSave(
      path, "ours", "test",
      [&](std::exception_ptr e) {
        try {
          if (e) std::rethrow_exception(e);
          reported = QString();
        } catch (const ChangedOnDiskError& error) {
          reported = error.description();
        }
      },
      [path, read] { RequireUnchangedSince(path, read, "test"); });
  WaitForQueuedSaves();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  ASSERT_TRUE(reported);
  EXPECT_TRUE(reported->contains("changed on the disk")) << reported->toStdString();
  EXPECT_EQ(onDisk(path), "theirs");
  EXPECT_FALSE(QueuedBytes(path));
}

// A window saved "one" over "read" and then, reading its own queued save back, "two" over "one";
// the disk refused "one". The save of "two" goes over the file "one" left, byte for byte what its
// check found; it does not go over anything written there after that check: another program's
// write in place that keeps the size and the times, or a save this program made meanwhile.
TEST_F(ChangedOnDiskTest, ASaveMadeFromARefusedSaveGoesOverOnlyWhatThatSaveLeft) {
  struct Case {
    const char* what;
    std::function<void(const QString& path)> meanwhile;  // once "one" was refused
    QByteArray left;                                     // what the file holds at the end
  } cases[] = {
      {"nothing", [](const QString&) {}, "two"},
      {"written in place by another program, the same size, its times set back",
       [this](const QString& path) { writeInPlaceKeepingTimes(path, "RE4D"); }, "RE4D"},
      {"saved by this program from elsewhere",
       [](const QString& path) { SaveBytesAtomic(path, "ours", "test"); }, "ours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = at(QString::fromUtf8(c.what).left(20) + ".txt");
    SaveBytesAtomic(path, "read", "test");
    const FileContent read = ReadDiskContent(path);
    std::exception_ptr first, second;
    bool secondReported = false;
    FailNextSaveStepIn(tmp_.path(), SaveStep::Sync, EIO);
    QueueSave(
        path, "one", "test", [&](std::exception_ptr e) { first = e; },
        [path, read] { RequireUnchangedSince(path, read, "test"); });
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FoundChangedOnDisk(first));
    ASSERT_EQ(onDisk(path), "read");
    c.meanwhile(path);
    const FileContent readBack = FileContent::of("one");
    QueueSave(
        path, "two", "test",
        [&](std::exception_ptr e) {
          second = e;
          secondReported = true;
        },
        [path, readBack] { RequireUnchangedSince(path, readBack, "test"); });
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_TRUE(secondReported);
    EXPECT_EQ(bool(second), c.left != "two");
    if (c.left != "two") {
      EXPECT_TRUE(FoundChangedOnDisk(second));
      EXPECT_EQ(ChangedByThisProgram(second), c.left == "ours");
    }
    EXPECT_EQ(onDisk(path), c.left);
  }
}

}  // namespace
}  // namespace tarvo
