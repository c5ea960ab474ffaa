#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// One running program per settings file: the program holds an exclusive lock (flock) on a lock
// file beside its settings for as long as it runs. The lock ends with the process however it
// ends (a kill, a crash), so a program that is gone never keeps the next one from starting.

// Takes the lock on `path` (the file is made when missing) and holds it until the process ends.
// False only when another running process holds it; a lock file that cannot be made or locked
// (a folder that cannot be written, a file system without locks) is passed over. Taking a lock
// this process already holds is true.
bool HoldProgramLock(const QString& path);

// One running program per library, whatever its settings: the program holds an exclusive lock
// (flock) on each folder of its library, on the folder itself opened as a directory, for as long
// as it runs. Nothing is made in the folders, so nothing shows in a listing, nothing is carried
// along by a copy or a backup, a library that cannot be written is locked all the same, and no
// lock file can be deleted or replaced under a running program (which would let a second one
// in); every path that reaches a folder (a link, another spelling) meets the same lock, since it
// is the folder's own; and it ends with the process however it ends.
//
// Takes the locks on `folders` and holds them until the process ends. Returns the first folder
// another running process holds (taking none of them then); empty when this process holds them
// all now. A folder that cannot be opened, or whose file system has no locks for folders (a
// network drive), is passed over.
QString HoldFolderLocks(const QStringList& folders);

}  // namespace tarvo
