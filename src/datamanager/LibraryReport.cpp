/*
 * Turns the track table into the text lines of a paged report. ReportRowOfTrack reads one track's
 * values and has ReportTrackLine lay them out in fixed-width columns; ReportLines then joins the
 * finished rows with the head and the page breaks. The table is only read, and the result is
 * returned as strings, so writing it out is left to the caller.
 */
#include "datamanager/LibraryReport.h"

#include "library/TrackTable.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The 14 characters of the title and 36 blanks make 50, the width of the name column; "Dur" starts
// at 70, where the track line puts the duration.
const QString kColumnHeader = QStringLiteral("Artist - Title") + QString(36, QLatin1Char(' ')) +
                              QStringLiteral("Date    HiPos Bpm   Dur");

// Longer text is returned uncut, so it pushes the columns after it to the right.
QString padded(const QString& text, int width) {
  return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

// A negative id becomes a huge size_t and fails the bound check too, giving an empty string.
QString entry(const std::vector<QString>& table, int id) {
  return size_t(id) < table.size() ? table[size_t(id)] : QString();
}

}  // namespace

QString ReportFileName(ReportKind kind) {
  return kind == ReportKind::DataBase ? QStringLiteral("Data Base Report.txt")
                                      : QStringLiteral("Song Listing.txt");
}

int LinesPerPageFromAnswer(const std::optional<QString>& answer) {
  if (!answer || !IsNumeric(*answer)) return 55;
  const double value = CDbl(*answer);
  if (!(value > 0 && value < 80)) return 55;
  // Rounding can leave the range just checked: 0.4 becomes 0 and falls back to 55, while 79.6
  // becomes 80 and is kept.
  const int lines = CInt(value);
  return lines >= 1 ? lines : 55;
}

QString ReportTrackLine(const QString& name, const QString& date, const QString& hiPos,
                        const QString& bpm, double durationSeconds) {
  QString line = name.size() >= 50 ? name.left(48) + QStringLiteral("..") : padded(name, 50);
  line += padded(date, 10);
  line += padded(hiPos, 5);
  line += padded(bpm, 5);
  if (!(durationSeconds >= 0)) return line + QStringLiteral("?");
  // Rounded before the split into minutes and seconds, so 59.6 s prints "1:00" and not ":60".
  const auto seconds = SaturatingCast<long long>(Round(durationSeconds));
  line += Format(double(seconds / 60), QStringLiteral("###")) + QStringLiteral(":") +
          Format(double(seconds % 60), QStringLiteral("00"));
  return line;
}

ReportRow ReportRowOfTrack(int id) {
  // For the three lists "None" does not reach the report: it is shorter than the heads cut off
  // below, so mid() gives an empty string.
  auto orNone = [](QString text) { return text.isEmpty() ? QStringLiteral("None") : text; };
  const QString categories = orNone(entry(gTrackCategories, id));
  const QString artists = orNone(entry(gTrackArtists, id));
  const QString albums = orNone(entry(gTrackAlbums, id));
  QString date = entry(gTrackDate, id);
  if (date.isEmpty()) date = QStringLiteral("0000");
  QString hiPos = entry(gTrackHiPos, id);
  if (hiPos.isEmpty()) hiPos = QStringLiteral("0");
  QString bpm = entry(gTrackBpm, id);
  if (!IsNumeric(bpm)) bpm = QStringLiteral("0");
  const double duration = size_t(id) < gTrackDuration.size() ? gTrackDuration[size_t(id)] : 0;

  ReportRow row;
  row.line = ReportTrackLine(entry(gTrackName, id), date, hiPos, bpm, duration);
  // Each list without its head and comma ("~ALL ARTISTS,", "~ALL ALBUMS,", "~ALL CATEGORIES,").
  row.artists = artists.mid(13);
  row.albums = albums.mid(12);
  row.genres = categories.mid(16);
  return row;
}

QStringList ReportLines(ReportKind kind, const QList<ReportRow>& rows, int linesPerPage,
                        int trackCount, const QDateTime& now) {
  QStringList out;
  out << App::Title() + QStringLiteral(" (  ) ") + ReportFileName(kind);
  out << Format(now, QStringLiteral("General Date")) + QStringLiteral(" : File Count = ") +
             QString::number(trackCount);
  out << QString(70, QLatin1Char('_')) << QString();
  out << kColumnHeader << QString();
  int lineCount = 4;
  int pageNumber = 1;
  // Called after each line of a row, so a break follows the line that overflows the page and can
  // fall inside a track's block in the database report. With 55 lines per page the first break
  // comes after 52 lines (4 + 52 = 56), the next after 56 more, as the count restarts at 0.
  auto count = [&] {
    if (++lineCount <= linesPerPage) return;
    out << QString() << QString();
    out << QString(38, QLatin1Char(' ')) + QStringLiteral("Page ") + QString::number(pageNumber);
    out << kColumnHeader << QString();
    lineCount = 0;
    ++pageNumber;
  };
  for (const ReportRow& row : rows) {
    out << row.line;
    count();
    if (kind != ReportKind::DataBase) continue;
    out << QStringLiteral("Artists : ") + row.artists;
    count();
    out << QStringLiteral("Albums : ") + row.albums;
    count();
    out << QStringLiteral("Genres : ") + row.genres;
    count();
    out << QString();
    count();
  }
  return out;
}

}  // namespace tarvo
