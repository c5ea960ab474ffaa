#pragma once

// An index from the names on the category, artist and album lines of the track table
// (gTrackCategories, gTrackArtists, gTrackAlbums) to the tracks that carry them, so that a reader
// finds the tracks of a name without splitting every track's lines. Beside it, the same object
// keeps the track names (gTrackName) by their case-folded text, so that a shortcut's target finds
// its track without a walk of the table, and, once a search has asked for them, case-folded copies
// of the names and lines packed into one buffer, so that a search walks compact memory.
//
// Names are taken as the library browser takes them: the elements of a line split at every comma,
// exactly as they stand (nothing trimmed; an empty element is a name like any other; an empty
// line has none), compared without regard to letter case (both sides in upper case).
//
// Who keeps it up to date:
//  - the library loader calls rebuild() once it has filled the track table; it indexes the track
//    names at once and leaves the three name lines to the first reader that asks for them (a load
//    of many thousands of tracks does not wait for tables the browser may never use);
//  - a writer that changes the category, artist or album line of a track, or adds, blanks or
//    removes a track of the table, calls trackChanged(id) once it has done so;
//  - a reader calls sync() before it looks names up. sync() re-indexes every track whose lines
//    differ from what was indexed and follows a table that grew or shrank, so a missed
//    trackChanged() costs time, never a wrong answer. With nothing changed it compares three
//    strings per track (well under a millisecond for 32,767 tracks). syncTrackNames() does the
//    same for the track names alone, and folded() for the one text it hands out.

#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvo {

// The three name lines of a track.
enum class NameLine {
  Categories = 0,  // gTrackCategories, information line 1
  Artists = 1,     // gTrackArtists, line 2
  Albums = 2,      // gTrackAlbums, line 3
};

// The texts of the track table that a search can ask for in case-folded form.
enum class FoldedText {
  TrackName = 0,   // gTrackName
  Categories = 1,  // gTrackCategories
  Artists = 2,     // gTrackArtists
  Albums = 3,      // gTrackAlbums
};

// Case-folded copies of one text of every track, back to back in one buffer. Each character is
// folded on its own (QChar::toCaseFolded), which is how a comparison without regard to case
// compares, so that a plain comparison of folded texts answers the same. A text holding a
// surrogate, or a character whose folded form has another length, is not kept: it is "irregular"
// and its reader compares the table's own text the slow way.
class FoldedTexts {
 public:
  // The folded text of the track `id` (1 to the table's size); empty for an empty text.
  QStringView text(int id) const {
    const Span& s = spans_[size_t(id)];
    return QStringView(buffer_.data() + s.start, qsizetype(s.length));
  }
  bool irregular(int id) const { return spans_[size_t(id)].length == kIrregular; }
  // The number of tracks covered: ids 1 to size() - 1.
  int size() const { return int(spans_.size()); }

 private:
  friend class NameIndex;
  static constexpr uint32_t kIrregular = 0xFFFFFFFFu;
  struct Span {
    uint32_t start = 0;
    uint32_t length = 0;
  };
  void rebuild(const std::vector<QString>& source, int count);
  void update(const std::vector<QString>& source, int id);
  void sync(const std::vector<QString>& source, int count);
  void put(int id, const QString& text);

  bool built_ = false;
  std::u16string buffer_;
  std::vector<Span> spans_;       // track id -> its folded text in buffer_
  std::vector<QString> indexed_;  // track id -> the text as it was folded
  size_t garbage_ = 0;            // characters of buffer_ that no span uses any more
};

// The case-folded form of a text, one character at a time as FoldedTexts folds; false when the
// text holds a surrogate or a character whose folded form has another length.
bool foldText(QStringView text, std::u16string& out);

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
  const std::vector<int>& tracksNamed(NameLine line, const QString& name, bool afterHead = false);

  // The names of a track's line in line order (repeats kept), as name numbers; nameText() gives
  // each one's upper-case text. The track is re-indexed first when its line changed since. The
  // numbers stay valid until the index next changes.
  std::span<const int> namesOf(NameLine line, int id);
  const QString& nameText(NameLine line, int number) const;
  // How many name numbers the line has handed out (names no track carries any more included).
  int nameCount(NameLine line);

  // ---- Track names ----
  // The first live track (lowest id) whose gTrackName equals `name` letter case aside (both
  // case-folded); 0 when there is none. Answers from the index as it stands: a reader calls
  // syncTrackNames() first, once per operation.
  int trackNamed(QStringView name) const;
  // Every live track whose gTrackName equals `name` letter case aside, by ascending id (tracks of
  // one name with other extensions, "Song.mp3" and "Song.wav", share it). Answers from the index
  // as it stands, as trackNamed does.
  std::vector<int> tracksWithName(QStringView name) const;
  // Re-indexes the track names that differ from what was indexed; with nothing changed it
  // compares one string per track.
  void syncTrackNames();

  // ---- Folded texts for searches ----
  // The folded copies of a text of every track, made at the first request after a load and from
  // then on kept in step (changed tracks are folded again at the next request).
  const FoldedTexts& folded(FoldedText text);

 private:
  // The track names, in an open-addressing table of track ids keyed by the hash of the folded
  // name (a name several tracks share has a slot per track).
  struct NameSlot {
    uint32_t hash = 0;
    int32_t id = 0;  // 0: never used; -1: freed
  };
  struct TrackNames {
    std::vector<NameSlot> cells;   // a power of two long
    size_t used = 0;               // cells not 0 (freed ones included)
    std::vector<QString> indexed;  // track id -> the name as it was indexed
  };
  void rebuildTrackNames();
  // Calls `found(id)` for every live track of the name, in the order of the table's slots.
  template <class Found>
  void visitNamed(QStringView name, Found&& found) const;
  void trackNameChanged(int id);
  void insertName(int id, uint32_t hash);
  void eraseName(int id);
  void resizeNames(int count);

  // A track's name numbers: `length` numbers from `start` in Table::numbersOfTracks.
  struct NumberSpan {
    uint32_t start = 0;
    uint32_t length = 0;
  };
  struct Table {
    QHash<QString, int> numbers;              // upper-case name -> name number
    std::vector<QString> texts;               // name number -> upper-case name
    std::vector<std::vector<int>> anywhere;   // name number -> track ids, ascending
    std::vector<std::vector<int>> afterHead;  // the same, the line's first element aside
    // The name numbers of every track in line order, back to back in one array (one allocation
    // for the whole table, not one per track); a re-indexed track's old numbers stay behind as
    // garbage until the array is packed.
    std::vector<int> numbersOfTracks;
    std::vector<NumberSpan> trackNames;  // track id -> its numbers in numbersOfTracks
    size_t garbage = 0;                  // numbers no span uses any more
    std::vector<QString> indexed;        // track id -> the line as it was indexed
  };

  static std::vector<QString>& source(NameLine line);
  // Indexes the name lines of the whole table when no reader has asked for them since the last
  // rebuild() or clear().
  void buildTables() {
    if (!tablesBuilt_) sync();
  }
  void pack(Table& table);
  void resizeTo(int count);
  void index(Table& table, NameLine line, int id);
  void unindex(Table& table, int id);
  int numberOf(Table& table, const QString& upper);
  // The upper-case form (QString::toUpper) of a name, in upper_ until the next call.
  const QString& upperOf(QStringView name);

  std::array<Table, 3> tables_;
  bool tablesBuilt_ = false;  // the three tables follow the track table (as of the last sync)
  TrackNames names_;
  std::array<FoldedTexts, 4> folded_;
  QString upper_;
};

// The program's one index over the track table.
inline NameIndex gNameIndex;

}  // namespace tarvo
