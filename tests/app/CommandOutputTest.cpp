/*
 * Tests the function that runs a command-line tool, by starting real programs and small shell
 * scripts. Text from the tool is appended to the caller's string and passed to optional box
 * callbacks, and the return value is the exit code or a special code for a tool that was not
 * started or was ended early. Cancelling goes through two global flags, which the fixture clears
 * around each test.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimer>

#include "app/basCommandOutput.h"
#include "platform/forms/DoEvents.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

const QString kSh = QStringLiteral("/bin/sh");

// Builds what "seq 1 last" prints: seqText(3) is 1, 2 and 3, each followed by a line feed.
QString seqText(int last) {
  QString text;
  for (int i = 1; i <= last; ++i) text += QString::number(i) + QLatin1Char('\n');
  return text;
}

class CommandOutput : public ::testing::Test {
 protected:
  void SetUp() override { resetFlags(); }
  void TearDown() override { resetFlags(); }
  // Runs before and after each test, because a cancel flag left set could end the tool of a later
  // test.
  static void resetFlags() {
    gGainCancel = false;
    gTerminateOnCancel = false;
  }

  // Runs a shell script as the tool with a 100 ms slice, as the callers do.
  int run(const QString& script, bool wantOut, bool wantErr, bool yield = false,
          const CommandTextSink& outputBox = {}, const CommandTextSink& errorBox = {}) {
    return GetCommandOutput(output, kSh, {QStringLiteral("-c"), script}, QString(), wantOut,
                            wantErr, false, 100, outputBox, errorBox, yield);
  }

  // GetCommandOutput appends to this string, so a test that runs a second tool clears it first.
  QString output;
};

TEST_F(CommandOutput, NeitherStreamWantedRaisesError5AndStartsNothing) {
  test::TempDir dir;
  // The script would create this file, so its absence shows that nothing was run.
  const QString marker = QString::fromStdString(dir.file("started"));
  output = QStringLiteral("kept");
  try {
    run(QStringLiteral("touch '%1'").arg(marker), false, false);
    FAIL() << "no error raised";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), 5);
  }
  EXPECT_FALSE(QFileInfo::exists(marker));
  EXPECT_EQ(output, QStringLiteral("kept"));
}

TEST_F(CommandOutput, ProgramThatCannotStartIsNotAnExitCode) {
  test::TempDir dir;
  int boxCalls = 0;
  const CommandTextSink box = [&](const QString&) { ++boxCalls; };
  output = QStringLiteral("kept");
  // Starts with old text to show that a failed start replaces it and, further down, that a
  // successful one empties it.
  QString why = QStringLiteral("stale");
  const int missing = GetCommandOutput(output, QStringLiteral("/no/such/tool"), {}, QString(), true,
                                       true, false, 100, box, box, true, {}, &why);
  EXPECT_EQ(missing, kCommandNotStarted);
  EXPECT_EQ(why,
            QStringLiteral("No such file or directory"));  // the system's reason, for a message
  QString after;
  EXPECT_EQ(GetCommandOutput(after, QStringLiteral("/bin/true"), {}, QString(), true, false, false,
                             100, {}, {}, false, {}, &why),
            0);
  EXPECT_TRUE(why.isEmpty());
  // The program exists but its working folder does not; that too counts as not started.
  const int badFolder =
      GetCommandOutput(output, QStringLiteral("/bin/true"), {},
                       QString::fromStdString(dir.file("no-folder")), true, false, false, 100);
  EXPECT_EQ(badFolder, kCommandNotStarted);
  EXPECT_EQ(output, QStringLiteral("kept"));
  EXPECT_EQ(boxCalls, 0);
  // No exit status can be mistaken for it.
  for (int code : {0, 1, 2, 255, kCommandTerminated, 128 + 64}) EXPECT_NE(kCommandNotStarted, code);
}

TEST_F(CommandOutput, ThreeMegabytesAreAppendedCompleteAndInOrder) {
  QString boxText;
  output = QStringLiteral("before\n");
  const int rc = GetCommandOutput(
      output, QStringLiteral("seq"), {QStringLiteral("1"), QStringLiteral("460000")}, QString(),
      true, false, false, 100, [&](const QString& t) { boxText += t; }, {}, true);
  EXPECT_EQ(rc, 0);
  const QString expected = seqText(460000);
  // The numbers up to 460000 with their line feeds make 3,108,895 characters.
  ASSERT_GT(expected.size(), 3'000'000);
  // A plain comparison keeps a failure from printing both strings in full.
  EXPECT_TRUE(output == QStringLiteral("before\n") + expected);
  EXPECT_TRUE(boxText == expected);
}

TEST_F(CommandOutput, ExitCodeIsReturnedWithTheLastLinesDrained) {
  // The last piece has no line feed and is written just before the exit, so it would be lost if
  // reading stopped at the end of the process or waited for whole lines.
  EXPECT_EQ(run(QStringLiteral("seq 1 3000; printf 'last line'; exit 2"), true, false), 2);
  EXPECT_EQ(output, seqText(3000) + QStringLiteral("last line"));

  output.clear();
  // The shell kills itself with signal 9, which is reported in the shell's way as 128 + 9 = 137.
  EXPECT_EQ(run(QStringLiteral("echo bye; kill -9 $$"), true, false), 128 + 9);
  EXPECT_EQ(output, QStringLiteral("bye\n"));
}

TEST_F(CommandOutput, StreamsReachOutputAndBoxesAsAsked) {
  const QString script = QStringLiteral("echo out1; echo err1 >&2; echo out2; echo err2 >&2");
  struct Case {
    bool wantOut, wantErr, withErrorBox;
    QString output, outputBox, errorBox;
  };
  const QString outOnly = QStringLiteral("out1\nout2\n");
  const QString errOnly = QStringLiteral("err1\nerr2\n");
  const QString merged = QStringLiteral("out1\nerr1\nout2\nerr2\n");
  const Case cases[] = {
      // The analysis run: progress (standard error) only in the error box, never in the output.
      {true, false, true, outOnly, outOnly, errOnly},
      // Merged, in the order written; the error box mirrors the main stream.
      {true, true, true, merged, merged, merged},
      {true, true, false, merged, merged, QString()},
      // A stream not asked for is lost.
      {true, false, false, outOnly, outOnly, QString()},
      {false, true, true, errOnly, errOnly, errOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wantOut << c.wantErr << c.withErrorBox);
    output.clear();
    QString outBox, errBox;
    const CommandTextSink errSink = [&](const QString& t) { errBox += t; };
    // An empty callback stands for "no error box", and that alone separates the first case from
    // the fourth.
    EXPECT_EQ(run(
                  script, c.wantOut, c.wantErr, false, [&](const QString& t) { outBox += t; },
                  c.withErrorBox ? errSink : CommandTextSink()),
              0);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(outBox, c.outputBox);
    EXPECT_EQ(errBox, c.errorBox);
  }
}

TEST_F(CommandOutput, CancelEndsTheToolOnlyWhileTerminateOnCancelIsSet) {
  // The Cancel button sets gGainCancel once the tool is under way.
  const CommandTextSink pressCancel = [](const QString& t) {
    // The flag is set from inside the output callback, so the tool is certain to be running by
    // then.
    if (t.contains(QStringLiteral("started"))) gGainCancel = true;
  };
  gTerminateOnCancel = true;
  // With exec the sleep takes over the shell's process, so ending that process ends the sleep as
  // well.
  EXPECT_EQ(run(QStringLiteral("echo started; exec sleep 100"), true, false, true, pressCancel),
            kCommandTerminated);
  EXPECT_EQ(output, QStringLiteral("started\n"));

  // The library manager's run: the cancel flag alone lets the tool finish.
  gGainCancel = false;
  gTerminateOnCancel = false;
  output.clear();
  // The 0.3 seconds span several 100 ms slices after the flag is set, which gives a wrong cancel
  // time to show itself.
  EXPECT_EQ(run(QStringLiteral("echo started; sleep 0.3; echo done; exit 3"), true, false, true,
                pressCancel),
            3);
  EXPECT_TRUE(gGainCancel);
  EXPECT_EQ(output, QStringLiteral("started\ndone\n"));
}

TEST_F(CommandOutput, YieldLetsACancelButtonRunDuringTheWait) {
  gTerminateOnCancel = true;
  QTimer cancelButton;
  cancelButton.setSingleShot(true);
  QObject::connect(&cancelButton, &QTimer::timeout, [] { gGainCancel = true; });
  cancelButton.start(30);
  // The script prints nothing, so only the timer can set the flag, and it fires only if events are
  // handled during the wait.
  EXPECT_EQ(run(QStringLiteral("exec sleep 100"), true, false, true), kCommandTerminated);
}

TEST_F(CommandOutput, ProgramEndingEndsTheTool) {
  QTimer quit;
  quit.setSingleShot(true);
  QObject::connect(&quit, &QTimer::timeout, [] { setAppEnding(true); });
  quit.start(30);
  const int rc = run(QStringLiteral("exec sleep 100"), true, false, true);
  // Cleared by hand before the check, as resetFlags does not touch this flag.
  setAppEnding(false);
  EXPECT_EQ(rc, kCommandTerminated);
}

TEST_F(CommandOutput, WorkingFolderIsTheTools) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  EXPECT_EQ(GetCommandOutput(output, QStringLiteral("pwd"), {QStringLiteral("-P")}, folder, true,
                             false, false, 100),
            0);
  // pwd -P prints the path with symbolic links resolved, so the expected path must be resolved
  // too.
  EXPECT_EQ(output, QFileInfo(folder).canonicalFilePath() + QLatin1Char('\n'));
}

TEST_F(CommandOutput, TextIsUtf8WithWindows1252Fallback) {
  // A character split between two writes still arrives whole.
  EXPECT_EQ(run(QStringLiteral("printf 'Z\\303'; sleep 0.2; printf '\\253\\n'"), true, false), 0);
  // Octal 303 and 253 are the bytes C3 AB, the UTF-8 form of U+00EB. The 0.2 second pause is
  // longer than a slice, so the first byte has to wait for the second.
  EXPECT_EQ(output, QStringLiteral("Z\u00EB\n"));
  output.clear();
  EXPECT_EQ(run(QStringLiteral("printf 'caf\\351 \\200\\n'"), true, false), 0);
  // The bytes E9 and 80 are not valid UTF-8 here, so they are read as Windows-1252.
  EXPECT_EQ(output, QStringLiteral("caf\u00E9 \u20AC\n"));

  struct Case {
    QByteArray bytes;
    qsizetype count;
    QString text;
  };
  // The count is in bytes: four bytes give the three characters of the first text. A count past
  // the end is cut to the length, and a negative one gives an empty string. Byte 81, which
  // Windows-1252 leaves undefined, becomes U+0081.
  const Case cases[] = {
      {"Zo\xc3\xab", 4, QStringLiteral("Zo\u00EB")},
      {"Zo\xeb", 3, QStringLiteral("Zo\u00EB")},
      {"\x80\x93\x9f\x81", 4, QStringLiteral("\u20AC\u201C\u0178\u0081")},
      {"abcdef", 3, QStringLiteral("abc")},
      {"abc", 99, QStringLiteral("abc")},
      {"abc", -1, QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BytesToString(c.bytes, c.count), c.text) << c.bytes.toHex().toStdString();
}

}  // namespace
}  // namespace tarvo
