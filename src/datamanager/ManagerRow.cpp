#include "datamanager/ManagerRow.h"

#include <sys/stat.h>

#include <QFile>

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

}  // namespace

QStringList ManagerRow::cells() const {
  QStringList out;
  out.reserve(kManagerColumnCount);
  out << text << megabytesText(bytes);
  if (music) {
    out << vol << change << path << bpm << date << hiPos;
    for (int c : counts) out << QString::number(c);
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
    const std::optional<double> level = parseTrackInfoNumber(gain.left(first));
    const std::optional<double> change =
        parseTrackInfoNumber(gain.mid(first + 1, second < 0 ? -1 : second - first - 1));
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
  const QString fileName = fileNameOf(path);
  const qsizetype dot = fileName.lastIndexOf(u'.');
  row.text = ProperCase(name);
  if (dot >= 0) row.text += fileName.mid(dot);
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
