#include "platform/fso/ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <cerrno>
#include <mutex>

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

}  // namespace tarvo
