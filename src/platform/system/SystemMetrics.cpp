/*
 * Answers numeric queries about screens, widget style sizes, input devices and session settings.
 * The switch in systemMetric maps each metric to a helper, a Qt value or a fixed number, and
 * yes-or-no answers come back as 1 or 0. Helpers check first which kind of application object
 * exists: style sizes need a QApplication, screens and devices a QGuiApplication, and without it
 * they fall back to neutral values. Nothing is cached here, so an answer reflects the moment of
 * the call.
 */
#include "platform/system/SystemMetrics.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDevice>
#include <QLocale>
#include <QPointingDevice>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Null unless the program runs a QApplication, because the other application classes have no
// widget style. Callers must check for that.
QStyle* widgetStyle() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()
                                                                   : nullptr;
}

// Passes no widget, so the style gives its general value, not one adapted to a particular control.
// Without a style the result is 0.
int pm(QStyle::PixelMetric m, const QStyleOption* opt = nullptr) {
  QStyle* s = widgetStyle();
  return s ? s->pixelMetric(m, opt) : 0;
}

QScreen* primary() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
             ? QGuiApplication::primaryScreen()
             : nullptr;
}

// Styles may read the window flags to choose the height, so they are set to a tool window for the
// small caption and to a normal window otherwise.
int captionHeight(bool small) {
  QStyleOptionTitleBar opt;
  opt.titleBarFlags = small ? Qt::Tool : Qt::Window;
  opt.titleBarState = 0;
  return pm(QStyle::PM_TitleBarHeight, &opt);
}

int frameWidth() { return pm(QStyle::PM_MdiSubWindowFrameWidth); }

int edgeWidth() { return pm(QStyle::PM_DefaultFrameWidth); }

// Measures a sample item in the menu bar font, then adds margin and panel width above and below
// it. An item 20 high with a margin of 2 and a panel width of 1 gives 20 + 2 * 3 = 26.
int menuBarHeight() {
  QStyle* s = widgetStyle();
  if (!s) return 0;
  const QFontMetrics fm(QApplication::font("QMenuBar"));
  QStyleOptionMenuItem opt;
  opt.menuItemType = QStyleOptionMenuItem::Normal;
  opt.text = QStringLiteral("File");
  opt.fontMetrics = fm;
  const QSize item =
      s->sizeFromContents(QStyle::CT_MenuBarItem, &opt, fm.size(Qt::TextShowMnemonic, opt.text));
  return item.height() + 2 * (s->pixelMetric(QStyle::PM_MenuBarVMargin) +
                              s->pixelMetric(QStyle::PM_MenuBarPanelWidth));
}

// iconSpacing scales this value: 32 gives 75, and 48 gives 112.5, rounded to 113. Without a style
// both are 0.
int largeIcon() { return pm(QStyle::PM_LargeIconSize); }

// Icon spacing keeps the proportion of the usual 75-pixel grid for 32-pixel icons.
int iconSpacing() { return static_cast<int>(std::lround(largeIcon() * 75.0 / 32.0)); }

int cursorSize() {
  bool ok = false;
  const int env = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
  // An unset, non-numeric or out-of-range variable gives 32. Values from 1 to 512 are accepted.
  return ok && env > 0 && env <= 512 ? env : 32;
}

QList<const QInputDevice*> inputDevices() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  return QInputDevice::devices();
}

bool isMouseLike(const QInputDevice* d) {
  return d->type() == QInputDevice::DeviceType::Mouse ||
         d->type() == QInputDevice::DeviceType::TouchPad;
}

// Gives the highest button count of a single device, not the sum: a mouse with 5 buttons and a
// touchpad with 3 give 5. Without such a device the result is 0.
int mouseButtons() {
  int buttons = 0;
  for (const QInputDevice* d : inputDevices()) {
    if (!isMouseLike(d)) continue;
    if (auto* p = qobject_cast<const QPointingDevice*>(d))
      buttons = std::max(buttons, p->buttonCount());
  }
  return buttons;
}

bool mousePresent() {
  const auto devices = inputDevices();
  return std::any_of(devices.begin(), devices.end(), isMouseLike);
}

bool wheelPresent() {
  for (const QInputDevice* d : inputDevices()) {
    if (isMouseLike(d) && d->capabilities().testFlag(QInputDevice::Capability::Scroll)) return true;
  }
  // The core pointer of the windowing system reports no capabilities; a mouse is taken to have
  // a wheel, as practically every one does.
  return mousePresent();
}

// Looks at the device type alone, so a stylus or airbrush counts as soon as Qt lists it, whether
// or not it is in use.
bool penPresent() {
  for (const QInputDevice* d : inputDevices()) {
    if (d->type() == QInputDevice::DeviceType::Stylus ||
        d->type() == QInputDevice::DeviceType::Airbrush)
      return true;
  }
  return false;
}

// Bit 0 set when a network interface other than the loopback one exists.
int networkBits() {
  const QStringList names = QDir(QStringLiteral("/sys/class/net"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  for (const QString& n : names) {
    // The interface only has to exist; whether it is up or connected is not looked at. If the
    // directory cannot be read, the list is empty and the result is 0.
    if (n != u"lo") return 1;
  }
  return 0;
}

bool sameDisplayFormat() {
  if (!primary()) return true;
  const auto screens = QGuiApplication::screens();
  // Compares the colour depth of each screen with that of the first. One screen always matches
  // itself, and for an empty list all_of gives true without calling front().
  return std::all_of(screens.begin(), screens.end(),
                     [&](QScreen* s) { return s->depth() == screens.front()->depth(); });
}

// Either the system locale or the application's layout direction is enough. The primary() test
// stands in for a check that a GUI application exists.
bool rightToLeft() {
  return QLocale::system().textDirection() == Qt::RightToLeft ||
         (primary() && QGuiApplication::layoutDirection() == Qt::RightToLeft);
}

// Judged from the environment the process inherited: one of the two variables with a non-empty
// value is enough.
bool remoteSession() {
  return !qEnvironmentVariableIsEmpty("SSH_CONNECTION") ||
         !qEnvironmentVariableIsEmpty("XRDP_SESSION");
}

bool inputMethodConfigured() {
  return !qEnvironmentVariableIsEmpty("QT_IM_MODULE") || !qEnvironmentVariableIsEmpty("XMODIFIERS");
}

int styleHintDoubleClickRect() {
  if (!primary()) return 0;
  // Qt gives the distance allowed from the first click in one direction, while the metric is the
  // full extent of the area. A distance of 5 therefore gives 10.
  return 2 * QGuiApplication::styleHints()->mouseDoubleClickDistance();
}

// Unlike the double-click area, this distance is passed on without doubling.
int styleHintDrag() {
  if (!primary()) return 0;
  return QGuiApplication::styleHints()->startDragDistance();
}

}  // namespace

int systemMetric(SystemMetric metric) {
  QScreen* screen = primary();
  // Without a screen these stay null rectangles, whose position and size are 0, so the cases below
  // need no check of their own.
  const QRect geometry = screen ? screen->geometry() : QRect();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QRect virtualRect = screen ? screen->virtualGeometry() : QRect();

  switch (metric) {
    case SystemMetric::CxScreen:
      return geometry.width();
    case SystemMetric::CyScreen:
      return geometry.height();
    case SystemMetric::CxFullScreen:
      return available.width();
    case SystemMetric::CyFullScreen:
      // The height left for a window's content below its caption: 1040 available with a caption of
      // 24 gives 1016. The lower bound of 0 matters when there is no screen but the style still
      // reports a caption height.
      return std::max(0, available.height() - captionHeight(false));
    case SystemMetric::XVirtualScreen:
      // Can be negative, when a screen lies to the left of the origin.
      return virtualRect.x();
    case SystemMetric::YVirtualScreen:
      return virtualRect.y();
    case SystemMetric::CxVirtualScreen:
      return virtualRect.width();
    case SystemMetric::CyVirtualScreen:
      return virtualRect.height();
    case SystemMetric::CMonitors:
      return screen ? static_cast<int>(QGuiApplication::screens().size()) : 0;
    case SystemMetric::SameDisplayFormat:
      return sameDisplayFormat() ? 1 : 0;

    case SystemMetric::CxVScroll:
    case SystemMetric::CyHScroll:
    case SystemMetric::CyVScroll:
    case SystemMetric::CxHScroll:
      // The style has one thickness for scroll bars, which serves both directions and the arrow
      // buttons.
      return pm(QStyle::PM_ScrollBarExtent);
    case SystemMetric::CyVThumb:
    case SystemMetric::CxHThumb:
      return pm(QStyle::PM_ScrollBarSliderMin);

    case SystemMetric::CyCaption:
    case SystemMetric::CxSize:
    case SystemMetric::CySize:
      return captionHeight(false);
    case SystemMetric::CySmCaption:
    case SystemMetric::CxSmSize:
    case SystemMetric::CySmSize:
      return captionHeight(true);
    case SystemMetric::CxBorder:
    case SystemMetric::CyBorder:
      return widgetStyle() ? 1 : 0;
    case SystemMetric::CxEdge:
    case SystemMetric::CyEdge:
      return edgeWidth();
    case SystemMetric::CxDlgFrame:
    case SystemMetric::CyDlgFrame:
      // The edge plus the one-pixel border: an edge of 2 gives 3. Without a style both parts are
      // 0.
      return edgeWidth() + (widgetStyle() ? 1 : 0);
    case SystemMetric::CxFrame:
    case SystemMetric::CyFrame:
      return frameWidth();

    case SystemMetric::CxIcon:
    case SystemMetric::CyIcon:
      return largeIcon();
    case SystemMetric::CxIconSpacing:
    case SystemMetric::CyIconSpacing:
      return iconSpacing();
    case SystemMetric::CxSmIcon:
    case SystemMetric::CySmIcon:
      return pm(QStyle::PM_SmallIconSize);
    case SystemMetric::CxCursor:
    case SystemMetric::CyCursor:
      return cursorSize();

    case SystemMetric::CyMenu:
      return menuBarHeight();
    case SystemMetric::CxMenuSize:
    case SystemMetric::CyMenuSize:
      // One pixel less than the menu bar. The lower bound keeps a missing style from giving -1.
      return std::max(0, menuBarHeight() - 1);
    case SystemMetric::CxMenuCheck:
      return pm(QStyle::PM_IndicatorWidth);
    case SystemMetric::CyMenuCheck:
      return pm(QStyle::PM_IndicatorHeight);

    case SystemMetric::CxMin:
    case SystemMetric::CxMinTrack:
      // The width is counted in caption heights, plus the frame on both sides: a caption of 24 and
      // a frame of 4 give 4 * 24 + 8 = 104.
      return 4 * captionHeight(false) + 2 * frameWidth();
    case SystemMetric::CyMin:
    case SystemMetric::CyMinTrack:
      return captionHeight(false) + 2 * frameWidth();
    case SystemMetric::CxMaxTrack:
      // A window may be dragged to the size of the whole virtual desktop, with its frame on both
      // sides on top of that.
      return virtualRect.width() + 2 * frameWidth();
    case SystemMetric::CyMaxTrack:
      return virtualRect.height() + 2 * frameWidth();
    case SystemMetric::CxMaximized:
      // Based on the available area, not the full screen, with the frame counted as lying outside
      // it: 1920 with a frame of 4 gives 1928.
      return available.width() + 2 * frameWidth();
    case SystemMetric::CyMaximized:
      return available.height() + 2 * frameWidth();
    case SystemMetric::CxMinimized:
    case SystemMetric::CxMinSpacing:
      // Same scheme as the minimum width, with five caption heights: 5 * 24 + 8 = 128.
      return 5 * captionHeight(false) + 2 * frameWidth();
    case SystemMetric::CyMinimized:
    case SystemMetric::CyMinSpacing:
      return captionHeight(false) + 2 * frameWidth();

    case SystemMetric::CxDoubleClk:
    case SystemMetric::CyDoubleClk:
      return styleHintDoubleClickRect();
    case SystemMetric::CxDrag:
    case SystemMetric::CyDrag:
      return styleHintDrag();

    case SystemMetric::MousePresent:
      return mousePresent() ? 1 : 0;
    case SystemMetric::CMouseButtons:
      return mouseButtons();
    case SystemMetric::MouseWheelPresent:
      return wheelPresent() ? 1 : 0;
    case SystemMetric::PenWindows:
      return penPresent() ? 1 : 0;
    case SystemMetric::Network:
      return networkBits();
    case SystemMetric::MenuDropAlignment:
    case SystemMetric::MidEastEnabled:
      // Both metrics follow the same right-to-left test, so menu alignment and right-to-left
      // support cannot differ.
      return rightToLeft() ? 1 : 0;
    case SystemMetric::RemoteSession:
      return remoteSession() ? 1 : 0;
    case SystemMetric::ImmEnabled:
      return inputMethodConfigured() ? 1 : 0;
    case SystemMetric::Arrange:
      // Minimised windows go to the desktop's task bar, not onto the desktop.
      return kArrangeHide;

    // No counterpart on this system: no kanji window, no debug build of the system, no secure
    // logon requirement, no sound-for-the-deaf flag, no slow-machine flag, normal boot,
    // no double-byte code page, buttons as the pointer reports them.
    case SystemMetric::CyKanjiWindow:
    case SystemMetric::Debug:
    case SystemMetric::SwapButton:
    case SystemMetric::DbcsEnabled:
    case SystemMetric::Secure:
    case SystemMetric::CleanBoot:
    case SystemMetric::ShowSounds:
    case SystemMetric::SlowMachine:
      return 0;
  }
  // A value without a case above, such as a number cast to the enum, gives 0 as well.
  return 0;
}

}  // namespace tarvo
