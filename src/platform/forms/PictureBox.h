#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/forms/VbColor.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

// How Line draws: a line, an outlined box, or a box filled with the line's colour.
enum class LineShape { Line, Box, BoxFilled };

enum VbFillStyle : int { vbFSSolid = 0, vbFSTransparent = 1 };

// A picture box that keeps what is drawn: every drawing goes to a backing image that survives
// repaints, hiding and resizing (growing it fills the new area with BackColor). Coordinates are
// pixels (ScaleWidth and ScaleHeight are the image size).
class PictureBox : public VbControl<QWidget> {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr, const QString& name = QString());

  VbColorValue BackColor() const { return backColor_; }
  void setBackColor(VbColorValue c);  // clears the picture, as a new background does
  VbColorValue ForeColor() const { return foreColor_; }
  void setForeColor(VbColorValue c) { foreColor_ = c; }
  VbColorValue FillColor() const { return fillColor_; }
  void setFillColor(VbColorValue c) { fillColor_ = c; }
  int FillStyle() const { return fillStyle_; }
  void setFillStyle(int s) { fillStyle_ = s; }
  int DrawWidth() const { return drawWidth_; }
  void setDrawWidth(int w) { drawWidth_ = std::max(1, w); }
  double CurrentX() const { return currentX_; }
  void setCurrentX(double x) { currentX_ = x; }
  double CurrentY() const { return currentY_; }
  void setCurrentY(double y) { currentY_ = y; }
  int ScaleWidth() const { return std::max(1, width()); }
  int ScaleHeight() const { return std::max(1, height()); }

  // A picture drawn at the top left under everything drawn later (Cls shows it again).
  void setPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

  // Clears to BackColor (and the picture) and puts CurrentX/CurrentY at 0, 0.
  void Cls();
  // A line from (x1, y1) to (x2, y2), or a box with those corners; a negative colour means
  // ForeColor. A box is filled with FillColor when FillStyle is solid. CurrentX/CurrentY move to
  // (x2, y2).
  void Line(double x1, double y1, double x2, double y2, int64_t color = -1,
            LineShape shape = LineShape::Line);
  // A point (DrawWidth across); CurrentX/CurrentY move there.
  void PSet(double x, double y, int64_t color = -1);
  // The colour of a pixel, -1 outside the picture.
  int64_t Point(double x, double y) const;
  // Text at CurrentX/CurrentY (its top) in ForeColor and the control's font; then CurrentX goes
  // back to 0 and CurrentY down one line, or, with newLine false, CurrentX moves past the text.
  void Print(const QString& text, bool newLine = true);
  double TextWidth(const QString& text) const;
  double TextHeight(const QString& text = QStringLiteral("Ag")) const;

  // The backing image, for reading pixels; draw on it through draw() so the screen follows.
  const QImage& image() const {
    syncImage();
    return image_;
  }
  // Runs `paint` with a painter on the backing image, then repaints.
  void draw(const std::function<void(QPainter&)>& paint);
  // A count that changes whenever the picture may have changed (a drawing, Cls, a new size or
  // background): an owner that redraws the same picture again and again may skip a redraw while
  // the count and what it would draw are as they were.
  uint64_t revision() const {
    syncImage();
    return revision_;
  }

  std::function<void(int button, int shift, double x, double y)> onMouseDown;
  std::function<void(int button, int shift, double x, double y)> onMouseMove;
  std::function<void(int button, int shift, double x, double y)> onMouseUp;
  std::function<void()> onClick;
  std::function<void()> onDblClick;
  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QColor color(int64_t c, VbColorValue fallback) const;
  // Brings the backing image to the control's size (a hidden control gets no resize events).
  void syncImage() const;
  // Fills an image with BackColor and the picture.
  void fillBackground(QImage& image) const;
  mutable QImage image_;
  mutable uint64_t revision_ = 0;
  bool blank_ = true;  // nothing drawn since the last Cls (or since the control was made)
  QImage picture_;
  VbColorValue backColor_ = vbButtonFace;
  VbColorValue foreColor_ = vbButtonText;
  VbColorValue fillColor_ = vbBlack;
  int fillStyle_ = vbFSTransparent;
  int drawWidth_ = 1;
  double currentX_ = 0;
  double currentY_ = 0;
  bool pressed_ = false;
};

}  // namespace tarvo
