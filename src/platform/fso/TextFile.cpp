#include "platform/fso/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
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

// The file's bytes on the disk.
QByteArray readDiskBytes(const QString& path, const QString& source) {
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

// The file's bytes as a reader reads them: what the queued saves and jobs leave in it is what the
// program saved last.
QByteArray readBytes(const QString& path, const QString& source) {
  if (std::optional<QueuedFile> queued = QueuedFileAt(path)) {
    if (queued->exists) return std::move(queued->bytes);
    if (QueuedIsFolder(path).value_or(false))
      raiseFsError(vbErrPermissionDenied, source, path, QStringLiteral("a folder"));
    const QString folder = QFileInfo(path).path();
    if (!QueuedIsFolder(folder).value_or(QFileInfo(ResolvePath(folder)).isDir()))
      raiseFsError(vbErrPathNotFound, source, path);
    raiseFsError(vbErrFileNotFound, source, path);
  }
  return readDiskBytes(path, source);
}

// Appends to a file (made when missing) and flushes it to the disk, or leaves the batch open on
// this thread to flush it. Each write, the flush and the close are checked; when one fails the
// file is cut back to its old length (a new file is removed) and the error names the file and the
// system's reason.
void appendBytes(const QString& path, const QByteArray& bytes, const QString& source) {
  const QByteArray name = QFile::encodeName(path);
  struct stat before {};
  const bool existed = ::stat(name.constData(), &before) == 0;
  const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    raiseFsError(std::error_code(errno, std::generic_category()), vbErrPathNotFound, source, path);
  }
  if (::fstat(fd, &before) != 0) before.st_size = 0;
  DurableBatch* batch = DurableBatch::current();
  int err = 0;
  if (!saveWriteAll(fd, bytes.constData(), size_t(bytes.size())) || (!batch && saveSync(fd) != 0))
    err = errno;
  if (saveClose(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    // Nothing of the lines stays: the file is as it was before the append.
    if (existed)
      (void)::truncate(name.constData(), before.st_size);
    else
      ::unlink(name.constData());
    const int number =
        fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound);
    raiseFsError(number, source, path, fsReason(number, err),
                 existed ? QStringLiteral("the file is kept as it was")
                         : QStringLiteral("no file was made"));
  }
  if (batch) batch->add(path);
}

}  // namespace

namespace {

bool validUtf8(const unsigned char* p, qsizetype n) {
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

bool startsWithUtf8Bom(const char* data, qsizetype n) {
  return n >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF';
}

// A UTF-16 file: its byte-order mark. A file cut short by one byte is still UTF-16 (the odd byte
// is dropped), so a reader that looks at only a part of a file decides as one reading all of it.
bool isUtf16(QByteArrayView bytes) {
  return bytes.size() >= 2 &&
         ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

QString decodeUtf16(QByteArrayView bytes) {
  const bool le = bytes[0] == '\xFF';
  QString text;
  text.reserve(bytes.size() / 2 - 1);
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
    auto lo = static_cast<unsigned char>(bytes[i + (le ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(bytes[i + (le ? 1 : 0)]);
    text += QChar(static_cast<char16_t>(lo | (hi << 8)));
  }
  return text;
}

// One line's bytes, without its line end, decoded: UTF-8 when valid, Windows-1252 otherwise.
// Byte-order marks at its start are dropped, or with `keepMarks` kept as U+FEFF characters (which
// SplitLines drops) so that a whole text keeps every line, an empty last one included.
QString decodeLine(const char* data, qsizetype n, bool keepMarks = false) {
  QString marks;
  while (startsWithUtf8Bom(data, n)) {
    data += 3;
    n -= 3;
    if (keepMarks) marks += QChar(0xFEFF);
  }
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  unsigned char high = 0;
  for (qsizetype k = 0; k < n; ++k) high |= p[k];
  QString line = !(high & 0x80)    ? QString::fromLatin1(data, n)
                 : validUtf8(p, n) ? QString::fromUtf8(data, n)
                                   : DecodeWindows1252(QByteArray::fromRawData(data, n));
  // Without marks to keep (the common case) the decoded line is handed out as it is, not copied.
  return marks.isEmpty() ? line : marks + line;
}

// The index of the first CR or LF at or after `from`, or `size` when there is none.
qsizetype findLineEnd(const char* data, qsizetype size, qsizetype from) {
  for (qsizetype i = from; i < size; ++i) {
    if (data[i] == '\n' || data[i] == '\r') return i;
  }
  return size;
}

// The start of the line after a line end found at `end` (CR LF counts as one line end).
qsizetype afterLineEnd(const char* data, qsizetype size, qsizetype end) {
  return data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? end + 2 : end + 1;
}

}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
  return validUtf8(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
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
  if (isUtf16(bytes)) return decodeUtf16(bytes);
  // The file's own byte-order mark goes; any other stays a character until SplitLines.
  const qsizetype skip = startsWithUtf8Bom(bytes.constData(), bytes.size()) ? 3 : 0;
  const char* data = bytes.constData() + skip;
  const qsizetype size = bytes.size() - skip;
  // Plain ASCII, by far the most common, in one conversion.
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  unsigned char high = 0;
  for (qsizetype k = 0; k < size; ++k) high |= p[k];
  if (!(high & 0x80)) return QString::fromLatin1(data, size);
  // Line by line, each line end kept as it stands.
  QString text;
  text.reserve(size);
  qsizetype start = 0;
  while (start < size) {
    const qsizetype end = findLineEnd(data, size, start);
    text += decodeLine(data + start, end - start, true);
    if (end == size) break;
    const qsizetype next = afterLineEnd(data, size, end);
    text += QLatin1String(data + end, next - end);
    start = next;
  }
  return text;
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  const QChar* data = text.constData();
  const qsizetype n = text.size();
  qsizetype start = 0;
  while (start < n) {
    qsizetype end = start;
    while (end < n && data[end] != u'\n' && data[end] != u'\r') ++end;
    qsizetype from = start;
    while (from < end && data[from] == QChar(0xFEFF)) ++from;
    lines.append(QString(data + from, end - from));
    if (end == n) break;
    start = data[end] == u'\r' && end + 1 < n && data[end + 1] == u'\n' ? end + 2 : end + 1;
  }
  return lines;
}

QStringList DecodeLines(QByteArrayView bytes, qsizetype maxLines, qsizetype* used) {
  if (isUtf16(bytes)) {
    QStringList lines = SplitLines(decodeUtf16(bytes));
    if (maxLines >= 0 && lines.size() > maxLines)
      lines.erase(lines.begin() + maxLines, lines.end());
    if (used) *used = bytes.size();
    return lines;
  }
  const char* data = bytes.data();
  const qsizetype size = bytes.size();
  QStringList lines;
  if (maxLines > 0) lines.reserve(maxLines);
  // The file's own byte-order mark is no line: a file holding only one has none.
  qsizetype start = startsWithUtf8Bom(data, size) ? 3 : 0;
  while (start < size && (maxLines < 0 || lines.size() < maxLines)) {
    const qsizetype end = findLineEnd(data, size, start);
    lines.append(decodeLine(data + start, end - start));
    start = end == size ? size : afterLineEnd(data, size, end);
  }
  if (used) *used = start;
  return lines;
}

qsizetype BytesOfLines(QByteArrayView bytes, qsizetype lines) {
  const char* data = bytes.data();
  const qsizetype size = bytes.size();
  qsizetype start = 0;
  for (qsizetype count = 0; count < lines; ++count) {
    const qsizetype end = findLineEnd(data, size, start);
    if (end == size) return -1;
    // A CR as the last byte may be the first half of a CR LF: complete only when it ends the last
    // line asked for.
    if (data[end] == '\r' && end + 1 == size && count + 1 < lines) return -1;
    start = afterLineEnd(data, size, end);
  }
  return start;
}

QString ReadTextFile(const QString& path) {
  return DecodeText(readBytes(path, src("ReadTextFile")));
}

QStringList ReadLines(const QString& path) {
  return DecodeLines(readBytes(path, src("ReadLines")));
}

QByteArray ReadFileBytes(const QString& path) { return readBytes(path, src("ReadFileBytes")); }

QByteArray EncodeLines(const QStringList& lines) { return encodeLines(lines); }

QByteArray EncodeText(const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(u'\r', u'\n');
  normal.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return normal.toUtf8();
}

void WriteTextFile(const QString& path, const QString& text) {
  SaveBytesAtomic(path, EncodeText(text), src("WriteTextFile"));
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
  bool unterminated = false;
  if (info.exists()) {
    QByteArray old = readDiskBytes(resolved, source);
    if (!IsValidUtf8(old) || old.startsWith("\xEF\xBB\xBF")) {
      // Rewrite once as plain UTF-8 so the file never mixes two encodings.
      QString text = DecodeText(old);
      QByteArray bytes = text.toUtf8();
      if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r')) bytes += "\r\n";
      SaveBytesAtomic(resolved, bytes + encodeLines(lines), source);
      return;
    }
    // A last line without its line end gets one, so the first new line does not join it.
    unterminated = !old.isEmpty() && !old.endsWith('\n') && !old.endsWith('\r');
  }
  const QByteArray bytes = (unterminated ? QByteArray("\r\n") : QByteArray()) + encodeLines(lines);
  appendBytes(resolved, bytes, source);
}

}  // namespace tarvo
