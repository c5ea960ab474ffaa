#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace tarvo {

// Colours as the program stores them: 0 to &HFFFFFF is a colour with red in the low byte, green
// in the middle byte and blue in the high byte; &H80000000 + index names a system colour.
using VbColorValue = uint32_t;

inline constexpr VbColorValue kSystemColorBase = 0x80000000u;

// The system colour indices (added to &H80000000).
enum VbSystemColor : VbColorValue {
  vbScrollBars = 0x80000000u,
  vbDesktop = 0x80000001u,
  vbActiveTitleBar = 0x80000002u,
  vbInactiveTitleBar = 0x80000003u,
  vbMenuBar = 0x80000004u,
  vbWindowBackground = 0x80000005u,
  vbWindowFrame = 0x80000006u,
  vbMenuText = 0x80000007u,
  vbWindowText = 0x80000008u,
  vbTitleBarText = 0x80000009u,
  vbActiveBorder = 0x8000000Au,
  vbInactiveBorder = 0x8000000Bu,
  vbApplicationWorkspace = 0x8000000Cu,
  vbHighlight = 0x8000000Du,
  vbHighlightText = 0x8000000Eu,
  vbButtonFace = 0x8000000Fu,
  vbButtonShadow = 0x80000010u,
  vbGrayText = 0x80000011u,
  vbButtonText = 0x80000012u,
  vbInactiveCaptionText = 0x80000013u,
  vb3DHighlight = 0x80000014u,
  vb3DDKShadow = 0x80000015u,
  vb3DLight = 0x80000016u,
  vbInfoText = 0x80000017u,
  vbInfoBackground = 0x80000018u,
};

enum VbNamedColor : VbColorValue {
  vbBlack = 0x000000u,
  vbRed = 0x0000FFu,
  vbGreen = 0x00FF00u,
  vbYellow = 0x00FFFFu,
  vbBlue = 0xFF0000u,
  vbMagenta = 0xFF00FFu,
  vbCyan = 0xFFFF00u,
  vbWhite = 0xFFFFFFu,
};

// A colour from its red, green and blue parts (each 0..255).
constexpr VbColorValue vbRgb(int r, int g, int b) {
  return VbColorValue(r & 0xFF) | (VbColorValue(g & 0xFF) << 8) | (VbColorValue(b & 0xFF) << 16);
}

inline bool isSystemColor(VbColorValue c) { return (c & kSystemColorBase) != 0; }

// The palette entry a system colour index stands for (indices 0..24); other indices give
// QPalette::Window.
QColor systemColor(int index, const QPalette& palette);
QColor systemColor(int index);  // from the application palette

// A colour value as a QColor: an RGB value directly, a system colour through the palette.
QColor toQColor(VbColorValue c, const QPalette& palette);
QColor toQColor(VbColorValue c);  // system colours from the application palette

// A QColor as an RGB colour value (red in the low byte); alpha is dropped.
VbColorValue fromQColor(const QColor& c);

// The RGB value a colour value shows as (system colours resolved through the application
// palette), as the program's "translate colour" step gives it.
VbColorValue translateColor(VbColorValue c);

}  // namespace tarvo

class QWidget;
namespace tarvo {
// Paints a widget's background (and makes it opaque) or its text in a colour value.
void applyBackColor(QWidget* w, VbColorValue c);
void applyForeColor(QWidget* w, VbColorValue c);
}  // namespace tarvo
