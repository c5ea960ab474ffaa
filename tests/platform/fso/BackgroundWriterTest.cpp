#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class BackgroundWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSaveFault(); }
  QString at(const QString& name) const { return QString::fromStdString(tmp_.path()) + "/" + name; }
  // Runs the reports the writer queued for this thread.
  static void runReports() { QCoreApplication::processEvents(); }

  test::TempDir tmp_;
};

// The thread that hands a line in never waits for it: a writer held up (a disk that does not
// answer) takes every line at once, and writes them in their order once it goes on.
TEST_F(BackgroundWriterTest, HandingInNeverWaitsAndTheOrderIsKept) {
  BackgroundWriter writer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  writer.post([released] { released.wait(); });
  const QString log = at("log.txt");
  for (int i = 1; i <= 20; ++i) writer.post([log, i] { AppendLine(log, QString::number(i)); });
  EXPECT_EQ(writer.pending(), 21);
  EXPECT_FALSE(QFile::exists(log));
  release.set_value();
  writer.waitUntilWritten();
  QStringList expected;
  for (int i = 1; i <= 20; ++i) expected << QString::number(i);
  EXPECT_EQ(ReadLines(log), expected);
  EXPECT_EQ(writer.pending(), 0);
}

// A save of a file that a job handed in will rewrite waits for that job, so the later save is
// the one the file keeps: the job's older view of the file never overwrites what the DJ saved.
// A save of another file does not wait.
TEST_F(BackgroundWriterTest, ASaveOfAFileAJobRewritesComesAfterTheJob) {
  const QString info = at("track.tvf"), other = at("other.tvf");
  WriteLines(info, {"old"});
  BackgroundWriter writer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  writer.post(
      [released, info] {
        const QStringList seen = ReadLines(info);  // the job's view, before the DJ's save
        released.wait();
        WriteLines(info, seen + QStringList{"length"});
      },
      {}, {info});
  WriteLines(other, {"not held up"});
  EXPECT_EQ(ReadLines(other), QStringList{"not held up"});
  std::thread saver([&] { WriteLines(info, {"saved by the DJ"}); });
  QThread::msleep(100);
  EXPECT_EQ(ReadLines(info), QStringList{"old"});  // the save waits for the job
  release.set_value();
  saver.join();
  writer.waitUntilWritten();
  EXPECT_EQ(ReadLines(info), QStringList{"saved by the DJ"});
}

// A line the disk refuses is reported with its error on the thread that made the writer, and the
// lines after it are written all the same; a report of a line written comes with no error.
TEST_F(BackgroundWriterTest, AFailureIsReportedOnTheOwnersThreadAndTheNextLinesGoOn) {
  BackgroundWriter writer;
  const QString log = at("log.txt");
  struct Report {
    QString line;
    int error;  // 0: written
    bool ownerThread;
  };
  auto reports = std::make_shared<std::vector<Report>>();
  QThread* owner = QThread::currentThread();
  for (const char* line : {"one", "two", "three"}) {
    writer.post(
        [log, line] {
          if (QString(line) == "two") FailNextSaveStep(SaveStep::Sync);
          AppendLine(log, line);
        },
        [reports, line, owner](std::exception_ptr error) {
          int number = 0;
          try {
            if (error) std::rethrow_exception(error);
          } catch (const VbError& e) {
            number = e.number();
          }
          reports->push_back({line, number, QThread::currentThread() == owner});
        });
  }
  writer.waitUntilWritten();
  EXPECT_TRUE(reports->empty());  // reports wait for the owner's event loop
  runReports();
  ASSERT_EQ(reports->size(), 3u);
  EXPECT_EQ((*reports)[0].line, "one");
  EXPECT_EQ((*reports)[0].error, 0);
  EXPECT_EQ((*reports)[1].error, vbErrDiskFull);
  EXPECT_EQ((*reports)[2].error, 0);
  for (const Report& r : *reports) EXPECT_TRUE(r.ownerThread);
  EXPECT_EQ(ReadLines(log), (QStringList{"one", "three"}));
}

// The end of the program (which may run no destructors) first waits for every writer; a writer
// destroyed does what was handed in and drops the reports not run yet.
TEST_F(BackgroundWriterTest, EveryLineHandedInIsWrittenBeforeTheEnd) {
  const QString log = at("log.txt");
  const QString other = at("other.txt");
  auto reported = std::make_shared<int>(0);
  {
    BackgroundWriter first, second;
    for (int i = 0; i < 5; ++i) {
      first.post([log] { AppendLine(log, "first"); });
      second.post([other] { AppendLine(other, "second"); },
                  [reported](std::exception_ptr) { ++*reported; });
    }
    BackgroundWriter::waitForAll();
    EXPECT_EQ(ReadLines(log).size(), 5);
    EXPECT_EQ(ReadLines(other).size(), 5);
    first.post([log] { AppendLine(log, "last"); });
  }
  runReports();
  EXPECT_EQ(*reported, 0);
  EXPECT_EQ(ReadLines(log).last(), "last");
}

// Lines for one file that wait while the writer is held up are written by one write, in their
// order, past the jobs that name other files; a job that names no file keeps its place and lets
// no line past it. Each line's report gets that write's result.
TEST_F(BackgroundWriterTest, LinesWaitingForOneFileAreWrittenTogether) {
  BackgroundWriter writer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  writer.post([released] { released.wait(); });
  const QString log = at("log.txt"), other = at("other.txt");
  auto writes = std::make_shared<QList<QStringList>>();  // each write's lines, in order
  const auto writeTo = [writes](const QString& file) {
    return [file, writes](const QStringList& lines) {
      writes->append(lines);
      AppendLines(file, lines);
      return QStringLiteral("written %1").arg(lines.size());
    };
  };
  const auto write = writeTo(log);
  auto remarks = std::make_shared<QStringList>();
  const auto report = [remarks](const QString& remark, std::exception_ptr error) {
    *remarks << (error ? QStringLiteral("failed") : remark);
  };
  for (int i = 1; i <= 6; ++i) {
    writer.postLine(log, QString::number(i), write, report);
    if (i == 2) writer.post([other] { AppendLine(other, "job"); }, {}, {other});
    if (i == 3) writer.postLine(other, "line", writeTo(other), {});
    if (i == 4) writer.post([] {});  // names no file
  }
  release.set_value();
  writer.waitUntilWritten();
  runReports();
  ASSERT_EQ(writes->size(), 3);
  EXPECT_EQ((*writes)[0], (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ((*writes)[1], QStringList{"line"});  // the other file's line, written by itself
  EXPECT_EQ((*writes)[2], (QStringList{"5", "6"}));
  EXPECT_EQ(ReadLines(log), (QStringList{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(ReadLines(other), (QStringList{"job", "line"}));
  EXPECT_EQ(*remarks, (QStringList{"written 4", "written 4", "written 4", "written 4",
                                   "written 2", "written 2"}));

  // A write that fails fails every line it held.
  remarks->clear();
  std::promise<void> again;
  std::shared_future<void> goOn = again.get_future().share();
  writer.post([goOn] { goOn.wait(); });
  for (const char* line : {"a", "b"})
    writer.postLine(
        log, line, [](const QStringList&) -> QString { throw VbError(vbErrDiskFull, "", ""); },
        report);
  again.set_value();
  writer.waitUntilWritten();
  runReports();
  EXPECT_EQ(*remarks, (QStringList{"failed", "failed"}));
}

// A save that waits for a job on its file has that job taken before the jobs on other files
// waiting ahead of it, so it waits for the job running now and its own file's jobs, not for the
// queue. A job that names no file lets nothing past it.
TEST_F(BackgroundWriterTest, ASaveWaitsOnlyForTheJobsOnItsFile) {
  const QString mine = at("mine.tvf");
  struct Case {
    const char* name;
    QStringList queue;     // after the running job: "mine", "other<n>", "anything"
    QStringList expected;  // the order the writer runs them in
  } cases[] = {
      {"past jobs on other files", {"other1", "other2", "mine", "other3"},
       {"mine", "other1", "other2", "other3"}},
      {"two of its own, in order", {"other1", "mine", "other2", "mine"},
       {"mine", "mine", "other1", "other2"}},
      {"not past a job naming no file", {"other1", "anything", "other2", "mine"},
       {"other1", "anything", "other2", "mine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.post([released] { released.wait(); }, {}, {at("running.txt")});
    auto order = std::make_shared<QStringList>();
    auto ran = std::make_shared<std::mutex>();
    for (const QString& job : c.queue) {
      QStringList paths;
      if (job == "mine") paths << mine;
      if (job.startsWith("other")) paths << at(job + ".txt");
      writer.post(
          [order, ran, job] {
            const std::lock_guard lock(*ran);
            *order << job;
          },
          {}, paths);
    }
    // The running job goes on only once the save waits, as a slow disk answers meanwhile.
    BackgroundWriter::setEventLoopWait([&release](const std::function<bool()>& done) {
      release.set_value();
      while (!done()) QThread::msleep(1);
    });
    BackgroundWriter::waitForPath(mine);
    BackgroundWriter::setEventLoopWait({});
    writer.waitUntilWritten();
    EXPECT_EQ(*order, c.expected);
  }
}

// A save on the event loop's thread that waits for the writer's rewrite of its file, while the
// same file is saved again meanwhile (by whatever the event loop ran in the wait), under its own
// path or another spelling of it: the later save is the one the file keeps, and the earlier one
// writes nothing over it and says that it wrote nothing.
TEST_F(BackgroundWriterTest, ASaveOvertakenDuringItsWaitWritesNothingAndSaysSo) {
  const QString info = at("info/band - song.tvf");
  ASSERT_TRUE(QDir().mkpath(at("info")));
  for (const QString& later : {info, at("info/../info/./band - song.tvf")}) {
    SCOPED_TRACE(later.toStdString());
    WriteLines(info, {"old"});
    BackgroundWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.post(
        [released, info] {
          released.wait();
          WriteLines(info, {"length"});
        },
        {}, {info});
    std::optional<bool> laterWrote;
    BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
      release.set_value();
      while (!done()) QThread::msleep(1);
      if (!laterWrote) laterWrote = SaveBytesAtomic(later, "edit 2\r\n", "Test");
    });
    const bool earlierWrote = SaveBytesAtomic(info, "edit 1\r\n", "Test");
    BackgroundWriter::setEventLoopWait({});
    ASSERT_TRUE(laterWrote.has_value());
    EXPECT_TRUE(*laterWrote);
    EXPECT_FALSE(earlierWrote);
    EXPECT_EQ(ReadLines(info), QStringList{"edit 2"});
    EXPECT_TRUE(SaveBytesAtomic(info, "edit 3\r\n", "Test"));  // nothing to wait for now
    EXPECT_EQ(ReadLines(info), QStringList{"edit 3"});
  }
}

// A process forked the moment a job has been written (a test's child that runs the program on)
// can hand work to the writers and save: it inherits no writer's lock that the writer's thread
// held at the fork, as it does for an instant after each job.
TEST_F(BackgroundWriterTest, AProcessForkedAsAJobEndsCanHandWorkIn) {
  const QString file = at("settings.ini");
  BackgroundWriter writer;
  for (int i = 0; i < 200; ++i) {
    writer.post([] {}, {}, {file});
    BackgroundWriter::waitForPath(file);
    const pid_t child = ::fork();
    if (child == 0) {
      BackgroundWriter::postBehind(file, [] {}, {});
      BackgroundWriter::waitForPath(file);
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // A child that hangs waits for a lock it will never get: it is given far longer than it needs.
    bool ended = false;
    int status = 0;
    for (int ms = 0; ms < 20000 && !ended; ++ms) {
      ended = ::waitpid(child, &status, WNOHANG) == child;
      if (!ended) ::usleep(1000);
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child forked after job " << i << " hung";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "job " << i;
  }
}

}  // namespace
}  // namespace tarvo
