// Levelling runs with the real gain tool over MP3 files at clearly different levels.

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

// A full analysis reads the file and writes nothing into it.
TEST_F(LevellingTest, TheAnalysisLeavesTheFileAsItWas) {
  if (QStandardPaths::findExecutable(QStringLiteral("mp3gain")).isEmpty())
    GTEST_SKIP() << "mp3gain (scripts/setup) is needed for the analysis";
  const int a = addTrack(QStringLiteral("Tone A"));
  writeMp3(pathOf(a), musicLike(44100 * 2, 44100, 3), 2, 44100);
  QFile file(pathOf(a));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  Mp3GainTool::SetProgramOverride(QString());
  const GainToolRun run = Mp3GainTool::Analyse(pathOf(a), {});
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(Mp3GainTool::ParseAnalysis(Mp3GainTool::AnalysisFields(run.output)).has_value())
      << run.output.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// The level of a file as a fresh analysis measures it: 89 dB less the gain the tool asks for.
// With `store` the tool keeps what it found in the file, as a run of the tool by hand would.
double measuredLevel(const QString& path, bool store = false) {
  QString output;
  EXPECT_EQ(GetCommandOutput(output, "mp3gain", {"-s", store ? "r" : "s", "-o", path}, QString(),
                             true, false, false, 100),
            0);
  const auto analysis = Mp3GainTool::ParseAnalysis(Mp3GainTool::AnalysisFields(output));
  EXPECT_TRUE(analysis.has_value()) << output.toStdString();
  return analysis ? Mp3Info::kReferenceDb - analysis->dbGain : 0;
}

// Files more than 10 dB from the tool's reference: the tool stores their gain at its cap, and each
// change moves the stored value on from there. The loud one is tagged by the tool before the
// first run (as a library's files often are); all are levelled twice in a row.
TEST_F(LevellingTest, FilesFarFromTheReferenceStayAtTheTargetRunAfterRun) {
  if (QStandardPaths::findExecutable(QStringLiteral("mp3gain")).isEmpty())
    GTEST_SKIP() << "mp3gain (scripts/setup) is needed for the end-to-end run";
  const struct {
    const char* name;
    double scale;
  } files[] = {{"Very Loud", 6.0}, {"Very Quiet", 0.06}, {"Middle", 0.5}};
  std::vector<int> ids;
  for (const auto& f : files) {
    const int id = addTrack(QString::fromLatin1(f.name));
    std::vector<int16_t> samples = musicLike(44100 * 6, 44100, unsigned(id));
    for (int16_t& s : samples) s = int16_t(std::clamp(s * f.scale, -32767.0, 32767.0));
    writeMp3(pathOf(id), samples, 2, 44100);
    ids.push_back(id);
  }
  ASSERT_GT(measuredLevel(pathOf(ids[0]), true), 99.0);
  ASSERT_LT(measuredLevel(pathOf(ids[1])), 79.0);

  useTarget(QStringLiteral("92"), QStringLiteral("0"));
  Mp3GainTool::SetProgramOverride(QString());
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    for (int id : ids) row(id).setSelected(true);  // "Select All"
    levelling->Command8_Click();
    for (int id : ids) {
      SCOPED_TRACE(gTrackName[size_t(id)].toStdString());
      const double level = measuredLevel(pathOf(id));
      EXPECT_NEAR(level, 92.0, Mp3Info::kGainStepDb);
      // What the row and line 12 say is what the file measures.
      EXPECT_EQ(infoLines(id)[11], cells(id));
      EXPECT_NEAR(Val(row(id).SubItems(2)), level, 0.11);
    }
  }
}

}  // namespace
}  // namespace tarvo::test
