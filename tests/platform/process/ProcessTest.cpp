/*
 * Runs real programs such as sh, seq, printf and cat through ChildProcess and checks their output
 * bytes, exit codes and signals, and what they leave behind. Small helpers build the
 * ProcessOptions, and runToEnd alternates between polling and taking both streams until the end is
 * reported. The cancel tests write that loop themselves, because they must stop reading while the
 * child still runs. Leftover processes and descriptors are looked for from outside, through
 * waitpid and /proc, and not by asking the ChildProcess.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "platform/process/Process.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Builds what "seq 1 last" prints: each number followed by a newline, the last one included.
QByteArray seqText(int last) {
  QByteArray text;
  for (int i = 1; i <= last; ++i) text += QByteArray::number(i) + '\n';
  return text;
}

// The stream modes stay at the defaults of ProcessOptions; callers that compare the output rely on
// stdout being captured by default.
ProcessOptions launch(const QString& program, const QStringList& args, const QString& folder = {}) {
  ProcessOptions s;
  s.program = program;
  s.arguments = args;
  s.workingFolder = folder;
  return s;
}

ProcessOptions shell(const QString& script, ProcessStream out = ProcessStream::Capture,
                     ProcessStream err = ProcessStream::Capture) {
  ProcessOptions s = launch(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  s.stdoutMode = out;
  s.stderrMode = err;
  return s;
}

struct Result {
  QByteArray out, err;
};

// Runs to the end in small slices, collecting both streams.
Result runToEnd(ChildProcess& p, int sliceMs = 20) {
  Result r;
  bool ended = false;
  while (!ended) {
    // Both streams are taken after the poll that reports the end as well, so output arriving in
    // the last slice is kept. There is no time limit here: a child that never ends hangs the test.
    ended = p.poll(sliceMs);
    r.out += p.takeStdout();
    r.err += p.takeStderr();
  }
  return r;
}

// The count can include the descriptor opened to list the folder itself, so only the difference
// between two calls means anything.
int openFdCount() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count()); }

TEST(ChildProcess, MissingProgramOrFolderIsReportedAsNotStarted) {
  test::TempDir dir;
  // The third case names a program that exists, so the missing folder alone must make the start
  // fail.
  const ProcessOptions cases[] = {
      launch(QStringLiteral("/no/such/program"), {}),
      launch(QStringLiteral("no-such-program-on-the-path-xyz"), {}),
      launch(QStringLiteral("/bin/true"), {}, QString::fromStdString(dir.file("missing-folder"))),
      launch(QString(), {}),
  };
  const int fdsBefore = openFdCount();
  for (const ProcessOptions& options : cases) {
    ChildProcess p;
    EXPECT_FALSE(p.start(options)) << options.program.toStdString();
    EXPECT_FALSE(p.started());
    EXPECT_EQ(p.startError(), ProcessStartError::SpawnFailed);
    EXPECT_FALSE(p.errorString().isEmpty());
    EXPECT_TRUE(p.poll(10));  // nothing to wait for
  }
  // Whatever a failed start opened on the way must be closed again, in all four cases.
  EXPECT_EQ(openFdCount(), fdsBefore);
}

TEST(ChildProcess, ThreeMegabytesArriveCompleteAndInOrder) {
  ChildProcess p;
  ASSERT_TRUE(
      p.start(launch(QStringLiteral("seq"), {QStringLiteral("1"), QStringLiteral("460000")})));
  const Result r = runToEnd(p);
  const QByteArray expected = seqText(460000);
  // The numbers 1 to 460000 with their newlines make 3,108,895 bytes. That is far more than a pipe
  // holds, so seq can finish only if its output is read while it runs.
  ASSERT_GT(expected.size(), 3'000'000);
  EXPECT_EQ(r.out.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts of three megabytes.
  EXPECT_TRUE(r.out == expected);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_FALSE(p.crashed());
}

TEST(ChildProcess, ExitCodeTwoWithItsLastLinesDrained) {
  ChildProcess p;
  ASSERT_TRUE(
      p.start(shell(QStringLiteral("seq 1 2000; echo last line; echo to err >&2; exit 2"))));
  // The shell exits right after its last writes, so the exit may be noticed while lines still sit
  // in the pipes. They must be delivered before the end is reported as complete.
  const Result r = runToEnd(p, 100);
  EXPECT_TRUE(p.finished());
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_FALSE(p.killed());
  EXPECT_EQ(r.out, seqText(2000) + "last line\n");
  EXPECT_EQ(r.err, "to err\n");
}

TEST(ChildProcess, StreamRouting) {
  const QString script = QStringLiteral("echo out1; echo err1 >&2; echo out2; echo err2 >&2");
  struct Case {
    ProcessStream out, err;
    QByteArray wantOut, wantErr;
  };
  // Merge sends stderr into the captured stdout in the order written, so the four lines alternate
  // and the stderr result stays empty. With Capture on both, only the order within each stream is
  // checked.
  const Case cases[] = {
      {ProcessStream::Capture, ProcessStream::Merge, "out1\nerr1\nout2\nerr2\n", ""},
      {ProcessStream::Capture, ProcessStream::Capture, "out1\nout2\n", "err1\nerr2\n"},
      {ProcessStream::Capture, ProcessStream::Discard, "out1\nout2\n", ""},
      {ProcessStream::Discard, ProcessStream::Capture, "", "err1\nerr2\n"},
      {ProcessStream::Discard, ProcessStream::Discard, "", ""},
  };
  for (const Case& c : cases) {
    ChildProcess p;
    ASSERT_TRUE(p.start(shell(script, c.out, c.err)));
    const Result r = runToEnd(p);
    EXPECT_EQ(r.out, c.wantOut);
    EXPECT_EQ(r.err, c.wantErr);
    EXPECT_EQ(p.exitCode(), 0);
  }
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedAndThereIsNoInput) {
  ChildProcess p;
  ASSERT_TRUE(p.start(launch(QStringLiteral("printf"),
                             {QStringLiteral("[%s]\\n"), QStringLiteral("$(echo hi); * `x` \"q\""),
                              QStringLiteral("a b"), QString(), QStringLiteral("Zoë")})));
  // No shell stands in between, so the substitution, star, backticks and quotes arrive as typed.
  // printf repeats its format for each argument, so four arguments give four lines; the empty one
  // shows as [] and is not dropped, and the ë arrives as its two UTF-8 bytes.
  EXPECT_EQ(runToEnd(p).out, QByteArray("[$(echo hi); * `x` \"q\"]\n[a b]\n[]\n[Zo\xc3\xab]\n"));

  // cat reads standard input; with none connected it ends at once instead of waiting.
  ChildProcess cat;
  ASSERT_TRUE(cat.start(launch(QStringLiteral("cat"), {})));
  EXPECT_EQ(runToEnd(cat).out, QByteArray());
  EXPECT_EQ(cat.exitCode(), 0);
}

TEST(ChildProcess, WorkingFolderIsHonoured) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  QFile marker(folder + QStringLiteral("/marker.txt"));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.write("here\n");
  marker.close();

  ChildProcess p;
  ASSERT_TRUE(
      p.start(launch(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("pwd -P; cat marker.txt")}, folder)));
  // pwd -P prints the path with links resolved, so the expected path must be resolved too in case
  // the temporary folder lies behind a link.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  EXPECT_EQ(runToEnd(p).out, canonical.toUtf8() + "\nhere\n");
}

TEST(ChildProcess, EnvironmentEntriesReplaceOrJoinTheInheritedOnes) {
  // These change the environment of the test process itself, so they are unset at the end to keep
  // them from later tests.
  qputenv("TARVO_ENV_KEPT", "kept");
  qputenv("TARVO_ENV_REPLACED", "old");
  ProcessOptions o = shell(QStringLiteral(
      "echo \"$TARVO_ENV_KEPT|$TARVO_ENV_REPLACED|$TARVO_ENV_NEW|$LC_ALL\"; env | grep -c "
      "'^TARVO_ENV_REPLACED='"));
  // The name ends at the first equals sign, so TARVO_ENV_NEW must arrive with the value a=b.
  o.environment = {QStringLiteral("TARVO_ENV_REPLACED=new"), QStringLiteral("TARVO_ENV_NEW=a=b"),
                   QStringLiteral("LC_ALL=C")};
  ChildProcess p;
  ASSERT_TRUE(p.start(o));
  // The replaced name appears once, with its new value; the program was still found in PATH.
  EXPECT_EQ(runToEnd(p).out, QByteArray("kept|new|a=b|C\n1\n"));

  // Without entries the child sees this process's environment as it is.
  ChildProcess plain;
  ASSERT_TRUE(plain.start(shell(QStringLiteral("echo \"$TARVO_ENV_REPLACED\""))));
  EXPECT_EQ(runToEnd(plain).out, QByteArray("old\n"));
  qunsetenv("TARVO_ENV_KEPT");
  qunsetenv("TARVO_ENV_REPLACED");
}

TEST(ChildProcess, CancelEndsARunningProgramAndReapsIt) {
  ChildProcess p;
  // exec puts sleep in the shell's place under the same process id, so the signal reaches sleep
  // directly and no second process is left.
  ASSERT_TRUE(p.start(shell(QStringLiteral("echo started; exec sleep 100"))));
  QByteArray out;
  while (!out.contains("started\n")) {
    // Fails the test if the child ends early; otherwise the loop would wait forever for a line
    // that cannot come.
    ASSERT_FALSE(p.poll(20));
    out += p.takeStdout();
  }
  EXPECT_FALSE(p.poll(20));  // still sleeping: the slice ends without the end
  // Noted before the cancel, so the waitpid below does not depend on what pid() gives once the
  // child has ended.
  const pid_t pid = p.pid();
  p.terminate();
  EXPECT_TRUE(p.finished());
  EXPECT_TRUE(p.killed());
  EXPECT_TRUE(p.crashed());
  EXPECT_EQ(p.termSignal(), SIGTERM);
  EXPECT_TRUE(p.poll(0));
  // Reaped: it is no longer our child.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(ChildProcess, CancelKillsAProgramThatIgnoresTermAndWhatItStarted) {
  ChildProcess p;
  // The shell ignores SIGTERM and has a child of its own that prints its id.
  ASSERT_TRUE(p.start(
      shell(QStringLiteral("trap '' TERM; sleep 100 & echo $!; while :; do sleep 1; done"))));
  QByteArray out;
  // Waits for the whole line, since a part of the id would be a different number. The shell prints
  // it after setting its trap, so SIGTERM is surely ignored by the time the loop ends.
  while (!out.contains('\n')) {
    ASSERT_FALSE(p.poll(20));
    out += p.takeStdout();
  }
  const pid_t grandchild = out.trimmed().toInt();
  ASSERT_GT(grandchild, 0);
  // The background sleep inherits the ignored SIGTERM from the shell, so neither process reacts to
  // it. Only a SIGKILL that reaches both can end them.
  p.terminate(50);
  EXPECT_TRUE(p.killed());
  EXPECT_EQ(p.termSignal(), SIGKILL);
  // The grandchild is gone, or at most a zombie waiting for its new parent to reap it.
  auto alive = [grandchild] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
    // Without a stat file the process is gone altogether.
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain one, so the state is sought
    // after the last. In "123 (sleep) Z 1" it is the letter two places past the parenthesis.
    const qsizetype close = line.lastIndexOf(')');
    return !(close > 0 && line.mid(close + 2, 1) == "Z");
  };
  // Allows up to 1000 waits of 10 ms, about ten seconds, before the check below fails.
  for (int i = 0; i < 1000 && alive(); ++i) ::usleep(10'000);  // SIGKILL is delivered at once
  EXPECT_FALSE(alive());
}

TEST(ChildProcess, DestroyingARunningChildLeavesNoZombieAndNoDescriptor) {
  const int fdsBefore = openFdCount();
  pid_t pid = -1;
  {
    ChildProcess p;
    ASSERT_TRUE(p.start(shell(QStringLiteral("exec sleep 100"))));
    pid = p.pid();
    // Shows that a running child does hold descriptors here, without which the equal counts at the
    // end would prove little.
    EXPECT_GT(openFdCount(), fdsBefore);
  }
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  // Children that end normally must release their descriptors too; repeating this lets a leak add
  // up.
  for (int i = 0; i < 3; ++i) {
    ChildProcess p;
    ASSERT_TRUE(p.start(shell(QStringLiteral("echo x; echo y >&2"))));
    runToEnd(p);
  }
  EXPECT_EQ(openFdCount(), fdsBefore);
}

// Descriptors other parts of the program hold without close-on-exec (a playing track opened by
// a library, both ends of a pipe, a socket to a server) must not reach an outside tool: it could
// read them, keep a pipe from ever ending, or keep a file busy after the program let it go.
TEST(ChildProcess, TheChildGetsOnlyItsStandardDescriptors) {
  test::TempDir dir;
  const QString path = QString::fromStdString(dir.file("track.mp3"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
  }
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  struct Case {
    const char* what;
    int fd;
  };
  const Case cases[] = {
      {"a file", ::open(QFile::encodeName(path).constData(), O_RDONLY)},
      {"a pipe's read end", pipeEnds[0]},
      {"a pipe's write end", pipeEnds[1]},
      {"a socket", ::socket(AF_UNIX, SOCK_STREAM, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Above 2 means that the open or socket call succeeded and that the number is not one of the
    // three the child has anyway.
    ASSERT_GT(c.fd, 2);
    // Guards the test itself: with close-on-exec set, the descriptor would vanish in the child
    // without any work by ChildProcess.
    ASSERT_FALSE(::fcntl(c.fd, F_GETFD) & FD_CLOEXEC);
    ChildProcess p;
    // An inherited descriptor keeps its number, so the shell looks for that same number among its
    // own.
    ASSERT_TRUE(p.start(
        shell(QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo open; else echo closed; fi")
                  .arg(c.fd))));
    EXPECT_EQ(runToEnd(p).out, QByteArray("closed\n"));
  }
  // The standard three are there.
  ChildProcess p;
  ASSERT_TRUE(p.start(shell(QStringLiteral("ls /proc/$$/fd"))));
  EXPECT_EQ(runToEnd(p).out, QByteArray("0\n1\n2\n"));
  for (const Case& c : cases) ::close(c.fd);
}

}  // namespace
}  // namespace tarvo
