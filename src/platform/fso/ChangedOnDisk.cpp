#include "platform/fso/ChangedOnDisk.h"

#include <pthread.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/FileSystemObject.h"

namespace tarvo {

namespace {

// A file by its device and inode, and its size and the times of the last change of its content
// and of its last change of any kind: an atomic save by anyone gives the name a new inode, a
// write in place a new status change time, which the writer cannot set back as it can the time
// of the content.
using FileKey = std::pair<dev_t, ino_t>;
struct Version {
  off_t size = 0;
  time_t seconds = 0;
  long nanoseconds = 0;
  time_t changedSeconds = 0;
  long changedNanoseconds = 0;
  bool operator==(const Version&) const = default;
};

Version versionOf(const struct stat& s) {
  return {s.st_size, s.st_mtim.tv_sec, s.st_mtim.tv_nsec, s.st_ctim.tv_sec, s.st_ctim.tv_nsec};
}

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

// What failed saves left, by the file's key: the content the save's check found (and the file
// kept) and the bytes the save was to write. A few a file; a save of the file that is made drops
// them.
struct Unsaved {
  FileContent found;
  QByteArray bytes;
};
constexpr size_t kUnsavedKept = 4;
std::map<QString, std::vector<Unsaved>> gUnsaved;  // under gMutex

QString keyOf(const QString& path) { return BackgroundWriter::pathKey(ResolvePath(path)); }

// True when a failed save of `read` left the file holding `found`, as its check found it.
bool leftByFailedSave(const QString& path, const FileContent& read, const FileContent& found) {
  if (!read.isBytes()) return false;
  const QString key = keyOf(path);
  const std::lock_guard lock(gMutex);
  const auto it = gUnsaved.find(key);
  if (it == gUnsaved.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Unsaved& u) {
    return u.bytes == read.bytes && u.found.sameAs(found);
  });
}

// What the check of the queued save running on this thread let pass (RunCheckedSave).
thread_local const QString* tCheckedSaveKey = nullptr;  // the save's file, while its check runs
thread_local std::optional<FileContent> tPassed;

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
                                       FileContent found, bool ownWrite)
    : VbError(vbErrPathFileAccess, source,
              found.state == FileContent::State::Unreadable
                  ? found.reason + QStringLiteral(" can no longer be read; it was not written over")
                  : path + QStringLiteral(" changed on the disk since it was read (") +
                        (ownWrite ? QStringLiteral("this program wrote it again meanwhile")
                                  : QStringLiteral("another program, or another copy of this "
                                                   "one, wrote it")) +
                        QStringLiteral("); it was not written over")),
      path_(path),
      found_(std::move(found)),
      ownWrite_(ownWrite) {}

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

QString ChangedOnDiskWriter(bool ownWrite) {
  return ownWrite ? QStringLiteral("this program wrote it again meanwhile")
                  : QStringLiteral("another program, or another copy of this one, wrote it");
}

bool ChangedByThisProgram(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ChangedOnDiskError& e) {
    return e.ownWrite();
  } catch (...) {
    return false;
  }
}

FileContent RequireUnchangedSince(const QString& path, const FileContent& read,
                                  const QString& source) {
  FileContent found = ReadDiskContent(path);
  if (!found.isMissing() && !found.sameAs(read) && !leftByFailedSave(path, read, found))
    throw ChangedOnDiskError(source, ResolvePath(path), std::move(found), IsOwnVersion(path));
  if (tCheckedSaveKey && *tCheckedSaveKey == keyOf(path)) tPassed = found;
  return found;
}

void RunCheckedSave(const QString& path, const QByteArray& bytes,
                    const std::function<void()>& check, const std::function<void()>& save) {
  const QString key = keyOf(path);
  struct InSave {
    explicit InSave(const QString& key) {
      tCheckedSaveKey = &key;
      tPassed.reset();
    }
    ~InSave() { tCheckedSaveKey = nullptr; }
  };
  std::optional<FileContent> passed;
  {
    const InSave inSave(key);
    if (check) check();
    passed = std::move(tPassed);
    tPassed.reset();
  }
  try {
    save();
  } catch (...) {
    // The file keeps what the check found; the next save made from these bytes goes over it.
    if (passed && !passed->isMissing()) {
      const std::lock_guard lock(gMutex);
      std::vector<Unsaved>& left = gUnsaved[key];
      left.push_back({std::move(*passed), bytes});
      if (left.size() > kUnsavedKept) left.erase(left.begin());
    }
    throw;
  }
  const std::lock_guard lock(gMutex);
  gUnsaved.erase(key);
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
