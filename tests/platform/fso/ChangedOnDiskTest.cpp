// A save's check that the file on the disk is still what its window read: what this process wrote
// by an atomic save (or accepted) passes, what another program wrote does not, and a queued save
// whose check refuses leaves the file as that program left it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <exception>
#include <functional>
#include <optional>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/ChangedOnDisk.h"
#include "platform/fso/QueuedSave.h"
#include "support/OtherWriters.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class ChangedOnDiskTest : public ::testing::Test {
 protected:
  QString at(const QString& name) const { return QString::fromStdString(tmp_.path()) + "/" + name; }
  static QByteArray onDisk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }
  static void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  test::TempDir tmp_;
};

// The window read "read"; then something happened to the file; the check passes (the found content
// is returned) or raises, naming the file and holding what it found.
TEST_F(ChangedOnDiskTest, TheCheckPassesTheProgramsOwnVersionsOnly) {
  const QString path = at("Band - Song.tvf");
  struct Case {
    const char* what;
    std::function<void()> after;  // after the window's read of "read"
    bool passes;
  } cases[] = {
      {"nothing", [] {}, true},
      {"saved again by the program", [&] { SaveBytesAtomic(path, "ours", "test"); }, true},
      {"saved by another program",
       [&] { ASSERT_TRUE(test::WriteAsAnotherProgram(path, "theirs")); }, false},
      {"written in place by another program", [&] { writeInPlace(path, "theirs, longer"); }, false},
      {"written back as it was by another program",
       [&] { ASSERT_TRUE(test::WriteAsAnotherProgram(path, "read")); }, true},
      {"removed", [&] { QFile::remove(path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveBytesAtomic(path, "read", "test");
    const FileContent read = ReadDiskContent(path);
    ASSERT_TRUE(read.isBytes());
    c.after();
    const FileContent now = ReadDiskContent(path);
    try {
      const FileContent found = RequireUnchangedSince(path, read, "test");
      EXPECT_TRUE(c.passes);
      EXPECT_TRUE(found.sameAs(now));
    } catch (const ChangedOnDiskError& e) {
      EXPECT_FALSE(c.passes) << e.what();
      EXPECT_EQ(e.path(), path);
      EXPECT_TRUE(e.found().sameAs(now));
      EXPECT_TRUE(e.description().startsWith(path + " changed on the disk since it was read"));
    }
  }
  // A version the check let pass stays the program's own: a later save based on it still passes.
  ASSERT_TRUE(test::WriteAsAnotherProgram(path, "theirs"));
  const FileContent theirs = ReadDiskContent(path);
  EXPECT_NO_THROW(RequireUnchangedSince(path, theirs, "test"));
  EXPECT_NO_THROW(RequireUnchangedSince(path, FileContent::of("older"), "test"));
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

}  // namespace
}  // namespace tarvo
