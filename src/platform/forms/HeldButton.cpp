#include "platform/forms/HeldButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/KeyRepeat.h"

namespace tarvo {

HeldButton::HeldButton(QAbstractButton* button, std::function<void()> down,
                       std::function<void()> up)
    : QObject(button), button_(button), down_(std::move(down)), up_(std::move(up)), hand_([this] {
        letGo();
      }) {
  installKeyRepeatGuard();
  button->installEventFilter(this);
  connect(button, &QAbstractButton::pressed, this, [this] { press(); });
  connect(button, &QAbstractButton::released, this, [this] {
    // A keyboard press ends with the button's own release while it takes the key (else with the
    // key's release wherever it goes: the filter below); a mouse press only with the mouse
    // button's release.
    if (held_ == Hold::Key && button_->isEnabled() && button_->isVisible()) letGo();
  });
}

bool HeldButton::held() const { return held_ == Hold::Mouse ? hand_.down() : held_ != Hold::None; }

void HeldButton::press() {
  if (held_ != Hold::None) return;  // one hold at a time
  held_ = mousePress_ ? Hold::Mouse : Hold::Key;
  if (mousePress_) hand_.start(*mousePress_);
  holdTime_ = mousePress_ ? mousePressTime_ : 0;
  mousePress_.reset();
  // Set before the handler runs: a release queued behind the press, carried out by a wait
  // inside the handler, must find the hold under way.
  qApp->installEventFilter(this);
  runHandler(button_, "MouseDown", down_);
}

void HeldButton::letGo() {
  if (held_ == Hold::None) return;
  held_ = Hold::None;
  hand_.stop();
  qApp->removeEventFilter(this);
  // Not inside a wait for the disk: the hand's release (seen in a box the wait shows) ends the
  // hold once the wait is over.
  if (waitingForWork()) {
    afterWaits(button_, [button = button_, up = up_] { runHandler(button, "MouseUp", up); });
    return;
  }
  runHandler(button_, "MouseUp", up_);
}

bool HeldButton::eventFilter(QObject* watched, QEvent* event) {
  // A release a wait holds back comes again once the wait is over.
  if (inputHoldTakes(watched, event)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (watched == button_ && held_ == Hold::None) {
        const auto* press = static_cast<QMouseEvent*>(event);
        mousePress_ = ButtonWatch::pressOf(*press);
        mousePressTime_ = press->timestamp();
      }
      break;
    case QEvent::MouseButtonRelease: {
      // The application filter sees the release first, wherever it goes: a disabled button
      // gets none, and the release may reach its window only.
      const auto* release = static_cast<QMouseEvent*>(event);
      if (held_ == Hold::Mouse && release->button() == hand_.button()) {
        // An earlier click's release, handed on to the window under its widget once that
        // widget's handler returned, is not the hand letting go of this hold (the window
        // system's word ends it all the same, should the hand be up).
        const bool earlier =
            holdTime_ != 0 && release->timestamp() != 0 && release->timestamp() < holdTime_;
        if (!earlier) letGo();
      } else if (watched == button_) {
        mousePress_.reset();
      }
      break;
    }
    case QEvent::KeyRelease:
      if (held_ == Hold::Key) {
        // Not at a repeat's release: under X a held key repeats its release too.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && releasedByHand(*key))
          letGo();
      }
      break;
    default:
      break;
  }
  return false;
}

HeldButton* connectHold(QAbstractButton* button, std::function<void()> down,
                        std::function<void()> up) {
  return new HeldButton(button, std::move(down), std::move(up));
}

}  // namespace tarvo
