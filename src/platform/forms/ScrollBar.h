#pragma once

#include <QScrollBar>
#include <QString>

#include "platform/forms/RangeControl.h"

namespace tarvo {

// A scroll bar, vertical (Min at the top) or horizontal, with the Change and Scroll events of
// RangeControl.
class ScrollBar : public RangeControl<QScrollBar> {
  Q_OBJECT

 public:
  explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr,
                     const QString& name = QString());
};

}  // namespace tarvo
