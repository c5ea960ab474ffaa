#pragma once
// The console window's layout in twips: the panels of Picture1 and the controls between and inside
// them, kept as single-precision rectangles so that the layout arithmetic is exact whatever the
// screen's pixel grid. The console form applies the rectangles to its widgets after each run.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace tarvo {

class ConsLayout {
 public:
  struct Rect {
    float l = 0, t = 0, w = 0, h = 0;
  };

  ConsLayout();  // the design rectangles

  // Rectangles by control name ("Picture1(7)", "CmdRF2(0)", "Shape46").
  bool has(const QString& name) const { return rects_.contains(name); }
  Rect rect(const QString& name) const { return rects_.value(name); }
  float L(const QString& n) const { return rects_.value(n).l; }
  float T(const QString& n) const { return rects_.value(n).t; }
  float W(const QString& n) const { return rects_.value(n).w; }
  float H(const QString& n) const { return rects_.value(n).h; }
  QStringList names() const { return rects_.keys(); }

  // Setters. A negative width or height raises error 380 (invalid property value). A change of a
  // panel's width or height raises that panel's resize (Picture1_Resize) at once.
  void setL(const QString& n, double v);
  void setT(const QString& n, double v);
  void setW(const QString& n, double v);
  void setH(const QString& n, double v);
  // Moves to (l, t) and, when given (>= 0... or NaN for "keep"), width and height; the arguments
  // are computed by the caller before any is applied.
  void move(const QString& n, double l, double t);
  void move(const QString& n, double l, double t, double w);
  void move(const QString& n, double l, double t, double w, double h);

  // The form layout for a window of outer size formWidth x formHeight whose client area is
  // scaleWidth wide. An error ends the run at the failing step with a message box
  // (description + " Doresize"); returns false then.
  bool Doresize(double formWidth, double formHeight, double scaleWidth);
  // A panel's own layout followed by the common step; an error ends the pass with a message box
  // showing the description alone.
  void Picture1_Resize(int index);
  // The input scope strip's own layout (its width changed): the two scope boxes and the banner
  // between them share the change, the five controls line up from the left without gaps, and
  // the scope boxes' drawing height is set. Below the width where a flexible control would
  // become narrower than kScopeMinWidth it keeps that width. An error shows a message box with
  // the description alone and keeps the sizes from before.
  void Picture6_Resize();
  static constexpr float kScopeMinWidth = 15;

  // Written by every run of Doresize: where the PFL panel opens for each source.
  int32_t PflBitesLeft = 0, PflBitesTop = 0;
  int32_t PflDeck1Left = 0, PflDeck1Top = 0;
  int32_t PflDeck2Left = 0, PflDeck2Top = 0;
  // Characters the selection caption Label13 is taken to hold (common step).
  int16_t SelectionCaptionChars = 0;
  float Label13FontSize = 8.25f;
  // Width of ListView1's first column, set by the tracks panel.
  float ListView1TrackColumn = 3765;
  // Picture5's inner scale width.
  float Picture5ScaleWidth = 50;
  // The scope boxes' drawing height in units (their width is 255 units).
  int32_t ScopeScaleHeight = 1024;

  // Called after every panel pass (for example to redraw the position bars).
  std::function<void(int index)> onPanelResized;

 private:
  static QString P(int i) { return QStringLiteral("Picture1(%1)").arg(i); }
  Rect& at(const QString& n);
  void panelSizeChanged(const QString& n);
  void layoutQueue(float W, float H);
  void layoutBites(float W);
  void layoutDeck(int deck, float H);
  void layoutBrowser(int index, float W, float H);
  void layoutTracks(float W, float H);
  void commonStep();
  QHash<QString, Rect> rects_;
};

// Nearest whole number, halves to the even one.
double nearestEven(double v);

}  // namespace tarvo
