/*
 * Keeps one image and its recorded size in step: the setters and hdc decide whether a surface must
 * be made, CreateSurface replaces it and the Draw calls copy from it. CreateSurface destroys the
 * old surface first, so a refused size or failed allocation leaves no surface and both sizes 0.
 * Pixels never survive a change of size.
 */
#include "app/pcMemDC.h"

namespace tarvo {

void pcMemDC::setWidth(int w) {
  if (w == width_) return;
  if (image_.isNull()) {
    width_ = w;
    // With 200 set and the height still 0, hdc creates nothing and the width just stays recorded
    // until setHeight supplies the other side.
    hdc(width_, height_);
  } else {
    CreateSurface(w, height_);
  }
}

void pcMemDC::setHeight(int h) {
  if (h == height_) return;
  if (image_.isNull()) {
    height_ = h;
    hdc(width_, height_);
  } else {
    CreateSurface(width_, h);
  }
}

QImage* pcMemDC::hdc(int w, int h) {
  if (image_.isNull()) {
    if (w > 0 && h > 0) CreateSurface(w, h);
  } else if (w > width_ || h > height_) {
    // Both sides follow the request, so a 100 x 50 surface asked for 120 x 40 becomes 120 x 40.
    CreateSurface(w, h);
  }
  return image_.isNull() ? nullptr : &image_;
}

void pcMemDC::CreateSurface(int w, int h) {
  DestroySurface();
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return;
  // A new surface starts black, as a fresh display-compatible bitmap does.
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return;
  image.fill(Qt::black);
  image_ = std::move(image);
  width_ = w;
  height_ = h;
}

void pcMemDC::DestroySurface() {
  image_ = QImage();
  width_ = 0;
  height_ = 0;
}

void pcMemDC::Draw(QPainter& target, int srcX, int srcY, int width, int height, int dstX,
                   int dstY) const {
  if (image_.isNull()) return;
  if (width <= 0) width = width_;
  if (height <= 0) height = height_;
  const QPainter::CompositionMode mode = target.compositionMode();
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QPoint(dstX, dstY), image_, QRect(srcX, srcY, width, height));
  target.setCompositionMode(mode);
}

void pcMemDC::Draw(QImage& target, int srcX, int srcY, int width, int height, int dstX,
                   int dstY) const {
  if (image_.isNull() || target.isNull()) return;
  QPainter p(&target);
  Draw(p, srcX, srcY, width, height, dstX, dstY);
}

void pcMemDC::CreateFromPicture(const QImage& picture) {
  if (picture.isNull()) return;
  setWidth(picture.width());
  setHeight(picture.height());
  // A picture side above kMaxSide ends here, with no surface to paint on.
  if (image_.isNull()) return;
  QPainter p(&image_);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(0, 0), picture, QRect(0, 0, picture.width(), picture.height()));
}

}  // namespace tarvo
