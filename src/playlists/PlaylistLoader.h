#pragma once

// Loading a playlist folder into the console's play queue (the playlist manager's Load): one queue
// row per entry, in ascending entry number (a gap is passed over: 1, 2, 4 loads 1, 2, 4), with the
// track table's date, chart position, BPM, id and main genre. A group playlist replaces the queue
// and brings one group script per entry into the queue's script list; a track it holds twice has
// one row and two script lines. A standard playlist replaces the queue or is appended to it.
//
// Each entry: a file that is no shortcut, or has no number before "~", is passed over; its target
// is mapped by MapEntryTarget (a missing file asks whether to stop the load); the track is the
// first (lowest id) whose name is the target's base name, letter case aside (none: passed over);
// a group entry's script file must exist and hold a script the codec reads (otherwise the load
// stops with a message naming the file), and the track ids inside it are set to the entry's track.

#include <QString>
#include <functional>

namespace tarvo {

class PlayQueue;

inline const QString kGroupLoadError = QStringLiteral("An Error Occured While Loading Playlist");

enum class PlaylistLoadOutcome {
  NothingToLoad,  // the folder holds no entry files
  Refused,        // the DJ cancelled at a question; the queue is unchanged
  Stopped,        // stopped at an entry; the rows loaded so far stay, name and flag unchanged
  Complete,       // the queue took the playlist's name, folder and group flag
};

struct PlaylistLoadResult {
  PlaylistLoadOutcome outcome = PlaylistLoadOutcome::NothingToLoad;
  int rowsAdded = 0;
};

struct PlaylistLoadOptions {
  // Called before each entry, and between entries (the form disables and re-enables itself, and
  // the message loop runs there).
  std::function<void()> yield;
};

// The whole load of the playlist `name` in `folder` (the questions about clearing the queue
// first included).
PlaylistLoadResult loadPlaylist(PlayQueue& queue, const QString& folder, const QString& name,
                                const PlaylistLoadOptions& options = {});

}  // namespace tarvo
