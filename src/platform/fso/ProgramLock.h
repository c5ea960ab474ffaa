#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// One running program per settings file: the program holds an exclusive lock (flock) on a lock
// file beside its settings for as long as it runs. The lock ends with the process however it
// ends (a kill, a crash), so a program that is gone never keeps the next one from starting.

// Takes the lock on `path` (the file is made when missing) and holds it until the process ends.
// False only when another running process holds it; a lock file that cannot be made or locked
// (a folder that cannot be written, a file system without locks) is passed over, and named with
// the reason in `passedOver` when it is given. Taking a lock this process already holds is true.
bool HoldProgramLock(const QString& path, QStringList* passedOver = nullptr);

// One running program per library, whatever its settings: the program holds a lock on each
// folder of its library for as long as it runs. The lock is no file and holds nothing open on the
// library's disk, which can then be ejected (unmounted) while the program runs: it is a name in the
// system's abstract socket namespace, made of the folder's device, its inode number and the time
// it was made, and bound by the program. So nothing shows in the folders or is carried along by a
// copy or a backup, a library that cannot be written is locked all the same, and no lock file can
// be deleted or replaced under a running program; every path that reaches a folder (a link, another
// spelling, the folder moved on its disk) meets the same lock, since it is the folder's own; the
// system ends it with the process however it ends (a kill, a crash), so a program that is gone
// never keeps the next one off; and two programs that start at the same instant cannot both take
// it.
//
// Takes the locks on `folders` and holds them until the process ends (a process made from this
// one by exec does not hold them). Returns the first folder another running process holds (taking
// none of them then); empty when this process holds them all now. Whatever two processes ask, they
// take their folders in one order (by those numbers), so that of two starts over the same
// folders at the same instant one wins. A folder that cannot be looked at (missing, not a folder)
// is passed over. So is one whose lock the system refuses to make (no sockets in a sandbox, say),
// which is named with the reason in `passedOver` when it is given. The names are those of the
// machine's network namespace: a program in a sandbox with a network of its own does not see the
// locks of the programs outside it.
QString HoldFolderLocks(const QStringList& folders, QStringList* passedOver = nullptr);

// The process that holds the lock HoldFolderLocks takes on `folder`, as the system's table of
// sockets and the processes' open descriptors name it; 0 when none can be told (no such lock, or
// a process of another user, whose descriptors cannot be read).
long long FolderLockHolderProcess(const QString& folder);

}  // namespace tarvo
