#include "platform/fso/ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A folder as the system knows it: its device, its inode and the time it was made. The inode
// number of a folder that was removed may be given to a new one, which its time of making tells
// apart (where the file system keeps it; 0 where it does not).
using FolderKey = std::tuple<quint64, quint64, qint64, quint32>;

// The key of the folder at `path` (links followed); nullopt when it is no folder.
std::optional<FolderKey> folderKey(const QString& path) {
  struct statx st {};
  if (path.isEmpty() ||
      ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0,
              STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
      !S_ISDIR(st.stx_mode))
    return std::nullopt;
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  return FolderKey{quint64(makedev(st.stx_dev_major, st.stx_dev_minor)), quint64(st.stx_ino),
                   born ? qint64(st.stx_btime.tv_sec) : 0, born ? st.stx_btime.tv_nsec : 0};
}

// The abstract socket address of a folder's lock: a leading zero byte, then a name made of the
// folder's key. No file is made for it anywhere.
QByteArray lockAddress(const FolderKey& key) {
  return QByteArray(1, '\0') + "tarvo2007-library-folder-" +
         QByteArray::number(std::get<0>(key), 16) + '-' + QByteArray::number(std::get<1>(key), 16) +
         '-' + QByteArray::number(std::get<2>(key), 16) + '.' +
         QByteArray::number(std::get<3>(key), 16);
}

// Binds the lock's name: a descriptor holding it, or -1 with `err` set (EADDRINUSE: another
// process holds it). Not passed on to the programs this one starts.
int bindLock(const FolderKey& key, int& err) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  const QByteArray address = lockAddress(key);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, address.constData(), size_t(address.size()));
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&un), length) != 0) {
    err = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool HoldProgramLock(const QString& path, QStringList* passedOver) {
  static std::mutex mutex;
  static QSet<QString> held;
  const std::lock_guard guard(mutex);
  if (held.contains(path)) return true;
  const auto passOver = [&](int err) {
    if (passedOver) *passedOver << path + QStringLiteral(" - ") + reason(err);
    return true;
  };
  // Never closed: the descriptor holds the lock until the process ends. Not passed on to the
  // programs this one starts.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return passOver(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? false : passOver(err);
  }
  held.insert(path);
  return true;
}

QString HoldFolderLocks(const QStringList& folders, QStringList* passedOver) {
  static std::mutex mutex;
  // The folders this process holds: binding the same name again would find it taken.
  static std::set<FolderKey> held;
  const std::lock_guard guard(mutex);
  // Every process takes its folders in the order of their keys, so that two starts over the same
  // folders at the same instant meet at the first one they share, and one of them wins.
  std::vector<std::pair<FolderKey, QString>> wanted;
  for (const QString& folder : folders)
    if (const std::optional<FolderKey> key = folderKey(folder)) wanted.push_back({*key, folder});
  std::sort(wanted.begin(), wanted.end());
  std::vector<std::pair<FolderKey, int>> taken;
  for (const auto& [key, folder] : wanted) {
    if (held.count(key)) continue;
    int err = 0;
    const int fd = bindLock(key, err);
    if (fd >= 0) {
      taken.push_back({key, fd});
      held.insert(key);
      continue;
    }
    if (err != EADDRINUSE) {
      if (passedOver) *passedOver << folder + QStringLiteral(" - ") + reason(err);
      continue;
    }
    for (const auto& [mine, lock] : taken) {
      held.erase(mine);
      ::close(lock);
    }
    return folder;
  }
  // Never closed: the descriptors hold the locks until the process ends.
  return {};
}

long long FolderLockHolderProcess(const QString& folder) {
  const std::optional<FolderKey> key = folderKey(folder);
  if (!key) return 0;
  // The table shows an abstract name with "@" in place of its leading zero byte, one socket a
  // line: "Num RefCount Protocol Flags Type St Inode Path".
  const QByteArray name = '@' + lockAddress(*key).mid(1);
  QFile table(QStringLiteral("/proc/net/unix"));
  if (!table.open(QIODevice::ReadOnly)) return 0;
  QByteArray inode;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 8 && fields[7] == name) {
      inode = fields[6];
      break;
    }
  }
  if (inode.isEmpty()) return 0;
  const QByteArray target = "socket:[" + inode + ']';
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const long long process = pid.toLongLong(&ok);
    if (!ok || process <= 0) continue;
    const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
      char link[64] = {};
      const ssize_t n =
          ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), link, sizeof link - 1);
      if (n > 0 && QByteArray(link, int(n)) == target) return process;
    }
  }
  return 0;
}

}  // namespace tarvo
