#pragma once

#include <QScrollBar>
#include <QString>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

// A scroll bar, vertical (Min at the top) or horizontal. Change fires once for every change of
// Value made from code, by a click on an arrow or the track, a key or the wheel, and once when a
// drag of the thumb ends on a new value; Scroll fires for every move while the thumb is dragged.
class ScrollBar : public VbControl<QScrollBar> {
  Q_OBJECT

 public:
  explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr,
                     const QString& name = QString());

  int Min() const { return minimum(); }
  void setMin(int v) { setMinimum(v); }
  int Max() const { return maximum(); }
  void setMax(int v) { setMaximum(v); }
  int Value() const { return value(); }
  // Raises error 380 outside Min..Max.
  void setValue(int v);
  int SmallChange() const { return singleStep(); }
  void setSmallChange(int v) { setSingleStep(v); }
  int LargeChange() const { return pageStep(); }
  void setLargeChange(int v) { setPageStep(v); }

  std::function<void()> onChange;
  std::function<void()> onScroll;
};

}  // namespace tarvo
