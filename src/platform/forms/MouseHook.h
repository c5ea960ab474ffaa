#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace tarvo {

// True while a control takes the user's input: it is enabled, and so are every panel it lies in
// and its window. A control the screen lock covers, or one of a form that waits disabled for the
// form it opened, takes none. Qt's own mouse and key handlers keep this rule by themselves; an
// event filter sees the events of a disabled widget as well and must ask.
bool takesInput(const QWidget* control);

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
