#include "platform/fso/VirtualFolders.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdlib>
#include <memory>

namespace tarvo {

namespace {

// Kernel file systems <linux/magic.h> does not name.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseControlMagic = 0x65735543;

// File systems the kernel makes of its own state, wherever they are mounted.
bool isKernelFileSystem(unsigned long type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case NSFS_MAGIC:
    case kConfigFsMagic:
    case kMqueueMagic:
    case kFuseControlMagic:
      return true;
    default:
      return false;
  }
}

// File systems in memory: the system's run-time folders are made of them (a RAM disk elsewhere
// may well hold music).
bool isMemoryFileSystem(unsigned long type) {
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC || type == AUTOFS_SUPER_MAGIC;
}

// The system folder ("/proc", "/sys", "/dev", "/run") a resolved path lies in, "" for none.
QString systemRootOf(const QString& resolvedPath) {
  const QStringList parts = resolvedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QString();
  static const QStringList kRoots = {QStringLiteral("proc"), QStringLiteral("sys"),
                                     QStringLiteral("dev"), QStringLiteral("run")};
  return kRoots.contains(parts.first()) ? QLatin1Char('/') + parts.first() : QString();
}

}  // namespace

bool IsVirtualFileSystem(const QString& resolvedPath, unsigned long fileSystemType,
                         bool mountedApart) {
  if (isKernelFileSystem(fileSystemType)) return true;
  if (systemRootOf(resolvedPath).isEmpty()) return false;
  // Only a real volume mounted of its own below a system folder is a drive.
  return !mountedApart || isMemoryFileSystem(fileSystemType);
}

bool IsVirtualSystemFolder(const QByteArray& nativePath) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(nativePath.constData(), nullptr),
                                              std::free);
  if (!real)
    return nativePath.startsWith('/') &&
           !systemRootOf(QDir::cleanPath(QFile::decodeName(nativePath))).isEmpty();
  const QString resolved = QFile::decodeName(real.get());
  struct statfs fs {};
  const unsigned long type = ::statfs(real.get(), &fs) == 0 ? fs.f_type : 0;
  const QString root = systemRootOf(resolved);
  bool apart = false;
  struct stat folder {
  }, rootFolder{};
  if (!root.isEmpty() && ::stat(real.get(), &folder) == 0 &&
      ::stat(QFile::encodeName(root).constData(), &rootFolder) == 0)
    apart = folder.st_dev != rootFolder.st_dev;
  return IsVirtualFileSystem(resolved, type, apart);
}

}  // namespace tarvo
