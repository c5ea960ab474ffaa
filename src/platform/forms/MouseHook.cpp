/*
 * Turns the Qt events of one watched widget into calls of three optional handlers, without
 * consuming any event.
 */
#include "platform/forms/MouseHook.h"

#include <QEvent>
#include <QWidget>

#include "platform/forms/EventBoundary.h"

namespace tarvo {

MouseHook::MouseHook(QWidget* control, QWidget* watched)
    : QObject(watched ? watched : control), control_(control) {
  QWidget* target = watched ? watched : control;
  target->setMouseTracking(true);
  target->installEventFilter(this);
}

bool MouseHook::eventFilter(QObject* watched, QEvent* event) {
  const char* name = nullptr;
  const std::function<void()>* handler = nullptr;
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
    case QEvent::ToolTip:
      name = "MouseMove";
      handler = &onMouseMove;
      break;
    case QEvent::MouseButtonRelease:
      name = "MouseUp";
      handler = &onMouseUp;
      break;
    case QEvent::MouseButtonDblClick:
      name = "DblClick";
      handler = &onDblClick;
      break;
    default:
      break;
  }
  // The cast holds because the constructor installs the filter on a QWidget and nowhere else here.
  // Input is tested on the watched widget, while the handler runs on behalf of control_.
  if (handler && *handler && takesInput(static_cast<QWidget*>(watched)))
    runHandler(control_, name, *handler);
  return false;
}

}  // namespace tarvo
