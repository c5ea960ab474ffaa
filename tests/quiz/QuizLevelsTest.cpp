/*
 * Checks the run that brings the MP3 files of the mixer and introduction folders to one loudness.
 * For each file the unifier reads the stored gain or has the tool analyse it, turns decibels into
 * whole gain steps, applies them if there are any and leaves the file read-only. Most tests put a
 * scripted FakeGainTool in place of mp3gain and then look at the recorded argument lists, the
 * messages and the file permissions. One test runs the real tool when it is installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "AudioFixtures.h"
#include "app/basCommandOutput.h"
#include "datamanager/FakeGainTool.h"
#include "platform/settings/Settings.h"
#include "quiz/QuizLevels.h"

namespace tarvo {
namespace {

// Gives each test its own pair of media folders and collects what the unifier reports through its
// hooks.
class QuizLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixers = dir.filePath("Quiz Mixers");
    intros = dir.filePath("Quiz Intros");
    QDir().mkpath(mixers);
    QDir().mkpath(intros);
    // A target of 89.0 means no extra change. It is set before each test because one of them
    // raises it to 92.5.
    SaveSetting("MpGain", "GainInt", "89");
    SaveSetting("MpGain", "GainDec", "0");
  }
  QString make(const QString& folder, const QString& name) {
    const QString path = folder + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The content need not be audio, since the scripted tool answers by file name.
    f.write("not really audio");
    return path;
  }
  static bool writable(const QString& path) {
    // Looks at the owner's write bit only.
    return QFileInfo(path).permissions() & QFileDevice::WriteOwner;
  }
  QuizLevelUnifier unifier() {
    QuizLevelUnifier::Hooks hooks;
    // The hooks capture this fixture, so a unifier must not outlive the test that made it.
    hooks.message = [this](const QString& m) { messages << m; };
    hooks.status = [this](const QString& s) { statuses << s; };
    // The gain change is read from the settings here, so a test has to save its target before
    // calling unifier().
    return QuizLevelUnifier({mixers, intros}, QuizGainChange(), hooks);
  }
  // The gain steps each change call asked for, by file name.
  std::map<QString, QString> changes(const test::FakeGainTool& tool) const {
    std::map<QString, QString> out;
    // Only calls of the form -g steps ... path count. The map is keyed by bare file name, so a
    // later call for the same name replaces an earlier one, and files in the two folders need
    // different names.
    for (const QStringList& argv : tool.argvs())
      if (argv.size() >= 2 && argv[0] == "-g") out[QFileInfo(argv.last()).fileName()] = argv[1];
    return out;
  }

  QTemporaryDir dir;
  QString mixers, intros;
  QStringList messages, statuses;
};

TEST_F(QuizLevelsTest, StepsFromStoredValuesBothCaseSpellingsAndWavUntouched) {
  test::FakeGainTool tool(dir.filePath("tool"));
  const QString a = make(mixers, "Sound.mp3");
  // Needs a file system that tells letter case apart; otherwise this would be the same file as
  // Sound.mp3.
  const QString b = make(mixers, "Sound.MP3");
  const QString quiet = make(intros, "Quiet.mp3");
  const QString wav = make(mixers, "Bell.wav");
  tool.answer("read", "Sound.mp3", test::FakeGainTool::stored(a, "2.200000"));
  tool.answer("read", "Sound.MP3", test::FakeGainTool::stored(b, "2.200000"));
  tool.answer("read", "Quiet.mp3", test::FakeGainTool::stored(quiet, "0.700000"));
  // Taken before the run, to compare with afterwards.
  const QFile::Permissions wavBefore = QFileInfo(wav).permissions();

  QuizLevelUnifier run = unifier();
  EXPECT_EQ(run.GainAdjustment(), " All Volumes Unified Successfully !");
  EXPECT_EQ(run.files().size(), 3);
  // 2.2 dB is 1.46 steps: 1; 0.7 dB is 0.47: none, so no change call for it.
  const auto steps = changes(tool);
  EXPECT_EQ(steps.at("Sound.mp3"), "1");
  EXPECT_EQ(steps.at("Sound.MP3"), "1");
  EXPECT_EQ(steps.count("Quiet.mp3"), 0u);
  EXPECT_EQ(steps.count("Bell.wav"), 0u);
  // Every MP3 is read-only afterwards, also the one that needed nothing; the WAV is as it was.
  EXPECT_FALSE(writable(a));
  EXPECT_FALSE(writable(b));
  EXPECT_FALSE(writable(quiet));
  EXPECT_EQ(QFileInfo(wav).permissions(), wavBefore);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(statuses.contains("Setting New Value" + a));
  EXPECT_EQ(statuses.last(), "");
}

TEST_F(QuizLevelsTest, TargetAboveTheReferenceAddsItsChange) {
  // 92.5 lies 3.5 dB above the reference of 89.
  SaveSetting("MpGain", "GainInt", "92");
  SaveSetting("MpGain", "GainDec", "5");
  EXPECT_DOUBLE_EQ(QuizGainChange(), 3.5);
  // -0.5 + 3.5 = 3.0 dB, 1.99 steps: 2.
  EXPECT_EQ(GainAdjustment(-0.5, QuizGainChange()), 2);
  // Steps are rounded to the nearest whole number: 2.2 / 1.505 = 1.46 gives 1, while 3.0 / 1.505 =
  // 1.99 gives 2.
  EXPECT_EQ(GainAdjustment(2.2, 0), 1);
  EXPECT_EQ(GainAdjustment(0.7, 0), 0);
  // A file without a known gain gets no steps, even when the target itself would ask for 3.5 dB.
  EXPECT_EQ(GainAdjustment(Mp3Info::NO_VALUE, 3.5), 0);
  test::FakeGainTool tool(dir.filePath("tool"));
  const QString m = make(mixers, "Mix.mp3");
  tool.answer("read", "Mix.mp3", test::FakeGainTool::stored(m, "-0.500000"));
  QuizLevelUnifier run = unifier();
  EXPECT_EQ(run.GainAdjustment(), " All Volumes Unified Successfully !");
  EXPECT_EQ(changes(tool).at("Mix.mp3"), "2");
}

TEST_F(QuizLevelsTest, FilesWithoutStoredValuesAreAnalysedOnceAndFailuresCounted) {
  test::FakeGainTool tool(dir.filePath("tool"));
  const QString fresh = make(mixers, "Fresh.mp3");
  const QString broken = make(intros, "Broken.mp3");
  const QString locked = make(intros, "Locked.mp3");
  tool.answer("read", "Fresh.mp3", test::FakeGainTool::notStored(fresh));
  tool.answer("analyse", "Fresh.mp3", test::FakeGainTool::analysis(fresh, "4.600000"));
  tool.answer("read", "Broken.mp3", test::FakeGainTool::notStored(broken));
  // The analysis fails, so there is no gain to work from and no change call may follow.
  tool.answer("analyse", "Broken.mp3", "", 1);
  tool.answer("read", "Locked.mp3", test::FakeGainTool::stored(locked, "3.100000"));
  // 3.1 / 1.505 = 2.06, so two steps are asked for and the change call that fails really takes
  // place.
  tool.answer("change", "Locked.mp3", "Can't open " + locked.toUtf8() + " for modifying\n", 1);

  QuizLevelUnifier run = unifier();
  EXPECT_EQ(run.GainAdjustment(), "Unify Volume levels Finished With 2 Error(s) !");
  int analyses = 0;
  // The whole argument list is compared, so neither the read nor the change call is counted as an
  // analysis.
  for (const QStringList& argv : tool.argvs())
    if (argv == QStringList{"-s", "s", "-o", fresh}) ++analyses;  // analysed afresh
  EXPECT_EQ(analyses, 1);
  EXPECT_EQ(changes(tool).at("Fresh.mp3"), "3");  // 4.6 / 1.505 = 3.06
  EXPECT_EQ(changes(tool).count("Broken.mp3"), 0u);
  // Messages follow the order of the files, and the failure of Broken.mp3 does not keep Locked.mp3
  // from being tried.
  EXPECT_EQ(messages,
            (QStringList{"Error While Analyzing: " + broken, "Cannot Open File" + locked}));
  // A failed file is write-protected just like a successful one.
  for (const QString& p : {fresh, broken, locked}) EXPECT_FALSE(writable(p)) << p.toStdString();
}

TEST_F(QuizLevelsTest, UnknownApplyFailureShowsWhatTheToolSaid) {
  test::FakeGainTool tool(dir.filePath("tool"));
  const QString m = make(mixers, "Odd.mp3");
  // 6.0 / 1.505 = 3.99, four steps, so a change call is made and can fail.
  tool.answer("read", "Odd.mp3", test::FakeGainTool::stored(m, "6.000000"));
  tool.answer("change", "Odd.mp3", "strange failure\n", 3);
  QuizLevelUnifier run = unifier();
  EXPECT_EQ(run.GainAdjustment(), "Unify Volume levels Finished With 1 Error(s) !");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("strange failure"));
  EXPECT_TRUE(messages[0].contains(m));
}

TEST_F(QuizLevelsTest, AMissingToolStopsBeforeAnythingChanges) {
  const QString m = make(mixers, "Mix.mp3");
  // The override is static, so it is put back before the checks and later tests do not inherit the
  // missing program.
  Mp3GainTool::SetProgramOverride(dir.filePath("no-such-tool"));
  QuizLevelUnifier run = unifier();
  const QString closing = run.GainAdjustment();
  Mp3GainTool::SetProgramOverride(QString());
  EXPECT_TRUE(closing.startsWith("Cannot run the loudness tool mp3gain: "))
      << closing.toStdString();
  EXPECT_TRUE(writable(m));  // attributes untouched
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(QuizLevelsTest, TheRealToolLevelsAQuietMixerAndAnIntroduction) {
  // The fake tool is not used here, so the test is skipped where mp3gain is not installed.
  if (QStandardPaths::findExecutable("mp3gain").isEmpty())
    GTEST_SKIP() << "mp3gain (scripts/setup) is needed for the run with the real tool";
  const QString quiet = mixers + "/Quiet.mp3";
  const QString loud = intros + "/Loud.MP3";
  // Each file is a stereo 440 Hz tone of three seconds; they differ in the last argument, which
  // makes one quiet and one loud.
  test::writeToneMp3(quiet, 44100 * 3, 2, 44100, 440, 0.03);
  test::writeToneMp3(loud, 44100 * 3, 2, 44100, 440, 0.5);
  // Twice: the second run finds what the tool stored in the files during the first (the quiet
  // one's gain held at the tool's cap of 10 dB, then moved by the change).
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // In the second round both files start out read-only from the first, and the run still has to
    // succeed.
    QuizLevelUnifier run = unifier();
    EXPECT_EQ(run.GainAdjustment(), " All Volumes Unified Successfully !");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_FALSE(writable(quiet));
    EXPECT_FALSE(writable(loud));
    // Analysed afresh, each file now needs less than one step to reach the target of 89 dB.
    for (const QString& p : {quiet, loud}) {
      QString output;
      ASSERT_EQ(GetCommandOutput(output, "mp3gain", {"-s", "s", "-o", p}, QString(), true, false,
                                 false, 100),
                0);
      const auto analysis = Mp3GainTool::ParseAnalysis(Mp3GainTool::AnalysisFields(output));
      ASSERT_TRUE(analysis) << output.toStdString();
      // The bound is just above one step of 1.505 dB, because whole steps cannot hit the target
      // exactly.
      EXPECT_LT(std::abs(analysis->dbGain), 1.51) << p.toStdString();
    }
  }
}

TEST_F(QuizLevelsTest, MissingFoldersGiveNoFiles) {
  // Folders that do not exist count as empty and raise no error.
  EXPECT_TRUE(QuizMediaFiles({dir.filePath("gone"), dir.filePath("gone2")}).isEmpty());
  make(intros, "b.Mp3");
  make(intros, "a.txt");
  // The extension is matched in any letter case, and files of other types are left out.
  EXPECT_EQ(QuizMediaFiles({mixers, intros}), QStringList{intros + "/b.Mp3"});
}

}  // namespace
}  // namespace tarvo
