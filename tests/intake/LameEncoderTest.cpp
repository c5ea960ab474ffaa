// The MP3 encoder: generated WAV files encoded and decoded again (gapless) to check length,
// channels, rate and pitch; its progress events and cancel; and every way a conversion can fail.

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "WavBytes.h"
#include "app/EncoderPresets.h"
#include "app/globals.h"
#include "intake/cLameEncoder.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/fso/AtomicSave.h"
#include "platform/vb/VbError.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using namespace tarvo::test;

struct Decoded {
  int channels = 0;
  int rate = 0;
  int64_t frames = 0;
  std::vector<float> samples;  // stereo
};

Decoded decode(const QString& path) {
  Decoded d;
  auto decoder = AudioDecoder::open(path);
  d.channels = decoder->channels();
  d.rate = decoder->sampleRate();
  d.frames = decoder->lengthFrames();
  d.samples.resize(size_t(d.frames) * 2 + 8);
  int64_t got = 0;
  while (got < d.frames) {
    const int n = decoder->readStereo(d.samples.data() + got * 2, int(d.frames - got));
    if (n <= 0) break;
    got += n;
  }
  d.samples.resize(size_t(got) * 2);
  return d;
}

// The tone's frequency from the zero crossings of the middle of the left channel.
double frequency(const Decoded& d) {
  const size_t from = size_t(d.frames / 4), to = size_t(d.frames * 3 / 4);
  return zeroCrossings(d.samples, 0, from, to) / 2.0 / (double(to - from) / d.rate);
}

bool startsWithInfoFrame(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(200);
  return uint8_t(head[0]) == 0xFF && (head.contains("Info") || head.contains("Xing"));
}

QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LameEncoderTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return QString::fromStdString(dir.file(name)); }
  QString tone(const char* name, int64_t frames, int rate, double hz = 1000.0,
               double amplitude = 0.5) {
    const QString p = path(name);
    writeToneWav(p, frames, 2, rate, hz, amplitude);
    return p;
  }
  // Encodes wav into mp3 with the encoder's settings; records the progress events.
  void encode(cLameEncoder& e, const QString& wav, const QString& mp3) {
    events.clear();
    e.onProgress = [this](int64_t done, int64_t total, bool&) { events.push_back({done, total}); };
    e.setEncodeCancel(false);
    e.setWavFile(wav);
    e.setMp3File(mp3);
    e.Encode();
  }
  TempDir dir;
  std::vector<std::pair<int64_t, int64_t>> events;
};

TEST_F(LameEncoderTest, DecodesToTheSameFramesChannelsAndPitch) {
  const struct {
    const char* name;
    int rate;
    int64_t frames;
    double amplitude;  // 0: silence
  } cases[] = {
      {"tone 44.1 kHz", 44100, 44100, 0.5},    {"tone 48 kHz", 48000, 48000, 0.5},
      {"silence", 44100, 22050, 0.0},          {"one frame", 44100, 1, 0.5},
      {"exactly one chunk", 48000, 1152, 0.5}, {"one chunk and one frame", 44100, 1153, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString wav = tone("in.wav", c.frames, c.rate, 1000.0, c.amplitude);
    const QString mp3 = path("out.mp3");
    QFile::remove(mp3);
    cLameEncoder e;  // the default settings: preset 4, 128 kbit/s, VBR quality 4, VBR on
    e.setVbrQuality(4);
    e.setVbrEnabled(1);
    encode(e, wav, mp3);
    ASSERT_FALSE(e.EncodeCancel()) << e.EncodeWMes().toStdString();
    EXPECT_EQ(e.Config().sampleRate, uint32_t(c.rate));
    EXPECT_TRUE(startsWithInfoFrame(mp3));
    const Decoded d = decode(mp3);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.frames, c.frames);
    if (c.frames >= 44100 && c.amplitude > 0) {
      EXPECT_NEAR(frequency(d), 1000.0, 10.0);
    }
    if (c.amplitude == 0) {
      EXPECT_LT(peak(d.samples, 0), 0.001);
    }

    // One event per chunk, then one after the flush; every one of the same total.
    const int64_t chunks = (c.frames + 1151) / 1152;
    ASSERT_EQ(int64_t(events.size()), chunks + 1);
    EXPECT_EQ(events.front().first, std::min<int64_t>(c.frames, 1152) * 2);
    for (const auto& ev : events) EXPECT_EQ(ev.second, c.frames * 2);
    EXPECT_EQ(events.back().first, c.frames * 2);
  }
}

// Every kind of WAV file the player plays becomes an MP3 file of the same length, pitch and level:
// any sample format, mono (encoded as mono), more than two channels (their first two), rates the
// library takes itself and a rate it does not (converted first).
TEST_F(LameEncoderTest, EveryKindOfWavBecomesAnMp3OfItsLengthPitchAndLevel) {
  const struct {
    const char* name;
    int format;
    int channels;
    int rate;
    int mp3Channels;
    int mp3Rate;
  } cases[] = {
      {"16-bit mono 48 kHz", SF_FORMAT_PCM_16, 1, 48000, 1, 48000},
      {"24-bit stereo", SF_FORMAT_PCM_24, 2, 44100, 2, 44100},
      {"8-bit stereo 22.05 kHz", SF_FORMAT_PCM_U8, 2, 22050, 2, 22050},
      {"32-bit stereo 96 kHz", SF_FORMAT_PCM_32, 2, 96000, 2, 48000},
      {"float mono 32 kHz", SF_FORMAT_FLOAT, 1, 32000, 1, 32000},
      {"double stereo", SF_FORMAT_DOUBLE, 2, 44100, 2, 44100},
      {"16-bit, six channels", SF_FORMAT_PCM_16, 6, 44100, 2, 44100},
      {"16-bit mono 4 kHz", SF_FORMAT_PCM_16, 1, 4000, 1, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString wav = path("kind.wav");
    const QString mp3 = path("kind.mp3");
    QFile::remove(mp3);
    writeWavAs(wav, sineTone(c.rate, c.channels, c.rate, 440.0, 0.5), c.channels, c.rate,
               c.format);  // one second
    cLameEncoder e;
    e.setVbrQuality(4);
    e.setVbrEnabled(1);
    encode(e, wav, mp3);
    ASSERT_FALSE(e.EncodeCancel()) << e.EncodeWMes().toStdString();
    const Decoded d = decode(mp3);
    EXPECT_EQ(d.channels, c.mp3Channels);
    EXPECT_EQ(d.rate, c.mp3Rate);
    EXPECT_NEAR(double(d.frames) / d.rate, 1.0, 0.002);
    EXPECT_NEAR(frequency(d), 440.0, 4.0);
    EXPECT_NEAR(peak(d.samples, 0, size_t(d.frames / 4), size_t(d.frames * 3 / 4)), 0.5, 0.05);
    EXPECT_NEAR(peak(d.samples, 1, size_t(d.frames / 4), size_t(d.frames * 3 / 4)), 0.5, 0.05);
    // The progress counts the samples handed to the library, every channel counted.
    ASSERT_FALSE(events.empty());
    const int64_t total = int64_t(c.rate == 4000 ? 8000 : c.rate) * c.mp3Channels;
    EXPECT_EQ(events.back(), std::make_pair(total, total));
  }
}

// MPEG audio in a WAV file (as some Windows tools wrote MP3s) with 4 KB of damage in its middle
// becomes an MP3 file of all the sound the program plays of it, the tone after the damage
// included; a WAV file of that format holding no MPEG audio is refused with its reason.
TEST_F(LameEncoderTest, MpegAudioInAWavFileIsConvertedPastDamageToItsEnd) {
  const QString source = path("source.mp3");
  writeToneMp3(source, 178605, 2, 44100, 440.0);  // 4.05 seconds
  QByteArray mpeg = readFileBytes(source);
  std::mt19937 rng(7);
  for (qsizetype i = mpeg.size() / 2; i < mpeg.size() / 2 + 4096; ++i) mpeg[i] = char(rng());
  const QString damaged = path("damaged.mp3");
  ASSERT_TRUE(writeBytes(damaged, mpeg));
  const QString wav = path("wrapped.wav");
  ASSERT_TRUE(writeBytes(wav, waveAroundMp3(mpeg)));

  cLameEncoder e;
  encode(e, wav, path("wrapped.mp3"));
  ASSERT_FALSE(e.EncodeCancel()) << e.EncodeWMes().toStdString();
  const Decoded plays = decode(damaged);
  const Decoded encoded = decode(path("wrapped.mp3"));
  // The damage costs the program no more than its own few frames of sound, and the player plays
  // the WAV file as it plays the MPEG audio in it.
  EXPECT_GT(plays.frames, 44100 * 38 / 10);
  EXPECT_EQ(decode(wav).frames, plays.frames);
  EXPECT_NEAR(double(encoded.frames), double(plays.frames), 2 * 1152.0);
  const size_t lastSecond = size_t(encoded.frames - 44100);
  EXPECT_NEAR(toneLevel(encoded.samples, 0, 440.0, 44100, lastSecond), 0.5, 0.05);

  const QString noMpeg = path("no mpeg.wav");
  ASSERT_TRUE(writeBytes(noMpeg, waveAroundMp3(QByteArray(20000, '\x55'))));
  encode(e, noMpeg, path("no mpeg.mp3"));
  EXPECT_TRUE(e.EncodeCancel());
  EXPECT_EQ(e.EncodeWMes(), "Not a Wave file.");
  EXPECT_FALSE(QFileInfo::exists(path("no mpeg.mp3")));
}

TEST_F(LameEncoderTest, TheWavRateIsTheInputAndTheManualRateTheOutput) {
  // A 48 kHz file with the manual settings' 44.1 kHz: resampled, neither slow nor low.
  const QString wav = tone("48k.wav", 96000, 48000, 440.0);
  const QString mp3 = path("48k.mp3");
  cLameEncoder e;
  e.setEncodingPreset(-1);
  e.setBitRate(192);
  e.setVbrEnabled(0);
  e.setSampleRate(44100);
  encode(e, wav, mp3);
  ASSERT_FALSE(e.EncodeCancel()) << e.EncodeWMes().toStdString();
  EXPECT_EQ(e.Config().sampleRate, 48000u);
  EXPECT_EQ(e.Config().resampleRate, 44100u);
  const Decoded d = decode(mp3);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_NEAR(double(d.frames) / d.rate, 2.0, 1152.0 / 44100);
  EXPECT_NEAR(frequency(d), 440.0, 4.0);

  // A preset picks its own output rate whatever the manual rate says.
  e.setEncodingPreset(4);
  e.setSampleRate(22050);
  const QString mp3b = path("48k-preset.mp3");
  encode(e, wav, mp3b);
  ASSERT_FALSE(e.EncodeCancel());
  EXPECT_EQ(decode(mp3b).rate, 48000);
}

TEST_F(LameEncoderTest, CancelOnTheFirstEventLeavesNoFile) {
  const QString wav = tone("c.wav", 44100, 44100);
  const QString mp3 = path("c.mp3");
  cLameEncoder e;
  int calls = 0;
  e.onProgress = [&](int64_t, int64_t, bool& cancel) {
    ++calls;
    cancel = true;
  };
  e.setWavFile(wav);
  e.setMp3File(mp3);
  e.Encode();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(QFileInfo::exists(mp3));
  EXPECT_FALSE(e.EncodeCancel());  // a stop asked for by the caller is the caller's to report
  EXPECT_EQ(e.EncodeWMes(), "");
}

TEST_F(LameEncoderTest, FilesTheReaderOrTheWriterRefuse) {
  const QString lowRate = path("low.wav");
  ASSERT_TRUE(writeBytes(lowRate, plainWav(4000, 20)));
  const QString good = tone("good.wav", 4410, 44100);
  const struct {
    const char* name;
    QString wav;
    QString mp3;
    const char* message;
  } cases[] = {
      {"not a WAV file", path("text.wav"), path("text.mp3"), "Not a Wave file."},
      {"rate no conversion reaches", lowRate, path("low.mp3"),
       "Sample rate of 20 Hz not supported."},
      {"no WAV file named", QString(), path("none.mp3"), "Unable to open file."},
      {"folder that does not exist", good, path("gone/x.mp3"), "Unable to open file for writing"},
  };
  ASSERT_TRUE(writeBytes(path("text.wav"), "just some text, not audio"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cLameEncoder e;
    encode(e, c.wav, c.mp3);
    EXPECT_TRUE(e.EncodeCancel());
    EXPECT_EQ(e.EncodeWMes(), c.message);
    EXPECT_FALSE(QFileInfo::exists(c.mp3));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(c.wav.isEmpty() || QFileInfo::exists(c.wav));
  }
}

TEST_F(LameEncoderTest, RefusedNamesAreClearedSoNoEarlierFileIsWrittenAgain) {
  const QString first = tone("first.wav", 4410, 44100);
  const QString firstMp3 = path("first.mp3");
  cLameEncoder e;
  encode(e, first, firstMp3);
  ASSERT_FALSE(e.EncodeCancel());
  const qint64 size = QFileInfo(firstMp3).size();
  ASSERT_GT(size, 0);

  // An MP3 name that exists, in any case spelling, is refused; so is a WAV name that does not.
  e.setMp3File(path("FIRST.MP3"));
  EXPECT_EQ(e.Mp3File(), "");
  e.setWavFile(path("missing.wav"));
  EXPECT_EQ(e.WavFile(), "");
  e.Encode();
  EXPECT_TRUE(e.EncodeCancel());
  EXPECT_EQ(e.EncodeWMes(), "Unable to open file.");
  EXPECT_EQ(QFileInfo(firstMp3).size(), size);

  e.setWavFile(first);
  EXPECT_EQ(e.WavFile(), first);
  e.setEncodeCancel(false);
  e.Encode();  // the MP3 name is still refused
  EXPECT_TRUE(e.EncodeCancel());
  EXPECT_EQ(e.EncodeWMes(), "Unable to open file for writing");
  EXPECT_EQ(QFileInfo(firstMp3).size(), size);
}

TEST_F(LameEncoderTest, SettingsTheLibraryRefusesRaiseBeforeAnyFileIsWritten) {
  const QString wav = tone("w.wav", 4410, 44100);
  const QString mp3 = path("w.mp3");
  cLameEncoder e;
  e.setEncodingPreset(11);  // no preset of the library
  e.setWavFile(wav);
  e.setMp3File(mp3);
  try {
    e.Encode();
    FAIL() << "no error raised";
  } catch (const VbError& err) {
    EXPECT_EQ(err.number(), 29772);
    EXPECT_EQ(err.description(), "Invalid Format Parameters");
    EXPECT_TRUE(err.source().endsWith(QStringLiteral(".lameInit")));
  }
  EXPECT_FALSE(QFileInfo::exists(mp3));
  EXPECT_THROW(e.Decode(), VbError);
}

TEST_F(LameEncoderTest, ErrorTexts) {
  const struct {
    int32_t code;
    bool library;
    int number;
    const char* text;
  } cases[] = {
      {1, true, 29771, "Invalid Format"},
      {2, true, 29772, "Invalid Format Parameters"},
      {3, true, 29773, "Out of LAME handles"},
      {4, true, 29774, "LAME handle is invalid"},
      {5, true, 29775, "Buffer is too small"},
      {1, false, 29771, "Lame engine not initialised"},
      {7, false, 29777, "Unable to allocate memory"},
      {6, true, 29776, ""},
  };
  for (const auto& c : cases) {
    try {
      cLameEncoder::errHandler(QStringLiteral("here"), c.code, c.library);
      ADD_FAILURE() << "nothing raised for " << c.code;
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.text);
      EXPECT_EQ(e.source(), QStringLiteral("tarvo2007.here"));
    }
  }
  EXPECT_NO_THROW(cLameEncoder::errHandler(QStringLiteral("here"), 0, true));
}

// Holds the size a process may give a file, for one test: writes past it fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousSignal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  sighandler_t previousSignal_;
  bool ok_ = false;
};

TEST_F(LameEncoderTest, AFullDiskEndsTheFileAndDeletesIt) {
  const QString wav = tone("long.wav", 44100 * 10, 44100);
  const QString mp3 = path("long.mp3");
  cLameEncoder e;
  {
    FileSizeLimit limit(20000);
    ASSERT_TRUE(limit.ok());
    encode(e, wav, mp3);
  }
  EXPECT_TRUE(e.EncodeCancel());
  EXPECT_EQ(e.EncodeWMes(), "Failed to write buffer to file");
  EXPECT_FALSE(QFileInfo::exists(mp3));
  EXPECT_TRUE(QFileInfo::exists(wav));
  // It ended at the failing chunk, before the file's 383 chunks were done.
  EXPECT_LT(events.size(), size_t(383));
  EXPECT_LT(events.back().first, events.back().second);
}

// A conversion in a child process: the arguments are the WAV file and the MP3 file.
[[maybe_unused]] const bool kConversionChild =
    RegisterChildWork("ConvertToMp3", [](const QStringList& args) {
      cLameEncoder e;
      e.setWavFile(args.value(0));
      e.setMp3File(args.value(1));
      e.Encode();
    });

// A conversion killed while it writes leaves only its hidden part file, and the start's sweep of
// what writes cut short left removes that file and nothing else.
TEST_F(LameEncoderTest, WhatAKilledConversionLeavesTheStartRemoves) {
  const QString wav = tone("Tone A.wav", 44100 * 4, 44100);
  const QString mp3 = path("Tone A.mp3");
  ASSERT_EQ(RunChildWork("ConvertToMp3", {wav, mp3}, std::pair{SaveStep::Write, 3}),
            ChildEnd::Killed);
  const QString folder = QString::fromStdString(dir.path());
  const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(left, (QStringList{".Tone A.mp3.part", "Tone A.wav"}));
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder, 2), QStringList{folder + "/.Tone A.mp3.part"});
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Tone A.wav"});
}

TEST_F(LameEncoderTest, VersionAndBlockByBlockConversion) {
  cLameEncoder e;
  EXPECT_EQ(e.LameVersion().MajorVersion(), 3);
  EXPECT_EQ(&e.LameVersion(), &e.LameVersion());
  EXPECT_TRUE(e.LameVersion().HomePage().startsWith(QStringLiteral("http")));
  EXPECT_FALSE(e.LameVersion().ReleaseDate().isValid());

  const QString mp3 = path("blocks.mp3");
  const std::vector<int16_t> pcm = sineTone(10000, 2, 44100, 1000.0);
  {
    cLameEncoder blocks;
    blocks.setSampleRate(44100);
    blocks.OpenFile(mp3);
    EXPECT_EQ(blocks.FileName(), mp3);
    EXPECT_EQ(blocks.BufferSize(), (1152 * 5 / 4 + 7200) / 2);
    const int64_t chunk = 1152;
    for (size_t at = 0; at < pcm.size(); at += size_t(chunk * 2)) {
      const size_t n = std::min(pcm.size() - at, size_t(chunk * 2));
      EXPECT_TRUE(blocks.WriteData(pcm.data() + at, int32_t(n * 2)));
    }
    blocks.CloseLameFile();
  }  // the stream closes with the encoder and the VBR header goes in
  EXPECT_TRUE(startsWithInfoFrame(mp3));
  EXPECT_EQ(decode(mp3).frames, 10000);
}

// The manual settings give the bytes the encoder's own command line gives for the same values:
// the bit rate is the least a VBR frame gets.
TEST_F(LameEncoderTest, ManualSettingsEncodeAsTheCommandLineDoes) {
  const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
  if (lame.isEmpty()) GTEST_SKIP() << "the lame command (scripts/setup) is needed to compare";
  const QString wav = path("music.wav");
  writeWav(wav, musicLike(44100 * 3, 44100, 7), 2, 44100);
  const struct {
    const char* presets;
    QStringList arguments;
  } cases[] = {
      {"-1,128,44100,2,1", {"-b", "128", "-V", "2"}},
      {"-1,192,44100,5,1", {"-b", "192", "-V", "5"}},
      {"-1,160,44100,4,0", {"-b", "160"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presets);
    ++n;
    const EncoderPresetValues p = parsePresets(QString::fromLatin1(c.presets));
    cLameEncoder e;
    e.setEncodingPreset(p.preset);
    e.setBitRate(p.bitRate.value_or(128));
    e.setSampleRate(p.sampleRate.value_or(44100));
    e.setVbrQuality(p.vbrQuality);
    e.setVbrEnabled(p.vbrEnabled);
    const QString ours = path("ours.mp3") + QString::number(n);
    encode(e, wav, ours);
    ASSERT_FALSE(e.EncodeCancel()) << e.EncodeWMes().toStdString();

    const QString theirs = path("theirs.mp3") + QString::number(n);
    QProcess cli;
    // The encoder's fixed settings: no bit reservoir, no loudness analysis in the header.
    cli.start(lame, QStringList{"--quiet", "--nores", "--noreplaygain"} + c.arguments +
                        QStringList{wav, theirs});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray a = readFileBytes(ours), b = readFileBytes(theirs);
    EXPECT_GT(a.size(), 1000);
    EXPECT_TRUE(a == b) << "ours " << a.size() << " bytes, the command line's " << b.size();
  }
}

}  // namespace
}  // namespace tarvo
