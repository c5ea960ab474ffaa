#pragma once

// Whether a file changed on the disk since a window read it. A window that saves a file it showed
// (a track's information, a reference's note) has its save made only where the disk still holds
// exactly what the window read, byte for byte: what another program wrote meanwhile (a second
// copy of this one that the program lock could not see, on another computer or in another
// namespace), and what this program itself wrote there since from another window or on its own
// (a measured length), is not written over without the user's say. No time or size stands in
// for the bytes: another writer may write other bytes of the same size in place and set the
// file's times back.
//
// The comparison is made by the writer of the save just before it writes (RequireUnchangedSince,
// as the check of QueueSave), after every save of the file handed in before: the program's own
// queued saves are on the disk by then, and a window that read one of them back while it was
// queued read the bytes it leaves there. When such a save failed, the file still holds what that
// save's own check found, and a window that read the failed save's bytes finds that file what
// it read (RunCheckedSave): the edits of a save the disk refused are saved by the next save made
// from them.

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "platform/vb/VbError.h"

namespace tarvo {

// A file as a reader found it.
struct FileContent {
  enum class State { Missing, Unreadable, Bytes };
  State state = State::Missing;
  QByteArray bytes;  // the file's bytes (Bytes)
  QString reason;    // why it could not be read (Unreadable)

  static FileContent missing() { return {}; }
  static FileContent of(const QByteArray& bytes) { return {State::Bytes, bytes, {}}; }
  static FileContent unreadable(const QString& reason) { return {State::Unreadable, {}, reason}; }
  bool isMissing() const { return state == State::Missing; }
  bool isBytes() const { return state == State::Bytes; }
  // Both missing, both unreadable, or the same bytes.
  bool sameAs(const FileContent& other) const {
    return state == other.state && (state != State::Bytes || bytes == other.bytes);
  }
};

// The file as it is on the disk now, looked up as the file layer looks names up (the exact
// spelling, then letter case aside). A save of it still queued is not read in its place: this is
// for the writer, which makes those saves in order.
FileContent ReadDiskContent(const QString& path);

// What a check raises when the file on the disk is not what its window read: the save is not made
// and the file keeps what the other writer put there. Number 75; the description names the file
// (and, for a file that can no longer be read, the reason).
class ChangedOnDiskError : public VbError {
 public:
  // `ownWrite`: the file found is one this process wrote (IsOwnVersion), from another window or
  // on its own, so the description does not blame another program.
  ChangedOnDiskError(const QString& source, const QString& path, FileContent found,
                     bool ownWrite = false);
  const QString& path() const { return path_; }
  // What the disk held when the check was made.
  const FileContent& found() const { return found_; }
  // True when that is a file this process wrote (from another window, or on its own).
  bool ownWrite() const { return ownWrite_; }

 private:
  QString path_;
  FileContent found_;
  bool ownWrite_ = false;
};

// What the disk held when a save met a change made elsewhere: the content ChangedOnDiskError
// found, when `error` is one; nullopt for any other error.
std::optional<FileContent> FoundChangedOnDisk(std::exception_ptr error);
// True when `error` is a ChangedOnDiskError whose file this process wrote (from another window,
// or on its own): what a window says then names no other program.
bool ChangedByThisProgram(std::exception_ptr error);
// Who wrote the file a save met changed, as a window says it: "this program wrote it again
// meanwhile" or "another program, or another copy of this one, wrote it".
QString ChangedOnDiskWriter(bool ownWrite);

// The check before a save of a file its window read as `read`, on the writer: returns what the
// disk holds when it is exactly what the window read (the same bytes; or, for a window that read
// the bytes of a queued save that then failed, the very file that save's check let pass, still
// there byte for byte), or no file at all (a file written anew writes over nothing); raises
// ChangedOnDiskError otherwise.
FileContent RequireUnchangedSince(const QString& path, const FileContent& read,
                                  const QString& source);

// A queued save's work on the writer (QueueSave): `check` runs, then `save`, which writes
// `bytes` to `path`. When the check was a RequireUnchangedSince that let the disk's file pass and
// the save then fails, the file keeps what the check found, and a later check of a window that
// read `bytes` (the save's content, read back while it was queued) finds that content what it
// read. A save that is made forgets what failed saves of the file left.
void RunCheckedSave(const QString& path, const QByteArray& bytes,
                    const std::function<void()>& check, const std::function<void()>& save);

// True when the file at `path` (links followed) is one this process wrote by an atomic save, or
// accepted (AcceptOwnVersion), and nothing has changed it since: the same file (device and
// inode), size, time of its last change of content, and time of its last change of any kind (its
// status change time, with its nanoseconds, which no program can set back: a write in place gives
// the file a new one whatever times the writer sets). A write made within the file system's clock
// tick of this process's own may share that time; the checks before a save compare the bytes.
bool IsOwnVersion(const QString& path);
// Counts the file now at `path` as this process's own version.
void AcceptOwnVersion(const QString& path);
// For the atomic save: the file it wrote (its status taken once it holds its name: the rename
// changes its status change time) now holds its name, replacing the file of status `replaced`
// (nullptr when there was none).
void NoteSavedVersion(const struct stat& written, const struct stat* replaced);

}  // namespace tarvo
