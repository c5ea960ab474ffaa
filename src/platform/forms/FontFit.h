#pragma once

#include <QFont>
#include <QWidget>

namespace tarvo {

// Gives a control its font at `factor` of the size it has now, where a caption or text does not
// fit the control's designed size in the font the platform gives; the arrangement stays.
inline void scaleFont(QWidget* w, double factor) {
  QFont f = w->font();
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * factor);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, int(f.pixelSize() * factor)));
  w->setFont(f);
}

}  // namespace tarvo
