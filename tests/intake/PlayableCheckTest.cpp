// The playable check of the imports: what is not MPEG audio under an MPEG name stays out with its
// reason (damage that is most of the file included), and real MP3s with large tags, tags at the
// end of any kind or a little junk come in.

#include <QFile>
#include <cmath>

#include "IntakeFixture.h"
#include "intake/PlayableCheck.h"

namespace tarvo {
namespace {

using test::readBytes;

class PlayableCheckTest : public test::IntakeFixture {};

TEST_F(PlayableCheckTest, OnlyMpegAudioUnderAnMpegNamePasses) {
  const QString mp3Path = root_ + "/one second.mp3";
  test::writeToneMp3(mp3Path, 44100, 2, 44100, 440.0);
  const QByteArray mp3 = readBytes(mp3Path);
  const QByteArray wav = test::ditheredWav(root_ + "/dithered.wav", 88200);
  ASSERT_GT(wav.size(), 44);

  struct Row {
    const char* name;
    QByteArray bytes;
    const char* reason;  // nullptr: it plays, for a second
  };
  const Row rows[] = {
      {"Wave.mp3", wav, "it is a WAV file, not MPEG audio"},
      {"Wave Without Header.mp3", wav.mid(44), "most of it is not MPEG audio"},
      {"Noise.mp3", test::noiseBytes(200000, 3), ""},
      {"Mostly Noise Between Music.mp3", mp3 + test::noiseBytes(200000, 5) + mp3,
       "most of it is not MPEG audio"},
      {"Big Cover.mp3", test::id3v2WithPicture(200000) + mp3, nullptr},
      {"Tags At The End.mp3", mp3 + test::apeTagWithPicture(100000) + test::rawId3v1("A", "B", "C"),
       nullptr},
      {"ID3v2.4 Tag At The End.mp3", mp3 + test::id3v24WithFooter(100000), nullptr},
      {"ID3v2.3 Tag Before An ID3v1.mp3",
       mp3 + test::id3v2WithPicture(100000) + test::rawId3v1("A", "B", "C"), nullptr},
      {"A Little Junk.mp3",
       QByteArray(300, '\0') + mp3 + QByteArray("left over from a download\n").repeated(80),
       nullptr},
      {"Wrapped In A Wave.mp3", test::waveAroundMp3(mp3), nullptr},
  };
  std::vector<SourcePath> sources;
  for (const Row& row : rows) {
    test::writeFile(source(row.name), row.bytes);
    sources.push_back(SourcePath::fromDisplay(source(row.name)));
  }

  QStringList refused;
  {
    PlayableCheck check(sources, refused);
    for (size_t i = 0; i < std::size(rows); ++i) {
      SCOPED_TRACE(rows[i].name);
      EXPECT_EQ(check.beforeCopy(sources[i], rows[i].name), rows[i].reason == nullptr);
    }
  }
  QStringList expected;
  for (const Row& row : rows) {
    if (!row.reason) {
      SCOPED_TRACE(row.name);
      const std::optional<double> length = measureMusicFile(source(row.name)).seconds;
      ASSERT_TRUE(length.has_value());
      EXPECT_NEAR(*length, 1.0, 0.03);
    } else if (*row.reason) {
      expected << QString::fromLatin1(row.name) + " (" + row.reason + ")";
    } else {
      expected << QString::fromLatin1(row.name);  // refused, for a reason of the decoder's
    }
  }
  ASSERT_EQ(refused.size(), expected.size()) << refused.join(" | ").toStdString();
  for (int i = 0; i < refused.size(); ++i) {
    if (expected[i].endsWith(')'))
      EXPECT_EQ(refused[i], expected[i]);
    else
      EXPECT_TRUE(refused[i].startsWith(expected[i] + " (")) << refused[i].toStdString();
  }
}

}  // namespace
}  // namespace tarvo
