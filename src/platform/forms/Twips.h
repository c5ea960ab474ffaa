#pragma once

#include <QRect>
#include <QWidget>
#include <cmath>

namespace tarvo {

// Positions and sizes of windows and controls are given in twips: 15 twips per logical pixel.
inline constexpr int kTwipsPerPixel = 15;

// Twips to logical pixels, rounded to the nearest pixel.
inline int twipsToPixels(double twips) {
  return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
inline int pixelsToTwips(double pixels) {
  return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

// The screen's twips per pixel, as the program reads it for both directions.
inline int TwipsPerPixelX() { return kTwipsPerPixel; }
inline int TwipsPerPixelY() { return kTwipsPerPixel; }

// The pixels a window's menu bar takes at the top of its client area (0 without one). The
// controls placed directly on such a window count their twips from the top of the area under the
// bar, as the bar belongs to the window's frame.
inline const char* const kMenuBarHeightProperty = "tarvoMenuBarHeight";
inline int menuBarOffset(const QWidget* w) {
  if (w->isWindow()) return 0;
  const QWidget* p = w->parentWidget();
  return p && p->isWindow() ? p->property(kMenuBarHeightProperty).toInt() : 0;
}

// Left, top, width and height of a widget in twips. A top-level window is measured on its frame
// (what the user sees), a child on its geometry inside the parent (under the parent's menu bar).
inline QRect twipsGeometry(const QWidget* w) {
  const QRect r = w->isWindow() ? w->frameGeometry() : w->geometry();
  return QRect(pixelsToTwips(r.x()), pixelsToTwips(r.y() - menuBarOffset(w)),
               pixelsToTwips(r.width()), pixelsToTwips(r.height()));
}

// Moves and sizes a widget given in twips; a negative width or height keeps the current one.
inline void setTwipsGeometry(QWidget* w, double left, double top, double width = -1,
                             double height = -1) {
  const int pw = width < 0 ? w->width() : twipsToPixels(width);
  const int ph = height < 0 ? w->height() : twipsToPixels(height);
  if (w->isWindow()) {
    // The frame is placed where asked; the client area loses what the frame takes.
    const QRect frame = w->frameGeometry(), client = w->geometry();
    const int dw = frame.width() - client.width(), dh = frame.height() - client.height();
    w->move(twipsToPixels(left), twipsToPixels(top));
    w->resize(std::max(0, pw - (width < 0 ? 0 : dw)), std::max(0, ph - (height < 0 ? 0 : dh)));
  } else {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top) + menuBarOffset(w), pw, ph);
  }
}

}  // namespace tarvo
