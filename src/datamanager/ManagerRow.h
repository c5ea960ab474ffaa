#pragma once

// One row of the library manager's file list, held by its meaning. The list view only shows it:
// every file operation takes the row's path and reference from here, never from a cell's text.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tarvo {

// The columns of the file list, in order (the row's own text is column 0).
enum ManagerColumn : int {
  kColFileName = 0,
  kColMegabytes = 1,
  kColVol = 2,
  kColChange = 3,
  kColPath = 4,
  kColBpm = 5,
  kColDate = 6,
  kColHi = 7,
  kColCategories = 8,
  kColArtists = 9,
  kColAlbums = 10,
  kColRef = 11,
  kManagerColumnCount = 12,
};

struct ManagerRow {
  QString text;        // the entry's name in proper case, "." and its file's extension
  QString path;        // the file's full path
  qint64 bytes = 0;    // the file's size
  bool music = true;   // a row of the music view; false: a jingle
  QString vol;         // "Vol": the level in dB ("0.0") or "?"
  QString change;      // "+/-": the change to the target ("0.0") or "?"
  QString bpm;         // as stored
  QString date;        // as stored
  QString hiPos;       // as stored
  int counts[3] = {};  // names on the category, artist and album lines; -1 for an empty line
  int ref = 0;         // the track id (music) or the jingle index

  // The texts of the 12 columns. A jingle shows "-" in every column the jingle table has no
  // value for.
  QStringList cells() const;
  // The count column (kColCategories, kColArtists or kColAlbums) of a reference kind 0 to 2.
  static int countColumn(int kindIndex) { return kColCategories + kindIndex; }
};

// The number of names a reference line holds: its elements split at "," less the head. A line
// of the head alone gives 0, an empty line -1.
int referenceCount(const QString& line);

// "Vol" and "+/-" of a loudness entry (line 12): both values in "0.0" format when the entry has
// at least two elements and the first two are numbers, otherwise "?" twice.
std::pair<QString, QString> gainCells(const QString& gain);

// A size in megabytes (bytes / 1048576) in "#0.00" format.
QString megabytesText(qint64 bytes);

// The size of the file at `path` when a file exists there (the exact spelling, then one that
// differs only in case); nullopt otherwise.
std::optional<qint64> fileSizeOf(const QString& path);

// The row of table entry `id`: `name` and `path` are its name and path in the table of the view
// (the track table for music, the jingle table otherwise); a music row takes its other columns
// from the track table at `id`. nullopt when no file exists at the path.
std::optional<ManagerRow> makeManagerRow(int id, bool music, const QString& name,
                                         const QString& path);

// The base name (the track name) of a row's file: its file name without the extension.
QString rowTrackName(const ManagerRow& row);

}  // namespace tarvo
