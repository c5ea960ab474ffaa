#include "platform/fso/LockHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFile>
#include <QStringList>

namespace tarvo {

long long LockHolderProcess(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  // One lock a line: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF", the file named by its
  // device (major and minor in hexadecimal) and inode. A line of a process waiting for the lock
  // holds "->" before its kind.
  QFile table(QStringLiteral("/proc/locks"));
  if (!table.open(QIODevice::ReadOnly)) return 0;
  const QString file = QStringLiteral("%1:%2:%3")
                           .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(static_cast<qulonglong>(st.st_ino));
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QStringList fields = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 6 || fields[1] != QLatin1String("FLOCK") ||
        fields[5].compare(file, Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const long long pid = fields[4].toLongLong(&ok);
    if (ok && pid > 0) return pid;
  }
  return 0;
}

}  // namespace tarvo
