#pragma once

#include <QImage>
#include <QPainter>

namespace tarvo {

// An off-screen drawing surface: an image in the display's pixel format that a caller draws a
// whole frame into and then copies to a window in one transfer. The surface grows on demand and is
// reused while requests fit. The progress bar uses one for each frame and two more for its
// background and bar pictures.
class pcMemDC {
 public:
  pcMemDC() = default;
  pcMemDC(const pcMemDC&) = delete;
  pcMemDC& operator=(const pcMemDC&) = delete;
  ~pcMemDC() { DestroySurface(); }

  // The size of the surface in pixels; 0 when there is none.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Setting a new size on a fresh object creates the surface once both sizes are positive (as
  // CreateFromPicture does). On an existing surface the surface is re-created at the new size (its
  // contents are lost), so that the recorded size always matches the pixels; a size of 0 or less
  // then removes it.
  void setWidth(int w);
  void setHeight(int h);

  // The surface to draw into, created first when there is none and both sizes are positive, and
  // re-created at exactly w x h when either is larger than the current size; a request that fits
  // leaves it unchanged. nullptr when there is no surface (then the caller draws without it).
  QImage* hdc(int w, int h);

  // Copies (replacing, not blending) the part of the surface at (srcX, srcY) of width x height
  // to (dstX, dstY) of the target. A width or height of 0 or less means the recorded Width or
  // Height. Without a surface nothing is copied.
  void Draw(QPainter& target, int srcX, int srcY, int width, int height, int dstX, int dstY) const;
  void Draw(QImage& target, int srcX, int srcY, int width, int height, int dstX, int dstY) const;

  // Makes the surface the size of `picture` and copies the picture into it. A null picture
  // leaves the object as it is.
  void CreateFromPicture(const QImage& picture);

  // The largest side the platform gives a surface; larger requests leave no surface.
  static constexpr int kMaxSide = 32767;

 private:
  void CreateSurface(int w, int h);
  void DestroySurface();

  QImage image_;  // null when there is no surface
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tarvo
