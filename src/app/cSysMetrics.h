#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>

#include "app/OSInfo.h"
#include "platform/system/SystemMetrics.h"

namespace tarvo {

// One system metric per member, in pixels or, after ReturnUnits with a non-zero value, in twips.
// Members the operating system lacks raise error 29001. Every member queries afresh.
class cSysMetrics {
 public:
  using MetricSource = std::function<int(SystemMetric)>;

  static constexpr int kErrNotSupported = 29001;

  cSysMetrics();  // the running system and its screens
  // A given version record, and optionally another metric source (tests).
  explicit cSysMetrics(const OSVersionRecord& record, MetricSource source = {});

  const OSInfo& osInfo() const { return os_; }

  void ReturnUnits(std::int16_t units) { units_ = units; }

  std::int32_t ArrangementStart() const;
  std::int32_t ArrangementDirection() const;
  std::int32_t BootMode() const;
  bool DBCSEnabled() const;
  bool DebugVersion() const;
  bool IMMEnabled() const;
  bool MenuDropAlignRight() const;
  bool MidEastSupport() const;
  std::int32_t MonitorsCount() const;
  std::int32_t MouseButtons() const;
  bool MouseInstalled() const;
  bool MouseWheelPresent() const;
  bool NetworkPresent() const;
  bool PenSupport() const;
  bool SameColorFormat() const;
  bool Secure() const;
  bool ShowSounds() const;
  bool SlowMachine() const;
  bool SwapButtons() const;
  bool TerminalServicesClientSession() const;
  std::int32_t KanjiWindowHeight() const;
  std::int32_t ScreenWidth() const;
  std::int32_t ScreenHeight() const;
  // Pixels as an int, twips as an unrounded double; an index outside 0..7 is empty (0.0 in
  // twips).
  QVariant BorderSize(int index) const;
  std::int32_t IconSize(int index) const;
  std::int32_t NonClientSize(int index) const;
  std::int32_t RectSize(int index) const;
  std::int32_t ScrollBarSize(int index) const;
  std::int32_t VirtualScreenSize(int index) const;
  std::int32_t WindowSize(int index) const;

  // The service-pack number of a service-pack text: "Service Pack 6a" gives 6.
  static int servicePackNumber(const QString& spInfo);

 private:
  enum class Axis { X, Y };
  int metric(SystemMetric m) const { return source_(m); }
  bool flag(SystemMetric m) const { return metric(m) != 0; }
  static double twipsPerPixel(Axis axis);
  std::int32_t sized(SystemMetric m, Axis axis) const;
  void require(bool supported) const;

  std::int16_t units_ = 0;
  OSInfo os_;
  MetricSource source_;
};

}  // namespace tarvo
