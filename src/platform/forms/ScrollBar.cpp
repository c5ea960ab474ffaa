/*
 * Starts a scroll bar at 0 to 32767; tracking reports values during a drag, as RangeControl's
 * Scroll needs.
 */
#include "platform/forms/ScrollBar.h"

namespace tarvo {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent, const QString& name)
    : RangeControl<QScrollBar>(QStringLiteral("ScrollBar"), orientation, parent) {
  setObjectName(name);
  setRange(0, 32767);
  setSingleStep(1);
  setPageStep(1);
  setTracking(true);
}

}  // namespace tarvo
