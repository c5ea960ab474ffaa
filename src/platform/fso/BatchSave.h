#pragma once

// Atomic saves of many files with one sync for the whole batch. A save on its own (SaveAtomic)
// makes its file durable before it returns, one disk flush per file; a batch of thousands of small
// files would wait on thousands of flushes. Here each file is still written to a temporary file
// in its folder and renamed over the old one (a crash leaves the old file or the new one, never a
// mix), and SyncFileSystem then flushes everything written, renames and deletes included, at once.

#include <QByteArray>
#include <QString>

namespace tarvo {

// Writes a whole file atomically, as SaveBytesAtomic does, but without flushing it to the disk:
// the caller ends the batch with SyncFileSystem. The temporary file is a hidden name in the same
// folder ("." first), so no listing shows one a crash left behind. An existing file's permissions
// carry over; a new file gets the usual ones (0666 less the umask). Raises VbError as
// SaveBytesAtomic does (76 missing folder, 70 read-only or not writable, 61 full, 75 otherwise);
// the old file then stays.
void SaveBytesAtomicUnsynced(const QString& path, const QByteArray& bytes, const QString& source);

// Flushes every change of the file system that holds `path` (a file or folder) to its disk: the
// end of a batch. Raises VbError 75 when the system reports a failure.
void SyncFileSystem(const QString& path, const QString& source);

}  // namespace tarvo
