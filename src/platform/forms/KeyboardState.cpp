#include "platform/forms/KeyboardState.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace tarvo {

namespace {

// X's key map: the keys down on the server now, by key code (the scan code Qt's X platform gives
// its key events). An auto-repeat's release leaves its key down there.
class X11KeyboardState final : public KeyboardState {
 public:
  std::optional<bool> keyDown(int key, quint32 nativeScanCode) override {
    Q_UNUSED(key);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || nativeScanCode == 0 || nativeScanCode > 255) return std::nullopt;
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> map(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr), &std::free);
    if (!map) return std::nullopt;
    return ((map->keys[nativeScanCode / 8] >> (nativeScanCode % 8)) & 1) != 0;
  }
};

KeyboardState* replacement = nullptr;

}  // namespace

KeyboardState& keyboardState() {
  static X11KeyboardState x11;
  return replacement ? *replacement : x11;
}

void setKeyboardState(KeyboardState* state) { replacement = state; }

}  // namespace tarvo
