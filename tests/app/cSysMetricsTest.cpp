// cSysMetrics: members map to their metrics, convert to twips, and refuse on systems that lack
// them.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <map>

#include "app/cSysMetrics.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

// Checks cSysMetrics against made-up operating systems and a scripted metric table, so results
// don't depend on the machine; the first test instead compares it with the real primary screen
// through Qt. A test builds an OSVersionRecord with rec, which decides what members are supported,
// and passes it with the source of a FakeMetrics to the constructor. Member calls then reach the
// fake, whose answers reveal which metric was asked for and whose counter shows whether it was
// asked at all. Refused calls go through expectNotSupported.
OSVersionRecord rec(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                    std::uint32_t build, QString csd = {}) {
  OSVersionRecord r;
  r.platformId = platform;
  r.majorVersion = major;
  r.minorVersion = minor;
  r.buildNumber = build;
  r.csdVersion = std::move(csd);
  return r;
}

// The records differ in what the tests expect to be refused: kNT4 lacks the virtual screen
// members, k98 has those but not IMMEnabled, and k95 lacks even the mouse wheel. The service pack
// text of kNT4 matters too, as the terminal services test depends on it.
const OSVersionRecord kXP = rec(2, 5, 1, 2600);
const OSVersionRecord kNT4 = rec(2, 4, 0, 1381, QStringLiteral("Service Pack 6a"));
const OSVersionRecord k98 = rec(1, 4, 10, 1998);
const OSVersionRecord k95 = rec(1, 4, 0, 950);

// Answers each metric with its own number (or a set value) and counts the queries.
struct FakeMetrics {
  // Overrides by metric. A metric without an entry answers with its own number, so an expected
  // value of 45 means that metric 45 was queried.
  std::map<SystemMetric, int> values;
  int queries = 0;
  // The returned function captures this, so the fake must outlive the cSysMetrics that uses it and
  // must stay at the same address. Objects built from one fake share its counter.
  cSysMetrics::MetricSource source() {
    return [this](SystemMetric m) {
      ++queries;
      auto it = values.find(m);
      return it != values.end() ? it->second : static_cast<int>(m);
    };
  }
};

// Passes when the call throws a VbError with exactly this number, source and text. A call that
// returns normally is recorded as a failure without ending the test; an exception of another type
// isn't caught here.
void expectNotSupported(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no error raised";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), 29001);
    EXPECT_EQ(e.source(), "TARVO 2007.System Metrics Class");
    EXPECT_EQ(e.description(), "This functionality is not supported by the Operating System.");
  }
}

TEST(cSysMetrics, VirtualScreenAndScreenComeFromTheScreenInPixelsOrTwips) {
  cSysMetrics m;  // the running system: Linux counts as the current supported class
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect v = screen->virtualGeometry();
  EXPECT_EQ(m.VirtualScreenSize(0), v.x());
  EXPECT_EQ(m.VirtualScreenSize(1), v.y());
  EXPECT_EQ(m.VirtualScreenSize(2), v.width());
  EXPECT_EQ(m.VirtualScreenSize(3), v.height());
  EXPECT_EQ(m.ScreenWidth(), screen->geometry().width());
  EXPECT_EQ(m.ScreenHeight(), screen->geometry().height());
  EXPECT_GE(m.MonitorsCount(), 1);

  // Twips are 15 per pixel, so a width of 1920 reads as 28800. Going back to 0 afterwards shows
  // that the unit applies at each read and can be changed on a live object.
  m.ReturnUnits(1);
  EXPECT_EQ(m.VirtualScreenSize(2), v.width() * 15);
  EXPECT_EQ(m.ScreenHeight(), screen->geometry().height() * 15);
  m.ReturnUnits(0);
  EXPECT_EQ(m.VirtualScreenSize(2), v.width());
}

TEST(cSysMetrics, IndexedMembersMapToTheirMetrics) {
  FakeMetrics fake;
  cSysMetrics m(kXP, fake.source());
  // In these tables the position is the member's index and the value is the metric number:
  // BorderSize(2) has to query metric 45.
  const std::vector<int> border = {5, 6, 45, 46, 7, 8, 32, 33};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.BorderSize(i).toInt(), border[i]) << i;
  const std::vector<int> icon = {11, 12, 38, 39, 13, 14, 49, 50};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.IconSize(i), icon[i]) << i;
  const std::vector<int> nonClient = {71, 72, 15, 54, 55, 4, 30, 31, 51, 52, 53};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.NonClientSize(i), nonClient[i]) << i;
  const std::vector<int> rect = {36, 37, 68, 69};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.RectSize(i), rect[i]) << i;
  const std::vector<int> scroll = {21, 3, 2, 20, 10, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.ScrollBarSize(i), scroll[i]) << i;
  const std::vector<int> virt = {76, 77, 78, 79};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.VirtualScreenSize(i), virt[i]) << i;
  const std::vector<int> window = {16, 17, 28, 29, 34, 35, 59, 60, 61, 62, 57, 58, 47, 48};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(m.WindowSize(i), window[i]) << i;
  EXPECT_EQ(m.KanjiWindowHeight(), 18);
  EXPECT_EQ(m.MouseButtons(), 43);
  EXPECT_EQ(m.BootMode(), 67);
  EXPECT_EQ(m.MonitorsCount(), 80);
}

TEST(cSysMetrics, IndexOutsideTheRangeGivesZeroOrEmpty) {
  FakeMetrics fake;
  cSysMetrics m(kXP, fake.source());
  EXPECT_EQ(m.IconSize(8), 0);
  EXPECT_EQ(m.IconSize(-1), 0);
  EXPECT_EQ(m.NonClientSize(11), 0);
  EXPECT_EQ(m.RectSize(4), 0);
  EXPECT_EQ(m.ScrollBarSize(6), 0);
  EXPECT_EQ(m.VirtualScreenSize(4), 0);
  EXPECT_EQ(m.WindowSize(14), 0);
  // BorderSize returns a QVariant, so in pixels a bad index gives an invalid variant rather than
  // 0. In twips the same index gives a valid double 0.0.
  EXPECT_FALSE(m.BorderSize(8).isValid());
  EXPECT_EQ(fake.queries, 0);
  m.ReturnUnits(-3);  // any non-zero value means twips
  const QVariant twips = m.BorderSize(8);
  EXPECT_EQ(twips.typeId(), QMetaType::Double);
  EXPECT_EQ(twips.toDouble(), 0.0);
}

TEST(cSysMetrics, TwipsMultiplyEverySizedMember) {
  FakeMetrics fake;
  fake.values[SystemMetric::CxEdge] = 2;
  // A virtual screen can start left of the primary one, so the sign has to survive the conversion:
  // -1024 becomes -15360.
  fake.values[SystemMetric::XVirtualScreen] = -1024;
  cSysMetrics m(kXP, fake.source());
  m.ReturnUnits(1);
  const QVariant border = m.BorderSize(2);
  EXPECT_EQ(border.typeId(), QMetaType::Double);
  EXPECT_EQ(border.toDouble(), 30.0);
  EXPECT_EQ(m.VirtualScreenSize(0), -1024 * 15);
  EXPECT_EQ(m.WindowSize(13), 48 * 15);
  EXPECT_EQ(m.ScrollBarSize(4), 10 * 15);
  EXPECT_EQ(m.KanjiWindowHeight(), 18 * 15);
  // Counts and flags are not sizes.
  EXPECT_EQ(m.MouseButtons(), 43);
}

TEST(cSysMetrics, ArrangementAndNetworkRules) {
  struct Case {
    int arrange, start, direction;
  };
  // The value packs two answers. Direction is the 4 bit; start is the low two bits if either is
  // set, otherwise the 8 bit. So 12 (8 + 4) gives start 8 and direction 4, while 9 (8 + 1) gives
  // start 1 and direction 0.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0},  {3, 3, 0},  {4, 0, 4},
                        {8, 8, 0}, {9, 1, 0}, {10, 2, 0}, {15, 3, 4}, {12, 8, 4}};
  for (const Case& c : cases) {
    FakeMetrics fake;
    fake.values[SystemMetric::Arrange] = c.arrange;
    cSysMetrics m(kXP, fake.source());
    EXPECT_EQ(m.ArrangementStart(), c.start) << c.arrange;
    EXPECT_EQ(m.ArrangementDirection(), c.direction) << c.arrange;
  }
  // Odd positive values mean a network is present. The -1 case has its lowest bit set yet must
  // read as absent, so a plain bit test would not satisfy this table.
  for (auto [value, present] : std::vector<std::pair<int, bool>>{
           {0, false}, {1, true}, {2, false}, {3, true}, {-1, false}}) {
    FakeMetrics fake;
    fake.values[SystemMetric::Network] = value;
    EXPECT_EQ(cSysMetrics(kXP, fake.source()).NetworkPresent(), present) << value;
  }
}

TEST(cSysMetrics, MembersTheSystemLacksRaise29001WithoutQuerying) {
  FakeMetrics fake;
  cSysMetrics nt4(kNT4, fake.source());
  expectNotSupported([&] { nt4.VirtualScreenSize(2); });
  expectNotSupported([&] { nt4.MonitorsCount(); });
  expectNotSupported([&] { nt4.SameColorFormat(); });
  expectNotSupported([&] { nt4.IMMEnabled(); });
  // Must come before the mouse wheel call below, which is supported and does query the shared
  // fake.
  EXPECT_EQ(fake.queries, 0);
  EXPECT_TRUE(nt4.MouseWheelPresent());  // NT 4 has it

  cSysMetrics win98(k98, fake.source());
  EXPECT_EQ(win98.VirtualScreenSize(3), 79);
  EXPECT_TRUE(win98.SameColorFormat());
  expectNotSupported([&] { win98.IMMEnabled(); });

  cSysMetrics win95(k95, fake.source());
  expectNotSupported([&] { win95.MouseWheelPresent(); });
  expectNotSupported([&] { win95.TerminalServicesClientSession(); });
}

TEST(cSysMetrics, TerminalServicesNeedsServicePack4OnNT4) {
  FakeMetrics fake;
  fake.values[SystemMetric::RemoteSession] = 1;
  EXPECT_TRUE(cSysMetrics(kNT4, fake.source()).TerminalServicesClientSession());
  EXPECT_EQ(fake.queries, 1);
  // Same version and build as kNT4, so the refusal can come only from the service pack text. The
  // count staying at 1 shows it happens before any query.
  cSysMetrics sp3(rec(2, 4, 0, 1381, QStringLiteral("Service Pack 3")), fake.source());
  expectNotSupported([&] { sp3.TerminalServicesClientSession(); });
  EXPECT_EQ(fake.queries, 1);
  // kXP has an empty service pack text and still succeeds: the minimum applies to NT 4, not to
  // later systems.
  EXPECT_TRUE(cSysMetrics(kXP, fake.source()).TerminalServicesClientSession());

  EXPECT_EQ(cSysMetrics::servicePackNumber("Service Pack 6a"), 6);
  EXPECT_EQ(cSysMetrics::servicePackNumber("SERVICE PACK 4"), 4);
  // Digits are joined across the gap, giving 12 rather than 1 or 2. Text without digits gives 0.
  EXPECT_EQ(cSysMetrics::servicePackNumber("service pack 1 2"), 12);
  EXPECT_EQ(cSysMetrics::servicePackNumber(""), 0);
  EXPECT_EQ(cSysMetrics::servicePackNumber("Beta"), 0);
}

}  // namespace
}  // namespace tarvo
