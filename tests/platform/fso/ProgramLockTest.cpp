// The locks that keep a second program off a library: one holder for a folder whatever path
// reaches it, or whatever folder is put in its place, ended with the process that holds it however
// it ends, seen from another network namespace and, for a library on a network share, from another
// computer, taken by one of several starts at the same instant, holding nothing open on a local
// library's disk, so that the disk can be ejected while the program runs, and saying what it could
// not lock.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/fso/ProgramLock.h"
#include "support/KillableChild.h"
#include "support/OtherPlaces.h"
#include "support/TempDir.h"
#include "support/WithoutFileOverride.h"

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

// Where a start runs, as far as the locks can see.
enum class Place {
  Here,
  OwnNetwork,  // a sandbox with a network namespace of its own (unshare -n)
  // Another computer sharing only the library's folders: a network of its own and a folder of
  // lock files of its own.
  OtherComputer,
};

bool enter(Place place) {
  switch (place) {
    case Place::Here:
      return true;
    case Place::OwnNetwork:
      return test::enterOwnNetwork();
    case Place::OtherComputer:
      return test::enterOtherComputer();
  }
  return false;
}

// Takes `folders` in a child process at `place`, which says whether it holds them ("held"),
// was refused ("refused", "refused by the share" when only the network share's lock kept it off)
// or could not get there ("no namespace"), and waits to be killed.
std::unique_ptr<KillableChild> start(const QStringList& folders, Place place = Place::Here) {
  return std::make_unique<KillableChild>([folders, place] {
    if (!enter(place)) test::waitToBeKilled(QStringLiteral("no namespace"));
    const FolderLocks locks = HoldFolderLocks(folders);
    test::waitToBeKilled(locks.heldElsewhere.isEmpty() ? QStringLiteral("held")
                         : locks.heldOnAnotherComputer ? QStringLiteral("refused by the share")
                                                       : QStringLiteral("refused"));
  });
}

// What a start over `folders` at `place` says, as `start` does; it ends at once.
std::string outcome(const QStringList& folders, Place place = Place::Here) {
  return start(folders, place)->waitForMark().toStdString();
}

QString canonicalTempDir(const test::TempDir& dir) {
  return QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath();
}

// A library held by another program is refused by whatever path reaches its folders: the same
// paths, a link, another spelling, the library moved on its disk, and a copy of it restored under
// its old path (the program works on paths: the first one now works on that copy). Once that
// program is killed its locks are gone with it, and the locks this process then holds keep nothing
// open on the disk.
TEST(ProgramLockTest, AFolderLockKeepsOthersOffWhateverThePathAndHoldsNothingOnTheDisk) {
  test::TempDir dir;
  const QString root = canonicalTempDir(dir);
  ASSERT_TRUE(QDir().mkpath(root + "/lib/music"));
  ASSERT_TRUE(QDir().mkpath(root + "/lib/info"));
  ASSERT_TRUE(QDir().mkpath(root + "/other"));
  ASSERT_TRUE(QFile::link(root + "/lib", root + "/link"));
  const QStringList library{root + "/lib/music", root + "/lib/info"};
  auto first = start(library);
  ASSERT_EQ(first->waitForMark(), "held");

  const struct {
    const char* what;
    QStringList folders;
  } ways[] = {
      {"the same paths", library},
      {"one folder of it, through a link", {root + "/other", root + "/link/info"}},
      {"another spelling", {root + "/lib/info/../music/"}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    EXPECT_EQ(outcome(way.folders), "refused");
    // A refused start takes none of them: another program may have them once it is over.
    EXPECT_EQ(outcome({root + "/other"}), "held");
  }
  ASSERT_TRUE(QDir().rename(root + "/lib", root + "/moved"));
  const QStringList moved{root + "/moved/music", root + "/moved/info"};
  EXPECT_EQ(outcome(moved), "refused");
  ASSERT_TRUE(QDir().mkpath(root + "/lib/music"));
  ASSERT_TRUE(QDir().mkpath(root + "/lib/info"));
  EXPECT_EQ(outcome(library), "refused") << "a copy restored under the same path";

  first->kill();
  EXPECT_EQ(HoldFolderLocks(moved).heldElsewhere.toStdString(), "");
  EXPECT_EQ(HoldFolderLocks(library).heldElsewhere.toStdString(), "");
  const QStringList open = descriptorsIn(root);
  EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
}

// A program in a sandbox with a network namespace of its own, where this program's sockets do not
// reach, is kept off by the lock files all programs of the computer share. Another computer sees
// nothing of this one's locks, but a library's folders on a network share: the lock the server
// shares keeps it off there, and it is told apart from a program of this computer. (A library on a
// local disk, which another computer cannot mount, gets no such lock: a program that shares
// nothing with this one but the folders is not kept off it.)
TEST(ProgramLockTest, ProgramsInSandboxesAndOnOtherComputersAreKeptOff) {
  test::TempDir dir;
  const QString root = canonicalTempDir(dir);
  const QStringList share{root + "/share/music", root + "/share/info"};
  const QStringList local{root + "/local/music"};
  for (const QString& folder : share + local) ASSERT_TRUE(QDir().mkpath(folder));
  TreatAsNetworkShare(root + "/share");
  auto first = start(share + local);
  ASSERT_EQ(first->waitForMark(), "held");
  for (const QString& folder : share)
    EXPECT_TRUE(QFileInfo(folder + "/.tarvo2007.lock").isFile()) << folder.toStdString();
  EXPECT_FALSE(QFileInfo::exists(local[0] + "/.tarvo2007.lock"));

  const std::string ownNetwork = outcome(local, Place::OwnNetwork);
  const std::string fromShare = outcome(share, Place::OtherComputer);
  const std::string fromLocal = outcome(local, Place::OtherComputer);
  TreatAsNetworkShare({});
  if (ownNetwork == "no namespace" || fromShare == "no namespace")
    GTEST_SKIP() << "no namespaces can be made here";
  EXPECT_EQ(ownNetwork, "refused");
  EXPECT_EQ(fromShare, "refused by the share");
  EXPECT_EQ(fromLocal, "held");
  // On this computer, its own locks meet it first.
  EXPECT_EQ(outcome(share), "refused");
}

// A start run in a child process (at `place`) that stops at each step of its locks until the test
// lets it go on, and says each step: "asking" (for its next lock), "open" (a lock file open, not
// yet locked; only when `stopAtOpenLockFile`), "refused" (by a lock another holds, with those it
// took not yet given back), then "won" or "lost" at its end ("no namespace" when it cannot get
// to `place`).
class SteppedStart {
 public:
  explicit SteppedStart(const QStringList& folders, Place place = Place::Here,
                        bool stopAtOpenLockFile = false) {
    if (::pipe(steps_) != 0 || ::pipe(go_) != 0) return;
    const int steps = steps_[1], go = go_[0];
    child_ = std::make_unique<KillableChild>([folders, steps, go, place, stopAtOpenLockFile] {
      const auto say = [steps](const char* line) {
        if (::write(steps, line, std::strlen(line)) < 0) ::_exit(5);
      };
      if (!enter(place)) {
        say("no namespace\n");
        test::waitToBeKilled(QStringLiteral("ended"));
      }
      SetFolderLockStepHook([&](FolderLockStep step, const QString&) {
        if (step == FolderLockStep::LockFileOpen && !stopAtOpenLockFile) return;
        say(step == FolderLockStep::Asking         ? "asking\n"
            : step == FolderLockStep::LockFileOpen ? "open\n"
                                                   : "refused\n");
        char c = 0;
        if (::read(go, &c, 1) != 1) ::_exit(6);
      });
      say(HoldFolderLocks(folders).heldElsewhere.isEmpty() ? "won\n" : "lost\n");
      test::waitToBeKilled(QStringLiteral("ended"));
    });
    ::close(steps_[1]);
    ::close(go_[0]);
  }
  ~SteppedStart() {
    child_.reset();
    ::close(steps_[0]);
    ::close(go_[1]);
  }

  // The step the start stands at now (after a few minutes with none: empty).
  QString at() {
    QByteArray line;
    char c = 0;
    pollfd p{steps_[0], POLLIN, 0};
    while (::poll(&p, 1, 300000) == 1 && ::read(steps_[0], &c, 1) == 1 && c != '\n') line += c;
    return c == '\n' ? QString::fromLatin1(line) : QString();
  }
  // Lets it make the step it stands at; returns the next one.
  QString goOn() { return ::write(go_[1], "g", 1) == 1 ? at() : QString(); }

 private:
  int steps_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  std::unique_ptr<KillableChild> child_;
};

// Two programs started at the same instant over one library, each reaching its folders by other
// paths and in another order, and each stopped as soon as it holds one lock: the two go on in
// turns such that, had each taken its locks in its own order, each would meet the other's first
// lock while holding its own, and both would give up. They take them in one order: one wins.
TEST(ProgramLockTest, OfStartsAtTheSameInstantOneTakesTheLibrary) {
  test::TempDir dir;
  const QString root = canonicalTempDir(dir);
  QStringList folders;
  for (const char* name : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(QDir().mkpath(root + "/lib/" + name));
    folders << root + "/lib/" + name;
  }
  ASSERT_TRUE(QFile::link(root + "/lib", root + "/link"));
  QStringList otherWay = folders;
  std::rotate(otherWay.begin(), otherWay.begin() + 2, otherWay.end());
  otherWay.replaceInStrings(root + "/lib/", root + "/link/");
  SteppedStart one(folders), two(otherWay);

  // The first takes one lock and stands before its second.
  ASSERT_EQ(one.at(), "asking");
  ASSERT_EQ(one.goOn(), "asking");
  // The second takes one too, or is refused at its first.
  ASSERT_EQ(two.at(), "asking");
  QString twoAt = two.goOn();
  // The first goes on until it ends, or is refused (holding what it took).
  QString oneAt = one.goOn();
  while (oneAt == "asking") oneAt = one.goOn();
  // Then the second to its end, then the first.
  while (twoAt == "asking" || twoAt == "refused") twoAt = two.goOn();
  while (oneAt == "refused" || oneAt == "asking") oneAt = one.goOn();
  EXPECT_EQ(QStringList({oneAt, twoAt}).count("won"), 1)
      << oneAt.toStdString() << ' ' << twoAt.toStdString();
  EXPECT_EQ(QStringList({oneAt, twoAt}).count("lost"), 1);
}

// The program that holds a library removes its lock files as it ends, while another start stands
// with one of them open and not yet locked, in a sandbox with a network of its own (where only
// the lock files keep it off). The waiting start goes on once the first program is gone and
// locks a file that has no name any more: it asks again, and meets the lock of a third start
// that made the name anew meanwhile. Of the two, one holds the library.
TEST(ProgramLockTest, ALockFileRemovedAtTheEndLetsInOnlyOneOfTheStartsThatWaitedForIt) {
  test::TempDir dir;
  const QString root = canonicalTempDir(dir);
  const QString library = root + "/lib";
  ASSERT_TRUE(QDir().mkpath(library));
  const QStringList lockFiles = FolderLockFiles(library);
  ASSERT_EQ(lockFiles.size(), 2);
  const QString endNow = root + "/end";
  // The first program holds the library until the test tells it to end; its end removes its lock
  // files while it still holds them, and then it is gone.
  auto first = std::make_unique<KillableChild>([library, endNow] {
    if (!HoldFolderLocks({library}).heldElsewhere.isEmpty()) test::waitToBeKilled("refused");
    while (!QFile::exists(endNow)) ::usleep(1000);
    RemoveHeldLockFiles();
    test::waitToBeKilled(QStringLiteral("removed"));
  });
  const auto made = [&lockFiles] {
    return std::all_of(lockFiles.begin(), lockFiles.end(),
                       [](const QString& file) { return QFile::exists(file); });
  };
  for (int waited = 0; waited < 60000 && !made(); ++waited) ::usleep(1000);
  ASSERT_TRUE(made()) << "the first program's lock files";

  SteppedStart waiting({library}, Place::OwnNetwork, true);
  QString at = waiting.at();
  if (at == "no namespace") {
    first.reset();
    GTEST_SKIP() << "no namespaces can be made here";
  }
  while (at == "asking") at = waiting.goOn();
  ASSERT_EQ(at, "open");  // a lock file, opened while the first program holds it

  QFile(endNow).open(QIODevice::WriteOnly);
  ASSERT_EQ(first->waitForMark(), "removed");
  for (const QString& file : lockFiles) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  first.reset();  // its locks go with the process
  // A third start, in a sandbox of its own too, makes the names anew and holds the library.
  auto third = start({library}, Place::OwnNetwork);
  ASSERT_EQ(third->waitForMark(), "held");

  // The waiting start locks the file it had open, which has no name now: it asks again.
  at = waiting.goOn();
  EXPECT_EQ(at, "open");
  while (at == "open" || at == "asking" || at == "refused") at = waiting.goOn();
  EXPECT_EQ(at, "lost");
  third.reset();
  for (const QString& file : lockFiles) QFile::remove(file);
}

// A lock the system will not make is passed over with the folder and the reason, and a folder
// left with no lock that keeps a second program off is named apart: a process that may open no
// more descriptors (no socket, no lock file), or a network share where the lock file cannot be
// made (something else in its place), though the share can be written. A share the program cannot
// write is not written by it either: passed over, but nothing is left unguarded there.
TEST(ProgramLockTest, ALockThatCannotBeTakenIsNamedWithTheFolderItLeavesUnguarded) {
  test::TempDir dir;
  const QString root = canonicalTempDir(dir);
  const QString local = root + "/local", blocked = root + "/share/blocked",
                readOnly = root + "/share/readonly";
  for (const QString& folder : {local, blocked, readOnly}) ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(blocked + "/.tarvo2007.lock"));
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
  TreatAsNetworkShare(root + "/share");
  const struct {
    const char* what;
    QString folder;
    std::function<void()> before;
    int error;
    bool unguarded;
  } cases[] = {
      {"no descriptor left", local,
       [] {
         const rlimit none{0, 0};
         ::setrlimit(RLIMIT_NOFILE, &none);
       },
       EMFILE, true},
      {"a share where the lock file cannot be made", blocked, [] {}, EISDIR, true},
      {"a share that cannot be written", readOnly, [] {}, EACCES, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = c.folder;
    const auto before = c.before;
    KillableChild child([folder, before] {
      test::WithoutFileOverride asUser;
      before();
      const FolderLocks locks = HoldFolderLocks({folder});
      test::waitToBeKilled(locks.heldElsewhere + u'|' + locks.unguarded.join(u';') + u'|' +
                           locks.passedOver.join(u';'));
    });
    const QStringList said = child.waitForMark().split(u'|');
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[0].toStdString(), "") << "the start goes on";
    const QString line = folder + " - " + QString::fromLocal8Bit(std::strerror(c.error));
    EXPECT_EQ(said[1].toStdString(), c.unguarded ? line.toStdString() : "");
    EXPECT_TRUE(said[2].startsWith(line)) << said[2].toStdString();
  }
  TreatAsNetworkShare({});
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace tarvo
