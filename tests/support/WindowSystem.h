#pragma once

// What the window system (its window manager) does to the program's windows at the user's hand,
// handed to the program as the window system hands it.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tarvo::test {

// The window manager gives the window the keyboard (as it does at a click on it); true once the
// program's windows know it.
inline bool giveKeyboard(QWidget* window) {
  window->windowHandle()->requestActivate();
  return QTest::qWaitFor(
      [window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000);
}

// The window manager's close request (the close box of the title bar), which reaches the window
// as a spontaneous close event; a close by the program (QWidget::close, QWindow::close) is none.
inline void closeByWindowManager(QWidget* window) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QCoreApplication::instance()->notify(window->windowHandle(), &close);
}

}  // namespace tarvo::test
