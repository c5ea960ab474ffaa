#pragma once

#include <QString>
#include <functional>

namespace tarvo {

// Ends the program at once: no further event handler of any window runs (no unload handler, no
// settings write, no display restore). Every write handed to a background writer (the daily log,
// a setting, a save the DJ made) is on the disk first, and a failure among them is said, so
// nothing saved so far is lost. Meanwhile a window says what is still being written and how much
// has been; once the DJ has waited 20 seconds it offers to end without the rest (End Now), and
// what is then left unwritten is named in the error log (and on the standard error) before the
// end, with the edits kept in memory from a failed save (KeptEdits.h), which are not saved
// either. The same offer comes in every wait of the end before this one (the exit backup's).
// Before the process ends, the lock files of the library are removed (RemoveHeldLockFiles),
// unless a write still runs on a disk that does not answer.
//
// The program's handler sets the app-wide "ending" flag (so waits and long loops return) and
// leaves the process with the given exit code (128 + the signal's number once a signal came)
// without unwinding. Tests install their own handler to observe the end; such a handler returns,
// so every caller returns from its handler at once after calling EndProgram and runs nothing more.
using EndProgramHandler = std::function<void(int exitCode)>;

void EndProgram(int exitCode = 0);

// True from the moment EndProgram begins: a failure said from then on is said in a box the DJ
// closes before the program ends, not in a message that the end would take away unseen. Any
// thread may ask.
bool EndProgramUnderWay();

// Installs a handler; an empty one restores the program's own.
void setEndProgramHandler(EndProgramHandler handler);

// The question End Program asks before the program ends ("Quit TARVO 2007 ? ", OK and Cancel):
// while edits kept from a failed save are not saved, it names them first and says that Cancel
// goes back to them.
QString EndProgramQuestion();

// Makes SIGTERM, SIGHUP and SIGINT (a system shutdown, a logout, a terminal closed, Ctrl+C), and
// the desktop session's request to end (its session manager's save and quit), end the program as
// End Program does, without its questions: `end` runs on the event loop's thread (also inside a
// wait or a box) and ends the program through EndProgram; when it returns without having called
// it, EndProgram runs then. The handler of the signal only writes its number into a pipe that a
// thread of its own reads. From the first of them on, the end's wait for the writers lasts at
// most signalEndLimitMs(): what is then left unwritten is named in the error log, with the edits
// kept from a failed save, and the process ends with the exit code 128 + the signal's number
// (0 for the session's end). Should the event loop not come to the end (a thread that never
// returns), the process ends a few seconds after that time all the same. A signal that comes
// while the end is under way changes nothing more but the exit code. Once per process.
void installEndSignals(std::function<void()> end);

// Makes an exit through the C library that is none of the program's ends (Qt's X11 plugin ends
// the process so when the display's connection breaks, as at a logout that ends the X server) end
// the program as a signal does, without the event loop: what is queued is written within
// signalEndLimitMs(), what is not is logged, and the process ends with exit code 1 (128 + the
// signal's number when one came). The program's own end therefore never returns from main: it
// ends through EndProgram. Once per process.
void installEndAtExit();

// How long the end a signal asked for waits for the writers (20 seconds unless set).
int signalEndLimitMs();
void setSignalEndLimitMs(int ms);

}  // namespace tarvo
