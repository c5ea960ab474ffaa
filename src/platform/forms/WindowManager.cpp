#include "platform/forms/WindowManager.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarvo {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// An X window manager owns the selection WM_S<n> of the screen it manages (ICCCM), and one that
// follows the desktop conventions names its check window on the root (_NET_SUPPORTING_WM_CHECK).
bool x11WindowManagerRunning() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return true;  // nothing to ask: take the usual desktop
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return true;
  if (const xcb_atom_t selection = atom(c, "WM_S0"); selection != XCB_ATOM_NONE) {
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    if (owner && owner->owner != XCB_WINDOW_NONE) return true;
  }
  if (const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK"); check != XCB_ATOM_NONE) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (property && xcb_get_property_value_length(property.get()) > 0) return true;
  }
  return false;
}

}  // namespace

bool windowManagerRunning() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return x11WindowManagerRunning();
  // Platforms that draw the windows themselves, with nothing to stack or minimise them.
  for (const char* bare :
       {"offscreen", "minimal", "minimalegl", "linuxfb", "eglfs", "vnc", "vkkhrdisplay"})
    if (platform == QLatin1String(bare)) return false;
  return true;  // a Wayland compositor, or another desktop
}

void minimizeWindow(QWidget* window) {
  if (!window) return;
  window->showMinimized();
  if (!windowManagerRunning()) window->hide();
}

}  // namespace tarvo
