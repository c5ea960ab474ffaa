// The quiz window's saved-quiz panel (Picture8): save a finished quiz under a name, load a saved
// one, delete one. The folder format and every check of names and files are SavedQuizFolder's;
// here they meet the controls. The panel's mode is Text2's lock: locked in load mode.

#include <exception>

#include "app/basHandleError.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/ErrorText.h"
#include "quiz/QuizRecords.h"
#include "quiz/SavedQuiz.h"
#include "quiz/frmPopQuiz.h"

namespace tarvo {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Every field of loaded settings, for the controls to take.
ParsedQuizSettings everyField(const QuizSettings& s) {
  ParsedQuizSettings p;
  p.positionMode = s.positionMode;
  p.chainQuantity = s.chainQuantity;
  p.snippetLength = s.snippetLength;
  p.mixer = s.mixer;
  p.intro = s.intro;
  return p;
}
}  // namespace

void frmPopQuiz::Savequiz_Click() {
  try {
    if (run.loaded()) {
      MsgBox(QStringLiteral("You Currently Have ") + kCrLf + Label11->Caption() +
             QStringLiteral(" Open, Please Format A New Quiz To Save !"));
      return;
    }
    if (Command5->Caption() != QStringLiteral("Done")) {
      MsgBox(QStringLiteral("Can't Save Yet, Current Quiz Not Completed !"));
      return;
    }
    Command13->setCaption(QStringLiteral("Save"));
    Text2->setLocked(false);
    ListSavedQuizzes();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("sqz"), e);
  }
}

void frmPopQuiz::Loadquiz_Click() {
  Command13->setCaption(QStringLiteral("Load"));
  Text2->setLocked(true);
  ListSavedQuizzes();
}

void frmPopQuiz::ListSavedQuizzes() {
  try {
    const QStringList names = SavedQuizFolder(QuizRootFolder).ListSavedQuizzes();
    List6->Clear();
    for (const QString& name : names) List6->AddItem(name);
    Picture8->show();
    Picture8->raise();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("LSq"), e);
  }
}

void frmPopQuiz::List6_Click() {
  if (!Text2->Locked() || List6->ListIndex() < 0) return;
  Text2->setText(List6->List(List6->ListIndex()));
}

void frmPopQuiz::Command13_Click() {
  if (Text2->Locked())
    LoadQuiz();
  else
    SaveQuiz();
}

void frmPopQuiz::Command14_Click() { Picture8->hide(); }

void frmPopQuiz::Command17_Click() {
  if (Text2->Locked() && !Text2->Text().isEmpty()) DeleteSavedQuiz();
}

void frmPopQuiz::SaveQuiz() {
  try {
    const SavedQuizFolder folder(QuizRootFolder);
    QStringList listed;
    for (int i = 0; i < List6->ListCount(); ++i) listed << List6->List(i);
    const SavedQuizFolder::NameCheck check = folder.CheckNewName(Text2->Text(), listed);
    // The box shows the cleaned name as soon as the name has been cleaned.
    if (!check.name.isEmpty()) Text2->setText(check.name);
    if (!check.problem.isEmpty()) {
      MsgBox(check.problem);
      return;
    }
    SavedQuizContent content;
    content.texts = run.texts();
    content.answers = run.answers();
    content.records = run.records();
    content.settings = currentSettings();
    const QString error = folder.SaveQuiz(check.name, content);
    if (!error.isEmpty()) {
      MsgBox(error);
      return;
    }
    MsgBox(QStringLiteral("Quiz ") + check.name + QStringLiteral(" Saved Successfully !"));
    Picture8->hide();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void frmPopQuiz::LoadQuiz() {
  try {
    if (List6->ListCount() == 0) return;
    const QString name = Text2->Text();
    if (name.isEmpty()) {
      MsgBox(QStringLiteral("Please Select A Quiz To Load !"));
      return;
    }
    // Every file is read and checked before the quiz, the lists or a control changes.
    const SavedQuizFolder::LoadResult loaded =
        SavedQuizFolder(QuizRootFolder).LoadQuiz(name, currentSettings());
    if (!loaded.ok()) {
      MsgBox(loaded.problem);
      return;
    }
    const SavedQuizContent& c = loaded.content;
    List5->Clear();
    applySettings(everyField(c.settings));
    run.Replace(c.texts.mid(1), c.answers.mid(1), c.records.mid(1));
    QStringList rows;
    rows.reserve(c.elementCount());
    for (int i = 1; i <= c.elementCount(); ++i) {
      const QString record = run.record(i);
      QString row = QString::number(i);
      if (IsQuestionRecord(record))
        row += QStringLiteral(" Saved Question");
      else if (FirstSnippetKind(record) == kChainElement)
        row += QStringLiteral(" Saved Snippet Chain of ") + QString::number(ChainQuantity);
      else
        row += QStringLiteral(" Saved Snippet");
      rows << row;
    }
    // One insertion and one selection: the last row is selected and its element shown
    // (List5_Click), as when the rows are added one by one.
    List5->AddItems(rows);
    if (List5->ListCount() > 0) List5->setListIndex(List5->ListCount() - 1);
    Label11->setCaption(QStringLiteral("Loaded Quiz: ") + name);
    run.setLoaded(true);
    SetQuizControls(true);
    Picture8->hide();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void frmPopQuiz::DeleteSavedQuiz() {
  try {
    const QString name = Text2->Text();
    if (MsgBox(QStringLiteral("Delete Quiz ") + name + QStringLiteral(" ?"),
               vbYesNo + vbExclamation) != vbYes)
      return;
    const QString error = SavedQuizFolder(QuizRootFolder).DeleteSavedQuiz(name);
    if (!error.isEmpty()) {
      MsgBox(error);
      return;
    }
    Text2->setText(QString());
    ListSavedQuizzes();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

}  // namespace tarvo
