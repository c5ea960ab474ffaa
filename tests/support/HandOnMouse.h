#pragma once

// The DJ's hand on the mouse, and the window system's pointer state that knows it: a button is
// down while the hand holds it, wherever its release went (a window a modal box blocks, another
// program's window, or none of the program's). In place while it lives.

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/forms/PointerState.h"

namespace tarvo::test {

struct HandOnMouse : PointerState {
  HandOnMouse() { setPointerState(this); }
  ~HandOnMouse() override { setPointerState(nullptr); }
  HandOnMouse(const HandOnMouse&) = delete;
  HandOnMouse& operator=(const HandOnMouse&) = delete;

  std::optional<bool> buttonDown(Qt::MouseButton button) override {
    ++asked;
    return (down & button) != 0;
  }
  // The left button goes down on the widget (at its centre).
  void press(QWidget* w) {
    at = w->mapTo(w->window(), w->rect().center());
    down |= Qt::LeftButton;
    QTest::mousePress(w, Qt::LeftButton);
  }
  // The hand lets go: the window system hands the release to `window` (the one that had the
  // press, where it may reach no handler: a box blocks it), or to another program's (nullptr),
  // which the program never sees.
  void release(QWindow* window) {
    down &= ~Qt::LeftButton;
    if (window) QTest::mouseRelease(window, Qt::LeftButton, {}, at);
  }
  // The hand lets go over the widget that had the press.
  void release(QWidget* w) {
    down &= ~Qt::LeftButton;
    QTest::mouseRelease(w, Qt::LeftButton);
  }
  // Lets the event loop run until the window system has been asked about the mouse `times`
  // more times; false when it is not asked within 5 s.
  bool askedAgain(int times = 2) {
    const int until = asked + times;
    return QTest::qWaitFor([&] { return asked >= until; }, 5000);
  }

  Qt::MouseButtons down;
  int asked = 0;
  QPoint at;  // where the press went, in its window
};

}  // namespace tarvo::test
