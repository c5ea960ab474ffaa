#pragma once

#include <QAbstractSlider>
#include <QString>
#include <functional>
#include <memory>

#include "platform/vb/VbError.h"

namespace tarvo::detail {

// The Change and Scroll events of a slider or scroll bar: Change once for every change of the
// value made from code, by a click, a key or the wheel, and once when a drag of the thumb ends on
// a new value; Scroll for every move while the thumb is dragged. The handlers are read when the
// event fires, so they may be set later.
inline void connectChangeAndScroll(QAbstractSlider* control, const std::function<void()>& onChange,
                                   const std::function<void()>& onScroll) {
  auto valueAtPress = std::make_shared<int>(0);
  QObject::connect(control, &QAbstractSlider::valueChanged, control,
                   [=, &onChange, &onScroll](int) {
                     if (control->isSliderDown()) {
                       if (onScroll) onScroll();
                     } else if (onChange) {
                       onChange();
                     }
                   });
  QObject::connect(control, &QAbstractSlider::sliderPressed, control,
                   [=] { *valueAtPress = control->value(); });
  QObject::connect(control, &QAbstractSlider::sliderReleased, control, [=, &onChange] {
    if (control->value() != *valueAtPress && onChange) onChange();
  });
}

// Sets the value; raises error 380 (source "<name>:Value[LET]", `kind` when the control has no
// name) outside Min..Max and changes nothing.
inline void setValueInRange(QAbstractSlider* control, int v, const QString& kind) {
  if (v < control->minimum() || v > control->maximum())
    throw VbError(vbErrInvalidPropertyValue,
                  (control->objectName().isEmpty() ? kind : control->objectName()) +
                      QStringLiteral(":Value[LET]"),
                  QStringLiteral("Invalid property value"));
  control->setValue(v);
}

}  // namespace tarvo::detail
