/*
 * Drives SoundServer against four kinds of server: an address where nothing listens, a socket that
 * stays silent, the shared test server and a private one. Volumes and mute states are held against
 * what pactl reports from the same server, so a wrong write cannot hide behind an equally wrong
 * read. On the shared server the tests only look things up or make calls that must be refused;
 * accepted writes go to a PrivateSoundServer, which the last test then stops. Tests that need a
 * real server are skipped unless TARVO_TEST_PULSE is 1.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "platform/mixer/PrivateSoundServer.h"
#include "platform/mixer/SoundServer.h"

namespace tarvo {
namespace {

// The result points into the given vector, so it is valid only until that vector changes; null
// means no port has the name.
const SoundPort* find(const std::vector<SoundPort>& ports, const QString& name) {
  auto it =
      std::find_if(ports.begin(), ports.end(), [&](const SoundPort& p) { return p.name == name; });
  return it == ports.end() ? nullptr : &*it;
}

// The raw per-channel volumes pactl reports ("front-left: 32768 / 50% / ...").
std::vector<uint32_t> pactlVolumes(const QString& out) {
  std::vector<uint32_t> v;
  // Only a number between a colon and a slash counts. In "Volume: front-left: 32768 / 50%" the
  // first colon is followed by a word and the 50 by a percent sign, so 32768 alone is captured.
  static const QRegularExpression re(QStringLiteral(":\\s*(\\d+)\\s*/"));
  for (auto it = re.globalMatch(out); it.hasNext();) v.push_back(it.next().captured(1).toUInt());
  return v;
}

TEST(SoundServer, NoServerIsReportedAndEveryCallFailsCleanly) {
  SoundServer server(QStringLiteral("unix:/nonexistent-tarvo-folder/native"));
  EXPECT_FALSE(server.connect());
  EXPECT_FALSE(server.isConnected());
  EXPECT_TRUE(server.errorText().startsWith(QStringLiteral("No sound server")))
      << server.errorText().toStdString();
  // The list starts with one entry so that the check for emptiness proves a failed call clears it.
  std::vector<SoundPort> ports{SoundPort{}};
  EXPECT_EQ(server.listSinks(ports), SoundServerStatus::NoServer);
  EXPECT_TRUE(ports.empty());
  EXPECT_EQ(server.listSources(ports), SoundServerStatus::NoServer);
  SoundPort port;
  EXPECT_EQ(server.sink(QStringLiteral("pfl"), port), SoundServerStatus::NoServer);
  EXPECT_EQ(server.setSinkVolume(QStringLiteral("pfl"), {SoundServer::kNormVolume}),
            SoundServerStatus::NoServer);
  EXPECT_EQ(server.setSourceMute(QStringLiteral("mic"), true), SoundServerStatus::NoServer);
  EXPECT_TRUE(server.serverVersion().isEmpty());
}

TEST(SoundServer, AServerThatNeverAnswersEndsInTheTimeLimit) {
  // Something listens on the socket but never speaks the protocol.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray path = dir.filePath(QStringLiteral("native")).toUtf8();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, so a zero byte remains after the path: the structure is zeroed above and memcpy
  // copies no terminator.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The kernel completes connections from the backlog without an accept, so the client gets
  // through and then waits for a reply that is never sent.
  ASSERT_EQ(::listen(fd, 4), 0);
  SoundServer server(QStringLiteral("unix:") + dir.filePath(QStringLiteral("native")), 300);
  EXPECT_FALSE(server.connect());
  EXPECT_TRUE(server.errorText().contains(QStringLiteral("time limit")))
      << server.errorText().toStdString();
  std::vector<SoundPort> ports;
  EXPECT_EQ(server.listSinks(ports), SoundServerStatus::NoServer);
  ::close(fd);
}

TEST(SoundServer, ListsTheTestServersSinksAndTheirMonitors) {
  if (!test::testSoundServerRunning()) GTEST_SKIP() << "no test sound server";
  SoundServer server;
  ASSERT_TRUE(server.connect()) << server.errorText().toStdString();
  EXPECT_FALSE(server.serverVersion().isEmpty());

  std::vector<SoundPort> sinks;
  ASSERT_EQ(server.listSinks(sinks), SoundServerStatus::Ok);
  for (const auto& [name, description] : {std::pair{"main", "Main"}, std::pair{"pfl", "PFL"}}) {
    const SoundPort* s = find(sinks, QLatin1String(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->description, QLatin1String(description));
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->volumes.size(), 2u);
    // A sink leaves monitorOf empty; for the source pfl.monitor below it names the sink being
    // monitored.
    EXPECT_TRUE(s->monitorOf.isEmpty());
  }

  std::vector<SoundPort> sources;
  ASSERT_EQ(server.listSources(sources), SoundServerStatus::Ok);
  const SoundPort* monitor = find(sources, QStringLiteral("pfl.monitor"));
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->monitorOf, QStringLiteral("pfl"));

  // Read-only on the shared server: lookups and refusals.
  SoundPort pfl;
  ASSERT_EQ(server.sink(QStringLiteral("pfl"), pfl), SoundServerStatus::Ok);
  // The expected volumes are asked of pactl at run time, so the test holds at whatever level the
  // shared server stands.
  EXPECT_EQ(pfl.volumes, pactlVolumes(test::pactl({"get-sink-volume", "pfl"})));
  SoundPort none;
  EXPECT_EQ(server.sink(QStringLiteral("no-such-sink"), none), SoundServerStatus::NotFound);
  EXPECT_EQ(server.setSinkVolume(QStringLiteral("no-such-sink"), {SoundServer::kNormVolume}),
            SoundServerStatus::NotFound);
  // The sink has two channels, so three values fit neither the channel count nor the form with one
  // value for all, and an empty list sets nothing. Both must be refused, which leaves the shared
  // volume alone.
  EXPECT_EQ(server.setSinkVolume(QStringLiteral("pfl"), {1, 2, 3}), SoundServerStatus::Invalid);
  EXPECT_EQ(server.setSinkVolume(QStringLiteral("pfl"), {}), SoundServerStatus::Invalid);
}

TEST(SoundServer, WritesVolumesAndMuteAndNoticesTheServerGoingAway) {
  if (!test::testSoundServerRunning()) GTEST_SKIP() << "no test sound server";
  test::PrivateSoundServer pulse({{QStringLiteral("alpha"), QStringLiteral("Alpha")}});
  ASSERT_TRUE(pulse.started());
  SoundServer server(pulse.address());
  ASSERT_TRUE(server.connect()) << server.errorText().toStdString();

  const QString alpha = QStringLiteral("alpha");
  // The two channels get different values, 16384 (25%) and 49152 (75%), so swapped or averaged
  // channels would show.
  ASSERT_EQ(server.setSinkVolume(alpha, {0x4000, 0xC000}), SoundServerStatus::Ok);
  EXPECT_EQ(pactlVolumes(pulse.pactl({"get-sink-volume", "alpha"})),
            (std::vector<uint32_t>{0x4000, 0xC000}));
  SoundPort port;
  ASSERT_EQ(server.sink(alpha, port), SoundServerStatus::Ok);
  EXPECT_EQ(port.volumes, (std::vector<uint32_t>{0x4000, 0xC000}));

  // One value sets every channel.
  ASSERT_EQ(server.setSinkVolume(alpha, {SoundServer::kNormVolume}), SoundServerStatus::Ok);
  EXPECT_EQ(pactlVolumes(pulse.pactl({"get-sink-volume", "alpha"})),
            (std::vector<uint32_t>{0x10000, 0x10000}));

  ASSERT_EQ(server.setSinkMute(alpha, true), SoundServerStatus::Ok);
  EXPECT_TRUE(pulse.pactl({"get-sink-mute", "alpha"}).contains(QStringLiteral("yes")));
  ASSERT_EQ(server.sink(alpha, port), SoundServerStatus::Ok);
  EXPECT_TRUE(port.mute);
  ASSERT_EQ(server.setSinkMute(alpha, false), SoundServerStatus::Ok);
  EXPECT_TRUE(pulse.pactl({"get-sink-mute", "alpha"}).contains(QStringLiteral("no")));

  const QString monitor = QStringLiteral("alpha.monitor");
  // A monitor source has a volume and mute of its own, apart from those of its sink.
  ASSERT_EQ(server.setSourceVolume(monitor, {0x2000, 0x3000}), SoundServerStatus::Ok);
  EXPECT_EQ(pactlVolumes(pulse.pactl({"get-source-volume", "alpha.monitor"})),
            (std::vector<uint32_t>{0x2000, 0x3000}));
  ASSERT_EQ(server.setSourceMute(monitor, true), SoundServerStatus::Ok);
  ASSERT_EQ(server.source(monitor, port), SoundServerStatus::Ok);
  EXPECT_TRUE(port.mute);

  // stop() waits for the process to end, so the next call meets a lost connection. That call must
  // return NoServer and also clear the connected state.
  pulse.stop();
  EXPECT_EQ(server.sink(alpha, port), SoundServerStatus::NoServer);
  EXPECT_FALSE(server.isConnected());
}

}  // namespace
}  // namespace tarvo
