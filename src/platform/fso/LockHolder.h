#pragma once

#include <QString>

namespace tarvo {

// The process that holds a whole-file lock (flock, or fcntl by a process) on the file or folder
// `path`, as the system's table of locks names it; 0 when the table names none (no such lock, a
// lock of an open file rather than of a process, or no table to read).
long long LockHolderProcess(const QString& path);

// The user a running process belongs to (its real user id); -1 when it cannot be told (gone).
long long ProcessUser(long long process);

// The login name of a user id, or the number when the system knows no name for it.
QString UserName(long long user);

}  // namespace tarvo
