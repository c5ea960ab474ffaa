#pragma once

// What the library tells whatever holds a track (the console's queue and its group scripts, the
// decks, the session list, a running group replay): the rows of a renamed track take its new
// file and name, the rows of a deleted track go, so that no row points at a file that is no
// longer there, and a library load, which numbers the tracks anew, brings every track id held
// across it up to date. The composition root connects it to the console; with no holders set
// (no console) nothing is told.

#include <QString>
#include <vector>

namespace tarvo {

// A track's music file renamed in its folder.
struct TrackFileRename {
  long long trackId = 0;  // the track's table id; 0 for a file without a table entry
  QString oldPath;        // the music file before
  QString newPath;        // and after
  QString newText;        // the row text of the track now (its new base name)
};

// The track ids of the table before a library load, in terms of the table after it. A track keeps
// its music file across a load (a rename in between has already changed the table's path), so the
// file tells the new id.
class TrackIdMap {
 public:
  // Every id stays as it is.
  TrackIdMap() = default;
  // `before` and `after` are gTrackPath before and after the load (index = track id, element 0
  // unused); an entry of `before` that is empty (a deleted track) names no track. A file is found
  // in `after` by its exact spelling first, then by one that differs only in case.
  TrackIdMap(const std::vector<QString>& before, const std::vector<QString>& after);

  // The id now of a track id held before the load: the id of the same music file, or 0 when the
  // load holds no such file (the track is gone) or the id named no track. Ids below 1 (none, or a
  // file that is no library track) come back as they are.
  long long newId(long long oldId) const;
  // True when no id changes.
  bool identity() const { return identity_; }

 private:
  std::vector<int> newIds_;  // old id -> new id (0: gone)
  bool computed_ = false;    // false: every id stays
  bool identity_ = true;
};

class TrackHolders {
 public:
  virtual ~TrackHolders() = default;
  // The rows of the track (its id, or its old file) take the new file; track rows also the new
  // text. Returns the number of queue rows changed.
  virtual int trackRenamed(const TrackFileRename& rename) = 0;
  // Removes the rows of the track (its id, or its file) and its elements from the group scripts
  // (the queue's and those of a replay that runs). Returns the number of queue rows removed.
  virtual int trackDeleted(long long trackId, const QString& path) = 0;
  // A library load has rebuilt the track table: every track id held is passed through `map`.
  virtual void trackIdsChanged(const TrackIdMap& map) = 0;
};

inline TrackHolders* gTrackHolders = nullptr;

}  // namespace tarvo
