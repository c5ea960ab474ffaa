#include "platform/fso/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"

namespace tarvo {

struct SaveStreamAccess {
  static SaveStream open(int fd) { return SaveStream(fd); }
};

bool SaveStream::write(const char* data, qsizetype size) {
  if (error_ != 0) return false;
  if (saveWriteAll(fd_, data, size_t(size))) return true;
  error_ = errno;
  return false;
}

namespace {

// A save: the content goes to a temporary file beside the file, with the permissions the file
// has (or those a new file gets), and is renamed over it. The temporary file is written without a
// buffer, and every result is checked (each write, the flush to the disk and the close) before
// the rename, so a failure leaves the old file as it was; the temporary file is then removed. A
// link is followed, so the file it names is replaced and the link stays.
//
// In a batch (DurableBatch) the flush is left to the batch's end. A batch may save thousands of
// files, so each save makes only the calls it needs: one lstat of the file (its existence, kind,
// permissions and file system), then open, fchmod, write, close and rename of the temporary file;
// the folder is only looked at when the file is missing.
void saveFile(const QString& path, const std::function<bool(SaveStream&)>& produce,
              const QString& source, DurableBatch* batch) {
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
  const auto removeTemp = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.isEmpty()) ::unlink(temp.constData());
  };
  auto fail = [&](int err) {
    removeTemp();
    const int number =
        fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound);
    raiseFsError(
        number, source, real, fsReason(number, err),
        exists ? QStringLiteral("the file is kept as it was") : QStringLiteral("no file was made"));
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
  SaveStream stream = SaveStreamAccess::open(fd);
  bool produced = false;
  try {
    produced = produce(stream);
  } catch (...) {
    removeTemp();
    throw;
  }
  if (stream.error() != 0) fail(stream.error());
  if (!produced) {
    removeTemp();
    raiseFsError(vbErrPathFileAccess, source, real);
  }
  if (!batch && saveSync(fd) != 0) fail(errno);
  const int closed = saveClose(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temp.constData(), real8.constData()) != 0) fail(errno);
  if (batch) batch->addWritten(device, folder);
}

}  // namespace

void SaveAtomic(const QString& path, const std::function<bool(SaveStream&)>& write,
                const QString& source) {
  saveFile(path, write, source, DurableBatch::current());
}

void SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source) {
  saveFile(
      path, [&bytes](SaveStream& out) { return out.write(bytes); }, source,
      DurableBatch::current());
}

}  // namespace tarvo
