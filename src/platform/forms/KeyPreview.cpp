#include "platform/forms/KeyPreview.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <algorithm>
#include <utility>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/KeyboardState.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

namespace {

QList<QPointer<KeyPreview>>& previews() {
  static QList<QPointer<KeyPreview>> list;
  return list;
}

// A control the user types text into.
bool typesText(const QObject* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  return false;
}

// The longest gap between the release and the press of one auto-repeat.
int repeatInterval() {
  const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
  return std::clamp(rate > 0 ? 1000 / rate : 100, 30, 200);
}

}  // namespace

KeyPreview::KeyPreview(Form& form, KeyCode code, KeyHandler keyDown, KeyHandler keyUp)
    : QObject(&form),
      form_(&form),
      code_(std::move(code)),
      keyDown_(std::move(keyDown)),
      keyUp_(std::move(keyUp)) {
  pendingRelease_.setSingleShot(true);
  connect(&pendingRelease_, &QTimer::timeout, this, &KeyPreview::releasePending);
  qApp->installEventFilter(this);
  previews().append(this);
}

KeyPreview::~KeyPreview() {
  previews().removeAll(this);
  previews().removeAll(nullptr);
}

void KeyPreview::releaseAllHeldKeys() {
  const QList<QPointer<KeyPreview>> all = previews();
  for (const QPointer<KeyPreview>& p : all)
    if (p) p->loseKeyboard();
}

void KeyPreview::loseKeyboard() {
  // No repeat can follow a release still waiting: it is a real one.
  if (pending_) endKey(pendingCode_);
  lateRepeatCode_ = 0;
  const QHash<int, int> held = std::exchange(held_, {});
  for (auto it = held.begin(); it != held.end(); ++it) postRelease(it.key(), it.value());
}

void KeyPreview::endKey(int code) {
  if (pending_ && pendingCode_ == code) {
    pending_ = false;
    pendingRelease_.stop();
    held_.remove(code);
    postRelease(code, pendingShift_);
  } else if (held_.contains(code)) {
    postRelease(code, held_.take(code));
  }
}

void KeyPreview::postRelease(int code, int shift) {
  if (!form_) return;
  singleShotHandler(0, form_, "KeyUp", [up = keyUp_, code, shift] { up(code, shift); });
}

void KeyPreview::releasePending() {
  if (!pending_) return;
  pending_ = false;
  pendingRelease_.stop();
  const std::optional<bool> down = keyboardState().keyDown(pendingKey_, pendingScanCode_);
  // Still down: the release was an auto-repeat's, whose press is late; the hold goes on.
  if (down.value_or(false)) return;
  if (down) {
    endedCode_ = pendingCode_;
    endedTime_ = pendingTime_;
  }
  held_.remove(pendingCode_);
  runHandler(form_, "KeyUp",
             [up = keyUp_, code = pendingCode_, shift = pendingShift_] { up(code, shift); });
}

void KeyPreview::awaitRelease(const QKeyEvent& key, int code, int shift) {
  releasePending();
  pending_ = true;
  pendingCode_ = code;
  pendingShift_ = shift;
  pendingKey_ = key.key();
  pendingScanCode_ = key.nativeScanCode();
  pendingTime_ = key.timestamp();
  pendingRelease_.start(repeatInterval());
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  if (!form_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (auto* w = qobject_cast<QWidget*>(watched))
        return keyEvent(w, *static_cast<QKeyEvent*>(event));
      return false;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      if (watched == form_.data()) loseKeyboard();
      return false;
    default:
      return false;
  }
}

bool KeyPreview::keyEvent(QWidget* target, const QKeyEvent& key) {
  const int code = code_(key);
  if (code == 0) return false;
  // Elsewhere: another window of the program (a box, a menu, another form, the help) has the
  // keys; it keeps their events.
  const bool own = target->window() == form_.data();
  const bool typing = own && !key.text().isEmpty() && typesText(target);
  const int shift = vbShift(key.modifiers());
  if (key.type() == QEvent::KeyPress) {
    if (pending_ && pendingCode_ == code) {
      // The release just seen and this press are one auto-repeat of a held key: no release.
      pending_ = false;
      pendingRelease_.stop();
      return own && !typing;
    }
    // A key the form holds goes down once: a press of it is an auto-repeat, marked as one or not
    // (X marks a repeat only when its press is already queued behind its release), wherever it
    // lands (an open menu hands the presses it does not use on to the form's menu bar), also
    // while the form is disabled. So is the late press of the release that ended the key.
    if (code == endedCode_ && key.timestamp() != 0 && key.timestamp() == endedTime_) {
      // Its own release follows: the key went up already.
      endedCode_ = 0;
      lateRepeatCode_ = code;
      return own && !typing;
    }
    if (held_.contains(code) || key.isAutoRepeat()) return own && !typing;
    // A disabled form takes no new keys, though its window may keep the keyboard meanwhile.
    if (own && !takesInput(form_)) return false;
    if (!own || typing) return false;
    releasePending();
    if (lateRepeatCode_ == code) lateRepeatCode_ = 0;  // its release was lost on the way
    held_.insert(code, shift);
    runHandler(form_, "KeyDown", [&] { keyDown_(code, shift); });
    return true;
  }
  if (code == lateRepeatCode_) {
    lateRepeatCode_ = 0;
    return own && !typing;
  }
  if (!own) {
    // The key went down in this form and comes up elsewhere: the keyboard went there. The release
    // counts as in the form's own window, once no press of the key follows within the repeat
    // interval.
    if (!held_.contains(code) || key.isAutoRepeat()) return false;
    awaitRelease(key, code, held_.value(code));
    return false;
  }
  // A release typed into a text box is the box's, unless the key went down for the form.
  if (typing && !held_.contains(code)) return false;
  if (key.isAutoRepeat()) return true;
  awaitRelease(key, code, shift);
  return true;
}

}  // namespace tarvo
