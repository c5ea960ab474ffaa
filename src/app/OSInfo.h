#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "platform/system/OsRelease.h"

namespace tarvo {

// The version record the operating system reports. The fields of the short record come first;
// the service-pack numbers, suite mask and product type are those of the extended record, which
// is asked for on the NT family from version 5 on (and reads as zero elsewhere).
struct OSVersionRecord {
  std::uint32_t platformId = 0;  // 0 Win32s, 1 the 95/98/Me family, 2 the NT family, kLinux
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
  std::uint32_t buildNumber = 0;
  QString csdVersion;  // the 128-character service-pack field, possibly padded with NULs
  std::uint16_t servicePackMajor = 0;
  std::uint16_t servicePackMinor = 0;
  std::uint16_t suiteMask = 0;
  std::uint8_t productType = 0;
  // Linux only: the system's own name for the platform label (the distribution).
  QString systemName;
  QString systemDescription;

  // The platform identifier of a record made from the running Linux system.
  static constexpr std::uint32_t kLinux = 0x4C4E5800;  // "LNX"
};

// What OSInfo holds once the record is classified.
struct OSClassification {
  std::int32_t osEnum = 0;
  std::int32_t majorVersion = 0;
  std::int32_t minorVersion = 0;
  std::int32_t buildNumber = 0;
  std::int32_t spMajorVersion = 0;
  std::int32_t spMinorVersion = 0;
  QString spInfo;
  std::int32_t suiteMask = 0;
  std::int32_t productType = 0;
};

// Classifies a version record into OSEnum 0..11 and the figures OSInfo reports. A record of the
// running Linux system classifies as 10, the class of current supported systems, so every check
// for a supported platform passes on it.
OSClassification classifyOSVersion(const OSVersionRecord& record);

// The version record of the running Linux system: major, minor and build are the kernel release
// numbers ("6.1.0-18-amd64" gives 6, 1, 0), the service-pack text is the kernel release, the
// system name the distribution's PRETTY_NAME (else NAME and VERSION_ID, else the kernel's name).
OSVersionRecord linuxVersionRecord(const KernelInfo& kernel, const OsRelease& release);

// Reads the operating-system version once, when created, and answers questions about it.
class OSInfo {
 public:
  OSInfo();  // the running system
  explicit OSInfo(const OSVersionRecord& record);

  std::int32_t OSEnum() const { return c_.osEnum; }
  // The name table's entry for OSEnum; on Linux the distribution's name.
  QString OSName() const;
  std::int32_t OSMajorVersion() const { return c_.majorVersion; }
  std::int32_t OSMinorVersion() const { return c_.minorVersion; }
  std::int32_t OSSPMajorVersion() const { return c_.spMajorVersion; }
  std::int32_t OSSPMinorVersion() const { return c_.spMinorVersion; }
  std::int32_t OSBuildNumber() const { return c_.buildNumber; }
  QString PSSInfo() const { return c_.spInfo; }
  bool IsNT() const { return c_.osEnum >= 6; }
  bool IsWin98() const { return c_.osEnum == 3 || c_.osEnum == 4; }
  bool IsWin2K() const { return c_.osEnum == 10; }
  std::int32_t OSProductType() const { return c_.productType; }
  std::int32_t OSSuiteType() const { return c_.suiteMask; }

  // The system the program runs on, for the splash's platform label, e.g.
  // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64". For a record of another system:
  // its OSName.
  QString PlatformDescription() const;

  static const std::array<QString, 12>& nameTable();

 private:
  OSVersionRecord record_;
  OSClassification c_;
};

}  // namespace tarvo
