#pragma once

#include <QEvent>
#include <functional>

class QObject;

namespace tarvo {

// While the user-interface thread waits for the disk or for another thread, the event loop turns
// (the clock, fades and the talk-over go on) but the user's hand reaches nothing: while an
// InputHold lives, the input of every window of the program reaches none of its handlers.
//
// - Clicks, key presses, the wheel, the pointer's moves and hovers, tips, context menus, drags
//   and drops, touches and shortcuts (menu keys among them) reach nothing while it lives (a press
//   still held at its end is given then: below). A close request from the
//   window system is refused: the window stays, and the user may close it again once the work is
//   done. A window becoming active, or losing that, runs no Activate or Deactivate and moves no
//   focus handler; once the holds are over, the form that is then the active window becomes the
//   program's active form (its Activate runs then).
// - Only the hand ends a hold it began: the release of a mouse button that was down when the
//   holds began, and the release of a key, reach their window once the holds are over (a dub or a
//   talk-over held before the wait ends then if the hand has let go; its up handler never runs
//   inside a wait). A release whose press was dropped reaches nothing.
// - No press is thrown away by a wait: the last press of each mouse button and of each key that a
//   hold took reaches its widget once the holds are over, after the releases, if the hand still
//   holds that button or key then (no release of it came meanwhile, and the window system, where
//   it can tell, says it is down: PointerState, KeyboardState) and no box that waits for its
//   answer blocks its window. A press whose release came is never given, also when the hand
//   holds the button down again elsewhere (on a title bar, in another program) as the wait ends. A talk-over, dub or stop pressed during a wait takes effect when the wait ends;
//   one the hand let go of meanwhile reaches nothing. A press taken while a hold of kind End
//   lives is dropped: nothing the hand does reaches the program once its end has begun.
// - Windows the program shows while a hold lives may take input as its kind says.
// - While a hold of kind Wait lives, only the timers that keep the music going tick
//   (VbTimer::setKeepsMusicGoing); the tick of another timer falls due once the waits are over.
//
// Holds nest, in any order; input passes only where every hold living lets it pass.
class InputHold {
 public:
  enum class Kind {
    // A wait for the disk or another thread: the message boxes shown meanwhile take input (a
    // box that a music timer shows must be answerable).
    Wait,
    // The end of the program: the windows shown after it began take input (the exit backup's
    // window, whose activation starts the backup, and the boxes it shows).
    End,
  };
  explicit InputHold(Kind kind = Kind::Wait);
  ~InputHold();
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

 private:
  int id_;
};

// True for the events the user's hand makes on a window: the mouse's buttons, moves, wheel and
// hovers, tips, context menus, keys (shortcuts' included), typing, touches, tablets, drags and
// drops.
bool isHandInput(QEvent::Type type);

// True while an InputHold lives.
bool inputHeld();

// True while an InputHold of kind End lives: the end of the program has begun.
bool endOfProgramHeld();

// True while an InputHold of kind Wait lives (the user-interface thread waits for the disk or
// another thread): only the timers that keep the music going tick, and what ends a hold of the
// hand (a held button's or key's up handler) runs once the wait is over.
bool waitingForWork();

// How many holds of kind Wait live now (waits nest): a procedure that notes it as it begins knows
// later whether a wait begun inside it holds it up.
int waitHoldDepth();

// True when a living hold keeps `event` for `receiver` from the program (it is dropped, refused,
// or kept until the holds are over). The program's application-wide event filters look first
// whether the hold takes an event, and leave it alone when it does.
bool inputHoldTakes(QObject* receiver, QEvent* event);

// True when a living hold keeps the user's input from the window of `receiver` (a control, or a
// menu item, which no hold lets through): what is done to it by other ways than the window
// system's events (an assistive technology's press) is dropped then.
bool inputHeldFrom(QObject* receiver);

// Runs `step` once no hold of kind Wait lives any more, when the event loop gets there (a wait
// begun again by then puts it off again). Dropped when `context` is deleted first.
void afterWaits(QObject* context, std::function<void()> step);

// Puts the holds' watch on the application's events, once (the first hold does it too, but one
// may begin inside the delivery of an event, where a new application-wide filter could see that
// event twice). The program's own application-wide filters, installed later and so seeing the
// events first, leave alone what inputHoldTakes says a hold takes.
void installInputHolds();

}  // namespace tarvo
