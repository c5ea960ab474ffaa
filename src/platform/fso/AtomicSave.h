#pragma once

#include <QByteArray>
#include <QString>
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
  explicit SaveStream(int fd) : fd_(fd) {}
  int fd_;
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
// Inside a DurableBatch the file is still written and checked the same way, but the flush to the
// disk is left to the batch's end.
void SaveAtomic(const QString& path, const std::function<bool(SaveStream&)>& write,
                const QString& source);

// The same for a ready byte array.
void SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source);

}  // namespace tarvo
