#pragma once

// Input the window system has queued and the program has not taken yet: posted events, delivered
// in the order they were posted once the event loop gets to them.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tarvo::test {

// A click of the left button at the middle of `w`: its press, then its release.
inline void postClick(QWidget* w) {
  const QPoint at = w->rect().center();
  const QPoint global = w->mapToGlobal(at);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                 Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                 Qt::LeftButton, Qt::NoButton, {}));
}

// The window manager's close of the shown window `w` (its close box), delivered to its window as
// the window system delivers it.
inline void postWindowClose(QWidget* w) {
  QCoreApplication::postEvent(w->windowHandle(), new QCloseEvent);
}

}  // namespace tarvo::test
