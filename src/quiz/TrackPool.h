#pragma once

// The quiz's track pool: the tracks of the track table (library/TrackTable.h) whose categories
// include one of the chosen genres, with the facts of each that the questions use, and the list
// of pool positions the current quiz has already used.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

class QuizRandom;

// One track of the pool.
struct PoolTrack {
  int trackId = 0;           // index into the track table
  QString artist;            // entry 1 of the track's artist line
  QString album;             // entry 1 of the album line; empty without one
  bool hasAlbum = false;     // the album line has an entry after its head
  bool hasChartPos = false;  // gTrackHiPos is neither "" nor "?" ("0" counts as known)
  bool hasYear = false;      // gTrackDate is none of "0000", "?" and "" ("0000-xxx" is known)
};

class TrackPool {
 public:
  // What a build reports while it runs. Every hook may be empty.
  struct BuildHooks {
    // A new genre (row g of the chosen genres, from 0) is being scanned.
    std::function<void(int row)> genreStarted;
    // A track entered the pool; the argument is the new count.
    std::function<void(int count)> trackAdded;
    // Called about every 10 ms while the build runs (the first time before the first track):
    // the caller yields to the event loop here.
    std::function<void()> yield;
    // Asked before every track id: true stops the build at once (the pool keeps what it has).
    std::function<bool()> stopRequested;
  };

  // Rebuilds the pool from the chosen genres (in their order) over the track table and empties
  // the used list. Categories are compared without regard to case; a track listed under several
  // chosen genres enters once, where the first of them reached it. Returns false when stopped.
  bool BuildTrackPool(const QStringList& genres, const BuildHooks& hooks = {});
  // Appends the track when its artist line has an entry after its head; false (and nothing
  // appended) otherwise, or when the id is not in the track table.
  bool AddPoolTrack(int trackId);

  // The number of tracks; positions run from 1 to count().
  int count() const { return static_cast<int>(tracks_.size()); }
  // The track at a position (1 to count()).
  const PoolTrack& at(int position) const { return tracks_.at(position - 1); }
  void clear();

  // A uniformly random position that is not in the used list, or nothing when every position is
  // used (or the pool is empty). The caller marks it used once the element has used it.
  std::optional<int> Draw(QuizRandom& random) const;
  // The used list in the order of use.
  const std::vector<int>& used() const { return used_; }
  bool isUsed(int position) const;
  void markUsed(int position);
  // Gives back positions (a cancelled chain's); the other entries keep their order.
  void releaseUsed(const std::vector<int>& positions);
  int unusedCount() const { return count() - static_cast<int>(used_.size()); }

 private:
  std::vector<PoolTrack> tracks_;
  std::vector<int> used_;
  std::vector<char> usedFlag_;  // by position, 1-based
  std::vector<char> inPool_;    // by track id
};

}  // namespace tarvo
