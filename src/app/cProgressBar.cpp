#include "app/cProgressBar.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>
#include <cmath>

#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Sizes of the flat look's segments: blocks of 8 pixels with gaps of 2.
constexpr int kFlatChunk = 8;
constexpr int kFlatSpace = 2;

// Text layout flags as the bar's format value gives them: bit 1 centre, bit 2 right, bit 4
// middle, bit 8 bottom; always a single line.
constexpr int kSingleLine = 0x20;

int formatFlags(int format) {
  int flags = Qt::TextSingleLine;
  flags |= (format & 1) ? Qt::AlignHCenter : (format & 2) ? Qt::AlignRight : Qt::AlignLeft;
  flags |= (format & 4) ? Qt::AlignVCenter : (format & 8) ? Qt::AlignBottom : Qt::AlignTop;
  return flags;
}

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// A one-pixel axis-parallel line from (x0, y0) towards (x1, y1), the end point left out.
void lineTo(QPainter& p, int x0, int y0, int x1, int y1, const QColor& c) {
  if (y0 == y1) {
    if (x0 == x1) return;
    const int from = x0 < x1 ? x0 : x1 + 1;
    const int to = x0 < x1 ? x1 - 1 : x0;
    p.fillRect(QRect(from, y0, to - from + 1, 1), c);
  } else if (x0 == x1) {
    const int from = y0 < y1 ? y0 : y1 + 1;
    const int to = y0 < y1 ? y1 - 1 : y0;
    p.fillRect(QRect(x0, from, 1, to - from + 1), c);
  }
}

// One ring of a two-pixel edge: the top row and left column in `lt`, the right column and
// bottom row in `rb`.
void edgeRing(QPainter& p, int l, int t, int r, int b, const QColor& lt, const QColor& rb) {
  if (r <= l || b <= t) return;
  p.fillRect(QRect(l, t, r - 1 - l, 1), lt);
  p.fillRect(QRect(l, t, 1, b - 1 - t), lt);
  p.fillRect(QRect(r - 1, t, 1, b - t), rb);
  p.fillRect(QRect(l, b - 1, r - l, 1), rb);
}

}  // namespace

cProgressBar::cProgressBar() { setFont(QFont(QStringLiteral("Tahoma"), 8)); }

cProgressBar::~cProgressBar() = default;

void cProgressBar::setSegments(bool v) {
  segments_ = v;
  Draw();
}
void cProgressBar::setXpStyle(bool v) {
  xpStyle_ = v;
  Draw();
}
void cProgressBar::setText(const QString& t) {
  if (t == text_ && showsLastDrawing()) return;
  text_ = t;
  Draw();
}
void cProgressBar::setTextAlignX(int v) {
  textAlignX_ = v;
  Draw();
}
void cProgressBar::setTextAlignY(int v) {
  textAlignY_ = v;
  Draw();
}
void cProgressBar::setShowText(bool v) {
  showText_ = v;
  Draw();
}
void cProgressBar::setMin(int v) {
  min_ = v;
  Draw();
}
void cProgressBar::setMax(int v) {
  max_ = v;
  Draw();
}
void cProgressBar::setValue(int v) {
  if (v == value_ && showsLastDrawing()) return;
  value_ = v;
  Draw();
}
void cProgressBar::setBorderStyle(int v) {
  borderStyle_ = v;
  Draw();
}
void cProgressBar::setAppearance(int v) {
  appearance_ = v;
  Draw();
}
void cProgressBar::setDrawObject(PictureBox* p) {
  drawObject_ = p;
  drawnValid_ = false;
  Draw();
}
void cProgressBar::setBackColor(VbColorValue c) {
  backColor_ = c;
  Draw();
}
void cProgressBar::setForeColor(VbColorValue c) {
  foreColor_ = c;
  Draw();
}
void cProgressBar::setFont(const QFont& f) {
  font_ = f;
  Draw();
}
void cProgressBar::setBarColor(VbColorValue c) {
  barColor_ = c;
  Draw();
}
void cProgressBar::setBarForeColor(VbColorValue c) {
  barForeColor_ = c;
  Draw();
}
void cProgressBar::setBarPicture(const QImage& picture) { SetPicture(picture, barPicture_); }
void cProgressBar::setBarPictureMode(int v) {
  barPictureMode_ = v;
  Draw();
}
void cProgressBar::setBackPictureMode(int v) {
  backPictureMode_ = v;
  Draw();
}
void cProgressBar::setPicture(const QImage& picture) { SetPicture(picture, backPicture_); }

double cProgressBar::Percent() const {
  const double num = double(value_) - double(min_);
  const double den = double(max_) - double(min_);
  if (den == 0) {
    if (num == 0)
      throw VbError(vbErrOverflow, QStringLiteral("cProgressBar:Percent"),
                    QStringLiteral("Overflow"));
    throw VbError(11, QStringLiteral("cProgressBar:Percent"), QStringLiteral("Division by zero"));
  }
  double r = num / den;
  if (r > 1) r = 1;
  if (r < 0) r = 0;
  return r * 100;
}

QColor cProgressBar::AreaColor(VbColorValue c, const QPalette& palette) {
  if (isSystemColor(c)) return systemColor(int(c & 31u), palette);
  return toQColor(c & 0xFFFFFFu, palette);
}

int64_t cProgressBar::TranslateColor(VbColorValue c, const QPalette& palette) {
  switch (c >> 24) {
    case 0x00:
      return c;
    case 0x02:  // a colour relative to a palette: without a palette, its own RGB value
      return c & 0xFFFFFFu;
    case 0x80: {
      const VbColorValue index = c & 0xFFFFFFu;
      if (index > 24) return -1;  // names no system colour
      return fromQColor(systemColor(int(index), palette));
    }
    default:
      return -1;
  }
}

void cProgressBar::SetPicture(const QImage& picture, std::unique_ptr<pcMemDC>& field) {
  if (!picture.isNull()) {
    field = std::make_unique<pcMemDC>();
    field->CreateFromPicture(picture);
  } else {
    field.reset();
  }
  Draw();
}

void cProgressBar::Draw() {
  PictureBox* pb = drawObject_.data();
  if (!pb) return;
  const int w = pb->image().width();
  const int h = pb->image().height();
  pb->draw([&](QPainter& p) { DrawToDC(pb, p, 0, 0, w, h); });
  drawnRevision_ = pb->revision();
  drawnValid_ = true;
}

void cProgressBar::TileArea(QPainter& target, int x, int y, int width, int height,
                            const QImage& src, int sw, int sh, int ox, int oy) {
  if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return;
  int sx0 = (x + ox) % sw, sy0 = (y + oy) % sh;
  if (sx0 < 0) sx0 += sw;
  if (sy0 < 0) sy0 += sh;
  const QPainter::CompositionMode mode = target.compositionMode();
  target.setCompositionMode(QPainter::CompositionMode_Source);
  for (int row = y, sy = sy0; row < y + height; sy = 0) {
    const int rowH = std::min(sh - sy, y + height - row);
    for (int col = x, sx = sx0; col < x + width; sx = 0) {
      const int colW = std::min(sw - sx, x + width - col);
      target.drawImage(QPoint(col, row), src, QRect(sx, sy, colW, rowH));
      col += colW;
    }
    row += rowH;
  }
  target.setCompositionMode(mode);
}

void cProgressBar::drawText(QPainter& p, const Rect& r, const QString& text, int64_t color) {
  // A colour that cannot be translated leaves the text colour as it was.
  if (color >= 0) p.setPen(toQColor(VbColorValue(color)));
  p.setFont(font_);
  p.drawText(toQRect(r), formatFlags(textAlignX_ | kSingleLine | (textAlignY_ * 4)), text);
}

void cProgressBar::DrawBorder(QPainter& p, const QPalette& pal, int look, const Rect& l,
                              bool raised) {
  switch (look) {
    case kFlat: {
      const QColor black(Qt::black);
      lineTo(p, l.left, l.top, l.right - 1, l.top, black);
      lineTo(p, l.right - 1, l.top, l.right - 1, l.bottom - 1, black);
      lineTo(p, l.right - 1, l.bottom - 1, l.left, l.bottom - 1, black);
      lineTo(p, l.left, l.bottom - 1, l.left, l.top, black);
      break;
    }
    case kThin3D: {
      const QColor shadow = systemColor(16, pal);
      const QColor highlight = systemColor(20, pal);
      if (raised) {
        lineTo(p, l.left, l.bottom - 2, l.left, l.top, highlight);
        lineTo(p, l.left, l.top, l.right - 1, l.top, highlight);
        lineTo(p, l.right - 1, l.top, l.right - 1, l.bottom - 1, shadow);
        lineTo(p, l.right - 1, l.bottom - 1, l.left - 1, l.bottom - 1, shadow);
      } else {
        lineTo(p, l.left, l.bottom - 1, l.left, l.top, shadow);
        lineTo(p, l.left, l.top, l.right, l.top, shadow);
        lineTo(p, l.right - 1, l.top + 1, l.right - 1, l.bottom - 1, highlight);
        lineTo(p, l.right - 1, l.bottom - 1, l.left, l.bottom - 1, highlight);
      }
      break;
    }
    case kEdge3D: {
      // A soft two-pixel edge: outer and inner ring.
      const QColor shadow = systemColor(16, pal), highlight = systemColor(20, pal);
      const QColor dark = systemColor(21, pal), light = systemColor(22, pal);
      if (raised) {
        edgeRing(p, l.left, l.top, l.right, l.bottom, highlight, dark);
        edgeRing(p, l.left + 1, l.top + 1, l.right - 1, l.bottom - 1, light, shadow);
      } else {
        edgeRing(p, l.left, l.top, l.right, l.bottom, dark, highlight);
        edgeRing(p, l.left + 1, l.top + 1, l.right - 1, l.bottom - 1, shadow, light);
      }
      break;
    }
    default:
      break;
  }
}

void cProgressBar::DrawToDC(QWidget* window, QPainter& target, int left, int top, int right,
                            int bottom) {
  const int W = std::abs(right - left);
  const int H = std::abs(bottom - top);
  // An empty or inverted area has nothing to show.
  if (right <= left || bottom <= top) return;
  const bool horizontal = W > H;
  const QPalette pal = window ? window->palette() : QGuiApplication::palette();

  // 1. Draw off screen when the surface can be had, else straight into the target.
  Rect R{left, top, right, bottom};
  QImage* surface = surface_.hdc(W, H);
  QPainter surfacePainter;
  if (surface) {
    surfacePainter.begin(surface);
    R = Rect{0, 0, W, H};
  }
  QPainter& p = surface ? surfacePainter : target;
  p.save();
  p.setPen(QColor(Qt::black));  // the text colour until a pass sets its own

  bool themed = false;
  int chunk = 0, space = 0;
  QStyleOptionProgressBar opt;
  QStyle* style = window ? window->style() : QApplication::style();

  // 2. Background picture, tiled or stretched, in place of the theme and the background colour.
  const QImage* back = backPicture_ ? backPicture_->hdc(0, 0) : nullptr;
  if (back) {
    if (backPictureMode_ == 1) {
      TileArea(p, 0, 0, W, H, *back, backPicture_->Width(), backPicture_->Height(), 0, 0);
    } else {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(QRect(0, 0, W, H), *back, QRect(0, 0, back->width(), back->height()));
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  } else {
    // 3. The style's look, when asked for and the style gives a chunk size.
    if (xpStyle_ && style) {
      if (window) opt.initFrom(window);
      opt.palette = pal;
      opt.rect = toQRect(R);
      opt.state =
          QStyle::State_Enabled | (horizontal ? QStyle::State_Horizontal : QStyle::State_None);
      opt.minimum = 0;
      opt.maximum = 100;
      opt.progress = 0;
      const int c = style->pixelMetric(QStyle::PM_ProgressBarChunkWidth, &opt, window);
      if (c > 0) {
        chunk = c + space;
        p.save();
        p.setClipRect(toQRect(R));
        p.fillRect(toQRect(R), pal.color(QPalette::Base));
        style->drawControl(QStyle::CE_ProgressBarGroove, &opt, &p, window);
        p.restore();
        themed = true;
      }
    }
    // 4. Background colour.
    if (!themed) p.fillRect(toQRect(R), AreaColor(backColor_, pal));
  }

  // 5. Segment sizes of the flat look.
  if (!themed && segments_) {
    chunk = kFlatChunk;
    space = kFlatSpace;
  }

  // 6. Outer rectangle, and the working rectangle inside the border.
  const Rect O = R;
  if (borderStyle_ > 0) {
    const int d = themed ? 1 : (appearance_ == kEdge3D ? 2 : 1);
    R = Rect{R.left + d, R.top + d, R.right - d, R.bottom - d};
  }

  // 7, 8. Text outside the filled part.
  const bool textWanted = !text_.isEmpty() && showText_;
  const QString padded = QLatin1Char(' ') + text_ + QLatin1Char(' ');
  if (!themed && textWanted) drawText(p, R, padded, TranslateColor(foreColor_, pal));

  // 9. Fraction of the bar filled.
  double f = 0;
  const int64_t range = int64_t(max_) - int64_t(min_);
  if (range > 0) f = (double(value_) - double(min_)) / double(range);
  if (f > 1) f = 1;
  if (f < 0) f = 0;

  // 10. Filled rectangle, cut back to whole segments.
  Rect B = R;
  // In the style's look the chunk size already holds one space, so a step is chunk + 2 spaces.
  const int step = chunk + space;
  const bool whole = (segments_ || themed) && step > 0;
  if (horizontal) {
    B.right = roundHalfEven(R.left + double(R.right - R.left) * f);
    if (whole) {
      B.right -= (B.right - B.left) % step;
      if (B.right < R.left) B.right = R.left;
    }
  } else {
    B.top = roundHalfEven(R.top + double(R.bottom - R.top) * (1 - f));
    if (whole) {
      B.top -= (B.top - B.bottom) % step;
      if (B.top > R.bottom) B.top = R.bottom;
    }
  }

  // 11. Clip to the filled part (flat look).
  const QRect filled = toQRect(B);
  if (!themed) p.setClipRect(filled.isValid() ? filled : QRect(B.left, B.top, 0, 0));

  // 12. Filled part.
  const QImage* bar = barPicture_ ? barPicture_->hdc(0, 0) : nullptr;
  if (bar) {
    if (barPictureMode_ == 1) {
      TileArea(p, 0, 0, W, H, *bar, barPicture_->Width(), barPicture_->Height(), 0, 0);
    } else {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(QRect(0, 0, W, H), *bar, QRect(0, 0, bar->width(), bar->height()));
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  } else if (themed) {
    const Rect c{B.left + 2, B.top + 2, B.right - 2, B.bottom - 2};
    if (c.right > c.left && c.bottom > c.top)
      p.fillRect(toQRect(c), pal.color(QPalette::Highlight));
  } else if (filled.isValid()) {
    p.fillRect(filled, AreaColor(barColor_, pal));
  }

  // 13. Gaps between the segments (flat look).
  if (!themed && segments_ && chunk + space > 0) {
    const QColor gap = AreaColor(backColor_, pal);
    if (horizontal) {
      for (int x = B.left + chunk; x <= B.right; x += chunk + space)
        p.fillRect(QRect(x, R.top, space, R.bottom - R.top), gap);
    } else {
      for (int y = B.bottom; y >= B.top + chunk; y -= chunk + space)
        p.fillRect(QRect(R.left, y, R.right - R.left, space), gap);
    }
  }

  // 14. Text over the filled part; the clip splits its colour at the edge of the filled part.
  if (textWanted) {
    if (themed) {
      opt.rect = toQRect(R);
      QRect content = style->subElementRect(QStyle::SE_ProgressBarContents, &opt, window);
      if (!content.isValid()) content = toQRect(R);
      drawText(p, Rect{content.left(), content.top(), content.right() + 1, content.bottom() + 1},
               text_, fromQColor(pal.color(QPalette::Text)));
    } else {
      drawText(p, R, padded, TranslateColor(barForeColor_, pal));
    }
  }

  // 15. Border (flat look; the style's groove is the border of the themed look).
  if (!themed) {
    p.setClipping(false);
    if (borderStyle_ == kSunken || borderStyle_ == kRaised)
      DrawBorder(p, pal, appearance_, O, borderStyle_ == kRaised);
  }
  p.restore();

  // 16. One transfer from the surface to the target.
  if (surface) {
    surfacePainter.end();
    surface_.Draw(target, 0, 0, W, H, left, top);
  }
}

void SetUpWindowColoursBar(cProgressBar& bar, PictureBox* surface) {
  bar.setShowText(true);
  bar.setBackColor(vbWindowBackground);
  bar.setForeColor(vbWindowText);
  bar.setBarColor(vbHighlight);
  bar.setBarForeColor(vbHighlightText);
  bar.setValue(0);
  bar.setMax(0);
  bar.setDrawObject(surface);
}

}  // namespace tarvo
