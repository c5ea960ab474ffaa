/*
 * Draws into an off-screen image and paints the widget by copying from it. A drawing first calls
 * syncImage() to match the image to the widget's size, then clears blank_, raises revision_,
 * changes pixels and asks for a repaint. blank_ decides what a later resize or palette change
 * does: a blank image is filled afresh, a drawn one keeps its pixels. Mouse and resize events go
 * to the owner's handlers through runHandler().
 */
#include "platform/forms/PictureBox.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <cmath>

#include "platform/forms/EventBoundary.h"

namespace tarvo {

PictureBox::PictureBox(QWidget* parent, const QString& name) : VbControl<QWidget>(parent) {
  setObjectName(name);
  // Qt no longer erases the widget before a paint, so paintEvent() must cover the whole exposed
  // area; it can because syncImage() makes the image as large as the widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  image_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  image_.fill(toQColor(backColor_, palette()));
}

QColor PictureBox::color(int64_t c, VbColorValue fallback) const {
  return toQColor(c < 0 ? fallback : VbColorValue(c), palette());
}

void PictureBox::setBackColor(VbColorValue c) {
  backColor_ = c;
  Cls();
}

void PictureBox::setPicture(const QImage& picture) {
  picture_ = picture;
  draw([&](QPainter& p) { p.drawImage(0, 0, picture_); });
}

void PictureBox::fillBackground(QImage& image) const {
  image.fill(toQColor(backColor_, palette()));
  if (!picture_.isNull()) {
    QPainter p(&image);
    p.drawImage(0, 0, picture_);
  }
}

void PictureBox::Cls() {
  syncImage();
  fillBackground(image_);
  ++revision_;
  blank_ = true;
  currentX_ = currentY_ = 0;
  update();
}

void PictureBox::draw(const std::function<void(QPainter&)>& paint) {
  syncImage();
  // Cleared only after syncImage(), so that a size change still pending on a blank picture refills
  // the whole background instead of just extending it.
  blank_ = false;
  ++revision_;
  {
    // The block ends this painter before the repaint. An image takes one painter at a time, so
    // `paint` must not call draw() or a method that uses it.
    QPainter p(&image_);
    paint(p);
  }
  update();
}

void PictureBox::Line(double x1, double y1, double x2, double y2, int64_t c, LineShape shape) {
  const QColor lineColor = color(c, foreColor_);
  draw([&](QPainter& p) {
    QPen pen(lineColor, drawWidth_);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // The corners may come in any order: (10, 10) and (2, 4) give a box at (2, 4) of size 8 by 6,
    // which BoxFilled widens to 9 by 7.
    const QRectF box = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    switch (shape) {
      case LineShape::Line:
        if (x1 == x2 && y1 == y2)
          p.drawPoint(QPointF(x1, y1));
        else
          p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        break;
      case LineShape::Box:
        p.setBrush(fillStyle_ == vbFSSolid ? QBrush(toQColor(fillColor_, palette())) : QBrush());
        p.drawRect(box);
        break;
      case LineShape::BoxFilled:
        // Filled boxes cover both corners, as the outline does.
        p.fillRect(QRectF(box.topLeft(), box.size() + QSizeF(1, 1)), lineColor);
        break;
    }
  });
  currentX_ = x2;
  currentY_ = y2;
}

void PictureBox::PSet(double x, double y, int64_t c) {
  const QColor pointColor = color(c, foreColor_);
  if (drawWidth_ <= 1) {
    syncImage();
    blank_ = false;
    ++revision_;
    // Floor, not truncation: x = -0.5 gives -1, outside the image, where a plain cast would colour
    // column 0.
    const int px = int(std::floor(x)), py = int(std::floor(y));
    if (image_.rect().contains(px, py)) image_.setPixelColor(px, py, pointColor);
    update();
  } else {
    draw([&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(pointColor);
      p.drawEllipse(QPointF(x, y), drawWidth_ / 2.0, drawWidth_ / 2.0);
    });
  }
  currentX_ = x;
  currentY_ = y;
}

int64_t PictureBox::Point(double x, double y) const {
  syncImage();
  const int px = int(std::floor(x)), py = int(std::floor(y));
  if (!image_.rect().contains(px, py)) return -1;
  return fromQColor(image_.pixelColor(px, py));
}

void PictureBox::Print(const QString& text, bool newLine) {
  const QFontMetricsF metrics(font());
  const QColor textColor = toQColor(foreColor_, palette());
  draw([&](QPainter& p) {
    p.setFont(font());
    p.setPen(textColor);
    // drawText() places the baseline, so the ascent is added to make CurrentY the top of the text.
    p.drawText(QPointF(currentX_, currentY_ + metrics.ascent()), text);
  });
  if (newLine) {
    currentX_ = 0;
    currentY_ += metrics.height();
  } else {
    currentX_ += metrics.horizontalAdvance(text);
  }
}

double PictureBox::TextWidth(const QString& text) const {
  return QFontMetricsF(font()).horizontalAdvance(text);
}

double PictureBox::TextHeight(const QString& text) const {
  const QFontMetricsF metrics(font());
  return metrics.height() * (text.count(QLatin1Char('\n')) + 1);
}

void PictureBox::paintEvent(QPaintEvent* e) {
  syncImage();
  QPainter p(this);
  p.drawImage(e->rect(), image_, e->rect());
}

void PictureBox::syncImage() const {
  const QSize size(ScaleWidth(), ScaleHeight());
  if (size == image_.size()) return;
  ++revision_;
  if (blank_) {
    // Nothing drawn yet: the whole picture is background, in the colour it has now (the size a
    // control is made with must not leave its first colour behind).
    image_ = QImage(size, QImage::Format_RGB32);
    fillBackground(image_);
    return;
  }
  // Growing keeps the drawing and fills the new area with BackColor; shrinking cuts it.
  QImage resized(size, QImage::Format_RGB32);
  // From 100 by 50 to 120 by 40, the top left 100 by 40 pixels survive and the 20 new columns show
  // BackColor.
  resized.fill(toQColor(backColor_, palette()));
  QPainter p(&resized);
  p.drawImage(0, 0, image_);
  p.end();
  image_ = resized;
}

void PictureBox::changeEvent(QEvent* e) {
  VbControl<QWidget>::changeEvent(e);
  // A system colour as BackColor follows the palette while nothing is drawn over it.
  if (e->type() == QEvent::PaletteChange && blank_) {
    // A stale image size does no harm here: blank_ stays true, so the next syncImage() fills a new
    // image in full.
    fillBackground(image_);
    ++revision_;
    update();
  }
}

void PictureBox::resizeEvent(QResizeEvent* e) {
  VbControl<QWidget>::resizeEvent(e);
  syncImage();
  runHandler(this, "Resize", onResize);
}

void PictureBox::mousePressEvent(QMouseEvent* e) {
  pressed_ = true;
  if (onMouseDown)
    runHandler(this, "MouseDown", [this, e] {
      onMouseDown(vbButtons(e->button()), vbShift(e->modifiers()), e->position().x(),
                  e->position().y());
    });
}

void PictureBox::mouseMoveEvent(QMouseEvent* e) {
  if (onMouseMove)
    runHandler(this, "MouseMove", [this, e] {
      // buttons() gives all buttons held during the move; button() names the one that caused an
      // event, and a move has none.
      onMouseMove(vbButtons(e->buttons()), vbShift(e->modifiers()), e->position().x(),
                  e->position().y());
    });
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
  if (onMouseUp)
    runHandler(this, "MouseUp", [this, e] {
      onMouseUp(vbButtons(e->button()), vbShift(e->modifiers()), e->position().x(),
                e->position().y());
    });
  // Click follows MouseUp, and only when the press began here and the release is inside; dragging
  // out before letting go gives MouseUp alone.
  if (pressed_ && rect().contains(e->position().toPoint())) runHandler(this, "Click", onClick);
  pressed_ = false;
}

// The base class, which would treat this as another press, is not called. pressed_ stays false, so
// the second release raises MouseUp without a second Click.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* e) { runHandler(this, "DblClick", onDblClick); }

}  // namespace tarvo
