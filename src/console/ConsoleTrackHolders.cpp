#include "console/ConsoleTrackHolders.h"

#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"

namespace tarvo {

ConsoleTrackHolders::ConsoleTrackHolders(frmCons* console)
    : console_(console), given_(console != nullptr) {}

frmCons* ConsoleTrackHolders::console() const {
  if (given_) return console_.data();
  return isLoaded<frmCons>() ? &form<frmCons>() : nullptr;
}

int ConsoleTrackHolders::trackRenamed(const TrackFileRename& r) {
  frmCons* c = console();
  const int changed = c ? c->followTrackRename(r) : 0;
  // The session list stays loaded for the whole run, whichever console logs into it.
  if (isLoaded<Session>()) form<Session>().followTrackRename(r.trackId, r.newText);
  return changed;
}

int ConsoleTrackHolders::trackDeleted(long long trackId, const QString& path) {
  frmCons* c = console();
  return c ? c->trackDeleted(trackId, path) : 0;
}

void ConsoleTrackHolders::trackIdsChanged(const TrackIdMap& map) {
  if (frmCons* c = console()) c->followTrackIds(map);
  // The session list stays loaded for the whole run, whichever console logs into it.
  if (isLoaded<Session>()) form<Session>().followTrackIds(map);
}

}  // namespace tarvo
