// The system metrics come from the screens and the widget style of the running GUI.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "platform/system/SystemMetrics.h"

namespace tarvo {
namespace {

TEST(SystemMetrics, ScreenSizesComeFromThePrimaryScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // An assertion rather than an expectation, because the lines below dereference the pointer.
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(systemMetric(SystemMetric::CxScreen), screen->geometry().width());
  EXPECT_EQ(systemMetric(SystemMetric::CyScreen), screen->geometry().height());
  // The available geometry leaves out what panels and docks reserve, so it may be smaller than the
  // screen.
  EXPECT_EQ(systemMetric(SystemMetric::CxFullScreen), screen->availableGeometry().width());
  // The virtual geometry spans the screens of the desktop, and its origin need not be 0,0, so the
  // position is compared as well as the size.
  const QRect v = screen->virtualGeometry();
  EXPECT_EQ(systemMetric(SystemMetric::XVirtualScreen), v.x());
  EXPECT_EQ(systemMetric(SystemMetric::YVirtualScreen), v.y());
  EXPECT_EQ(systemMetric(SystemMetric::CxVirtualScreen), v.width());
  EXPECT_EQ(systemMetric(SystemMetric::CyVirtualScreen), v.height());
  EXPECT_EQ(systemMetric(SystemMetric::CMonitors), QGuiApplication::screens().size());
  EXPECT_GT(systemMetric(SystemMetric::CxScreen), 0);
}

TEST(SystemMetrics, WidgetSizesComeFromTheStyle) {
  QStyle* style = QApplication::style();
  const int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_GT(extent, 0);
  // One style extent serves both: the width of a vertical scroll bar and the height of a
  // horizontal one.
  EXPECT_EQ(systemMetric(SystemMetric::CxVScroll), extent);
  EXPECT_EQ(systemMetric(SystemMetric::CyHScroll), extent);
  EXPECT_EQ(systemMetric(SystemMetric::CxSmIcon), style->pixelMetric(QStyle::PM_SmallIconSize));
  EXPECT_EQ(systemMetric(SystemMetric::CxIcon), style->pixelMetric(QStyle::PM_LargeIconSize));
  // Sizes every window has: a caption, a menu bar, frames; the small caption is no taller.
  EXPECT_GT(systemMetric(SystemMetric::CyCaption), 0);
  EXPECT_LE(systemMetric(SystemMetric::CySmCaption), systemMetric(SystemMetric::CyCaption));
  EXPECT_GT(systemMetric(SystemMetric::CyMenu), 0);
  EXPECT_EQ(systemMetric(SystemMetric::CxBorder), 1);
  EXPECT_GE(systemMetric(SystemMetric::CxFrame), 0);
  EXPECT_GT(systemMetric(SystemMetric::CxMaxTrack), systemMetric(SystemMetric::CxMin));
  EXPECT_GT(systemMetric(SystemMetric::CxDrag), 0);
}

// The flags depend on the machine, for example on whether a mouse is present, so the loop accepts
// either value and prints the metric's number when it is something else.
TEST(SystemMetrics, FlagsAreZeroOrOneAndUnknownMetricsAreZero) {
  for (SystemMetric m :
       {SystemMetric::MousePresent, SystemMetric::MouseWheelPresent, SystemMetric::PenWindows,
        SystemMetric::MenuDropAlignment, SystemMetric::MidEastEnabled,
        SystemMetric::SameDisplayFormat, SystemMetric::RemoteSession, SystemMetric::ImmEnabled}) {
    const int v = systemMetric(m);
    EXPECT_TRUE(v == 0 || v == 1) << static_cast<int>(m);
  }
  // Arrange is not a flag: it has a fixed answer of its own.
  EXPECT_EQ(systemMetric(SystemMetric::Arrange), kArrangeHide);
  EXPECT_EQ(systemMetric(SystemMetric::CyKanjiWindow), 0);
  // 9999 is cast in to stand for a number that no metric has; the answer is 0, not an error.
  EXPECT_EQ(systemMetric(static_cast<SystemMetric>(9999)), 0);
}

}  // namespace
}  // namespace tarvo
