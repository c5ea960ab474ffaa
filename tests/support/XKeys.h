#pragma once

// Key events as the X platform gives them, and the key map as the X server keeps it: each event
// carries its key's code on the server (the event's native scan code), and the key map knows a
// key by that code alone, never by the key as Qt names it. A key event that comes without the
// code leaves the window system unable to tell whether its key is down. HandOnKeys puts such a
// key map in the window system's place for a test's hand.

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QString>
#include <QTest>
#include <QWidget>
#include <optional>

#include "platform/forms/KeyboardState.h"

namespace tarvo::test {

// The server's code of a key on a PC keyboard with the standard key map; 0 for a key the tests
// do not hold.
constexpr quint32 xKeyCode(int key) {
  switch (key) {
    case Qt::Key_Space:
      return 65;
    case Qt::Key_Return:
      return 36;
    case Qt::Key_S:
      return 39;
    case Qt::Key_F12:
      return 96;
    default:
      return 0;
  }
}

// Sends a key's press or release to `to` as X gives it, with the key's code and its text.
inline void sendXKey(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat = false,
                     quint64 timestamp = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QString text;
  if (key == Qt::Key_Space) text = QStringLiteral(" ");
  if (key == Qt::Key_Return) text = QStringLiteral("\r");
  if (key == Qt::Key_S) text = QStringLiteral("s");
  QKeyEvent e(type, key, modifiers, xKeyCode(key), 0, 0, text, autoRepeat);
  if (timestamp) e.setTimestamp(timestamp);
  QApplication::sendEvent(to, &e);
}

// The keys the hand holds (as Qt names them) as the server's key map answers for them: by the
// code the key map is asked about. `tells` false: a window system that cannot tell.
inline std::optional<bool> xKeyMapSays(const QSet<int>& holds, quint32 code, bool tells = true) {
  if (!tells || code == 0) return std::nullopt;
  for (const int key : holds)
    if (xKeyCode(key) == code) return true;
  return false;
}

// The DJ's hand on the keyboard, and the window system's key map that knows it: a key is down
// while the hand holds it, whatever its auto-repeats say. In place while it lives.
struct HandOnKeys : KeyboardState {
  HandOnKeys() { setKeyboardState(this); }
  ~HandOnKeys() override { setKeyboardState(nullptr); }
  HandOnKeys(const HandOnKeys&) = delete;
  HandOnKeys& operator=(const HandOnKeys&) = delete;
  // Asked by the code the key's events carry, as X's key map is.
  std::optional<bool> keyDown(int, quint32 nativeScanCode) override {
    return xKeyMapSays(down, nativeScanCode);
  }
  // The key goes down on the window that has the keyboard.
  void press(QWidget* keys, Qt::Key key) {
    down.insert(key);
    sendXKey(keys, QEvent::KeyPress, key);
  }
  // The hand lets go: the release goes to the window that has the keyboard, or to another
  // application's (nullptr), which the program never sees.
  void release(QWidget* keys, Qt::Key key) {
    down.remove(key);
    if (keys) QTest::keyRelease(keys, key);
  }
  // One auto-repeat of a held key, as X gives it on a busy machine: a release and a press, not
  // marked as a repeat, to the window that has the keyboard.
  static void repeat(QWidget* keys, Qt::Key key) {
    if (!keys) return;
    QTest::keyRelease(keys, key);
    QTest::keyPress(keys, key);
  }
  QSet<int> down;
};

}  // namespace tarvo::test
