#pragma once

#include <QSlider>
#include <QString>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

enum SliderConstants : int {
  sldHorizontal = 0,
  sldVertical = 1,
  sldBottomRight = 0,
  sldTopLeft = 1,
  sldBoth = 2,
  sldNoTicks = 3,
};

// A slider. Change fires once for every change of Value made from code, by a click, a key or
// the wheel, and once when a drag of the thumb ends on a new value; Scroll fires for every
// move while the thumb is dragged. A vertical slider has Min at the top.
class Slider : public VbControl<QSlider> {
  Q_OBJECT

 public:
  explicit Slider(QWidget* parent = nullptr, const QString& name = QString());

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
  int TickFrequency() const { return tickInterval(); }
  void setTickFrequency(int v) { setTickInterval(v); }
  int TickStyle() const { return tickStyle_; }
  void setTickStyle(int style);
  int Orientation() const { return orientation() == Qt::Vertical ? sldVertical : sldHorizontal; }
  void setOrientation(int o);

  std::function<void()> onChange;
  std::function<void()> onScroll;

 private:
  int tickStyle_ = sldBottomRight;
};

}  // namespace tarvo
