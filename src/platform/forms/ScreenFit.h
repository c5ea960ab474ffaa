#pragma once

class QWidget;

namespace tarvo {

// Keeps a top-level window, frame included, inside its screen's available area (the screen less
// panels and docks): when a window manager adds a title bar and borders to a window sized to the
// whole screen, the window shrinks by the frame and moves to the area's corner instead of running
// off the bottom. A window without a frame (no window manager) is only clipped to the area.
void keepWithinAvailableArea(QWidget* window);

// Fits the window once, now (what the watcher does at every move, resize and show).
void fitToAvailableArea(QWidget* window);

}  // namespace tarvo
