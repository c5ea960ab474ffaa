/*
 * Gives a slider its starting range and steps, and turns the numeric tick styles and orientations
 * into Qt's own settings.
 */
#include "platform/forms/Slider.h"

namespace tarvo {

Slider::Slider(QWidget* parent, const QString& name)
    : RangeControl<QSlider>(QStringLiteral("Slider"), Qt::Horizontal, parent) {
  setObjectName(name);
  setRange(0, 10);
  setSingleStep(1);
  setPageStep(5);
  setTickInterval(1);
  setTickStyle(sldBottomRight);
  setTracking(true);
}

void Slider::setTickStyle(int style) {
  tickStyle_ = style;
  const bool vertical = orientation() == Qt::Vertical;
  switch (style) {
    case sldTopLeft:
      QSlider::setTickPosition(vertical ? TicksLeft : TicksAbove);
      break;
    case sldBoth:
      QSlider::setTickPosition(TicksBothSides);
      break;
    case sldNoTicks:
      QSlider::setTickPosition(NoTicks);
      break;
    // sldBottomRight and unknown numbers both end here, while TickStyle() returns the number as
    // given.
    default:
      QSlider::setTickPosition(vertical ? TicksRight : TicksBelow);
      break;
  }
}

void Slider::setOrientation(int o) {
  QSlider::setOrientation(o == sldVertical ? Qt::Vertical : Qt::Horizontal);
  setInvertedAppearance(o == sldVertical);  // Min at the top
  // Keys follow the turned appearance: Up lowers the value, moving the thumb towards Min.
  setInvertedControls(o == sldVertical);
  setTickStyle(tickStyle_);
}

}  // namespace tarvo
