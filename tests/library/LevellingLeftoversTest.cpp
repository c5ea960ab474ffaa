// What a levelling cut short leaves in the music folder is put right by the next library load:
// the gain tool's finished work file of a track whose MP3 file it had deleted takes the track's
// name back, a work file beside a whole MP3 file and the levelling's hidden copies are deleted,
// and no work file becomes a track.

#include <gtest/gtest.h>

#include <QDir>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "library/LevellingLeftovers.h"

namespace tarvo::test {
namespace {

class LevellingLeftoversTest : public LibraryFixture {};

TEST_F(LevellingLeftoversTest, TheNextLoadPutsEveryLeftoverRight) {
  // A: the tool had deleted "A.mp3" and was killed before it renamed its work file.
  writeToneMp3(music("Artist A - Tone A.TMP"), 4410);
  const QByteArray levelled = readBytes(music("Artist A - Tone A.TMP"));
  // B: killed while it wrote its work file; the MP3 file is whole.
  writeToneMp3(music("B.mp3"), 4410);
  const QByteArray whole = readBytes(music("B.mp3"));
  writeBytes(music("B.TMP"), levelled.left(100));
  // C: a levelling of this version cut short: its hidden copy and the tool's work file of it.
  writeToneMp3(music("C.MP3"), 4410);
  writeBytes(music(".C.MP3.level-mp3"), levelled);
  writeBytes(music(".C.MP3.level-TMP"), levelled.left(10));
  // A file of another kind that happens to end in ".TMP" is no work file of the tool.
  writeBytes(music("notes.TMP"), "plain text");
  for (const char* name : {"Artist A - Tone A", "B", "C"}) writeBytes(info(name), infoBytes());

  ASSERT_EQ(runLoad(), nullptr);

  EXPECT_EQ(QDir(gPaths[3]).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"Artist A - Tone A.mp3", "B.mp3", "C.MP3", "notes.TMP"}));
  EXPECT_EQ(readBytes(music("Artist A - Tone A.mp3")), levelled);
  EXPECT_EQ(readBytes(music("B.mp3")), whole);
  // Every track has its music file, under its own name and with its information.
  ASSERT_EQ(trackCount(), 4);
  EXPECT_EQ(gTrackPath[1], music("Artist A - Tone A.mp3"));
  EXPECT_EQ(gTrackBpm[1], "120");
  EXPECT_EQ(gTrackPath[2], music("B.mp3"));
  EXPECT_EQ(gTrackPath[3], music("C.MP3"));
  EXPECT_EQ(gTrackName[4], "notes");
}

TEST(LevellingNames, TheCopyAndTheToolsWorkFileAreHiddenAndNoTemporaryFiles) {
  const QString copy = LevellingCopyPath(QStringLiteral("/m/Artist - Song.mp3"));
  EXPECT_EQ(copy, "/m/.Artist - Song.mp3.level-mp3");
  // As the tool names it: the last three characters made "TMP".
  EXPECT_EQ(GainToolWorkPath(copy), "/m/.Artist - Song.mp3.level-TMP");
  for (const QString& name : {copy, GainToolWorkPath(copy)})
    EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive));
}

}  // namespace
}  // namespace tarvo::test
