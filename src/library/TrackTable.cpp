/*
 * Holds the code that resets, grows, searches and edits the parallel library arrays, all sharing
 * one index per row. Callers usually turn a path or name into an index first, then pass that index
 * to a writer; 0 means nothing was found, and the editors' writers ignore it. Liveness decides
 * which rows can be found or edited, so a deleted track or jingle stays in place as a blank row.
 * Editor writes that touch a track's reference lines notify gNameIndex last, once the arrays hold
 * the new values.
 */
#include "library/TrackTable.h"

#include "library/NameIndex.h"
#include "library/TrackInfoFile.h"

namespace tarvo {

namespace {

// Resetting, growing, validating and blanking all walk this list, so a text column left out of it
// would fall out of step with the others. gTrackDuration holds doubles and is therefore handled
// separately each time.
std::vector<QString>* const kTextColumns[] = {
    &gTrackName, &gTrackPath, &gTrackCategories, &gTrackArtists, &gTrackAlbums,
    &gTrackDate, &gTrackBpm,  &gTrackHiPos,      &gTrackStyles,  &gTrackGain,
};

std::vector<QString>* const kNameTables[] = {
    &gCategoryNames, &gArtistNames, &gAlbumNames, &gPlaylistCategories, &gJingleName, &gJinglePath,
};

// Surrounding spaces are ignored in the test: " ? " becomes "0" under AsZero, while "128" comes
// back unchanged.
QString unsetAsZero(const QString& value, UnsetNumbers unset) {
  if (unset == UnsetNumbers::AsZero && value.trimmed() == QLatin1String("?")) {
    return QStringLiteral("0");
  }
  return value;
}

}  // namespace

void clearTrackTable() {
  for (auto* column : kTextColumns) column->assign(1, QString());
  gTrackDuration.assign(1, 0.0);
}

void clearNameTables() {
  for (auto* table : kNameTables) table->assign(1, QString());
}

void clearLibraryTables() {
  clearTrackTable();
  clearNameTables();
}

// Element 0 is not a track, so a size of 4 means 3 tracks. Without the empty test, an array
// lacking element 0 would give -1.
int trackCount() { return gTrackName.empty() ? 0 : static_cast<int>(gTrackName.size()) - 1; }

// Id 5 needs 6 elements. Added rows count in trackCount() at once, but are not live until
// gTrackName is filled.
void growTrackTable(int id) {
  if (id < 0) return;
  const size_t needed = static_cast<size_t>(id) + 1;
  for (auto* column : kTextColumns) {
    if (column->size() < needed) column->resize(needed);
  }
  if (gTrackDuration.size() < needed) gTrackDuration.resize(needed, 0.0);
}

bool isValidTrackId(long long id) {
  // The range is checked on the signed value first, because a negative id cast to size_t would
  // become a huge index.
  if (id < 1 || id > trackCount()) return false;
  const auto index = static_cast<size_t>(id);
  for (auto* column : kTextColumns) {
    if (index >= column->size()) return false;
  }
  return index < gTrackDuration.size();
}

bool isLiveTrack(long long id) {
  return isValidTrackId(id) && !gTrackName[static_cast<size_t>(id)].isEmpty();
}

namespace {

// The first index i (from 1) of `table` holding `path`: the exact spelling first, then one that
// differs only in case; 0 when there is none. `live` says whether an index counts.
template <class Live>
int findPath(const std::vector<QString>& table, const QString& path, Live live) {
  // A live row can still have an empty path, and an empty search must not match it.
  if (path.isEmpty()) return 0;
  int caseMatch = 0;
  for (size_t i = 1; i < table.size(); ++i) {
    if (!live(static_cast<long long>(i))) continue;
    const QString& p = table[i];
    if (p == path) return static_cast<int>(i);
    // Only the first case-insensitive match is kept, and the walk goes on in case an exact one
    // follows. With "/m/a.mp3" at 3 and "/m/A.mp3" at 7, searching "/m/A.mp3" gives 7 and
    // "/M/A.MP3" gives 3.
    if (caseMatch == 0 && p.compare(path, Qt::CaseInsensitive) == 0)
      caseMatch = static_cast<int>(i);
  }
  return caseMatch;
}

std::vector<QString>* trackLineColumn(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return &gTrackCategories;
    case ReferenceKind::Artists:
      return &gTrackArtists;
    case ReferenceKind::Albums:
      return &gTrackAlbums;
    // Playlist categories have no line in a track, so callers must handle the null result.
    default:
      return nullptr;
  }
}

}  // namespace

// Liveness here rests on the path, whereas for tracks it rests on the name.
bool isLiveJingle(long long index) {
  return index >= 1 && static_cast<size_t>(index) < gJingleName.size() &&
         static_cast<size_t>(index) < gJinglePath.size() &&
         !gJinglePath[static_cast<size_t>(index)].isEmpty();
}

int findTrackByPath(const QString& path) { return findPath(gTrackPath, path, isLiveTrack); }

int resolveTrackId(long long id, const QString& path) {
  // Ids are listing positions and may name another file after a reload, so the path must agree
  // too. A match differing only in case is accepted here without looking for an exact spelling
  // elsewhere.
  if (isLiveTrack(id) &&
      gTrackPath[static_cast<size_t>(id)].compare(path, Qt::CaseInsensitive) == 0) {
    return static_cast<int>(id);
  }
  return findTrackByPath(path);
}

int findJingleByPath(const QString& path) { return findPath(gJinglePath, path, isLiveJingle); }

int resolveJingleIndex(long long index, const QString& path) {
  if (isLiveJingle(index) &&
      gJinglePath[static_cast<size_t>(index)].compare(path, Qt::CaseInsensitive) == 0) {
    return static_cast<int>(index);
  }
  return findJingleByPath(path);
}

std::vector<QString>& referenceNames(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return gCategoryNames;
    case ReferenceKind::Artists:
      return gArtistNames;
    case ReferenceKind::Albums:
      return gAlbumNames;
    case ReferenceKind::PlaylistCategories:
      break;
  }
  return gPlaylistCategories;
}

int findReferenceName(ReferenceKind kind, const QString& name) {
  const std::vector<QString>& table = referenceNames(kind);
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return 0;
}

void addReferenceName(ReferenceKind kind, const QString& name) {
  std::vector<QString>& table = referenceNames(kind);
  // Restores element 0 if it is missing, so that the first name lands at index 1.
  if (table.empty()) table.emplace_back();
  table.push_back(name);
}

void renameReferenceName(ReferenceKind kind, int index, const QString& name) {
  std::vector<QString>& table = referenceNames(kind);
  if (index >= 1 && static_cast<size_t>(index) < table.size())
    table[static_cast<size_t>(index)] = name;
}

// Unlike a blanked track, this shifts indexes: removing 2 from A, B, C moves C from 3 to 2, so
// indexes held from before must be looked up again. Index 0 is refused, which keeps the empty
// first element.
void removeReferenceName(ReferenceKind kind, int index) {
  std::vector<QString>& table = referenceNames(kind);
  if (index >= 1 && static_cast<size_t>(index) < table.size()) table.erase(table.begin() + index);
}

void setTrackReferenceLine(int id, ReferenceKind kind, const QString& line) {
  std::vector<QString>* column = trackLineColumn(kind);
  if (!column || !isLiveTrack(id)) return;
  (*column)[static_cast<size_t>(id)] = line;
  gNameIndex.trackChanged(id);
}

void setTrackEditorValues(int id, const TrackEditorValues& v) {
  if (!isLiveTrack(id)) return;
  const auto i = static_cast<size_t>(id);
  gTrackCategories[i] = v.categories;
  gTrackArtists[i] = v.artists;
  gTrackAlbums[i] = v.albums;
  gTrackDate[i] = v.date;
  gTrackHiPos[i] = v.hiPos;
  gTrackBpm[i] = v.bpm;
  gTrackGain[i] = v.gain;
  gTrackDuration[i] = v.duration;
  gTrackStyles[i] = v.styles;
  gNameIndex.trackChanged(id);
}

// None of these three values is a reference line, so gNameIndex is not told.
void setTrackDetails(int id, const QString& date, const QString& bpm, const QString& hiPos) {
  if (!isLiveTrack(id)) return;
  const auto i = static_cast<size_t>(id);
  gTrackDate[i] = date;
  gTrackBpm[i] = bpm;
  gTrackHiPos[i] = hiPos;
}

// The old path no longer finds the row afterwards, so the id has to be resolved before this call.
// An empty name would make the row not live.
void renameTrackEntry(int id, const QString& name, const QString& path) {
  if (!isLiveTrack(id)) return;
  gTrackName[static_cast<size_t>(id)] = name;
  gTrackPath[static_cast<size_t>(id)] = path;
  gNameIndex.trackChanged(id);
}

void blankTrackEntry(int id) {
  // Validity is enough here, so blanking a row twice is harmless.
  if (!isValidTrackId(id)) return;
  const auto i = static_cast<size_t>(id);
  for (auto* column : kTextColumns) (*column)[i].clear();
  gTrackDuration[i] = kUnknownDuration;
  gNameIndex.trackChanged(id);
}

void renameJingleEntry(int index, const QString& name, const QString& path) {
  if (!isLiveJingle(index)) return;
  gJingleName[static_cast<size_t>(index)] = name;
  gJinglePath[static_cast<size_t>(index)] = path;
}

void blankJingleEntry(int index) {
  if (!isLiveJingle(index)) return;
  gJingleName[static_cast<size_t>(index)].clear();
  gJinglePath[static_cast<size_t>(index)].clear();
}

void fillTrackRow(int id, const TrackInfoFile& info, UnsetNumbers unset) {
  if (id < 1) return;
  growTrackTable(id);
  const auto i = static_cast<size_t>(id);
  gTrackCategories[i] = info.categories;
  gTrackArtists[i] = info.artists;
  gTrackAlbums[i] = info.albums;
  gTrackDate[i] = info.releaseDate;
  // Only tempo and chart position are translated; a "?" gain is stored as it stands.
  gTrackBpm[i] = unsetAsZero(info.bpm, unset);
  gTrackHiPos[i] = unsetAsZero(info.hiPos, unset);
  gTrackStyles[i] = info.styles();
  gTrackGain[i] = info.gain;
  gTrackDuration[i] = info.duration;
}

}  // namespace tarvo
