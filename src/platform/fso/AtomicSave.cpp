#include "platform/fso/AtomicSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// The run-time error number for a failed save, from the file's error and its text (Qt keeps the
// system's reason only as text).
int saveErrorNumber(const QSaveFile& file) {
  const QString reason = file.errorString();
  auto says = [&reason](int err) {
    return reason.contains(QString::fromLocal8Bit(std::strerror(err)), Qt::CaseInsensitive);
  };
  if (file.error() == QFileDevice::ResourceError || says(ENOSPC) || says(EDQUOT) || says(EFBIG) ||
      reason.contains(QLatin1String("No space left"), Qt::CaseInsensitive))
    return vbErrDiskFull;
  if (file.error() == QFileDevice::PermissionsError || says(EACCES) || says(EPERM) || says(EROFS) ||
      reason.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
    return vbErrPermissionDenied;
  return vbErrPathFileAccess;
}

}  // namespace

void SaveAtomic(const QString& path, const std::function<bool(QSaveFile&)>& write,
                const QString& source) {
  const QString target = ResolvePath(path);
  const QFileInfo info(target);
  if (target.isEmpty() || info.fileName().isEmpty()) raiseFsError(vbErrPathNotFound, source, path);
  if (!info.dir().exists()) raiseFsError(vbErrPathNotFound, source, info.path());
  if (info.isDir()) raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("a folder"));

  // A read-only file is not replaced, even where the folder would allow the rename.
  if (info.exists() && !info.permission(QFileDevice::WriteOwner))
    raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("read-only"));

  QSaveFile file(target);
  // Never fall back to writing the old file in place: that would lose it on a failure.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    raiseFsError(saveErrorNumber(file), source, target, file.errorString());
  }
  bool produced = false;
  try {
    produced = write(file);
  } catch (...) {
    file.cancelWriting();
    throw;
  }
  if (!produced || file.error() != QFileDevice::NoError) {
    const int number =
        file.error() != QFileDevice::NoError ? saveErrorNumber(file) : vbErrPathFileAccess;
    const QString reason = file.errorString();
    file.cancelWriting();
    raiseFsError(number, source, target, reason);
  }
  if (!file.commit()) raiseFsError(saveErrorNumber(file), source, target, file.errorString());
}

bool WriteAll(QSaveFile& file, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

void SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source) {
  SaveAtomic(
      path, [&bytes](QSaveFile& file) { return WriteAll(file, bytes); }, source);
}

}  // namespace tarvo
