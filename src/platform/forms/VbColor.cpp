#include "platform/forms/VbColor.h"

#include <QGuiApplication>

namespace tarvo {

QColor systemColor(int index, const QPalette& p) {
  switch (index) {
    case 0:
      return p.color(QPalette::Active, QPalette::Button);  // scroll bars
    case 1:
      return p.color(QPalette::Active, QPalette::Dark);  // desktop
    case 2:
      return p.color(QPalette::Active, QPalette::Highlight);  // active title bar
    case 3:
      return p.color(QPalette::Active, QPalette::Mid);  // inactive title bar
    case 4:
      return p.color(QPalette::Active, QPalette::Window);  // menu bar
    case 5:
      return p.color(QPalette::Active, QPalette::Base);  // window background
    case 6:
      // Window frame: the one-pixel line around windows, black on the desktops the forms were
      // drawn for. Lists drawn on it carry light text; the palette has no frame colour, and its
      // shadow is a mid grey that light text does not read on.
      return QColor(Qt::black);
    case 7:
      return p.color(QPalette::Active, QPalette::WindowText);  // menu text
    case 8:
      return p.color(QPalette::Active, QPalette::Text);  // window text
    case 9:
      return p.color(QPalette::Active, QPalette::HighlightedText);  // title bar text
    case 10:
      return p.color(QPalette::Active, QPalette::Window);  // active border
    case 11:
      return p.color(QPalette::Inactive, QPalette::Window);  // inactive border
    case 12:
      return p.color(QPalette::Active, QPalette::Dark);  // app workspace
    case 13:
      return p.color(QPalette::Active, QPalette::Highlight);  // highlight
    case 14:
      return p.color(QPalette::Active, QPalette::HighlightedText);  // highlight text
    case 15:
      return p.color(QPalette::Active, QPalette::Button);  // button face
    case 16:
      return p.color(QPalette::Active, QPalette::Dark);  // button shadow
    case 17:
      return p.color(QPalette::Disabled, QPalette::Text);  // gray text
    case 18:
      return p.color(QPalette::Active, QPalette::ButtonText);  // button text
    case 19:
      return p.color(QPalette::Disabled, QPalette::WindowText);  // inactive caption
    case 20:
      return p.color(QPalette::Active, QPalette::Light);  // 3D highlight
    case 21:
      return p.color(QPalette::Active, QPalette::Shadow);  // 3D dark shadow
    case 22:
      return p.color(QPalette::Active, QPalette::Midlight);  // 3D light
    case 23:
      return p.color(QPalette::Active, QPalette::ToolTipText);  // info text
    case 24:
      return p.color(QPalette::Active, QPalette::ToolTipBase);  // info background
  }
  return p.color(QPalette::Active, QPalette::Window);
}

QColor systemColor(int index) { return systemColor(index, QGuiApplication::palette()); }

QColor toQColor(VbColorValue c, const QPalette& palette) {
  if (isSystemColor(c)) return systemColor(int(c & 0xFFFFu), palette);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QColor toQColor(VbColorValue c) { return toQColor(c, QGuiApplication::palette()); }

VbColorValue fromQColor(const QColor& c) { return vbRgb(c.red(), c.green(), c.blue()); }

VbColorValue translateColor(VbColorValue c) { return fromQColor(toQColor(c)); }

}  // namespace tarvo

#include <QWidget>

namespace tarvo {

void applyBackColor(QWidget* w, VbColorValue c) {
  QPalette p = w->palette();
  const QColor color = toQColor(c, QGuiApplication::palette());
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, color);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void applyForeColor(QWidget* w, VbColorValue c) {
  QPalette p = w->palette();
  const QColor color = toQColor(c, QGuiApplication::palette());
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Active, role, color), p.setColor(QPalette::Inactive, role, color);
  w->setPalette(p);
}

}  // namespace tarvo
