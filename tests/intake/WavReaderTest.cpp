// The WAV reader over generated files: which files open (and with what audio length), which are
// refused (and with which error), the block reads, seeks and buffer-size rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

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
    out.insert(out.end(), r.ReadBufferPtr(), r.ReadBufferPtr() + r.ReadSize() * 2);
  }
  if (blocks) *blocks = n;
  return out;
}

TEST_F(WavReaderTest, OpensOrRefusesEachKindOfFile) {
  const QByteArray fmt = chunk("fmt ", fmtBody());
  const QByteArray data100 = chunk("data", countingFrames(100));
  const struct {
    const char* name;
    QByteArray bytes;
    int32_t error;  // 0: opens
    int64_t frames;
  } cases[] = {
      {"plain", plainWav(100), 0, 100},
      {"any sample rate", plainWav(100, 8000), 0, 100},
      {"extensible format of 40 bytes",
       riff({chunk("fmt ", fmtBody(2, 48000, 16, 0xFFFE, 40)), data100}), 0, 100},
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
      {"mono", riff({chunk("fmt ", fmtBody(1)), data100}), 1, 0},
      {"8-bit", riff({chunk("fmt ", fmtBody(2, 44100, 8)), data100}), 1, 0},
      {"24-bit", riff({chunk("fmt ", fmtBody(2, 44100, 24)), data100}), 1, 0},
      {"32-bit float", riff({chunk("fmt ", fmtBody(2, 44100, 32, 3)), data100}), 1, 0},
      {"empty file", QByteArray(), 3, 0},
      {"not RIFF", QByteArray("RIFX") + plainWav(10).mid(4), 3, 0},
      {"RIFF of another form", QByteArray("RIFF\x10\0\0\0AVI ", 12) + fmt, 3, 0},
      {"no format chunk", riff({data100}), 4, 0},
      {"chunk size running past the end before the format",
       riff({chunk("LIST", "ab", 0xFFFFFF00ll), fmt, data100}), 4, 0},
      {"format chunk of 14 bytes", riff({chunk("fmt ", fmtBody(2, 44100, 16, 1, 14)), data100}), 5,
       0},
      {"file ends inside the format chunk", riff({fmt}).left(12 + 8 + 10), 5, 0},
      {"no data chunk", riff({fmt}), 6, 0},
      {"data before the format", riff({data100, fmt}), 6, 0},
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
      const std::vector<int16_t> got = readAll(r);
      ASSERT_EQ(static_cast<int64_t>(got.size()), c.frames * 2);
      // The audio is the data chunk's, in order, from its first frame.
      for (int64_t i = 0; i < c.frames; ++i) ASSERT_EQ(got[size_t(i * 2)], int16_t(i)) << i;
    } else {
      EXPECT_EQ(r.ReadBufferPtr(), nullptr);
    }
  }
}

TEST_F(WavReaderTest, ErrorMessages) {
  const struct {
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {riff({chunk("fmt ", fmtBody(1)), chunk("data", countingFrames(4))}),
       "Only stereo 16 bit wave files supported."},
      {QByteArray("nothing"), "Not a Wave file."},
      {riff({chunk("data", countingFrames(4))}), "Unable to retrieve format chunk"},
      {riff({chunk("fmt ", fmtBody(2, 44100, 16, 1, 8))}), "Error reading format"},
      {riff({chunk("fmt ", fmtBody())}), "No Wave File Open"},
  };
  for (const auto& c : cases) {
    cWavReader r;
    r.OpenFile(file(QStringLiteral("m.wav"), c.bytes));
    EXPECT_EQ(r.cWaveErrorMsg(), c.message);
  }
  cWavReader r;
  EXPECT_FALSE(r.OpenFile(QString::fromStdString(dir.file("missing.wav"))));
  EXPECT_EQ(r.cWaveError(), 2);
  EXPECT_EQ(r.cWaveErrorMsg(), "Unable to open file.");
  // A folder is not a file.
  EXPECT_FALSE(r.OpenFile(QString::fromStdString(dir.path())));
  EXPECT_EQ(r.cWaveError(), 2);
}

TEST_F(WavReaderTest, FilesOverFourGibibytesAreRefused) {
  const QString p = file(QStringLiteral("big.wav"), plainWav(100));
  // A sparse file: the header, then a hole up to 4 GiB + 1 byte.
  ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), 0x100000001ll), 0);
  cWavReader r;
  EXPECT_FALSE(r.OpenFile(p));
  EXPECT_EQ(r.cWaveError(), 5);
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
  const QString mono = file(QStringLiteral("mono.wav"),
                            riff({chunk("fmt ", fmtBody(1)), chunk("data", countingFrames(4))}));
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
  r.setFileName(mono);
  EXPECT_EQ(r.FileName(), good);
  EXPECT_EQ(r.cWaveError(), 1);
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
