#pragma once
// The console's drawn shapes and lines: the on-air lamps, the frames around the decks, the clock
// face and its hands.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/forms/PictureBox.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

// Fill styles of a shape (vbFSSolid 0 and vbFSTransparent 1 come with the picture box).
enum VbHatchStyle : int {
  vbHorizontalLine = 2,
  vbVerticalLine = 3,
  vbUpwardDiagonal = 4,
  vbDownwardDiagonal = 5,
  vbCross = 6,
  vbDiagonalCross = 7,
};

// A shape drawn over the whole area of a widget: a rectangle or a circle with a border, an
// optional back colour and a fill in a colour and a hatch pattern. It attaches to an existing
// widget (which keeps its name, place and size) and paints it in place of the widget's own
// drawing; it is a child of that widget and goes with it.
class ShapeControl : public QObject {
 public:
  enum Kind { Rectangle = 0, Circle = 3 };

  // Attaches to `target`, which must outlive nothing: the shape is its child.
  explicit ShapeControl(QWidget* target, Kind kind = Rectangle);

  QWidget* widget() const { return target_; }
  QString name() const { return target_ ? target_->objectName() : QString(); }

  VbColorValue FillColor() const { return fillColor_; }
  void setFillColor(VbColorValue c);
  int FillStyle() const { return fillStyle_; }
  void setFillStyle(int style);
  VbColorValue BorderColor() const { return borderColor_; }
  void setBorderColor(VbColorValue c);
  VbColorValue BackColor() const { return backColor_; }
  void setBackColor(VbColorValue c);
  // 0 transparent, 1 opaque (BackColor painted under the fill).
  int BackStyle() const { return backStyle_; }
  void setBackStyle(int style);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paint();
  QPointer<QWidget> target_;
  Kind kind_;
  VbColorValue fillColor_ = vbBlack;
  int fillStyle_ = vbFSTransparent;
  VbColorValue borderColor_ = vbBlack;
  VbColorValue backColor_ = vbWhite;
  int backStyle_ = 0;
};

// A straight line between (X1, Y1) and (X2, Y2), in twips of its container. It is a transparent
// widget covering the line's bounding box, so that it draws above the controls placed before it.
class LineControl : public QWidget {
 public:
  LineControl(QWidget* parent, const QString& name);

  double X1() const { return x1_; }
  double Y1() const { return y1_; }
  double X2() const { return x2_; }
  double Y2() const { return y2_; }
  void setPoints(double x1, double y1, double x2, double y2);
  VbColorValue BorderColor() const { return color_; }
  void setBorderColor(VbColorValue c);
  int BorderWidth() const { return width_; }
  void setBorderWidth(int pixels);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void place();
  double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  VbColorValue color_ = vbWhite;
  int width_ = 1;
};

}  // namespace tarvo
