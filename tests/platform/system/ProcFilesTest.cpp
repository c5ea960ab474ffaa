// Reading the processor clock, the memory figures and the distribution from files of the system,
// each pointed at files the tests write.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/system/CpuClock.h"
#include "platform/system/MemoryStatus.h"
#include "platform/system/OsRelease.h"

namespace tarvo {
namespace {

// The file object closes, and so writes out its buffer, when the function returns, so a reader
// given the path finds the whole content. The path is good only as long as dir lives, because
// QTemporaryDir removes its folder when it is destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
  const QString path = dir.path() + u'/' + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  return path;
}

TEST(CpuClock, ParsesFirstProcessorOfCpuInfo) {
  const QByteArray text =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Some CPU @ 2.60GHz\n"
      "cpu MHz\t\t: 2596.150\ncache size\t: 512 KB\n\n"
      "processor\t: 1\ncpu MHz\t\t: 3900.000\n";
  // The first processor's 2596.150 gives 2596; the 3900.000 of the second one is not looked at.
  EXPECT_EQ(parseCpuInfoMHz(text), 2596);
  // The clock is rounded to the nearest megahertz, not cut: 799.6 gives 800.
  EXPECT_EQ(parseCpuInfoMHz("cpu MHz: 799.6\n"), 800);
  // Processors that report no clock (many ARM kernels), or report nonsense.
  EXPECT_EQ(parseCpuInfoMHz("processor : 0\nBogoMIPS : 48.00\n"), 0);
  // A key that is present with an unusable value counts the same as a missing key: 0 stands for
  // "not known".
  EXPECT_EQ(parseCpuInfoMHz("cpu MHz : unknown\n"), 0);
  EXPECT_EQ(parseCpuInfoMHz("cpu MHz : -5\n"), 0);
  EXPECT_EQ(parseCpuInfoMHz(""), 0);
  // Another key that merely contains the words is not the clock.
  EXPECT_EQ(parseCpuInfoMHz("max cpu MHz : 5000\n"), 0);
}

TEST(CpuClock, CpufreqFilesHoldKilohertz) {
  EXPECT_EQ(parseCpufreqKHz("3400000\n"), 3400);
  // 1199999 kHz is 1199.999 MHz, which rounds to 1200; dropping the fraction would give 1199.
  EXPECT_EQ(parseCpufreqKHz("1199999"), 1200);
  EXPECT_EQ(parseCpufreqKHz("<unknown>"), 0);
  EXPECT_EQ(parseCpufreqKHz(""), 0);
}

// The three paths are given in the order cpuinfo, maximum, current, and a later one counts only
// when those before it yield no clock.
TEST(CpuClock, FallsBackFromCpuInfoToMaximumToCurrentFrequency) {
  QTemporaryDir dir;
  const QString withMHz = writeFile(dir, "cpuinfo1", "processor : 0\ncpu MHz : 1800.4\n");
  const QString withoutMHz = writeFile(dir, "cpuinfo2", "processor : 0\nBogoMIPS : 48.00\n");
  const QString max = writeFile(dir, "max", "3400000\n");
  const QString cur = writeFile(dir, "cur", "1200000\n");
  const QString missing = dir.path() + "/missing";

  // 1800.4 from cpuinfo wins, though the file with the maximum says 3400.
  EXPECT_EQ(readCpuMHz({withMHz, max, cur}), 1800);
  EXPECT_EQ(readCpuMHz({withoutMHz, max, cur}), 3400);
  EXPECT_EQ(readCpuMHz({withoutMHz, missing, cur}), 1200);
  EXPECT_EQ(readCpuMHz({missing, missing, cur}), 1200);
  EXPECT_EQ(readCpuMHz({missing, missing, missing}), 0);
  EXPECT_EQ(readCpuMHz({dir.path(), dir.path(), dir.path()}), 0);  // folders, not files
}

// A machine may report no clock at all, so 0 has to pass here; only a negative number would fail.
TEST(CpuClock, RunningMachineGivesANumberWithoutFailing) { EXPECT_GE(readCpuMHz(), 0); }

TEST(MemoryStatus, ParsesMemInfo) {
  const QByteArray text =
      "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
      "MemAvailable:    4000000 kB\nBuffers:          100000 kB\nCached:          2000000 kB\n"
      "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n";
  MemoryStatus s;
  ASSERT_TRUE(parseMemInfo(text, s));
  // Figures in the text are in units of 1024 bytes, the fields in bytes.
  EXPECT_EQ(s.totalPhys, 16000000ull * 1024);
  EXPECT_EQ(s.availPhys, 4000000ull * 1024);
  // The page file figures are memory and swap together: 16000000 + 2000000 in all, 4000000 +
  // 1500000 available.
  EXPECT_EQ(s.totalPageFile, 18000000ull * 1024);
  EXPECT_EQ(s.availPageFile, 5500000ull * 1024);
  // The load is the share that is not available: (16000000 - 4000000) / 16000000 is 75 percent.
  // MemFree would give 93 instead.
  EXPECT_EQ(s.memoryLoad, 75);
}

TEST(MemoryStatus, OldKernelsWithoutMemAvailableAndBrokenFiles) {
  MemoryStatus s;
  ASSERT_TRUE(
      parseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", s));
  // Without MemAvailable the free memory, buffers and cache are added up: 100 + 50 + 250 = 400.
  EXPECT_EQ(s.availPhys, 400ull * 1024);
  EXPECT_EQ(s.totalSwap, 0u);
  EXPECT_EQ(s.availPageFile, s.availPhys);

  MemoryStatus broken;
  EXPECT_FALSE(parseMemInfo("garbage\n", broken));
  // A total of zero is refused like garbage, as no load can be worked out from it.
  EXPECT_FALSE(parseMemInfo("MemTotal: 0 kB\n", broken));
}

TEST(MemoryStatus, ReadsGivenFilesAndTheProcessAddressSpace) {
  QTemporaryDir dir;
  const QString meminfo = writeFile(dir, "meminfo", "MemTotal: 2048 kB\nMemAvailable: 1024 kB\n");
  const QString status = writeFile(dir, "status", "Name: x\nVmSize:     4096 kB\n");
  const MemoryStatus s = readMemoryStatus({meminfo, status});
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.memoryLoad, 50);
  EXPECT_GT(s.totalVirtual, 4096ull * 1024);
  // The part of the address space in use is VmSize, so total less available must give back exactly
  // the 4096 kB written above.
  EXPECT_EQ(s.totalVirtual - s.availVirtual, 4096ull * 1024);

  // When the files cannot be read, the result is marked by valid being false and the figures stay
  // zero; no error is raised.
  const MemoryStatus none = readMemoryStatus({dir.path() + "/no", dir.path() + "/no"});
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(none.totalPhys, 0u);

  const MemoryStatus real = readMemoryStatus();
  EXPECT_TRUE(real.valid);
  EXPECT_GT(real.totalPhys, 0u);
  EXPECT_LE(real.availPhys, real.totalPhys);
}

// The line without an equals sign is passed over, and single quotes, double quotes and no quotes
// at all lead to the same kind of value.
TEST(OsRelease, ParsesQuotedValuesAndSkipsComments) {
  const OsRelease r = parseOsRelease(
      "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian GNU/Linux'\n"
      "VERSION_ID=\"12\"\nID=debian\nBROKEN LINE\nHOME_URL=\"https://example.invalid/\"\n"
      "VARIANT=\"say \\\"hi\\\"\"\n");
  EXPECT_EQ(r.prettyName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(r.name, "Debian GNU/Linux");
  EXPECT_EQ(r.versionId, "12");
  EXPECT_EQ(r.id, "debian");

  // Within double quotes a backslash before a quote keeps that quote as part of the value instead
  // of ending it.
  const OsRelease escaped = parseOsRelease("PRETTY_NAME=\"A \\\"quoted\\\" name\"\n");
  EXPECT_EQ(escaped.prettyName, "A \"quoted\" name");
}

TEST(OsRelease, MissingFileGivesEmptyFields) {
  QTemporaryDir dir;
  const OsRelease r = readOsRelease(dir.path() + "/os-release");
  EXPECT_TRUE(r.name.isEmpty());
  EXPECT_TRUE(r.prettyName.isEmpty());
  const QString path = writeFile(dir, "os-release", "NAME=Tiny\nVERSION_ID=1.2\n");
  EXPECT_EQ(readOsRelease(path).name, "Tiny");
}

TEST(OsRelease, KernelReleaseNumbers) {
  struct Case {
    const char* release;
    int major, minor, patch;
  };
  // Reading stops at the first part that is not a number, so the 1607 in the second case is
  // ignored; parts that are absent become 0 and a fourth number is dropped.
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"6.18.44-fc-v1607", 6, 18, 44},
      {"5.15", 5, 15, 0},
      {"4.19.0+", 4, 19, 0},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"3.10.1.2", 3, 10, 1},
  };
  for (const Case& c : cases) {
    const KernelVersionNumbers n = parseKernelRelease(QString::fromLatin1(c.release));
    EXPECT_EQ(n.major, c.major) << c.release;
    EXPECT_EQ(n.minor, c.minor) << c.release;
    EXPECT_EQ(n.patch, c.patch) << c.release;
  }
  const KernelInfo k = readKernelInfo();
  EXPECT_EQ(k.sysname, "Linux");
  EXPECT_FALSE(k.release.isEmpty());
}

}  // namespace
}  // namespace tarvo
