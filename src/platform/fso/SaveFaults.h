#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace tarvo {

// The system calls through which saves and appends put their bytes on the disk, with a seam that
// lets a test make one of them fail as a full disk does, without filling a disk.

// A step of a save or an append.
enum class SaveStep {
  Write,       // a write takes nothing
  ShortWrite,  // a write takes half of what it is given and the next one fails
  Sync,        // the flush of the file (or of a batch's file system) to the disk
  Close,       // the close of the written file
  // The rename that refuses to replace (RenameNoReplace's first try).
  NoReplaceRename,
};

// The next time a save or an append of this process reaches `step`, after `skip` times that pass,
// it fails with the system error `error`. One step at a time; a new call replaces one that has
// not happened yet.
void FailNextSaveStep(SaveStep step, int error = ENOSPC, int skip = 0);

// As FailNextSaveStep, for the next save or append of a file inside `folder` (an absolute path
// with no link in it) only: the program's other writers (the settings, the logs), which may reach
// the step first on their own threads, pass.
void FailNextSaveStepIn(const std::string& folder, SaveStep step, int error = ENOSPC);

// Takes back a failure (or a kill) asked for that has not happened yet.
void ClearSaveFault();

// From now on the steps of the calling thread meet only a failure (or a kill) asked for their
// folder (FailNextSaveStepIn), not one asked for every save (FailNextSaveStep, KillAtSaveStep):
// for a writer thread of its own that writes whenever the disk lets it (the error log's), whose
// steps would otherwise take, at a moment no test can tell, the fault meant for the save the test
// is about.
void KeepThreadFromUnscopedSaveFaults();

// The next time a save or an append of this process reaches `step`, after `skip` times that
// pass, the process kills itself with SIGKILL before the step is made, as a kill from outside at
// that moment would: nothing after it runs, no buffer is flushed and no destructor runs. For a
// test's child process; replaces a failure asked for, as FailNextSaveStep does.
void KillAtSaveStep(SaveStep step, int skip = 0);

// Every flush to the disk (of a file or of a batch's file system) of this process first waits
// `ms` milliseconds, as on a slow disk (a USB stick, a disk busy with other work); 0 takes the
// wait away. For benchmarks and tests of what a slow disk does to the program.
void SetSaveSyncDelay(int ms);

// Every flush to the disk of this process first runs `hold` on the thread that flushes, as a
// disk that takes as long as a test decides; an empty function takes it away. For tests of what
// the program does while it waits for a flush.
void SetSaveSyncHold(std::function<void()> hold);

// The flushes to the disk (of a file, a folder or a batch's file system) this process has made
// through the calls below since it started. For tests and benchmarks that count what an action
// costs on a slow disk.
long SaveSyncsMade();

// The writes, flushes and closes of this process's saves and appends (the calls below) that have
// returned, done or failed, since it started: a count that stands still while the disk does not
// answer. For what waits for the disk and says whether it still answers.
long DiskAnswers();

// Every reading of a drive's free space in this process gives `bytes`, as a disk that holds
// exactly that much room would, whatever other programs write meanwhile; a negative value gives
// the disks' own readings back. For tests of what needs room and what a nearly full disk refuses.
void SetFreeSpaceReported(long long bytes);

// The free space SetFreeSpaceReported asked for, or -1 for the disks' own readings.
long long FreeSpaceReported();

// write(2), fdatasync(2), syncfs(2) and close(2), each failing where FailNextSaveStep says.
ssize_t saveWrite(int fd, const void* data, size_t size);
int saveSync(int fd);
int saveSyncFs(int fd);
int saveClose(int fd);

// Writes all `size` bytes, going on after a short write; false with errno set when it cannot.
bool saveWriteAll(int fd, const char* data, size_t size);

// renameat2(2) with RENAME_NOREPLACE, failing where FailNextSaveStep says (EINVAL there stands for
// a file system that has no such rename).
int saveRenameNoReplace(const char* from, const char* to);

}  // namespace tarvo
