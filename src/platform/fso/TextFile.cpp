#include "platform/fso/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F; the rest of the range is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

QString src(const char* member) { return QStringLiteral("TextFile:") + QLatin1String(member); }

QByteArray encodeLines(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) {
    out += line.toUtf8();
    out += "\r\n";
  }
  return out;
}

QByteArray readBytes(const QString& path, const QString& source) {
  const QString resolved = ResolvePath(path);
  QFileInfo info(resolved);
  if (path.isEmpty() || !info.exists()) {
    if (!info.dir().exists()) raiseFsError(vbErrPathNotFound, source, path);
    raiseFsError(vbErrFileNotFound, source, path);
  }
  if (info.isDir())
    raiseFsError(vbErrPermissionDenied, source, resolved, QStringLiteral("a folder"));
  QFile file(resolved);
  if (!file.open(QIODevice::ReadOnly))
    raiseFsError(vbErrPermissionDenied, source, resolved, file.errorString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    raiseFsError(vbErrPathFileAccess, source, resolved, file.errorString());
  return bytes;
}

}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

QString DecodeWindows1252(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out[i] = (c >= 0x80 && c <= 0x9F) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
  }
  return text;
}

QByteArray EncodeWindows1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar ch : text) {
    char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out += static_cast<char>(u);
      continue;
    }
    char found = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == u) {
        found = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += found;
  }
  return out;
}

QString DecodeText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    QByteArray rest = bytes.mid(3);
    return IsValidUtf8(rest) ? QString::fromUtf8(rest) : DecodeWindows1252(rest);
  }
  if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
      QString text;
      text.reserve(bytes.size() / 2 - 1);
      for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i + (le ? 0 : 1)]);
        auto hi = static_cast<unsigned char>(bytes[i + (le ? 1 : 0)]);
        text += QChar(static_cast<char16_t>(lo | (hi << 8)));
      }
      return text;
    }
  }
  return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype lf = text.indexOf(u'\n', start);
    if (lf < 0) {
      lines.append(text.mid(start));
      break;
    }
    qsizetype end = (lf > start && text[lf - 1] == u'\r') ? lf - 1 : lf;
    lines.append(text.mid(start, end - start));
    start = lf + 1;
  }
  return lines;
}

QString ReadTextFile(const QString& path) {
  return DecodeText(readBytes(path, src("ReadTextFile")));
}

QStringList ReadLines(const QString& path) { return SplitLines(ReadTextFile(path)); }

void WriteTextFile(const QString& path, const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  SaveBytesAtomic(path, normal.toUtf8(), src("WriteTextFile"));
}

void WriteLines(const QString& path, const QStringList& lines) {
  SaveBytesAtomic(path, encodeLines(lines), src("WriteLines"));
}

void AppendLines(const QString& path, const QStringList& lines) {
  const QString source = src("AppendLines");
  const QString resolved = ResolvePath(path);
  QFileInfo info(resolved);
  if (path.isEmpty() || !info.dir().exists()) raiseFsError(vbErrPathNotFound, source, path);
  if (info.isDir())
    raiseFsError(vbErrPermissionDenied, source, resolved, QStringLiteral("a folder"));
  if (info.exists() && !info.permission(QFileDevice::WriteOwner))
    raiseFsError(vbErrPermissionDenied, source, resolved, QStringLiteral("read-only"));
  if (info.exists()) {
    QByteArray old = readBytes(resolved, source);
    if (!IsValidUtf8(old) || old.startsWith("\xEF\xBB\xBF")) {
      // Rewrite once as plain UTF-8 so the file never mixes two encodings.
      QString text = DecodeText(old);
      QByteArray bytes = text.toUtf8();
      if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += "\r\n";
      SaveBytesAtomic(resolved, bytes + encodeLines(lines), source);
      return;
    }
  }
  QFile file(resolved);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    raiseFsError(vbErrPermissionDenied, source, resolved, file.errorString());
  const QByteArray bytes = encodeLines(lines);
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const bool full = file.error() == QFileDevice::ResourceError ||
                      file.errorString().contains(QLatin1String("space"), Qt::CaseInsensitive) ||
                      file.errorString().contains(QLatin1String("too large"), Qt::CaseInsensitive);
    raiseFsError(full ? vbErrDiskFull : vbErrPathFileAccess, source, resolved, file.errorString());
  }
}

}  // namespace tarvo
