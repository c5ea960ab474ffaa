#pragma once

#include <QString>

namespace tarvo {

// One running program per settings file: the program holds an exclusive lock (flock) on a lock
// file beside its settings for as long as it runs. The lock ends with the process however it
// ends (a kill, a crash), so a program that is gone never keeps the next one from starting.

// Takes the lock on `path` (the file is made when missing) and holds it until the process ends.
// False only when another running process holds it; a lock file that cannot be made or locked
// (a folder that cannot be written, a file system without locks) is passed over. Taking a lock
// this process already holds is true.
bool HoldProgramLock(const QString& path);

}  // namespace tarvo
