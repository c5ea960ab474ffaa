#pragma once

// Whether a file changed on the disk since a window read it. A window that saves a file it showed
// (a track's information, a reference's note) has its save made only where the disk still holds
// what the window read, or a version this process itself wrote or accepted there: what another
// program wrote meanwhile (a second copy of this one that the program lock could not see, on
// another computer or in another namespace) is not written over without the user's say.
//
// The comparison is made by the writer of the save just before it writes (RequireUnchangedSince,
// as the check of QueueSave), after every save of the file handed in before: the program's own
// queued saves are on the disk by then, so they are never taken for a change from elsewhere.

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <exception>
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
  ChangedOnDiskError(const QString& source, const QString& path, FileContent found);
  const QString& path() const { return path_; }
  // What the disk held when the check was made.
  const FileContent& found() const { return found_; }

 private:
  QString path_;
  FileContent found_;
};

// What the disk held when a save met a change made elsewhere: the content ChangedOnDiskError
// found, when `error` is one; nullopt for any other error.
std::optional<FileContent> FoundChangedOnDisk(std::exception_ptr error);

// The check before a save of a file its window read as `read`, on the writer: returns what the
// disk holds when it is what the window read, a version this process wrote or accepted there
// (IsOwnVersion), or no file at all (a file written anew writes over nothing); raises
// ChangedOnDiskError otherwise. The version it lets pass is accepted from then on: a later save
// based on this one's queued bytes still finds it its own when this save fails.
FileContent RequireUnchangedSince(const QString& path, const FileContent& read,
                                  const QString& source);

// True when the file at `path` (links followed) is one this process wrote by an atomic save, or
// accepted (AcceptOwnVersion), and nothing has changed it since: the same file, size and time of
// its last change of content.
bool IsOwnVersion(const QString& path);
// Counts the file now at `path` as this process's own version.
void AcceptOwnVersion(const QString& path);
// For the atomic save: the file it wrote (its status taken once the content was flushed) now
// holds its name, replacing the file of status `replaced` (nullptr when there was none).
void NoteSavedVersion(const struct stat& written, const struct stat* replaced);

}  // namespace tarvo
