#pragma once

namespace tarvo {

// The display mode of the primary display, through the display-mode layer
// (platform/system/DisplayModes.h; tests put their own layer in with setDisplayModes).
//
// Where modes cannot be listed (Wayland, no X server, offscreen) the display counts as offering
// exactly its current size, and nothing can be switched.

// True when the display offers a mode at least 1024 pixels wide and 768 high.
bool SupportsScreen1024x768();
// True when the display offers a mode at least 1280 pixels wide and 1024 high.
bool SupportsScreen1280x1024();

// Switches the primary display to a mode of the given size, the numbers rounded to the nearest
// whole pixels (halves to even). The change lasts until the display is changed again or the
// session ends. Returns true only when the display shows that size afterwards; a size the display
// does not offer, or a system where modes cannot be switched, leaves the display as it was and
// returns false.
bool ChangeRes(float width, float height);

}  // namespace tarvo
