#include "quiz/TrackPool.h"

#include <QVarLengthArray>
#include <algorithm>

#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "quiz/QuizRandom.h"

namespace tarvo {

namespace {

// The entries of a list line as Split(",") gives them, without building the list: entry `index`
// (0 the head), or nothing when the line has fewer entries.
std::optional<QStringView> entryOf(QStringView line, int index) {
  qsizetype from = 0;
  for (int i = 0; i < index; ++i) {
    const qsizetype comma = line.indexOf(QLatin1Char(','), from);
    if (comma < 0) return std::nullopt;
    from = comma + 1;
  }
  const qsizetype comma = line.indexOf(QLatin1Char(','), from);
  return line.mid(from, comma < 0 ? -1 : comma - from);
}

const QString& tableText(const std::vector<QString>& table, int id) {
  static const QString empty;
  return id >= 0 && static_cast<size_t>(id) < table.size() ? table[id] : empty;
}

// True when one entry of the category line equals the genre without regard to case.
bool listsGenre(QStringView categories, QStringView genre) {
  qsizetype from = 0;
  while (true) {
    const qsizetype comma = categories.indexOf(QLatin1Char(','), from);
    const QStringView entry = categories.mid(from, comma < 0 ? -1 : comma - from);
    if (entry.compare(genre, Qt::CaseInsensitive) == 0) return true;
    if (comma < 0) return false;
    from = comma + 1;
  }
}

}  // namespace

void TrackPool::clear() {
  tracks_.clear();
  used_.clear();
  usedFlag_.clear();
  inPool_.clear();
}

bool TrackPool::AddPoolTrack(int trackId) {
  if (!isValidTrackId(trackId)) return false;
  const QString& artists = tableText(gTrackArtists, trackId);
  const auto artist = entryOf(artists, 1);
  if (!artist) return false;
  PoolTrack track;
  track.trackId = trackId;
  track.artist = artist->toString();
  if (const auto album = entryOf(tableText(gTrackAlbums, trackId), 1)) {
    track.hasAlbum = true;
    track.album = album->toString();
  }
  const QString& hiPos = tableText(gTrackHiPos, trackId);
  track.hasChartPos = !hiPos.isEmpty() && hiPos != QLatin1String("?");
  const QString& date = tableText(gTrackDate, trackId);
  track.hasYear = !date.isEmpty() && date != QLatin1String("?") && date != QLatin1String("0000");
  tracks_.push_back(std::move(track));
  if (inPool_.size() <= static_cast<size_t>(trackId)) inPool_.resize(trackId + 1, 0);
  inPool_[trackId] = 1;
  usedFlag_.resize(tracks_.size() + 1, 0);
  return true;
}

bool TrackPool::BuildTrackPool(const QStringList& genres, const BuildHooks& hooks) {
  clear();
  const int last = trackCount();
  inPool_.assign(last + 1, 0);
  YieldPacer pacer(10);
  for (int row = 0; row < genres.size(); ++row) {
    if (hooks.genreStarted) hooks.genreStarted(row);
    const QString& genre = genres[row];
    for (int id = 1; id <= last; ++id) {
      if (hooks.yield && pacer.due()) hooks.yield();
      if (hooks.stopRequested && hooks.stopRequested()) return false;
      if (inPool_[id]) continue;
      if (!listsGenre(tableText(gTrackCategories, id), genre)) continue;
      if (AddPoolTrack(id) && hooks.trackAdded) hooks.trackAdded(count());
    }
  }
  return true;
}

bool TrackPool::isUsed(int position) const {
  return position >= 1 && static_cast<size_t>(position) < usedFlag_.size() && usedFlag_[position];
}

void TrackPool::markUsed(int position) {
  if (position < 1 || position > count() || isUsed(position)) return;
  usedFlag_[position] = 1;
  used_.push_back(position);
}

void TrackPool::releaseUsed(const std::vector<int>& positions) {
  for (int position : positions) {
    const auto it = std::find(used_.begin(), used_.end(), position);
    if (it == used_.end()) continue;
    used_.erase(it);
    usedFlag_[position] = 0;
  }
}

std::optional<int> TrackPool::Draw(QuizRandom& random) const {
  if (unusedCount() <= 0) return std::nullopt;
  // Uniform draws over the whole pool until one is unused. After many misses (a pool nearly used
  // up, or a generator that keeps giving one value) the draw is made among the unused positions
  // directly, which has the same distribution and always ends.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int position = std::clamp(static_cast<int>(random.next() * count()) + 1, 1, count());
    if (!isUsed(position)) return position;
  }
  int pick = std::clamp(static_cast<int>(random.next() * unusedCount()), 0, unusedCount() - 1);
  for (int position = 1; position <= count(); ++position) {
    if (isUsed(position)) continue;
    if (pick-- == 0) return position;
  }
  return std::nullopt;
}

}  // namespace tarvo
