#pragma once

#include <functional>

class QWidget;

namespace tarvo {

// The waits of the user-interface thread for the background writers (BackgroundWriter's
// waitForPath and waitForAll: a save waiting for the background write of its file, the end of
// the program waiting for its last writes). Each runs the event loop while it waits, so the
// clocks, fades and the timers that keep the music going go on, but no click, key, close or
// activation of the user reaches a handler meanwhile (InputHold); once it has lasted a moment a
// small window says what is still being written, and goes when the wait ends. The procedure that
// waits goes on after the wait (it is in the middle of a save). The wait ends for the hand as soon
// as the disk is done, also when the music's own work that ran inside it (a fade) keeps the
// procedure waiting for that work to return: the input is held for the disk only, and a press
// the wait took reaches the program then if the hand still holds it.

// Makes the background writers wait this way on the thread of the event loop (and puts the
// input holds' watch on the application's events).
void installWriteWaits();

// The wait itself: returns once `done` is true (at once when it already is; early, with `done`
// still false, only when the program is ending).
void waitShowingWrites(const std::function<bool()>& done);

// The window that says what a wait is waiting for, while one is shown (nullptr otherwise).
QWidget* writeWaitNotice();

}  // namespace tarvo
