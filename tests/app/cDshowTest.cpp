#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/cDshow.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/FilterGraph.h"
#include "platform/vb/VbError.h"

namespace tarvo::test {
namespace {

// The virtual devices are "Main" (the system default) and "PFL".
using cDshowTest = VirtualAudioTest;

constexpr int kRate = 44100;
const double kFull = 0.5 * 32767.0 / 32768.0;  // peak of the tone fixtures

// A graph with a chosen list of renderer names and seek capabilities, counting the seeks it is
// asked to carry out. Everything else is the engine's graph.
struct StubGraphSetup {
  QStringList renderers{kDefaultDeviceName, "Main", "PFL"};
  bool forward = true;
  bool backward = true;
  int seeks = 0;
  int builds = 0;
};

class StubGraph : public FilterGraph {
 public:
  explicit StubGraph(StubGraphSetup& s) : s_(s) { ++s_.builds; }
  QStringList rendererNames() const override { return s_.renderers; }
  bool canSeekForward() const override { return s_.forward; }
  bool canSeekBackward() const override { return s_.backward; }
  void setCurrentPosition(double seconds) override {
    ++s_.seeks;
    FilterGraph::setCurrentPosition(seconds);
  }

 private:
  StubGraphSetup& s_;
};

cDshow::GraphFactory stubFactory(StubGraphSetup& setup) {
  return [&setup] { return std::make_unique<StubGraph>(setup); };
}

// Renders `frames` frames on every open virtual device.
void advance(VirtualBackend& b, int64_t frames) { b.advance(frames); }

TEST_F(cDshowTest, LengthMeterGivesTheExactLengthAndOpensNoDevice) {
  struct Case {
    const char* name;
    bool mp3;
    int rate, channels;
    int64_t frames;
  };
  const Case cases[] = {{"a.wav", false, 44100, 2, 66150},
                        {"b.wav", false, 22050, 1, 12345},
                        {"c.mp3", true, 44100, 2, 70001},
                        {"d.mp3", true, 32000, 1, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(c.name);
    if (c.mp3)
      writeToneMp3(path, c.frames, c.channels, c.rate);
    else
      writeToneWav(path, c.frames, c.channels, c.rate);
    cDshow meter;  // as the library and intake use it: no device named
    meter.setGraphFile(path);
    EXPECT_DOUBLE_EQ(meter.GraphDuration(), double(c.frames) / c.rate);
    EXPECT_EQ(meter.GraphFile(), path);
    EXPECT_EQ(meter.GraphPlayState(), 0);
    EXPECT_DOUBLE_EQ(meter.GraphPosition(), 0.0);
  }
  // One meter used for several files in a row, as a re-scan does.
  cDshow meter;
  for (const Case& c : cases) {
    meter.setGraphFile(file(c.name));
    EXPECT_DOUBLE_EQ(meter.GraphDuration(), double(c.frames) / c.rate);
  }
  EXPECT_FALSE(backend->isOpen("Main"));
  EXPECT_FALSE(backend->isOpen("PFL"));
}

TEST_F(cDshowTest, NothingLoadedReadsZeroAndIgnoresTheGraphMembers) {
  cDshow p;
  auto expectZero = [&] {
    EXPECT_DOUBLE_EQ(p.GraphDuration(), 0.0);
    EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.0);
    EXPECT_DOUBLE_EQ(p.GraphRate(), 0.0);
    EXPECT_EQ(p.GraphVolume(), 0);
    EXPECT_EQ(p.GraphPlayState(), 0);
  };
  expectZero();
  EXPECT_EQ(p.GraphFile(), "");
  EXPECT_FALSE(p.AtEnd);
  EXPECT_FALSE(p.GraphMuted());

  // Graph members do nothing, including a seek beyond any end and out-of-range levels.
  p.setGraphPosition(1e9);
  p.setGraphVolume(-123456);
  p.setGraphBalance(99999);
  p.setGraphRate(-1.0);
  p.GraphPlay();
  p.GraphPause();
  p.GraphStop();
  expectZero();
  EXPECT_FALSE(p.AtEnd);

  // Mute works on the object's own state: it keeps 0 as the volume to restore.
  p.setGraphMute(true);
  EXPECT_TRUE(p.GraphMuted());
  p.setGraphMute(false);
  EXPECT_FALSE(p.GraphMuted());
  EXPECT_FALSE(backend->isOpen("Main"));
}

TEST_F(cDshowTest, AFileThatCannotBeRenderedRaisesAndLeavesTheObjectUnloaded) {
  const QString good = file("good.wav");
  writeToneWav(good, kRate);
  const QString garbage = file("garbage.mp3");
  {
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4000, 'x'));
  }
  const QString empty = file("empty.wav");
  {
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  struct Case {
    QString path;
    int error;
  };
  const Case cases[] = {{garbage, kAudioErrInvalidFormat},
                        {empty, kAudioErrInvalidFormat},
                        {file("missing.mp3"), kAudioErrFileNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    cDshow p;
    p.setOutPutDevice("PFL");
    p.setGraphFile(good);
    p.AtEnd = true;
    try {
      p.setGraphFile(c.path);
      ADD_FAILURE() << "no error raised";
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_EQ(p.GraphFile(), good);  // the last successful render
    EXPECT_DOUBLE_EQ(p.GraphDuration(), 0.0);
    EXPECT_EQ(p.GraphPlayState(), 0);
    EXPECT_TRUE(p.AtEnd);  // only a successful load clears it
    p.GraphPlay();         // unloaded: nothing plays, nothing opens
    EXPECT_EQ(p.GraphPlayState(), 0);
    // The object recovers with the next good file.
    p.setGraphFile(good);
    EXPECT_DOUBLE_EQ(p.GraphDuration(), 1.0);
    EXPECT_FALSE(p.AtEnd);
  }
  EXPECT_FALSE(backend->isOpen("PFL"));
  EXPECT_FALSE(backend->isOpen("Main"));
}

TEST_F(cDshowTest, PlaysOnTheNamedDeviceOnlyAndFallsBackToTheDefault) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 2 * kRate);
  struct Case {
    QString device;
    QString heardOn, silentOn;
  };
  const Case cases[] = {{"PFL", "PFL", "Main"},
                        {"", "Main", "PFL"},
                        {kDefaultDeviceName, "Main", "PFL"},
                        {"No Such Device", "Main", "PFL"},
                        {"pfl", "Main", "PFL"}};  // names compare case-sensitively
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device.toStdString());
    AudioEngine::instance().setBackend(
        backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, kRate, 512));
    cDshow p;
    p.setOutPutDevice(c.device);
    p.setGraphFile(wav);
    EXPECT_FALSE(backend->isOpen(c.heardOn));  // loading alone opens nothing
    p.GraphPlay();
    EXPECT_EQ(p.GraphPlayState(), 2);
    advance(*backend, kRate / 2);
    EXPECT_NEAR(p.GraphPosition(), 0.5, 1e-3);
    EXPECT_FALSE(backend->isOpen(c.silentOn));
    const auto rec = backend->recording(c.heardOn);
    ASSERT_EQ(rec.size(), size_t(kRate));
    EXPECT_NEAR(peak(rec, 0, 1024), kFull, 0.01);
    EXPECT_NEAR(peak(rec, 1, 1024), kFull, 0.01);
  }
}

TEST_F(cDshowTest, TheFallbackNameIsKeptUntilTheDeviceIsNamedAgain) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, kRate);
  StubGraphSetup setup;
  cDshow p(stubFactory(setup));
  p.setOutPutDevice("Late");  // not a renderer yet
  p.setGraphFile(wav);
  setup.renderers << "Late";  // the renderer appears afterwards
  p.setGraphFile(wav);
  p.GraphPlay();  // still on the fallback: the default device
  advance(*backend, 1024);
  EXPECT_TRUE(backend->isOpen("Main"));
  EXPECT_FALSE(backend->isOpen("PFL"));

  p.setOutPutDevice("PFL");  // named again: used by the next load
  p.setGraphFile(wav);
  p.GraphPlay();
  advance(*backend, 1024);
  EXPECT_TRUE(backend->isOpen("PFL"));
  EXPECT_EQ(setup.builds, 3);  // a new graph for every file
}

TEST_F(cDshowTest, WithoutTheDefaultRendererTheLoadEndsQuietlyUnloaded) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, kRate);
  StubGraphSetup setup;
  setup.renderers = {"Main", "PFL"};
  cDshow p(stubFactory(setup));
  p.setOutPutDevice("Nowhere");
  EXPECT_NO_THROW(p.setGraphFile(wav));
  EXPECT_DOUBLE_EQ(p.GraphDuration(), 0.0);
  EXPECT_EQ(p.GraphFile(), "");
  p.GraphPlay();
  EXPECT_EQ(p.GraphPlayState(), 0);
  EXPECT_FALSE(backend->isOpen("Main"));
}

TEST_F(cDshowTest, ARendererWhoseDeviceIsGoneFailsToPlayAndNeverPlaysOnTheDefault) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, kRate);
  StubGraphSetup setup;
  setup.renderers << "Unplugged";  // listed, but the backend cannot open it
  cDshow p(stubFactory(setup));
  p.setOutPutDevice("Unplugged");
  p.setGraphFile(wav);
  EXPECT_DOUBLE_EQ(p.GraphDuration(), 1.0);  // measuring needs no device
  try {
    p.GraphPlay();
    ADD_FAILURE() << "no error raised";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), kAudioErrNoDevice);
    EXPECT_TRUE(e.description().contains("Unplugged"));
  }
  EXPECT_NE(p.GraphPlayState(), 2);
  EXPECT_FALSE(backend->isOpen("Main"));
  EXPECT_FALSE(backend->isOpen("PFL"));
}

TEST_F(cDshowTest, SeekBeyondTheEndSetsAtEndAndPlayRewinds) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 2 * kRate);
  cDshow p;
  p.setOutPutDevice("PFL");
  p.setGraphFile(wav);

  p.setGraphPosition(5.0);
  EXPECT_TRUE(p.AtEnd);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 2.0);

  p.GraphPlay();
  EXPECT_FALSE(p.AtEnd);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.0);
  advance(*backend, kRate / 2);
  EXPECT_NEAR(p.GraphPosition(), 0.5, 1e-3);
  EXPECT_GT(peak(backend->recording("PFL"), 0), 0.4);

  // While running: beyond the end lands on the end, and play starts again from 0.
  p.setGraphPosition(100.0);
  EXPECT_TRUE(p.AtEnd);
  advance(*backend, 2048);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 2.0);
  p.GraphPlay();
  advance(*backend, kRate / 4);
  EXPECT_NEAR(p.GraphPosition(), 0.25, 1e-3);
  EXPECT_FALSE(p.AtEnd);

  // Exactly the end is not beyond it.
  p.GraphStop();
  p.setGraphPosition(2.0);
  EXPECT_FALSE(p.AtEnd);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 2.0);
}

TEST_F(cDshowTest, SeeksFollowTheDirectionRules) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 4 * kRate);
  struct Case {
    const char* what;
    bool forward, backward;
    double from, target;
    double expected;
    bool atEnd;
    int seeks;  // seeks the graph is asked to carry out
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"forward", true, true, 1.0, 2.5, 2.5, false, 1},
      {"backward", true, true, 3.0, 1.5, 1.5, false, 1},
      {"negative goes to 0", true, true, 1.0, -3.0, 0.0, false, 1},
      {"same position does not move", true, true, 1.0, 1.0, 1.0, false, 0},
      {"beyond the end", true, true, 1.0, 9.0, 4.0, true, 1},
      {"cannot seek forward", false, true, 1.0, 2.5, 1.0, false, 0},
      {"cannot seek forward, beyond the end still marks", false, true, 1.0, 9.0, 1.0, true, 0},
      {"cannot seek backward", true, false, 3.0, 1.5, 3.0, false, 0},
      {"cannot seek backward, forward still works", true, false, 1.0, 2.0, 2.0, false, 1},
      {"not a number", true, true, 1.0, nan, 1.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StubGraphSetup setup;
    cDshow p(stubFactory(setup));
    p.setGraphFile(wav);
    p.setGraphPosition(c.from);
    ASSERT_DOUBLE_EQ(p.GraphPosition(), c.from);
    setup.forward = c.forward;
    setup.backward = c.backward;
    setup.seeks = 0;
    p.setGraphPosition(c.target);
    EXPECT_DOUBLE_EQ(p.GraphPosition(), c.expected);
    EXPECT_EQ(p.AtEnd, c.atEnd);
    EXPECT_EQ(setup.seeks, c.seeks);
  }
}

TEST_F(cDshowTest, PauseAndResume) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 3 * kRate);
  cDshow p;
  p.setGraphFile(wav);
  p.setGraphPosition(1.0);  // before the first play
  p.GraphPlay();
  advance(*backend, kRate / 2);
  EXPECT_NEAR(p.GraphPosition(), 1.5, 1e-3);

  p.GraphPause();  // pauses
  EXPECT_EQ(p.GraphPlayState(), 1);
  const double held = p.GraphPosition();
  advance(*backend, kRate / 2);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), held);
  const auto rec = backend->recording("Main");
  EXPECT_LT(peak(rec, 0, size_t(kRate / 2) + 1024), 1e-6);  // silent while paused

  p.GraphPause();  // resumes
  EXPECT_EQ(p.GraphPlayState(), 2);
  advance(*backend, kRate / 4);
  EXPECT_NEAR(p.GraphPosition(), held + 0.25, 1e-3);

  p.GraphPause();  // pauses again
  EXPECT_EQ(p.GraphPlayState(), 1);
  p.GraphPlay();  // resumed by play ...
  EXPECT_EQ(p.GraphPlayState(), 2);
  p.GraphPause();  // ... so the next pause pauses
  EXPECT_EQ(p.GraphPlayState(), 1);

  // Stop keeps the position; play continues from there.
  p.GraphPlay();
  p.GraphStop();
  EXPECT_EQ(p.GraphPlayState(), 0);
  const double stopped = p.GraphPosition();
  advance(*backend, 4096);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), stopped);
  p.GraphPlay();
  advance(*backend, kRate / 10);
  EXPECT_NEAR(p.GraphPosition(), stopped + 0.1, 1e-3);
}

TEST_F(cDshowTest, AFilePlayedToItsEndStaysRunningUntilMovedBack) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, kRate / 2);
  cDshow p;
  p.setGraphFile(wav);
  p.GraphPlay();
  advance(*backend, kRate);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.5);
  EXPECT_EQ(p.GraphPlayState(), 2);
  EXPECT_FALSE(p.AtEnd);  // only a seek beyond the end marks it

  p.GraphPlay();  // at the end: nothing more to play
  advance(*backend, 4096);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.5);

  p.setGraphPosition(0.0);  // the running graph plays on from there
  backend->clearRecordings();
  advance(*backend, kRate / 4);
  EXPECT_NEAR(p.GraphPosition(), 0.25, 1e-3);
  EXPECT_GT(peak(backend->recording("Main"), 0), 0.4);
}

TEST_F(cDshowTest, VolumeBalanceAndMuteSetTheLevels) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 10 * kRate);
  cDshow p;
  p.setOutPutDevice("PFL");
  p.setGraphFile(wav);
  EXPECT_EQ(p.GraphVolume(), 0);
  p.GraphPlay();

  struct Case {
    long volume, balance;
    double left, right;  // expected gains
  };
  const double m6 = std::pow(10.0, -0.3);
  const Case cases[] = {{0, 0, 1.0, 1.0},         {-600, 0, m6, m6},     {-2000, 0, 0.1, 0.1},
                        {-10000, 0, 0.0, 0.0},    {0, -10000, 1.0, 0.0}, {0, 10000, 0.0, 1.0},
                        {-600, -600, m6, m6 * m6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " " << c.balance);
    p.setGraphVolume(c.volume);
    p.setGraphBalance(c.balance);
    EXPECT_EQ(p.GraphVolume(), c.volume);
    advance(*backend, 2048);  // let the gain ramp settle
    backend->clearRecordings();
    advance(*backend, 4096);
    const auto rec = backend->recording("PFL");
    EXPECT_NEAR(peak(rec, 0), kFull * c.left, 0.005);
    EXPECT_NEAR(peak(rec, 1), kFull * c.right, 0.005);
  }
  p.setGraphBalance(0);

  // Levels the graph refuses raise and change nothing.
  p.setGraphVolume(-1500);
  for (long bad : {1L, -10001L}) EXPECT_THROW(p.setGraphVolume(bad), VbError);
  EXPECT_THROW(p.setGraphBalance(10001), VbError);
  EXPECT_EQ(p.GraphVolume(), -1500);

  // Mute keeps the volume and restores it; a second mute does not lose it.
  p.setGraphMute(true);
  EXPECT_TRUE(p.GraphMuted());
  EXPECT_EQ(p.GraphVolume(), -10000);
  p.setGraphMute(true);
  p.setGraphMute(false);
  EXPECT_FALSE(p.GraphMuted());
  EXPECT_EQ(p.GraphVolume(), -1500);

  // A muted object stays silent on the next file; unmuting restores the kept volume.
  p.setGraphMute(true);
  p.setGraphFile(wav);
  EXPECT_TRUE(p.GraphMuted());
  EXPECT_EQ(p.GraphVolume(), -10000);
  p.setGraphMute(false);
  EXPECT_EQ(p.GraphVolume(), -1500);
}

TEST_F(cDshowTest, RateChangesTheSpeed) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 4 * kRate);
  cDshow p;
  p.setGraphFile(wav);
  EXPECT_DOUBLE_EQ(p.GraphRate(), 1.0);
  p.setGraphRate(2.0);
  EXPECT_DOUBLE_EQ(p.GraphRate(), 2.0);
  p.GraphPlay();
  advance(*backend, kRate / 2);
  EXPECT_NEAR(p.GraphPosition(), 1.0, 0.02);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(p.setGraphRate(bad), VbError);
  EXPECT_DOUBLE_EQ(p.GraphRate(), 2.0);
}

TEST_F(cDshowTest, LoadingASecondFileStopsTheFirst) {
  const QString first = file("first.wav");
  const QString second = file("second.mp3");
  writeToneWav(first, 3 * kRate);
  writeToneMp3(second, kRate);
  cDshow p;
  p.setOutPutDevice("PFL");
  p.setGraphFile(first);
  p.GraphPlay();
  advance(*backend, kRate / 2);
  p.setGraphVolume(-600);

  p.setGraphFile(second);
  EXPECT_EQ(p.GraphFile(), second);
  EXPECT_EQ(p.GraphPlayState(), 0);
  EXPECT_DOUBLE_EQ(p.GraphDuration(), 1.0);
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.0);
  EXPECT_EQ(p.GraphVolume(), 0);  // a new graph starts at full level
  backend->clearRecordings();
  advance(*backend, kRate / 2);
  EXPECT_LT(peak(backend->recording("PFL"), 0), 1e-6);  // the first file is gone
  EXPECT_DOUBLE_EQ(p.GraphPosition(), 0.0);
}

// A file whose length only a decode of the whole file tells (a FLAC cut short: its header keeps
// the length of the whole stream). The PFL player plays it from the open its load made, without
// that decode (the file may even be gone by the time it starts), and shows the length that plays
// by its end; a meter, which keeps the length, gets that length at once.
TEST_F(cDshowTest, ACutFilePlaysFromItsLoadAndAMeterGetsTheLengthThatPlays) {
  const QString whole = file("whole.flac"), cut = file("cut.flac");
  writeFlac(whole, sineTone(4 * kRate, 2, kRate, 1000.0, 0.5), 2, kRate);
  {
    QFile in(whole), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2));
  }
  const double exact = AudioDecoder::open(cut)->duration();
  ASSERT_LT(exact, 3.0);

  cDshow meter;
  meter.setGraphFile(cut);
  EXPECT_DOUBLE_EQ(meter.GraphExactDuration(), exact);
  EXPECT_DOUBLE_EQ(meter.GraphDuration(), exact);

  cDshow pfl;
  pfl.setOutPutDevice("PFL");
  pfl.setGraphFile(cut);
  EXPECT_GE(pfl.GraphDuration(), exact);
  ASSERT_TRUE(QFile::remove(cut));
  pfl.GraphPlay();
  EXPECT_EQ(pfl.GraphPlayState(), 2);
  for (int i = 0; i < 100 && pfl.GraphPosition() < pfl.GraphDuration(); ++i)
    advance(*backend, kRate / 10);
  EXPECT_DOUBLE_EQ(pfl.GraphDuration(), exact);
  EXPECT_DOUBLE_EQ(pfl.GraphPosition(), exact);
  EXPECT_GT(peak(backend->recording("PFL"), 0), 0.4);
}

}  // namespace
}  // namespace tarvo::test
