/*
 * Collects the kernel's identity from uname and the distribution's from an os-release file, and
 * splits a kernel release text into numbers. The parsers work on text alone and skip or stop at
 * what they do not understand, so bad input gives empty or zero fields, not an error.
 */
#include "platform/system/OsRelease.h"

#include <sys/utsname.h>

#include <QFile>
#include <QStringList>

namespace tarvo {

KernelInfo readKernelInfo() {
  KernelInfo info;
  struct utsname u {};
  // If the call fails, the fields stay empty.
  if (uname(&u) == 0) {
    info.sysname = QString::fromLocal8Bit(u.sysname);
    info.release = QString::fromLocal8Bit(u.release);
    info.version = QString::fromLocal8Bit(u.version);
    info.machine = QString::fromLocal8Bit(u.machine);
  }
  return info;
}

namespace {

// Removes the quoting of one os-release value.
QString unquote(const QString& raw) {
  QString v = raw.trimmed();
  // The length test keeps a lone quote character from counting as both its own start and end.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    const QChar quote = v.front();
    v = v.mid(1, v.size() - 2);
    if (quote == u'"') {
      QString out;
      out.reserve(v.size());
      for (qsizetype i = 0; i < v.size(); ++i) {
        // Drops the backslash and keeps the character after it, so \$ becomes $. A backslash at
        // the very end stays.
        if (v[i] == u'\\' && i + 1 < v.size()) ++i;
        out.append(v[i]);
      }
      return out;
    }
  }
  return v;
}

}  // namespace

OsRelease parseOsRelease(const QByteArray& text) {
  OsRelease r;
  const QStringList lines = QString::fromUtf8(text).split(u'\n');
  for (const QString& line : lines) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u'#')) continue;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0) continue;
    const QString key = t.left(eq).trimmed();
    const QString value = unquote(t.mid(eq + 1));
    if (key == u"ID") {
      r.id = value;
    } else if (key == u"NAME") {
      r.name = value;
    } else if (key == u"VERSION_ID") {
      r.versionId = value;
    } else if (key == u"PRETTY_NAME") {
      r.prettyName = value;
    }
  }
  return r;
}

OsRelease readOsRelease(const QString& path) {
  const QStringList candidates = path.isEmpty() ? QStringList{QStringLiteral("/etc/os-release"),
                                                              QStringLiteral("/usr/lib/os-release")}
                                                : QStringList{path};
  for (const QString& p : candidates) {
    QFile f(p);
    // The first file that opens is used, even if it holds no known key.
    if (f.open(QIODevice::ReadOnly)) return parseOsRelease(f.read(64 * 1024));
  }
  return {};
}

KernelVersionNumbers parseKernelRelease(const QString& release) {
  KernelVersionNumbers n;
  int* parts[3] = {&n.major, &n.minor, &n.patch};
  qsizetype i = 0;
  for (int k = 0; k < 3; ++k) {
    if (i >= release.size() || !release[i].isDigit()) break;
    long long v = 0;
    while (i < release.size() && release[i].isDigit()) {
      v = v * 10 + release[i].digitValue();
      // Capping at the largest int after each digit also keeps the next multiplication within
      // range.
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
      ++i;
    }
    *parts[k] = static_cast<int>(v);
    // Only a dot leads to the next number: "6.1-rc2" stops at the dash and gives 6, 1, 0.
    if (i < release.size() && release[i] == u'.') {
      ++i;
    } else {
      break;
    }
  }
  return n;
}

}  // namespace tarvo
