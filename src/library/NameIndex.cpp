/*
 * Turns the text columns of the track table into name lists for the category, artist and album
 * lines, a hash table of track names, and packed case-folded copies for searches. Each structure
 * remembers, per track, the text it last processed, and the sync functions compare that copy with
 * the table to find what must be redone. In the two indexes a change first takes out the old
 * entry, found through what was remembered, and then puts in the new one. Track ids start at 1, so
 * the per-track arrays have one element more than there are tracks. Lookups on the name lines may
 * themselves build tables or re-index a track.
 */
#include "library/NameIndex.h"

#include <algorithm>

#include "library/TrackTable.h"

namespace tarvo {

namespace {

// Gives tracksNamed() something to return by reference when the name is unknown.
const std::vector<int> kNone;

// ---- Hashing of case-folded names ----

// Mixes the characters of a text into a hash, ASCII capitals as their small letters; stops at the
// first character beyond ASCII and says so in `done`.
uint32_t mixAscii(QStringView text, uint32_t hash, bool& done) {
  for (const QChar c : text) {
    char16_t u = c.unicode();
    if (u >= 0x80) {
      done = false;
      return hash;
    }
    // The unsigned subtraction tests both ends of the range at once: 'Q' gives 81 - 65 = 16 and
    // becomes 'q', while '@' gives 64 - 65, which wraps to 65535 and stays as it is.
    if (char16_t(u - u'A') < 26) u = char16_t(u + 32);
    hash = (hash ^ u) * 16777619u;
  }
  done = true;
  return hash;
}

// Spreads the high bits into the low ones, because the slot table picks a slot from the low bits
// alone.
uint32_t finishHash(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The hash of a text's case-folded form (QString::toCaseFolded). An ASCII text is folded as it is
// read; any other is folded first.
uint32_t foldedHash(QStringView text) {
  bool done = false;
  uint32_t hash = mixAscii(text, 2166136261u, done);
  if (!done) {
    const QString folded = text.toString().toCaseFolded();
    // The partial hash is dropped and the folded text hashed from the start, with the same step as
    // mixAscii(). A text that folds to ASCII therefore hashes like its ASCII spelling: the Kelvin
    // sign folds to "k" and must land where "k" does.
    hash = 2166136261u;
    for (const QChar c : folded) hash = (hash ^ c.unicode()) * 16777619u;
  }
  return finishHash(hash);
}

// True when the case-folded forms of two texts are equal.
bool foldedEqual(QStringView a, QStringView b) {
  // The sizes are not compared first, since folding can change the length of a text beyond ASCII.
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if ((x | y) >= 0x80) return a.toString().toCaseFolded() == b.toString().toCaseFolded();
    if (char16_t(x - u'A') < 26) x = char16_t(x + 32);
    if (char16_t(y - u'A') < 26) y = char16_t(y + 32);
    if (x != y) return false;  // the prefix up to here is ASCII: folded in place
  }
  // The common part matched, so one text is a prefix of the other. An ASCII rest folds to the same
  // number of characters and the sizes decide; a rest with other characters needs the full fold of
  // both texts.
  const QStringView rest = a.size() > common ? a.sliced(common) : b.sliced(common);
  for (const QChar c : rest)
    if (c.unicode() >= 0x80) return a.toString().toCaseFolded() == b.toString().toCaseFolded();
  return a.size() == b.size();
}

const std::vector<QString>& foldedSource(FoldedText text) {
  switch (text) {
    case FoldedText::TrackName:
      return gTrackName;
    case FoldedText::Categories:
      return gTrackCategories;
    case FoldedText::Artists:
      return gTrackArtists;
    case FoldedText::Albums:
      break;
  }
  return gTrackAlbums;
}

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

// An id that is not in the list is no error: unindex() asks for the same id twice when a line
// repeats a name, and asks afterHead about names that stood only at the head.
void eraseId(std::vector<int>& ids, int id) {
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) ids.erase(at);
}

// The line of a track, "" when the table has no element for it.
const QString& lineOf(const std::vector<QString>& column, int id) {
  // Static, so that the returned reference outlives the call.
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
  // Fresh tables also drop the name numbers, so numbers handed out earlier mean nothing after
  // this.
  for (Table& t : tables_) t = Table();
  tablesBuilt_ = false;
  names_ = TrackNames();
  for (FoldedTexts& f : folded_) f = FoldedTexts();
}

void NameIndex::rebuild() {
  clear();
  // The name lines are indexed by the first reader that asks (buildTables).
  rebuildTrackNames();
}

int NameIndex::numberOf(Table& t, const QString& upper) {
  const auto found = t.numbers.constFind(upper);
  if (found != t.numbers.constEnd()) return found.value();
  // The number is the name's position in texts, anywhere and afterHead, which must grow together.
  // A name keeps its number even when its last track goes, until clear().
  const int number = int(t.texts.size());
  t.numbers.insert(upper, number);
  t.texts.push_back(upper);
  t.anywhere.emplace_back();
  t.afterHead.emplace_back();
  return number;
}

// Takes a track out of the lists of the names it was indexed under, using its stored numbers and
// not the current line. The span ends up empty, so a second call for the same track does nothing.
void NameIndex::unindex(Table& t, int id) {
  const size_t i = size_t(id);
  if (i >= t.trackNames.size()) return;
  NumberSpan& span = t.trackNames[i];
  for (uint32_t k = 0; k < span.length; ++k) {
    const int number = t.numbersOfTracks[span.start + k];
    eraseId(t.anywhere[size_t(number)], id);
    eraseId(t.afterHead[size_t(number)], id);
  }
  t.garbage += span.length;
  span = NumberSpan();
  t.indexed[i] = QString();
}

void NameIndex::pack(Table& t) {
  std::vector<int> packed;
  packed.reserve(t.numbersOfTracks.size() - t.garbage);
  for (NumberSpan& span : t.trackNames) {
    // The old start must be read before it is overwritten on the next line. With numbers
    // [4,7,9,2], spans {2,2} and {0,1} and one unused number, the result is [9,2,4] with spans
    // {0,2} and {2,1}.
    const auto from = t.numbersOfTracks.begin() + span.start;
    span.start = uint32_t(packed.size());
    packed.insert(packed.end(), from, from + span.length);
  }
  t.numbersOfTracks.swap(packed);
  t.garbage = 0;
}

const QString& NameIndex::upperOf(QStringView name) {
  if (name.isEmpty()) {
    upper_ = name.toString();  // an empty text, as the general case gives it
    return upper_;
  }
  for (const QChar c : name) {
    if (c.unicode() >= 0x80) {
      // Upper-casing may change the length here, so the in-place path below is kept for ASCII.
      upper_ = name.toString().toUpper();
      return upper_;
    }
  }
  // ASCII, by far the most common case: upper-cased into the same buffer every time, so that a
  // name already known costs no allocation. The buffer is shared only after a new name was kept,
  // and resize() then gives it a buffer of its own.
  upper_.resize(name.size());
  QChar* out = upper_.data();
  for (qsizetype k = 0; k < name.size(); ++k) {
    const char16_t u = name[k].unicode();
    out[k] = QChar(char16_t(u - u'a') < 26 ? char16_t(u - 32) : u);
  }
  return upper_;
}

// Expects the arrays to reach the id and unindex() to have run for it; otherwise the id would stay
// in the lists of its old names. For a new table, "Rock,Pop,Rock" gives the numbers 0, 1, 0; the
// id enters anywhere once for each of the two names, and afterHead for both as well, since "Rock"
// also stands after the head.
void NameIndex::index(Table& t, NameLine line, int id) {
  const size_t i = size_t(id);
  const QString& text = lineOf(source(line), id);
  // Remembered even when empty, so that the next sync() sees no difference.
  t.indexed[i] = text;
  t.garbage += t.trackNames[i].length;
  // Emptied before pack() can run, so that packing does not carry old numbers along.
  t.trackNames[i] = NumberSpan();
  if (text.isEmpty()) return;
  // Mostly unused after edits: packed before it grows again.
  if (t.garbage > 4096 && t.garbage * 2 > t.numbersOfTracks.size()) pack(t);
  std::vector<int>& names = t.numbersOfTracks;
  // Taken after any packing, which moves the end of the array.
  const size_t first = names.size();
  qsizetype start = 0;
  for (int element = 0;; ++element) {
    qsizetype comma = text.indexOf(QLatin1Char(','), start);
    // The last element runs to the end of the text, and the loop stops on that. A trailing comma
    // still yields an element: "a," gives "a" and then an empty name.
    if (comma < 0) comma = text.size();
    const int number = numberOf(t, upperOf(QStringView(text).sliced(start, comma - start)));
    names.push_back(number);
    insertId(t.anywhere[size_t(number)], id);
    if (element > 0) insertId(t.afterHead[size_t(number)], id);
    if (comma == text.size()) break;
    start = comma + 1;
  }
  t.trackNames[i] = {uint32_t(first), uint32_t(names.size() - first)};
}

void NameIndex::resizeTo(int count) {
  const size_t size = size_t(std::max(0, count)) + 1;
  for (Table& t : tables_) {
    // Tracks beyond the new size leave the name lists before their spans are cut off; afterwards
    // nothing would tell which lists still hold their ids.
    for (int id = int(t.trackNames.size()) - 1; id >= int(size); --id) unindex(t, id);
    t.trackNames.resize(size);
    t.indexed.resize(size);
  }
}

void NameIndex::trackChanged(int id) {
  if (id < 1) return;
  trackNameChanged(id);
  for (int k = 0; k < 4; ++k) {
    // A text no search has asked for is left alone; its first request folds the whole column.
    if (folded_[size_t(k)].built_) folded_[size_t(k)].update(foldedSource(FoldedText(k)), id);
  }
  // Tables not built yet are built whole, this track with them, at the first request.
  if (!tablesBuilt_) return;
  if (id > trackCount()) {
    // A track beyond the table: whatever was indexed for it goes.
    for (Table& t : tables_)
      if (size_t(id) < t.trackNames.size()) unindex(t, id);
    return;
  }
  // The three tables are resized together, so the first one's size speaks for all.
  if (size_t(id) >= tables_[0].trackNames.size()) resizeTo(trackCount());
  for (int k = 0; k < 3; ++k) {
    unindex(tables_[size_t(k)], id);
    index(tables_[size_t(k)], NameLine(k), id);
  }
}

void NameIndex::sync() {
  tablesBuilt_ = true;
  const int count = trackCount();
  if (tables_[0].trackNames.size() != size_t(count) + 1) resizeTo(count);
  for (int k = 0; k < 3; ++k) {
    Table& t = tables_[size_t(k)];
    const std::vector<QString>& column = source(NameLine(k));
    // On a first build the remembered lines are empty, so every line with text is indexed here and
    // empty lines are passed over.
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

const std::vector<int>& NameIndex::tracksNamed(NameLine line, const QString& name, bool afterHead) {
  buildTables();
  const Table& t = tables_[size_t(line)];
  // The upper-casing must give the same result as upperOf(), which made the keys.
  const auto found = t.numbers.constFind(name.toUpper());
  if (found == t.numbers.constEnd()) return kNone;
  return afterHead ? t.afterHead[size_t(found.value())] : t.anywhere[size_t(found.value())];
}

std::span<const int> NameIndex::namesOf(NameLine line, int id) {
  if (id < 1 || id > trackCount()) return {};
  buildTables();
  Table& t = tables_[size_t(line)];
  if (size_t(id) >= t.trackNames.size()) resizeTo(trackCount());
  const QString& now = lineOf(source(line), id);
  // Only this track's line is checked, so a reader of one track gets current names without a full
  // sync(). The span is read after this, since re-indexing moves it.
  if (!now.isSharedWith(t.indexed[size_t(id)]) && now != t.indexed[size_t(id)]) {
    unindex(t, id);
    index(t, line, id);
  }
  const NumberSpan span = t.trackNames[size_t(id)];
  return std::span<const int>(t.numbersOfTracks.data() + span.start, span.length);
}

// Does not build the tables; a number outside the range gives an empty text.
const QString& NameIndex::nameText(NameLine line, int number) const {
  static const QString none;
  const Table& t = tables_[size_t(line)];
  return number >= 0 && size_t(number) < t.texts.size() ? t.texts[size_t(number)] : none;
}

int NameIndex::nameCount(NameLine line) {
  buildTables();
  return int(tables_[size_t(line)].texts.size());
}

// ---- Track names ----

void NameIndex::resizeNames(int count) {
  const size_t size = size_t(std::max(0, count)) + 1;
  // Slots are freed while the remembered names still exist, because eraseName() finds a slot by
  // hashing that name.
  for (int id = int(names_.indexed.size()) - 1; id >= int(size); --id) eraseName(id);
  names_.indexed.resize(size);
}

// Does not look for an existing slot of the same id, so callers free the old one first.
void NameIndex::insertName(int id, uint32_t hash) {
  // At most half the slots in use (freed ones included): grow, dropping the freed ones.
  if ((names_.used + 1) * 2 > names_.cells.size()) {
    size_t live = 0;
    for (const NameSlot& s : names_.cells) live += s.id > 0;
    // Sized by live entries, not by used slots. A full table of 16 with 8 live names grows to 64
    // (9 * 4 = 36, rounded up); with 2 live names it is rebuilt at 16, just to shed the freed
    // slots.
    size_t capacity = 16;
    while (capacity < (live + 1) * 4) capacity *= 2;
    std::vector<NameSlot> old(capacity);
    old.swap(names_.cells);
    names_.used = 0;
    const size_t mask = capacity - 1;
    for (const NameSlot& s : old) {
      if (s.id <= 0) continue;
      // The stored hash places the entry again without reading its name.
      size_t at = s.hash & mask;
      while (names_.cells[at].id != 0) at = (at + 1) & mask;
      names_.cells[at] = s;
      ++names_.used;
    }
  }
  const size_t mask = names_.cells.size() - 1;
  size_t at = hash & mask;
  while (names_.cells[at].id > 0) at = (at + 1) & mask;
  // A reused freed slot is already counted in used. Counting freed slots keeps at least half the
  // cells at 0, which is what ends every probe.
  if (names_.cells[at].id == 0) ++names_.used;
  names_.cells[at] = {hash, id};
}

void NameIndex::eraseName(int id) {
  if (size_t(id) >= names_.indexed.size()) return;
  QString& was = names_.indexed[size_t(id)];
  if (!was.isEmpty() && !names_.cells.empty()) {
    const uint32_t hash = foldedHash(was);
    const size_t mask = names_.cells.size() - 1;
    for (size_t at = hash & mask; names_.cells[at].id != 0; at = (at + 1) & mask) {
      if (names_.cells[at].id == id) {
        // Marked as freed, not 0, because a probe stops at 0. If tracks 5 and 9 both hash to slot
        // 3 and 9 sits in slot 4, a 0 in slot 3 would hide track 9.
        names_.cells[at].id = -1;
        break;
      }
    }
  }
  was = QString();
}

void NameIndex::rebuildTrackNames() {
  names_ = TrackNames();
  const int count = trackCount();
  // Large enough that the inserts below never grow the table: 1000 tracks need 4004 and get 4096
  // cells.
  size_t capacity = 16;
  while (capacity < (size_t(count) + 1) * 4) capacity *= 2;
  names_.cells.resize(capacity);
  names_.indexed.resize(size_t(count) + 1);
  for (int id = 1; id <= count; ++id) {
    // Read without the bounds check of lineOf(), so gTrackName must have an element for each id up
    // to trackCount().
    const QString& name = gTrackName[size_t(id)];
    names_.indexed[size_t(id)] = name;
    if (!name.isEmpty()) insertName(id, foldedHash(name));
  }
}

void NameIndex::trackNameChanged(int id) {
  if (id < 1) return;
  if (id > trackCount()) {
    eraseName(id);
    return;
  }
  if (size_t(id) >= names_.indexed.size()) resizeNames(trackCount());
  // Must come before the remembered name is replaced, since the old name leads to the old slot.
  eraseName(id);
  const QString& name = gTrackName[size_t(id)];
  names_.indexed[size_t(id)] = name;
  if (!name.isEmpty()) insertName(id, foldedHash(name));
}

void NameIndex::syncTrackNames() {
  const int count = trackCount();
  if (names_.indexed.size() != size_t(count) + 1) resizeNames(count);
  for (int id = 1; id <= count; ++id) {
    const QString& now = gTrackName[size_t(id)];
    const QString& was = names_.indexed[size_t(id)];
    if (now.isSharedWith(was) || now == was) continue;
    trackNameChanged(id);
  }
}

template <class Found>
void NameIndex::visitNamed(QStringView name, Found&& found) const {
  // An empty name matches nothing, as tracks without a name get no slot.
  if (name.isEmpty() || names_.cells.empty()) return;
  const uint32_t hash = foldedHash(name);
  const size_t mask = names_.cells.size() - 1;
  for (size_t at = hash & mask; names_.cells[at].id != 0; at = (at + 1) & mask) {
    const NameSlot& s = names_.cells[at];
    // Freed slots are passed over but do not end the probe. Comparing the full hash first avoids
    // most text comparisons with neighbours that merely share the slot range.
    if (s.id <= 0 || s.hash != hash) continue;
    if (!isLiveTrack(s.id) || !foldedEqual(names_.indexed[size_t(s.id)], name)) continue;
    found(int(s.id));
  }
}

int NameIndex::trackNamed(QStringView name) const {
  int first = 0;
  visitNamed(name, [&first](int id) {
    // Slots follow the hash and not the id, so all matches are visited to find the lowest.
    if (first == 0 || id < first) first = id;
  });
  return first;
}

std::vector<int> NameIndex::tracksWithName(QStringView name) const {
  std::vector<int> ids;
  visitNamed(name, [&ids](int id) { ids.push_back(id); });
  std::sort(ids.begin(), ids.end());
  return ids;
}

// ---- Folded texts ----

bool foldText(QStringView text, std::u16string& out) {
  out.clear();
  out.reserve(size_t(text.size()));
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
      out.push_back(char16_t(u - u'A') < 26 ? char16_t(u + 32) : u);
      continue;
    }
    // On a false return the output holds just the part folded so far and must not be used.
    if (c.isSurrogate()) return false;
    const char32_t folded = QChar::toCaseFolded(char32_t(u));
    if (folded > 0xFFFF) return false;
    out.push_back(char16_t(folded));
  }
  return true;
}

void FoldedTexts::put(int id, const QString& text) {
  static thread_local std::u16string folded;
  Span& span = spans_[size_t(id)];
  // The irregular mark is not a real length; adding it would wreck the count of unused characters.
  if (span.length != kIrregular) garbage_ += span.length;
  // Kept for irregular texts too, so that sync() does not try them again each time.
  indexed_[size_t(id)] = text;
  if (!foldText(text, folded)) {
    span = {0, kIrregular};
    return;
  }
  // The new text goes to the end of the buffer and the old characters stay behind unused. With 10
  // characters in the buffer, "Song" gets start 10 and length 4.
  span = {uint32_t(buffer_.size()), uint32_t(folded.size())};
  buffer_ += folded;
}

void FoldedTexts::rebuild(const std::vector<QString>& source, int count) {
  buffer_.clear();
  garbage_ = 0;
  // Empty spans make put() count nothing as unused while the buffer is filled afresh.
  spans_.assign(size_t(std::max(0, count)) + 1, Span());
  indexed_.assign(spans_.size(), QString());
  for (int id = 1; id <= count; ++id) put(id, lineOf(source, id));
  garbage_ = 0;
  built_ = true;
}

void FoldedTexts::update(const std::vector<QString>& source, int id) {
  if (id < 1 || size_t(id) >= spans_.size()) return;  // sync() follows a grown table
  put(id, lineOf(source, id));
}

void FoldedTexts::sync(const std::vector<QString>& source, int count) {
  // A shrunk table, or a buffer more than half unused, is folded afresh.
  if (!built_ || spans_.size() > size_t(count) + 1 ||
      (garbage_ > 4096 && garbage_ * 2 > buffer_.size())) {
    rebuild(source, count);
    return;
  }
  // The ids covered so far: the ones above are new and are folded outright, the ones up to here
  // are compared with their remembered text.
  const int had = int(spans_.size()) - 1;
  spans_.resize(size_t(count) + 1);
  indexed_.resize(spans_.size());
  for (int id = had + 1; id <= count; ++id) put(id, lineOf(source, id));
  for (int id = 1; id <= had; ++id) {
    const QString& now = lineOf(source, id);
    const QString& was = indexed_[size_t(id)];
    if (now.isSharedWith(was) || now == was) continue;
    put(id, now);
  }
}

const FoldedTexts& NameIndex::folded(FoldedText text) {
  FoldedTexts& f = folded_[size_t(text)];
  // Each request compares the whole column, so a search should ask once and keep the reference.
  // Views from text() point into the buffer, which a later fold may move.
  f.sync(foldedSource(text), trackCount());
  return f;
}

}  // namespace tarvo
