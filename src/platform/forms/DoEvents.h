#pragma once

#include <QElapsedTimer>
#include <functional>

namespace tarvo {

// Processes the events waiting in the queue (input, timers, repaints, posted events) and returns.
// DoEvents and the waits below throw FormUnloadedUnwind when they return into a handler whose form
// was unloaded meanwhile, so that procedure ends quietly (see EventBoundary.h); no form deleted
// by them is deleted while they run.
void DoEvents();

// Runs the event loop until at least `ms` milliseconds have passed on the monotonic clock.
// Returns false when it stopped early because the program is ending.
bool waitAtLeast(int ms);

// Runs the event loop until `pred` is true or `limitMs` milliseconds have passed (a negative
// limit waits without one). Returns the last value of `pred`; returns at once when the program
// is ending.
bool waitUntil(const std::function<bool()>& pred, int limitMs);

// As waitUntil, but the procedure that waits goes on after the wait even when its form was
// unloaded meanwhile: for a wait inside work that must be finished once begun (a save waiting
// for the background write of its file). The form's object stays until the procedure ends.
bool waitUntilFinishing(const std::function<bool()>& pred, int limitMs);

// The program-wide "ending" flag: once set, every wait returns at once, and long loops check it
// through appEnding() to stop. Setting it also ends the waits that are running now.
void setAppEnding(bool ending);
bool appEnding();

// Paces the redraws and yields of a long loop: due() is true on its first call and then whenever
// `intervalMs` milliseconds have passed since it was last true, so a loop that redraws and yields
// only when due() costs about a hundred yields a second however many steps it takes.
class YieldPacer {
 public:
  explicit YieldPacer(int intervalMs = 10) : intervalMs_(intervalMs) {}
  bool due();

 private:
  QElapsedTimer clock_;
  int intervalMs_;
};

// Deletes the objects whose deletion was deferred (unloaded forms among them). Call it only where
// none of them can be running code, e.g. between tests or at the end of the program.
void flushDeferredDeletes();

}  // namespace tarvo
