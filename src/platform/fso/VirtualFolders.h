#pragma once

// The system's virtual file systems: the kernel's own (proc, sysfs, devpts, cgroup, debugfs, ...)
// and the run-time folders /proc, /sys, /dev and /run. They hold no music, only thousands of
// folders, many of which cannot be read even by the superuser, and loops through the processes'
// views of the tree; a walk through the folders of a drive never enters them.

#include <QByteArray>
#include <QString>

namespace tarvo {

// True for a folder no folder walk enters: /proc, /sys, /dev and /run and everything below them,
// except a volume of a real file system mounted there (some systems mount removable drives under
// /run/media), and any folder of a kernel file system wherever it is mounted (a chroot's proc).
// The folder is made absolute with its links resolved; a folder that does not exist is judged by
// its path alone.
bool IsVirtualSystemFolder(const QByteArray& nativePath);

// The rule itself, for an absolute path with its links resolved on a file system of the given
// type (the f_type of statfs); `mountedApart`: the folder lies on another volume than the system
// folder (/proc, /sys, /dev or /run) it is under.
bool IsVirtualFileSystem(const QString& resolvedPath, unsigned long fileSystemType,
                         bool mountedApart);

}  // namespace tarvo
