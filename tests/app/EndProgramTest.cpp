#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QWidget>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/EndProgram.h"
#include "app/KeptEdits.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/VbTimer.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/ProgramLock.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

// The end of the program waits for what the background writer still has to write, on a disk
// that is slow to answer: the event loop turns meanwhile and a notice names what is being
// written, but no window runs any more code. The lines waiting go to the disk in one write, and
// every one of them is there when the program ends.
TEST(EndProgramTest, TheLastWritesReachTheDiskWithTheEventLoopTurningAndNoWindowRunning) {
  installWriteWaits();
  test::TempDir tmp;
  const QString folder = QString::fromStdString(tmp.path());
  const QString log = folder + "/Session Log.txt";
  BackgroundWriter writer;
  test::HeldDisk disk;
  writer.post(disk.hold(), {}, {folder + "/band - song.tvf"});
  auto writes = std::make_shared<std::atomic<int>>(0);
  QStringList lines;
  for (int i = 1; i <= 50; ++i) {
    lines << QStringLiteral("Auto Play : 21 : %1 ~ track").arg(i);
    writer.postLine(log, lines.last(), [log, writes](const QStringList& batch) {
      ++*writes;
      AppendLines(log, batch);
      return QString();
    });
  }

  Form* console = newForm<Form>();
  auto* display = new VbTimer(console, QStringLiteral("Timer1"));
  int displayTicks = 0;
  display->setHandler([&] { ++displayTicks; });
  display->setInterval(5);
  ASSERT_TRUE(waitUntil([&] { return displayTicks > 0; }, 5000));

  int displayTicksAtTheEnd = -1;
  int ended = -1;
  setEndProgramHandler([&](int code) {
    ended = code;
    displayTicksAtTheEnd = displayTicks;
  });
  const int displayTicksBefore = displayTicks;
  test::WriteWaitWatch watch([&disk] { disk.letGo(); });
  // The notice's clock moves with the watch's ticks: it shows only once the event loop has
  // turned a few times inside the end's wait, however busy the machine.
  const int ticksBefore = watch.ticks;
  setWriteWaitClock([&watch, ticksBefore] { return qint64(watch.ticks - ticksBefore) * 100; });
  EndProgram(0);
  setWriteWaitClock({});
  setEndProgramHandler({});
  BackgroundWriter::setEventLoopWait({});

  EXPECT_EQ(ended, 0);
  EXPECT_GE(watch.ticks - ticksBefore, 3);  // 300 ms on the notice's clock
  EXPECT_TRUE(watch.said.contains("Session Log.txt (50 lines)")) << watch.said.toStdString();
  EXPECT_TRUE(watch.said.contains("band - song.tvf")) << watch.said.toStdString();
  EXPECT_EQ(displayTicksAtTheEnd, displayTicksBefore);  // the window's timer ran nothing
  EXPECT_EQ(ReadLines(log), lines);
  EXPECT_EQ(*writes, 1);
  unload(*console);
  flushDeferredDeletes();
}

// A write held until the test lets it go, however long that takes.
class Held {
 public:
  BackgroundWriter::Job job() const {
    return [answered = answered_] { answered.wait(); };
  }
  void letGo() {
    if (!std::exchange(letGo_, true)) answer_.set_value();
  }

 private:
  std::promise<void> answer_;
  std::shared_future<void> answered_ = answer_.get_future().share();
  bool letGo_ = false;
};

// End Program with two saves queued, on a disk that takes the first and then no longer answers.
// The notice names both, then counts the one written and names only the other; once the disk has
// not answered for a while (on a clock the test moves) it offers End Now, naming what will not be
// saved. End Now ends the program without it, and the error log names it.
TEST(EndProgramTest, OnADiskThatNoLongerAnswersTheEndShowsItsProgressAndOffersToEndWithoutTheRest) {
  installWriteWaits();
  test::TempDir tmp;
  const QString folder = QString::fromStdString(tmp.path());
  const QString appFolder = gAppFolder;
  gAppFolder = folder + "/";
  qint64 now = 0;
  setWriteWaitClock([&now] { return now; });
  BackgroundWriter writer;
  Held first, second;
  writer.post(first.job(), {}, {folder + "/band - song.tvf"});
  writer.post(second.job(), {}, {folder + "/Wedding Set.lnk"});
  int ended = -1;
  setEndProgramHandler([&](int code) { ended = code; });

  QString atFirst, afterOne, offered;
  bool endNowAtFirst = true;
  int step = 0, ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] {
    auto* notice = writeWaitNotice();
    auto* text = notice ? notice->findChild<QLabel*>() : nullptr;
    auto* endNow = notice ? notice->findChild<QPushButton*>("CmdEndNow") : nullptr;
    if (++ticks > 1500) {  // the end never offered to end: the disk answers, the test fails
      first.letGo();
      second.letGo();
      return;
    }
    if (step == 0) {
      now += 400;  // the wait has lasted a moment: the notice shows
      step = 1;
    } else if (step == 1 && text && notice->isVisible()) {
      atFirst = text->text();
      endNowAtFirst = endNow && endNow->isVisible();
      first.letGo();
      step = 2;
    } else if (step == 2 && text && text->text().contains("written so far")) {
      afterOne = text->text();
      now += kEndNowAfterMs;
      step = 3;
    } else if (step == 3 && endNow && endNow->isVisible()) {
      offered = text->text();
      QTest::mouseClick(endNow, Qt::LeftButton);
      step = 4;
    }
  });
  clock.start(20);
  EndProgram(0);
  clock.stop();
  second.letGo();
  writer.waitUntilWritten();
  setEndProgramHandler({});
  setWriteWaitClock({});
  BackgroundWriter::setEventLoopWait({});
  QFile log(ErrorLogPath());
  const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : "";
  gAppFolder = appFolder;

  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(atFirst.contains("band - song.tvf")) << atFirst.toStdString();
  EXPECT_TRUE(atFirst.contains("Wedding Set.lnk")) << atFirst.toStdString();
  EXPECT_FALSE(endNowAtFirst);
  EXPECT_TRUE(afterOne.contains("1 written so far.")) << afterOne.toStdString();
  EXPECT_FALSE(afterOne.contains("band - song.tvf")) << afterOne.toStdString();
  EXPECT_TRUE(afterOne.contains("Wedding Set.lnk")) << afterOne.toStdString();
  EXPECT_TRUE(offered.contains("The disk has not answered for 20 seconds."))
      << offered.toStdString();
  EXPECT_TRUE(offered.contains("Wedding Set.lnk")) << offered.toStdString();
  EXPECT_TRUE(offered.contains("will not be saved")) << offered.toStdString();
  EXPECT_TRUE(logged.contains("ended without writing (not saved): Wedding Set.lnk"))
      << logged.toStdString();
  EXPECT_EQ(writeWaitNotice(), nullptr);
}

// A program that the system asks to end (a shutdown, a logout, a terminal closed, Ctrl+C) with a
// playlist's save still queued, in a child process that holds the locks of a library folder and
// keeps a track's edits from a failed save. Its end writes the save first when the disk answers;
// on a disk that no longer answers it ends after a bounded time all the same, naming the save it
// could not write in the error log. A save that lands while the end gives up ("late": after the
// end's time, while the log's line waits for the disk) is not named as lost. A signal that comes
// while End Program is already under way ("during the end") ends it with 128 + its number too.
// Every end names the kept edits as not saved, and removes the library's lock files unless a
// write still runs.
thread_local bool tOnTheQueuedSavesWriter = false;

long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void touch(const QString& path) {
  QFile mark(path);
  if (mark.open(QIODevice::WriteOnly)) mark.close();
}

const bool kEndsBySignal = test::RegisterChildWork("EndsBySignal", [](const QStringList& args) {
  const QString folder = args.value(0);
  const QString disk = args.value(1);
  gAppFolder = folder + "/";
  installWriteWaits();
  const int limitMs = disk == "answers" || disk == "during the end" ? 60000 : 2000;
  setSignalEndLimitMs(limitMs);
  installEndSignals({});
  if (!HoldFolderLocks({folder + "/lib"}).heldElsewhere.isEmpty()) return;
  NoteKeptEdits("test:B", "B - Song.mp3");
  QueuedSavesWriter().post([] { tOnTheQueuedSavesWriter = true; });
  QueuedSavesWriter().waitUntilWritten();
  const QString saved = folder + "/Evening.lnk";
  // The queued save's flush waits for the end to begin (the signal comes while it is queued), or
  // for ever (a disk that stopped answering), or until a moment after the end's time ran out.
  // The error log's flush waits for the save to land.
  SetSaveSyncHold([disk, folder, saved, limitMs] {
    if (!tOnTheQueuedSavesWriter) {
      if (disk != "late") return;
      const long long until = monotonicMs() + 10000;
      while (!QFile::exists(saved) && monotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    while (disk == "stuck" || !EndProgramUnderWay())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (disk == "during the end") {
      touch(folder + "/under way");
      while (!QFile::exists(folder + "/signalled"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static bool once = false;  // the file's flush; its folder's then goes at once
    if (disk == "late" && !std::exchange(once, true))
      std::this_thread::sleep_for(std::chrono::milliseconds(limitMs + 300));
  });
  QueueSave(saved, "the evening's playlist", "test");
  touch(folder + "/queued");
  if (disk == "during the end") {
    EndProgram(0);  // the DJ's end, under way when the signal comes
    return;
  }
  waitUntil([] { return false; }, 60000);  // the event loop turns until the signal ends it
});

TEST(EndProgramTest, ASignalEndsTheProgramAsEndProgramDoesWithinABoundedTime) {
  const struct {
    int signal;
    const char* disk;
  } cases[] = {{SIGTERM, "answers"},        {SIGHUP, "answers"}, {SIGINT, "answers"},
               {SIGTERM, "stuck"},          {SIGHUP, "late"},   {SIGHUP, "during the end"}};
  for (const auto& c : cases) {
    const std::string disk = c.disk;
    SCOPED_TRACE(std::to_string(c.signal) + " " + disk);
    test::TempDir tmp;
    const QString folder = QString::fromStdString(tmp.path());
    ASSERT_TRUE(QDir().mkpath(folder + "/lib"));
    const QStringList lockFiles = FolderLockFiles(folder + "/lib");
    const pid_t child = test::StartChildWork("EndsBySignal", {folder, c.disk});
    ASSERT_GT(child, 0);
    const QString ready = folder + (disk == "during the end" ? "/under way" : "/queued");
    const bool queued = waitUntil([&] { return QFile::exists(ready); }, 60000);
    bool lockedWhileRunning = !lockFiles.isEmpty();
    for (const QString& file : lockFiles) lockedWhileRunning = lockedWhileRunning && QFile::exists(file);
    if (queued) ::kill(child, c.signal);
    if (queued && disk == "late") {
      QTest::qWait(1000);
      ::kill(child, SIGTERM);  // a second signal changes nothing
    }
    if (queued) touch(folder + "/signalled");
    const std::optional<int> status = test::WaitForChildEnd(child, "EndsBySignal");
    ASSERT_TRUE(queued);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal) << *status;
    QFile saved(folder + "/Evening.lnk");
    QFile log(folder + "/" + QFileInfo(ErrorLogPath()).fileName());
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : "";
    EXPECT_TRUE(logged.contains(": edits kept from a failed save were not saved: B - Song.mp3"))
        << logged.toStdString();
    EXPECT_TRUE(lockedWhileRunning);
    for (const QString& file : lockFiles)
      EXPECT_EQ(QFile::exists(file), disk == "stuck") << file.toStdString();
    if (disk == "stuck") {
      EXPECT_FALSE(saved.exists());
      EXPECT_TRUE(
          logged.contains("Ended by SIGTERM: not written within 2 seconds (not saved): "
                          "Evening.lnk"))
          << logged.toStdString();
      for (const QString& file : lockFiles) QFile::remove(file);
    } else {
      ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
      EXPECT_EQ(saved.readAll(), "the evening's playlist");
      EXPECT_FALSE(logged.contains("not saved):")) << logged.toStdString();
    }
  }
}

// The display goes while a save is queued on a slow disk (a logout ends the X server; Qt's X11
// plugin then ends the process through the C library's exit): the program ends as a signal ends
// it. The save is written when the disk answers within the end's time, and named in the error
// log when it does not; the kept edits are named; the exit code is 1.
const bool kEndsWithTheDisplay =
    test::RegisterChildWork("EndsWithTheDisplay", [](const QStringList& args) {
      const QString folder = args.value(0);
      const bool stuck = args.value(1) == "stuck";
      gAppFolder = folder + "/";
      installWriteWaits();
      setSignalEndLimitMs(stuck ? 2000 : 60000);
      installEndSignals({});
      installEndAtExit();
      NoteKeptEdits("test:B", "B - Song.mp3");
      QueuedSavesWriter().post([] { tOnTheQueuedSavesWriter = true; });
      QueuedSavesWriter().waitUntilWritten();
      // The save's flush takes a second once the display has gone, or never ends.
      SetSaveSyncHold([stuck] {
        if (!tOnTheQueuedSavesWriter) return;
        while (stuck || !EndProgramUnderWay())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      });
      QWidget window;
      window.show();
      QueueSave(folder + "/Evening.lnk", "the evening's playlist", "test");
      touch(folder + "/queued");
      waitUntil([] { return false; }, 60000);  // the event loop turns until the display goes
    });

TEST(EndProgramTest, TheLossOfTheDisplayEndsTheProgramAsASignalDoes) {
  for (const char* disk : {"answers", "stuck"}) {
    SCOPED_TRACE(disk);
    auto display = std::make_unique<test::VirtualDisplay>();
    if (!display->installed()) GTEST_SKIP() << display->problem().toStdString();
    ASSERT_FALSE(display->name().isEmpty()) << display->problem().toStdString();
    test::TempDir tmp;
    const QString folder = QString::fromStdString(tmp.path());
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), shown = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", display->name().toLatin1());
    const pid_t child = test::StartChildWork("EndsWithTheDisplay", {folder, disk});
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("DISPLAY", shown);
    ASSERT_GT(child, 0);
    const bool queued = waitUntil([&] { return QFile::exists(folder + "/queued"); }, 60000);
    display.reset();  // the X server ends
    const std::optional<int> status = test::WaitForChildEnd(child, "EndsWithTheDisplay");
    ASSERT_TRUE(queued);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    QFile saved(folder + "/Evening.lnk");
    QFile log(folder + "/" + QFileInfo(ErrorLogPath()).fileName());
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : "";
    EXPECT_TRUE(logged.contains("The display was lost: edits kept from a failed save were not "
                                "saved: B - Song.mp3"))
        << logged.toStdString();
    if (std::string(disk) == "answers") {
      ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
      EXPECT_EQ(saved.readAll(), "the evening's playlist");
      EXPECT_FALSE(logged.contains("not saved):")) << logged.toStdString();
    } else {
      EXPECT_FALSE(saved.exists());
      EXPECT_TRUE(logged.contains(
          "The display was lost: not written within 2 seconds (not saved): Evening.lnk"))
          << logged.toStdString();
    }
  }
}

}  // namespace
}  // namespace tarvo
