#include "platform/fso/ProgramLock.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fso/LockHolder.h"

namespace tarvo {

namespace {

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

std::mutex gHookMutex;
std::function<void(FolderLockStep, const QString&)> gStepHook;
QString gNetworkShare;  // for tests: folders inside it count as on a network share

void step(FolderLockStep what, const QString& folder) {
  std::function<void(FolderLockStep, const QString&)> hook;
  {
    const std::lock_guard guard(gHookMutex);
    hook = gStepHook;
  }
  if (hook) hook(what, folder);
}

// A folder as the system knows it: its device, its inode and the time it was made. The inode
// number of a folder that was removed may be given to a new one, which its time of making tells
// apart (where the file system keeps it; 0 where it does not).
using FolderKey = std::tuple<quint64, quint64, qint64, quint32>;

// What the locks of a folder are made of.
struct Folder {
  FolderKey key;
  QByteArray canonical;  // its path with every link resolved
  bool network = false;  // on a file system that several computers share through a server
};

// The file systems whose locks (fcntl) the server shares with every computer that mounts them.
bool isNetworkFileSystem(const QByteArray& path) {
  struct statfs fs {};
  if (::statfs(path.constData(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case V9FS_MAGIC:
    case 0x7461636fUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case 0x0bd00bd0UL:  // Lustre
    case 0x47504653UL:  // GPFS
      return true;
    default:
      return false;
  }
}

// The folder at `path` (links followed); nullopt when it is no folder.
std::optional<Folder> lookAt(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QByteArray encoded = QFile::encodeName(path);
  struct statx st {};
  if (::statx(AT_FDCWD, encoded.constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
      !S_ISDIR(st.stx_mode))
    return std::nullopt;
  char* resolved = ::realpath(encoded.constData(), nullptr);
  if (!resolved) return std::nullopt;
  Folder folder;
  folder.canonical = QByteArray(resolved);
  ::free(resolved);
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  folder.key = FolderKey{quint64(makedev(st.stx_dev_major, st.stx_dev_minor)), quint64(st.stx_ino),
                         born ? qint64(st.stx_btime.tv_sec) : 0, born ? st.stx_btime.tv_nsec : 0};
  QString share;
  {
    const std::lock_guard guard(gHookMutex);
    share = gNetworkShare;
  }
  const QString canonical = QFile::decodeName(folder.canonical);
  folder.network = isNetworkFileSystem(folder.canonical) ||
                   (!share.isEmpty() && (canonical == share || canonical.startsWith(share + u'/')));
  return folder;
}

// The two names of a folder's locks on this computer: by its identity and by its path.
QByteArray identityName(const FolderKey& key) {
  return "folder-" + QByteArray::number(std::get<0>(key), 16) + '-' +
         QByteArray::number(std::get<1>(key), 16) + '-' + QByteArray::number(std::get<2>(key), 16) +
         '.' + QByteArray::number(std::get<3>(key), 16);
}

QByteArray pathName(const QByteArray& canonical) {
  return "path-" + QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(32);
}

// The abstract socket address of a lock's name: a leading zero byte, then the name. No file is
// made for it anywhere.
QByteArray socketAddress(const QByteArray& name) {
  return QByteArray(1, '\0') + "tarvo2007-library-" + name;
}

// The system's folder of lock files, which every program of the computer sees: the first of the
// usual places that every user may write (where the folder of lock files is kept for a group of
// programs, as on some systems, that is the folder of temporary files). Chosen by what the folders
// are, not by what this user may do, so that the programs of every user choose the same.
const QByteArray& lockFilesFolder() {
  static const QByteArray folder = [] {
    for (const char* candidate : {"/run/lock", "/var/lock", "/tmp"}) {
      struct stat st {};
      if (::stat(candidate, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) &&
          (st.st_mode & S_ISVTX))
        return QByteArray(candidate);
    }
    return QByteArray("/tmp");
  }();
  return folder;
}

QByteArray lockFilePath(const QByteArray& name) {
  return lockFilesFolder() + "/tarvo2007-library-" + name + ".lock";
}

QByteArray shareLockPath(const QByteArray& canonical) { return canonical + "/.tarvo2007.lock"; }

// What asking for one lock came to.
enum class Outcome { Taken, Refused, Failed };

// Binds the lock's name: `fd` holds it when taken. Not passed on to the programs this one starts.
Outcome bindLock(const QByteArray& name, int& fd, int& err) {
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return Outcome::Failed;
  }
  const QByteArray address = socketAddress(name);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, address.constData(), size_t(address.size()));
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&un), length) != 0) {
    err = errno;
    ::close(fd);
    fd = -1;
    return err == EADDRINUSE ? Outcome::Refused : Outcome::Failed;
  }
  return Outcome::Taken;
}

// True when `path` still names the file open on `fd`.
bool stillNamed(int fd, const QByteArray& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Locks the lock file at `path` in the folder of lock files, made when missing (readable by every
// user, so that a program of another user can lock it too). The program that holds it removes it
// when it ends (RemoveHeldLockFiles); one that is killed leaves it for the next program on the
// folder. Since a lock file may be removed while another program has it open (its holder removes
// it while it holds its lock, so a program waiting with the file open locks it only once it has
// no name), a lock counts only while the name still leads to the file locked; else it is asked
// for again, and meets the lock of whoever made the name anew.
Outcome lockLockFile(const QByteArray& path, const QString& folder, int& fd, int& err) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
      // Made apart from the open of a file that is there: a folder of lock files that anyone may
      // write may refuse to open another user's file with O_CREAT.
      fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) ::fchmod(fd, 0644);
    }
    if (fd < 0) {
      err = errno;
      return Outcome::Failed;
    }
    step(FolderLockStep::LockFileOpen, folder);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
      return err == EWOULDBLOCK ? Outcome::Refused : Outcome::Failed;
    }
    if (stillNamed(fd, path)) return Outcome::Taken;
    ::close(fd);
    fd = -1;
  }
  err = EAGAIN;
  return Outcome::Failed;
}

// Locks the whole of the hidden lock file in a folder on a network share, which the server lends
// to one computer at a time. A lock of the open file itself, so that no other descriptor of this
// process on the file, opened and closed, lets it go.
Outcome lockShareFile(const QByteArray& path, int& fd, int& err) {
  fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    err = errno;
    return Outcome::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && st.st_size == 0) ::fchmod(fd, 0666);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int result = ::fcntl(fd, F_OFD_SETLK, &whole);
  if (result != 0 && errno == EINVAL) result = ::fcntl(fd, F_SETLK, &whole);
  if (result == 0) return Outcome::Taken;
  err = errno;
  ::close(fd);
  fd = -1;
  return err == EAGAIN || err == EACCES ? Outcome::Refused : Outcome::Failed;
}

// The lock files this process holds, with their paths and the process that took each (a process
// made from this one by fork shares their descriptors until it starts another program, but does
// not remove them; the ones it takes itself it does).
struct HeldLockFile {
  QByteArray path;
  pid_t taker = 0;
};
struct HeldLockFiles {
  std::mutex mutex;
  std::map<int, HeldLockFile> paths;
  bool exitHandler = false;
};

HeldLockFiles& heldLockFiles() {
  static auto* files = new HeldLockFiles;  // never destroyed: read at the process's exit
  return *files;
}

void removeLockFilesAtExit() { RemoveHeldLockFiles(); }

void rememberLockFile(int fd, const QByteArray& path) {
  HeldLockFiles& files = heldLockFiles();
  const std::lock_guard guard(files.mutex);
  if (!files.exitHandler) {
    files.exitHandler = true;
    // For an exit through the C library; the program's own ends remove them themselves.
    std::atexit(removeLockFilesAtExit);
  }
  files.paths[fd] = {path, ::getpid()};
}

// Gives back a lock file this process took but no longer wants (another program holds another
// lock of the library): removed as at the exit, while its lock is still held.
void removeLockFile(int fd) {
  HeldLockFiles& files = heldLockFiles();
  const std::lock_guard guard(files.mutex);
  const auto file = files.paths.find(fd);
  if (file == files.paths.end()) return;
  if (stillNamed(fd, file->second.path)) ::unlink(file->second.path.constData());
  files.paths.erase(file);
}

enum class Kind { Socket, LockFile, Share };

// One lock to take, of the folder `folder` (an index in the folders asked for).
struct Wanted {
  QByteArray order;  // the same for the same lock in every process; they are taken in its order
  Kind kind;
  QByteArray name;  // the socket's name, or the lock file's path
  size_t folder;
};

// What came of a folder's locks.
struct Coverage {
  QString folder;
  bool network = false;
  bool here = false;   // one lock on this computer was taken (or was held already)
  bool share = false;  // the lock the server shares was taken (or was held already)
  QString hereReason, shareReason;
  int shareError = 0;
};

// The locks to take for a set of folders, in the one order every process takes them in, and what
// each folder has of them so far.
struct LockPlan {
  std::vector<Coverage> coverage;  // one a folder, in the order asked for
  std::vector<Wanted> wanted;
};

// Plans the locks of `folders`: each folder's names (by its identity and by its path), each
// locked as a socket and as a lock file, and on a network share the share's lock file too. A
// folder that cannot be looked at is passed over; a folder reached by two of the paths once.
LockPlan planLocks(const QStringList& folders) {
  LockPlan plan;
  std::set<QByteArray> identities;
  for (const QString& path : folders) {
    const std::optional<Folder> folder = lookAt(path);
    if (!folder || !identities.insert(identityName(folder->key)).second) continue;
    const size_t index = plan.coverage.size();
    plan.coverage.push_back({path, folder->network, false, false, {}, {}, 0});
    // This computer's locks come first, so that a program met there is told apart from one met
    // only through the network share; the identities' first, in the order of their numbers.
    const auto number = [](auto n, int width) {
      return QByteArray::number(n, 16).rightJustified(width, '0');
    };
    const auto& [device, inode, born, bornNs] = folder->key;
    const QByteArray identity = identityName(folder->key), byPath = pathName(folder->canonical);
    const QByteArray byIdentity = "1" + number(device, 16) + number(inode, 16) +
                                  number(quint64(born), 16) + number(bornNs, 8);
    plan.wanted.push_back({byIdentity + "1", Kind::Socket, identity, index});
    plan.wanted.push_back({byIdentity + "2", Kind::LockFile, lockFilePath(identity), index});
    plan.wanted.push_back({"2" + byPath + "1", Kind::Socket, byPath, index});
    plan.wanted.push_back({"2" + byPath + "2", Kind::LockFile, lockFilePath(byPath), index});
    // Other computers mount the share elsewhere, but see the same inode numbers.
    if (folder->network)
      plan.wanted.push_back({"3" + number(inode, 16) + folder->canonical, Kind::Share,
                             shareLockPath(folder->canonical), index});
  }
  // Every process takes its locks in one order, so that two starts over the same folders at the
  // same instant meet at the first lock they share, and one of them wins.
  std::sort(plan.wanted.begin(), plan.wanted.end(),
            [](const Wanted& a, const Wanted& b) { return a.order < b.order; });
  return plan;
}

// Asks for one lock of the plan.
Outcome takeLock(const Wanted& lock, const QString& folder, int& fd, int& err) {
  switch (lock.kind) {
    case Kind::Socket:
      return bindLock(lock.name, fd, err);
    case Kind::LockFile:
      return lockLockFile(lock.name, folder, fd, err);
    case Kind::Share:
      return lockShareFile(lock.name, fd, err);
  }
  return Outcome::Failed;
}

// How a lock the system would not make is named in what HoldFolderLocks says.
QString passedOverLine(const Wanted& lock, const QString& folder, int err) {
  const QString what =
      lock.kind == Kind::Socket
          ? QStringLiteral("its lock in the abstract socket namespace")
          : (lock.kind == Kind::LockFile ? QStringLiteral("its lock file ")
                                         : QStringLiteral("its lock file on the share ")) +
                QFile::decodeName(lock.name);
  return folder + QStringLiteral(" - ") + reason(err) + QStringLiteral(" (") + what + u')';
}

// Takes the plan's locks in its order, noting in its coverage what each folder got. At a lock
// another program holds, gives back the ones taken here and says which folder it was; `held` (the
// locks this process holds) grows by the ones taken.
FolderLocks takeLocks(LockPlan& plan, std::set<QByteArray>& held) {
  FolderLocks result;
  std::vector<std::pair<QByteArray, int>> taken;
  for (const Wanted& lock : plan.wanted) {
    Coverage& folder = plan.coverage[lock.folder];
    bool& covered = lock.kind == Kind::Share ? folder.share : folder.here;
    if (held.count(lock.order)) {
      covered = true;
      continue;
    }
    step(FolderLockStep::Asking, folder.folder);
    int fd = -1, err = 0;
    const Outcome outcome = takeLock(lock, folder.folder, fd, err);
    if (outcome == Outcome::Taken) {
      if (lock.kind == Kind::LockFile) rememberLockFile(fd, lock.name);
      taken.push_back({lock.order, fd});
      held.insert(lock.order);
      covered = true;
      continue;
    }
    if (outcome == Outcome::Failed) {
      result.passedOver << passedOverLine(lock, folder.folder, err);
      (lock.kind == Kind::Share ? folder.shareReason : folder.hereReason) = reason(err);
      if (lock.kind == Kind::Share) folder.shareError = err;
      continue;
    }
    step(FolderLockStep::Refused, folder.folder);
    for (const auto& [mine, descriptor] : taken) {
      held.erase(mine);
      removeLockFile(descriptor);
      ::close(descriptor);
    }
    result.heldElsewhere = folder.folder;
    result.heldOnAnotherComputer = lock.kind == Kind::Share;
    return result;
  }
  return result;
}

// The folders for which a second program is not kept off at all, as "folder - reason": none of
// this computer's locks could be taken, or, on a network share this program can write, the lock
// the server shares could not.
QStringList unguardedFolders(const std::vector<Coverage>& coverage) {
  QStringList unguarded;
  for (const Coverage& folder : coverage) {
    if (!folder.here) {
      unguarded << folder.folder + QStringLiteral(" - ") + folder.hereReason;
    } else if (folder.network && !folder.share && folder.shareError != EACCES &&
               folder.shareError != EPERM && folder.shareError != EROFS) {
      // A share this program cannot write is not written by it either: nothing to keep off there.
      unguarded << folder.folder + QStringLiteral(" - ") + folder.shareReason;
    }
  }
  return unguarded;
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

FolderLocks HoldFolderLocks(const QStringList& folders) {
  static std::mutex mutex;
  // The locks this process holds: asking for one again would find it taken.
  static std::set<QByteArray> held;
  const std::lock_guard guard(mutex);
  LockPlan plan = planLocks(folders);
  FolderLocks result = takeLocks(plan, held);
  // Never closed: the descriptors hold the locks until the process ends.
  if (result.heldElsewhere.isEmpty()) result.unguarded = unguardedFolders(plan.coverage);
  return result;
}

long long FolderLockHolderProcess(const QString& path) {
  const std::optional<Folder> folder = lookAt(path);
  if (!folder) return 0;
  const QByteArray names[] = {identityName(folder->key), pathName(folder->canonical)};
  // The lock files, whose holders the system's table of locks names whatever their user.
  for (const QByteArray& name : names)
    if (const long long process = LockHolderProcess(QFile::decodeName(lockFilePath(name))))
      return process;
  // The sockets: the table shows an abstract name with "@" in place of its leading zero byte, one
  // socket a line: "Num RefCount Protocol Flags Type St Inode Path". Its holder is the process
  // with a descriptor on it (those of another user cannot be read).
  QFile table(QStringLiteral("/proc/net/unix"));
  if (table.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& name : names) {
      const QByteArray address = '@' + socketAddress(name).mid(1);
      QByteArray inode;
      for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[7] == address) {
          inode = fields[6];
          break;
        }
      }
      if (inode.isEmpty()) continue;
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
    }
  }
  // The lock on a network share, where a program of this computer holds it.
  if (folder->network)
    return LockHolderProcess(QFile::decodeName(shareLockPath(folder->canonical)));
  return 0;
}

void RemoveHeldLockFiles() {
  HeldLockFiles& files = heldLockFiles();
  const std::lock_guard guard(files.mutex);
  const pid_t self = ::getpid();
  for (auto file = files.paths.begin(); file != files.paths.end();) {
    if (file->second.taker != self) {
      ++file;
      continue;
    }
    if (stillNamed(file->first, file->second.path)) ::unlink(file->second.path.constData());
    file = files.paths.erase(file);
  }
}

QStringList FolderLockFiles(const QString& path) {
  const std::optional<Folder> folder = lookAt(path);
  if (!folder) return {};
  return {QFile::decodeName(lockFilePath(identityName(folder->key))),
          QFile::decodeName(lockFilePath(pathName(folder->canonical)))};
}

void SetFolderLockStepHook(std::function<void(FolderLockStep, const QString& folder)> hook) {
  const std::lock_guard guard(gHookMutex);
  gStepHook = std::move(hook);
}

void TreatAsNetworkShare(const QString& folder) {
  const std::lock_guard guard(gHookMutex);
  gNetworkShare = folder;
}

}  // namespace tarvo
