#pragma once

#include <QString>
#include <QWidget>
#include <Qt>

#include "platform/forms/Twips.h"

namespace tarvo {

// Mouse buttons and shift state as the program's mouse handlers receive them.
enum VbMouseButton : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum VbShiftMask : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

inline int vbButtons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? vbLeftButton : 0) | (b & Qt::RightButton ? vbRightButton : 0) |
         (b & Qt::MiddleButton ? vbMiddleButton : 0);
}
inline int vbShift(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? vbShiftMask : 0) | (m & Qt::ControlModifier ? vbCtrlMask : 0) |
         (m & Qt::AltModifier ? vbAltMask : 0);
}

// True while a control takes the user's input: it is enabled, and so are every panel it lies in
// and its window (a widget reads as disabled while any of them is). A control the screen lock
// covers, or one of a form that is disabled while it works or waits for the form it opened, takes
// none. Qt's own mouse and key handlers keep this rule by themselves; an event filter sees the
// events of a disabled widget as well, and asks this before it acts on one.
inline bool takesInput(const QWidget* control) { return control && control->isEnabled(); }

// The properties every control and form shares: position and size in twips, Visible, Enabled,
// Tag and ToolTipText. The control's objectName is its name in the program ("ListView2").
template <class W>
class VbControl : public W {
 public:
  using W::W;

  int Left() const { return twipsGeometry(this).x(); }
  int Top() const { return twipsGeometry(this).y(); }
  int Width() const { return twipsGeometry(this).width(); }
  int Height() const { return twipsGeometry(this).height(); }
  void setLeft(double twips) { setTwipsGeometry(this, twips, Top()); }
  void setTop(double twips) { setTwipsGeometry(this, Left(), twips); }
  void setWidth(double twips) { setTwipsGeometry(this, Left(), Top(), twips, -1); }
  void setHeight(double twips) { setTwipsGeometry(this, Left(), Top(), -1, twips); }
  // Moves (and, when given, sizes) in twips.
  void Move(double left, double top, double width = -1, double height = -1) {
    setTwipsGeometry(this, left, top, width, height);
  }

  // Visible as the program set it (a control of a hidden form still reads True).
  bool Visible() const { return !this->isHidden(); }
  bool Enabled() const { return this->isEnabled(); }
  const QString& Tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }
  QString ToolTipText() const { return this->toolTip(); }
  void setToolTipText(const QString& text) { this->setToolTip(text); }
  void SetFocus() { this->setFocus(Qt::OtherFocusReason); }
  void Refresh() { this->update(); }

 private:
  QString tag_;
};

}  // namespace tarvo
