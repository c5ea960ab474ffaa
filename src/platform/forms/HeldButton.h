#pragma once

// A button the user holds down (a dub, the talk-over, a fast wind): its press starts something
// that only the hand ends.
//
// Qt emits `released` not only when the hand lets go but also when a pressed button is disabled
// or hidden, which a program does under the hand (the console disables itself while it loads a
// deck). A hold ends only when the hand lets go:
// - pressed with the mouse, it ends at that mouse button's release, wherever the release goes
//   (the button, disabled by then, another window of the program). A release older than the
//   press is an earlier click's, handed on late (its window's handler ran the events queued
//   behind it, this press among them): it ends nothing;
// - pressed from the keyboard (Space on the focused button), it ends at the key's release.
// The window system hands a mouse release to the window that had the press, so it reaches the
// program even when the pointer left the window.
// Both handlers run through runHandler as the button's "MouseDown" and "MouseUp" handlers.

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "platform/forms/PointerState.h"

namespace tarvo {

class HeldButton : public QObject {
 public:
  // Watches `button` for as long as it lives (the watch is a child of the button).
  HeldButton(QAbstractButton* button, std::function<void()> down, std::function<void()> up);

  // True from the press until the hand lets go. A mouse hold asks the window system: the hand
  // that let go holds nothing, also before the hold's end has run.
  bool held() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Hold { None, Mouse, Key };
  void press();
  void letGo();

  QAbstractButton* button_;
  std::function<void()> down_, up_;
  Hold held_ = Hold::None;
  ButtonWatch hand_;  // the mouse button of a mouse hold
  // The mouse press now being delivered to the button, which takes the hold if the button takes
  // the press.
  std::optional<ButtonWatch::Press> mousePress_;
  ulong mousePressTime_ = 0;  // the window system's time of that press (0: not known)
  ulong holdTime_ = 0;        // and of the press that began the mouse hold
};

// Connects the hold handlers of `button`; returns the watch.
HeldButton* connectHold(QAbstractButton* button, std::function<void()> down,
                        std::function<void()> up);

}  // namespace tarvo
