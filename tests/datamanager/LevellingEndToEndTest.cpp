// One levelling run with the real gain tool over two MP3 files at clearly different levels. (The
// tool keeps a stored gain of more than +10 dB as +10: the files stay within that.)

#include <gtest/gtest.h>

#include <QStandardPaths>

#include "AudioFixtures.h"
#include "LevellingFixture.h"

namespace tarvo::test {
namespace {

TEST_F(LevellingTest, TheRealToolBringsTwoFilesToTheTarget) {
  if (QStandardPaths::findExecutable(QStringLiteral("mp3gain")).isEmpty())
    GTEST_SKIP() << "mp3gain (scripts/setup) is needed for the end-to-end run";
  const int quiet = addTrack(QStringLiteral("Quiet Song"));
  const int loud = addTrack(QStringLiteral("Loud Song"));
  const int frames = 44100 * 8;
  for (const auto& [id, scale] : {std::pair{quiet, 0.4}, std::pair{loud, 1.9}}) {
    std::vector<int16_t> samples = musicLike(frames, 44100, unsigned(id));
    for (int16_t& s : samples) s = int16_t(s * scale);
    writeMp3(pathOf(id), samples, 2, 44100);
  }
  useTarget(QStringLiteral("92"), QStringLiteral("5"));
  Mp3GainTool::SetProgramOverride(QString());
  levelling->Command8_Click();
  // Different levels before: different changes made.
  EXPECT_NE(Val(row(quiet).SubItems(2)), 0);

  for (int id : {quiet, loud}) {
    SCOPED_TRACE(gTrackName[size_t(id)].toStdString());
    EXPECT_EQ(row(id).SubItems(3), "0.0");
    EXPECT_EQ(infoLines(id)[11], cells(id));
    EXPECT_EQ(gTrackGain[size_t(id)], cells(id));
    // Analysed afresh (the stored values not read), the file needs no change at this target.
    QString output;
    ASSERT_EQ(GetCommandOutput(output, "mp3gain", {"-s", "r", "-o", pathOf(id)}, QString(), true,
                               false, false, 100),
              0);
    const auto analysis = Mp3GainTool::ParseAnalysis(Mp3GainTool::AnalysisFields(output));
    ASSERT_TRUE(analysis.has_value()) << output.toStdString();
    Mp3Info info;
    info.setRadiodBGain(analysis->dbGain);
    info.setModifydBGain(3.5);
    EXPECT_EQ(info.RadioMp3Gain(), 0) << analysis->dbGain;
    EXPECT_NEAR(Val(row(id).SubItems(2)), 92.5, 0.76);  // within half a step of the target
  }
}

}  // namespace
}  // namespace tarvo::test
