// The quiz window's saved-quiz panel and its "Unify Volume levels", driven through the form's
// handlers with scripted message boxes. The quiz's run state is set directly: these tests are
// about saving, loading, deleting and levelling, not about playing the elements.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "datamanager/FakeGainTool.h"
#include "intake/IntakeHome.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/forms/DoEvents.h"
#include "quiz/QuizFolders.h"
#include "quiz/frmPopQuiz.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

// Gives each test its own quiz folders, a virtual audio device and a library with the single genre
// "Pop". Message boxes are scripted, so a test queues the answer before it calls the handler that
// opens the box.
class PopQuizPanel : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    AudioEngine::instance().setBackend(
        std::make_shared<VirtualBackend>(QStringList{"Main"}, 44100, 512));
    // With both folders missing, opening the window raises a message box (see
    // MissingMediaFoldersAreReportedOnceAndListNone), and no test here has an answer queued for
    // it.
    QDir().mkpath(QuizMixersFolder());
    QDir().mkpath(QuizIntrosFolder());
    clearLibraryTables();
    // Slot 0 is left empty; the genre names start at index 1.
    gCategoryNames = {QString(), QStringLiteral("Pop")};
  }
  void TearDown() override {
    // Asks first, because form() makes the window when there is none.
    if (isLoaded<frmPopQuiz>()) unload(form<frmPopQuiz>());
    // Finishes off the unloaded window while the audio backend and the test's home folder are
    // still there.
    flushDeferredDeletes();
    clearLibraryTables();
    AudioEngine::instance().setBackend(nullptr);
    IntakeHome::TearDown();
  }
  // A finished quiz of a chain, a snippet and a question, as the runner leaves it.
  static void finish(frmPopQuiz& q) {
    // Must come before the setters: a text set for an element outside the formatted count is
    // ignored.
    q.run.Format(3);
    q.run.setText(1, QStringLiteral("Play Snippet String (Element 1 Of 3)\r\nWho Were the 2 "
                                    "Artists And Tracks Snippets Just Played ?"));
    q.run.setAnswer(1, QStringLiteral("(1) A, x:(2) B, y"));
    // Two members joined by a colon, each ending in kind 0; the single snippet below ends in kind
    // 1 and a question is just "Q".
    q.run.setRecord(1, QStringLiteral("1,0,5,1,0:2,5,10,1,0"));
    q.run.setText(2, QStringLiteral("Play Snippet (Element 2 Of 3)\r\nWho was the Artist And "
                                    "Track Just Played ?"));
    q.run.setAnswer(2, QStringLiteral("C, z"));
    q.run.setRecord(2, QStringLiteral("3,82,97,1,1"));
    q.run.setText(3, QStringLiteral("Question (Element 3 Of 3)\r\nWho ?"));
    q.run.setAnswer(3, QStringLiteral("D"));
    q.run.setRecord(3, QStringLiteral("Q"));
    // The caption the run button has after the last element has been played.
    q.Command5->setCaption(QStringLiteral("Done"));
  }
  QString quizFile(const QString& quiz, const QString& name) const {
    return QuizRootFolder() + QLatin1Char('/') + quiz + QLatin1Char('/') + name;
  }
  // The window is never shown in these tests, so plain isVisible() would be false for each of its
  // children. isVisibleTo() tells whether the panel would appear if the window did.
  bool panelShown(frmPopQuiz& q) const { return q.Picture8->isVisibleTo(&q); }

  test::ScriptedDialogs dialogs;
};

// Follows one quiz through two windows: saved in the first, then loaded and deleted in the second,
// so what the second shows must have come from disk.
TEST_F(PopQuizPanel, SaveLoadAndDeleteThroughThePanel) {
  {
    frmPopQuiz& q = form<frmPopQuiz>();
    dialogs.answerMsgBox(vbOK, QStringLiteral("Can't Save Yet, Current Quiz Not Completed !"));
    q.Savequiz_Click();
    EXPECT_FALSE(panelShown(q));

    finish(q);
    // UpDown1 holds the chain quantity; 2 fits the chain that finish() sets up, and ChainQuantity
    // is expected to be 2 again after the load.
    q.UpDown1->setValue(2);
    q.Savequiz_Click();
    ASSERT_TRUE(panelShown(q));
    EXPECT_EQ(q.Command13->Caption(), QStringLiteral("Save"));
    // The lock on the name box tells the panel's two modes apart: open for typing when saving,
    // locked when loading. Command17 goes by it too.
    EXPECT_FALSE(q.Text2->Locked());
    // A colon cannot stand in a Windows folder name. It becomes an underscore before saving, and
    // the box, the message and the folder all carry the changed name.
    q.Text2->setText(QStringLiteral("My:Quiz"));
    dialogs.answerMsgBox(vbOK, QStringLiteral("Quiz My_Quiz Saved Successfully !"));
    q.Command13_Click();
    EXPECT_EQ(q.Text2->Text(), QStringLiteral("My_Quiz"));
    EXPECT_FALSE(panelShown(q));
    QFile snip(quizFile(QStringLiteral("My_Quiz"), QStringLiteral("Snip.Tz5")));
    ASSERT_TRUE(snip.open(QIODevice::ReadOnly));
    // The line opens with a semicolon because the run's list has an empty slot 0: "", chain,
    // snippet and "Q" joined by semicolons.
    EXPECT_EQ(snip.readAll(), QByteArray(";1,0,5,1,0:2,5,10,1,0;3,82,97,1,1;Q\r\n"));

    // The same name again, in other letters: refused, the panel stays open.
    q.Savequiz_Click();
    q.Text2->setText(QStringLiteral("my_quiz"));
    dialogs.answerMsgBox(vbOK, QStringLiteral("Name: my_quiz Already Exists"));
    q.Command13_Click();
    EXPECT_TRUE(panelShown(q));
    unload(q);
    // Finishes the first window's deletion, so that form() below starts from a new one.
    flushDeferredDeletes();
  }

  frmPopQuiz& q = form<frmPopQuiz>();
  q.Loadquiz_Click();
  ASSERT_EQ(q.List6->ListCount(), 1);
  EXPECT_TRUE(q.Text2->Locked());
  q.List6->setListIndex(0);
  EXPECT_EQ(q.Text2->Text(), QStringLiteral("My_Quiz"));
  q.Command13_Click();
  ASSERT_EQ(q.List5->ListCount(), 3);
  // The row texts are made from the records: two members give "Chain of 2", kind 1 gives "Snippet"
  // and "Q" gives "Question".
  EXPECT_EQ(q.List5->List(0), QStringLiteral("1 Saved Snippet Chain of 2"));
  EXPECT_EQ(q.List5->List(1), QStringLiteral("2 Saved Snippet"));
  EXPECT_EQ(q.List5->List(2), QStringLiteral("3 Saved Question"));
  // Loading selects the last row, index 2 for element 3, and Label13 shows that element's text.
  EXPECT_EQ(q.List5->ListIndex(), 2);
  EXPECT_EQ(q.Label13->Caption(), QStringLiteral("Question (Element 3 Of 3)\r\nWho ?"));
  // Command11 replays the selected element, and a question has no sound to replay. Selecting the
  // chain's row enables it again.
  EXPECT_FALSE(q.Command11->isEnabled());
  EXPECT_EQ(q.Label11->Caption(), QStringLiteral("Loaded Quiz: My_Quiz"));
  EXPECT_EQ(q.ChainQuantity, 2);
  EXPECT_EQ(q.run.answer(1), QStringLiteral("(1) A, x:(2) B, y"));
  EXPECT_FALSE(panelShown(q));
  q.List5->setListIndex(0);
  EXPECT_TRUE(q.Command11->isEnabled());

  // A loaded quiz cannot be saved until a new one is formatted.
  dialogs.answerMsgBox(vbOK, QStringLiteral("Loaded Quiz: My_Quiz Open, Please Format A New Quiz"));
  q.Savequiz_Click();

  // Delete: nothing in save mode; in load mode after the question.
  q.Loadquiz_Click();
  q.List6->setListIndex(0);
  // Puts the panel in save mode by hand, since Savequiz_Click refuses while a loaded quiz is open.
  q.Text2->setLocked(false);
  q.Command17_Click();  // no question, nothing deleted
  EXPECT_TRUE(QFileInfo(QuizRootFolder() + QStringLiteral("/My_Quiz")).isDir());
  q.Text2->setLocked(true);
  dialogs.answerMsgBox(vbNo, QStringLiteral("Delete Quiz My_Quiz ?"));
  q.Command17_Click();
  EXPECT_TRUE(QFileInfo(QuizRootFolder() + QStringLiteral("/My_Quiz")).isDir());
  dialogs.answerMsgBox(vbYes, QStringLiteral("Delete Quiz My_Quiz ?"));
  q.Command17_Click();
  EXPECT_FALSE(QFileInfo::exists(QuizRootFolder() + QStringLiteral("/My_Quiz")));
  // After a deletion the name is cleared and the list refreshed, but the panel stays open for
  // another choice.
  EXPECT_EQ(q.Text2->Text(), QString());
  EXPECT_EQ(q.List6->ListCount(), 0);
  EXPECT_TRUE(panelShown(q));
}

TEST_F(PopQuizPanel, ALargeQuizFillsTheListInOnePassAndTooLargeOneIsRefused) {
  const SavedQuizFolder folder(QuizRootFolder());
  // One quiz exactly at the limit and one a single element above it. Both are written straight to
  // the folder, because the window's own set-up stops at the limit.
  for (int n : {kMaxQuizElements, kMaxQuizElements + 1}) {
    SavedQuizContent content;
    for (int i = 1; i <= n; ++i) {
      content.texts << QStringLiteral("Question (Element %1 Of %2)\r\nq").arg(i).arg(n);
      content.answers << QStringLiteral("a");
      content.records << QStringLiteral("Q");
    }
    ASSERT_EQ(folder.SaveQuiz(QStringLiteral("Q%1").arg(n), content), "");
  }
  frmPopQuiz& q = form<frmPopQuiz>();
  int clicks = 0;
  // Keeps the form's own handler so that the counting wrapper can still call it; otherwise the
  // selected element's text would not be shown.
  const auto click = q.List5->onClick;
  q.List5->onClick = [&] {
    ++clicks;
    click();
  };
  q.Loadquiz_Click();
  q.Text2->setText(QStringLiteral("Q%1").arg(kMaxQuizElements));
  q.Command13_Click();
  ASSERT_EQ(q.List5->ListCount(), kMaxQuizElements);
  EXPECT_EQ(q.List5->List(kMaxQuizElements - 1),
            QStringLiteral("%1 Saved Question").arg(kMaxQuizElements));
  // The handler runs for the final selection only, not once for each of the rows added.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(q.List5->ListIndex(), kMaxQuizElements - 1);
  EXPECT_EQ(q.Label13->Caption(),
            QStringLiteral("Question (Element %1 Of %1)\r\nq").arg(kMaxQuizElements));

  q.Loadquiz_Click();
  q.Text2->setText(QStringLiteral("Q%1").arg(kMaxQuizElements + 1));
  dialogs.answerMsgBox(vbOK, QStringLiteral("holds more than 10000 elements"));
  q.Command13_Click();
  // The refused quiz leaves the rows and the label of the one loaded before it.
  EXPECT_EQ(q.List5->ListCount(), kMaxQuizElements);
  EXPECT_EQ(q.Label11->Caption(), QStringLiteral("Loaded Quiz: Q%1").arg(kMaxQuizElements));

  // The set-up makes no more elements than a quiz may have.
  q.List1->setListIndex(0);
  q.Command1_Click(0);
  q.List3->setListIndex(1);
  // Fills the list directly, so that a single click on the add button meets the limit.
  for (int i = 0; i < kMaxQuizElements; ++i) q.List4->AddItem(QStringLiteral("Play Snippet"));
  dialogs.answerMsgBox(vbOK, QStringLiteral("A Quiz Cannot Have More Than 10000 Elements !"));
  q.Command3_Click(0);
  EXPECT_EQ(q.List4->ListCount(), kMaxQuizElements);
}

TEST_F(PopQuizPanel, ADamagedSavedQuizChangesNothing) {
  {
    frmPopQuiz& q = form<frmPopQuiz>();
    finish(q);
    q.Savequiz_Click();
    q.Text2->setText(QStringLiteral("Broken"));
    dialogs.answerMsgBox(vbOK, QStringLiteral("Saved Successfully"));
    q.Command13_Click();
    unload(q);
    flushDeferredDeletes();
  }
  // Only one file goes; the quiz's folder remains, so the quiz is still listed and can be chosen.
  QFile::remove(quizFile(QStringLiteral("Broken"), QStringLiteral("Snip.Tz5")));
  frmPopQuiz& q = form<frmPopQuiz>();
  finish(q);
  // One row tells the outcomes apart: a cleared list would hold none, a loaded quiz three.
  q.List5->AddItem(QStringLiteral("1 - Playing Snippets Chain"));
  const QString label11 = q.Label11->Caption();
  q.Loadquiz_Click();
  q.List6->setListIndex(0);
  dialogs.answerMsgBox(vbOK, QStringLiteral("Saved Quiz Broken Cannot Be Loaded: Snip.Tz5"));
  q.Command13_Click();
  EXPECT_EQ(q.List5->ListCount(), 1);
  EXPECT_EQ(q.Label11->Caption(), label11);
  EXPECT_FALSE(q.run.loaded());
  // The record set by finish() is still there, so the load fails before it replaces any part of
  // the run.
  EXPECT_EQ(q.run.record(2), QStringLiteral("3,82,97,1,1"));
  EXPECT_TRUE(panelShown(q));
}

TEST_F(PopQuizPanel, UnifyLevelsEveryQuizMp3AndLeavesItReadOnly) {
  test::FakeGainTool tool(path(QStringLiteral("tool")));
  const QString mixer = QuizMixersFolder() + QStringLiteral("/Bell.mp3");
  // The upper-case extension is deliberate: files must be found whatever the letter case.
  const QString intro = QuizIntrosFolder() + QStringLiteral("/Hello.MP3");
  for (const QString& p : {mixer, intro}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These bytes are no audio. The level information comes from the answers scripted for the tool
    // below, one for each file name.
    f.write("stand-in");
  }
  tool.answer(QStringLiteral("read"), QStringLiteral("Bell.mp3"),
              test::FakeGainTool::stored(mixer, QStringLiteral("2.200000")));
  tool.answer(QStringLiteral("read"), QStringLiteral("Hello.MP3"),
              test::FakeGainTool::stored(intro, QStringLiteral("0.100000")));
  frmPopQuiz& q = form<frmPopQuiz>();

  dialogs.answerMsgBox(vbNo, QStringLiteral("Unify Quiz mixers And Introductions"));
  q.norm_Click();
  // Answering No must end the click before the tool is called even once.
  EXPECT_TRUE(tool.calls().isEmpty());

  dialogs.answerMsgBox(vbYes, QStringLiteral("Unify Quiz mixers And Introductions"));
  // A run that succeeds opens two boxes, the question and then this closing message, so two
  // answers are queued in that order.
  dialogs.answerMsgBox(vbOK, QStringLiteral(" All Volumes Unified Successfully !"));
  q.norm_Click();
  for (const QString& p : {mixer, intro})
    EXPECT_FALSE(QFileInfo(p).permissions() & QFileDevice::WriteOwner) << p.toStdString();
  EXPECT_TRUE(q.List7->isEnabled());  // the controls are unlocked again
  // The STOP button is hidden again and the status text cleared, as when nothing is running.
  EXPECT_FALSE(q.Command10->isVisibleTo(&q));
  EXPECT_EQ(q.Label13->Caption(), QString());
}

}  // namespace
}  // namespace tarvo
