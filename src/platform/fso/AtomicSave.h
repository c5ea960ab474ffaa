#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QSaveFile;

namespace tarvo {

// Writes a whole file atomically: the content goes to a temporary file in the same folder, which
// then replaces the old file by a rename. When anything fails the old file stays as it was and a
// VbError is raised: 76 when the folder is missing, 70 when the folder cannot be written or the
// file is read-only, 61 when the disk (or the allowed file size) is full, 75 otherwise. `source`
// names the caller in the error ("TextFile:WriteLines").
//
// `write` receives the open file and returns false when it could not produce the content (it may
// also throw); the old file is then kept.
void SaveAtomic(const QString& path, const std::function<bool(QSaveFile&)>& write,
                const QString& source);

// Writes all bytes to the file, going on after a short write so that the system's reason for a
// failure (a full disk) is recorded in the file's error. False when not everything was written.
bool WriteAll(QSaveFile& file, const QByteArray& bytes);

// The same for a ready byte array. Inside a DurableBatch the file is still written atomically, but
// the flush to the disk is left to the batch's end.
void SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source);

}  // namespace tarvo
