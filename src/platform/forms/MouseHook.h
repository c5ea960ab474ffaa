#pragma once

#include <QObject>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

// Raises mouse handlers of a control from the mouse events of one of its widgets (the control
// itself, or a part of it such as a text box's editor), without taking the events away from it:
// the widget goes on handling them as before. Like every control's own mouse handlers, they fire
// only while the control takes input (takesInput): a disabled control, or one in a disabled panel
// or window, raises none, whatever events reach it. The hook is a child of the watched widget and
// ends with it.
class MouseHook : public QObject {
 public:
  // `watched` defaults to the control.
  explicit MouseHook(QWidget* control, QWidget* watched = nullptr);

  // The pointer over the widget, with or without a button down; also as the pointer enters it and
  // just before its tool tip shows, so that a handler which sets the tip sets it in time.
  std::function<void()> onMouseMove;
  // A mouse button released over the widget.
  std::function<void()> onMouseUp;
  std::function<void()> onDblClick;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* control_;
};

}  // namespace tarvo
