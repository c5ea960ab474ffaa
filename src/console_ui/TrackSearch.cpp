#include "console_ui/TrackSearch.h"

#include <algorithm>
#include <string>

#include "library/NameIndex.h"
#include "library/TrackTable.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The part of a text from a 0-based position on (empty past the end).
QStringView from(QStringView text, qsizetype start) {
  return start < text.size() ? text.sliced(start) : QStringView();
}

// The candidate of a kind within a text (the track name for a title, else the line).
QStringView candidateIn(QStringView text, int kind) {
  switch (kind) {
    case SearchCriteria::Artist:
      return from(text, 13);
    case SearchCriteria::Album:
      return from(text, 12);
    case SearchCriteria::Genre:
      return from(text, 16);
    default: {
      const qsizetype dash = text.indexOf(QLatin1Char('-'));
      return dash < 0 ? text : from(text, dash + 2);
    }
  }
}

FoldedText foldedTextOf(int kind) {
  switch (kind) {
    case SearchCriteria::Artist:
      return FoldedText::Artists;
    case SearchCriteria::Album:
      return FoldedText::Albums;
    case SearchCriteria::Genre:
      return FoldedText::Categories;
    default:
      return FoldedText::TrackName;
  }
}

// The folded form of a text as a QString; false when it cannot be folded in place.
bool folded(const QString& text, QString& out) {
  std::u16string f;
  if (!foldText(text, f)) return false;
  out = QString(reinterpret_cast<const QChar*>(f.data()), qsizetype(f.size()));
  return true;
}

// The text has no character that another one folds to or from: ASCII without letters. Such a
// text equals another, letter case aside, only when both are the same.
bool caseless(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar ch) {
    const char16_t u = ch.unicode();
    return u < 0x80 && !((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'));
  });
}

}  // namespace

TrackSearch::TrackSearch(const SearchCriteria& c)
    : kind_(c.kind),
      textGiven_(!c.text.isEmpty()),
      whole_(c.wholeString),
      text_(c.text.toUpper()),
      trailing_(text_ + QLatin1Char(' ')),
      leading_(QLatin1Char(' ') + text_),
      yearGiven_(!Trim(c.year).isEmpty()),
      hiPos_(Trim(c.hiPos).toUpper()),
      bpm_(Trim(c.bpm).toUpper()) {
  if (yearGiven_) year_ = Val(Trim(c.year).toUpper());
  hiPosCaseless_ = caseless(hiPos_);
  bpmCaseless_ = caseless(bpm_);
  foldedGiven_ = textGiven_ && folded(text_, foldedText_) && folded(trailing_, foldedTrailing_) &&
                 folded(leading_, foldedLeading_);
}

QStringView TrackSearch::candidate(int id, int kind) {
  switch (kind) {
    case SearchCriteria::Artist:
      return candidateIn(gTrackArtists[size_t(id)], kind);
    case SearchCriteria::Album:
      return candidateIn(gTrackAlbums[size_t(id)], kind);
    case SearchCriteria::Genre:
      return candidateIn(gTrackCategories[size_t(id)], kind);
    default:
      return candidateIn(gTrackName[size_t(id)], kind);
  }
}

bool TrackSearch::textFound(QStringView c) const {
  // In whole-string mode the padded text " X " is found exactly when "X " or " X" is; the
  // candidate equal to the text itself passes as well.
  return !whole_ ? c.contains(text_, Qt::CaseInsensitive)
                 : c.contains(trailing_, Qt::CaseInsensitive) ||
                       c.contains(leading_, Qt::CaseInsensitive) ||
                       c.compare(text_, Qt::CaseInsensitive) == 0;
}

bool TrackSearch::foldedTextFound(QStringView c) const {
  // Both sides folded: a plain comparison answers as textFound() does.
  return !whole_ ? c.contains(foldedText_)
                 : c.contains(foldedTrailing_) || c.contains(foldedLeading_) || c == foldedText_;
}

bool TrackSearch::matches(int id) const {
  if (textGiven_ && !textFound(candidate(id, kind_))) return false;
  return otherCriteriaHold(id);
}

void TrackSearch::walk(int first, int last, std::vector<int>& found) const {
  last = std::min(last, trackCount());
  first = std::max(first, 1);
  if (first > last) return;
  if (foldedGiven_ && !texts_) texts_ = &gNameIndex.folded(foldedTextOf(kind_));
  const FoldedTexts* texts = texts_;
  // Every array holds the ids up to the last one valid, so one look at `last` answers for the
  // whole range; only a table with an array short of the others is looked at track by track.
  const bool allValid = isValidTrackId(last);
  for (int id = first; id <= last; ++id) {
    if ((!allValid && !isValidTrackId(id)) || gTrackName[size_t(id)].isEmpty()) continue;
    if (textGiven_) {
      const bool hit = texts && id < texts->size() && !texts->irregular(id)
                           ? foldedTextFound(candidateIn(texts->text(id), kind_))
                           : textFound(candidate(id, kind_));
      if (!hit) continue;
    }
    if (otherCriteriaHold(id)) found.push_back(id);
  }
}

bool TrackSearch::otherCriteriaHold(int id) const {
  if (yearGiven_ && Val(gTrackDate[size_t(id)].left(4)) != year_) return false;
  // Texts of different lengths are never equal letter case aside (a character folds to one of
  // its own length), so the length is looked at before the characters.
  // A criterion without letters (a plain number) is equal only to itself.
  const auto sameText = [](const QString& stored, const QString& criterion, bool caseless) {
    return stored.size() == criterion.size() &&
           (caseless ? stored == criterion : stored.compare(criterion, Qt::CaseInsensitive) == 0);
  };
  if (!hiPos_.isEmpty() && !sameText(gTrackHiPos[size_t(id)], hiPos_, hiPosCaseless_)) return false;
  if (!bpm_.isEmpty() && !sameText(gTrackBpm[size_t(id)], bpm_, bpmCaseless_)) return false;
  return true;
}

QString TitleFirst(const QString& text) {
  const qsizetype dash = text.indexOf(QLatin1Char('-'));
  if (dash <= 0) return text;
  return from(text, dash + 2).toString() + QStringLiteral(" - ") + text.left(dash - 1);
}

}  // namespace tarvo
