#pragma once

// The library report: a paged plain-text listing of every track of the track table, as the song
// listing (one line per track) or the database report (the track line followed by its artists,
// albums and genres). Built here as text; frmPrint writes it into the reports folder.
//
// Page arithmetic: the head counts as 4 lines; a page break is written as soon as the count of
// lines on the page exceeds the lines per page, so the first break follows linesPerPage - 3
// counted lines and every later one linesPerPage + 1. A break is two empty lines, 38 blanks and
// "Page <n>", the column header and an empty line. No page line follows the last track.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvo {

enum class ReportKind { SongListing, DataBase };

// "Song Listing.txt" or "Data Base Report.txt".
QString ReportFileName(ReportKind kind);

// The lines per page from the answer to the question (nullopt: cancelled): a number above 0 and
// below 80, rounded to the nearest whole number (halves to even); anything else gives 55.
int LinesPerPageFromAnswer(const std::optional<QString>& answer);

// One track of the report, as the report prints it.
struct ReportRow {
  QString line;     // the track line
  QString artists;  // the comma-separated names after the list head ("" when none)
  QString albums;
  QString genres;
};

// The track line: the name padded with blanks to 50 characters (a name of 50 or more is cut to
// 48 and ".."), the date padded to 10, the chart position and the BPM each to 5, then the
// duration in whole seconds (halves to even) as minutes without leading zeros, ":" and two digits
// of seconds (225 s "3:45", 45 s ":45"); a duration that was never measured (below 0) prints "?".
QString ReportTrackLine(const QString& name, const QString& date, const QString& hiPos,
                        const QString& bpm, double durationSeconds);

// Entry `id` of the track table as the report prints it. The report's own copies are normalised
// (an empty list "None", an empty date "0000", an empty chart position "0", a BPM that is not a
// number "0"); the track table itself is not changed.
ReportRow ReportRowOfTrack(int id);

// The whole report: the head (title, date and file count, a rule, the column header), then every
// row (the database report adds "Artists : ", "Albums : ", "Genres : " lines and an empty line
// per track), with the page breaks above. `trackCount` is the count the head names.
QStringList ReportLines(ReportKind kind, const QList<ReportRow>& rows, int linesPerPage,
                        int trackCount, const QDateTime& now);

}  // namespace tarvo
