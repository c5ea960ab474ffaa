#include "platform/forms/UpDown.h"

namespace tarvo {

UpDown::UpDown(QWidget* parent, const QString& name) : VbControl<QSpinBox>(parent) {
  setObjectName(name);
  setRange(0, 10);
  connect(this, &QSpinBox::valueChanged, this, [this](int) {
    if (onChange) onChange();
  });
}

void UpDown::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  if (steps > 0 && onUpClick) onUpClick();
  if (steps < 0 && onDownClick) onDownClick();
}

}  // namespace tarvo
