#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarvo {

// The new content of a save under way, written to its temporary file. Nothing is buffered: every
// write goes to the system at once, so a full disk is met by the write that needs the room.
class SaveStream {
 public:
  // Writes all bytes, going on after a short write. False when they could not all be written;
  // the system's reason is then kept and the save fails with it.
  bool write(const char* data, qsizetype size);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

  int error() const { return error_; }

 private:
  friend struct SaveStreamAccess;
  explicit SaveStream(int fd, QByteArray* kept = nullptr) : fd_(fd), kept_(kept) {}
  int fd_;
  QByteArray* kept_;  // the content kept in memory, for a save handed to the writer
  int error_ = 0;
};

// Writes a whole file atomically: the content goes to a temporary file in the same folder, which
// replaces the old file by a rename only once every write, the flush to the disk and the close
// have succeeded. When anything fails the old file stays as it was, byte for byte, and a VbError
// names the file and the system's reason: 76 when the folder is missing, 70 when the folder cannot
// be written or the file is read-only, 61 when the disk (or the allowed file size) is full, 75
// otherwise. `source` names the caller in the error ("TextFile:WriteLines").
//
// `write` receives the new content's stream and returns false when it could not produce the
// content (it may also throw); the old file is then kept.
//
// Outside a batch the save is done when the file's bytes and its new name are on the disk: the
// folder is flushed after the rename (a save confirmed just before a power cut never comes back as
// the file's previous version). Should that flush fail, the error is raised although the file
// already holds the new content.
//
// Inside a DurableBatch the file is still written and checked the same way, but the flush to the
// disk (the file's and its folder's) is left to the batch's end.
//
// A save of the file that queued saves or jobs (platform/fso/QueuedSave.h) still change, asked
// for on the event loop's thread outside a batch, does not wait for them: the content is made now
// and handed to the writer behind them (QueueSave), every reader reads it from then on, and a
// failure is said when the writer meets it (SetQueuedSaveFailedReport); the call returns true.
// Otherwise a background writer's rewrite of the file still to run is waited for first (the save
// is later than it). On the event loop's thread that wait runs the event loop, and what runs
// meanwhile may save the same file again: that save, asked for later, then stands, and this one
// writes nothing over it and returns false (the later save has returned, so it is on the disk, or
// in the batch this save is in). True: the file holds what `write` produced (or will, once the
// saves queued before it have run).
bool SaveAtomic(const QString& path, const std::function<bool(SaveStream&)>& write,
                const QString& source);

// The same for a ready byte array.
bool SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source);

// The same for a path that must name the file itself (a journal's step): the path is taken as
// given, no other letter case of it is looked for, and a link there is refused (VbError 70), never
// followed.
void SaveBytesAtomicExactly(const QString& path, const QByteArray& bytes, const QString& source);

// Flushes a folder (its path in the system's encoding) to the disk, so that the names just given in
// it stand after a power cut: 0, or the system's error number. A folder that cannot be opened for
// it, or a file system that does not flush folders apart from their files, counts as done.
int SyncFolder(const QByteArray& folder);

// True for the name of a temporary file that a write of the program makes and renames into place
// (SaveAtomic's ".<name>.<hex>.tmp", CopyFileVerified's ".tarvo-copy-<hex>.tmp", and the MP3 file
// a conversion to MP3 writes before it takes its name, ".<name>.mp3.part"): one that is still
// there after the program ended is a leftover of a write cut short, which holds nothing that the
// file it was for does not hold or did not hold before.
bool IsLeftoverTemporaryName(QByteArrayView name);

// The name SaveAtomic's temporary file for the file `name` gets: ".", the name (its first 241
// bytes when it is longer), ".", up to eight hexadecimal digits and ".tmp". For writers that make
// their temporary files themselves.
QByteArray TemporaryNameFor(const QByteArray& name);

// Removes the leftover temporary files (IsLeftoverTemporaryName, regular files only) in `folder`
// and in its subfolders down to `depth` levels below it (0: the folder alone); links are not
// followed. With `onlyFor`, only SaveAtomic's leftovers of the file of that name go (for a folder
// other programs write in too). For the start of the program, before anything of it writes: a file
// removed may not be being written. Returns the paths removed; a folder that cannot be read, or a
// file that cannot be removed, is passed by.
QStringList RemoveLeftoverTemporaryFiles(const QString& folder, int depth,
                                         const QString& onlyFor = QString());

}  // namespace tarvo
