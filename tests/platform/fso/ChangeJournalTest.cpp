// The journal of a change of several files: a change cut short after any of its steps is settled
// by the next start into the state before it or after it, never between; a damaged journal, or one
// that names a path outside the folders allowed, changes nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include "platform/fso/ChangeJournal.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

struct Killed {};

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
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }
  // Every file under the library folder with its bytes, and every folder.
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> all;
    QDir base(root_);
    const std::function<void(const QString&)> walk = [&](const QString& folder) {
      for (const QFileInfo& e : QDir(folder).entryInfoList(
               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (e.isDir()) {
          all[base.relativeFilePath(e.filePath()) + '/'] = {};
          walk(e.filePath());
        } else {
          QFile f(e.filePath());
          all[base.relativeFilePath(e.filePath())] = f.open(QIODevice::ReadOnly) ? f.readAll() : "?";
        }
      }
    };
    walk(root_);
    return all;
  }
  // Makes one step as a change does.
  static void run(const JournalStep& s) {
    switch (s.op) {
      case JournalStep::Op::Rename:
        ASSERT_EQ(::rename(QFile::encodeName(s.path), QFile::encodeName(s.to)), 0);
        break;
      case JournalStep::Op::Save:
        if (s.after)
          write(s.path, *s.after);
        else
          write(s.path, "made by the change");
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
  std::vector<JournalSettled> settle() { return SettleJournals(journals_, {root_}); }

  test::TempDir dir_;
  QString root_, journals_;
};

// A change of every kind of step: a hidden folder filled on the way, a music file renamed, an
// information file rewritten, a shortcut made, the playlist folder renamed into place (the commit
// step), then a file removed and a script rewritten after it. Cut short after each number of
// steps, and also while the settling itself runs, the next start leaves everything as it was
// before the change or as the change meant it to be, byte for byte.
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
      JournalStep::remove(at("music/Gone.tvf")),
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
      SCOPED_TRACE(testing::Message() << made << " steps made"
                                      << (killedWhileSettling ? ", settling killed" : ""));
      makeLibrary();
      {
        ChangeJournal journal(journals_, plan);
        for (int i = 0; i < made; ++i) run(plan.steps[size_t(i)]);
      }  // killed: the journal was not finished
      ASSERT_TRUE(HasJournals(journals_));
      std::vector<JournalSettled> settled;
      if (killedWhileSettling) {
        gBeforeJournalStep = [](const QString&, const QString&) { throw Killed{}; };
        try {
          settled = settle();  // settles whole only when there is no step to make
        } catch (const Killed&) {
        }
        gBeforeJournalStep = nullptr;
      }
      if (settled.empty()) settled = settle();
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_FALSE(settled[0].refused);
      EXPECT_TRUE(settled[0].problems.isEmpty()) << settled[0].problems.join("; ").toStdString();
      EXPECT_EQ(settled[0].completed, made > plan.commit);
      EXPECT_EQ(snapshot(), made > plan.commit ? after : before);
      EXPECT_FALSE(HasJournals(journals_));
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

// Files changed by hand since the change are not overwritten: the settling says what it left.
TEST_F(ChangeJournalTest, AFileChangedSinceIsLeftAndReported) {
  write(at("music/A.tvf"), "changed by hand");
  JournalPlan plan{"test change", {}, {JournalStep::save(at("music/A.tvf"), "before", "after"),
                                       JournalStep::rename(at("music/X"), at("music/Y"))}, 1};
  { ChangeJournal journal(journals_, plan); }
  const auto settled = settle();
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].completed);
  ASSERT_EQ(settled[0].problems.size(), 1);
  EXPECT_TRUE(settled[0].problems[0].contains("A.tvf")) << settled[0].problems[0].toStdString();
  QFile f(at("music/A.tvf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "changed by hand");
  EXPECT_FALSE(HasJournals(journals_));
}

// A journal is a file the program reads at start: one that is damaged, or whose plan reaches
// outside the folders allowed (also through a link inside them), is refused whole, kept aside
// under another name, and changes nothing anywhere.
TEST_F(ChangeJournalTest, ADamagedOrStrayJournalIsRefusedAndChangesNothing) {
  const QString outside = QString::fromStdString(dir_.path()) + "/outside";
  QDir().mkpath(outside);
  write(outside + "/precious", "keep");
  write(at("music/Song.mp3"), "music");
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(at("music/link")).constData()),
            0);
  const JournalPlan sound{"test change",
                          {},
                          {JournalStep::rename(at("music/Song.mp3"), at("music/Other.mp3")),
                           JournalStep::remove(at("music/Gone"))},
                          1};
  const QByteArray good = EncodeJournal(sound);
  QByteArray flipped = good;
  flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
  QByteArray resummed = good.left(good.indexOf("\nend ") + 1);
  resummed.replace("step remove", "step unknown");
  const auto withSum = [](QByteArray body) {
    return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() +
           '\n';
  };
  const auto plan = [&](const QString& removed) {
    return EncodeJournal({"test change",
                          {},
                          {JournalStep::rename(at("music/Song.mp3"), at("music/Other.mp3")),
                           JournalStep::remove(removed)},
                          1});
  };
  const struct {
    const char* what;
    QByteArray bytes;
    const char* why;
  } cases[] = {
      {"cut short", good.left(good.size() - 20), "cut short"},
      {"a changed byte", flipped, "check sum"},
      {"not a journal", "hello\n", "not a journal"},
      {"an unknown step", withSum(resummed), "unknown step"},
      {"a path outside", plan(outside + "/precious"), "outside"},
      {"the folder itself", plan(root_), "outside"},
      {"a path through a link", plan(at("music/link/precious")), "outside"},
      {"a path climbing out", withSum(good.left(good.indexOf("\nend ") + 1)
                                          .replace(QByteArray(":") + at("music/Gone").toUtf8().toBase64(),
                                                   QByteArray(":") + (at("music") + "/../../outside/precious")
                                                                         .toUtf8()
                                                                         .toBase64())),
       "clean absolute"},
      {"a removal before the commit",
       EncodeJournal({"test change",
                      {},
                      {JournalStep::remove(at("music/Gone")),
                       JournalStep::rename(at("music/Song.mp3"), at("music/Other.mp3"))},
                      1}),
       "cannot be settled"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir().mkpath(journals_);
    const QString file = journals_ + QString("/change-%1.jnl").arg(n++);
    write(file, c.bytes);
    const auto settled = settle();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].refused);
    ASSERT_FALSE(settled[0].problems.isEmpty());
    EXPECT_TRUE(settled[0].problems[0].contains(c.why)) << settled[0].problems[0].toStdString();
    EXPECT_TRUE(QFile::exists(outside + "/precious"));
    EXPECT_TRUE(QFile::exists(at("music/Song.mp3")));
    EXPECT_FALSE(QFile::exists(at("music/Other.mp3")));
    EXPECT_TRUE(QFile::exists(file + ".damaged"));
    EXPECT_FALSE(HasJournals(journals_));
  }
}

// A journal that cannot be written (a full disk) stops the change before its first step, and
// leaves no file behind.
TEST_F(ChangeJournalTest, AJournalTheDiskRefusesStopsTheChange) {
  const JournalPlan plan{"test change", {}, {JournalStep::remove(at("music/A"))}, 0};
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

}  // namespace
}  // namespace tarvo
