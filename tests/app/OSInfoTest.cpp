// OSInfo: the classification of version records, and the running Linux system.

#include <gtest/gtest.h>

#include "app/OSInfo.h"
#include "platform/system/OsRelease.h"

namespace tarvo {
namespace {

// Leaves the service pack numbers, suite mask and product type at the record's defaults; tests
// that need them set them on the returned record.
OSVersionRecord record(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                       std::uint32_t build, QString csd = {}) {
  OSVersionRecord r;
  r.platformId = platform;
  r.majorVersion = major;
  r.minorVersion = minor;
  r.buildNumber = build;
  r.csdVersion = std::move(csd);
  return r;
}

TEST(OSInfo, ClassifiesVersionRecords) {
  struct Case {
    const char* what;
    OSVersionRecord rec;
    // Serves both as the expected class and as the index into nameTable for the expected name.
    int osEnum;
    int build;
    bool nt, win98, win2k;
  };
  // The NT family before version 5 also keeps only the low 16 bits of the build: 0x12340565
  // becomes 0x0565, which is 1381. For the negative case 0xF000 is 61440, and 61440 - 65536 =
  // -4096. From major version 5 on, platform 2 shares class 10, so 2000, XP and 7 differ only in
  // their version numbers.
  const Case cases[] = {
      {"failed query", OSVersionRecord{}, 0, 0, false, false, false},
      {"Win32s", record(0, 3, 10, 0x0010), 0, 0x0010, false, false, false},
      // The 95/98/Me family keeps the low 16 bits of the build, read signed.
      {"95", record(1, 4, 0, 0x040003B6), 1, 950, false, false, false},
      {"95 OSR 2", record(1, 4, 0, 0x04000457), 2, 1111, false, false, false},
      {"98", record(1, 4, 10, 0x040A07CE), 3, 1998, false, true, false},
      {"98 SE", record(1, 4, 10, 0x040A08AE), 4, 2222, false, true, false},
      {"Me", record(1, 4, 90, 0x045A0BB8), 5, 3000, false, false, false},
      {"95 family, negative low word", record(1, 4, 10, 0x0000F000), 4, -4096, false, true, false},
      {"95 family, major 3", record(1, 3, 95, 100), 0, 100, false, false, false},
      {"NT 3.0", record(2, 3, 0, 0x10000100), 6, 0x0100, true, false, false},
      {"NT 3.1", record(2, 3, 1, 511), 7, 511, true, false, false},
      {"NT 3.51", record(2, 3, 51, 1057), 8, 1057, true, false, false},
      {"NT 4.0", record(2, 4, 0, 0x12340565), 9, 1381, true, false, false},
      {"NT 2.x", record(2, 2, 0, 5), 0, 5, false, false, false},
      {"2000", record(2, 5, 0, 2195), 10, 2195, true, false, true},
      {"XP", record(2, 5, 1, 2600), 10, 2600, true, false, true},
      // From version 5 on the build is not reduced.
      {"7", record(2, 6, 1, 0x00017601), 10, 0x00017601, true, false, true},
      {"unknown platform", record(3, 5, 0, 42), 0, 42, false, false, false},
  };
  for (const Case& c : cases) {
    const OSInfo os(c.rec);
    EXPECT_EQ(os.OSEnum(), c.osEnum) << c.what;
    EXPECT_EQ(os.OSName(), OSInfo::nameTable()[c.osEnum]) << c.what;
    EXPECT_EQ(os.OSBuildNumber(), c.build) << c.what;
    EXPECT_EQ(os.OSMajorVersion(), static_cast<int>(c.rec.majorVersion)) << c.what;
    EXPECT_EQ(os.OSMinorVersion(), static_cast<int>(c.rec.minorVersion)) << c.what;
    EXPECT_EQ(os.IsNT(), c.nt) << c.what;
    EXPECT_EQ(os.IsWin98(), c.win98) << c.what;
    EXPECT_EQ(os.IsWin2K(), c.win2k) << c.what;
  }
  EXPECT_EQ(OSInfo(record(1, 4, 90, 3000)).OSName(), "Windows Millennium");
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381)).OSName(), "Windows NT 4.0");
  // Entry 11 lies beyond the classes the cases above produce, and it must stay in the table.
  EXPECT_EQ(OSInfo::nameTable()[11], "[Unknown]");
}

TEST(OSInfo, ExtendedFieldsOnlyFromVersion5AndSignExtended) {
  OSVersionRecord xp = record(2, 5, 1, 2600, QStringLiteral("Service Pack 2"));
  // The 16-bit fields are read as signed: 0xFFFF becomes -1, and 0x8100 becomes 33024 - 65536 =
  // -32512.
  xp.servicePackMajor = 0xFFFF;
  xp.servicePackMinor = 1;
  xp.suiteMask = 0x8100;
  xp.productType = 3;
  const OSInfo a(xp);
  EXPECT_EQ(a.OSSPMajorVersion(), -1);
  EXPECT_EQ(a.OSSPMinorVersion(), 1);
  EXPECT_EQ(a.OSSuiteType(), static_cast<std::int16_t>(0x8100));
  EXPECT_EQ(a.OSProductType(), 3);
  EXPECT_EQ(a.PSSInfo(), "Service Pack 2");

  // Same field values with only the version lowered to 4.0, so the zeros below come from the
  // version test and not from empty input. The service pack text is not subject to that test.
  OSVersionRecord nt4 = xp;
  nt4.majorVersion = 4;
  nt4.minorVersion = 0;
  const OSInfo b(nt4);
  EXPECT_EQ(b.OSSPMajorVersion(), 0);
  EXPECT_EQ(b.OSSPMinorVersion(), 0);
  EXPECT_EQ(b.OSSuiteType(), 0);
  EXPECT_EQ(b.OSProductType(), 0);
  EXPECT_EQ(b.PSSInfo(), "Service Pack 2");
}

TEST(OSInfo, ServicePackTextEndsAtTheFirstNulAndHolds128Characters) {
  // 15 characters and 113 NULs make up the full 128, like a fixed-length buffer padded to its end.
  const QString padded = QStringLiteral("Service Pack 6a") + QString(113, QChar(0));
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381, padded)).PSSInfo(), "Service Pack 6a");
  QString junk = QStringLiteral("A");
  // QString keeps characters behind an embedded NUL, so the text has to be cut explicitly or the
  // left-over part would show up in PSSInfo.
  junk += QChar(0);
  junk += QStringLiteral("left over");
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381, junk)).PSSInfo(), "A");
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381, QString(128, QChar(0)))).PSSInfo(), "");
  // Without a NUL to stop at, the length limit alone cuts the 200 characters to 128.
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381, QString(200, u'x'))).PSSInfo().size(), 128);
}

TEST(OSInfo, LinuxRecordIsTheSupportedPlatformWithTheDistributionsName) {
  KernelInfo k{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64"};
  OsRelease rel{"debian", "Debian GNU/Linux", "12", "Debian GNU/Linux 12 (bookworm)"};
  // The kernel release supplies the version numbers and, whole, the service pack text; the
  // distribution supplies the name. The record still lands in class 10, so checks made for NT and
  // 2000 pass on Linux.
  const OSInfo os(linuxVersionRecord(k, rel));
  EXPECT_EQ(os.OSEnum(), 10);
  EXPECT_TRUE(os.IsNT());
  EXPECT_TRUE(os.IsWin2K());
  EXPECT_FALSE(os.IsWin98());
  EXPECT_EQ(os.OSMajorVersion(), 6);
  EXPECT_EQ(os.OSMinorVersion(), 1);
  // The 18 in the release string is not taken as a build number.
  EXPECT_EQ(os.OSBuildNumber(), 0);
  EXPECT_EQ(os.PSSInfo(), "6.1.0-18-amd64");
  EXPECT_EQ(os.OSName(), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os.PlatformDescription(), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");

  // Without PRETTY_NAME: NAME and VERSION_ID; without os-release: the kernel alone.
  const OSInfo named(linuxVersionRecord(k, OsRelease{"x", "Tiny Linux", "3.2", ""}));
  EXPECT_EQ(named.OSName(), "Tiny Linux 3.2");
  const OSInfo bare(linuxVersionRecord(k, OsRelease{}));
  EXPECT_EQ(bare.OSName(), "Linux");
  // When the name is just the kernel's, it is not put in front a second time, so the result is not
  // "Linux, Linux 6.1.0-18-amd64".
  EXPECT_EQ(bare.PlatformDescription(), "Linux 6.1.0-18-amd64");
  EXPECT_TRUE(bare.IsNT());

  // A record of another system describes itself by its table name.
  EXPECT_EQ(OSInfo(record(2, 4, 0, 1381)).PlatformDescription(), "Windows NT 4.0");
}

TEST(OSInfo, RunningSystemPassesThePlatformCheck) {
  // The default constructor describes the running system. The expected values are read from the
  // same kernel, so the test is not tied to one release.
  const OSInfo os;
  EXPECT_TRUE(os.IsNT());
  EXPECT_TRUE(os.IsWin2K());
  const KernelInfo k = readKernelInfo();
  EXPECT_EQ(os.PSSInfo(), k.release);
  EXPECT_EQ(os.OSMajorVersion(), parseKernelRelease(k.release).major);
  // Only the end is compared, because the distribution's name in front differs between machines.
  EXPECT_TRUE(os.PlatformDescription().endsWith(QStringLiteral("Linux ") + k.release));
  EXPECT_FALSE(os.OSName().isEmpty());
}

}  // namespace
}  // namespace tarvo
