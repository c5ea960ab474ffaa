#pragma once

// An index from the names on the category, artist and album lines of the track table
// (gTrackCategories, gTrackArtists, gTrackAlbums) to the tracks that carry them, so that a reader
// finds the tracks of a name without splitting every track's lines.
//
// Names are taken as the library browser takes them: the elements of a line split at every comma,
// exactly as they stand (nothing trimmed; an empty element is a name like any other; an empty
// line has none), compared without regard to letter case (both sides in upper case).
//
// Who keeps it up to date:
//  - the library loader calls rebuild() once it has filled the track table;
//  - a writer that changes the category, artist or album line of a track, or adds, blanks or
//    removes a track of the table, calls trackChanged(id) once it has done so;
//  - a reader calls sync() before it looks names up. sync() re-indexes every track whose lines
//    differ from what was indexed and follows a table that grew or shrank, so a missed
//    trackChanged() costs time, never a wrong answer. With nothing changed it compares three
//    strings per track (well under a millisecond for 32,767 tracks).

#include <QHash>
#include <QString>
#include <array>
#include <vector>

namespace tarvo {

// The three name lines of a track.
enum class NameLine {
  Categories = 0,  // gTrackCategories, information line 1
  Artists = 1,     // gTrackArtists, line 2
  Albums = 2,      // gTrackAlbums, line 3
};

class NameIndex {
 public:
  // Indexes the whole track table afresh.
  void rebuild();
  // Re-indexes one track after a writer changed its lines (or added, blanked or removed it).
  void trackChanged(int id);
  // Re-indexes what differs from the table (see above).
  void sync();
  // Forgets everything (the next sync() indexes the whole table).
  void clear();

  // The ids, ascending and each once, of the tracks whose line holds the name, letter case aside.
  // With `afterHead` the first element of the line (its "~ALL ..." head) does not count. The
  // reference stays valid until the index next changes.
  const std::vector<int>& tracksNamed(NameLine line, const QString& name,
                                      bool afterHead = false) const;

  // The names of a track's line in line order (repeats kept), as name numbers; nameText() gives
  // each one's upper-case text. The track is re-indexed first when its line changed since.
  const std::vector<int>& namesOf(NameLine line, int id);
  const QString& nameText(NameLine line, int number) const;
  // How many name numbers the line has handed out (names no track carries any more included).
  int nameCount(NameLine line) const;

 private:
  struct Table {
    QHash<QString, int> numbers;               // upper-case name -> name number
    std::vector<QString> texts;                // name number -> upper-case name
    std::vector<std::vector<int>> anywhere;    // name number -> track ids, ascending
    std::vector<std::vector<int>> afterHead;   // the same, the line's first element aside
    std::vector<std::vector<int>> trackNames;  // track id -> name numbers in line order
    std::vector<QString> indexed;              // track id -> the line as it was indexed
  };

  static std::vector<QString>& source(NameLine line);
  void resizeTo(int count);
  void index(Table& table, NameLine line, int id);
  void unindex(Table& table, int id);
  int numberOf(Table& table, const QString& upper);

  std::array<Table, 3> tables_;
};

// The program's one index over the track table.
inline NameIndex gNameIndex;

}  // namespace tarvo
