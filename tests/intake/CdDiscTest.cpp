// The ripper's view of drives and discs over generated images: the drive list of "cdrip.ini",
// the table of contents, reading tracks bit-exact with paranoia, and broken images.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CdImageFixture.h"
#include "IntakeHome.h"
#include "intake/cDriveList.h"
#include "intake/cTrackReader.h"
#include "platform/cd/CdDrive.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

class CdDiscTest : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    setSystemCdDrivesListed(false);
    resetImageTrays();
    QDir().mkpath(path(QStringLiteral("images")));
    // Distinct tones; track 2 has an odd length.
    disc = test::writeCdImage(path(QStringLiteral("images")), QStringLiteral("disc"),
                              {{300, 440}, {235, 550}, {150, 660}});
    other = test::writeCdImage(path(QStringLiteral("images")), QStringLiteral("other"),
                               {{4600, 880}, {75, 990}});
    data = test::writeCdImage(path(QStringLiteral("images")), QStringLiteral("data"),
                              {{150, 0, true}});
    ini = path(QStringLiteral("cdrip.ini"));
    test::writeCdripIni(ini, {disc.cue, other.cue, data.cue, path(QStringLiteral("gone.cue"))});
  }
  void TearDown() override {
    setSystemCdDrivesListed(true);
    resetImageTrays();
    IntakeHome::TearDown();
  }

  // Reads a whole track through the ripper's reader.
  static QByteArray rip(const cTocEntry& entry, int* blocks = nullptr) {
    cTrackReader reader;
    reader.setTrack(entry);
    EXPECT_TRUE(reader.Open()) << reader.ErrorText().toStdString();
    QByteArray out;
    int n = 0;
    while (reader.ReadNext()) {
      EXPECT_LE(reader.BlockSize(), 75 * 2352);
      EXPECT_EQ(reader.BlockSize() % 2352, 0);
      out.append(reinterpret_cast<const char*>(reader.Block()), reader.BlockSize());
      ++n;
    }
    EXPECT_EQ(reader.Progress(), 100);
    reader.Close();
    if (blocks) *blocks = n;
    return out;
  }

  test::CdImage disc, other, data;
  QString ini;
};

TEST_F(CdDiscTest, DrivesAndTablesOfContents) {
  cDriveList list;
  list.Initialise(ini);
  ASSERT_EQ(list.DriveCount(), 4);
  EXPECT_EQ(list.Drive(1).Name(), QStringLiteral("Image: disc.cue"));
  EXPECT_EQ(list.Drive(4).Name(), QStringLiteral("Image: gone.cue"));
  EXPECT_THROW(list.Drive(5), VbError);

  ASSERT_TRUE(list.Drive(1).DiscPresent());
  const auto toc = list.Drive(1).Contents();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->TrackCount(), 3);
  const struct {
    int number;
    const char* length;
    int size;
  } rows[] = {{1, "00:04", 300 * 2352}, {2, "00:03", 235 * 2352}, {3, "00:02", 150 * 2352}};
  // Starts count from track 1: 0, 300 and 535 sectors.
  EXPECT_EQ(toc->Entry(1).StartTime(), QStringLiteral("00:00"));
  for (int n = 1; n <= 3; ++n) {
    const cTocEntry& e = toc->Entry(n);
    EXPECT_EQ(e.TrackNumber(), rows[n - 1].number);
    EXPECT_EQ(e.Length(), QLatin1String(rows[n - 1].length));
    EXPECT_EQ(e.Size(), rows[n - 1].size);
  }
  EXPECT_EQ(toc->Entry(2).StartTime(), QStringLiteral("00:04"));
  EXPECT_EQ(toc->Entry(3).StartTime(), QStringLiteral("00:07"));
  EXPECT_THROW(toc->Entry(4), VbError);

  // The query text identifies the disc: the same for the same image, another for another one.
  EXPECT_EQ(list.Drive(1).Contents()->QueryText(), toc->QueryText());
  const auto second = list.Drive(2).Contents();
  ASSERT_TRUE(second);
  EXPECT_NE(second->QueryText(), toc->QueryText());
  EXPECT_EQ(second->Entry(1).Length(), QStringLiteral("01:01"));
  EXPECT_EQ(second->Entry(2).StartTime(), QStringLiteral("01:01"));

  // A data disc and a missing image hold no audio disc.
  EXPECT_FALSE(list.Drive(3).DiscPresent());
  EXPECT_FALSE(list.Drive(3).Contents());
  EXPECT_FALSE(list.Drive(4).DiscPresent());

  // The tray: open means no disc, for every list made later too.
  list.Drive(1).OpenTray();
  EXPECT_FALSE(list.Drive(1).DiscPresent());
  cDriveList again;
  again.Initialise(ini);
  EXPECT_FALSE(again.Drive(1).DiscPresent());
  again.Drive(1).CloseTray();
  EXPECT_TRUE(list.Drive(1).DiscPresent());
}

TEST_F(CdDiscTest, TracksReadBitExact) {
  cDriveList list;
  list.Initialise(ini);
  const auto toc = list.Drive(1).Contents();
  ASSERT_TRUE(toc);
  for (int n = 1; n <= 3; ++n) {
    int blocks = 0;
    const QByteArray bytes = rip(toc->Entry(n), &blocks);
    EXPECT_EQ(bytes, disc.trackBytes(n)) << "track " << n;
    EXPECT_EQ(blocks, (disc.tracks[n - 1].sectors + 74) / 75);
  }
}

TEST_F(CdDiscTest, TruncatedImageGivesAReadError) {
  cDriveList list;
  list.Initialise(ini);
  const auto toc = list.Drive(1).Contents();
  ASSERT_TRUE(toc);
  QFile bin(disc.bin);
  ASSERT_TRUE(bin.resize(qint64(400) * 2352));  // ends inside track 2

  cTrackReader reader;
  reader.setTrack(toc->Entry(2));
  ASSERT_TRUE(reader.Open());
  int read = 0;
  try {
    while (reader.ReadNext()) ++read;
    FAIL() << "the end of a truncated track read as good";
  } catch (const VbError& e) {
    EXPECT_TRUE(e.description().contains(QStringLiteral("beyond the end")))
        << e.description().toStdString();
  }
  EXPECT_EQ(read, 1);  // sectors 300-374 are there, the block from 375 is not
  EXPECT_FALSE(reader.ReadNext());
}

}  // namespace
}  // namespace tarvo
