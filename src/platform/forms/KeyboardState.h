#pragma once

// What the window system knows of the keyboard right now: whether a key is down. Under X a held
// key repeats as a release and a press; on a busy machine the press may be handled long after its
// release, so the timing of the events cannot tell a repeat from the key going up. The window
// system's own key map can.

#include <QtGlobal>
#include <optional>

namespace tarvo {

class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  // Whether the key (as Qt names it, and by the window system's own code for it, the event's
  // native scan code) is down now; nothing where the window system cannot tell.
  virtual std::optional<bool> keyDown(int key, quint32 nativeScanCode) = 0;
};

// The window system's keyboard: X's key map under X11; elsewhere one that cannot tell.
KeyboardState& keyboardState();
// Puts `state` in place of the window system's keyboard (nullptr: back to the window system's).
// The caller keeps it alive while it is in place.
void setKeyboardState(KeyboardState* state);

}  // namespace tarvo
