#include "platform/fso/ChangedOnDisk.h"

#include <pthread.h>

#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/fso/FileSystemObject.h"

namespace tarvo {

namespace {

// A file by its device and inode, and the size and time of the last change of its content: an
// atomic save by anyone gives the name a new inode, a write in place a new time.
using FileKey = std::pair<dev_t, ino_t>;
struct Version {
  off_t size = 0;
  time_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const Version&) const = default;
};

Version versionOf(const struct stat& s) { return {s.st_size, s.st_mtim.tv_sec, s.st_mtim.tv_nsec}; }

// The files this process wrote or accepted, one entry a file: a save drops the entry of the file
// it replaced, so the table holds about one entry for each file saved.
std::mutex gMutex;
std::map<FileKey, Version> gOwn;

// A process forked while another thread notes a save must not inherit the lock taken: it is
// taken around a fork and let go of in both processes.
void lockForFork() { gMutex.lock(); }
void unlockAfterFork() { gMutex.unlock(); }
[[maybe_unused]] const bool gForkHandlers =
    ::pthread_atfork(&lockForFork, &unlockAfterFork, &unlockAfterFork) == 0;

void note(const struct stat& s) {
  const std::lock_guard lock(gMutex);
  gOwn[{s.st_dev, s.st_ino}] = versionOf(s);
}

}  // namespace

FileContent ReadDiskContent(const QString& path) {
  const QString resolved = ResolvePath(path);
  const QFileInfo info(resolved);
  if (path.isEmpty() || !info.exists()) return FileContent::missing();
  if (info.isDir()) return FileContent::unreadable(resolved + QStringLiteral(" is a folder"));
  QFile file(resolved);
  if (!file.open(QIODevice::ReadOnly)) {
    // Gone between the look and the open: no file.
    if (!QFileInfo::exists(resolved)) return FileContent::missing();
    return FileContent::unreadable(resolved + QStringLiteral(" (") + file.errorString() + u')');
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return FileContent::unreadable(resolved + QStringLiteral(" (") + file.errorString() + u')');
  return FileContent::of(bytes);
}

ChangedOnDiskError::ChangedOnDiskError(const QString& source, const QString& path,
                                       FileContent found)
    : VbError(vbErrPathFileAccess, source,
              found.state == FileContent::State::Unreadable
                  ? found.reason + QStringLiteral(" can no longer be read; it was not written over")
                  : path + QStringLiteral(" changed on the disk since it was read (another "
                                          "program, or another copy of this one, wrote it); it "
                                          "was not written over")),
      path_(path),
      found_(std::move(found)) {}

std::optional<FileContent> FoundChangedOnDisk(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ChangedOnDiskError& e) {
    return e.found();
  } catch (...) {
    return std::nullopt;
  }
}

FileContent RequireUnchangedSince(const QString& path, const FileContent& read,
                                  const QString& source) {
  FileContent found = ReadDiskContent(path);
  if (found.isMissing()) return found;
  if (!found.sameAs(read) && !IsOwnVersion(path))
    throw ChangedOnDiskError(source, ResolvePath(path), std::move(found));
  AcceptOwnVersion(path);
  return found;
}

bool IsOwnVersion(const QString& path) {
  struct stat s {};
  if (::stat(QFile::encodeName(ResolvePath(path)).constData(), &s) != 0) return false;
  const std::lock_guard lock(gMutex);
  const auto it = gOwn.find({s.st_dev, s.st_ino});
  return it != gOwn.end() && it->second == versionOf(s);
}

void AcceptOwnVersion(const QString& path) {
  struct stat s {};
  if (::stat(QFile::encodeName(ResolvePath(path)).constData(), &s) == 0) note(s);
}

void NoteSavedVersion(const struct stat& written, const struct stat* replaced) {
  const std::lock_guard lock(gMutex);
  if (replaced && (replaced->st_dev != written.st_dev || replaced->st_ino != written.st_ino))
    gOwn.erase({replaced->st_dev, replaced->st_ino});
  gOwn[{written.st_dev, written.st_ino}] = versionOf(written);
}

}  // namespace tarvo
