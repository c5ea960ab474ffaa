#pragma once

#include <QSlider>
#include <QString>
#include <functional>

#include "platform/forms/RangeControl.h"

namespace tarvo {

enum SliderConstants : int {
  sldHorizontal = 0,
  sldVertical = 1,
  sldBottomRight = 0,
  sldTopLeft = 1,
  sldBoth = 2,
  sldNoTicks = 3,
};

// A slider with the Change and Scroll events of RangeControl. A vertical slider has Min at the
// top.
class Slider : public RangeControl<QSlider> {
  Q_OBJECT

 public:
  explicit Slider(QWidget* parent = nullptr, const QString& name = QString());

  int TickFrequency() const { return tickInterval(); }
  void setTickFrequency(int v) { setTickInterval(v); }
  int TickStyle() const { return tickStyle_; }
  void setTickStyle(int style);
  int Orientation() const { return orientation() == Qt::Vertical ? sldVertical : sldHorizontal; }
  void setOrientation(int o);

 private:
  int tickStyle_ = sldBottomRight;
};

}  // namespace tarvo
