/*
 * Runs the event loop for bounded stretches and lets the program's ending cut them short. The
 * waits share one helper that runs a local loop under a timer and lists it, so setting the ending
 * flag can quit loops already running; after each stretch the caller decides whether an unloaded
 * form ends the procedure.
 */
#include "platform/forms/DoEvents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/forms/EventBoundary.h"

namespace tarvo {

namespace {

std::atomic<bool> gEnding{false};
std::vector<QEventLoop*> gWaitLoops;  // the waits running now, innermost last

using Clock = std::chrono::steady_clock;

int elapsedMs(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Runs the event loop for up to `ms` milliseconds (less when the program starts ending).
void runEventsFor(int ms) {
  if (ms <= 0 || !QCoreApplication::instance()) {
    DoEvents();
    return;
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(ms);
  gWaitLoops.push_back(&loop);
  detail::ProcedureFrame waiting(nullptr);
  // Tested before exec, since a quit sent to a loop that is not yet running is lost.
  if (!gEnding) loop.exec();
  gWaitLoops.erase(std::find(gWaitLoops.begin(), gWaitLoops.end(), &loop));
}

}  // namespace

void DoEvents() {
  if (!QCoreApplication::instance()) return;
  {
    // A form unloaded by the events run here stays alive: its procedures may be waiting.
    detail::ProcedureFrame waiting(nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // Called after the block because it looks at the innermost frame: with the null frame above
  // still in place it would never throw.
  detail::endProcedureIfFormUnloaded();
}

bool waitAtLeast(int ms) {
  const auto start = Clock::now();
  for (;;) {
    if (gEnding) return false;
    const int left = ms - elapsedMs(start);
    if (left <= 0) return true;
    runEventsFor(left);
    detail::endProcedureIfFormUnloaded();
  }
}

namespace {

bool waitLoop(const std::function<bool()>& pred, int limitMs, bool endIfFormUnloaded) {
  const auto start = Clock::now();
  for (;;) {
    if (pred()) return true;
    if (gEnding) return false;
    int slice = 10;  // check the condition at least every 10 ms
    if (limitMs >= 0) {
      const int left = limitMs - elapsedMs(start);
      // The condition has the last say at the limit; a limit of 25 ms runs slices of about 10, 10
      // and 5.
      if (left <= 0) return pred();
      slice = std::min(slice, left);
    }
    runEventsFor(slice);
    if (endIfFormUnloaded) detail::endProcedureIfFormUnloaded();
  }
}

}  // namespace

bool waitUntil(const std::function<bool()>& pred, int limitMs) {
  return waitLoop(pred, limitMs, true);
}

bool waitUntilFinishing(const std::function<bool()>& pred, int limitMs) {
  return waitLoop(pred, limitMs, false);
}

void setAppEnding(bool ending) {
  // Set before the loops quit, so a wait that wakes finds the flag and returns.
  gEnding = ending;
  if (ending)
    for (QEventLoop* loop : gWaitLoops) loop->quit();
}

bool appEnding() { return gEnding; }

void flushDeferredDeletes() {
  detail::deleteUnloadedFormsNow();
  if (QCoreApplication::instance())
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// With an interval of 10, calls at 0, 4 and 13 ms give true, false and true, and the next is due
// from 23.
bool YieldPacer::due() {
  if (clock_.isValid() && clock_.elapsed() < intervalMs_) return false;
  clock_.start();
  return true;
}

}  // namespace tarvo
