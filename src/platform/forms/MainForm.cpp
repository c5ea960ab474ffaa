#include "platform/forms/MainForm.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/forms/Form.h"

namespace tarvo {

namespace {

QPointer<Form> gMain;

// Under X the toolkit tells the window manager of a transient parent only for dialogs and tool
// windows, and takes the word back at every show of any other window: the window's
// WM_TRANSIENT_FOR is set here once it is on the screen.
void tellX11(QWindow* window, QWindow* parent) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c || !window || !parent || !window->handle() || !parent->handle()) return;
  const auto id = xcb_window_t(window->winId());
  const auto owner = xcb_window_t(parent->winId());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                      1, &owner);
  xcb_flush(c);
}

// A menu, a drop-down list or a tip: it belongs to the window it came from.
bool ownWindow(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

class TransientWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !gMain || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    Form* main = gMain.data();
    if (w == main || !ownWindow(w) || !main->isVisible() || !main->windowHandle()) return false;
    if (w->parentWidget()) return false;  // the toolkit makes it its parent's
    QWindow* window = w->windowHandle();
    if (!window) return false;
    if (window->transientParent() && window->transientParent() != main->windowHandle())
      return false;
    window->setTransientParent(main->windowHandle());
    // After the toolkit has put the window on the screen.
    QTimer::singleShot(0, window, [window = QPointer<QWindow>(window)] {
      if (window && gMain && gMain->windowHandle() &&
          window->transientParent() == gMain->windowHandle())
        tellX11(window, gMain->windowHandle());
    });
    return false;
  }
};

QPointer<TransientWatch> gWatch;

}  // namespace

void setMainForm(Form* form) {
  gMain = form;
  if (gWatch || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  gWatch = new TransientWatch;
  gWatch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(gWatch);
}

Form* mainForm() { return gMain.data(); }

}  // namespace tarvo
