/*
 * Runs the control's assigned handlers, through runHandler, when the spin box's value changes or
 * is stepped.
 */
#include "platform/forms/UpDown.h"

#include "platform/forms/EventBoundary.h"

namespace tarvo {

UpDown::UpDown(QWidget* parent, const QString& name) : VbControl<QSpinBox>(parent) {
  setObjectName(name);
  setRange(0, 10);
  connect(this, &QSpinBox::valueChanged, this,
          [this](int) { runHandler(this, "Change", onChange); });
}

void UpDown::stepBy(int steps) {
  // valueChanged is emitted inside this call, so Change has run before UpClick or DownClick below.
  QSpinBox::stepBy(steps);
  if (steps > 0) runHandler(this, "UpClick", onUpClick);
  if (steps < 0) runHandler(this, "DownClick", onDownClick);
}

}  // namespace tarvo
