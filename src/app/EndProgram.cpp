#include "app/EndProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSessionManager>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "app/KeptEdits.h"
#include "app/basHandleError.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/ProgramLock.h"

namespace tarvo {

namespace {

EndProgramHandler& handler() {
  static EndProgramHandler h;
  return h;
}

std::atomic<bool> gUnderWay{false};
std::atomic<long> gEnds{0};  // EndProgram's calls

// What asked for an end without questions: a signal's number, or one of these. 0 for none.
constexpr int kDisplayLost = -1;
constexpr int kSessionEnds = -2;
std::atomic<int> gCause{0};
// The first signal that came (0 for none): the process then ends with 128 + its number, also when
// the end was under way before it came.
std::atomic<int> gSignal{0};
// The moment, on the monotonic clock, when the wait for the writers of an end without questions
// runs out (0 while none was asked for).
std::atomic<long long> gDeadlineMs{0};
std::atomic<int> gSignalLimitMs{20000};
// How long after that moment the process ends even when the event loop never got to the end.
constexpr int kGraceMs = 7000;
// How long the end waits for its line in the error log: the disk that stopped answering may
// hold the log too.
constexpr int kLogWaitMs = 3000;
// How long an end that stops waiting for the writers still waits for the jobs they are running
// (no other job begins then): a job that ends meanwhile is written, or said to have failed, and
// is not named among what is lost.
constexpr int kSettleMs = 2000;

long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool endTimeRanOut() {
  const long long deadline = gDeadlineMs.load();
  return deadline != 0 && monotonicMs() >= deadline;
}

QString signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return QStringLiteral("SIGTERM");
    case SIGHUP:
      return QStringLiteral("SIGHUP");
    case SIGINT:
      return QStringLiteral("SIGINT");
    default:
      return QStringLiteral("signal %1").arg(signal);
  }
}

// What the log's lines of an end begin with: what ended the program.
QString endedBy() {
  const int cause = gCause.load();
  if (cause > 0) return QStringLiteral("Ended by ") + signalName(cause);
  if (cause == kDisplayLost) return QStringLiteral("The display was lost");
  if (cause == kSessionEnds) return QStringLiteral("Ended at the desktop session's request");
  return QStringLiteral("End Program");
}

// Writes `line` to the standard error and into the error log, waiting for the log a few seconds
// at most. True when the log has it.
bool logWithoutWaitingLong(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  LogError(line);
  return FlushErrorLog(kLogWaitMs);
}

void logTheEnd(const QString& line) { (void)logWithoutWaitingLong(line); }

// An end that stops waiting for the writers: no job begins any more, and the ones running are
// given a moment to end. What the writers then still have is what the end leaves unwritten.
QStringList stopTheWriters() {
  BackgroundWriter::stopBeginningJobs(true);
  const long long until = monotonicMs() + kSettleMs;
  while (BackgroundWriter::jobsUnderWay() > 0 && monotonicMs() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return BackgroundWriter::describePending();
}

// Names in the log what the end leaves unsaved: what was not written, and the edits kept in
// memory from a failed save. Nothing when nothing is lost.
void logWhatIsLost(const LastWrites& last) {
  const QString files = last.notWritten.join(QStringLiteral(", "));
  if (!files.isEmpty()) {
    if (last.end == LastWrites::End::EndedByHand) {
      logTheEnd(QStringLiteral("%1: End Now after waiting %2 seconds; ended without writing "
                               "(not saved): %3")
                    .arg(endedBy())
                    .arg(last.waitedSeconds)
                    .arg(files));
    } else if (last.end == LastWrites::End::OutOfTime) {
      logTheEnd(QStringLiteral("%1: not written within %2 seconds (not saved): %3")
                    .arg(endedBy())
                    .arg(gSignalLimitMs.load() / 1000)
                    .arg(files));
    } else {
      logTheEnd(QStringLiteral("%1: ended without writing (not saved): %2").arg(endedBy(), files));
    }
  }
  const QStringList kept = KeptEditNames();
  if (!kept.isEmpty())
    logTheEnd(QStringLiteral("%1: edits kept from a failed save were not saved: %2")
                  .arg(endedBy(), kept.join(QStringLiteral(", "))));
}

// The process ends, with 128 + the signal's number when a signal came. The lock files of the
// library go first, unless a job of the writers still runs (a disk that does not answer): the
// locks then hold until the process is really gone, as a killed program's do.
[[noreturn]] void exitNow(int exitCode) {
  if (const int signal = gSignal.load()) exitCode = 128 + signal;
  BackgroundWriter::stopBeginningJobs(true);
  if (BackgroundWriter::jobsUnderWay() == 0) RemoveHeldLockFiles();
  setAppEnding(true);
  std::fflush(nullptr);
  // _Exit runs no destructors and no exit handlers: no window gets to run its unload code.
  std::_Exit(exitCode);
}

// The end, once its waits are over: the program's handler ends the process; a test's handler
// observes the code and returns, and the writers go on.
void finish(int exitCode) {
  if (!handler()) exitNow(exitCode);
  if (const int signal = gSignal.load()) exitCode = 128 + signal;
  handler()(exitCode);
  BackgroundWriter::stopBeginningJobs(false);
  gUnderWay = false;
}

// End Now in a wait of the end before its last one (the exit backup's): the program ends without
// what is left.
void endNowFromAWait(const LastWrites& pressed) {
  gUnderWay = true;
  ++gEnds;
  LastWrites last = pressed;
  last.notWritten = stopTheWriters();
  logWhatIsLost(last);
  finish(0);
}

// End Now in every wait of the end names the kept edits too, and ends the program.
const bool kEndNowInTheWaits = [] {
  setEndOfProgramWaits({&KeptEditNames, &endNowFromAWait});
  return true;
}();

// ---- The ends without questions ----

int gSignalPipe[2] = {-1, -1};
std::function<void()>& askedEnd() {
  static std::function<void()> end;
  return end;
}

void onEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(gSignalPipe[1], &number, 1);
  errno = saved;
}

// On the event loop's thread: the end asked for, unless one is under way (it then takes the
// asked end's time).
void endAsAsked() {
  if (gUnderWay.load()) return;
  const long before = gEnds.load();
  try {
    if (askedEnd()) askedEnd()();
  } catch (...) {
    // The end below still comes.
  }
  if (gEnds.load() == before) EndProgram(0);
}

// Should the process still run a little after the asked end's time ran out (the event loop never
// got to the end), it ends here, saying what was not written.
void endIfTheEndDoesNotCome() {
  std::this_thread::sleep_for(std::chrono::milliseconds(gSignalLimitMs.load() + kGraceMs));
  LastWrites last;
  last.end = LastWrites::End::OutOfTime;
  last.notWritten = stopTheWriters();
  logTheEnd(QStringLiteral("%1: the program did not end within %2 seconds")
                .arg(endedBy())
                .arg((gSignalLimitMs.load() + kGraceMs) / 1000));
  logWhatIsLost(last);
  exitNow(0);
}

// The end without questions that `cause` asks for, within the asked end's time: the first one
// sets the time and the cause; a later one changes nothing more (a signal then still gives the
// exit code).
void askForTheEnd(int cause) {
  if (cause > 0) {
    int none = 0;
    gSignal.compare_exchange_strong(none, cause);
  }
  int none = 0;
  if (!gCause.compare_exchange_strong(none, cause)) return;
  gDeadlineMs = monotonicMs() + gSignalLimitMs.load();
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &endAsAsked, Qt::QueuedConnection);
  std::thread(&endIfTheEndDoesNotCome).detach();
}

// Reads the signals' pipe.
void readSignals() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = ::read(gSignalPipe[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    askForTheEnd(number);
  }
}

// An exit through the C library that is none of the program's ends: Qt's X11 plugin's when the
// display's connection broke (a logout ended the X server), or another library's. The event loop
// cannot turn any more; the end goes on without it, as a signal's does, and the process ends here
// before anything else of the exit runs.
void endAtExit() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) return;
  setAppEnding(true);  // no wait turns the event loop from here on
  int none = 0;
  if (gCause.compare_exchange_strong(none, kDisplayLost) || gDeadlineMs.load() == 0)
    gDeadlineMs = monotonicMs() + gSignalLimitMs.load();
  gUnderWay = true;
  LastWrites last = waitForLastWrites(&endTimeRanOut);
  if (last.end != LastWrites::End::Written) last.notWritten = stopTheWriters();
  logWhatIsLost(last);
  exitNow(1);
}

}  // namespace

void EndProgram(int exitCode) {
  gUnderWay = true;
  ++gEnds;
  {
    // What the program wrote in the background (the daily log, the saves the DJ made) reaches
    // the disk first. The event loop turns meanwhile and a notice says what is being written, but
    // no window runs any more code: the program has ended for them.
    const HandlersHeld ended;
    LastWrites last = waitForLastWrites(&endTimeRanOut);
    if (last.end != LastWrites::End::Written) last.notWritten = stopTheWriters();
    logWhatIsLost(last);
    // Their reports, before the end: a write that failed is said and logged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    (void)FlushErrorLog(kLogWaitMs);
  }
  finish(exitCode);
}

bool EndProgramUnderWay() { return gUnderWay.load(); }

void setEndProgramHandler(EndProgramHandler h) { handler() = std::move(h); }

QString EndProgramQuestion() {
  const QString quit = QStringLiteral("Quit TARVO 2007 ? ");
  const QStringList kept = KeptEditNames();
  if (kept.isEmpty()) return quit;
  return QStringLiteral("A Save Failed And These Edits Are Not Saved:\r\n") +
         kept.join(QStringLiteral("\r\n")) +
         QStringLiteral("\r\n\r\nThey Are Lost When The Program Ends. Cancel Goes Back To Them "
                        "(Open Each Again And Save It).\r\n\r\n") +
         quit;
}

void installEndSignals(std::function<void()> end) {
  static std::once_flag once;
  std::call_once(once, [&end] {
    askedEnd() = std::move(end);
    // A desktop session that ends (its session manager's save and quit, where the display's
    // session protocol is there) asks for the end as a signal does.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(
          app, &QGuiApplication::commitDataRequest, app,
          [](QSessionManager&) { askForTheEnd(kSessionEnds); }, Qt::DirectConnection);
    }
    if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
    ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(&readSignals).detach();
    struct sigaction action {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
  });
}

void installEndAtExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Made now, so that they outlive the exit's handler (the exit destroys what was made after
    // the handler was installed before it runs the handler).
    (void)KeptEditNames();
    (void)BackgroundWriter::describePending();
    std::atexit(&endAtExit);
  });
}

int signalEndLimitMs() { return gSignalLimitMs.load(); }

void setSignalEndLimitMs(int ms) { gSignalLimitMs = ms > 0 ? ms : 0; }

}  // namespace tarvo
