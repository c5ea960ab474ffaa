#pragma once

// A slider's handle held by the hand (a crossfader the DJ holds still or drags).
//
// Qt ends a slider's "down" state not only when the hand lets go but also when the slider is
// disabled under the hand (a window disabling itself while it works), and emits `sliderReleased`
// then. A hold ends only when the hand lets go: it begins with the mouse press that takes the
// handle and lasts while the window system says that mouse button is down, wherever the button's
// release goes (the slider, disabled by then, another window of the program) and whatever the
// program does to the slider meanwhile. A release the program never sees (it went to a window a
// modal box blocks) is no hold either: held() asks the window system, and the hold's end runs at
// the next mouse event the program sees.
// Both handlers run through runHandler as the slider's "MouseDown" and "MouseUp" handlers; the
// hand's release runs "MouseUp" once the event loop gets there, after the release's own
// handlers.

#include <QAbstractSlider>
#include <functional>
#include <optional>

#include "platform/forms/PointerState.h"

namespace tarvo {

class HeldSlider : public QObject {
 public:
  // Watches `slider` for as long as it lives (the watch is a child of the slider).
  HeldSlider(QAbstractSlider* slider, std::function<void()> down, std::function<void()> up);

  // True from the press on the handle until the hand lets go of its button.
  bool held() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void press();
  // Ends the hold when the window system says the holding button is up.
  void letGoIfUp();

  QAbstractSlider* slider_;
  std::function<void()> down_, up_;
  ButtonWatch hand_;  // the button holding the handle; not running: not held
  std::optional<ButtonWatch::Press> pressing_;  // the press the slider is handling
};

}  // namespace tarvo
