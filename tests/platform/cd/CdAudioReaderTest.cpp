// Reading an image's audio through paranoia: the bytes of a track, a read error that a retry
// reads right, and a spot that stays unreadable.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <map>

#include "CdImageFixture.h"
#include "platform/cd/CdAudioDecoder.h"
#include "platform/cd/CdAudioReader.h"
#include "platform/cd/CdDrive.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class CdAudioReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetImageTrays();
    image = test::writeCdImage(QString::fromStdString(dir.path()), QStringLiteral("disc"),
                               {{150, 440}, {200, 660}});
  }
  void TearDown() override {
    CdAudioReader::readFault = nullptr;
    resetImageTrays();
  }
  // Reads track n whole; nullopt with the error when the reader fails.
  std::optional<QByteArray> readTrack(int n, QString* error = nullptr) {
    CdAudioReader reader(imageCdDrive(image.cue));
    const auto toc = imageCdDrive(image.cue)->readToc();
    EXPECT_TRUE(toc);
    const CdTrack* track = toc->track(n);
    EXPECT_TRUE(reader.open(track->firstLsn, track->sectors));
    QByteArray bytes;
    for (;;) {
      const int got = reader.readNext();
      if (got < 0) {
        if (error) *error = reader.error();
        return std::nullopt;
      }
      if (got == 0) return bytes;
      bytes.append(reinterpret_cast<const char*>(reader.data()), got);
    }
  }

  test::TempDir dir;
  test::CdImage image;
};

TEST_F(CdAudioReaderTest, ATrackReadsBitExact) {
  const auto bytes = readTrack(2);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, image.trackBytes(2));
}

TEST_F(CdAudioReaderTest, AReadErrorThatARetryReadsRightFailsNothing) {
  // The first read that covers sector 200 fails; paranoia reads it again.
  std::map<int32_t, int> failures;
  CdAudioReader::readFault = [&](int32_t first, long sectors) {
    if (first > 200 || first + sectors <= 200 || failures[200] > 0) return false;
    ++failures[200];
    return true;
  };
  const auto bytes = readTrack(2);
  EXPECT_EQ(failures[200], 1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, image.trackBytes(2));
}

TEST_F(CdAudioReaderTest, ASpotThatStaysUnreadableFailsTheTrack) {
  CdAudioReader::readFault = [](int32_t first, long sectors) {
    return first <= 260 && first + sectors > 260;
  };
  QString error;
  EXPECT_FALSE(readTrack(2, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Read error at sector"))) << error.toStdString();
  // Track 1 lies elsewhere and reads.
  EXPECT_TRUE(readTrack(1));
}

TEST_F(CdAudioReaderTest, ASheetOfSeveralFilesIsOneDiscOfThemAll) {
  const auto three = test::writeCdImage(QString::fromStdString(dir.path()), QStringLiteral("three"),
                                        {{150, 440}, {100, 660}, {75, 880}});
  const QString folder = QString::fromStdString(dir.path());
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // Track 1 in a file of its own; tracks 2 and 3 in a second file, with INDEX times counted from
  // that file's start (track 3 at 100 sectors: 00:01:25).
  write(QStringLiteral("one.bin"), three.trackBytes(1));
  write(QStringLiteral("two and three.bin"), three.trackBytes(2) + three.trackBytes(3));
  write(QStringLiteral("split.cue"),
        "FILE \"one.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
        "FILE \"two and three.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 03 AUDIO\r\n    INDEX 01 00:01:25\r\n");
  image = three;
  image.cue = folder + QStringLiteral("/split.cue");

  auto drive = imageCdDrive(image.cue);
  EXPECT_EQ(drive->state(), CdDriveState::Ready);
  const auto toc = drive->readToc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 3);
  EXPECT_EQ(toc->tracks[1].firstLsn, 150);
  EXPECT_EQ(toc->tracks[2].firstLsn, 250);
  EXPECT_EQ(toc->tracks[2].sectors, 75);
  EXPECT_EQ(toc->leadoutLsn, 325);
  EXPECT_EQ(toc->discId(), imageCdDrive(three.cue)->readToc()->discId());
  for (int n = 1; n <= 3; ++n) {
    const auto bytes = readTrack(n);
    ASSERT_TRUE(bytes) << n;
    EXPECT_EQ(*bytes, three.trackBytes(n)) << n;
  }

  // The player's decoder reads the same sound.
  CdAudioDecoder decoder(drive, *toc);
  ASSERT_TRUE(decoder.seek(int64_t(250) * kCdFramesPerSector));
  const std::vector<float> expected = three.trackFloats(3);
  std::vector<float> got(expected.size());
  EXPECT_EQ(decoder.readStereo(got.data(), int(got.size() / 2)), int(got.size() / 2));
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tarvo
