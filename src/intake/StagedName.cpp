#include "intake/StagedName.h"

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The longest date and extension a staged name keeps, so that the title field always has room.
constexpr int kMaxDateBytes = 64;
constexpr int kMaxExtensionBytes = 16;

int utf8Bytes(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

// Bytes of UTF-8 that one UTF-16 code unit (or a surrogate pair) takes.
int unitBytes(char16_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (QChar::isHighSurrogate(c)) return 4;  // the pair together
  if (QChar::isLowSurrogate(c)) return 0;   // counted with its high half
  return 3;
}

}  // namespace

QString shortenToBytes(const QString& text, int maxBytes) {
  int bytes = 0;
  qsizetype keep = 0;
  while (keep < text.size()) {
    const char16_t c = text.at(keep).unicode();
    const bool pair = QChar::isHighSurrogate(c) && keep + 1 < text.size() &&
                      QChar::isLowSurrogate(text.at(keep + 1).unicode());
    const int need = pair ? 4 : (QChar::isSurrogate(c) ? 3 : unitBytes(c));
    if (bytes + need > maxBytes) break;
    bytes += need;
    keep += pair ? 2 : 1;
  }
  return text.left(keep);
}

QString fitNameComponent(const QString& name) {
  QString out = name;
  if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
  out = Trim(shortenToBytes(out, kMaxNameBytes));
  // A blank cut off the end may leave a "." in front again only when the name was all dots and
  // blanks; those were made "_" by CleanName already, but a caller may pass an uncleaned name.
  if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
  return out;
}

QString cleanFolderName(const QString& name) { return fitNameComponent(CleanName(name)); }

QString fitFileName(const QString& fileName, int reserveBytes) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : shortenToBytes(fileName.mid(dot), kMaxExtensionBytes);
  const QString base = dot < 0 ? fileName : fileName.left(dot);
  const int room = kMaxNameBytes - utf8Bytes(ext) - std::max(0, reserveBytes);
  if (utf8Bytes(base) <= room) return base + ext;
  return Trim(shortenToBytes(base, std::max(1, room))) + ext;
}

// ---- File import --------------------------------------------------------------------------------

ImportStagedName importStagedName(const QString& artist, const QString& displayName,
                                  const QString& date, const QString& extension) {
  ImportStagedName out;
  const QString cleanedArtist = CleanName(artist);
  out.artistFolder =
      fitNameComponent(cleanedArtist.isEmpty() ? QStringLiteral("Unknown") : cleanedArtist);
  if (out.artistFolder.isEmpty()) out.artistFolder = QStringLiteral("Unknown");

  // The title field: the cleaned display name without its extension, trimmed.
  QString title = CleanName(displayName);
  const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) title = title.left(dot);
  title = Trim(title);

  const QString cleanedDate = CleanName(date);
  out.dateField = cleanedDate.isEmpty() ? QString::fromLatin1(kNoDate)
                                        : Trim(shortenToBytes(cleanedDate, kMaxDateBytes));
  const QString ext = Trim(shortenToBytes(CleanName(extension), kMaxExtensionBytes));

  const QString tail =
      QStringLiteral("#") + out.dateField + QStringLiteral("# #.") + ext;  // after the title
  title = Trim(shortenToBytes(title, kMaxNameBytes - utf8Bytes(tail)));
  // A title field beginning with "." would make the whole name hidden.
  if (title.startsWith(QLatin1Char('.'))) title[0] = QLatin1Char('_');
  // A display name with no title text ("_.mp3" shown as ".mp3") still gives the track a title:
  // without one the name reads back as ".mp3", a hidden file once in the library.
  if (title.isEmpty()) title = QStringLiteral("Untitled");
  out.titleField = title;
  out.fileName = title + tail;
  return out;
}

// ---- CD tracks ----------------------------------------------------------------------------------

QString cleanCdTrackPart(const QString& text) {
  static const QString kReplaced = QStringLiteral("\\/:?*<>|#");
  QString out;
  out.reserve(text.size());
  bool periodCopied = false;
  for (const QChar c : CleanHiddenCharacters(text, QLatin1Char('_'))) {
    if (kReplaced.contains(c)) {
      out += QLatin1Char('_');
      periodCopied = false;
    } else if (c == QLatin1Char('.')) {
      if (!periodCopied) out += c;
      periodCopied = true;
    } else {
      out += c;
      periodCopied = false;
    }
  }
  if (out.size() >= 2 && out.endsWith(QLatin1Char('.'))) out.chop(1);
  return out;
}

namespace {

// One text of a ripped track as it stands in the path: cleaned, trimmed, and "_" for a text of
// periods only (it would name the folder itself or a hidden file).
QString cdTrackField(const QString& text, int maxBytes) {
  const QString part = Trim(shortenToBytes(Trim(cleanCdTrackPart(text)), maxBytes));
  if (!part.isEmpty() && part.count(QLatin1Char('.')) == part.size()) return QStringLiteral("_");
  return part;
}

}  // namespace

QString cdTrackStagedPath(int trackNumber, const QString& artist, const QString& title,
                          const QString& date, const QString& album, int nameFormat,
                          int extensionBytes) {
  const QString cleanArtist = cdTrackField(artist, kMaxNameBytes);
  QString name = cdTrackField(title, kMaxNameBytes);
  if (name.isEmpty()) name = QStringLiteral("Track ") + Format(trackNumber, QStringLiteral("00"));
  if (nameFormat == 1) name = cleanArtist + QStringLiteral(" - ") + name;
  const QString cleanDate = cdTrackField(date, kMaxDateBytes);
  const QString cleanAlbum = cdTrackField(album, kMaxDateBytes * 2);

  QString tail;
  if (!cleanDate.isEmpty()) tail += QLatin1Char('#') + cleanDate;
  if (!cleanAlbum.isEmpty()) tail += QLatin1Char('#') + cleanAlbum + QLatin1Char('#');
  const int room = kMaxNameBytes - std::max(0, extensionBytes) - utf8Bytes(tail);
  name = Trim(shortenToBytes(name, std::max(1, room)));
  if (name.isEmpty()) name = QStringLiteral("_");
  name = fitNameComponent(name + tail);
  if (cleanArtist.isEmpty()) return name;
  return fitNameComponent(cleanArtist) + QLatin1Char('/') + name;
}

// ---- Readers ------------------------------------------------------------------------------------

StagedFields readStagedName(const QString& artistFolder, const QString& fileName) {
  StagedFields f;
  f.artist = Trim(artistFolder);
  const QStringList parts = fileName.split(QLatin1Char('#'));
  if (parts.size() == 4) {
    f.displayName = Trim(parts[0] + parts[3]);
    f.date = Trim(parts[1]);
    f.album = Trim(parts[2]);
  } else {
    f.displayName = Trim(fileName);
    f.album = QStringLiteral("Unknown");
    f.date = QString::fromLatin1(kNoDate);
  }
  return f;
}

QString stagedDuplicateKey(const QString& fileName) {
  const qsizetype hash = fileName.indexOf(QLatin1Char('#'));
  if (hash >= 0) return fileName.left(hash);
  return fileName.left(std::max<qsizetype>(0, fileName.size() - 4));
}

bool isStagedDuplicate(const QStringList& fileNames, const QString& titleField) {
  for (const QString& name : fileNames)
    if (stagedDuplicateKey(name).compare(titleField, Qt::CaseInsensitive) == 0) return true;
  return false;
}

std::vector<StagedFile> listStagedFiles(
    const QString& utilityFolder,
    const std::function<void(const QString& folder, const std::exception& error)>& unreadable) {
  std::vector<StagedFile> out;
  const QString base = gFso.ResolvePath(utilityFolder);
  for (const QString& artist : gFso.SubFolders(base)) {
    const QString folder = gFso.BuildPath(base, artist);
    QStringList files;
    try {
      files = gFso.Files(folder);
    } catch (const std::exception& e) {
      // An unreadable artist folder holds nothing this reader can use.
      if (unreadable) unreadable(folder, e);
      continue;
    }
    for (const QString& file : files) out.push_back({artist, file, gFso.BuildPath(folder, file)});
  }
  return out;
}

}  // namespace tarvo
