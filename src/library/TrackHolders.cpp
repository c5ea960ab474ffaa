/*
 * Indexes the new table's paths once, then resolves every old id through them into a lookup
 * vector, so later queries are plain array reads.
 */
#include "library/TrackHolders.h"

#include <QHash>
#include <algorithm>

namespace tarvo {

TrackIdMap::TrackIdMap(const std::vector<QString>& before, const std::vector<QString>& after) {
  QHash<QString, int> exact, folded;
  exact.reserve(qsizetype(after.size()));
  folded.reserve(qsizetype(after.size()));
  for (size_t id = 1; id < after.size(); ++id) {
    const QString& path = after[id];
    if (path.isEmpty()) continue;
    exact.insert(path, int(id));
    const QString key = path.toCaseFolded();
    // Where paths differ only in case, the lowest id wins.
    if (!folded.contains(key)) folded.insert(key, int(id));
  }
  newIds_.assign(std::max<size_t>(before.size(), 1), 0);
  for (size_t id = 1; id < before.size(); ++id) {
    const QString& path = before[id];
    if (path.isEmpty()) continue;
    int now = exact.value(path);
    // Ids start at 1, so the hash's default 0 means not found.
    if (now == 0) now = folded.value(path.toCaseFolded());
    newIds_[id] = now;
  }
  computed_ = true;
  // An emptied entry maps to 0, so it also breaks identity.
  identity_ = before.size() == after.size();
  for (size_t id = 1; identity_ && id < newIds_.size(); ++id) identity_ = newIds_[id] == int(id);
}

long long TrackIdMap::newId(long long oldId) const {
  if (!computed_ || oldId < 1) return oldId;
  if (oldId >= static_cast<long long>(newIds_.size())) return 0;
  return newIds_[size_t(oldId)];
}

}  // namespace tarvo
