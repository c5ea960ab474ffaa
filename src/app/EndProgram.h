#pragma once

#include <functional>

namespace tarvo {

// Ends the program at once: no further event handler of any window runs (no unload handler, no
// settings write, no display restore). Every write handed to a background writer (the daily log,
// a setting's save that took its turn behind another) is on the disk first, and a failure among
// them is said, so nothing saved so far is lost.
//
// The program's handler sets the app-wide "ending" flag (so waits and long loops return) and
// leaves the process with the given exit code without unwinding. Tests install their own handler
// to observe the end; such a handler returns, so every caller returns from its handler at once
// after calling EndProgram and runs nothing more.
using EndProgramHandler = std::function<void(int exitCode)>;

void EndProgram(int exitCode = 0);

// True from the moment EndProgram begins: a failure said from then on is said in a box the DJ
// closes before the program ends, not in a message that the end would take away unseen.
bool EndProgramUnderWay();

// Installs a handler; an empty one restores the program's own.
void setEndProgramHandler(EndProgramHandler handler);

}  // namespace tarvo
