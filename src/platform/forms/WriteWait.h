#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace tarvo {

// The waits of the user-interface thread for the background writers (BackgroundWriter's
// waitForPath and waitForAll, such as a save waiting for the background write of its file; and
// the end of the program waiting for its last writes, waitForLastWrites). Each runs the event loop
// while it waits, so the clocks, fades and the timers that keep the music going go on, but no
// click, key, close or activation of the user reaches a handler meanwhile (InputHold); once it has
// lasted a moment a small window says what is still being written, and goes when the wait ends. The
// procedure that waits goes on after the wait (it is in the middle of a save). The wait ends for
// the hand as soon as the disk is done, also when the music's own work that ran inside it (a fade)
// keeps the procedure waiting for that work to return: the input is held for the disk only, and a
// press the wait took reaches the program then if the hand still holds it.
//
// The window names each file still to be written (a name too long for the screen is shortened in
// its middle, so that the window fits the screen) and counts what has been written since the wait
// began, so that a slow disk shows it goes on.

// Makes the background writers wait this way on the thread of the event loop (and puts the
// input holds' watch on the application's events).
void installWriteWaits();

// The wait itself: returns once `done` is true (at once when it already is; early, with `done`
// still false, only when the program is ending).
void waitShowingWrites(const std::function<bool()>& done);

// The window that says what a wait is waiting for, while one is shown (nullptr otherwise).
QWidget* writeWaitNotice();
// Whether a wait for the disk is under way on the event loop's thread (for tests that move the
// waits' clock only while one waits).
bool writeWaitUnderWay();

// What the end of the program's wait for its last writes came to.
struct LastWrites {
  enum class End {
    Written,      // everything handed to the writers was written (or refused by the disk)
    EndedByHand,  // the DJ pressed End Now (or closed the window that offered it)
    OutOfTime,    // the wait's time ran out (the end a signal asked for)
  };
  End end = End::Written;
  QStringList notWritten;  // what was still to be written, one entry a file (describePending)
  int waitedSeconds = 0;   // how long the wait had lasted then
  int silentSeconds = 0;   // for how long the disk had not answered then
};

// After how long a wait of the end of the program offers to end without what is left, whatever
// the disk answers meanwhile (a disk that answers once in a while may keep the DJ for hours).
inline constexpr int kEndNowAfterMs = 20000;

// The waits of the end of the program: every wait for the writers made once the end has begun (an
// InputHold of kind End lives: End Program was confirmed, or the system asked the program to end),
// the exit backup's included, offers End Now once it has lasted kEndNowAfterMs, naming what will
// not be saved (what the writers still have, and `alsoLost`). The window system's close of the
// window that offers it does what End Now does. In such a wait other than the end's own last one
// (waitForLastWrites), End Now runs `endNow`, which ends the program without what is left (in the
// program it does not return; should it, the wait goes on). Installed by the program.
struct EndOfProgramWaits {
  std::function<QStringList()> alsoLost;           // edits kept in memory that are not saved
  std::function<void(const LastWrites&)> endNow;  // the end without what is left
};
void setEndOfProgramWaits(EndOfProgramWaits waits);

// The end of the program's wait for everything handed to the writers, as waitShowingWrites waits
// when the writes' waits are installed (else blocked). Once it has lasted kEndNowAfterMs the window
// offers End Now, which ends the wait with what is left unwritten, named in the window above it.
// `outOfTime`, asked at every turn, ends the wait the same way once it is true (an end that may not
// wait for ever). Returns at once when nothing is left to write. Once the program is ending
// (appEnding: the display has gone) it waits without the event loop.
LastWrites waitForLastWrites(const std::function<bool()>& outOfTime = {});

// The clock of the waits' window in milliseconds, a monotonic clock by default; an empty function
// gives that back. For tests that move the time the window goes by.
void setWriteWaitClock(std::function<qint64()> clock);

}  // namespace tarvo
