#include "app/EndProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "app/basHandleError.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

namespace {

EndProgramHandler& handler() {
  static EndProgramHandler h;
  return h;
}

std::atomic<bool> gUnderWay{false};
std::atomic<long> gEnds{0};  // EndProgram's calls

// The end a signal asked for: the signal (0 for none) and the moment, on the monotonic clock,
// when its wait for the writers runs out.
std::atomic<int> gSignal{0};
std::atomic<long long> gDeadlineMs{0};
std::atomic<int> gSignalLimitMs{20000};
// How long after that moment the process ends even when the event loop never got to the end.
constexpr int kGraceMs = 5000;
// How long the end waits for its line in the error log: the disk that stopped answering may
// hold the log too.
constexpr int kLogWaitMs = 3000;

long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool signalTimeRanOut() { return gSignal.load() != 0 && monotonicMs() >= gDeadlineMs.load(); }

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

// Writes `line` to the standard error and into the error log, waiting for the log a few seconds
// at most.
void logWithoutWaitingLong(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  auto logged = std::make_shared<std::promise<void>>();
  std::future<void> done = logged->get_future();
  std::thread([line, logged] {
    LogError(line);
    logged->set_value();
  }).detach();
  (void)done.wait_for(std::chrono::milliseconds(kLogWaitMs));
}

// Names in the log what the end leaves unwritten.
void logNotWritten(const LastWrites& last) {
  const QString files = last.notWritten.join(QStringLiteral(", "));
  if (last.end == LastWrites::End::EndedByHand) {
    logWithoutWaitingLong(
        QStringLiteral("End Program: the disk had not answered for %1 seconds; ended without "
                       "writing (not saved): %2")
            .arg(last.silentSeconds)
            .arg(files));
  } else if (const int signal = gSignal.load()) {
    logWithoutWaitingLong(
        QStringLiteral("Ended by %1: not written within %2 seconds (not saved): %3")
            .arg(signalName(signal))
            .arg(gSignalLimitMs.load() / 1000)
            .arg(files));
  } else {
    logWithoutWaitingLong(
        QStringLiteral("The program ended without writing (not saved): %1").arg(files));
  }
}

// ---- The signals ----

int gSignalPipe[2] = {-1, -1};
std::function<void()>& signalEnd() {
  static std::function<void()> end;
  return end;
}

void onEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(gSignalPipe[1], &number, 1);
  errno = saved;
}

// On the event loop's thread: the end the signal asks for, unless one is under way (it then
// takes the signal's time).
void endBySignal() {
  if (gUnderWay.load()) return;
  const long before = gEnds.load();
  try {
    if (signalEnd()) signalEnd()();
  } catch (...) {
    // The end below still comes.
  }
  if (gEnds.load() == before) EndProgram(0);
}

// Reads the signals' pipe. The first signal asks the event loop for the end; should the process
// still run a little after the end's time ran out, it ends here.
void readSignals() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = ::read(gSignalPipe[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    int none = 0;
    if (!gSignal.compare_exchange_strong(none, number)) continue;
    gDeadlineMs = monotonicMs() + gSignalLimitMs.load();
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, &endBySignal, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(gSignalLimitMs.load() + kGraceMs));
    const QString left = BackgroundWriter::describePending().join(QStringLiteral(", "));
    std::fprintf(stderr, "Ended by %s: the end did not come in time; not saved: %s\n",
                 signalName(number).toLocal8Bit().constData(), left.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(128 + number);
  }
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
    const LastWrites last = waitForLastWrites(&signalTimeRanOut);
    if (last.end != LastWrites::End::Written) logNotWritten(last);
    // Their reports, before the end: a write that failed is said and logged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  if (const int signal = gSignal.load()) exitCode = 128 + signal;
  if (handler()) {
    // A test's handler observes the end; the program goes on, as its next test does.
    handler()(exitCode);
    gUnderWay = false;
    return;
  }
  setAppEnding(true);
  std::fflush(nullptr);
  // _Exit runs no destructors and no exit handlers: no window gets to run its unload code.
  std::_Exit(exitCode);
}

bool EndProgramUnderWay() { return gUnderWay.load(); }

void setEndProgramHandler(EndProgramHandler h) { handler() = std::move(h); }

void installEndSignals(std::function<void()> end) {
  static std::once_flag once;
  std::call_once(once, [&end] {
    if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
    ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
    signalEnd() = std::move(end);
    std::thread(&readSignals).detach();
    struct sigaction action {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
  });
}

int signalEndLimitMs() { return gSignalLimitMs.load(); }

void setSignalEndLimitMs(int ms) { gSignalLimitMs = ms > 0 ? ms : 0; }

}  // namespace tarvo
