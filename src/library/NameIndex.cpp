#include "library/NameIndex.h"

#include <algorithm>

#include "library/TrackTable.h"

namespace tarvo {

namespace {

const std::vector<int> kNone;

// Adds an id to an ascending list unless it is there (the loader adds ids in rising order, which
// is the fast path).
void insertId(std::vector<int>& ids, int id) {
  if (ids.empty() || ids.back() < id) {
    ids.push_back(id);
    return;
  }
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

void eraseId(std::vector<int>& ids, int id) {
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) ids.erase(at);
}

// The line of a track, "" when the table has no element for it.
const QString& lineOf(const std::vector<QString>& column, int id) {
  static const QString empty;
  return id >= 0 && size_t(id) < column.size() ? column[size_t(id)] : empty;
}

}  // namespace

std::vector<QString>& NameIndex::source(NameLine line) {
  switch (line) {
    case NameLine::Categories:
      return gTrackCategories;
    case NameLine::Artists:
      return gTrackArtists;
    case NameLine::Albums:
      break;
  }
  return gTrackAlbums;
}

void NameIndex::clear() {
  for (Table& t : tables_) t = Table();
}

void NameIndex::rebuild() {
  clear();
  sync();
}

int NameIndex::numberOf(Table& t, const QString& upper) {
  const auto found = t.numbers.constFind(upper);
  if (found != t.numbers.constEnd()) return found.value();
  const int number = int(t.texts.size());
  t.numbers.insert(upper, number);
  t.texts.push_back(upper);
  t.anywhere.emplace_back();
  t.afterHead.emplace_back();
  return number;
}

void NameIndex::unindex(Table& t, int id) {
  const size_t i = size_t(id);
  if (i >= t.trackNames.size()) return;
  for (int number : t.trackNames[i]) {
    eraseId(t.anywhere[size_t(number)], id);
    eraseId(t.afterHead[size_t(number)], id);
  }
  t.trackNames[i].clear();
  t.indexed[i] = QString();
}

void NameIndex::index(Table& t, NameLine line, int id) {
  const size_t i = size_t(id);
  const QString& text = lineOf(source(line), id);
  t.indexed[i] = text;
  std::vector<int>& names = t.trackNames[i];
  names.clear();
  if (text.isEmpty()) return;
  qsizetype start = 0;
  for (int element = 0;; ++element) {
    qsizetype comma = text.indexOf(QLatin1Char(','), start);
    if (comma < 0) comma = text.size();
    const int number =
        numberOf(t, QStringView(text).sliced(start, comma - start).toString().toUpper());
    names.push_back(number);
    insertId(t.anywhere[size_t(number)], id);
    if (element > 0) insertId(t.afterHead[size_t(number)], id);
    if (comma == text.size()) break;
    start = comma + 1;
  }
}

void NameIndex::resizeTo(int count) {
  const size_t size = size_t(std::max(0, count)) + 1;
  for (Table& t : tables_) {
    for (int id = int(t.trackNames.size()) - 1; id >= int(size); --id) unindex(t, id);
    t.trackNames.resize(size);
    t.indexed.resize(size);
  }
}

void NameIndex::trackChanged(int id) {
  if (id < 1) return;
  if (id > trackCount()) {
    // A track beyond the table: whatever was indexed for it goes.
    for (Table& t : tables_)
      if (size_t(id) < t.trackNames.size()) unindex(t, id);
    return;
  }
  if (size_t(id) >= tables_[0].trackNames.size()) resizeTo(trackCount());
  for (int k = 0; k < 3; ++k) {
    unindex(tables_[size_t(k)], id);
    index(tables_[size_t(k)], NameLine(k), id);
  }
}

void NameIndex::sync() {
  const int count = trackCount();
  if (tables_[0].trackNames.size() != size_t(count) + 1) resizeTo(count);
  for (int k = 0; k < 3; ++k) {
    Table& t = tables_[size_t(k)];
    const std::vector<QString>& column = source(NameLine(k));
    for (int id = 1; id <= count; ++id) {
      const QString& now = lineOf(column, id);
      const QString& was = t.indexed[size_t(id)];
      // A line still shared with its indexed copy compares at once; a rewritten one in full.
      if (now.isSharedWith(was) || now == was) continue;
      unindex(t, id);
      index(t, NameLine(k), id);
    }
  }
}

const std::vector<int>& NameIndex::tracksNamed(NameLine line, const QString& name,
                                               bool afterHead) const {
  const Table& t = tables_[size_t(line)];
  const auto found = t.numbers.constFind(name.toUpper());
  if (found == t.numbers.constEnd()) return kNone;
  return afterHead ? t.afterHead[size_t(found.value())] : t.anywhere[size_t(found.value())];
}

const std::vector<int>& NameIndex::namesOf(NameLine line, int id) {
  if (id < 1 || id > trackCount()) return kNone;
  Table& t = tables_[size_t(line)];
  if (size_t(id) >= t.trackNames.size()) resizeTo(trackCount());
  const QString& now = lineOf(source(line), id);
  if (!now.isSharedWith(t.indexed[size_t(id)]) && now != t.indexed[size_t(id)]) {
    unindex(t, id);
    index(t, line, id);
  }
  return t.trackNames[size_t(id)];
}

const QString& NameIndex::nameText(NameLine line, int number) const {
  static const QString none;
  const Table& t = tables_[size_t(line)];
  return number >= 0 && size_t(number) < t.texts.size() ? t.texts[size_t(number)] : none;
}

int NameIndex::nameCount(NameLine line) const { return int(tables_[size_t(line)].texts.size()); }

}  // namespace tarvo
