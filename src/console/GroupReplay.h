#pragma once

// The event table of a group replay while it runs: one row per recorded event, ordered by time,
// as the replay built it from the queue's group scripts when it started. The library reaches it
// while it runs: a deleted track's events stop running (its start, fade and stop events would
// otherwise act on whatever the deck still holds), and a library load brings its track ids up to
// date, so that its load events still find the queue rows of their tracks.
//
// It also keeps where each track plays. A load that would stop a deck on air goes to the other
// deck instead; the table then says so, and the track's later events follow it there.

#include <QStringList>
#include <map>
#include <vector>

#include "app/GroupScript.h"

namespace tarvo {

class TrackIdMap;

class GroupReplayTable {
 public:
  // `rows` as groupScriptRows gives them (row 0 unused), already sorted.
  explicit GroupReplayTable(EventRows rows);

  // The rows, 1 to count().
  int count() const { return static_cast<int>(rows_.size()) - 1; }
  const std::vector<QString>& row(int r) const { return rows_[size_t(r)]; }
  // False for a row of a track that has left the library since the replay began: it does
  // nothing, and its time still counts, so the events left keep their recorded intervals.
  bool runs(int r) const { return !dropped_[size_t(r)]; }
  // True while an event other than a repeat still runs: a replay with nothing left to play does
  // not repeat.
  bool anyEventLeft() const;
  // The first row that still runs and brings a track on air (a start, a dub or a fade); 0 when
  // none does. What comes before it is the DJ's cueing: the replay runs it without the waits.
  int firstStartRow() const;

  // The rows of these tracks (track ids as the group scripts write them, compared with field 3
  // trimmed) stop running. A repeat row acts on no track and stays.
  void dropTracks(const QStringList& ids);
  // A library load numbered the tracks anew: each track id of 1 or more becomes the map's new id;
  // the rows of a track that is gone stop running as dropTracks stops them.
  void followTrackIds(const TrackIdMap& map);

  // ---- Where the tracks play ----
  // The deck (2 or 3) the track's latest load of this pass went to; 0 when none did.
  int deckOf(long long trackId) const;
  void placeTrack(long long trackId, int deck);
  // Every pass of a repeat places its tracks anew.
  void clearPlaces() { places_.clear(); }
  // True when a row after r that still runs acts on the track's deck (an event other than a load
  // or a repeat): the deck that holds it is still needed.
  bool trackActsAfter(long long trackId, int r) const;

 private:
  static constexpr int kTrack = 3, kCode = 7;
  bool isRepeat(int r) const;
  EventRows rows_;
  std::vector<bool> dropped_;
  std::map<long long, int> places_;  // track id -> deck
};

}  // namespace tarvo
