#include "platform/forms/HeldSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <utility>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/InputHold.h"

namespace tarvo {

HeldSlider::HeldSlider(QAbstractSlider* slider, std::function<void()> down,
                       std::function<void()> up)
    : QObject(slider), slider_(slider), down_(std::move(down)), up_(std::move(up)), hand_([this] {
        letGoIfUp();
      }) {
  slider->installEventFilter(this);
  connect(slider, &QAbstractSlider::sliderPressed, this, [this] { press(); });
}

bool HeldSlider::held() const { return hand_.down(); }

void HeldSlider::press() {
  // Only a mouse press takes the handle; one hold at a time.
  const std::optional<ButtonWatch::Press> press = std::exchange(pressing_, std::nullopt);
  if (!press || hand_.running()) return;
  hand_.start(*press);
  // Set before the handler runs: a release queued behind the press, carried out by a wait
  // inside the handler, must find the hold under way.
  qApp->installEventFilter(this);
  runHandler(slider_, "MouseDown", down_);
}

void HeldSlider::letGoIfUp() {
  if (!hand_.running() || hand_.down()) return;
  hand_.stop();
  qApp->removeEventFilter(this);
  // After the handlers of the release itself, which reach the slider after this filter; never
  // inside a wait for the disk.
  if (waitingForWork()) {
    afterWaits(slider_, [slider = slider_, up = up_] { runHandler(slider, "MouseUp", up); });
    return;
  }
  singleShotHandler(0, slider_, "MouseUp", up_);
}

bool HeldSlider::eventFilter(QObject* watched, QEvent* event) {
  // A release a wait holds back comes again once the wait is over.
  if (inputHoldTakes(watched, event)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The slider takes the handle, if at all, while it handles this press.
      if (watched == slider_) pressing_ = ButtonWatch::pressOf(*static_cast<QMouseEvent*>(event));
      letGoIfUp();
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // The application filter sees every mouse event first, wherever it goes (a disabled slider
      // handles none), with the window system's word on the buttons.
      letGoIfUp();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace tarvo
