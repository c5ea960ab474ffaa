#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvo {

// Copies a music file without ever leaving a partial file behind: the bytes go to a temporary file
// beside the destination, the copy's size is compared with the source's, and only then is the
// temporary file renamed to the destination. A failure anywhere (a full disk, a source that
// vanished or changed size, a folder that cannot be written) removes the temporary file and
// leaves the destination (and the source) as they were.
//
// The source is named by the bytes of its path, so files whose names are not valid UTF-8 can be
// copied; the destination is looked up as every path of the program is (ResolvePath: exact
// spelling, then case-insensitively).
//
// Without `replace` an existing destination (in any case spelling) is refused with error 58 and
// never overwritten, also when it appears while the copy runs. With `replace` the finished copy is
// renamed over the existing file, so a failed replacement keeps the old file; the replaced file
// keeps its spelling. Returns the path written.
//
// Outside a DurableBatch the copy and its new name are on the disk when this returns, so the
// caller may delete the source then. Inside one the batch's end flushes every copy at once: a
// caller that deletes sources commits the batch first.
//
// Errors are VbError: 53 source missing, 76 destination folder missing, 58 destination exists,
// 70 permission denied, 61 disk full, 75 the copy's size differs from the source's or another
// failure.
QString CopyFileVerified(const QByteArray& nativeSource, const QString& destination,
                         bool replace = false);
QString CopyFileVerified(const QString& source, const QString& destination, bool replace = false);

// Moves a file by renaming it to `destination`, when both are on one file system: nothing is
// copied, and at every moment the file is under one of its two names. Without `replace` an
// existing destination (in any case spelling) is refused with error 58 and never overwritten; with
// `replace` it is replaced at once, keeping its spelling. Returns the path written, or nothing
// when the file has to be copied instead (another file system, a symbolic link, a file with
// another name elsewhere, a rename the folders refuse), the source then untouched. Errors: 53 the
// source missing, 58 the destination exists, 70 the destination is a folder or the source itself.
std::optional<QString> MoveFileWithin(const QString& source, const QString& destination,
                                      bool replace = false);

}  // namespace tarvo
