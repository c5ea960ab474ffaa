/*
 * Checks how a reported error becomes a message box with the plain description and one dated line
 * in the error log. Each test queues the answers to its boxes first, reports errors through
 * HandleError or LogError, and then compares the prompts and the log. Lines reach the disk apart
 * from the call that logs them, so the log has to be read through the fixture's read(), which
 * waits for them first. The last two tests hold the disk back to show that logging does not wait
 * for it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

// gAppFolder is a global that decides where the log goes. The fixture points it at a temporary
// folder for each test and puts the old value back, so that no later test logs into the folder of
// a finished one.
class HandleErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = gAppFolder;
    // The value ends in a slash, the form InitAppFolder also leaves; an empty value stands for the
    // current folder.
    gAppFolder = QString::fromStdString(dir_.path()) + QLatin1Char('/');
  }
  void TearDown() override { gAppFolder = savedFolder_; }

  // Built from the temporary folder, not from gAppFolder, so a test that moves the log to another
  // folder must spell out that path itself.
  QString logPath() const { return QString::fromStdString(dir_.file("tarvo2007.log")); }
  // The log as its writer leaves it once the lines handed to it are on the disk.
  static QByteArray read(const QString& path) {
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    QFile f(path);
    // A log that cannot be opened reads as empty, so a missing file shows up as a difference from
    // the expected messages.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The message parts of the log's lines, after checking each line's date, tab and CR LF.
  static QStringList loggedMessages(const QByteArray& log) {
    static const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t([^\\r\\n]*)$"));
    QStringList messages;
    const QString text = QString::fromUtf8(log);
    // The last line must be complete too: a line cut off before its CR LF fails here, since the
    // split below would not notice it.
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
    for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      const auto m = line.match(l);
      EXPECT_TRUE(m.hasMatch()) << l.toStdString();
      // A line that does not match still adds an entry, an empty one, so the messages after it
      // keep their positions in the comparison.
      messages << m.captured(1);
    }
    return messages;
  }

  test::TempDir dir_;
  QString savedFolder_;
};

TEST_F(HandleErrorTest, MessageIsShownAndLogged) {
  struct Case {
    VbError err;
    QString proc, message;
  };
  // The cases cover the optional parts of the log line: neither source nor line number, source
  // only, both, and line number only. A part that was not given leaves no empty brackets or zero
  // behind.
  const Case cases[] = {
      {VbError(53, QString(), QStringLiteral("File not found")), QStringLiteral("AlterDb"),
       QStringLiteral("ERROR 53 in AlterDb : File not found")},
      {VbError(53, QStringLiteral("Mp3Info"), QStringLiteral("File not found")),
       QStringLiteral("AlterDb"), QStringLiteral("ERROR 53 in AlterDb (Mp3Info) : File not found")},
      {VbError(6, QStringLiteral("Mp3Info"), QStringLiteral("Overflow"), 120),
       QStringLiteral("GainAdjust"),
       QStringLiteral("ERROR 6 in GainAdjust (Mp3Info) line 120 : Overflow")},
      {VbError(13, QString(), QStringLiteral("Type mismatch"), 7), QStringLiteral("ResetVals"),
       QStringLiteral("ERROR 13 in ResetVals line 7 : Type mismatch")},
  };
  test::ScriptedDialogs dialogs;
  QStringList expected, shown;
  for (const Case& c : cases) {
    // The answer has to be queued before HandleError runs, because the box is shown during that
    // call.
    dialogs.answerMsgBox(vbOK);
    HandleError(c.proc, c.err);
    expected << c.message;
    shown << c.err.description();  // the number, procedure and source are for the log only
  }
  EXPECT_EQ(dialogs.prompts(), shown);
  for (const MsgBoxRequest& box : dialogs.msgBoxes()) {
    EXPECT_EQ(box.buttons, vbOKOnly);
    EXPECT_EQ(box.title, QStringLiteral("TARVO 2007"));
  }
  // One line per report, appended in order.
  EXPECT_EQ(loggedMessages(read(logPath())), expected);
}

TEST_F(HandleErrorTest, ExistingLogIsAppendedToNeverOverwritten) {
  const QByteArray old = "2001-01-01 00:00:00\tERROR 1 in Old : kept\r\n";
  {
    // The file object closes at the end of this block, so the old line is on the disk before the
    // first report is logged.
    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  dialogs.answerMsgBox(vbOK);
  HandleError(QStringLiteral("AddSingleFile"), VbError(76, QString(), QStringLiteral("a")));
  HandleError(QStringLiteral("AddSingleFile"), VbError(76, QString(), QStringLiteral("b")));
  const QByteArray log = read(logPath());
  EXPECT_TRUE(log.startsWith(old));
  EXPECT_EQ(loggedMessages(log), (QStringList{QStringLiteral("ERROR 1 in Old : kept"),
                                              QStringLiteral("ERROR 76 in AddSingleFile : a"),
                                              QStringLiteral("ERROR 76 in AddSingleFile : b")}));
}

// Errors that carry no number of their own are logged as 51, but std::bad_alloc becomes 7 with a
// fixed text. With nothing pending the number is 0 and there is no description, so the box shows
// the log text instead.
TEST_F(HandleErrorTest, OtherExceptionsAndTheExceptionBeingHandled) {
  test::ScriptedDialogs dialogs;
  for (int i = 0; i < 6; ++i) dialogs.answerMsgBox(vbOK);
  HandleError(QStringLiteral("P1"), std::runtime_error("disk on fire"));
  HandleError(QStringLiteral("P2"), std::bad_alloc());
  // Seen through a std::exception reference, the error must still keep its number 5 and source S,
  // so HandleError has to look at the real type of the object.
  const std::exception& asStd = VbError(5, QStringLiteral("S"), QStringLiteral("Invalid"));
  HandleError(QStringLiteral("P3"), asStd);
  try {
    throw VbError(70, QString(), QStringLiteral("Permission denied"), 3);
  } catch (...) {
    // Without an error argument HandleError reports the exception being handled, so it must be
    // called inside the catch block.
    HandleError(QStringLiteral("P4"));
  }
  try {
    // An int carries no text at all, which leads to "Unknown error".
    throw 42;
  } catch (...) {
    HandleError(QStringLiteral("P5"));
  }
  HandleError(QStringLiteral("P6"));  // nothing pending
  EXPECT_EQ(dialogs.prompts(),
            (QStringList{QStringLiteral("disk on fire"), QStringLiteral("Out of memory"),
                         QStringLiteral("Invalid"), QStringLiteral("Permission denied"),
                         QStringLiteral("Unknown error"), QStringLiteral("ERROR 0 in P6 : ")}));
  EXPECT_EQ(loggedMessages(read(logPath())),
            (QStringList{QStringLiteral("ERROR 51 in P1 : disk on fire"),
                         QStringLiteral("ERROR 7 in P2 : Out of memory"),
                         QStringLiteral("ERROR 5 in P3 (S) : Invalid"),
                         QStringLiteral("ERROR 70 in P4 line 3 : Permission denied"),
                         QStringLiteral("ERROR 51 in P5 : Unknown error"),
                         QStringLiteral("ERROR 0 in P6 : ")}));
}

TEST_F(HandleErrorTest, UnwritableLogIsSkippedSilently) {
  gAppFolder = QString::fromStdString(dir_.file("missing")) + QLatin1Char('/');
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  HandleError(QStringLiteral("GainAdjustment"),
              VbError(61, QString(), QStringLiteral("Disk full")));
  EXPECT_EQ(dialogs.prompts(), QStringList{QStringLiteral("Disk full")});
  // The flush still succeeds: a line that cannot be written is given up, and does not stay pending
  // to hold up later flushes. The missing folder is not created either.
  EXPECT_TRUE(FlushErrorLog(10000));
  EXPECT_FALSE(QDir(QString::fromStdString(dir_.file("missing"))).exists());
}

TEST_F(HandleErrorTest, WithoutAppFolderTheLogIsInTheCurrentFolder) {
  gAppFolder.clear();
  const QString savedCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.path())));
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  HandleError(QStringLiteral("Class_Initialize"), VbError(53, QString(), QStringLiteral("x")));
  // The line may still be unwritten at this point, as only read() waits for it. It must land in
  // the folder that was current when the error was reported, not in the one restored here.
  QDir::setCurrent(savedCwd);
  EXPECT_EQ(loggedMessages(read(logPath())),
            QStringList{QStringLiteral("ERROR 53 in Class_Initialize : x")});
}

TEST_F(HandleErrorTest, InitAppFolderPointsAtTheProgramFolder) {
  const QByteArray savedData = qgetenv("XDG_DATA_HOME");
  // Must come before InitAppFolder, which derives the folder from this variable.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.path()));
  InitAppFolder();
  EXPECT_EQ(gAppFolder, QString::fromStdString(dir_.file("Tarvo2007/")));
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  // Logging does not create a missing folder, as the unwritable log test shows, so this line can
  // only land if InitAppFolder has made Tarvo2007.
  HandleError(QStringLiteral("AlterDb"), VbError(5, QString(), QStringLiteral("y")));
  EXPECT_EQ(loggedMessages(read(QString::fromStdString(dir_.file("Tarvo2007/tarvo2007.log")))),
            QStringList{QStringLiteral("ERROR 5 in AlterDb : y")});
  qputenv("XDG_DATA_HOME", savedData);
}

// The disk under the error log does not answer (every flush waits until the test lets go): a line
// logged on the event loop's thread is handed over without a flush there, and the event loop goes
// on meanwhile (a clock the test owns keeps ticking); the line lands once the disk answers.
TEST_F(HandleErrorTest, ALineLoggedWhileTheLogsDiskHangsLeavesTheEventLoopRunning) {
  // Flushes must be held before the first line is logged, or it could reach the disk at once and
  // the test would prove nothing.
  test::HeldFlushes disk;
  LogError(QStringLiteral("a save was refused"));
  EXPECT_TRUE(disk.neverWaitedFor()) << "the event loop's thread flushed the error log";
  // Declared before the timer, so the counter its handler refers to outlives it.
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
  clock.start(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 10000))
      << "the clock stood still while the line waited for the disk";
  // Confirms that the line was still waiting while the clock ticked. A limit of 0 asks for the
  // state without waiting.
  EXPECT_FALSE(FlushErrorLog(0)) << "the line was written with the disk held";
  // Has to come before read(), which would otherwise wait in vain for its full limit.
  disk.letGo();
  EXPECT_EQ(loggedMessages(read(logPath())), QStringList{QStringLiteral("a save was refused")});
}

// Lines logged from two threads, one after the other, land in that order, and a thread that logs
// while the disk under the log does not answer goes on at once, as the event loop's thread does.
TEST_F(HandleErrorTest, LinesFromTwoThreadsLandInTheOrderTheyWereLogged) {
  test::HeldFlushes disk;
  std::atomic<int> returned{0};
  // The line is copied into the thread, which outlives this call's parameter. The counter is
  // shared by reference and atomic, as other threads raise it while this one polls it.
  const auto logOnAnotherThread = [&returned](const QString& line) {
    return std::thread([&returned, line] {
      LogError(line);
      ++returned;
    });
  };
  std::thread first =
      logOnAnotherThread(QStringLiteral("Track 3 cannot be loaded. It was passed over."));
  // A count of 1 means that the first LogError has returned. Waiting for that before logging the
  // next line is what fixes the order; starting the thread alone would not. The check is an EXPECT
  // because leaving the test here with a thread not yet joined would end the whole program.
  EXPECT_TRUE(QTest::qWaitFor([&returned] { return returned.load() == 1; }, 10000))
      << "LogError on another thread waited for the disk";
  LogError(QStringLiteral("No row of the queue could be loaded: automatic play has stopped."));
  std::thread third = logOnAnotherThread(QStringLiteral("third"));
  EXPECT_TRUE(QTest::qWaitFor([&returned] { return returned.load() == 2; }, 10000))
      << "LogError on another thread waited for the disk";
  EXPECT_TRUE(disk.neverWaitedFor()) << "the event loop's thread flushed the error log";
  // Released before the joins: if LogError did wait for the disk, joining first would hang the
  // test instead of failing it.
  disk.letGo();
  first.join();
  third.join();
  EXPECT_EQ(loggedMessages(read(logPath())),
            (QStringList{QStringLiteral("Track 3 cannot be loaded. It was passed over."),
                         QStringLiteral("No row of the queue could be loaded: automatic play has "
                                        "stopped."),
                         QStringLiteral("third")}));
}

}  // namespace
}  // namespace tarvo
