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
#include "platform/forms/InputHold.h"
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

KeyPreview::KeyPreview(Form& form, KeyCode code, KeyHandler keyDown, KeyHandler keyUp,
                       TakenWhileDisabled takenWhileDisabled)
    : QObject(&form),
      form_(&form),
      code_(std::move(code)),
      keyDown_(std::move(keyDown)),
      keyUp_(std::move(keyUp)),
      takenWhileDisabled_(std::move(takenWhileDisabled)) {
  pendingRelease_.setSingleShot(true);
  connect(&pendingRelease_, &QTimer::timeout, this, &KeyPreview::releasePending);
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &KeyPreview::watchKeys);
  qApp->installEventFilter(this);
  previews().append(this);
}

KeyPreview::~KeyPreview() {
  previews().removeAll(this);
  previews().removeAll(nullptr);
}

void KeyPreview::loseKeyboardEverywhere() {
  const QList<QPointer<KeyPreview>> all = previews();
  for (const QPointer<KeyPreview>& p : all)
    if (p) p->loseKeyboard();
}

std::optional<bool> KeyPreview::isDown(const Held& h) {
  return keyboardState().keyDown(h.key, h.scanCode);
}

bool KeyPreview::hasKeyboard() const {
  return form_ && form_->isVisible() && QApplication::activeWindow() == form_.data();
}

void KeyPreview::loseKeyboard() {
  // A release still waiting out the repeat interval is judged with the other keys: the window
  // system says whether it was the key's own or an auto-repeat's.
  const bool hadPending = std::exchange(pending_, false);
  pendingRelease_.stop();
  lateRepeatCode_ = 0;
  const QList<int> codes = held_.keys();
  for (const int code : codes) {
    Held& h = held_[code];
    const std::optional<bool> down = isDown(h);
    if (down.value_or(false)) {
      // Still under the hand: its release goes wherever the keyboard went, or nowhere (another
      // application). The key map tells when it goes up.
      h.watched = true;
      continue;
    }
    if (down && hadPending && code == pendingCode_) {
      endedCode_ = code;
      endedTime_ = pendingTime_;
    }
    const Held gone = held_.take(code);
    if (gone.given) postRelease(code, gone.shift);
  }
  if (std::any_of(held_.cbegin(), held_.cend(), [](const Held& h) { return h.watched; }))
    watch_.start();
}

void KeyPreview::watchKeys() {
  QPointer<KeyPreview> self(this);
  // With the keyboard back, the form gets the key's events again: they tell its release, by the
  // rule of every release (a key map read now could not tell the release from an auto-repeat's
  // press still on its way). A key that went up meanwhile is released now.
  const bool back = hasKeyboard();
  const QList<int> codes = held_.keys();
  for (const int code : codes) {
    auto it = held_.find(code);
    if (it == held_.end() || !it->watched) continue;
    const std::optional<bool> down = isDown(*it);
    if (down.value_or(false)) {
      if (back) it->watched = false;
      continue;
    }
    if (pending_ && pendingCode_ == code) {
      pending_ = false;
      pendingRelease_.stop();
    }
    const Held gone = *it;
    held_.erase(it);
    if (gone.given) runRelease(code, gone.shift);
    if (!self) return;
  }
  if (std::none_of(held_.cbegin(), held_.cend(), [](const Held& h) { return h.watched; }))
    watch_.stop();
}

void KeyPreview::postRelease(int code, int shift) {
  if (!form_) return;
  if (waitingForWork()) return runRelease(code, shift);
  singleShotHandler(0, form_, "KeyUp", [up = keyUp_, code, shift] { up(code, shift); });
}

void KeyPreview::runRelease(int code, int shift) {
  // Never inside a wait for the disk: a key that went up meanwhile is released once it is over.
  if (waitingForWork()) {
    if (form_)
      afterWaits(form_, [form = form_, up = keyUp_, code, shift] {
        runHandler(form, "KeyUp", [&] { up(code, shift); });
      });
    return;
  }
  runHandler(form_, "KeyUp", [up = keyUp_, code, shift] { up(code, shift); });
}

void KeyPreview::releasePending() {
  if (!pending_) return;
  pending_ = false;
  pendingRelease_.stop();
  const auto it = held_.find(pendingCode_);
  if (it == held_.end()) return;
  const std::optional<bool> down = isDown(*it);
  // Still down: the release was an auto-repeat's, whose press is late; the hold goes on.
  if (down.value_or(false)) return;
  if (down) {
    endedCode_ = pendingCode_;
    endedTime_ = pendingTime_;
  }
  const Held gone = *it;
  held_.erase(it);
  if (gone.given) runRelease(pendingCode_, gone.shift);
}

void KeyPreview::awaitRelease(const QKeyEvent& key, int code) {
  releasePending();
  if (!held_.contains(code)) return;  // ended by the release just carried out
  pending_ = true;
  pendingCode_ = code;
  pendingTime_ = key.timestamp();
  pendingRelease_.start(repeatInterval());
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  // What a wait holds back reaches the form, if at all, once the wait is over.
  if (!form_ || inputHoldTakes(watched, event)) return false;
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
  // keys; it keeps their events, but for the repeats of a key held on the form's window.
  const bool own = target->window() == form_.data();
  const bool typing = own && !key.text().isEmpty() && typesText(target);
  const int shift = vbShift(key.modifiers());
  if (key.type() == QEvent::KeyPress) {
    if (pending_ && pendingCode_ == code) {
      // The release just seen and this press are one auto-repeat of a held key: no release.
      pending_ = false;
      pendingRelease_.stop();
      return !own || !typing;
    }
    // A key held on the form's window goes down once: a press of it is an auto-repeat, marked as
    // one or not (X marks a repeat only when its press is already queued behind its release),
    // wherever it lands, also while the form is disabled. In another window it is no press
    // either: a box that came up under the hand is not answered by the key the DJ holds. So is
    // the late press of the release that ended the key.
    if (code == endedCode_ && key.timestamp() != 0 && key.timestamp() == endedTime_) {
      // Its own release follows: the key went up already.
      endedCode_ = 0;
      lateRepeatCode_ = code;
      return !own || !typing;
    }
    if (held_.contains(code)) return !own || !typing;
    // An auto-repeat of a key the form never saw go down (it went down elsewhere).
    if (key.isAutoRepeat()) return own && !typing;
    if (!own || typing) return false;
    releasePending();
    if (lateRepeatCode_ == code) lateRepeatCode_ = 0;  // its release was lost on the way
    // A disabled form takes no new keys but those it takes while disabled, though its window may
    // keep the keyboard meanwhile; the key is held from its press all the same.
    Held h;
    h.shift = shift;
    h.key = key.key();
    h.scanCode = key.nativeScanCode();
    h.given = takesInput(form_) || (takenWhileDisabled_ && takenWhileDisabled_(code));
    held_.insert(code, h);
    if (h.given) runHandler(form_, "KeyDown", [&] { keyDown_(code, shift); });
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
    awaitRelease(key, code);
    return false;
  }
  // A release typed into a text box is the box's, unless the key went down for the form.
  if (typing && !held_.contains(code)) return false;
  // The release of a key whose hold has ended already (the window system said it went up) or
  // never began on the form: nothing more to release.
  if (!held_.contains(code) || key.isAutoRepeat()) return true;
  awaitRelease(key, code);
  return true;
}

}  // namespace tarvo
