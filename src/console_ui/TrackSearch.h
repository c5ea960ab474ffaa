#pragma once

// The track search's criteria and its test of one track of the track table, apart from the
// dialog, so that the walk can be measured and tested on its own.
//
// A track passes when all given criteria hold, in this order:
// - the search text: the candidate (by kind: the title part of the track name after its first
//   "-" and the character after it, or the whole name without "-"; the artist, album or category
//   line after its "~ALL ..." head) contains the text, letter case aside. In whole-string mode the
//   text must stand in the candidate with a blank after it, with a blank before it, or be the whole
//   candidate. An empty search text lets every track pass;
// - the year: the leading number of the first four characters of the date equals the leading
//   number of the criterion (0 when it has none);
// - the chart position and the BPM: the criterion equals the stored text, letter case aside.

#include <QString>
#include <QStringView>
#include <vector>

namespace tarvo {

class FoldedTexts;

struct SearchCriteria {
  enum Kind : int { Title = 1, Artist = 2, Album = 3, Genre = 4 };
  int kind = Title;
  QString text;  // as typed: not trimmed (a typed blank takes part)
  bool wholeString = false;
  QString year;   // as typed; trimmed here
  QString hiPos;  // as typed; trimmed here
  QString bpm;    // as typed; trimmed here
};

class TrackSearch {
 public:
  // Raises VbError 6 for a year criterion beyond the range of a number.
  explicit TrackSearch(const SearchCriteria& criteria);

  // The track `id` (1 to trackCount(), an entry of every array) passes.
  bool matches(int id) const;

  // The walk over the tracks `first` to `last` (ids; those beyond the table are passed over):
  // appends the id of each live track that passes, ascending. The same answer as matches(), found
  // in the case-folded texts the name index keeps packed together (a text that cannot be folded in
  // place is tested as matches() tests it). An entry a delete blanked has no name and is passed
  // over.
  // The walk brings the folded texts in step with the table at its first call and after
  // tableMayHaveChanged(); a caller that yields between calls (a library change may run meanwhile)
  // says so after each yield.
  void walk(int first, int last, std::vector<int>& found) const;
  void tableMayHaveChanged() const { texts_ = nullptr; }

  // What the text is looked for in: the track's title, artist, album or category part.
  static QStringView candidate(int id, int kind);

 private:
  bool textFound(QStringView candidate) const;
  bool foldedTextFound(QStringView foldedCandidate) const;
  bool otherCriteriaHold(int id) const;

  int kind_;
  bool textGiven_;
  bool whole_;
  QString text_, trailing_, leading_;
  // The same texts case-folded; foldedGiven_ is false when the text cannot be folded in place.
  bool foldedGiven_ = false;
  QString foldedText_, foldedTrailing_, foldedLeading_;
  mutable const FoldedTexts* texts_ = nullptr;  // the name index's, in step at the last look
  bool yearGiven_;
  double year_ = 0;
  QString hiPos_, bpm_;
  // The criterion is compared character for character (see caseless() in the source).
  bool hiPosCaseless_ = false, bpmCaseless_ = false;
};

// The row text of a track name in "Title - Artist" order: the part after the first "-" and the
// character after it, " - ", and the part before the character before that "-". A text without
// "-", or beginning with it, stays as it is.
QString TitleFirst(const QString& text);

}  // namespace tarvo
