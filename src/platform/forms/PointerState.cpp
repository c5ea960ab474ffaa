#include "platform/forms/PointerState.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPointingDevice>
#include <cstdlib>
#include <memory>

namespace tarvo {

namespace {

// X's pointer: the state of the core pointer's buttons on the server now. The server sets it as
// it sends the press and the release, whichever window gets them.
class X11PointerState final : public PointerState {
 public:
  std::optional<bool> buttonDown(Qt::MouseButton button) override {
    uint16_t mask = 0;
    switch (button) {
      case Qt::LeftButton:
        mask = XCB_BUTTON_MASK_1;
        break;
      case Qt::MiddleButton:
        mask = XCB_BUTTON_MASK_2;
        break;
      case Qt::RightButton:
        mask = XCB_BUTTON_MASK_3;
        break;
      default:
        return std::nullopt;  // X keeps no state of the other buttons
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr), &std::free);
    if (!pointer) return std::nullopt;
    return (pointer->mask & mask) != 0;
  }
};

PointerState* replacement = nullptr;

// The hand's word on the button: the window system's, else the program's.
bool handHolds(Qt::MouseButton button, bool askWindowSystem) {
  if (askWindowSystem)
    if (const std::optional<bool> down = pointerState().buttonDown(button)) return *down;
  return (QGuiApplication::mouseButtons() & button) != 0;
}

}  // namespace

PointerState& pointerState() {
  static X11PointerState x11;
  return replacement ? *replacement : x11;
}

void setPointerState(PointerState* state) { replacement = state; }

ButtonWatch::ButtonWatch(std::function<void()> letGo) : letGo_(std::move(letGo)) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ButtonWatch::check);
}

ButtonWatch::Press ButtonWatch::pressOf(const QMouseEvent& press) {
  // A press Qt made from a touch is no press of the window system's mouse.
  const QPointingDevice* device = press.pointingDevice();
  return {press.button(), press.source() == Qt::MouseEventNotSynthesized &&
                              (!device || device->type() == QInputDevice::DeviceType::Mouse)};
}

void ButtonWatch::start(const Press& press) {
  button_ = press.button;
  askWindowSystem_ = press.windowSystemMouse;
  timer_.start();
}

void ButtonWatch::stop() {
  button_ = Qt::NoButton;
  timer_.stop();
}

bool ButtonWatch::down() const { return running() && handHolds(button_, askWindowSystem_); }

void ButtonWatch::check() {
  if (running() && !down()) letGo_();
}

}  // namespace tarvo
