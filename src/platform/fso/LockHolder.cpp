#include "platform/fso/LockHolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFile>
#include <QStringList>
#include <vector>

namespace tarvo {

long long LockHolderProcess(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  // One lock a line: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF", the file named by its
  // device (major and minor in hexadecimal) and inode. A line of a process waiting for the lock
  // holds "->" before its kind. A lock of an open file (OFDLCK) names no process (-1).
  QFile table(QStringLiteral("/proc/locks"));
  if (!table.open(QIODevice::ReadOnly)) return 0;
  const QString file = QStringLiteral("%1:%2:%3")
                           .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(static_cast<qulonglong>(st.st_ino));
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QStringList fields = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 6 ||
        (fields[1] != QLatin1String("FLOCK") && fields[1] != QLatin1String("POSIX")) ||
        fields[5].compare(file, Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const long long pid = fields[4].toLongLong(&ok);
    if (ok && pid > 0) return pid;
  }
  return 0;
}

long long ProcessUser(long long process) {
  if (process <= 0) return -1;
  // "Uid:" followed by the real, effective, saved and file-system user ids; readable for the
  // processes of every user.
  QFile status(QStringLiteral("/proc/%1/status").arg(process));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    bool ok = false;
    const long long user = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
    return ok ? user : -1;
  }
  return -1;
}

QString UserName(long long user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (user >= 0 && ::getpwuid_r(uid_t(user), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found && found->pw_name && *found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(user);
}

}  // namespace tarvo
