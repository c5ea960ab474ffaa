/*
 * Keeps a window and its frame within the available part of its screen. A watcher, owned by the
 * window it filters, calls fitToAvailableArea after moves, resizes and shows; the fit shrinks
 * first and then moves.
 */
#include "platform/forms/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace tarvo {

namespace {

class AvailableAreaWatcher : public QObject {
 public:
  explicit AvailableAreaWatcher(QWidget* w) : QObject(w), window_(w) {}

  bool eventFilter(QObject* o, QEvent* e) override {
    // Resizing or moving the window sends these same events back here, so fitting_ stops the fit
    // from starting itself again.
    if (o == window_ && !fitting_ &&
        (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
      fitting_ = true;
      fitToAvailableArea(window_);
      fitting_ = false;
    }
    return false;
  }

 private:
  QWidget* window_;
  bool fitting_ = false;
};

}  // namespace

void fitToAvailableArea(QWidget* w) {
  if (!w || !w->isWindow() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    return;
  QScreen* screen = w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = w->frameGeometry();
  // resize() takes the size without the frame: in an area 1080 high, a frame adding 30 leaves at
  // most 1050.
  const int extraW = frame.width() - w->width(), extraH = frame.height() - w->height();
  const int width = std::min(w->width(), area.width() - extraW);
  const int height = std::min(w->height(), area.height() - extraH);
  if (width != w->width() || height != w->height()) w->resize(width, height);
  const QRect now = w->frameGeometry();
  QPoint to = now.topLeft();
  if (now.right() > area.right()) to.setX(area.right() + 1 - now.width());
  if (now.bottom() > area.bottom()) to.setY(area.bottom() + 1 - now.height());
  // The left and top edges are applied last, so they win when the window's minimum size exceeds
  // the area.
  to.setX(std::max(to.x(), area.left()));
  to.setY(std::max(to.y(), area.top()));
  if (to != now.topLeft()) w->move(to);
}

void keepWithinAvailableArea(QWidget* w) {
  if (!w) return;
  w->installEventFilter(new AvailableAreaWatcher(w));
  fitToAvailableArea(w);
}

}  // namespace tarvo
