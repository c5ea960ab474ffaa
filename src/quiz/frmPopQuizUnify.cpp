// The quiz window's "Unify Volume levels": every MP3 of the mixers and introductions folders is
// levelled to the library's loudness target by QuizLevelUnifier and left read-only.

#include <QApplication>
#include <exception>

#include "app/basHandleError.h"
#include "platform/dialogs/Dialogs.h"
#include "quiz/QuizFolders.h"
#include "quiz/QuizLevels.h"
#include "quiz/frmPopQuiz.h"

namespace tarvo {

void frmPopQuiz::norm_Click() {
  if (MsgBox(QStringLiteral("Unify Quiz mixers And Introductions To Current Gain Settings ?"),
             vbYesNo + vbQuestion) != vbYes)
    return;
  // No quiz media file may be held open while the tool rewrites it.
  MediaPlayer1->setFileName(QString());
  MediaPlayer2->setFileName(QString());
  SetQuizControls(false);
  InitAppFolder();
  GainAdjustment();
}

void frmPopQuiz::GainAdjustment() {
  BusyScope busy(*this);
  QString closing;
  try {
    QuizLevelUnifier::Hooks hooks;
    hooks.status = [this](const QString& text) { Label13->setCaption(text); };
    hooks.message = [](const QString& text) { MsgBox(text); };
    hooks.busy = [](bool on) {
      if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
      else
        QApplication::restoreOverrideCursor();
    };
    QuizLevelUnifier unifier({QuizMixersFolder(), QuizIntrosFolder()}, QuizGainChange(), hooks);
    closing = unifier.GainAdjustment();
  } catch (const std::exception& e) {
    Label13->setCaption(QString());
    SetQuizControls(true);
    HandleError(QStringLiteral("GainAdjustment"), e);
    return;
  }
  Label13->setCaption(QString());
  MsgBox(closing);
  SetQuizControls(true);
}

}  // namespace tarvo
