#include "intake/TagReader.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "app/FsystemControl.h"
#include "app/Mp3TagRead.h"
#include "intake/SourceFolders.h"
#include "platform/fso/TextFile.h"

namespace tarvo {

namespace {

// The genre table by upper-cased name.
const QHash<QString, int>& genreIndexByName() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    for (int i = 0; i <= 131; ++i) t.insert(GetGenreName(i).toUpper(), i);
    return t;
  }();
  return table;
}

}  // namespace

void TagReader::setFile(const QByteArray& nativePath) {
  values_ = TagValues();
  TagValues read;
  try {
    this->read(nativePath, read);
  } catch (...) {
    return;  // an unreadable file has no tag
  }
  read.artist = tagText(read.artist);
  read.album = tagText(read.album);
  read.year = tagText(read.year);
  read.comment = tagText(read.comment);
  read.genreText = tagText(read.genreText);
  values_ = read;
}

void TagReader::setFile(const QString& path) { setFile(QFile::encodeName(path)); }

void TagReader::setFile(const SourcePath& path) { setFile(path.native()); }

QString TagReader::GenreName() const {
  if (values_.genreNumber >= 0) return GetGenreName(values_.genreNumber);
  return values_.genreText;
}

void parseGenre(const QString& text, TagValues& out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  static const QRegularExpression numbered(QStringLiteral(R"(^\((\d{1,3})\)(.*)$)"));
  static const QRegularExpression plain(QStringLiteral(R"(^\d{1,3}$)"));
  if (const auto m = numbered.match(t); m.hasMatch()) {
    const int n = m.captured(1).toInt();
    if (n <= 255) {
      out.genreNumber = n;
      return;
    }
  }
  if (plain.match(t).hasMatch()) {
    const int n = t.toInt();
    if (n <= 255) {
      out.genreNumber = n;
      return;
    }
  }
  if (t == QLatin1String("RX") || t == QLatin1String("(RX)")) {
    out.genreText = QStringLiteral("Remix");
    return;
  }
  if (t == QLatin1String("CR") || t == QLatin1String("(CR)")) {
    out.genreText = QStringLiteral("Cover");
    return;
  }
  const auto found = genreIndexByName().constFind(t.toUpper());
  if (found != genreIndexByName().constEnd()) {
    out.genreNumber = found.value();
    return;
  }
  out.genreText = t;
}

QString tagText(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    // A text the format declares Latin-1 (ID3v1, ID3v2 with encoding 0) was written by Windows
    // tools in Windows-1252: its bytes 0x80..0x9F are quotes, dashes, the euro sign and so on,
    // which Latin-1 reads as control characters.
    if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
      c = DecodeWindows1252(QByteArray(1, static_cast<char>(c.unicode()))).at(0);
  }
  // The control characters left (the five bytes Windows-1252 leaves undefined, line breaks, ...)
  // are blanked; format characters (a direction override, a zero-width space) are left out.
  return CleanHiddenCharacters(out, QLatin1Char(' '));
}

}  // namespace tarvo
