/*
 * Checks the message, input, file, colour and font requests of the program at two levels. With
 * ScriptedDialogs in place, requests go to a driver that takes its answers from queues filled
 * beforehand, records what was asked and reports a test failure for a request or an answer that
 * does not match. The QtDriver tests open real Qt boxes instead; since such a call blocks until
 * its box closes, a timer started before it inspects and answers the box from within the box's own
 * event loop. The remaining tests call the helpers for file filters and button results directly.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "platform/dialogs/Dialogs.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

TEST(MsgBox, ResolvesTheTitleAndPassesTheStyle) {
  ScriptedDialogs dialogs;
  // The second argument is text the prompt must contain; the next answer has none and accepts any
  // prompt.
  dialogs.answerMsgBox(vbNo, "Delete");
  dialogs.answerMsgBox(vbOK);
  EXPECT_EQ(MsgBox("Delete the track?", vbYesNo + vbQuestion + vbDefaultButton2), vbNo);
  EXPECT_EQ(MsgBox("Done", vbOKOnly, "Backup"), vbOK);
  ASSERT_EQ(dialogs.msgBoxes().size(), 2);
  // A call without a title gets the program's own. The style arrives whole, with icon and default
  // button still added to the button group.
  EXPECT_EQ(dialogs.msgBoxes()[0].title, "TARVO 2007");
  EXPECT_EQ(dialogs.msgBoxes()[0].buttons, vbYesNo + vbQuestion + vbDefaultButton2);
  EXPECT_EQ(dialogs.msgBoxes()[1].title, "Backup");
  EXPECT_EQ(dialogs.prompts(), QStringList({"Delete the track?", "Done"}));
}

TEST(InputBox, GivesTheTextOrEmptyOnCancel) {
  ScriptedDialogs dialogs;
  dialogs.answerInput(QString("Friday set"));
  // std::nullopt scripts Cancel, which InputBox turns into empty text.
  dialogs.answerInput(std::nullopt);
  EXPECT_EQ(InputBox("Name of the list", "", "New list"), "Friday set");
  EXPECT_EQ(InputBox("Name of the list"), "");
  ASSERT_EQ(dialogs.inputBoxes().size(), 2);
  EXPECT_EQ(dialogs.inputBoxes()[0].title, "TARVO 2007");
  EXPECT_EQ(dialogs.inputBoxes()[0].defaultText, "New list");
}

TEST(ScriptedDialogs, UnexpectedRequestsFailWithThePromptAndGetHarmlessAnswers) {
  ScriptedDialogs dialogs;
  // Each variable below starts with a value other than the expected one, so the check after the
  // call shows that the driver's answer was really assigned. EXPECT_NONFATAL_FAILURE takes exactly
  // one failure whose message contains the given text, and fails itself when there is none.
  int result = 0;
  EXPECT_NONFATAL_FAILURE(result = MsgBox("Format the disk?", vbYesNo), "Format the disk?");
  EXPECT_EQ(result, vbCancel);
  QString text = "x";
  EXPECT_NONFATAL_FAILURE(text = InputBox("Your name"), "Your name");
  EXPECT_EQ(text, "");
  FileDialogAnswer file;
  file.accepted = true;
  FileDialogRequest request;
  request.title = "Open a track";
  EXPECT_NONFATAL_FAILURE(file = dialogDriver().fileDialog(request), "Open a track");
  EXPECT_FALSE(file.accepted);
  std::optional<uint32_t> colour = 5;
  EXPECT_NONFATAL_FAILURE(colour = dialogDriver().colorDialog(0), "colour dialog");
  EXPECT_FALSE(colour);
  std::optional<FontChoice> font = FontChoice{};
  EXPECT_NONFATAL_FAILURE(font = dialogDriver().fontDialog(FontChoice{}), "font dialog");
  EXPECT_FALSE(font);
  // Five requests were made, but only the message box and the input box add to the prompts.
  EXPECT_EQ(dialogs.prompts().size(), 2);
}

TEST(ScriptedDialogs, AWrongPromptFailsAndAnswersCancel) {
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, "Overwrite");
  int result = 0;
  // The failure names the text the script expected. The answer must count as used all the same, or
  // the destructor would report it as a further failure.
  EXPECT_NONFATAL_FAILURE(result = MsgBox("Delete the file?", vbYesNo), "Overwrite");
  // Cancel comes back although the box offered only Yes and No, so the scripted vbYes does not
  // slip through to the caller.
  EXPECT_EQ(result, vbCancel);
}

TEST(ScriptedDialogs, AnswersAreUsedInOrderPerKind) {
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes);
  // Queued between two message box answers to show that each kind has its own queue: both boxes
  // below are answered before this one is asked for.
  dialogs.answerInput(QString("a"));
  dialogs.answerMsgBox(vbNo);
  dialogs.answerColor(0x0000FF);
  FontChoice f;
  f.name = "Sans";
  f.size = 12;
  dialogs.answerFont(f);
  FileDialogAnswer answer;
  answer.accepted = true;
  answer.files = {"/tmp/a.mp3"};
  answer.filterIndex = 2;
  dialogs.answerFile(answer);
  EXPECT_EQ(MsgBox("one"), vbYes);
  EXPECT_EQ(MsgBox("two"), vbNo);
  EXPECT_EQ(InputBox("three"), "a");
  EXPECT_EQ(dialogDriver().colorDialog(0x123456), 0x0000FFu);
  EXPECT_EQ(dialogDriver().fontDialog(FontChoice{})->name, "Sans");
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  const FileDialogAnswer got = dialogDriver().fileDialog(request);
  EXPECT_TRUE(got.accepted);
  EXPECT_EQ(got.files, QStringList{"/tmp/a.mp3"});
  EXPECT_EQ(got.filterIndex, 2);
  // Records the colour the caller proposed, not the one answered.
  EXPECT_EQ(dialogs.colorDialogs(), QList<uint32_t>{0x123456});
  EXPECT_EQ(dialogs.fileDialogs().at(0).kind, FileDialogRequest::Kind::Save);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST(ScriptedDialogs, UnusedAnswersFailOnDestruction) {
  // The inner block makes the destructor run inside the macro, which is where its failure has to
  // occur to be caught. vbYes has the value 6, hence "message box 6".
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs dialogs;
        dialogs.answerMsgBox(vbYes, "Save changes");
      },
      "answer not used: message box 6 for \"Save changes\"");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs dialogs;
        dialogs.answerInput(QString("abc"));
      },
      "answer not used: input box \"abc\"");
}

TEST(ScriptedDialogs, RestoresThePreviousDriver) {
  DialogDriver* before = &dialogDriver();
  {
    // Each driver puts itself in place when constructed and gives back the one it found when
    // destroyed, so nested ones must end in reverse order. The inner box is recorded by the inner
    // driver only.
    ScriptedDialogs outer;
    {
      ScriptedDialogs inner;
      EXPECT_EQ(&dialogDriver(), &inner);
      inner.answerMsgBox(vbOK);
      MsgBox("inner");
    }
    EXPECT_EQ(&dialogDriver(), &outer);
    EXPECT_TRUE(outer.prompts().isEmpty());
  }
  EXPECT_EQ(&dialogDriver(), before);
}

TEST(QtNameFilters, ConvertsPairsToQtFilters) {
  // Names and patterns alternate between the bars. Semicolons become spaces, and *.* becomes *,
  // which also matches names without a dot.
  EXPECT_EQ(qtNameFilters("MP3 files|*.mp3;*.mp2|All files|*.*"),
            QStringList({"MP3 files (*.mp3 *.mp2)", "All files (*)"}));
  // Patterns already written in the name are kept, and the real ones are added after them.
  EXPECT_EQ(qtNameFilters("Text (*.txt)|*.txt"), QStringList({"Text (*.txt) (*.txt)"}));
  // A name without patterns matches everything, while a bar at the end adds no further filter.
  EXPECT_EQ(qtNameFilters("Anything"), QStringList({"Anything (*)"}));
  EXPECT_EQ(qtNameFilters("Lists|*.lst|"), QStringList({"Lists (*.lst)"}));
  EXPECT_TRUE(qtNameFilters("").isEmpty());
}

TEST(MsgBoxButtonResults, FollowTheButtonGroup) {
  // Only the button group counts here: the icon and the default button added to it change neither
  // the results nor their order.
  EXPECT_EQ(msgBoxButtonResults(vbOKOnly + vbCritical), QList<int>({vbOK}));
  EXPECT_EQ(msgBoxButtonResults(vbOKCancel), QList<int>({vbOK, vbCancel}));
  EXPECT_EQ(msgBoxButtonResults(vbAbortRetryIgnore), QList<int>({vbAbort, vbRetry, vbIgnore}));
  EXPECT_EQ(msgBoxButtonResults(vbYesNoCancel + vbDefaultButton3),
            QList<int>({vbYes, vbNo, vbCancel}));
  EXPECT_EQ(msgBoxButtonResults(vbYesNo), QList<int>({vbYes, vbNo}));
  EXPECT_EQ(msgBoxButtonResults(vbRetryCancel), QList<int>({vbRetry, vbCancel}));
}

// The Qt driver on the offscreen platform: the box is inspected and answered from the event loop.
TEST(QtDriver, MessageBoxHasTheTitleIconDefaultAndResult) {
  QString title, defaultText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList texts;
  // Has to be started before MsgBox, which does not return until the box is closed. The values are
  // copied out before the click that closes it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    icon = box->icon();
    defaultText = box->defaultButton()->text();
    for (auto* b : box->buttons()) texts << b->text();
    for (auto* b : box->buttons())
      if (b->text() == "&Yes") static_cast<QPushButton*>(b)->click();
  });
  EXPECT_EQ(MsgBox("Really?", vbYesNo + vbQuestion + vbDefaultButton2), vbYes);
  EXPECT_EQ(title, "TARVO 2007");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(defaultText, "&No");
  EXPECT_EQ(texts.size(), 2);
}

// A box closed without a button (Escape, its close box, the window closed by the system) never
// answers with a button that goes on: Cancel where it has one, else No, else its only button.
TEST(QtDriver, ABoxClosedWithoutAButtonAnswersCancelElseNoElseItsOnlyButton) {
  const std::function<void(QMessageBox*)> closings[] = {
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
      [](QMessageBox* box) { box->close(); },   // the close box
      [](QMessageBox* box) { box->reject(); },  // closed by the system
  };
  // Each case runs with each way of closing, 7 * 3 = 21 boxes. Making Yes the default button does
  // not change the answer No.
  const struct {
    int buttons;
    int answer;
  } cases[] = {
      {vbOKOnly, vbOK},
      {vbOKCancel, vbCancel},
      {vbYesNoCancel, vbCancel},
      {vbYesNo, vbNo},
      {vbRetryCancel, vbCancel},
      {vbYesNo + vbDefaultButton1, vbNo},
      {vbYesNo + vbQuestion, vbNo},
  };
  for (const auto& c : cases) {
    for (size_t how = 0; how < std::size(closings); ++how) {
      SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << ", closing " << how);
      // Shows that a box was really open; otherwise a MsgBox that answered without one could pass.
      bool found = false;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        found = true;
        closings[how](box);
      });
      EXPECT_EQ(MsgBox("Move them into the Data base Now ?", c.buttons), c.answer);
      EXPECT_TRUE(found);
    }
  }
  // This group has neither Cancel nor No, and its answer is Abort; the function is asked directly,
  // without opening a box.
  EXPECT_EQ(msgBoxClosedAnswer(vbAbortRetryIgnore), vbAbort);
}

// The Help button runs the help each time it is pressed and the box waits for its own button.
TEST(QtDriver, HelpButtonOpensTheHelpAndKeepsTheBoxOpen) {
  int helpCalls = 0;
  int clicks = 0;
  // Held in a named variable so that it can start itself again: rounds 1 and 2 press Help and set
  // the next timer, round 3 presses OK and sets none. Had Help closed the box, the later rounds
  // would find none and the counts would fall short.
  std::function<void()> press = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    ++clicks;
    for (auto* b : box->buttons())
      if (b->text() == (clicks < 3 ? "Help" : "OK")) static_cast<QPushButton*>(b)->click();
    if (clicks < 3) QTimer::singleShot(0, press);
  };
  QTimer::singleShot(0, press);
  EXPECT_EQ(MsgBoxWithHelp("No gaps, please", vbOKOnly + vbExclamation, "", [&] { ++helpCalls; }),
            vbOK);
  EXPECT_EQ(helpCalls, 2);
  EXPECT_EQ(clicks, 3);
}

TEST(QtDriver, InputBoxCancelGivesEmptyText) {
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      // The third argument of InputBox is the text already in the field when the box opens;
      // rejecting the box discards it.
      EXPECT_EQ(d->textValue(), "proposed");
      d->reject();
    }
  });
  EXPECT_EQ(InputBox("Name?", "", "proposed"), "");
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      d->setTextValue("typed");
      d->accept();
    }
  });
  EXPECT_EQ(InputBox("Name?"), "typed");
}

TEST(InputBoxOrCancel, TellsCancelFromAnEmptyAnswerAndHidesAPassword) {
  ScriptedDialogs dialogs;
  dialogs.answerInput(std::nullopt);
  // An empty answer given with OK. InputBox would return the same for this and for Cancel;
  // InputBoxOrCancel keeps them apart by returning std::nullopt for Cancel only.
  dialogs.answerInput(QString());
  EXPECT_EQ(InputBoxOrCancel("Album?"), std::nullopt);
  EXPECT_EQ(InputBoxOrCancel("Album?"), QString(""));
  EXPECT_EQ(dialogs.inputBoxes()[0].title, "TARVO 2007");
  EXPECT_FALSE(dialogs.inputBoxes()[0].password);
}

TEST(QtDriver, PasswordInputIsNotShown) {
  // Starts as Normal, so the check at the end fails if the timer found no input box.
  QLineEdit::EchoMode mode = QLineEdit::Normal;
  QTimer::singleShot(0, [&mode] {
    if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      mode = d->textEchoMode();
      d->setTextValue("secret");
      d->accept();
    }
  });
  // The last argument asks for a password field: the typed text is masked on screen but returned
  // as it was entered.
  EXPECT_EQ(InputBoxOrCancel("Password?", "", "", true), QString("secret"));
  EXPECT_EQ(mode, QLineEdit::Password);
}

}  // namespace
}  // namespace tarvo
