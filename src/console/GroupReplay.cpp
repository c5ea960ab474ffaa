/*
 * Keeps a running group replay's events and the deck each track plays on. Rows are never removed:
 * a dropped row is only flagged, so row numbers and recorded times hold. Searches skip flagged
 * rows, and changes to the library update both the rows and the places.
 */
#include "console/GroupReplay.h"

#include "library/TrackHolders.h"

namespace tarvo {

GroupReplayTable::GroupReplayTable(EventRows rows) : rows_(std::move(rows)) {
  // Row 0 is unused but must exist, or count() would be -1.
  if (rows_.empty()) rows_.emplace_back(kGroupScriptFields + 1);
  dropped_.assign(rows_.size(), false);
}

bool GroupReplayTable::isRepeat(int r) const {
  return rows_[size_t(r)][kCode].trimmed() == QLatin1String("21");
}

bool GroupReplayTable::anyEventLeft() const {
  for (int r = 1; r <= count(); ++r)
    if (runs(r) && !isRepeat(r)) return true;
  return false;
}

int GroupReplayTable::firstStartRow() const {
  for (int r = 1; r <= count(); ++r) {
    if (!runs(r)) continue;
    bool ok = false;
    const double code = rows_[size_t(r)][kCode].trimmed().toDouble(&ok);
    if (ok && (code == 3 || code == 5 || code == 9)) return r;
  }
  return 0;
}

void GroupReplayTable::dropTracks(const QStringList& ids) {
  for (int r = 1; r <= count(); ++r)
    if (!isRepeat(r) && ids.contains(rows_[size_t(r)][kTrack].trimmed()))
      dropped_[size_t(r)] = true;
  // The place goes too, so deckOf() answers 0 for a deleted track.
  for (const QString& id : ids)
    if (const std::optional<long long> track = scriptTrackId(id)) places_.erase(*track);
}

void GroupReplayTable::followTrackIds(const TrackIdMap& map) {
  for (int r = 1; r <= count(); ++r) {
    QString& field = rows_[size_t(r)][kTrack];
    const std::optional<long long> id = scriptTrackId(field);
    if (!id) continue;
    const long long now = map.newId(*id);
    // A new id of 0 marks a track that is gone.
    if (now == 0) {
      if (!isRepeat(r)) dropped_[size_t(r)] = true;
    } else if (now != *id) {
      field = QString::number(now);
    }
  }
  // Built as a new map because ids can overlap: with 5 becoming 7 and 7 becoming 9, changing in
  // place could overwrite an entry not yet moved.
  std::map<long long, int> places;
  for (const auto& [id, deck] : places_)
    if (const long long now = map.newId(id); now >= 1) places[now] = deck;
  places_ = std::move(places);
}

int GroupReplayTable::deckOf(long long trackId) const {
  const auto it = places_.find(trackId);
  return it == places_.end() ? 0 : it->second;
}

void GroupReplayTable::placeTrack(long long trackId, int deck) { places_[trackId] = deck; }

bool GroupReplayTable::trackActsAfter(long long trackId, int r) const {
  for (int i = r + 1; i <= count(); ++i) {
    if (!runs(i) || isRepeat(i)) continue;
    const std::vector<QString>& row = rows_[size_t(i)];
    bool ok = false;
    if (row[kCode].trimmed().toDouble(&ok) == 1 && ok) continue;  // a later load brings it in anew
    // A field without a readable id matches no track.
    if (scriptTrackId(row[kTrack]) == trackId) return true;
  }
  return false;
}

}  // namespace tarvo
