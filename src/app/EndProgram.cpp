#include "app/EndProgram.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

namespace {

EndProgramHandler& handler() {
  static EndProgramHandler h;
  return h;
}

bool gUnderWay = false;

}  // namespace

void EndProgram(int exitCode) {
  gUnderWay = true;
  {
    // What the program wrote by itself in the background (the daily log) reaches the disk
    // first. The event loop turns meanwhile and a notice says what is being written, but no
    // window runs any more code: the program has ended for them.
    const HandlersHeld ended;
    BackgroundWriter::waitForAll();
    // Their reports, before the end: a write that failed is said and logged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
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

bool EndProgramUnderWay() { return gUnderWay; }

void setEndProgramHandler(EndProgramHandler h) { handler() = std::move(h); }

}  // namespace tarvo
