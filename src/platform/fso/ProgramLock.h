#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tarvo {

// One running program per settings file: the program holds an exclusive lock (flock) on a lock
// file beside its settings for as long as it runs. The lock ends with the process however it
// ends (a kill, a crash), so a program that is gone never keeps the next one from starting.

// Takes the lock on `path` (the file is made when missing) and holds it until the process ends.
// False only when another running process holds it; a lock file that cannot be made or locked
// (a folder that cannot be written, a file system without locks) is passed over, and named with
// the reason in `passedOver` when it is given. Taking a lock this process already holds is true.
bool HoldProgramLock(const QString& path, QStringList* passedOver = nullptr);

// One running program per library, whatever its settings: the program holds locks on each
// folder of its library for as long as it runs. A folder is named twice: by its identity (its
// device, its inode number and the time it was made), which every path that reaches it shares (a
// link, another spelling, a bind mount, the folder moved on its disk), and by its path with the
// links resolved, which a folder put in its place shares (the library moved aside and a copy of
// it restored under the same path while the program runs: the program works on paths, so it
// would work on the copy). Each name is locked twice on this computer, and neither lock is a file
// of the library, so they hold nothing open on its disk, which can then be ejected (unmounted)
// while the program runs:
// - a name in the system's abstract socket namespace, which needs no file anywhere but belongs to
//   one network namespace;
// - a lock (flock) on an empty file named after it in the system's folder of lock files
//   (/run/lock, or /tmp where that is not open to every user), which every network namespace of
//   the computer shares (a program in a sandbox with a network of its own is kept off all the
//   same); removed when the program ends (RemoveHeldLockFiles), and left by a killed one for the
//   next program on the folder.
// A folder on a network file system (NFS, SMB and the like), which two computers may share, gets
// a third lock, which the server shares with every computer: a lock (fcntl) on a hidden file in
// the folder itself, ".tarvo2007.lock", held open while the program runs (a network share is not
// ejected). So nothing shows in the folders of a local library or is carried along by a copy or a
// backup, a local library that cannot be written is locked all the same, and no lock file in it
// can be deleted or replaced under a running program; the system ends every lock with the process
// however it ends (a kill, a crash), so a program that is gone never keeps the next one off; and
// two programs that start at the same instant cannot both take a library.
//
// Not seen: a program in a sandbox that shares neither the network namespace nor the folder of
// lock files (a container given the library's folders), or on another computer reaching a local
// library through anything but a network file system with locks (sshfs and other user-space file
// systems keep their locks on one computer).

// What HoldFolderLocks did.
struct FolderLocks {
  // The first folder another running program holds, in which case none of the folders was taken;
  // empty when this process holds them all now.
  QString heldElsewhere;
  // That program was met only by the lock the network share keeps, none of this computer's: it
  // runs on another computer (or in a sandbox of this one that shares nothing of it).
  bool heldOnAnotherComputer = false;
  // Each lock the system would not make, as "folder - reason (the lock)".
  QStringList passedOver;
  // The folders for which a second program is not kept off at all, as "folder - reason": none of
  // the locks on this computer could be taken, or, on a network share this program can write, the
  // lock the server shares could not (another computer is not kept off then).
  QStringList unguarded;
};

// Takes the locks on `folders` and holds them until the process ends (a process made from this
// one by exec does not hold them). Whatever two processes ask, they take their locks in one order
// (by the names above, this computer's first), so that of two starts over the same folders at the
// same instant one wins. A folder that cannot be looked at (missing, not a folder) is passed over.
// A lock the system refuses to make (no sockets in a sandbox, no room for a lock file, a share
// without locks) is passed over, and named in `passedOver`.
FolderLocks HoldFolderLocks(const QStringList& folders);

// The process that holds one of the locks HoldFolderLocks takes on `folder`, as the system's
// tables of locks and sockets name it; 0 when none can be told (no such lock, a program on another
// computer, or in a sandbox with processes of its own).
long long FolderLockHolderProcess(const QString& folder);

// Removes the lock files in the folder of lock files that this process holds, each while it
// still holds its lock and its name still leads to it; the locks themselves end with the
// process. For the end of the program, once nothing more is written to the library: a program
// waiting with a removed file open locks a file that has no name any more, and asks again, so
// two programs never both hold a folder. Nothing in a process made from this one by fork.
void RemoveHeldLockFiles();

// The lock files in the folder of lock files that name `folder` (by its identity and by its
// path), whether or not they exist; empty when it is no folder.
QStringList FolderLockFiles(const QString& folder);

// For tests: the steps HoldFolderLocks makes, reported to the hook below.
enum class FolderLockStep {
  Asking,        // about to ask for a lock of `folder`
  LockFileOpen,  // a lock file of `folder` is open, not yet locked
  Refused,       // a lock of `folder` is held by another program; those taken are not yet given back
};

// For tests: calls `hook` at each step HoldFolderLocks makes, on the thread that makes it, so that
// a test can hold a start between two of its locks; an empty function takes it away.
void SetFolderLockStepHook(std::function<void(FolderLockStep, const QString& folder)> hook);

// For tests, which cannot mount a network share: folders inside `folder` (an absolute path with no
// link in it) are locked as folders of a network file system are; empty takes it back.
void TreatAsNetworkShare(const QString& folder);

}  // namespace tarvo
