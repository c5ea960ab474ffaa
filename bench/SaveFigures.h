#pragma once
// What a click that saves costs on a slow disk: how long the click took to return, how long until
// the save was done, the flushes to the disk made meanwhile, and the longest time the event loop
// gave no answer (the console's clock, its fades and the talk-over stand still for that long).

#include <QElapsedTimer>
#include <functional>

#include "ProgramBench.h"
#include "StallWatch.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"

namespace tarvo::bench {

struct SaveFigures {
  qint64 answerMs = -1;  // until the click's procedure returned
  qint64 diskMs = -1;    // until `done`
  long flushes = 0;
  qint64 stallMs = 0;
};

// True once every writer has written all that was handed to it: a save's `done`.
inline bool nothingLeftToWrite() { return BackgroundWriter::describePending().isEmpty(); }

// Lets the event loop answer, then runs `click` and waits (`limitMs` at most) until `done`.
inline SaveFigures measureSave(StallWatch& stalls, const std::function<void()>& click,
                               const std::function<bool()>& done, int limitMs = 600000) {
  SaveFigures f;
  runEventLoop(100);
  stalls.takeLongest();
  const long before = SaveSyncsMade();
  QElapsedTimer clock;
  clock.start();
  click();
  f.answerMs = clock.elapsed();
  waitUntil(done, limitMs);
  f.diskMs = clock.elapsed();
  f.flushes = SaveSyncsMade() - before;
  runEventLoop(100);
  f.stallMs = stalls.takeLongest();
  return f;
}

}  // namespace tarvo::bench
