#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <algorithm>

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

// Narrows a control's font until `text` fits `width` pixels on one line: first its letters (down
// to a condensed width, which keeps the height a reader at a distance needs), then its size in
// half points down to `smallestPoints`. The size is kept wherever narrowing is enough.
inline void narrowFontToFit(QWidget* w, const QString& text, int width,
                            double smallestPoints = 6.0) {
  QFont f = w->font();
  auto fits = [&] { return QFontMetrics(f).horizontalAdvance(text) <= width; };
  for (int stretch = 100; stretch >= QFont::Condensed && !fits(); stretch -= 5)
    f.setStretch(stretch);
  while (!fits() && f.pointSizeF() - 0.5 >= smallestPoints) f.setPointSizeF(f.pointSizeF() - 0.5);
  w->setFont(f);
}

}  // namespace tarvo
