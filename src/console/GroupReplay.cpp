#include "console/GroupReplay.h"

#include "library/TrackHolders.h"

namespace tarvo {

GroupReplayTable::GroupReplayTable(EventRows rows) : rows_(std::move(rows)) {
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

void GroupReplayTable::dropTracks(const QStringList& ids) {
  for (int r = 1; r <= count(); ++r)
    if (!isRepeat(r) && ids.contains(rows_[size_t(r)][kTrack].trimmed()))
      dropped_[size_t(r)] = true;
}

void GroupReplayTable::followTrackIds(const TrackIdMap& map) {
  for (int r = 1; r <= count(); ++r) {
    QString& field = rows_[size_t(r)][kTrack];
    const std::optional<long long> id = scriptTrackId(field);
    if (!id) continue;
    const long long now = map.newId(*id);
    if (now == 0) {
      if (!isRepeat(r)) dropped_[size_t(r)] = true;
    } else if (now != *id) {
      field = QString::number(now);
    }
  }
}

}  // namespace tarvo
