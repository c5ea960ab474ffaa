#pragma once

// What the window system knows of the mouse right now: whether a button is down. A mouse hold
// (a button or a slider held down) lasts while the hand holds the button, and only the hand ends
// it. The release event does not always reach the program: a modal box of its own blocks the
// window the release goes to, another program's window may take it. The window system's own
// word on the button does not depend on where the release went.

#include <QMouseEvent>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace tarvo {

class PointerState {
 public:
  virtual ~PointerState() = default;
  // Whether the mouse button is down now; nothing where the window system cannot tell.
  virtual std::optional<bool> buttonDown(Qt::MouseButton button) = 0;
};

// The window system's mouse: X's pointer state under X11; elsewhere one that cannot tell.
PointerState& pointerState();
// Puts `state` in place of the window system's mouse (nullptr: back to the window system's). The
// caller keeps it alive while it is in place.
void setPointerState(PointerState* state);

// Watches the mouse button that holds something down, from the press that began the hold until
// the hand lets go: down() asks whether the hand still holds it, and `letGo` runs once the answer
// is no, asked every kIntervalMs while the watch runs, wherever the release went, also when it
// reached no window of the program.
//
// The answer is the window system's word on the button. Where the window system cannot tell, or
// the press did not come from a mouse (a touch screen's press is the program's own mouse press),
// it is the program's: the buttons of the last mouse event the window system gave it, which a
// window a box blocks still gives.
class ButtonWatch : public QObject {
 public:
  static constexpr int kIntervalMs = 20;

  explicit ButtonWatch(std::function<void()> letGo);

  // What of a press the watch needs: its button, and whether the window system's mouse made it.
  struct Press {
    Qt::MouseButton button = Qt::NoButton;
    bool windowSystemMouse = true;
  };
  static Press pressOf(const QMouseEvent& press);

  // The hold begins with the press.
  void start(const Press& press);
  void stop();
  bool running() const { return button_ != Qt::NoButton; }
  // The button that holds, while the watch runs.
  Qt::MouseButton button() const { return button_; }
  // True while the watch runs and the hand holds its button.
  bool down() const;

 private:
  void check();

  std::function<void()> letGo_;
  QTimer timer_;
  Qt::MouseButton button_ = Qt::NoButton;
  bool askWindowSystem_ = true;
};

}  // namespace tarvo
