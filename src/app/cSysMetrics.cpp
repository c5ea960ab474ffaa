/*
 * Answers questions about the system's metrics by reading each one through source_. Yes/no members
 * go through flag, plain numbers through metric, and most sizes through sized, which converts
 * pixels to twips when units_ is non-zero. Indexed members pick their metric from a constant table
 * and take the axis of the conversion from the index's parity or from a parallel bool table.
 * Members tied to certain system versions call require first, which throws before the metric is
 * read.
 */
#include "app/cSysMetrics.h"

#include <cmath>
#include <iterator>

#include "platform/forms/Twips.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

using M = SystemMetric;

// Index tables of the sized members; even/odd or listed axes follow each table.
constexpr M kBorder[] = {M::CxBorder,   M::CyBorder,   M::CxEdge,  M::CyEdge,
                         M::CxDlgFrame, M::CyDlgFrame, M::CxFrame, M::CyFrame};
// The position in a table is the index callers pass, so reordering changes what they get. Widths
// must stay at even places and heights at odd ones, because IconSize derives the axis from parity.
constexpr M kIcon[] = {M::CxIcon,   M::CyIcon,   M::CxIconSpacing, M::CyIconSpacing,
                       M::CxCursor, M::CyCursor, M::CxSmIcon,      M::CySmIcon};
constexpr M kNonClient[] = {M::CxMenuCheck, M::CyMenuCheck, M::CyMenu,  M::CxMenuSize,
                            M::CyMenuSize,  M::CyCaption,   M::CxSize,  M::CySize,
                            M::CySmCaption, M::CxSmSize,    M::CySmSize};
// Parity does not work here: index 2 (CyMenu) is even yet vertical, index 3 (CxMenuSize) odd yet
// horizontal. Needs one entry for each of kNonClient, in the same order, since the range check
// looks at kNonClient alone.
constexpr bool kNonClientX[] = {true, false, false, true, false, false,
                                true, false, false, true, false};
constexpr M kRect[] = {M::CxDoubleClk, M::CyDoubleClk, M::CxDrag, M::CyDrag};
constexpr M kScroll[] = {M::CxHScroll, M::CyHScroll, M::CxVScroll,
                         M::CyVScroll, M::CxHThumb,  M::CyVThumb};
// Must grow in step with kScroll, whose length is the one checked.
constexpr bool kScrollX[] = {true, false, true, false, true, false};
constexpr M kVirtual[] = {M::XVirtualScreen, M::YVirtualScreen, M::CxVirtualScreen,
                          M::CyVirtualScreen};
constexpr M kWindow[] = {M::CxFullScreen, M::CyFullScreen, M::CxMin,       M::CyMin,
                         M::CxMinTrack,   M::CyMinTrack,   M::CxMaxTrack,  M::CyMaxTrack,
                         M::CxMaximized,  M::CyMaximized,  M::CxMinimized, M::CyMinimized,
                         M::CxMinSpacing, M::CyMinSpacing};

// N is deduced from the table, so the accepted range follows when entries are added.
template <std::size_t N>
bool inRange(const M (&)[N], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N;
}

}  // namespace

double cSysMetrics::twipsPerPixel(Axis axis) {
  return axis == Axis::X ? TwipsPerPixelX() : TwipsPerPixelY();
}

cSysMetrics::cSysMetrics() : os_(), source_(&systemMetric) {}

// An empty source is replaced by systemMetric, because calling an empty std::function would throw.
cSysMetrics::cSysMetrics(const OSVersionRecord& record, MetricSource source)
    : os_(record), source_(source ? std::move(source) : MetricSource(&systemMetric)) {}

void cSysMetrics::require(bool supported) const {
  if (!supported)
    throw VbError(kErrNotSupported, App::Title() + QStringLiteral(".System Metrics Class"),
                  QStringLiteral("This functionality is not supported by the Operating System."));
}

std::int32_t cSysMetrics::sized(SystemMetric m, Axis axis) const {
  const int px = metric(m);
  if (units_ == 0) return px;
  return static_cast<std::int32_t>(std::nearbyint(px * twipsPerPixel(axis)));
}

int cSysMetrics::servicePackNumber(const QString& spInfo) {
  QString text = spInfo;
  text.remove(QStringLiteral("Service Pack"), Qt::CaseInsensitive);
  try {
    const double v = Val(text);
    // Written as a negated comparison so that NaN is refused too; the bound keeps the cast below
    // within the range of int.
    if (!(std::fabs(v) < 2147483648.0)) return 0;
    return static_cast<int>(v);
  } catch (const VbError&) {
    return 0;
  }
}

std::int32_t cSysMetrics::ArrangementStart() const {
  const int v = metric(M::Arrange);
  // The two low bits are compared together first, since 3 also contains 1 and 2. The 8 counts only
  // when both are clear: 9 gives 1, and 6 gives 2 here and 4 in ArrangementDirection.
  if ((v & 3) == 3) return 3;
  if (v & 1) return 1;
  if (v & 2) return 2;
  if (v & 8) return 8;
  return 0;
}

std::int32_t cSysMetrics::ArrangementDirection() const { return (metric(M::Arrange) & 4) ? 4 : 0; }

std::int32_t cSysMetrics::BootMode() const { return metric(M::CleanBoot); }
bool cSysMetrics::DBCSEnabled() const { return flag(M::DbcsEnabled); }
bool cSysMetrics::DebugVersion() const { return flag(M::Debug); }

bool cSysMetrics::IMMEnabled() const {
  require(os_.IsWin2K());
  return flag(M::ImmEnabled);
}

bool cSysMetrics::MenuDropAlignRight() const { return flag(M::MenuDropAlignment); }
bool cSysMetrics::MidEastSupport() const { return flag(M::MidEastEnabled); }

std::int32_t cSysMetrics::MonitorsCount() const {
  require(os_.IsWin98() || os_.IsWin2K());
  return metric(M::CMonitors);
}

std::int32_t cSysMetrics::MouseButtons() const { return metric(M::CMouseButtons); }
bool cSysMetrics::MouseInstalled() const { return flag(M::MousePresent); }

bool cSysMetrics::MouseWheelPresent() const {
  require(os_.IsWin98() || (os_.IsNT() && os_.OSMajorVersion() >= 4));
  return flag(M::MouseWheelPresent);
}

// Only the lowest bit counts: 3 gives true, 2 gives false.
bool cSysMetrics::NetworkPresent() const { return metric(M::Network) % 2 == 1; }
bool cSysMetrics::PenSupport() const { return flag(M::PenWindows); }

bool cSysMetrics::SameColorFormat() const {
  require(os_.IsWin2K() || os_.IsWin98());
  return flag(M::SameDisplayFormat);
}

bool cSysMetrics::Secure() const { return flag(M::Secure); }
bool cSysMetrics::ShowSounds() const { return flag(M::ShowSounds); }
bool cSysMetrics::SlowMachine() const { return flag(M::SlowMachine); }
bool cSysMetrics::SwapButtons() const { return flag(M::SwapButton); }

bool cSysMetrics::TerminalServicesClientSession() const {
  // The service pack matters only on the NT branch; IsWin2K alone is enough.
  require(os_.IsWin2K() ||
          (os_.IsNT() && os_.OSMajorVersion() >= 4 && servicePackNumber(os_.PSSInfo()) >= 4));
  return flag(M::RemoteSession);
}

std::int32_t cSysMetrics::KanjiWindowHeight() const { return sized(M::CyKanjiWindow, Axis::Y); }
std::int32_t cSysMetrics::ScreenWidth() const { return sized(M::CxScreen, Axis::X); }
std::int32_t cSysMetrics::ScreenHeight() const { return sized(M::CyScreen, Axis::Y); }

QVariant cSysMetrics::BorderSize(int index) const {
  if (!inRange(kBorder, index)) return units_ == 0 ? QVariant() : QVariant(0.0);
  const int px = metric(kBorder[index]);
  if (units_ == 0) return px;
  // Bypasses sized to keep the fraction: 3 pixels at 7.5 stay 22.5.
  return px * twipsPerPixel(index % 2 == 0 ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::IconSize(int index) const {
  if (!inRange(kIcon, index)) return 0;
  return sized(kIcon[index], index % 2 == 0 ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::NonClientSize(int index) const {
  if (!inRange(kNonClient, index)) return 0;
  return sized(kNonClient[index], kNonClientX[index] ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::RectSize(int index) const {
  if (!inRange(kRect, index)) return 0;
  return sized(kRect[index], index % 2 == 0 ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::ScrollBarSize(int index) const {
  if (!inRange(kScroll, index)) return 0;
  return sized(kScroll[index], kScrollX[index] ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::VirtualScreenSize(int index) const {
  // Comes before the index check, so an unsupported system raises the error even for a bad index.
  require(os_.IsWin2K() || os_.IsWin98());
  if (!inRange(kVirtual, index)) return 0;
  return sized(kVirtual[index], index % 2 == 0 ? Axis::X : Axis::Y);
}

std::int32_t cSysMetrics::WindowSize(int index) const {
  if (!inRange(kWindow, index)) return 0;
  return sized(kWindow[index], index % 2 == 0 ? Axis::X : Axis::Y);
}

}  // namespace tarvo
