/*
 * Keeps a list of covered controls, each with the enabled state it wants, beside one locked flag.
 * Locking stores each control's own state and disables it, requests made meanwhile change only the
 * stored state, and unlocking applies what is stored by then. Controls outside the list are
 * switched directly.
 */
#include "console/ScreenLock.h"

namespace tarvo {

namespace {

// The control's own enabled state (a widget inside a disabled container keeps its own).
bool ownState(const QObject* control) {
  // Reads the widget's explicit setting, since isEnabled() is also false when only a parent is
  // disabled.
  if (const auto* w = qobject_cast<const QWidget*>(control))
    return !w->testAttribute(Qt::WA_ForceDisabled);
  if (const auto* a = qobject_cast<const QAction*>(control)) return a->isEnabled();
  return true;
}

void apply(QObject* control, bool on) {
  if (auto* w = qobject_cast<QWidget*>(control))
    w->setEnabled(on);
  else if (auto* a = qobject_cast<QAction*>(control))
    a->setEnabled(on);
}

}  // namespace

ScreenLock::Entry* ScreenLock::find(const QObject* control) {
  for (Entry& e : covered_)
    if (e.control == control) return &e;
  return nullptr;
}

const ScreenLock::Entry* ScreenLock::find(const QObject* control) const {
  for (const Entry& e : covered_)
    if (e.control == control) return &e;
  return nullptr;
}

void ScreenLock::cover(QWidget* control) {
  if (!control || find(control)) return;
  // The wanted state is read before the control is disabled below; otherwise unlocking would leave
  // it disabled.
  covered_.push_back({control, ownState(control)});
  if (locked_) apply(control, false);
}

void ScreenLock::cover(QAction* control) {
  if (!control || find(control)) return;
  covered_.push_back({control, ownState(control)});
  if (locked_) apply(control, false);
}

bool ScreenLock::covers(const QObject* control) const { return control && find(control); }

void ScreenLock::lock() {
  // A second pass would record the disabled state set by the first as the wanted one.
  if (locked_) return;
  locked_ = true;
  for (Entry& e : covered_) {
    // The guarded pointer turns null once its control is destroyed; the entry stays in the list.
    if (!e.control) continue;
    e.wanted = ownState(e.control);
    apply(e.control, false);
  }
}

void ScreenLock::unlock() {
  if (!locked_) return;
  locked_ = false;
  for (Entry& e : covered_)
    if (e.control) apply(e.control, e.wanted);
}

void ScreenLock::setEnabled(QObject* control, bool on) {
  if (!control) return;
  if (Entry* e = find(control)) {
    e->wanted = on;
    apply(control, on && !locked_);
  } else {
    apply(control, on);
  }
}

void ScreenLock::setEnabled(QWidget* control, bool on) {
  setEnabled(static_cast<QObject*>(control), on);
}

void ScreenLock::setEnabled(QAction* control, bool on) {
  setEnabled(static_cast<QObject*>(control), on);
}

bool ScreenLock::wanted(const QObject* control) const {
  if (const Entry* e = find(control)) return locked_ ? e->wanted : ownState(control);
  return ownState(control);
}

}  // namespace tarvo
