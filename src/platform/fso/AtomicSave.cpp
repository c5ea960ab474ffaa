#include "platform/fso/AtomicSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/ChangedOnDisk.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"

namespace tarvo {

struct SaveStreamAccess {
  static SaveStream open(int fd) { return SaveStream(fd); }
  static SaveStream keep(QByteArray& content) { return SaveStream(-1, &content); }
};

bool SaveStream::write(const char* data, qsizetype size) {
  if (error_ != 0) return false;
  if (kept_) {
    kept_->append(data, size);
    return true;
  }
  if (saveWriteAll(fd_, data, size_t(size))) return true;
  error_ = errno;
  return false;
}

namespace {

// A save: the content goes to a temporary file beside the file, with the permissions the file
// has (or those a new file gets), and is renamed over it. The temporary file is written without a
// buffer, and every result is checked (each write, the flush to the disk and the close) before
// the rename, so a failure leaves the old file as it was; the temporary file is then removed. A
// link is followed, so the file it names is replaced and the link stays; an `exact` save takes the
// path as given instead (no other letter case is looked for) and refuses a link there.
//
// In a batch (DurableBatch) the flush is left to the batch's end. A batch may save thousands of
// files, so each save makes only the calls it needs: one lstat of the file (its existence, kind,
// permissions and file system), then open, fchmod, write, close and rename of the temporary file;
// the folder is only looked at when the file is missing.
void saveFile(const QString& path, const std::function<bool(SaveStream&)>& produce,
              const QString& source, DurableBatch* batch, bool exact = false) {
  if (path.isEmpty() || path.endsWith(u'/')) raiseFsError(vbErrPathNotFound, source, path);
  QString real = path;
  QByteArray real8 = QFile::encodeName(real);
  struct stat existing {};
  bool exists = ::lstat(real8.constData(), &existing) == 0;
  if (exact && exists && S_ISLNK(existing.st_mode))
    raiseFsError(vbErrPermissionDenied, source, real, QStringLiteral("a link"));
  if (!exists && !exact) {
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
    temp = folder + '/' + TemporaryNameFor(name);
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
  // The new file as this process leaves it: a check before a later save tells it from a file
  // another program wrote (platform/fso/ChangedOnDisk.h).
  struct stat written {};
  const bool known = ::fstat(fd, &written) == 0;
  const int closed = saveClose(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temp.constData(), real8.constData()) != 0) fail(errno);
  // The rename gives the file a new status change time: its status is taken again under its
  // name, where it is the file written (the same inode, size and time of its content).
  struct stat named {};
  if (known && ::stat(real8.constData(), &named) == 0 && named.st_dev == written.st_dev &&
      named.st_ino == written.st_ino && named.st_size == written.st_size &&
      named.st_mtim.tv_sec == written.st_mtim.tv_sec &&
      named.st_mtim.tv_nsec == written.st_mtim.tv_nsec)
    NoteSavedVersion(named, exists ? &existing : nullptr);
  if (batch) {
    batch->addWritten(device, folder);
    return;
  }
  // The new name on the disk too; the temporary name is gone, the file holds the new content.
  if (const int err = SyncFolder(folder)) {
    raiseFsError(fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound),
                 source, real,
                 QStringLiteral("the disk did not confirm the save: ") +
                     QString::fromLocal8Bit(std::strerror(err)));
  }
}

}  // namespace

int SyncFolder(const QByteArray& folder) {
  const int fd =
      ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = saveSync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // EINVAL, EROFS and ENOTSUP: a file system with nothing to flush for a folder by itself.
  if (err == EINVAL || err == EROFS || err == ENOTSUP || err == EBADF) err = 0;
  return err;
}

void SaveBytesAtomicExactly(const QString& path, const QByteArray& bytes, const QString& source) {
  saveFile(
      path, [&bytes](SaveStream& out) { return out.write(bytes); }, source, DurableBatch::current(),
      true);
}

QByteArray TemporaryNameFor(const QByteArray& name) {
  // A long name is shortened (at a character's start) so that the temporary name, 14 bytes
  // longer, still fits the 255 bytes a name may have.
  constexpr qsizetype kKept = 255 - 14;
  qsizetype kept = std::min(name.size(), kKept);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  return '.' + name.left(kept) + '.' +
         QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
}

bool IsLeftoverTemporaryName(QByteArrayView name) {
  // A conversion's MP3 file: ".", the MP3 file's name (at least one character before ".mp3"),
  // ".part".
  constexpr QByteArrayView kPart(".mp3.part");
  if (name.startsWith('.') && name.endsWith(kPart)) return name.size() > 1 + kPart.size();
  if (!name.startsWith('.') || !name.endsWith(".tmp")) return false;
  const QByteArrayView body = name.sliced(1, name.size() - 5);  // between "." and ".tmp"
  const auto hexTail = [](QByteArrayView text) {
    // One to eight hexadecimal digits in lower case, as QByteArray::number writes a 32-bit number.
    if (text.isEmpty() || text.size() > 8) return false;
    for (const char c : text)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
  };
  if (body.startsWith("tarvo-copy-")) return hexTail(body.sliced(11));
  const qsizetype dot = body.lastIndexOf('.');
  return dot > 0 && hexTail(body.sliced(dot + 1));
}

QStringList RemoveLeftoverTemporaryFiles(const QString& folder, int depth, const QString& onlyFor) {
  QStringList removed;
  const QByteArray ownPrefix =
      onlyFor.isEmpty() ? QByteArray() : '.' + QFile::encodeName(onlyFor) + '.';
  const QByteArray path = QFile::encodeName(folder);
  DIR* dir = folder.isEmpty() ? nullptr : ::opendir(path.constData());
  if (!dir) return removed;
  std::vector<QByteArray> below;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArrayView name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) below.emplace_back(e->d_name);
    } else if (S_ISREG(st.st_mode) && IsLeftoverTemporaryName(name) &&
               // With a file named: ".", its name, ".", the digits, ".tmp".
               (ownPrefix.isEmpty() || (name.startsWith(ownPrefix) &&
                                        name.indexOf('.', ownPrefix.size()) == name.size() - 4)) &&
               ::unlinkat(::dirfd(dir), e->d_name, 0) == 0) {
      removed << folder + u'/' + QFile::decodeName(e->d_name);
    }
  }
  ::closedir(dir);
  for (const QByteArray& sub : below)
    removed << RemoveLeftoverTemporaryFiles(folder + u'/' + QFile::decodeName(sub), depth - 1,
                                            onlyFor);
  return removed;
}

namespace {

// Saves made on the event loop's thread, counted by file (the writers' key of its path).
QHash<QString, quint64>& savesMade() {
  static QHash<QString, quint64> made;
  return made;
}

bool onEventLoopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// A rewrite of the file handed to a background writer comes first: this save is the later one.
// On the event loop's thread that wait runs events, so the same file may be saved again meanwhile
// (by whatever ran in the wait); that save, asked for later, is made first, and this one, older
// than what the file then holds, is not written over it. That save returned, so it is on the disk
// (or in the batch this one is in, flushed with it). True: write the file.
bool waitForEarlierWrites(const QString& path, const QString& key) {
  if (!onEventLoopThread()) {
    BackgroundWriter::waitForPath(path);
    return true;
  }
  const quint64 before = savesMade().value(key);
  BackgroundWriter::waitForPath(path);
  return savesMade().value(key) == before;
}

}  // namespace

bool SaveAtomic(const QString& path, const std::function<bool(SaveStream&)>& write,
                const QString& source) {
  const QString key = BackgroundWriter::pathKey(path);
  if (onEventLoopThread() && !DurableBatch::current() && QueuedSavesTouch(path)) {
    // Behind the queued saves of the file, never waiting for them.
    QByteArray content;
    SaveStream stream = SaveStreamAccess::keep(content);
    if (!write(stream)) raiseFsError(vbErrPathFileAccess, source, path);
    QueueSave(path, content, source);
    return true;
  }
  if (!waitForEarlierWrites(path, key)) return false;
  saveFile(path, write, source, DurableBatch::current());
  if (onEventLoopThread()) ++savesMade()[key];
  return true;
}

bool SaveBytesAtomic(const QString& path, const QByteArray& bytes, const QString& source) {
  return SaveAtomic(
      path, [&bytes](SaveStream& out) { return out.write(bytes); }, source);
}

}  // namespace tarvo
