/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target, and
 * separately flushes a whole file system. A save checks the target first, then creates, fills and
 * closes the temporary file, so the target itself changes only at the final rename. Errors after
 * creation remove the temporary file and are raised with a number derived from errno. A caller
 * that needs the saves durable must flush after the last of them.
 */
#include "platform/fso/BatchSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

int errnoNumber(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return vbErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return vbErrPermissionDenied;
    default:
      return vbErrPathFileAccess;
  }
}

QString reasonOf(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

void SaveBytesAtomicUnsynced(const QString& path, const QByteArray& bytes, const QString& source) {
  const QString target = ResolvePath(path);
  const QFileInfo info(target);
  if (target.isEmpty() || info.fileName().isEmpty()) raiseFsError(vbErrPathNotFound, source, path);
  if (!info.dir().exists()) raiseFsError(vbErrPathNotFound, source, info.path());
  if (info.isDir()) raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("a folder"));
  // A read-only file is not replaced, even where the folder would allow the rename.
  if (info.exists() && !info.permission(QFileDevice::WriteOwner))
    raiseFsError(vbErrPermissionDenied, source, target, QStringLiteral("read-only"));

  const QByteArray finalName = QFile::encodeName(target);
  struct stat old {};
  const bool replacing = ::stat(finalName.constData(), &old) == 0;

  // A fresh hidden name beside the file, created exclusively.
  const QByteArray folder = QFile::encodeName(info.path());
  const QByteArray base = QFile::encodeName(info.fileName());
  QByteArray temp;
  int fd = -1;
  // Only a name already taken earns another random one, up to 100 tries; another error, such as
  // EACCES, ends the loop with errno intact for the report below.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + base + "." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    raiseFsError(errnoNumber(err), source, target, reasonOf(err));
  }
  // Takes the error by value, so close and unlink cannot change what is raised.
  const auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.constData());
    raiseFsError(errnoNumber(err), source, target, reasonOf(err));
  };
  // Set through the descriptor, so the umask does not apply; the mask drops the file type bits,
  // e.g. 0100644 becomes 0644.
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
  qsizetype done = 0;
  while (done < bytes.size()) {
    // A write may be short: if 4 of 10 bytes go out, the next call starts at offset 4 with 6 left.
    // Empty input skips the loop.
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(ENOSPC);
    done += n;
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.constData());
    raiseFsError(errnoNumber(err), source, target, reasonOf(err));
  }
  if (::rename(temp.constData(), finalName.constData()) != 0) {
    const int err = errno;
    ::unlink(temp.constData());
    raiseFsError(errnoNumber(err), source, target, reasonOf(err));
  }
}

void SyncFileSystem(const QString& path, const QString& source) {
  const QString resolved = ResolvePath(path);
  const QByteArray name = QFile::encodeName(resolved);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    raiseFsError(err == ENOENT ? vbErrPathNotFound : vbErrPathFileAccess, source, resolved,
                 reasonOf(err));
  }
  const int rc = ::syncfs(fd);
  // Kept before close can overwrite it; it has meaning only when rc is not 0.
  const int err = errno;
  ::close(fd);
  if (rc != 0) raiseFsError(vbErrPathFileAccess, source, resolved, reasonOf(err));
}

}  // namespace tarvo
