// The journal of a change of several files: a change cut short after any of its steps is settled
// by the next start into the state before it or after it, never between, also when the settling
// itself is killed; a change still running in another program is left alone; a damaged journal,
// one that reaches through a link, or one whose files are not as the change left them changes
// nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <future>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/ChangeJournal.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/KillableChild.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using Outcome = JournalSettled::Outcome;
using test::KillableChild;

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Makes one step as a change does.
void run(const JournalStep& s) {
  switch (s.op) {
    case JournalStep::Op::Rename:
      ASSERT_EQ(::rename(QFile::encodeName(s.path), QFile::encodeName(s.to)), 0)
          << s.path.toStdString();
      break;
    case JournalStep::Op::Save:
      write(s.path, s.after ? *s.after : QByteArray("made by the change"));
      break;
    case JournalStep::Op::Remove:
      ASSERT_TRUE(QFile::remove(s.path) || QDir(s.path).removeRecursively());
      break;
    case JournalStep::Op::Scratch:
      QDir().mkpath(s.path);
      write(s.path + "/part", "scratch");
      break;
  }
}

// The steps a settling makes or takes back once a change made `made` of its steps.
int toSettle(const JournalPlan& plan, int made) {
  int steps = 0;
  for (int i = 0; i < int(plan.steps.size()); ++i)
    steps += plan.steps[size_t(i)].op != JournalStep::Op::Scratch &&
             (made > plan.commit ? i >= made : i < made);
  return steps;
}

class ChangeJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QString::fromStdString(dir_.path()) + "/library";
    journals_ = QString::fromStdString(dir_.path()) + "/journal";
    QDir().mkpath(root_ + "/music");
    QDir().mkpath(root_ + "/lists/Set");
  }
  void TearDown() override {
    gBeforeJournalStep = nullptr;
    ClearSaveFault();
  }

  QString at(const QString& name) const { return root_ + '/' + name; }
  // Every file under the library folder with its bytes, and every folder.
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> all;
    QDir base(root_);
    const std::function<void(const QString&)> walk = [&](const QString& folder) {
      for (const QFileInfo& e : QDir(folder).entryInfoList(
               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (e.isDir() && !e.isSymLink()) {
          all[base.relativeFilePath(e.filePath()) + '/'] = {};
          walk(e.filePath());
        } else {
          all[base.relativeFilePath(e.filePath())] = read(e.filePath());
        }
      }
    };
    walk(root_);
    return all;
  }
  std::vector<JournalSettled> settle() { return SettleJournals(journals_, {root_}); }

  // Settles in a child process that is killed at the settling's second step, once its first is
  // made.
  void settleKilledAfterItsFirstStep() {
    KillableChild child([this] {
      int step = 0;
      gBeforeJournalStep = [&](const QString& op, const QString& path) {
        if (++step == 2) test::waitToBeKilled("step " + op + ' ' + path);
      };
      settle();
    });
    EXPECT_TRUE(child.waitForMark().startsWith("step"));
    child.kill();
    EXPECT_TRUE(HasJournals(journals_));
  }

  test::TempDir dir_;
  QString root_, journals_;
};

// A change of every kind of step: a hidden folder filled on the way, a music file renamed, an
// information file rewritten, a shortcut made, the playlist folder renamed into place (the commit
// step), then a file removed and a script rewritten after it. Cut short after each number of
// steps, and also killed while the settling itself runs, the next start leaves everything as it
// was before the change or as the change meant it to be, byte for byte.
TEST_F(ChangeJournalTest, AChangeCutShortAtAnyStepEndsWholeOrNotAtAll) {
  const auto makeLibrary = [&] {
    QDir(root_).removeRecursively();
    QDir().mkpath(root_ + "/music");
    QDir().mkpath(root_ + "/lists");
    write(at("music/Old.mp3"), "music");
    write(at("music/Old.tvf"), "info before");
    write(at("music/Gone.tvf"), "to be removed");
    write(at("lists/Script1.txt"), "script before");
  };
  JournalPlan plan;
  plan.kind = "test change";
  plan.notes = {"a note", ""};
  plan.steps = {
      JournalStep::scratch(at("lists/.Set.new")),
      JournalStep::rename(at("music/Old.mp3"), at("music/New.mp3")),
      JournalStep::save(at("music/Old.tvf"), QByteArray("info before"), QByteArray("info after")),
      JournalStep::save(at("lists/.Set.new/1~New.lnk"), std::nullopt),
      JournalStep::rename(at("lists/.Set.new"), at("lists/Set")),
      JournalStep::remove(at("music/Gone.tvf"), QByteArray("to be removed")),
      JournalStep::save(at("lists/Script1.txt"), QByteArray("script before"),
                        QByteArray("script after")),
  };
  plan.commit = 4;
  ASSERT_EQ(DecodeJournal(EncodeJournal(plan)), plan);

  makeLibrary();
  const auto before = snapshot();
  for (const JournalStep& s : plan.steps) run(s);
  auto after = snapshot();
  EXPECT_TRUE(after.contains("lists/Set/1~New.lnk"));
  EXPECT_FALSE(after.contains("music/Gone.tvf"));

  for (int made = 0; made <= int(plan.steps.size()); ++made) {
    for (const bool killedWhileSettling : {false, true}) {
      // Killed where the settling has a step after its first.
      if (killedWhileSettling && toSettle(plan, made) < 2) continue;
      SCOPED_TRACE(testing::Message() << made << " steps made"
                                      << (killedWhileSettling ? ", settling killed" : ""));
      makeLibrary();
      {
        ChangeJournal journal(journals_, plan);
        for (int i = 0; i < made; ++i) run(plan.steps[size_t(i)]);
      }  // cut short: the journal was not finished
      ASSERT_TRUE(HasJournals(journals_));
      if (killedWhileSettling) settleKilledAfterItsFirstStep();
      const std::vector<JournalSettled> settled = settle();
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_EQ(settled[0].outcome, made > plan.commit ? Outcome::Completed : Outcome::TakenBack);
      EXPECT_TRUE(settled[0].problems.isEmpty()) << settled[0].problems.join("; ").toStdString();
      EXPECT_EQ(snapshot(), made > plan.commit ? after : before);
      EXPECT_FALSE(HasJournals(journals_));
      EXPECT_TRUE(QDir(journals_).entryList(QDir::Files | QDir::Hidden).isEmpty());
      EXPECT_TRUE(settle().empty());
    }
  }

  // A change that ends finishes its journal: nothing is left to settle.
  makeLibrary();
  ChangeJournal journal(journals_, plan);
  for (const JournalStep& s : plan.steps) run(s);
  journal.finish();
  EXPECT_FALSE(HasJournals(journals_));
  EXPECT_TRUE(QDir(journals_).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // A change taken back on the spot, as after a failing step.
  makeLibrary();
  ChangeJournal failing(journals_, plan);
  for (int i = 0; i < 4; ++i) run(plan.steps[size_t(i)]);
  EXPECT_TRUE(failing.takeBack().isEmpty());
  failing.finish();
  EXPECT_EQ(snapshot(), before);
}

// Steps that depend on each other, on both sides of the commit step: a file rewritten and then
// renamed, a file renamed twice. Each step needs the one before it made, so a settling only ends
// right when it takes the steps back last one first, or makes them first one first. Cut short
// after each step, and with the settling killed after its first step, the files end as they were
// or as the change meant them to be.
TEST_F(ChangeJournalTest, StepsThatDependOnEachOtherAreSettledInTheirOrder) {
  const JournalPlan plan{"dependent change",
                         {},
                         {JournalStep::save(at("music/S"), "s before", "s after"),
                          JournalStep::rename(at("music/S"), at("music/R")),
                          JournalStep::rename(at("music/A"), at("music/T")),
                          JournalStep::rename(at("music/T"), at("music/U")),
                          JournalStep::rename(at("music/X"), at("music/Y")),
                          JournalStep::save(at("music/Z"), "z before", "z after"),
                          JournalStep::rename(at("music/Z"), at("music/W")),
                          JournalStep::rename(at("music/W"), at("music/V"))},
                         4};
  ASSERT_EQ(DecodeJournal(EncodeJournal(plan)), plan);
  const QMap<QString, QByteArray> asBefore{{"music/", {}},
                                           {"music/S", "s before"},
                                           {"music/A", "a"},
                                           {"music/X", "x"},
                                           {"music/Z", "z before"}};
  const QMap<QString, QByteArray> asAfter{{"music/", {}},
                                          {"music/R", "s after"},
                                          {"music/U", "a"},
                                          {"music/Y", "x"},
                                          {"music/V", "z after"}};
  for (int made = 0; made <= int(plan.steps.size()); ++made) {
    for (const bool killedWhileSettling : {false, true}) {
      // Killed where the settling has a step after its first.
      if (killedWhileSettling && toSettle(plan, made) < 2) continue;
      SCOPED_TRACE(testing::Message()
                   << made << " steps made" << (killedWhileSettling ? ", settling killed" : ""));
      QDir(root_).removeRecursively();
      QDir().mkpath(at("music"));
      write(at("music/S"), "s before");
      write(at("music/A"), "a");
      write(at("music/X"), "x");
      write(at("music/Z"), "z before");
      {
        ChangeJournal journal(journals_, plan);
        for (int i = 0; i < made; ++i) run(plan.steps[size_t(i)]);
      }
      if (killedWhileSettling) settleKilledAfterItsFirstStep();
      const std::vector<JournalSettled> settled = settle();
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_TRUE(settled[0].problems.isEmpty()) << settled[0].problems.join("; ").toStdString();
      EXPECT_EQ(snapshot(), made > plan.commit ? asAfter : asBefore);
      EXPECT_FALSE(HasJournals(journals_));
    }
  }
}

// A change still running (its program stopped at a step) belongs to that program: a settling in
// another program leaves it alone, its files as they stand. Once that program is killed, the next
// settling takes the change back.
TEST_F(ChangeJournalTest, AChangeRunningInAnotherProgramIsLeftAloneUntilThatProgramIsGone) {
  write(at("music/Old.mp3"), "music");
  write(at("music/Old.tvf"), "info");
  const JournalPlan plan{"test change",
                         {},
                         {JournalStep::rename(at("music/Old.mp3"), at("music/New.mp3")),
                          JournalStep::rename(at("music/Old.tvf"), at("music/New.tvf"))},
                         1};
  const auto before = snapshot();
  KillableChild child([&] {
    ChangeJournal journal(journals_, plan);
    run(plan.steps[0]);
    test::waitToBeKilled("running");
  });
  ASSERT_EQ(child.waitForMark(), "running");
  const auto midway = snapshot();
  ASSERT_TRUE(midway.contains("music/New.mp3"));

  EXPECT_TRUE(settle().empty());
  EXPECT_EQ(snapshot(), midway);
  EXPECT_TRUE(HasJournals(journals_));

  child.kill();
  const std::vector<JournalSettled> settled = settle();
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].outcome, Outcome::TakenBack);
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(HasJournals(journals_));
}

// Files changed by hand since the change are not overwritten: the settling says what it left, and
// keeps the journal aside.
TEST_F(ChangeJournalTest, AFileChangedSinceIsLeftAndReported) {
  write(at("music/A.tvf"), "changed by hand");
  write(at("music/X"), "x");
  JournalPlan plan{"test change", {}, {JournalStep::save(at("music/A.tvf"), "before", "after"),
                                       JournalStep::rename(at("music/X"), at("music/Y"))}, 1};
  { ChangeJournal journal(journals_, plan); }
  const auto settled = settle();
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].outcome, Outcome::TakenBack);
  ASSERT_EQ(settled[0].problems.size(), 1);
  EXPECT_TRUE(settled[0].problems[0].contains("A.tvf")) << settled[0].problems[0].toStdString();
  EXPECT_EQ(read(at("music/A.tvf")), "changed by hand");
  EXPECT_EQ(settled[0].keptAs, settled[0].file + ".damaged");
  EXPECT_TRUE(QFile::exists(settled[0].keptAs));
  EXPECT_FALSE(HasJournals(journals_));
}

// A journal is a file the program reads at start: one that is damaged, that reaches through a link
// (in a folder above a name, or the name itself), or that removes what it cannot check, is refused
// whole, kept aside under another name, and changes nothing anywhere: not the library, not a file
// a link in it points at.
TEST_F(ChangeJournalTest, ADamagedOrStrayJournalIsRefusedAndChangesNothing) {
  const QString outside = QString::fromStdString(dir_.path()) + "/outside";
  QDir().mkpath(outside);
  write(outside + "/precious", "keep");
  write(at("music/Song.mp3"), "music");
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(at("music/link")).constData()),
            0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/precious").constData(),
                      QFile::encodeName(at("music/Song.tvf")).constData()),
            0);
  const JournalStep songRename = JournalStep::rename(at("music/Song.mp3"), at("music/Other.mp3"));
  const JournalPlan sound{
      "test change", {}, {songRename, JournalStep::remove(at("music/.Gone"))}, 0};
  const QByteArray good = EncodeJournal(sound);
  QByteArray flipped = good;
  flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
  QByteArray resummed = good.left(good.indexOf("\nend ") + 1);
  resummed.replace("step remove", "step unknown");
  const auto withSum = [](QByteArray body) {
    return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() +
           '\n';
  };
  const auto plan = [&](const JournalStep& step) {
    return EncodeJournal({"test change", {}, {songRename, step}, 0});
  };
  // A plan whose steps the disk could not settle names the step and why.
  const struct {
    const char* what;
    QByteArray bytes;
    QString why;
  } cases[] = {
      {"cut short", good.left(good.size() - 20), "cut short"},
      {"a changed byte", flipped, "check sum"},
      {"not a journal", "hello\n", "not a journal"},
      {"an unknown step", withSum(resummed), "unknown step"},
      {"a path through a link", plan(JournalStep::remove(at("music/link/precious"), "keep")),
       "link"},
      {"a new name through a link",
       plan(JournalStep::rename(at("music/X.mp3"), at("music/link/X.mp3"))), "link"},
      // Taken back, the save would write through the link.
      {"a file name that is a link",
       EncodeJournal(
           {"test change", {}, {JournalStep::save(at("music/Song.tvf"), "before"), songRename}, 1}),
       "link"},
      {"a path climbing out",
       withSum(good.left(good.indexOf("\nend ") + 1)
                   .replace(QByteArray(":") + at("music/.Gone").toUtf8().toBase64(),
                            QByteArray(":") +
                                (at("music") + "/../../outside/precious").toUtf8().toBase64())),
       "clean absolute"},
      {"a removal before the commit",
       EncodeJournal({"test change", {}, {JournalStep::remove(at("music/.Gone")), songRename}, 1}),
       "cannot be settled: step 1 (remove " + at("music/.Gone") + ") comes before the commit step"},
      {"a removal as the commit",
       EncodeJournal({"test change", {}, {JournalStep::remove(at("music/Song.mp3"), "music")}, 0}),
       "step 1 (remove " + at("music/Song.mp3") + ") is the commit step, and leaves no mark"},
      {"a removal it cannot check", plan(JournalStep::remove(at("music/Song.mp3"))), "unchecked"},
      {"a scratch that is no scratch", plan(JournalStep::scratch(at("music/Song.mp3"))),
       "unchecked"},
      // Two files swapping names: the disk cannot tell which step is made.
      {"a name taken again",
       EncodeJournal({"test change",
                      {},
                      {JournalStep::rename(at("music/A"), at("music/T")),
                       JournalStep::rename(at("music/B"), at("music/A")), songRename},
                      2}),
       "step 2 (rename " + at("music/B") + " to " + at("music/A") + ") takes the name " +
           at("music/A") + ", which step 1 gives up"},
      {"a commit step changed after it",
       plan(JournalStep::rename(at("music/Other.mp3"), at("music/Third.mp3"))),
       "step 2 (rename " + at("music/Other.mp3") + " to " + at("music/Third.mp3") + ") changes " +
           at("music/Other.mp3") + ", which the commit step (step 1) names"},
  };
  const auto before = snapshot();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir().mkpath(journals_);
    const QString file = journals_ + QString("/change-%1.jnl").arg(n++);
    write(file, c.bytes);
    const auto settled = settle();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, Outcome::SetAside);
    ASSERT_FALSE(settled[0].problems.isEmpty());
    EXPECT_TRUE(settled[0].problems[0].contains(c.why)) << settled[0].problems[0].toStdString();
    EXPECT_EQ(read(outside + "/precious"), "keep");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(settled[0].keptAs, file + ".damaged");
    EXPECT_TRUE(QFile::exists(file + ".damaged"));
    EXPECT_FALSE(HasJournals(journals_));
  }
  // A second one of the same name is kept beside the first, under the name the result gives.
  write(journals_ + "/change-0.jnl", "hello\n");
  const auto again = settle();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].keptAs, journals_ + "/change-0.jnl.damaged2");
  EXPECT_EQ(read(again[0].keptAs), "hello\n");
}

// A change whose commit step is in neither state (a delete journal whose music file is missing,
// with no file set aside: it may never have been deleted) changes nothing, and is set aside. A
// delete that ended whole but left its journal is in no doubt, and one whose commit step is made
// removes only what still holds the bytes it removed.
TEST_F(ChangeJournalTest, ACommitStepInNeitherStateChangesNothing) {
  const auto deletePlan = [&] {
    return JournalPlan{"test delete",
                       {},
                       {JournalStep::rename(at("music/Song.mp3"), at("music/.Song.mp3.deleted")),
                        JournalStep::remove(at("music/Song.tvf"), "info"),
                        JournalStep::remove(at("lists/Set/1~Song.lnk"), "link"),
                        JournalStep::scratch(at("music/.Song.mp3.deleted"))},
                       0};
  };
  const struct {
    const char* what;
    std::vector<std::pair<const char*, QByteArray>> files;
    Outcome outcome;
    std::vector<std::pair<const char*, QByteArray>> left;
  } cases[] = {
      {"music file missing",
       {{"music/Song.tvf", "info"}, {"lists/Set/1~Song.lnk", "link"}},
       Outcome::SetAside,
       {{"music/Song.tvf", "info"}, {"lists/Set/1~Song.lnk", "link"}}},
      {"everything removed", {}, Outcome::Completed, {}},
      {"set aside, a file changed since",
       {{"music/.Song.mp3.deleted", "music"},
        {"music/Song.tvf", "new info"},
        {"lists/Set/1~Song.lnk", "link"}},
       Outcome::Completed,
       {{"music/Song.tvf", "new info"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root_).removeRecursively();
    QDir().mkpath(at("music"));
    QDir().mkpath(at("lists/Set"));
    for (const auto& [name, bytes] : c.files) write(at(name), bytes);
    { ChangeJournal journal(journals_, deletePlan()); }
    const auto settled = settle();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, c.outcome);
    QMap<QString, QByteArray> expected{{"music/", {}}, {"lists/", {}}, {"lists/Set/", {}}};
    for (const auto& [name, bytes] : c.left) expected[name] = bytes;
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(QFile::exists(settled[0].keptAs), !c.left.empty()) << settled[0].keptAs.toStdString();
    EXPECT_FALSE(HasJournals(journals_));
  }
}

// A journal naming folders that are not the library's (its folders were moved in the settings, or
// a drive is not there) waits in place and names the folder; once the folder is the library's
// again, the change is settled.
TEST_F(ChangeJournalTest, AJournalNamingFoldersNotTheLibrarysWaitsInPlace) {
  const QString moved = QString::fromStdString(dir_.path()) + "/moved";
  QDir().mkpath(moved + "/music");
  write(moved + "/music/Old.mp3", "music");
  write(moved + "/music/Old.tvf", "info");
  const JournalPlan plan{"test change",
                         {},
                         {JournalStep::rename(moved + "/music/Old.mp3", moved + "/music/New.mp3"),
                          JournalStep::rename(moved + "/music/Old.tvf", moved + "/music/New.tvf")},
                         1};
  {
    ChangeJournal journal(journals_, plan);
    run(plan.steps[0]);
  }
  const auto check = [&](const QStringList& roots, const QString& folder) {
    const auto settled = SettleJournals(journals_, roots);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, Outcome::LeftInPlace);
    EXPECT_EQ(settled[0].folder, folder);
    EXPECT_TRUE(QFile::exists(settled[0].file));
  };
  check({root_}, moved + "/music");
  EXPECT_TRUE(QFile::exists(moved + "/music/New.mp3"));
  // The folder is one of the library's, but not there.
  QDir(moved + "/music").removeRecursively();
  check({moved + "/music"}, moved + "/music");
  QDir().mkpath(moved + "/music");
  write(moved + "/music/New.mp3", "music");
  write(moved + "/music/Old.tvf", "info");

  const auto settled = SettleJournals(journals_, {moved});
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].outcome, Outcome::TakenBack);
  EXPECT_TRUE(QFile::exists(moved + "/music/Old.mp3"));
  EXPECT_FALSE(HasJournals(journals_));
}

// A journal whose folders moved (the folders it was planned in are gone, and the folders of the
// same roles hold its files as the change left them) is settled where they are now: one that
// keeps its folders (a folder renamed on the way), and one of an earlier version, which keeps
// none, by its folders' names. A copy left behind, or folders whose files the change never
// touched, are another library: the journal waits in place and nothing changes.
TEST_F(ChangeJournalTest, AJournalWhoseFoldersMovedIsSettledWhereTheyAreNow) {
  const QString base = QString::fromStdString(dir_.path());
  const struct {
    const char* what;
    bool keepsFolders;
    const char* musicNow;  // the music folder's name in the new place
    bool copied;           // the old folders are still where they were
    bool otherFiles;       // the new folders hold other files than the change's
    Outcome outcome;
  } cases[] = {
      {"moved and renamed", true, "songs", false, false, Outcome::TakenBack},
      {"an earlier version's journal", false, "music", false, false, Outcome::TakenBack},
      {"copied", true, "music", true, false, Outcome::LeftInPlace},
      {"another library", true, "music", false, true, Outcome::LeftInPlace},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString old = base + QString("/old%1").arg(n), now = base + QString("/new%1").arg(n);
    ++n;
    QDir().mkpath(old + "/music");
    QDir().mkpath(old + "/lists/Set");
    QDir().mkpath(now);
    write(old + "/music/Old.mp3", "music");
    write(old + "/music/Old.tvf", "info");
    write(old + "/lists/Set/1~Old.lnk", "link");
    JournalPlan plan{"test change",
                     {},
                     {JournalStep::rename(old + "/music/Old.mp3", old + "/music/New.mp3"),
                      JournalStep::save(old + "/lists/Set/1~Old.lnk", "link", "new link"),
                      JournalStep::rename(old + "/music/Old.tvf", old + "/music/New.tvf")},
                     2};
    if (c.keepsFolders) plan.folders = {{1, old + "/music"}, {2, old + "/lists"}};
    {
      ChangeJournal journal(journals_, plan);
      run(plan.steps[0]);
      run(plan.steps[1]);
    }
    const QString music = now + '/' + c.musicNow, lists = now + "/lists";
    if (c.otherFiles) {
      QDir().mkpath(music);
      QDir().mkpath(lists + "/Set");
      write(music + "/Other.mp3", "other");
      QDir(old).removeRecursively();
    } else if (c.copied) {
      ASSERT_EQ(QProcess::execute("cp", {"-a", old + "/music", music}), 0);
      ASSERT_EQ(QProcess::execute("cp", {"-a", old + "/lists", lists}), 0);
    } else {
      ASSERT_TRUE(QDir().rename(old + "/music", music));
      ASSERT_TRUE(QDir().rename(old + "/lists", lists));
    }
    const auto files = [](const QString& folder) {
      QMap<QString, QByteArray> all;
      QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        all[path] = read(path);
      }
      return all;
    };
    const auto before = files(now);
    const auto oldBefore = files(old);

    const auto settled =
        SettleJournals(journals_, {music, lists}, {{1, music}, {2, lists}, {3, now + "/other"}});
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, c.outcome);
    if (c.outcome == Outcome::TakenBack) {
      EXPECT_EQ(settled[0].movedFrom, old + "/music");
      EXPECT_EQ(files(now), (QMap<QString, QByteArray>{{music + "/Old.mp3", "music"},
                                                       {music + "/Old.tvf", "info"},
                                                       {lists + "/Set/1~Old.lnk", "link"}}));
      ASSERT_EQ(settled[0].steps.size(), 3u);
      EXPECT_EQ(settled[0].steps[0].to, music + "/New.mp3");
      EXPECT_FALSE(HasJournals(journals_));
    } else {
      EXPECT_EQ(files(now), before);
      EXPECT_EQ(files(old), oldBefore);
      EXPECT_TRUE(QFile::exists(settled[0].file));
      QFile::remove(settled[0].file);
    }
  }
}

// A delete that ended whole but for its journal's removal, then its folders moved: every step is
// made where they are now. A journal that moved with the folders is theirs, and is removed there;
// one kept outside them could be another library's (absent files tell nothing of whose folders
// they are), and waits as it did.
TEST_F(ChangeJournalTest, AChangeThatEndedWholeIsSettledWhereItsFoldersMovedWithItsJournal) {
  const QString base = QString::fromStdString(dir_.path());
  for (const bool journalMoved : {true, false}) {
    SCOPED_TRACE(journalMoved ? "its journal moved with its folders" : "its journal stayed");
    const QString old = base + (journalMoved ? "/old-a" : "/old-b");
    const QString now = base + (journalMoved ? "/new-a" : "/new-b");
    QDir().mkpath(old + "/music");
    QDir().mkpath(old + "/info");
    const QString journals = journalMoved ? old + "/info/.Journal" : journals_;
    const JournalPlan plan{
        "test delete",
        {},
        {JournalStep::rename(old + "/music/Song.mp3", old + "/music/.Song.mp3.deleted"),
         JournalStep::remove(old + "/info/Song.tvf", "info"),
         JournalStep::scratch(old + "/music/.Song.mp3.deleted")},
        0,
        {{1, old + "/music"}, {2, old + "/info"}}};
    { ChangeJournal journal(journals, plan); }  // every file is gone: only the journal is left
    write(old + "/music/Other.mp3", "other");
    ASSERT_TRUE(QDir().rename(old, now));
    const QString journalsNow = journalMoved ? now + "/info/.Journal" : journals_;

    const auto settled = SettleJournals(journalsNow, {now + "/music", now + "/info"},
                                        {{1, now + "/music"}, {2, now + "/info"}});
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, journalMoved ? Outcome::Completed : Outcome::LeftInPlace);
    EXPECT_EQ(settled[0].movedFrom, journalMoved ? old + "/music" : QString());
    EXPECT_EQ(HasJournals(journalsNow), !journalMoved);
    EXPECT_EQ(read(now + "/music/Other.mp3"), "other");
    QDir(journalsNow).removeRecursively();
  }
}

// A journal that cannot be written (a full disk) stops the change before its first step, and
// leaves no file behind.
TEST_F(ChangeJournalTest, AJournalTheDiskRefusesStopsTheChange) {
  const JournalPlan plan{"test change", {}, {JournalStep::rename(at("music/A"), at("music/B"))}, 0};
  for (const SaveStep step : {SaveStep::Write, SaveStep::Sync, SaveStep::Close}) {
    FailNextSaveStep(step, ENOSPC);
    try {
      ChangeJournal journal(journals_, plan);
      ADD_FAILURE() << "the journal was written";
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), vbErrDiskFull);
    }
    EXPECT_TRUE(QDir(journals_).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// A change planned while the background writer still had a rewrite of one of its files to make:
// the journal waits for that rewrite before the change's first step, with the event loop turning.
// Should that rewrite, or another change of the same track made meanwhile, leave the files other
// than the plan found them, the plan is refused with nothing changed and no journal left; a
// rewrite that leaves the plan standing lets the change begin.
TEST_F(ChangeJournalTest, APlanTheFilesNoLongerMatchAfterItsWaitIsRefused) {
  const QString music = at("music/A.mp3"), info = at("music/A.tvf");
  const JournalPlan plan{"track rename",
                         {},
                         {JournalStep::rename(music, at("music/Z.mp3")),
                          JournalStep::save(info, "length 1", "length 1, now Z"),
                          JournalStep::rename(info, at("music/Z.tvf"))},
                         2};
  struct Case {
    const char* what;
    QString rewritten;  // the file the background writer rewrites, and its new bytes
    QByteArray bytes;
    std::function<void()> meanwhile;  // run by the event loop during the wait
    QString named;                    // the file the refusal names; empty: the change begins
  } cases[] = {
      {"the same track renamed to Y meanwhile", info, "length 1",
       [&] {
         run(JournalStep::rename(music, at("music/Y.mp3")));
         run(JournalStep::rename(info, at("music/Y.tvf")));
       },
       music},
      {"its information file rewritten by the writer", info, "length 2", {}, info},
      {"its music file rewritten by the writer", music, "music 2", {}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& name : QDir(at("music")).entryList(QDir::Files))
      QFile::remove(at("music/" + name));
    write(music, "music 1");
    write(info, "length 1");
    BackgroundWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.post(
        [released, path = c.rewritten, bytes = c.bytes] {
          released.wait();
          write(path, bytes);
        },
        {}, {c.rewritten});
    bool waited = false;
    BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
      if (!waited) release.set_value();
      waited = true;
      while (!done()) QThread::msleep(1);
      if (c.meanwhile) c.meanwhile();
    });
    QString refused;
    try {
      ChangeJournal journal(journals_, plan);
      EXPECT_TRUE(HasJournals(journals_));
      journal.finish();
    } catch (const VbError& e) {
      refused = e.description();
    }
    BackgroundWriter::setEventLoopWait({});
    EXPECT_TRUE(waited);
    if (c.named.isEmpty()) {
      EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    } else {
      EXPECT_TRUE(refused.startsWith(c.named + " changed while the change waited for the disk"))
          << refused.toStdString();
      EXPECT_TRUE(refused.contains("nothing was changed")) << refused.toStdString();
    }
    EXPECT_FALSE(HasJournals(journals_));
  }
}

// A change that renames a folder and then a file inside it under the new name, planned while a
// save of that file into the folder was still queued: once the wait for the save is over the file
// is looked for where it is before the change's first step, under the folder's old name, and the
// change begins.
TEST_F(ChangeJournalTest, AFilePlannedInAFolderTheChangeRenamesFirstIsFoundUnderTheOldName) {
  QDir().mkpath(at("refs/X"));
  const JournalPlan plan{"reference rename",
                         {},
                         {JournalStep::rename(at("refs/X"), at("refs/Ex")),
                          JournalStep::rename(at("refs/Ex/X.txt"), at("refs/Ex/Ex.txt"))},
                         0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  QueuedSavesWriter().post([released] { released.wait(); });
  QueueSave(at("refs/X/X.txt"), "About X", "test");
  bool waited = false;
  BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
    if (!waited) release.set_value();
    waited = true;
    while (!done()) QThread::msleep(1);
  });
  QString refused;
  try {
    ChangeJournal journal(journals_, plan);
    journal.finish();
  } catch (const VbError& e) {
    refused = e.description();
  }
  BackgroundWriter::setEventLoopWait({});
  EXPECT_TRUE(waited);
  EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
}

}  // namespace
}  // namespace tarvo
