#include "platform/fso/VerifiedCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSource = QStringLiteral("FileSystemObject:CopyFile");

[[noreturn]] void raiseErrno(int err, int notFound, const QString& path) {
  raiseFsError(std::error_code(err, std::generic_category()), notFound, kSource, path);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The temporary file beside the destination: removed unless it was renamed into place.
struct TempFile {
  QByteArray path;
  bool keep = false;
  ~TempFile() {
    if (!path.isEmpty() && !keep) ::unlink(path.constData());
  }
};

QString displayOf(const QByteArray& native) { return QFile::decodeName(native); }

// A copy or a move comes after the saves and jobs still queued for its source and its
// destination (platform/fso/QueuedSave.h), as every change of the file layer does. It gives the
// caller the path it wrote, which must then hold the file: it waits for them (on the event loop's
// thread as every wait for the writer waits), where the layer's other changes may be handed to
// the writer behind them instead. A writer's own thread waits for nothing.
void waitBehindQueuedSaves(const QString& source, const QString& destination) {
  for (bool again = true; again;) {
    again = WaitForQueuedSavesTouching(source);
    again = WaitForQueuedSavesTouching(destination) || again;
  }
}

// Copies every byte from `in` to `out`; returns 0 or the errno of the failure. The kernel copies
// within the file system where it can; otherwise the bytes go through a buffer.
int copyBytes(int in, int out, qint64* copied) {
  *copied = 0;
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernelCopy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) {
        *copied += n;
        continue;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if ((errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
           errno == EBADF) &&
          *copied == 0) {
        kernelCopy = false;
        buffer.resize(1 << 20);
        continue;
      }
      return errno;
    }
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    *copied += n;
  }
}

// A new, empty temporary file in `folder` (hidden, so no listing shows it meanwhile).
int createTemp(const QByteArray& folder, QByteArray* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray candidate = folder + "/.tarvo-copy-" +
                                 QByteArray::number(QRandomGenerator::global()->generate(), 16) +
                                 ".tmp";
    const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Refuses a destination that is a folder, that exists when it may not be replaced, or that is the
// source itself.
void checkDestination(const QString& target, const QByteArray& targetBytes, const struct stat& from,
                      bool replace) {
  struct stat existing {};
  if (::lstat(targetBytes.constData(), &existing) != 0) return;
  if (S_ISDIR(existing.st_mode))
    raiseFsError(vbErrPermissionDenied, kSource, target, QStringLiteral("a folder"));
  if (!replace) raiseFsError(vbErrFileAlreadyExists, kSource, target);
  if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
    raiseFsError(vbErrPermissionDenied, kSource, target,
                 QStringLiteral("a file cannot be copied onto itself"));
}

}  // namespace

QString CopyFileVerified(const QByteArray& nativeSource, const QString& destination, bool replace) {
  waitBehindQueuedSaves(displayOf(nativeSource), destination);
  Fd in;
  in.fd = ::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) raiseErrno(errno, vbErrFileNotFound, displayOf(nativeSource));
  struct stat from {};
  if (::fstat(in.fd, &from) != 0) raiseErrno(errno, vbErrFileNotFound, displayOf(nativeSource));
  if (!S_ISREG(from.st_mode))
    raiseFsError(vbErrPermissionDenied, kSource, displayOf(nativeSource),
                 QStringLiteral("not a file"));

  const QString target = ResolvePath(destination);
  const QByteArray targetBytes = QFile::encodeName(target);
  const qsizetype slash = targetBytes.lastIndexOf('/');
  const QByteArray folder =
      slash < 0 ? QByteArray(".") : targetBytes.left(std::max<qsizetype>(1, slash));
  checkDestination(target, targetBytes, from, replace);

  TempFile temp;
  Fd out;
  out.fd = createTemp(folder, &temp.path);
  if (out.fd < 0) raiseErrno(errno, vbErrPathNotFound, displayOf(folder));

  qint64 copied = 0;
  if (const int err = copyBytes(in.fd, out.fd, &copied)) raiseErrno(err, vbErrFileNotFound, target);
  // The copy keeps the source's modification time, as every copy of the program does.
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  ::futimens(out.fd, times);
  struct stat written {};
  if (::fstat(out.fd, &written) != 0) raiseErrno(errno, vbErrFileNotFound, target);
  // The copy is on the disk before it takes the destination's name: callers delete the source
  // once it returns. Inside a batch the batch's end flushes it (and its name).
  DurableBatch* batch = DurableBatch::current();
  if (batch)
    batch->addWritten(written.st_dev, folder);
  else if (saveSync(out.fd) != 0)
    raiseErrno(errno, vbErrFileNotFound, target);
  const int closed = saveClose(out.fd);
  out.fd = -1;
  if (closed != 0) raiseErrno(errno, vbErrFileNotFound, target);

  // The source must still be what it was when the copy began, and the copy as long as it.
  struct stat after {};
  const bool sourceSame = ::fstat(in.fd, &after) == 0 && after.st_size == from.st_size;
  if (!sourceSame || written.st_size != from.st_size || copied != from.st_size)
    raiseFsError(vbErrPathFileAccess, kSource, target,
                 QStringLiteral("the copy's size differs from the source's"));

  if (replace) {
    if (::rename(temp.path.constData(), targetBytes.constData()) != 0)
      raiseErrno(errno, vbErrPathNotFound, target);
  } else if (const int err = RenameNoReplace(temp.path, targetBytes)) {
    if (err == EEXIST) raiseFsError(vbErrFileAlreadyExists, kSource, target);
    raiseErrno(err, vbErrPathNotFound, target);
  }
  temp.keep = true;
  // Outside a batch its new name is on the disk too before the source may go.
  if (!batch) {
    if (const int err = SyncFolder(folder)) raiseErrno(err, vbErrFileNotFound, target);
  }
  return target;
}

QString CopyFileVerified(const QString& source, const QString& destination, bool replace) {
  return CopyFileVerified(QFile::encodeName(ResolvePath(source)), destination, replace);
}

std::optional<QString> MoveFileWithin(const QString& source, const QString& destination,
                                      bool replace) {
  waitBehindQueuedSaves(source, destination);
  const QByteArray nativeSource = QFile::encodeName(ResolvePath(source));
  struct stat from {};
  if (::lstat(nativeSource.constData(), &from) != 0)
    raiseErrno(errno, vbErrFileNotFound, displayOf(nativeSource));
  // A symbolic link or a file with another name elsewhere is copied: the destination must be a
  // file of its own.
  if (!S_ISREG(from.st_mode) || from.st_nlink != 1) return std::nullopt;

  const QString target = ResolvePath(destination);
  const QByteArray targetBytes = QFile::encodeName(target);
  checkDestination(target, targetBytes, from, replace);
  const int err =
      replace ? (::rename(nativeSource.constData(), targetBytes.constData()) == 0 ? 0 : errno)
              : RenameNoReplace(nativeSource, targetBytes);
  if (err == 0) return target;
  if (err == EEXIST) raiseFsError(vbErrFileAlreadyExists, kSource, target);
  // Another file system, or a rename the folders do not allow (a utility folder that cannot be
  // written loses no file to a copy): the copy does it, or names what stands in its way.
  return std::nullopt;
}

}  // namespace tarvo
