#include "platform/forms/Slider.h"

#include "platform/vb/VbError.h"

namespace tarvo {

Slider::Slider(QWidget* parent, const QString& name) : VbControl<QSlider>(Qt::Horizontal, parent) {
  setObjectName(name);
  setRange(0, 10);
  setSingleStep(1);
  setPageStep(5);
  setTickInterval(1);
  setTickStyle(sldBottomRight);
  setTracking(true);
  connect(this, &QSlider::valueChanged, this, [this](int) {
    if (isSliderDown()) {
      if (onScroll) onScroll();
    } else if (onChange) {
      onChange();
    }
  });
  connect(this, &QSlider::sliderPressed, this, [this] { valueAtPress_ = value(); });
  connect(this, &QSlider::sliderReleased, this, [this] {
    if (value() != valueAtPress_ && onChange) onChange();
  });
}

void Slider::setValue(int v) {
  if (v < minimum() || v > maximum())
    throw VbError(vbErrInvalidPropertyValue,
                  (objectName().isEmpty() ? QStringLiteral("Slider") : objectName()) +
                      QStringLiteral(":Value[LET]"),
                  QStringLiteral("Invalid property value"));
  QSlider::setValue(v);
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
    default:
      QSlider::setTickPosition(vertical ? TicksRight : TicksBelow);
      break;
  }
}

void Slider::setOrientation(int o) {
  QSlider::setOrientation(o == sldVertical ? Qt::Vertical : Qt::Horizontal);
  setInvertedAppearance(o == sldVertical);  // Min at the top
  setInvertedControls(o == sldVertical);
  setTickStyle(tickStyle_);
}

}  // namespace tarvo
