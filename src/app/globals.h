#pragma once

// The program's shared globals: settings read at start, flags and hand-over values between
// windows. Each is an inline variable so that every part of the program shares one instance.

#include <QString>
#include <cstdint>

#include "platform/fso/FileSystemObject.h"

namespace tarvo {

// Defaults for lines 7 to 11 of a new track information file (fade type, delta, fade speed, start
// style 1 strong / 0 soft, end style).
inline int gDefaultFade = 0;
inline int gDefaultDelta = 3;
inline int gDefaultFadeSpeed = 25;
inline int gDefaultStartStyle = 1;
inline int gDefaultEndStyle = 0;

// The display at start (set by the splash's display check): the virtual screen's width and
// height in pixels as decimal text, measured before any mode switch ("" when not measured), and
// whether the splash switched the display mode (only when the switch took effect), so that the
// console puts the measured size back when it closes.
inline QString gScreenWidth;
inline QString gScreenHeight;
inline bool gDisplayModeChanged = false;

// The program's one file-system object (folders, files, listings, free space).
inline FileSystemObject gFso;

}  // namespace tarvo
