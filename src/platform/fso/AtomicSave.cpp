#include "platform/fso/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/fso/DurableBatch.h"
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

// The file a whole-file save of `path` writes, after the checks every save makes first.
QString checkedSaveTarget(const QString& path, const QString& source) {
  const QString target = ResolvePath(path);
  const QFileInfo info(target);
  if (target.isEmpty() || info.fileName().isEmpty()) raiseFsError(vbErrPathNotFound, source, path);
  if (!info.dir().exists()) raiseFsError(vbErrPathNotFound, source, info.path());
  if (info.isDir()) raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("a folder"));

  // A read-only file is not replaced, even where the folder would allow the rename.
  if (info.exists() && !info.permission(QFileDevice::WriteOwner))
    raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("read-only"));
  return target;
}

// The save of a batch (DurableBatch): the same checks as a save alone and the same temporary file
// renamed into place as QSaveFile makes, with the same permissions (an existing file's own, else
// what a new file gets), but no flush to the disk; the batch flushes once at its end. A link is
// followed, so the file it names is replaced and the link stays.
//
// A batch may save thousands of files, so each save makes only the calls it needs: one lstat of
// the file (its existence, kind, permissions and file system), then open, fchmod, write, close and
// rename of the temporary file; the folder is only looked at when the file is missing.
void saveBytesInBatch(const QString& path, const QByteArray& bytes, const QString& source,
                      DurableBatch& batch) {
  if (path.isEmpty() || path.endsWith(u'/')) raiseFsError(vbErrPathNotFound, source, path);
  QString real = path;
  QByteArray real8 = QFile::encodeName(real);
  struct stat existing {};
  bool exists = ::lstat(real8.constData(), &existing) == 0;
  if (!exists) {
    // Found letter case aside, as every path of the program is.
    real = ResolvePath(path);
    real8 = QFile::encodeName(real);
    exists = real != path && ::lstat(real8.constData(), &existing) == 0;
  }
  if (exists && S_ISLNK(existing.st_mode)) {
    QFileInfo link(real);
    for (int depth = 0; depth < 128 && link.isSymLink(); ++depth)
      link.setFile(link.symLinkTarget());
    if (!link.isSymLink()) real = link.filePath();
    real8 = QFile::encodeName(real);
    exists = ::stat(real8.constData(), &existing) == 0;
  }
  const qsizetype slash = real8.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : real8.left(std::max<qsizetype>(1, slash));
  const QByteArray name = slash < 0 ? real8 : real8.mid(slash + 1);
  if (exists && S_ISDIR(existing.st_mode))
    raiseFsError(vbErrPermissionDenied, source, real, QStringLiteral("a folder"));
  // A read-only file is not replaced, even where the folder would allow the rename.
  if (exists && (existing.st_mode & S_IWUSR) == 0)
    raiseFsError(vbErrPermissionDenied, source, real, QStringLiteral("read-only"));

  int fd = -1;
  QByteArray temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + name + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    if (!temp.isEmpty()) ::unlink(temp.constData());
    raiseFsError(fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound),
                 source, real, QString::fromLocal8Bit(std::strerror(err)));
  };
  if (fd < 0) {
    const int err = errno;
    temp.clear();
    // No folder to make the temporary file in: the folder is what is missing.
    if (err == ENOENT || err == ENOTDIR)
      raiseFsError(vbErrPathNotFound, source, QFile::decodeName(folder));
    fail(err);
  }
  dev_t device = existing.st_dev;
  if (exists && ::fchmod(fd, existing.st_mode & 0777) != 0) fail(errno);
  if (!exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) fail(errno);
    device = made.st_dev;
  }
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += n;
  }
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temp.constData(), real8.constData()) != 0) fail(errno);
  batch.addWritten(device, folder);
}

}  // namespace

void SaveAtomic(const QString& path, const std::function<bool(QSaveFile&)>& write,
                const QString& source) {
  const QString target = checkedSaveTarget(path, source);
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
  if (DurableBatch* batch = DurableBatch::current()) {
    saveBytesInBatch(path, bytes, source, *batch);
    return;
  }
  SaveAtomic(
      path, [&bytes](QSaveFile& file) { return WriteAll(file, bytes); }, source);
}

}  // namespace tarvo
