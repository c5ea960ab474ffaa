#pragma once

#include <functional>

namespace tarvo {

// Ends the program at once: no further event handler of any window runs (no unload handler, no
// settings write, no display restore). Every write handed to a background writer (the daily log,
// a setting, a save the DJ made) is on the disk first, and a failure among them is said, so
// nothing saved so far is lost. Meanwhile a window says what is still being written and how much
// has been; when the disk has stopped answering it offers to end without the rest, and what is
// then left unwritten is named in the error log (and on the standard error) before the end.
//
// The program's handler sets the app-wide "ending" flag (so waits and long loops return) and
// leaves the process with the given exit code without unwinding. Tests install their own handler
// to observe the end; such a handler returns, so every caller returns from its handler at once
// after calling EndProgram and runs nothing more.
using EndProgramHandler = std::function<void(int exitCode)>;

void EndProgram(int exitCode = 0);

// True from the moment EndProgram begins: a failure said from then on is said in a box the DJ
// closes before the program ends, not in a message that the end would take away unseen. Any
// thread may ask.
bool EndProgramUnderWay();

// Installs a handler; an empty one restores the program's own.
void setEndProgramHandler(EndProgramHandler handler);

// Makes SIGTERM, SIGHUP and SIGINT (a system shutdown, a logout, a terminal closed, Ctrl+C) end
// the program as End Program does, without its questions: `end` runs on the event loop's thread
// (also inside a wait or a box) and ends the program through EndProgram; when it returns without
// having called it, EndProgram runs then. The handler of the signal only writes its number into a
// pipe that a thread of its own reads. From the signal on, the end's wait for the writers lasts
// at most signalEndLimitMs(): what is then left unwritten is named in the error log, and the
// process ends with the exit code 128 + the signal's number. Should the event loop not come to
// the end (a thread that never returns), the process ends a few seconds after that time all the
// same. A signal that comes while the end is under way changes nothing more. Once per process.
void installEndSignals(std::function<void()> end);

// How long the end a signal asked for waits for the writers (20 seconds unless set).
int signalEndLimitMs();
void setSignalEndLimitMs(int ms);

}  // namespace tarvo
