#include "platform/forms/KeyRepeat.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "platform/forms/InputHold.h"
#include "platform/forms/KeyboardState.h"

namespace tarvo {

namespace {

bool editable(const QObject* w) {
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  return false;
}

// A box of one line or of several that the user types into.
bool typesText(const QObject* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  return editable(w);
}

// True when a repeat of the key must not reach the widget.
bool activates(const QObject* receiver, int key) {
  switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      return !typesText(receiver);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return !editable(receiver);
    default:
      return false;
  }
}

constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;

class KeyRepeatGuard : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        break;
      default:
        return false;
    }
    // What a wait holds back is the wait's to keep or give.
    if (inputHoldTakes(watched, event)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int id = key->key();
    if (event->type() == QEvent::KeyRelease) {
      if (releasedByHand(*key)) {
        repeatTimes_.remove(id);
        return false;
      }
      if (!key->isAutoRepeat()) repeatTimes_.insert(id, key->timestamp());
      return activates(watched, key->key());
    }
    const auto noted = repeatTimes_.constFind(id);
    const bool repeat =
        key->isAutoRepeat() ||
        (noted != repeatTimes_.constEnd() && key->timestamp() != 0 && *noted == key->timestamp());
    if (!repeat) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // Taken by the widget as a plain key: no shortcut fires for it.
      if (!(key->modifiers() & kShortcutModifiers)) return false;
      event->accept();
      return true;
    }
    return activates(watched, key->key());
  }

 private:
  // The time stamp of the last unmarked repeat release of each key (as Qt names it): the
  // repeat's press carries it too.
  QHash<int, quint64> repeatTimes_;
};

QPointer<KeyRepeatGuard> gGuard;

}  // namespace

bool releasedByHand(const QKeyEvent& release) {
  if (release.isAutoRepeat()) return false;
  return !keyboardState().keyDown(release.key(), release.nativeScanCode()).value_or(false);
}

void installKeyRepeatGuard() {
  if (gGuard || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  gGuard = new KeyRepeatGuard;
  gGuard->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(gGuard);
}

}  // namespace tarvo
