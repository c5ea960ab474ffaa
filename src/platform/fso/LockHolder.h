#pragma once

#include <QString>

namespace tarvo {

// The process that holds a whole-file lock (flock) on the file or folder `path`, as the system's
// table of locks names it; 0 when the table names none (no such lock, or no table to read).
long long LockHolderProcess(const QString& path);

}  // namespace tarvo
