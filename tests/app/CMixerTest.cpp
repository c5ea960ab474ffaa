/*
 * Checks the mixer wrapper in three stages: the plain helper functions, then the device list and
 * index checks with no sound server, then real reads and writes on a PulseAudio server. A caller
 * goes from Create to a device, a line, a control and a channel, and the value calls act on
 * whatever is selected at that moment. The server stages compare the mixer's answers with what
 * pactl reports, converted between the two volume scales. What is written to the shared server is
 * put back, while removing a sink or stopping the server is done on a private one.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <optional>

#include "MixerEnvironment.h"
#include "app/CMixer.h"
#include "app/mMixer.h"
#include "platform/audio/DeviceList.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

using namespace mixerapi;

// Runs `f` and returns the VbError it raised (fails the test when it raised none).
VbError raised(const std::function<void()>& f) {
  // Only VbError is caught here; another exception type passes through to the test framework.
  try {
    f();
  } catch (const VbError& e) {
    return e;
  }
  // ADD_FAILURE records the failure and carries on, which a function that returns a value needs:
  // the fatal FAIL() works only in functions returning void.
  ADD_FAILURE() << "no error raised";
  return VbError(0, {}, {});
}

void expectError(const std::function<void()>& f, int number, const QString& source,
                 const QString& description) {
  // The action runs once and all three parts are checked on the same error. Source and description
  // are compared exactly, including spacing and letter case.
  const VbError e = raised(f);
  EXPECT_EQ(e.number(), number);
  EXPECT_EQ(e.source(), source);
  EXPECT_EQ(e.description(), description);
}

// ---- mMixer -------------------------------------------------------------------------------------

TEST(mMixer, ErrorTexts) {
  // Besides the known codes, the table tries numbers just outside the known ones: 21 after 20, and
  // 1023 and 1027 on either side of 1024 to 1026. These and -1 must give the general text.
  const std::vector<std::pair<int, const char*>> cases{
      {0, "no error"},
      {1, "unspecified error"},
      {2, "device ID out of range"},
      {6, "no device driver present"},
      {8, "function isn't supported"},
      {11, "invalid parameter passed"},
      {20, "driver does not call DriverCallback"},
      {1024, "invalid line"},
      {1025, "invalid control"},
      {1026, "invalid value"},
      {21, "unknown error"},
      {-1, "unknown error"},
      {1023, "unknown error"},
      {1027, "unknown error"},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(GetMixerErrorText(code), QLatin1String(text)) << code;
}

TEST(mMixer, WordAndByteHelpers) {
  // The low word 0x8765 is 34661, and 34661 - 65536 = -30875.
  EXPECT_EQ(LoWord(0x12348765), -30875);  // bit 15 set: negative
  EXPECT_EQ(LoWord(0x7FFF0203), 0x0203);
  EXPECT_EQ(LoByte(0x0203), 3);
  EXPECT_EQ(LoByte(-1), 255);
  EXPECT_EQ(HiByte(0x0203), 2);
  // LoWord gives -255 here. The shift of a negative number keeps its sign bits, so HiByte has to
  // mask the result to return 255 and not -1.
  EXPECT_EQ(HiByte(LoWord(0x0000FF01)), 255);  // from a negative word
  // Only bits 8 to 15 count; the upper word 0x1234 is ignored.
  EXPECT_EQ(HiByte(0x12345678), 0x56);
}

TEST(CMixer, ControlValueKinds) {
  // The kind can't be told from the constant's name: BUTTON and SIGNEDMETER fall in 3, although
  // BOOLEANMETER is 0 and PEAKMETER is 2. Check this table before regrouping any type.
  const std::vector<std::pair<uint32_t, int>> cases{
      {MIXERCONTROL_CONTROLTYPE_MUTE, 0},       {MIXERCONTROL_CONTROLTYPE_BOOLEANMETER, 0},
      {MIXERCONTROL_CONTROLTYPE_STEREOENH, 0},  {0x20010006, 0},
      {MIXERCONTROL_CONTROLTYPE_VOLUME, 1},     {MIXERCONTROL_CONTROLTYPE_MILLITIME, 1},
      {MIXERCONTROL_CONTROLTYPE_PERCENT, 1},    {MIXERCONTROL_CONTROLTYPE_PEAKMETER, 2},
      {MIXERCONTROL_CONTROLTYPE_PAN, 2},        {MIXERCONTROL_CONTROLTYPE_DECIBELS, 2},
      {MIXERCONTROL_CONTROLTYPE_CUSTOM, 3},     {MIXERCONTROL_CONTROLTYPE_SIGNEDMETER, 3},
      {MIXERCONTROL_CONTROLTYPE_BASS_BOOST, 3}, {MIXERCONTROL_CONTROLTYPE_MUX, 3},
      {MIXERCONTROL_CONTROLTYPE_BUTTON, 3},     {MIXERCONTROL_CONTROLTYPE_MIXER, 3},
  };
  for (const auto& [type, kind] : cases)
    EXPECT_EQ(CMixer::GetControlValueKind(type), kind) << std::hex << type;
}

// ---- Device list and range checks (no sound server) -------------------------------------------

TEST(CMixer, NoDeviceOpensNothingAndRefusesEveryIndex) {
  MixerEnvironment env(kNoServer, QStringList{});
  CMixer mixer;
  EXPECT_EQ(mixer.Create(0), 0);
  EXPECT_EQ(mixer.numMixerDevs(), 0);
  // 380 is Visual Basic's "Invalid property value". With no devices even index 0 is out of range.
  expectError([&] { mixer.MixerID(0); }, 380, QStringLiteral("CMixer:MixerID[LET]"),
              QStringLiteral("There are only 0mixers on this system."));
  // Nothing was read: device members have no entry to read.
  EXPECT_EQ(raised([&] { (void)mixer.MixerName(); }).number(), 9);
  // 9 is Visual Basic's "Subscript out of range", unlike the 380 that a refused index raises.
  EXPECT_EQ(raised([&] { (void)mixer.DstLineName(true); }).number(), 9);
}

TEST(CMixer, DevicesListWithoutServerAndRefuseLines) {
  MixerEnvironment env(kNoServer, QStringList{"Main", "PFL"});
  CMixer mixer;
  ASSERT_EQ(mixer.Create(0), 2);
  EXPECT_EQ(mixer.numMixerDevs(), 2);
  EXPECT_EQ(mixer.MixerName(), QStringLiteral("Main"));
  mixer.MixerID(1);
  EXPECT_EQ(mixer.MixerID(), 1);
  EXPECT_EQ(mixer.MixerName(), QStringLiteral("PFL"));
  EXPECT_NE(mixer.hMixer(), 0);
  mixer.MixerID(0);
  // Device 0 is selected again just to read its handle, because hMixer answers for the current
  // device. Device 1 is then chosen once more, and the loop below relies on that selection.
  const int32_t firstHandle = mixer.hMixer();
  mixer.MixerID(1);
  EXPECT_NE(mixer.hMixer(), firstHandle);

  // 2 is the first index past the end of a two-device list. A refused index must leave the earlier
  // selection, 1, in place.
  for (int bad : {2, -1, 1000}) {
    expectError([&] { mixer.MixerID(bad); }, 380, QStringLiteral("CMixer:MixerID[LET]"),
                QStringLiteral("There are only 2mixers on this system."));
    EXPECT_EQ(mixer.MixerID(), 1);
  }

  // No server: the devices have no lines, and every line, control and channel is refused.
  EXPECT_EQ(mixer.numDestinations(), 0);
  EXPECT_EQ(mixer.DstLineID(), 0);
  EXPECT_EQ(mixer.DstLineName(true), QString());
  EXPECT_EQ(mixer.numDstLineChannels(), 0);
  EXPECT_EQ(mixer.MixerVerMajor(), 0);
  expectError([&] { mixer.DstLineID(0); }, 380, QStringLiteral("CMixer:DstLineID[LET]"),
              QStringLiteral("There are only 0 destination lines on this mixer."));
  // The brackets hold the name of the current destination line, which is empty here. On a device
  // with a line the same text reads "( PFL )".
  expectError([&] { mixer.SrcLineID(0); }, 380, QStringLiteral("CMixer:SrcLineID[LET]"),
              QStringLiteral("There are only 0 source lines associated with the current "
                             "destination line (  )"));
  expectError([&] { mixer.DstControlID(0); }, 380, QStringLiteral("CMixer:DstcontrolID[LET]"),
              QStringLiteral("There are only 0 controls  on this line."));
  expectError([&] { mixer.SrcControlID(0); }, 380, QStringLiteral("CMixer:SrccontrolID[LET]"),
              QStringLiteral("There are only 0 controls  on this line."));
  expectError([&] { mixer.DstChannelID(0); }, 380, QStringLiteral("CMixer:DstChannelID[LET]"),
              QStringLiteral("There are only 0 channels  on this line."));
  expectError([&] { mixer.SrcChannelID(0); }, 380, QStringLiteral("CMixer:SrcChannelID[LET]"),
              QStringLiteral("There are only 0 channels  on this line."));
  // No control was ever read.
  EXPECT_EQ(raised([&] { (void)mixer.DstChannelValue(); }).number(), 9);
  EXPECT_EQ(raised([&] { (void)mixer.DstControlType(); }).number(), 9);
  EXPECT_EQ(raised([&] { (void)mixer.SrcChannelValue(); }).number(), 9);
  // The channel count answers 0 where the value and type calls above raise error 9.
  EXPECT_EQ(mixer.numDstControlChannels(), 0);
}

TEST(CMixer, CreateAgainStartsOverWithTheCurrentList) {
  QStringList names{"One", "Two", "Three"};
  MixerEnvironment env(kNoServer, std::nullopt);
  // The provider holds a reference to names, so each later change to the list is what the next
  // Create sees.
  setMixerDeviceNameProvider([&] { return names; });
  CMixer mixer;
  ASSERT_EQ(mixer.Create(0), 3);
  // Index 2 will not exist in the shorter list, so Create has to put the selection back to 0.
  // Keeping it would leave the mixer pointing past the end.
  mixer.MixerID(2);
  names = QStringList{"Only"};
  EXPECT_EQ(mixer.Create(0), 1);
  EXPECT_EQ(mixer.MixerID(), 0);
  EXPECT_EQ(mixer.MixerName(), QStringLiteral("Only"));
  expectError([&] { mixer.MixerID(1); }, 380, QStringLiteral("CMixer:MixerID[LET]"),
              QStringLiteral("There are only 1mixers on this system."));
  names.clear();
  EXPECT_EQ(mixer.Create(0), 0);
  EXPECT_EQ(mixer.numMixerDevs(), 0);
}

TEST(CMixer, LongDeviceNamesStayWhole) {
  // The console opens the PFL device by the name the mixer list gave, so it is never cut.
  const QString longName = QStringLiteral("HDA Intel PCH Digital Stereo (HDMI 2) Output Device");
  // The name has 51 characters, more than the 31 that fit in the name field of the Windows mixer
  // structures.
  MixerEnvironment env(kNoServer, QStringList{longName});
  CMixer mixer;
  ASSERT_EQ(mixer.Create(0), 1);
  EXPECT_EQ(mixer.MixerName(), longName);
}

// ---- End to end on the test sound server -------------------------------------------------------

std::vector<int32_t> pactlVolumes(const QString& out) {
  std::vector<int32_t> v;
  // Takes the raw number between a colon and a slash, as in "front-left: 32768 / 50% / -18.06 dB".
  // The percentage and the decibels don't match, so there is one entry per channel, in channel
  // order.
  static const QRegularExpression re(QStringLiteral(":\\s*(\\d+)\\s*/"));
  for (auto it = re.globalMatch(out); it.hasNext();) v.push_back(it.next().captured(1).toInt());
  return v;
}

int32_t toMixer(int32_t server) {
  // Converts the server's scale, where 65536 is full volume, to the mixer's 0 to 65535, rounding
  // to the nearest step: 65536 gives 65535 and 32769 gives 32768. Louder server volumes are capped
  // at 65535. The product is taken in 64 bits because 65536 * 65535 does not fit in 32.
  return static_cast<int32_t>(std::min<int64_t>(65535, (server * int64_t{65535} + 32768) / 65536));
}

TEST(CMixer, TestServerDevicesReadAndWriteTheSinkVolume) {
  if (!test::testSoundServerRunning()) GTEST_SKIP() << "no test sound server";
  // The engine's own list when it offers the two sinks, else the same names by hand.
  QStringList engine = outputDeviceNames();
  // Both sinks must be in the engine's list; if one is missing, the whole list is replaced by the
  // two names.
  const bool useEngine =
      engine.contains(QStringLiteral("Main")) && engine.contains(QStringLiteral("PFL"));
  MixerEnvironment env(
      {}, useEngine ? std::nullopt : std::optional<QStringList>(QStringList{"Main", "PFL"}));
  CMixer mixer;
  const int32_t n = mixer.Create(0);
  ASSERT_GE(n, 2);
  int pfl = -1;
  int main = -1;
  // The order of the devices is not fixed, so both are found by name. MixerName describes the
  // selected device, hence the selection on each pass.
  for (int i = 0; i < n; ++i) {
    mixer.MixerID(i);
    if (mixer.MixerName() == QLatin1String("PFL")) pfl = i;
    if (mixer.MixerName() == QLatin1String("Main")) main = i;
  }
  // Stops the test if a name was not found, since -1 would be refused as an index later on.
  ASSERT_GE(pfl, 0);
  ASSERT_GE(main, 0);

  // Cuts out the rest of the "Server Version: " line. A version 16.1 would then give 16 as major
  // and 1 as minor.
  const QString version = test::pactl({"info"})
                              .section(QStringLiteral("Server Version: "), 1)
                              .section(QLatin1Char('\n'), 0, 0);
  mixer.MixerID(pfl);
  EXPECT_EQ(mixer.MixerVerMajor(), version.section(QLatin1Char('.'), 0, 0).toInt());
  EXPECT_EQ(mixer.MixerVerMinor(), version.section(QLatin1Char('.'), 1, 1).toInt());
  ASSERT_EQ(mixer.numDestinations(), 1);
  mixer.DstLineID(0);
  EXPECT_EQ(mixer.DstLineName(true), QStringLiteral("PFL"));
  EXPECT_EQ(mixer.DstLineName(false), QStringLiteral("PFL"));
  EXPECT_EQ(mixer.numDstLineChannels(), 2);
  // Control 0 is the volume and control 1 the mute switch, as the checks below show.
  EXPECT_EQ(mixer.numDstLineControls(), 2);
  EXPECT_EQ(mixer.DstLineType(), int32_t(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
  EXPECT_EQ(mixer.DstLineTarget(), int32_t(MIXERLINE_TARGETTYPE_WAVEOUT));
  EXPECT_TRUE(mixer.DstLineActive());
  EXPECT_FALSE(mixer.DstLineDisconnected());
  expectError([&] { mixer.DstLineID(1); }, 380, QStringLiteral("CMixer:DstLineID[LET]"),
              QStringLiteral("There are only 1 destination lines on this mixer."));

  // The volume control: one value per channel, 0 to 65535.
  mixer.DstControlID(0);
  EXPECT_EQ(mixer.DstControlType(), int32_t(MIXERCONTROL_CONTROLTYPE_VOLUME));
  EXPECT_EQ(mixer.DstChannelMinValue(), 0);
  EXPECT_EQ(mixer.DstChannelMaxValue(), 65535);
  EXPECT_EQ(mixer.DstControlName(false), QStringLiteral("Volume"));
  EXPECT_EQ(mixer.numDstControlChannels(), 2);
  // pactl takes the sink's name, "pfl", while the mixer shows its description, "PFL".
  const std::vector<int32_t> before = pactlVolumes(test::pactl({"get-sink-volume", "pfl"}));
  ASSERT_EQ(before.size(), 2u);
  // No channel has been chosen yet, so this reads channel 0.
  EXPECT_EQ(mixer.DstChannelValue(), QVariant(toMixer(before[0])));
  mixer.DstChannelID(1);
  EXPECT_EQ(mixer.DstChannelValue(), QVariant(toMixer(before[1])));
  expectError([&] { mixer.DstChannelID(2); }, 380, QStringLiteral("CMixer:DstChannelID[LET]"),
              QStringLiteral("There are only 2 channels  on this line."));

  // Write the left channel of the shared PFL sink, check it, and put it back at once.
  mixer.DstChannelID(0);
  mixer.DstChannelValue(QVariant(int32_t{32768}));
  // The server's answer is kept in a variable, so that the volume can be put back before anything
  // is compared.
  const std::vector<int32_t> written = pactlVolumes(test::pactl({"get-sink-volume", "pfl"}));
  mixer.DstChannelValue(QVariant(toMixer(before[0])));
  // 32768 on the mixer's scale is about 32768.5 on the server's, which is stored as 32769. The
  // right channel must keep its old volume.
  EXPECT_EQ(written, (std::vector<int32_t>{32769, before[1]}));
  EXPECT_EQ(pactlVolumes(test::pactl({"get-sink-volume", "pfl"})), before);

  // The mute control is uniform: one value for both channels.
  mixer.DstControlID(1);
  EXPECT_EQ(mixer.DstControlType(), int32_t(MIXERCONTROL_CONTROLTYPE_MUTE));
  EXPECT_EQ(mixer.numDstControlChannels(), 1);
  EXPECT_EQ(mixer.DstChannelValue(),
            QVariant(test::pactl({"get-sink-mute", "pfl"}).contains(QStringLiteral("yes"))));

  // The source lines end with the device's own monitor.
  const int32_t sources = mixer.numDstLineConnections();
  // Without at least one source line, sources - 1 would be -1 and be refused as an index.
  ASSERT_GE(sources, 1);
  mixer.SrcLineID(sources - 1);
  EXPECT_EQ(mixer.SrcLineName(true), QStringLiteral("Monitor of PFL"));
  EXPECT_EQ(mixer.SrcLineType(), int32_t(MIXERLINE_COMPONENTTYPE_SRC_ANALOG));
  EXPECT_EQ(mixer.SrcLineTarget(), int32_t(MIXERLINE_TARGETTYPE_WAVEIN));
  EXPECT_EQ(mixer.numSrcLineChannels(), 2);
  mixer.SrcControlID(0);
  EXPECT_EQ(mixer.SrcControlType(), int32_t(MIXERCONTROL_CONTROLTYPE_VOLUME));
  // PulseAudio names a sink's monitor source after the sink, with ".monitor" added.
  const std::vector<int32_t> monitor =
      pactlVolumes(test::pactl({"get-source-volume", "pfl.monitor"}));
  ASSERT_EQ(monitor.size(), 2u);
  EXPECT_EQ(mixer.SrcChannelValue(), QVariant(toMixer(monitor[0])));
  // The index equal to the count is the first one refused.
  expectError([&] { mixer.SrcLineID(sources); }, 380, QStringLiteral("CMixer:SrcLineID[LET]"),
              QStringLiteral("There are only %1 source lines associated with the current "
                             "destination line ( PFL )")
                  .arg(sources));
  expectError([&] { mixer.SrcControlID(2); }, 380, QStringLiteral("CMixer:SrccontrolID[LET]"),
              QStringLiteral("There are only 2 controls  on this line."));
}

// A server of the test's own: writes of every kind, a sink that goes away and a server that
// stops, without touching the shared one.
TEST(CMixer, PrivateServerWritesAndRefusedCalls) {
  // The shared server decides whether this test runs, although the test then works on a server of
  // its own.
  if (!test::testSoundServerRunning()) GTEST_SKIP() << "no test sound server";
  test::PrivateSoundServer pulse({{QStringLiteral("alpha"), QStringLiteral("Alpha")},
                                  {QStringLiteral("beta"), QStringLiteral("Beta")}});
  ASSERT_TRUE(pulse.started());
  // Ghost stands between two real sinks, so Beta has index 2: indexes follow this list and not the
  // server's sinks.
  MixerEnvironment env(pulse.address(), QStringList{"Alpha", "Ghost", "Beta"});
  // Counts the lines of the client list. The pactl process that asks is a client too, so only the
  // difference from an earlier count has meaning.
  auto clients = [&] { return pulse.pactl({"list", "short", "clients"}).count(QLatin1Char('\n')); };
  const int before = clients();
  {
    CMixer mixer;
    ASSERT_EQ(mixer.Create(0), 3);
    EXPECT_EQ(clients(), before + 1);
    ASSERT_EQ(mixer.Create(0), 3);  // the first connection is closed before the second opens
    EXPECT_EQ(clients(), before + 1);

    mixer.MixerID(1);  // a device the server does not know has no lines
    EXPECT_EQ(mixer.MixerName(), QStringLiteral("Ghost"));
    EXPECT_EQ(mixer.numDestinations(), 0);
    expectError([&] { mixer.DstLineID(0); }, 380, QStringLiteral("CMixer:DstLineID[LET]"),
                QStringLiteral("There are only 0 destination lines on this mixer."));

    mixer.MixerID(0);
    mixer.DstLineID(0);
    mixer.DstControlID(0);
    mixer.DstChannelID(0);
    // The two channels get the two ends of the range: 0 stays 0 and 65535 becomes the server's
    // 65536.
    mixer.DstChannelValue(QVariant(int32_t{0}));
    mixer.DstChannelID(1);
    mixer.DstChannelValue(QVariant(int32_t{65535}));
    EXPECT_EQ(pactlVolumes(pulse.pactl({"get-sink-volume", "alpha"})),
              (std::vector<int32_t>{0, 65536}));
    // Rounding halves upwards would give 16385 here.
    mixer.DstChannelValue(QVariant(16384.5));  // rounds half to even
    EXPECT_EQ(mixer.DstChannelValue(), QVariant(int32_t{16384}));
    // -1 and 65536 lie one step outside the range. The number 1026 is the mixer code for "invalid
    // value", and the source names the routine that reads the control, even though this call is a
    // write.
    expectError([&] { mixer.DstChannelValue(QVariant(int32_t{-1})); }, 1026,
                QStringLiteral("CMixer:InitializeDstControls"),
                QStringLiteral("Could not retrieve control info for Alpha\r\nError:invalid value"));
    expectError([&] { mixer.DstChannelValue(QVariant(int32_t{65536})); }, 1026,
                QStringLiteral("CMixer:InitializeDstControls"),
                QStringLiteral("Could not retrieve control info for Alpha\r\nError:invalid value"));

    // Mute is uniform: channel 1 is accepted and reads and writes the one value.
    mixer.DstControlID(1);
    mixer.DstChannelID(1);
    mixer.DstChannelValue(QVariant(true));
    EXPECT_TRUE(pulse.pactl({"get-sink-mute", "alpha"}).contains(QStringLiteral("yes")));
    EXPECT_EQ(mixer.DstChannelValue(), QVariant(true));
    mixer.DstChannelValue(QVariant(false));
    EXPECT_TRUE(pulse.pactl({"get-sink-mute", "alpha"}).contains(QStringLiteral("no")));

    // A source line: its volume writes through to the server.
    const int32_t sources = mixer.numDstLineConnections();
    ASSERT_GE(sources, 1);
    mixer.SrcLineID(sources - 1);
    EXPECT_EQ(mixer.SrcLineName(true), QStringLiteral("Monitor of Alpha"));
    mixer.SrcControlID(0);
    mixer.SrcChannelID(1);
    // 49152 is stored as 49153 on the server and reads back as 49152, so a value survives the trip
    // through both scales.
    mixer.SrcChannelValue(QVariant(int32_t{49152}));
    EXPECT_EQ(pactlVolumes(pulse.pactl({"get-source-volume", "alpha.monitor"}))[1], 49153);
    EXPECT_EQ(mixer.SrcChannelValue(), QVariant(int32_t{49152}));

    // A sink that went away since Create: the call is refused with "invalid line".
    mixer.MixerID(2);
    mixer.DstLineID(0);
    mixer.DstControlID(0);
    // Finds the module that created the beta sink by its argument and takes the first
    // tab-separated column, its index. With no match, value(0) gives an empty string and the
    // assertion below stops the test.
    const QString module = pulse.pactl({"list", "short", "modules"})
                               .split(QLatin1Char('\n'))
                               .filter(QStringLiteral("sink_name=beta"))
                               .value(0)
                               .section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(module.isEmpty());
    // The line and the control were selected while the sink existed, so it is the value read that
    // meets the missing sink.
    pulse.pactl({"unload-module", module});
    expectError([&] { (void)mixer.DstChannelValue(); }, 1024,
                QStringLiteral("CMixer:InitializeDstControls"),
                QStringLiteral("Could not retrieve control info for Beta\r\nError:invalid line"));

    // The server stops: reads are refused with "no device driver present".
    mixer.MixerID(0);
    // Alpha was selected while the server was still running, and the error must name Alpha and no
    // longer Beta.
    pulse.stop();
    expectError([&] { (void)mixer.DstChannelValue(); }, 6,
                QStringLiteral("CMixer:InitializeDstControls"),
                QStringLiteral("Could not retrieve control info for Alpha\r\nError:no device "
                               "driver present"));
    // A line error has its own wording: "line info", and a space after "Error:" that the control
    // error lacks.
    expectError([&] { mixer.SrcLineID(0); }, 6, QStringLiteral("CMixer:InitializeSrcLine"),
                QStringLiteral("Could not retrieve line info for Alpha\r\nError: no device "
                               "driver present"));
  }
}

TEST(CMixer, DestroyingTheMixerClosesItsConnection) {
  if (!test::testSoundServerRunning()) GTEST_SKIP() << "no test sound server";
  test::PrivateSoundServer pulse({{QStringLiteral("alpha"), QStringLiteral("Alpha")}});
  ASSERT_TRUE(pulse.started());
  MixerEnvironment env(pulse.address(), QStringList{"Alpha"});
  auto clients = [&] { return pulse.pactl({"list", "short", "clients"}).count(QLatin1Char('\n')); };
  const int before = clients();
  {
    CMixer mixer;
    ASSERT_EQ(mixer.Create(0), 1);
    EXPECT_EQ(clients(), before + 1);
  }
  // Leaving the inner scope destroyed the mixer, so the count must be back to its starting value
  // at once.
  EXPECT_EQ(clients(), before);
}

}  // namespace
}  // namespace tarvo
