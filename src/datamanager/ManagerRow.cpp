#include "datamanager/ManagerRow.h"

#include <sys/stat.h>

#include <QFile>
#include <QStringView>
#include <array>

#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kDash = QStringLiteral("-");
const QString kUnknown = QStringLiteral("?");

std::optional<qint64> regularFileSize(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return qint64(st.st_size);
}

// The file name part of a path: everything after its last "/".
QString fileNameOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? path : path.mid(slash + 1);
}

// The extension of a path's file name from its ".", or an empty view when the name has none.
QStringView extensionOf(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  if (dot < 0 || dot < path.lastIndexOf(u'/')) return {};
  return QStringView(path).sliced(dot);
}

// The text of a count. The reference counts of a row are small numbers, the same few over and
// over: their texts are made once and shared by every row that shows them.
QString countText(int count) {
  constexpr int kFirst = -1;
  constexpr int kLast = 255;
  static const std::array<QString, kLast - kFirst + 1> kTexts = [] {
    std::array<QString, kLast - kFirst + 1> texts;
    for (int n = kFirst; n <= kLast; ++n) texts[size_t(n - kFirst)] = QString::number(n);
    return texts;
  }();
  if (count < kFirst || count > kLast) return QString::number(count);
  return kTexts[size_t(count - kFirst)];
}

}  // namespace

QStringList ManagerRow::cells() const {
  QStringList out;
  out.reserve(kManagerColumnCount);
  out << text << megabytesText(bytes);
  if (music) {
    out << vol << change << path << bpm << date << hiPos;
    for (int c : counts) out << countText(c);
  } else {
    out << kDash << kDash << path << kDash << kDash << kDash << kDash << kDash << kDash;
  }
  out << QString::number(ref);
  return out;
}

int referenceCount(const QString& line) {
  if (line.isEmpty()) return -1;
  return int(line.count(u','));
}

std::pair<QString, QString> gainCells(const QString& gain) {
  // The first two elements, found in place rather than by splitting the whole line.
  const qsizetype first = gain.indexOf(u',');
  if (first >= 0) {
    const qsizetype second = gain.indexOf(u',', first + 1);
    const std::optional<double> level = parseTrackInfoNumber(QStringView(gain).left(first));
    const std::optional<double> change = parseTrackInfoNumber(
        QStringView(gain).sliced(first + 1, (second < 0 ? gain.size() : second) - first - 1));
    if (level && change) {
      static const QString kPattern = QStringLiteral("0.0");
      return {Format(*level, kPattern), Format(*change, kPattern)};
    }
  }
  return {kUnknown, kUnknown};
}

QString megabytesText(qint64 bytes) {
  return Format(double(bytes) / 1048576.0, QStringLiteral("#0.00"));
}

std::optional<qint64> fileSizeOf(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  if (std::optional<qint64> size = regularFileSize(path)) return size;
  // Not under this spelling: a file whose name differs only in case still counts.
  const QString resolved = ResolvePath(path);
  if (resolved == path) return std::nullopt;
  return regularFileSize(resolved);
}

std::optional<ManagerRow> makeManagerRow(int id, bool music, const QString& name,
                                         const QString& path) {
  const std::optional<qint64> size = fileSizeOf(path);
  if (!size) return std::nullopt;
  ManagerRow row;
  // The name and extension in one string, made once.
  const QStringView extension = extensionOf(path);
  row.text.reserve(name.size() + extension.size());
  row.text += name;
  row.text = ProperCase(std::move(row.text));
  row.text += extension;
  row.path = path;
  row.bytes = *size;
  row.music = music;
  row.ref = id;
  if (music && isValidTrackId(id)) {
    const size_t i = size_t(id);
    std::tie(row.vol, row.change) = gainCells(gTrackGain[i]);
    row.bpm = gTrackBpm[i];
    row.date = gTrackDate[i];
    row.hiPos = gTrackHiPos[i];
    row.counts[0] = referenceCount(gTrackCategories[i]);
    row.counts[1] = referenceCount(gTrackArtists[i]);
    row.counts[2] = referenceCount(gTrackAlbums[i]);
  } else if (music) {
    row.vol = row.change = kUnknown;
  }
  return row;
}

QString rowTrackName(const ManagerRow& row) { return BaseNameOf(fileNameOf(row.path)); }

}  // namespace tarvo
