// The locks that keep a second program off a library: one holder for a folder whatever path
// reaches it, ended with the process that holds it however it ends, taken by one of several starts
// at the same instant, and holding nothing open on the library's disk, so that the disk can be
// ejected while the program runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fso/ProgramLock.h"
#include "support/KillableChild.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using test::KillableChild;

// The descriptors of this process that are open on `folder` or on anything in it.
QStringList descriptorsIn(const QString& folder) {
  QStringList found;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const QString target = QFile::decodeName(std::filesystem::read_symlink(fd.path(), ec).c_str());
    if (target == folder || target.startsWith(folder + u'/'))
      found << QString::fromStdString(fd.path().filename().string()) + u' ' + target;
  }
  return found;
}

// Takes `folders` in a child process, which says whether it holds them and waits to be killed.
std::unique_ptr<KillableChild> holder(const QStringList& folders) {
  return std::make_unique<KillableChild>([folders] {
    const QString taken = HoldFolderLocks(folders);
    test::waitToBeKilled(taken.isEmpty() ? QStringLiteral("held") : QStringLiteral("refused"));
  });
}

// A library held by another program is refused by whatever path reaches its folders: the same
// paths, a link, another spelling, the library moved on its disk. Once that program is killed its
// locks are gone with it, and the locks this process then holds keep nothing open on the disk.
TEST(ProgramLockTest, AFolderLockKeepsOthersOffWhateverThePathAndHoldsNothingOnTheDisk) {
  test::TempDir dir;
  const QString root = QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath();
  ASSERT_TRUE(QDir().mkpath(root + "/lib/music"));
  ASSERT_TRUE(QDir().mkpath(root + "/lib/info"));
  ASSERT_TRUE(QFile::link(root + "/lib", root + "/link"));
  auto first = holder({root + "/lib/music", root + "/lib/info"});
  ASSERT_EQ(first->waitForMark(), "held");

  const struct {
    const char* what;
    QStringList folders;
  } ways[] = {
      {"the same paths", {root + "/lib/music", root + "/lib/info"}},
      {"one folder of it, through a link", {root + "/other", root + "/link/info"}},
      {"another spelling", {root + "/lib/info/../music/"}},
  };
  ASSERT_TRUE(QDir().mkpath(root + "/other"));
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    EXPECT_FALSE(HoldFolderLocks(way.folders).isEmpty());
    // A refused start takes none of them: another program may have them once it is over.
    EXPECT_EQ(holder({root + "/other"})->waitForMark(), "held");
  }
  ASSERT_TRUE(QDir().rename(root + "/lib", root + "/moved"));
  const QStringList moved{root + "/moved/music", root + "/moved/info"};
  EXPECT_FALSE(HoldFolderLocks(moved).isEmpty());

  first->kill();
  EXPECT_EQ(HoldFolderLocks(moved), QString());
  const QStringList open = descriptorsIn(root);
  EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
}

// Several programs started at the same instant over one library, each reaching its folders by
// other paths and in another order: one of them takes it, the others are refused.
TEST(ProgramLockTest, OfStartsAtTheSameInstantOneTakesTheLibrary) {
  test::TempDir dir;
  const QString root = QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath();
  QStringList folders;
  for (const char* name : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(QDir().mkpath(root + "/lib/" + name));
    folders << root + "/lib/" + name;
  }
  ASSERT_TRUE(QFile::link(root + "/lib", root + "/link"));
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<std::unique_ptr<KillableChild>> starts;
  for (int n = 0; n < 6; ++n) {
    QStringList mine = folders;
    std::rotate(mine.begin(), mine.begin() + n % mine.size(), mine.end());
    if (n % 2) mine.replaceInStrings(root + "/lib/", root + "/link/");
    starts.push_back(std::make_unique<KillableChild>([&gate, mine] {
      ::close(gate[1]);
      char c = 0;
      while (::read(gate[0], &c, 1) > 0) {
      }
      test::waitToBeKilled(HoldFolderLocks(mine).isEmpty() ? QStringLiteral("won")
                                                           : QStringLiteral("refused"));
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every start goes at once
  QStringList marks;
  for (auto& start : starts) marks << start->waitForMark();
  EXPECT_EQ(marks.count("won"), 1) << marks.join(u' ').toStdString();
  EXPECT_EQ(marks.count("refused"), 5) << marks.join(u' ').toStdString();
}

}  // namespace
}  // namespace tarvo
