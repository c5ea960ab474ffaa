#pragma once

#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

// An up-down control: a whole Value between Min and Max (0 and 10 as a new control has them),
// moved by Increment with the arrow buttons, the arrow keys or the wheel; at an end it stays
// there unless Wrap is set, which carries it to the other end. The value is shown beside the
// arrows. Events: Change for every change of Value (from code or a step), then UpClick or
// DownClick for a step by the arrows, the keys or the wheel, even when the value stood at its end
// and did not change.
class UpDown : public VbControl<QSpinBox> {
  Q_OBJECT
 public:
  explicit UpDown(QWidget* parent = nullptr, const QString& name = QString());

  int Value() const { return value(); }
  // Sets the value, kept inside Min..Max.
  void setValue(int v) { QSpinBox::setValue(v); }
  int Min() const { return minimum(); }
  void setMin(int v) { setMinimum(v); }
  int Max() const { return maximum(); }
  void setMax(int v) { setMaximum(v); }
  int Increment() const { return singleStep(); }
  void setIncrement(int v) { setSingleStep(v); }
  bool Wrap() const { return wrapping(); }
  void setWrap(bool on) { setWrapping(on); }

  // Whether the value shown beside the arrows can be typed over (it can, as a new control has it).
  // An up-down that only steps keeps every change of its value to the arrows, the keys and the
  // wheel, whose UpClick and DownClick see it.
  void setTypingAllowed(bool on) { lineEdit()->setReadOnly(!on); }

  // One click of the up arrow (true) or the down arrow (false), as the user's click does.
  void click(bool up) { stepBy(up ? 1 : -1); }

  std::function<void()> onChange;
  std::function<void()> onUpClick;
  std::function<void()> onDownClick;

  void stepBy(int steps) override;
};

}  // namespace tarvo
