#pragma once

#include <cstdint>
#include <functional>

#include "console/frmCons.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/forms/VbTimer.h"

namespace tarvo::test {

// Makes a loaded console's timers tick only when the test drives them, and lets every wait of the
// mixing advance the virtual audio clock by the time waited before `afterWait` runs.
inline void driveConsoleByHand(frmCons& c, VirtualBackend& backend,
                               std::function<void(int ms)> afterWait) {
  for (VbTimer* t : {c.VisualDisplayTimer, c.FrameUpdateTimer, c.Scopetimer}) t->setEnabled(false);
  c.PanTimer->setInterval(0);
  c.CancTimer->setInterval(0);
  c.waitingLimitMs = 0;
  c.mixWait = [&backend, afterWait = std::move(afterWait)](int ms) {
    backend.advance(int64_t(ms) * 441 / 10);
    if (afterWait) afterWait(ms);
    return true;
  };
}

}  // namespace tarvo::test
