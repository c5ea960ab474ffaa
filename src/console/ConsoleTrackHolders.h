#pragma once

// The console as the library's track holders: its play queue with the group scripts, its decks,
// a group replay that runs, and the session list. The program's composition root owns one and
// sets it as gTrackHolders.

#include <QPointer>

#include "library/TrackHolders.h"

namespace tarvo {

class frmCons;

class ConsoleTrackHolders : public TrackHolders {
 public:
  // `console`: the console told; none: the program's console, while it is loaded.
  explicit ConsoleTrackHolders(frmCons* console = nullptr);

  int trackRenamed(const TrackFileRename& rename) override;
  int trackDeleted(long long trackId, const QString& path) override;
  void trackIdsChanged(const TrackIdMap& map) override;

 private:
  frmCons* console() const;
  QPointer<frmCons> console_;
  bool given_ = false;
};

}  // namespace tarvo
