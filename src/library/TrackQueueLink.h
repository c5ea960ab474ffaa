#pragma once

// What the library's track file changes tell the play queue: the rows of a renamed track take its
// new file and name, and the rows of a deleted track go, so that no row points at a file that is
// no longer there. The composition root connects it to the console's queue; with no link set (no
// console) nothing is told.

#include <QString>

namespace tarvo {

// A track's music file renamed in its folder.
struct TrackFileRename {
  long long trackId = 0;  // the track's table id; 0 for a file without a table entry
  QString oldPath;        // the music file before
  QString newPath;        // and after
  QString newText;        // the row text of the track now (its new base name)
};

class TrackQueueLink {
 public:
  virtual ~TrackQueueLink() = default;
  // The rows of the track (its id, or its old file) take the new file; track rows also the new
  // text. Returns the number of rows changed.
  virtual int trackRenamed(const TrackFileRename& rename) = 0;
  // Removes the rows of the track (its id, or its file). Returns the number of rows removed.
  virtual int trackDeleted(long long trackId, const QString& path) = 0;
};

inline TrackQueueLink* gTrackQueueLink = nullptr;

}  // namespace tarvo
