// Which rows a run takes and what it leaves alone, the target boxes, and the progress lines of a
// full analysis.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "LevellingFixture.h"
#include "app/basHandleError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

TEST_F(LevellingTest, RowsLevelledAlreadyWavRowsAndMissingFilesAreLeftAlone) {
  const int done = addTrack(QStringLiteral("Done"), QStringLiteral("mp3"), QStringLiteral("92.0"),
                            QStringLiteral("0.0"));
  const int wav = addTrack(QStringLiteral("Wave"), QStringLiteral("wav"));
  const int gone = addTrack(QStringLiteral("Gone"));
  const int fresh = addTrack(QStringLiteral("Fresh"));
  row(wav).setSelected(true);  // chosen by the user, still no MP3
  QFile::remove(pathOf(gone));
  const QStringList wavBefore = infoLines(wav), goneBefore = infoLines(gone);
  useTarget(QStringLiteral("89"), QStringLiteral("0"));

  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "Fresh.mp3", FakeGainTool::stored(pathOf(fresh), "1.600000"));
  levelling->Command8_Click();

  // Only the "?" MP3 row that exists reaches the tool; the missing one is passed over silently.
  EXPECT_EQ(tool.argvs(), (QList<QStringList>{{"-o", "-s", "c", pathOf(fresh)},
                                              {"-g", "1", "-q", pathOf(fresh)}}));
  EXPECT_EQ(cells(done), "92.0,0.0");
  EXPECT_EQ(cells(wav), "?,?");
  EXPECT_FALSE(row(wav).Selected());
  EXPECT_EQ(infoLines(wav), wavBefore);
  EXPECT_EQ(cells(gone), "?,?");
  EXPECT_EQ(infoLines(gone), goneBefore);
  // 1.6 dB below the target is one step: 89 - (1.6 - 1.505) afterwards.
  EXPECT_EQ(cells(fresh), "88.9,0.0");
  EXPECT_EQ(infoLines(fresh)[11], cells(fresh));
}

TEST_F(LevellingTest, JingleRowsShowTheirValuesButKeepNoLine12) {
  const int id = addTrack(QStringLiteral("Shout"));
  const QStringList before = infoLines(id);
  host->jingles = true;
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "Shout.mp3", FakeGainTool::stored(pathOf(id), "0.000000"));
  levelling->Command8_Click();
  EXPECT_EQ(cells(id), "89.0,0.0");
  EXPECT_EQ(infoLines(id), before);
  EXPECT_EQ(gTrackGain[size_t(id)], "?");
  EXPECT_FALSE(gLibraryChanged);
}

TEST_F(LevellingTest, AReadOnlyFileLosesItsReadOnlyMarkBeforeTheToolRuns) {
  const int id = addTrack(QStringLiteral("Locked"));
  gFso.SetReadOnly(pathOf(id), true);
  ASSERT_TRUE(gFso.GetAttributes(pathOf(id)) & faReadOnly);
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "Locked.mp3", FakeGainTool::stored(pathOf(id), "0.000000"));
  levelling->Command8_Click();
  EXPECT_FALSE(gFso.GetAttributes(pathOf(id)) & faReadOnly);
  EXPECT_EQ(tool.argvs().size(), 1);
  EXPECT_EQ(cells(id), "89.0,0.0");
}

TEST_F(LevellingTest, AShortInformationFileIsReportedAndLeftAsItIs) {
  const int id = addTrack(QStringLiteral("Short"));
  const QString info = trackInfoFileName(gPaths[4], QStringLiteral("Short"));
  const QByteArray damaged = "~ALL CATEGORIES\r\n~ALL ARTISTS\r\n~ALL ALBUMS\r\n";
  writeBytes(info, damaged);
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "Short.mp3", FakeGainTool::stored(pathOf(id), "0.000000"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("holds 3 of the 13 lines"));
  levelling->Command8_Click();
  EXPECT_EQ(readBytes(info), damaged);
  EXPECT_EQ(gTrackGain[size_t(id)], "?");
  EXPECT_EQ(cells(id), "89.0,0.0");
}

TEST_F(LevellingTest, TheRunHoldsTheFormBusyAndTheButtonCancels) {
  const int a = addTrack(QStringLiteral("A"));
  const int b = addTrack(QStringLiteral("B"));
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "A.mp3", FakeGainTool::stored(pathOf(a), "0.000000"));
  tool.answer("read", "B.mp3", FakeGainTool::stored(pathOf(b), "0.000000"));
  bool seenBusy = false;
  host->onRowStarted = [&](int) {
    seenBusy = levelling->Busy && host->unifyCaption == "CANCEL" && !host->controlsEnabled &&
               !host->controls->txtTargetInt->isEnabled() && !host->picture1->isHidden();
  };
  levelling->Command8_Click();
  EXPECT_TRUE(seenBusy);
  EXPECT_TRUE(host->controls->txtTargetInt->isEnabled());
  EXPECT_EQ(host->selectCaption, "Select All");
}

TEST_F(LevellingTest, ChangingTheTargetShowsAnalysedRowsAgainstIt) {
  const int id = addTrack(QStringLiteral("A"));
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", "A.mp3", FakeGainTool::stored(pathOf(id), "-1.200000"));
  tool.answer("change", "A.mp3", "Can't open it\n", 1);  // the file stays as it is
  levelling->Command8_Click();
  EXPECT_EQ(cells(id), "90.2,-1.5");

  // A target above 89 is asked about at every change of either box.
  row(id).setSelected(true);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, QStringLiteral("The Recommended Maximum Db Setting is: 89"));
  dialogs.answerMsgBox(vbYes, QStringLiteral("The Recommended Maximum Db Setting is: 89"));
  host->controls->txtTargetInt->setText(QStringLiteral("92"));
  EXPECT_EQ(cells(id), "90.2,1.5");
  host->controls->txtTargetDec->setText(QStringLiteral("5"));
  // 92.5: 3.5 - 1.2 = 2.3 dB is 2 steps, shown as 2 x 1.505.
  EXPECT_NEAR(levelling->TargetOffsetDb, 3.5, 1e-9);
  EXPECT_EQ(cells(id), "90.2,3.0");
  EXPECT_EQ(infoLines(id)[11], "90.2,3.0");
}

// What the target boxes make of what is typed.
TEST_F(LevellingTest, TargetBoxesClampRestoreAndAsk) {
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  TextBox& whole = *host->controls->txtTargetInt;
  TextBox& tenth = *host->controls->txtTargetDec;
  ScriptedDialogs dialogs;

  // Typing 1, 0, 0: the question comes at 100; No restores the stored target and its offset.
  whole.setText(QStringLiteral("1"));
  whole.setText(QStringLiteral("10"));
  dialogs.answerMsgBox(vbNo, QStringLiteral("Continue With Change ?"));
  whole.setText(QStringLiteral("100"));
  EXPECT_EQ(whole.Text(), "89");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0, 1e-9);

  // 70 stays while typing and becomes 75 when the box is left.
  whole.setText(QStringLiteral("70"));
  EXPECT_EQ(whole.Text(), "70");
  levelling->txtTargetInt_LostFocus();
  EXPECT_EQ(whole.Text(), "75");
  EXPECT_NEAR(levelling->TargetOffsetDb, -14, 1e-9);

  // 200, confirmed, is held at 105.
  dialogs.answerMsgBox(vbYes, QStringLiteral("Continue With Change ?"));
  whole.setText(QStringLiteral("200"));
  EXPECT_EQ(whole.Text(), "105");
  EXPECT_NEAR(levelling->TargetOffsetDb, 16, 1e-9);

  // Letters and an empty box change nothing until the box is left.
  whole.setText(QStringLiteral("abc"));
  EXPECT_NEAR(levelling->TargetOffsetDb, 16, 1e-9);
  levelling->txtTargetInt_LostFocus();
  EXPECT_EQ(whole.Text(), "89");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0, 1e-9);
  tenth.setText(QString());
  levelling->txtTargetDec_LostFocus();
  EXPECT_EQ(tenth.Text(), "0");

  // More than one digit in the decimal box: its first digit.
  tenth.setText(QStringLiteral("9.99"));
  EXPECT_EQ(tenth.Text(), "9");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0.9, 1e-9);
  tenth.setText(QStringLiteral("47"));
  EXPECT_EQ(tenth.Text(), "4");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0.4, 1e-9);
}

TEST_F(LevellingTest, TargetBoxKeysMoveToTheDecimalAndReplaceItsDigit) {
  useTarget(QStringLiteral("89"), QStringLiteral("3"));
  host->window->show();
  host->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host->window.get()));
  TextBox& whole = *host->controls->txtTargetInt;
  TextBox& tenth = *host->controls->txtTargetDec;
  EXPECT_EQ(host->controls->lblDecimal->Caption(), ".");
  for (char separator : {'.', ','}) {
    whole.SetFocus();
    QApplication::processEvents();
    QTest::keyClick(whole.lineEdit(), separator);
    QApplication::processEvents();
    EXPECT_EQ(whole.Text(), "89");  // the separator is not typed
    EXPECT_TRUE(tenth.lineEdit()->hasFocus()) << separator;
  }
  tenth.setSelStart(1);  // cursor after the digit: a key still replaces it
  QTest::keyClick(tenth.lineEdit(), '7');
  EXPECT_EQ(tenth.Text(), "7");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0.7, 1e-9);
  // The stored target is what the boxes show when the host unloads.
  levelling->StoreTarget();
  EXPECT_EQ(GetSetting(QStringLiteral("MpGain"), QStringLiteral("GainDec")), "7");
}

// Answers message boxes as the scripted driver does, but first shows a window of its own that
// takes the focus, as a real message box does.
class FocusTakingDialogs : public ScriptedDialogs {
 public:
  int msgBox(const MsgBoxRequest& request) override {
    QWidget box;
    auto* field = new QLineEdit(&box);
    box.show();
    box.activateWindow();
    field->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    QApplication::processEvents();
    return ScriptedDialogs::msgBox(request);
  }
};

TEST_F(LevellingTest, TheQuestionAboveTheRecommendedLevelComesOncePerChange) {
  useTarget(QStringLiteral("89"), QStringLiteral("0"));
  host->window->show();
  host->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host->window.get()));
  TextBox& whole = *host->controls->txtTargetInt;
  const auto leaveTheBox = [&] {
    host->window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(host->window.get()));
    whole.SetFocus();
    QApplication::processEvents();
    QTest::keyClick(whole.lineEdit(), Qt::Key_Tab);
    QApplication::processEvents();
  };
  const QString question = QStringLiteral("The Recommended Maximum Db Setting is: 89");

  // Typing 9, 2: one question at 92, however the focus moves, and none when the box is left.
  FocusTakingDialogs dialogs;
  dialogs.answerMsgBox(vbYes, question);
  whole.SetFocus();
  QApplication::processEvents();
  QTest::keyClicks(whole.lineEdit(), QStringLiteral("92"));
  leaveTheBox();
  EXPECT_EQ(dialogs.prompts().size(), 1);
  EXPECT_EQ(whole.Text(), "92");
  EXPECT_NEAR(levelling->TargetOffsetDb, 3, 1e-9);

  // A new value above it is a new change: asked again, and No puts the stored target back.
  dialogs.answerMsgBox(vbNo, question);
  whole.SetFocus();
  QApplication::processEvents();
  QTest::keyClicks(whole.lineEdit(), QStringLiteral("95"));
  leaveTheBox();
  EXPECT_EQ(dialogs.prompts().size(), 2);
  EXPECT_EQ(whole.Text(), "89");
  EXPECT_NEAR(levelling->TargetOffsetDb, 0, 1e-9);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(LevellingTest, ProgressLinesMoveTheAnalysisBar) {
  cProgressBar& bar = host->controls->AnalysisBar();
  const struct {
    const char* text;
    int value;  // -1: unchanged
  } cases[] = {
      {"  2% of 3841043 bytes analyzed\r", 2},       {" 97% of 3841043 bytes analyzed\r", 97},
      {"100% of 3841043 bytes analyzed\r", -1},  // a three-digit percentage is not one of them
      {"                                   \r", -1}, {"Can't open x\r", -1},
  };
  for (const auto& c : cases) {
    bar.setValue(50);
    levelling->ReceiveProgress(QString::fromLatin1(c.text));
    EXPECT_EQ(bar.value(), c.value < 0 ? 50 : c.value) << c.text;
    EXPECT_TRUE(levelling->ProgressText().isEmpty());
  }
  EXPECT_EQ(bar.Text(), " 97% of 3841043 bytes analyzed");

  // A line that arrives in pieces is read once its CR has come; what follows waits in the box.
  bar.setValue(0);
  levelling->ReceiveProgress(QStringLiteral(" 4"));
  levelling->ReceiveProgress(QStringLiteral("1% of 100 by"));
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(host->controls->txtProgWatch->Text(), " 41% of 100 by");
  levelling->ReceiveProgress(QStringLiteral("tes analyzed\r  8"));
  EXPECT_EQ(bar.value(), 41);
  EXPECT_EQ(levelling->ProgressText(), "  8");
  EXPECT_EQ(host->controls->txtProgWatch->Text(), "  8");
}

// A full analysis that gives no values says what is wrong with the file and what to do, logs
// what the tool said, keeps the row's cells and changes nothing: a file with no MP3 sound in it
// (all zeros, say) in the DJ's words; a failure the tool's words do not explain as the tool names
// the file, with the routine's tag.
TEST_F(LevellingTest, AFailedFullAnalysisSaysWhatIsWrongAndLogsIt) {
  const struct {
    const char* track;
    const char* toolSays;  // on its error stream, after the file's path
    const char* start;
    const char* end;
  } cases[] = {
      {"Zero K", "Can't find any valid MP3 frames in file ",
       "Error While Analyzing: \"Zero K\" : The Levelling Tool Finds No MP3 Sound In The File",
       "Replace It With A Good Copy ( Delete The Track, Then Import The Copy )."},
      {"Odd K", "Something unforeseen happened to ", "Error While Analyzing: Odd K.mp3 RadSf\n",
       "Otherwise Try The Analysis Again Later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    host->list->ListItems().Clear();
    clearTrackTable();
    QFile::remove(ErrorLogPath());
    const int id = addTrack(QString::fromLatin1(c.track));
    const QString file = QFileInfo(pathOf(id)).fileName();
    useTarget(QStringLiteral("89"), QStringLiteral("0"));
    FakeGainTool tool(root() + QStringLiteral("/tool-") + QString::fromLatin1(c.track).left(4));
    tool.answer("read", file, FakeGainTool::notStored(pathOf(id)));
    const QByteArray words = c.toolSays + pathOf(id).toUtf8();
    tool.answer("analyse", file,
                "File\tMP3 gain\tdB gain\tMax Amplitude\tMax global_gain\tMin global_gain\n", 1,
                words + "\n");
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, QString::fromLatin1(c.start));
    levelling->Command8_Click();
    ASSERT_EQ(dialogs.prompts().size(), 1);
    const QString said = dialogs.prompts()[0];
    EXPECT_TRUE(said.startsWith(QString::fromLatin1(c.start))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QString::fromLatin1(c.end))) << said.toStdString();
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    EXPECT_TRUE(readBytes(ErrorLogPath()).contains(words))
        << readBytes(ErrorLogPath()).toStdString();
    EXPECT_EQ(cells(id), "?,?");
    EXPECT_EQ(infoLines(id)[11], "?,?");
    EXPECT_EQ(tool.argvs().size(), 2);  // read and analysis; no change
    EXPECT_GE(host->formEnables, 1);
  }
}

// A file whose first MP3 frame has other data before it (which the import still takes as
// playable) is one the tool takes for another kind of MPEG sound. Whether its analysis or its
// change meets that, the DJ is told in plain words what is wrong and what to do, not the tool's
// words, which go to the error log; nothing of the file changes.
TEST_F(LevellingTest, AFileThatDoesNotBeginWithMp3SoundIsSaidInTheDjsWordsAndLogged) {
  for (const bool analysing : {true, false}) {
    SCOPED_TRACE(analysing ? "analysis" : "change");
    host->list->ListItems().Clear();
    clearTrackTable();
    QFile::remove(ErrorLogPath());
    const int id = addTrack(analysing ? QStringLiteral("Junk A") : QStringLiteral("Junk B"));
    const QString file = QFileInfo(pathOf(id)).fileName();
    const QByteArray music = readBytes(pathOf(id));
    useTarget(QStringLiteral("92"), QStringLiteral("5"));
    FakeGainTool tool(root() + (analysing ? QStringLiteral("/tool-a") : QStringLiteral("/tool-c")));
    const QByteArray words =
        pathOf(id).toUtf8() + " is an MPEG Layer II file, not a layer III file\n";
    if (analysing) {
      tool.answer("read", file, FakeGainTool::notStored(pathOf(id)));
      tool.answer(
          "analyse", file,
          "File\tMP3 gain\tdB gain\tMax Amplitude\tMax global_gain\tMin global_gain\n" + words, 1);
    } else {
      tool.answer("read", file, FakeGainTool::stored(pathOf(id), "-1.200000"));
      tool.answer("change", file, words, 1);
    }
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, QStringLiteral("The File Does Not Begin With MP3 Sound"));
    levelling->Command8_Click();
    ASSERT_EQ(dialogs.prompts().size(), 1);
    const QString said = dialogs.prompts()[0];
    EXPECT_FALSE(said.contains(QStringLiteral("layer III"), Qt::CaseInsensitive))
        << said.toStdString();
    EXPECT_TRUE(said.startsWith(analysing ? QStringLiteral("Error While Analyzing: \"Junk A\" : ")
                                          : QStringLiteral("The File")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(analysing ? QStringLiteral("( Delete The Track, Then Import The "
                                                         "Copy ).")
                                        : QStringLiteral("\"Junk B\" Was Not Levelled: Its Music "
                                                         "File Is As It Was.")))
        << said.toStdString();
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    EXPECT_TRUE(readBytes(ErrorLogPath()).contains(words.trimmed()));
    EXPECT_EQ(readBytes(pathOf(id)), music);
  }
}

}  // namespace
}  // namespace tarvo::test
