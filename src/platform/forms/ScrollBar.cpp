#include "platform/forms/ScrollBar.h"

#include "platform/forms/SliderEvents.h"

namespace tarvo {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent, const QString& name)
    : VbControl<QScrollBar>(orientation, parent) {
  setObjectName(name);
  setRange(0, 32767);
  setSingleStep(1);
  setPageStep(1);
  setTracking(true);
  detail::connectChangeAndScroll(this, onChange, onScroll);
}

void ScrollBar::setValue(int v) { detail::setValueInRange(this, v, QStringLiteral("ScrollBar")); }

}  // namespace tarvo
