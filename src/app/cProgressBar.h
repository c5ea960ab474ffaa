#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/pcMemDC.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/VbColor.h"

class QWidget;

namespace tarvo {

// The drawn progress bar of the long-running windows. It is not a control: a form creates it,
// points it at one of its picture boxes through DrawObject, and the bar repaints itself into that
// picture box whenever one of its properties changes (Tag excepted). It draws a background, a part
// filled in proportion to value between Min and Max (horizontal when the picture box is wider than
// high, else growing upwards), optional segments, an optional border and an optional text whose
// colour changes exactly where the filled part ends. Each frame is drawn off screen and copied to
// the picture box in one step, so frequent value updates do not flicker.
//
// XpStyle draws the plain look of the current Qt style (its progress bar groove, a chunk in the
// palette's highlight colour, the text in the palette's text colour) in place of the flat look.
class cProgressBar {
 public:
  cProgressBar();
  cProgressBar(const cProgressBar&) = delete;
  cProgressBar& operator=(const cProgressBar&) = delete;
  ~cProgressBar();

  // Border looks (Appearance) and styles (BorderStyle).
  enum { kFlat = 0, kThin3D = 1, kEdge3D = 2 };
  enum { kNoBorder = 0, kSunken = 1, kRaised = 2 };

  // Free text for the bar's user; setting it does not redraw.
  const QString& Tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  bool Segments() const { return segments_; }
  void setSegments(bool v);
  bool XpStyle() const { return xpStyle_; }
  void setXpStyle(bool v);
  const QString& Text() const { return text_; }
  void setText(const QString& t);
  // 0 left, 1 centre, 2 right; 0 top, 1 middle, 2 bottom.
  int TextAlignX() const { return textAlignX_; }
  void setTextAlignX(int v);
  int TextAlignY() const { return textAlignY_; }
  void setTextAlignY(int v);
  bool ShowText() const { return showText_; }
  void setShowText(bool v);

  // (value - Min) / (Max - Min) kept within 0..1, times 100, not rounded. With Max equal to Min
  // the quotient has no value: raises error 11 (or 6 when value is Min too).
  double Percent() const;

  int Min() const { return min_; }
  void setMin(int v);
  int Max() const { return max_; }
  void setMax(int v);
  // Stored unchanged, never limited; the drawing keeps the filled part within the bar.
  int value() const { return value_; }
  void setValue(int v);
  int BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int v);
  int Appearance() const { return appearance_; }
  void setAppearance(int v);

  // The picture box drawn into; nullptr draws nothing. The bar does not own it and forgets it
  // when it is destroyed.
  PictureBox* DrawObject() const { return drawObject_; }
  void setDrawObject(PictureBox* p);

  // Repaints the whole bar into DrawObject's client area (nothing without one).
  void Draw();
  // Paints the whole bar into `target` over the rectangle (left, top)-(right, bottom), right and
  // bottom exclusive; `window` (may be nullptr) gives the style and palette.
  void DrawToDC(QWidget* window, QPainter& target, int left, int top, int right, int bottom);

  VbColorValue BackColor() const { return backColor_; }
  void setBackColor(VbColorValue c);
  VbColorValue ForeColor() const { return foreColor_; }
  void setForeColor(VbColorValue c);
  const QFont& Font() const { return font_; }
  void setFont(const QFont& f);
  VbColorValue BarColor() const { return barColor_; }
  void setBarColor(VbColorValue c);
  VbColorValue BarForeColor() const { return barForeColor_; }
  void setBarForeColor(VbColorValue c);

  // The picture of the filled part and of the background; a null image removes it.
  void setBarPicture(const QImage& picture);
  // 1 tiles the picture, any other value stretches it.
  int BarPictureMode() const { return barPictureMode_; }
  void setBarPictureMode(int v);
  int BackPictureMode() const { return backPictureMode_; }
  void setBackPictureMode(int v);
  void setPicture(const QImage& picture);

  // The colour a filled area gets: a system colour (high bit set) by its index And 31, any other
  // value as a red-green-blue colour.
  static QColor AreaColor(VbColorValue c, const QPalette& palette);
  // A text colour as its red-green-blue value (system colours resolved through `palette`), or -1
  // for a value that names no colour.
  static int64_t TranslateColor(VbColorValue c, const QPalette& palette);

 private:
  struct Rect {
    int left, top, right, bottom;
  };
  static QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  void DrawBorder(QPainter& p, const QPalette& pal, int look, const Rect& l, bool raised);
  static void TileArea(QPainter& target, int x, int y, int width, int height, const QImage& src,
                       int sw, int sh, int ox, int oy);
  void SetPicture(const QImage& picture, std::unique_ptr<pcMemDC>& field);
  void drawText(QPainter& p, const Rect& r, const QString& text, int64_t color);

  // True while the draw object shows the last drawing untouched (its revision as Draw left it):
  // a value or text set again as it is then needs no drawing (the display ticks set them
  // several times a second).
  bool showsLastDrawing() const {
    return drawnValid_ && drawObject_ && drawObject_->revision() == drawnRevision_;
  }

  QPointer<PictureBox> drawObject_;
  bool drawnValid_ = false;
  uint64_t drawnRevision_ = 0;
  pcMemDC surface_;
  std::unique_ptr<pcMemDC> backPicture_;
  std::unique_ptr<pcMemDC> barPicture_;
  int appearance_ = kThin3D;
  int borderStyle_ = kSunken;
  QFont font_;
  VbColorValue backColor_ = 0xFFFFFFFFu;
  VbColorValue foreColor_ = vbBlack;
  VbColorValue barColor_ = 0xFFFFFFFFu;
  VbColorValue barForeColor_ = vbWhite;
  int barPictureMode_ = 1;
  int backPictureMode_ = 1;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  int textAlignX_ = 1;
  int textAlignY_ = 1;
  bool showText_ = false;
  QString text_;
  bool segments_ = false;
  bool xpStyle_ = false;
  QString tag_;
};

// The look of the bars that show a long step's progress: the system window background and window
// text colours, the highlight colour for the bar and the highlight text over it, text shown,
// value and Max 0, drawn into `surface`.
void SetUpWindowColoursBar(cProgressBar& bar, PictureBox* surface);

}  // namespace tarvo
