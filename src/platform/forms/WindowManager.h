#pragma once

// Whether a window manager looks after the program's windows. One takes a minimised window off
// the screen (to a task bar or an icon) and brings it back when the user asks. Without one (the
// offscreen platform, an X display such as a bare Xvfb or a kiosk session) a minimised window
// stays where it was, over whatever the program shows next: there the program takes its windows
// off the screen itself.

class QWidget;

namespace tarvo {

// True when a window manager runs on the display the program shows its windows on.
bool windowManagerRunning();

// Minimises a window. Where no window manager runs, the window is hidden as well: it keeps its
// minimised state, and showing it again with that state cleared brings it back as it was.
void minimizeWindow(QWidget* window);

}  // namespace tarvo
