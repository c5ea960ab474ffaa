/*
 * Reduces an operating-system version record to one class number plus signed figures, and turns
 * that class into a name. For the running system, kernel and distribution data are first shaped
 * into the same kind of record, so both constructors pass through one classification. The object
 * keeps the record beside the result, because the Linux names live only in the record. Everything
 * is computed at construction; the queries only read.
 */
#include "app/OSInfo.h"

namespace tarvo {

const std::array<QString, 12>& OSInfo::nameTable() {
  // The position is the osEnum value, so the order must follow the numbers classifyOSVersion
  // assigns and the ranges tested by IsNT, IsWin98 and IsWin2K. Entry 11 doubles as the fallback
  // in OSName.
  static const std::array<QString, 12> names = {
      QStringLiteral("Win32s"),
      QStringLiteral("Windows '95"),
      QStringLiteral("Windows '95 OSR 2"),
      QStringLiteral("Windows '98"),
      QStringLiteral("Windows '98 Release 2"),
      QStringLiteral("Windows Millennium"),
      QStringLiteral("Windows NT 3.0"),
      QStringLiteral("Windows NT 3.1"),
      QStringLiteral("Windows NT 3.5"),
      QStringLiteral("Windows NT 4.0"),
      QStringLiteral("Windows 2000 / XP"),
      QStringLiteral("[Unknown]"),
  };
  return names;
}

OSClassification classifyOSVersion(const OSVersionRecord& r) {
  OSClassification c;
  c.majorVersion = static_cast<std::int32_t>(r.majorVersion);
  c.minorVersion = static_cast<std::int32_t>(r.minorVersion);
  c.buildNumber = static_cast<std::int32_t>(r.buildNumber);
  // The service-pack field holds at most 128 characters and ends at its first NUL.
  QString sp = r.csdVersion.left(128);
  if (const qsizetype nul = sp.indexOf(QChar(0)); nul >= 0) sp.truncate(nul);
  c.spInfo = sp;

  // Must come before the switch, whose default would class the Linux identifier as 0. The
  // service-pack numbers, suite mask and product type stay zero.
  if (r.platformId == OSVersionRecord::kLinux) {
    c.osEnum = 10;
    return c;
  }
  // Version 5 and later returns here with its build number unmasked, so the NT case below sees
  // only versions under 5.
  if (r.platformId == 2 && r.majorVersion >= 5) {
    // Extended record: the service-pack numbers and suite mask are 16-bit fields read signed.
    c.osEnum = 10;
    // The signed reading shows once the top bit is set: a suite mask of 0x8100 becomes -32512.
    c.spMajorVersion = static_cast<std::int16_t>(r.servicePackMajor);
    c.spMinorVersion = static_cast<std::int16_t>(r.servicePackMinor);
    c.suiteMask = static_cast<std::int16_t>(r.suiteMask);
    c.productType = r.productType;
    return c;
  }
  switch (r.platformId) {
    case 1: {
      // Only the low word is the build on this family; the high word repeats the version. A raw
      // 0x040A07CE becomes 1998, which with version 4.10 gives class 3.
      c.buildNumber = static_cast<std::int16_t>(r.buildNumber & 0xFFFF);
      const auto major = c.majorVersion, minor = c.minorVersion;
      if (major == 4 && minor == 0) {
        c.osEnum = c.buildNumber == 950 ? 1 : 2;
      } else if (major == 4 && minor == 10) {
        c.osEnum = c.buildNumber == 1998 ? 3 : 4;
      } else if (major >= 4 && minor > 10) {
        c.osEnum = 5;
      }
      break;
    }
    case 2:
      c.buildNumber = static_cast<std::int32_t>(r.buildNumber & 0xFFFF);
      if (c.majorVersion == 3) {
        // Minor 0 gives 6, 1 gives 7, and any other, such as 3.51, gives 8.
        c.osEnum = c.minorVersion == 0 ? 6 : c.minorVersion == 1 ? 7 : 8;
      } else if (c.majorVersion == 4) {
        c.osEnum = 9;
      }
      break;
    default:
      c.osEnum = 0;
      break;
  }
  return c;
}

OSVersionRecord linuxVersionRecord(const KernelInfo& kernel, const OsRelease& release) {
  OSVersionRecord r;
  r.platformId = OSVersionRecord::kLinux;
  const KernelVersionNumbers n = parseKernelRelease(kernel.release);
  r.majorVersion = static_cast<std::uint32_t>(n.major);
  r.minorVersion = static_cast<std::uint32_t>(n.minor);
  r.buildNumber = static_cast<std::uint32_t>(n.patch);
  r.csdVersion = kernel.release;

  QString distribution = release.prettyName.trimmed();
  if (distribution.isEmpty()) {
    distribution = release.name.trimmed();
    // The version is added only to a non-empty name, so a lone VERSION_ID never becomes the
    // distribution: "Debian" and "12" give "Debian 12".
    if (!distribution.isEmpty() && !release.versionId.trimmed().isEmpty())
      distribution += u' ' + release.versionId.trimmed();
  }
  const QString kernelName = kernel.sysname.isEmpty() ? QStringLiteral("Linux") : kernel.sysname;
  const QString kernelText =
      kernel.release.isEmpty() ? kernelName : kernelName + u' ' + kernel.release;
  // kernelName is never empty, so neither label is, and OSName does not fall through to the
  // Windows table for a record made here.
  r.systemName = distribution.isEmpty() ? kernelName : distribution;
  r.systemDescription =
      distribution.isEmpty() ? kernelText : distribution + QStringLiteral(", ") + kernelText;
  return r;
}

OSInfo::OSInfo() : OSInfo(linuxVersionRecord(readKernelInfo(), readOsRelease())) {}

OSInfo::OSInfo(const OSVersionRecord& record) : record_(record), c_(classifyOSVersion(record)) {}

QString OSInfo::OSName() const {
  if (record_.platformId == OSVersionRecord::kLinux && !record_.systemName.isEmpty())
    return record_.systemName;
  const auto& names = nameTable();
  // The range check keeps an unexpected class from indexing outside the table.
  return c_.osEnum >= 0 && c_.osEnum < static_cast<int>(names.size()) ? names[c_.osEnum]
                                                                      : names[11];
}

QString OSInfo::PlatformDescription() const {
  if (record_.platformId == OSVersionRecord::kLinux && !record_.systemDescription.isEmpty())
    return record_.systemDescription;
  return OSName();
}

}  // namespace tarvo
