#include "platform/fso/ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvo {

bool HoldProgramLock(const QString& path) {
  static std::mutex mutex;
  static QSet<QString> held;
  const std::lock_guard guard(mutex);
  if (held.contains(path)) return true;
  // Never closed: the descriptor holds the lock until the process ends. Not passed on to the
  // programs this one starts.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  held.insert(path);
  return true;
}

QString HoldFolderLocks(const QStringList& folders) {
  static std::mutex mutex;
  // The folders this process holds, by device and inode: a second lock of the same folder by
  // this process (another open description) would find it taken.
  static QSet<std::pair<dev_t, ino_t>> held;
  const std::lock_guard guard(mutex);
  std::vector<std::pair<std::pair<dev_t, ino_t>, int>> taken;
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || held.contains({st.st_dev, st.st_ino})) {
      ::close(fd);
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err != EWOULDBLOCK) continue;
      for (const auto& [key, lock] : taken) {
        held.remove(key);
        ::close(lock);
      }
      return folder;
    }
    taken.push_back({{st.st_dev, st.st_ino}, fd});
    held.insert({st.st_dev, st.st_ino});
  }
  // Never closed: the descriptors hold the locks until the process ends.
  return {};
}

}  // namespace tarvo
