#include "console_ui/TrackSearch.h"

#include "library/TrackTable.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The part of a text from a 0-based position on (empty past the end).
QStringView from(const QString& text, qsizetype start) {
  return start < text.size() ? QStringView(text).sliced(start) : QStringView();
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
}

QStringView TrackSearch::candidate(int id, int kind) {
  switch (kind) {
    case SearchCriteria::Artist:
      return from(gTrackArtists[size_t(id)], 13);
    case SearchCriteria::Album:
      return from(gTrackAlbums[size_t(id)], 12);
    case SearchCriteria::Genre:
      return from(gTrackCategories[size_t(id)], 16);
    default: {
      const QString& name = gTrackName[size_t(id)];
      const qsizetype dash = name.indexOf(QLatin1Char('-'));
      return dash < 0 ? QStringView(name) : from(name, dash + 2);
    }
  }
}

bool TrackSearch::matches(int id) const {
  if (textGiven_) {
    const QStringView c = candidate(id, kind_);
    // In whole-string mode the padded text " X " is found exactly when "X " or " X" is; the
    // candidate equal to the text itself passes as well.
    const bool found = !whole_ ? c.contains(text_, Qt::CaseInsensitive)
                               : c.contains(trailing_, Qt::CaseInsensitive) ||
                                     c.contains(leading_, Qt::CaseInsensitive) ||
                                     c.compare(text_, Qt::CaseInsensitive) == 0;
    if (!found) return false;
  }
  if (yearGiven_ && Val(gTrackDate[size_t(id)].left(4)) != year_) return false;
  if (!hiPos_.isEmpty() && gTrackHiPos[size_t(id)].compare(hiPos_, Qt::CaseInsensitive) != 0)
    return false;
  if (!bpm_.isEmpty() && gTrackBpm[size_t(id)].compare(bpm_, Qt::CaseInsensitive) != 0)
    return false;
  return true;
}

QString TitleFirst(const QString& text) {
  const qsizetype dash = text.indexOf(QLatin1Char('-'));
  if (dash <= 0) return text;
  return from(text, dash + 2).toString() + QStringLiteral(" - ") + text.left(dash - 1);
}

}  // namespace tarvo
