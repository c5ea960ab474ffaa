#pragma once

#include <QAbstractSlider>
#include <QString>
#include <functional>
#include <memory>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/VbControl.h"
#include "platform/vb/VbError.h"

namespace tarvo {

// What sliders and scroll bars share: a value between Min and Max moved by small and large
// steps, and two events. Change fires once for every change of Value made from code, by a click,
// a key or the wheel, and once when a drag of the thumb ends on a new value; Scroll fires for
// every move while the thumb is dragged.
template <class W>
class RangeControl : public VbControl<W> {
 public:
  // `kind` names the control in its errors when it has no name of its own.
  template <class... Args>
  explicit RangeControl(const QString& kind, Args&&... args)
      : VbControl<W>(std::forward<Args>(args)...), kind_(kind) {
    auto valueAtPress = std::make_shared<int>(0);
    QObject::connect(this, &QAbstractSlider::valueChanged, this, [this](int) {
      if (this->isSliderDown())
        runHandler(this, "Scroll", onScroll);
      else
        runHandler(this, "Change", onChange);
    });
    QObject::connect(this, &QAbstractSlider::sliderPressed, this,
                     [this, valueAtPress] { *valueAtPress = this->value(); });
    QObject::connect(this, &QAbstractSlider::sliderReleased, this, [this, valueAtPress] {
      if (this->value() != *valueAtPress) runHandler(this, "Change", onChange);
    });
  }

  int Min() const { return this->minimum(); }
  void setMin(int v) { this->setMinimum(v); }
  int Max() const { return this->maximum(); }
  void setMax(int v) { this->setMaximum(v); }
  int Value() const { return this->value(); }
  // Raises error 380 (source "<name>:Value[LET]") outside Min..Max and changes nothing.
  void setValue(int v) {
    if (v < this->minimum() || v > this->maximum())
      throw VbError(vbErrInvalidPropertyValue,
                    (this->objectName().isEmpty() ? kind_ : this->objectName()) +
                        QStringLiteral(":Value[LET]"),
                    QStringLiteral("Invalid property value"));
    W::setValue(v);
  }
  int SmallChange() const { return this->singleStep(); }
  void setSmallChange(int v) { this->setSingleStep(v); }
  int LargeChange() const { return this->pageStep(); }
  void setLargeChange(int v) { this->setPageStep(v); }

  std::function<void()> onChange;
  std::function<void()> onScroll;

 private:
  QString kind_;
};

}  // namespace tarvo
