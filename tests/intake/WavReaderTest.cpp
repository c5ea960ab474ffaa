// The WAV reader over generated files: which files open (and with what audio length), which are
// refused (and with which error), the samples each sample format and rate gives, the block reads,
// seeks and buffer-size rules.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>

#include "AudioFixtures.h"
#include "WavBytes.h"
#include "intake/cWavReader.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using namespace tarvo::test;

class WavReaderTest : public ::testing::Test {
 protected:
  QString file(const QString& name, const QByteArray& bytes) {
    const QString p = QString::fromStdString(dir.file(name.toStdString()));
    EXPECT_TRUE(writeBytes(p, bytes));
    return p;
  }
  TempDir dir;
};

// The frames the reader delivers in its blocks until Read gives false.
std::vector<int16_t> readAll(cWavReader& r, int* blocks = nullptr) {
  std::vector<int16_t> out;
  int n = 0;
  for (bool more = true; more && n < 100000; ++n) {
    more = r.Read();
    out.insert(out.end(), r.ReadBufferPtr(), r.ReadBufferPtr() + r.ReadSize() * r.Channels());
  }
  if (blocks) *blocks = n;
  return out;
}

TEST_F(WavReaderTest, OpensOrRefusesEachKindOfHeader) {
  const QByteArray fmt = chunk("fmt ", fmtBody());
  // 16 valid bits, front left and right, the PCM sub-format.
  QByteArray extensibleBody = fmtBody(2, 48000, 16, 0xFFFE, 18);
  extensibleBody[16] = 22;
  putLe(extensibleBody, 16, 2);
  putLe(extensibleBody, 3, 4);
  extensibleBody += QByteArray::fromHex("0100000000001000800000aa00389b71");
  const QByteArray data100 = chunk("data", countingFrames(100));
  const struct {
    const char* name;
    QByteArray bytes;
    int32_t error;  // 0: opens
    int64_t frames;
  } cases[] = {
      {"plain", plainWav(100), 0, 100},
      {"extensible format of 40 bytes", riff({chunk("fmt ", extensibleBody), data100}), 0, 100},
      {"extensible format without its sub-format",
       riff({chunk("fmt ", fmtBody(2, 48000, 16, 0xFFFE, 40)), data100}), 3, 0},
      {"format chunk longer than 50 bytes",
       riff({chunk("fmt ", fmtBody(2, 44100, 16, 1, 64)), data100}), 0, 100},
      {"odd chunk before the format, padded", riff({chunk("LIST", "abc"), fmt, data100}), 0, 100},
      {"odd chunk between format and data", riff({fmt, chunk("junk", "12345"), data100}), 0, 100},
      {"data of 0 bytes", riff({fmt, chunk("data", {})}), 0, 0},
      {"data declaring 0xFFFFFFFF bytes",
       riff({fmt, chunk("data", countingFrames(10), 0xFFFFFFFFll)}), 0, 10},
      {"data declaring more than the file holds",
       riff({fmt, chunk("data", countingFrames(10), 4000)}), 0, 10},
      {"trailing partial frame", riff({fmt, chunk("data", countingFrames(10) + "xyz")}), 0, 10},
      {"RIFF size 0", riff({fmt, data100}, 0), 0, 100},
      {"RIFF size 0xFFFFFFFF", riff({fmt, data100}, 0xFFFFFFFFll), 0, 100},
      {"empty file", QByteArray(), 3, 0},
      {"not RIFF", QByteArray("RIFX") + plainWav(10).mid(4), 3, 0},
      {"RIFF of another form", QByteArray("RIFF\x10\0\0\0AVI ", 12) + fmt, 3, 0},
      {"no format chunk", riff({data100}), 3, 0},
      {"format chunk of 14 bytes", riff({chunk("fmt ", fmtBody(2, 44100, 16, 1, 14)), data100}), 3,
       0},
      {"file ends inside the format chunk", riff({fmt}).left(12 + 8 + 10), 3, 0},
      {"no data chunk", riff({fmt}), 3, 0},
      {"no channels", riff({chunk("fmt ", fmtBody(0)), data100}), 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cWavReader r;
    const bool opened = r.OpenFile(file(QStringLiteral("case.wav"), c.bytes));
    EXPECT_EQ(opened, c.error == 0);
    EXPECT_EQ(r.cWaveError(), c.error);
    EXPECT_EQ(r.AudioLength(), c.frames);
    if (c.error == 0) {
      EXPECT_EQ(r.cWaveErrorMsg(), QString());
      EXPECT_EQ(r.Channels(), 2);
      const std::vector<int16_t> got = readAll(r);
      ASSERT_EQ(static_cast<int64_t>(got.size()), c.frames * 2);
      // The audio is the data chunk's, in order, from its first frame.
      for (int64_t i = 0; i < c.frames; ++i) ASSERT_EQ(got[size_t(i * 2)], int16_t(i)) << i;
    } else {
      EXPECT_EQ(r.ReadBufferPtr(), nullptr);
      EXPECT_EQ(r.cWaveErrorMsg(), "Not a Wave file.");
    }
  }
}

// Every sample format the player plays comes out as 16-bit samples of one or two channels, at
// the level it has in the file: the samples written (multiples of 256, which every format holds
// exactly) come back unchanged.
TEST_F(WavReaderTest, HandsOutSixteenBitSamplesOfEverySampleFormat) {
  const struct {
    const char* name;
    int format;
    int channels;
    int rate;
  } cases[] = {
      {"8-bit stereo", SF_FORMAT_PCM_U8, 2, 22050},
      {"16-bit mono", SF_FORMAT_PCM_16, 1, 48000},
      {"24-bit stereo", SF_FORMAT_PCM_24, 2, 44100},
      {"32-bit mono", SF_FORMAT_PCM_32, 1, 96000},
      {"float mono", SF_FORMAT_FLOAT, 1, 32000},
      {"double stereo", SF_FORMAT_DOUBLE, 2, 44100},
      {"16-bit, six channels", SF_FORMAT_PCM_16, 6, 44100},
      {"24-bit, four channels", SF_FORMAT_PCM_24, 4, 48000},
  };
  constexpr int64_t kFrames = 5000;
  auto sample = [](int64_t frame, int channel) {
    return int16_t(((frame * 7 + channel * 50) % 256 - 128) * 256);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> written(size_t(kFrames * c.channels));
    for (int64_t i = 0; i < kFrames; ++i)
      for (int ch = 0; ch < c.channels; ++ch) written[size_t(i * c.channels + ch)] = sample(i, ch);
    const QString p = QString::fromStdString(dir.file("kind.wav"));
    writeWavAs(p, written, c.channels, c.rate, c.format);

    cWavReader r;
    r.setReadBufferSize(1152);
    ASSERT_TRUE(r.OpenFile(p)) << r.cWaveErrorMsg().toStdString();
    const int out = std::min(c.channels, 2);
    EXPECT_EQ(r.Channels(), out);
    EXPECT_EQ(r.FileChannels(), c.channels);
    EXPECT_EQ(r.SampleRate(), c.rate);
    EXPECT_EQ(r.AudioLength(), kFrames);
    int blocks = 0;
    const std::vector<int16_t> got = readAll(r, &blocks);
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(r.BufferStartPosition(), kFrames * out * 2);
    ASSERT_EQ(int64_t(got.size()), kFrames * out);
    int wrong = 0;
    for (int64_t i = 0; i < kFrames; ++i)
      for (int ch = 0; ch < out; ++ch) wrong += got[size_t(i * out + ch)] != sample(i, ch);
    EXPECT_EQ(wrong, 0);
  }
}

// Float samples keep their level (libsndfile's own float-to-16-bit read would give silence) and
// are clipped beyond full scale.
TEST_F(WavReaderTest, FloatSamplesKeepTheirLevelAndClip) {
  QByteArray floats;
  for (float v : {0.5f, -0.25f, 1.5f, -3.0f, 1.0f, -1.0f}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    putLe(floats, bits, 4);
  }
  cWavReader r;
  ASSERT_TRUE(
      r.OpenFile(file(QStringLiteral("f.wav"),
                      riff({chunk("fmt ", fmtBody(2, 44100, 32, 3)), chunk("data", floats)}))));
  EXPECT_EQ(readAll(r), (std::vector<int16_t>{16384, -8192, 32767, -32768, 32767, -32768}));
}

// A rate the encoder does not take is converted to the nearest one it does, keeping the pitch
// and the length in seconds; a rate too far off for the conversion is refused with its reason.
TEST_F(WavReaderTest, RatesOutsideTheEncodersRangeAreConvertedOrRefused) {
  const struct {
    const char* name;
    int fileRate;
    int channels;
    int rate;  // handed out; 0: refused
  } cases[] = {
      {"4 kHz mono", 4000, 1, 8000},
      {"500 kHz stereo", 500000, 2, 384000},
      {"20 Hz", 20, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t frames = std::max(c.fileRate / 2, 6000);  // half a second, or more
    const double hz = std::min(c.fileRate / 8.0, 440.0);
    const QString p = QString::fromStdString(dir.file("rate.wav"));
    writeWav(p, sineTone(frames, c.channels, c.fileRate, hz, 0.5), c.channels, c.fileRate);
    cWavReader r;
    const bool opened = r.OpenFile(p);
    EXPECT_EQ(r.FileSampleRate(), opened ? c.fileRate : 0);
    if (c.rate == 0) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(r.cWaveError(), 1);
      const QString why = QStringLiteral("Sample rate of %1 Hz not supported.").arg(c.fileRate);
      EXPECT_EQ(r.cWaveErrorMsg(), why);
      EXPECT_EQ(cWavReader::WhyRefused(p), why);
      continue;
    }
    ASSERT_TRUE(opened) << r.cWaveErrorMsg().toStdString();
    EXPECT_EQ(cWavReader::WhyRefused(p), QString());
    EXPECT_EQ(r.SampleRate(), c.rate);
    EXPECT_EQ(r.Channels(), c.channels);
    const int64_t expected = std::llround(double(frames) * c.rate / c.fileRate);
    EXPECT_EQ(r.AudioLength(), expected);
    const std::vector<int16_t> got = readAll(r);
    EXPECT_NEAR(double(got.size()) / c.channels, double(expected), 2.0);
    // The tone's pitch and level over the middle half.
    std::vector<float> left;
    for (size_t i = 0; i < got.size(); i += size_t(c.channels)) left.push_back(got[i] / 32768.f);
    std::vector<float> stereo;
    for (float v : left) stereo.insert(stereo.end(), {v, v});
    const size_t from = left.size() / 4, to = left.size() * 3 / 4;
    const double seconds = double(to - from) / c.rate;
    EXPECT_NEAR(zeroCrossings(stereo, 0, from, to) / 2.0 / seconds, hz, hz * 0.02);
    EXPECT_NEAR(peak(stereo, 0, from, to), 0.5, 0.03);
  }
}

TEST_F(WavReaderTest, ErrorMessages) {
  cWavReader r;
  EXPECT_FALSE(r.OpenFile(file(QStringLiteral("m.wav"), QByteArray("nothing"))));
  EXPECT_EQ(r.cWaveError(), 3);
  EXPECT_EQ(r.cWaveErrorMsg(), "Not a Wave file.");
  EXPECT_FALSE(r.OpenFile(QString::fromStdString(dir.file("missing.wav"))));
  EXPECT_EQ(r.cWaveError(), 2);
  EXPECT_EQ(r.cWaveErrorMsg(), "Unable to open file.");
  // A folder is not a file.
  EXPECT_FALSE(r.OpenFile(QString::fromStdString(dir.path())));
  EXPECT_EQ(r.cWaveError(), 2);
  EXPECT_EQ(cWavReader::WhyRefused(QString()), "Unable to open file.");
}

TEST_F(WavReaderTest, BlocksOfTheBufferSizeTheLastOneShorter) {
  cWavReader r;
  r.setReadBufferSize(1000);
  ASSERT_TRUE(r.OpenFile(file(QStringLiteral("a.wav"), plainWav(2500))));
  EXPECT_EQ(r.ReadBufferSize(), 1000);
  EXPECT_TRUE(r.Read());
  EXPECT_EQ(r.ReadSize(), 1000);
  EXPECT_EQ(r.BufferStartPosition(), 4000);
  EXPECT_TRUE(r.Read());
  EXPECT_EQ(r.ReadBufferPtr()[0], 1000);  // the second block starts at frame 1000
  EXPECT_FALSE(r.Read());
  EXPECT_EQ(r.ReadSize(), 500);
  EXPECT_EQ(r.ReadBufferPtr()[0], 2000);
  // After the end nothing more is delivered.
  EXPECT_FALSE(r.Read());
  EXPECT_EQ(r.ReadSize(), 0);
  EXPECT_EQ(r.cWaveError(), 0);
}

TEST_F(WavReaderTest, ExactlyTwoBuffersAndAnEmptyDataChunk) {
  cWavReader r;
  r.setReadBufferSize(1000);
  ASSERT_TRUE(r.OpenFile(file(QStringLiteral("two.wav"), plainWav(2000))));
  EXPECT_TRUE(r.Read());
  EXPECT_FALSE(r.Read());  // the second full buffer is the last block
  EXPECT_EQ(r.ReadSize(), 1000);
  EXPECT_EQ(r.ReadBufferPtr()[0], 1000);

  ASSERT_TRUE(r.OpenFile(file(QStringLiteral("none.wav"), plainWav(0))));
  EXPECT_EQ(r.AudioLength(), 0);
  EXPECT_FALSE(r.Read());
  EXPECT_EQ(r.ReadSize(), 0);
}

TEST_F(WavReaderTest, BufferSizeNameAndCloseRules) {
  const QString good = file(QStringLiteral("good.wav"), plainWav(300));
  const QString text = file(QStringLiteral("text.wav"), QByteArray("not a sound"));
  cWavReader r;
  EXPECT_EQ(r.ReadBufferSize(), 32768);
  EXPECT_EQ(r.ReadBufferPtr(), nullptr);
  r.setFileName(good);
  EXPECT_EQ(r.FileName(), good);
  ASSERT_NE(r.ReadBufferPtr(), nullptr);

  // The buffer size cannot change while a file is open.
  r.setReadBufferSize(10);
  EXPECT_EQ(r.cWaveError(), 9);
  EXPECT_EQ(r.cWaveErrorMsg(), "Cannot change buffer size whilst a file is open.");
  EXPECT_EQ(r.ReadBufferSize(), 32768);

  // A file that fails to open keeps the old name and leaves no file open.
  r.setFileName(text);
  EXPECT_EQ(r.FileName(), good);
  EXPECT_EQ(r.cWaveError(), 3);
  EXPECT_EQ(r.ReadBufferPtr(), nullptr);
  EXPECT_FALSE(r.Read());
  EXPECT_EQ(r.cWaveError(), 6);

  // An empty name fails without an error; a later success does not clear the last error.
  cWavReader fresh;
  EXPECT_FALSE(fresh.OpenFile(QString()));
  EXPECT_EQ(fresh.cWaveError(), 0);
  EXPECT_TRUE(r.OpenFile(good));
  EXPECT_EQ(r.cWaveError(), 6);

  r.CloseWaveFile();
  EXPECT_EQ(r.AudioLength(), 0);
  r.setReadBufferSize(10);
  EXPECT_EQ(r.ReadBufferSize(), 10);
  // A buffer of no frames could never finish a file: the open is refused.
  r.setReadBufferSize(0);
  EXPECT_FALSE(r.OpenFile(good));
  EXPECT_EQ(r.cWaveError(), 7);
  EXPECT_EQ(r.cWaveErrorMsg(), "Insufficient memory");
}

TEST_F(WavReaderTest, SeeksInsideTheAudioOnly) {
  cWavReader r;
  r.setReadBufferSize(10);
  ASSERT_TRUE(r.OpenFile(file(QStringLiteral("s.wav"), plainWav(100))));
  r.SeekAbsolute(40);
  EXPECT_EQ(r.BufferStartPosition(), 160);
  r.Read();
  EXPECT_EQ(r.ReadBufferPtr()[0], 40);
  r.SeekRelative(-50);  // to frame 0
  EXPECT_EQ(r.BufferStartPosition(), 0);
  r.SeekRelative(100);  // to the end: allowed
  EXPECT_EQ(r.BufferStartPosition(), 400);
  EXPECT_EQ(r.cWaveError(), 0);
  EXPECT_FALSE(r.Read());

  r.SeekAbsolute(20);
  for (int64_t bad : {int64_t{101}, int64_t{-1}, INT64_MAX, INT64_MIN}) {
    r.SeekAbsolute(bad);
    EXPECT_EQ(r.cWaveError(), 8);
    EXPECT_EQ(r.cWaveErrorMsg(), "Position out of range");
    EXPECT_EQ(r.BufferStartPosition(), 80) << bad;
  }
  // From frame 20: more than 80 frames on or 20 back leaves the audio.
  for (int64_t bad : {int64_t{81}, int64_t{-21}, INT64_MAX, INT64_MIN}) {
    r.SeekRelative(bad);
    EXPECT_EQ(r.BufferStartPosition(), 80) << bad;
  }
}

TEST_F(WavReaderTest, ZeroUnusedBufferBytesClearsOnlyAfterTheLastBlock) {
  cWavReader r;
  r.setReadBufferSize(8);
  ASSERT_TRUE(r.OpenFile(file(QStringLiteral("z.wav"), plainWav(11, 44100))));
  r.Read();  // frames 0..7
  r.Read();  // frames 8..10; the buffer keeps frames 3..7 behind them
  ASSERT_EQ(r.ReadSize(), 3);
  EXPECT_NE(r.ReadBufferPtr()[2 * 5], 0);
  r.ZeroUnusedBufferBytes();
  EXPECT_EQ(r.ReadBufferPtr()[0], 8);
  for (int i = 6; i < 16; ++i) EXPECT_EQ(r.ReadBufferPtr()[i], 0) << i;
}

}  // namespace
}  // namespace tarvo
