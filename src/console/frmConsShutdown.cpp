// Closing the console: refusals, the one question, the exit backup window and the unload; the
// console's settings, saved as the DJ changes them and at the close.
#include <QPointer>

#include "app/EndProgram.h"
#include "app/MODchangeRes.h"
#include "app/basHandleError.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/InputScope.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

void frmCons::Form_QueryUnload(int& cancel, int unloadMode) {
  if (endingWithoutQuestions_) return;
  const bool sounding = MediaPlayer1->PlayState() == MediaPlayer::mpPlaying ||
                        MediaPlayer2->PlayState() == MediaPlayer::mpPlaying ||
                        MediaPlayer3->PlayState() == MediaPlayer::mpPlaying;
  if (Picture4->Visible() || sounding || !ScreenLockCode.isEmpty() || gRipperCaller == 1) {
    cancel = 1;
    return;
  }
  if (QuitFlag) return;
  // "Quit TARVO 2007 ? ", naming first the edits a failed save left unsaved: Cancel goes back
  // to them.
  const QString title = QStringLiteral("TARVO 2007");
  if (MsgBox(EndProgramQuestion(), vbOKCancel + vbExclamation, title) != vbOK) {
    cancel = 1;
    return;
  }
  setEnabled(false);
  for (VbTimer* t : {Scopetimer, VisualDisplayTimer, FrameUpdateTimer, PanTimer})
    t->setEnabled(false);
  QuitFlag = true;
  // The program is ending: from now on the DJ's hand reaches no window of it but the exit
  // backup's, which the activation starts, so no deck, key or tool starts the music again.
  exitHold_ = std::make_unique<InputHold>(InputHold::Kind::End);
  services_.windows->showExitBackup(*this);
  cancel = 1;
}

void frmCons::EndWithoutQuestions() {
  endingWithoutQuestions_ = true;
  if (!QuitFlag) {
    setEnabled(false);
    for (VbTimer* t : {Scopetimer, VisualDisplayTimer, FrameUpdateTimer, PanTimer})
      t->setEnabled(false);
    QuitFlag = true;
    exitHold_ = std::make_unique<InputHold>(InputHold::Kind::End);
  }
  unload(*this);
}

QString frmCons::jingleSettingsText() const {
  QStringList jingle{QString::number(SldJingVol->Value()), QString::number(SldAfade->Value()),
                     QString::number(SldAfSpd->Value())};
  // The setting is split at every ",": a "," inside a bank's name is saved as a blank, so the
  // other fields keep their places (that bank then finds no bite).
  auto field = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char(' ')); };
  for (const JingleBank& b : JingleBanks) jingle << field(b.name);
  for (const JingleBank& b : JingleBanks) jingle << field(b.list);
  return jingle.join(QLatin1Char(','));
}

QString frmCons::playSettingsText() const {
  return QStringLiteral("%1,%2,%3")
      .arg(SldFadeSp->Value())
      .arg(SldDelta->Value())
      .arg(SldPflVol->Value());
}

// The settings' writer saves them, after every change of the settings file asked for before (a
// window's place among them); the event loop never waits for it, and values the DJ sets while a
// save waits for a slow disk go to it together.
void frmCons::saveJingleSettings() {
  QPointer<frmCons> self(this);
  SaveSettings(
      {{QStringLiteral("ConStartup"), QStringLiteral("JingleSettings"), jingleSettingsText()}},
      [self](std::exception_ptr error) {
        if (self) self->settingSaved(error);
      });
}

void frmCons::savePlaySettings() {
  QPointer<frmCons> self(this);
  SaveSettings({{QStringLiteral("ConStartup"), QStringLiteral("PlaySettings"), playSettingsText()}},
               [self](std::exception_ptr error) {
                 if (self) self->settingSaved(error);
               });
}

// The end of a setting's save, on the event loop: a failure (a full disk) is logged, and said
// once, in a message that does not stop the music, until a setting is saved again. At the end of
// the program it is said in a box the DJ closes before the program ends.
void frmCons::settingSaved(std::exception_ptr error) {
  if (!error) {
    settingsFailing_ = false;
    return;
  }
  if (settingsFailing_) return;
  settingsFailing_ = true;
  const QString reason = describeError(error);
  LogError(QStringLiteral("Console settings not saved: ") + reason);
  if (QuitFlag) {
    MsgBox(reason);
    return;
  }
  ShowNotice(reason +
             QStringLiteral("\r\n\r\nThe change is kept while the program runs and the music plays "
                            "on. Each next change is saved again; this is said once."));
}

void frmCons::Form_Unload(int& cancel) {
  try {
    // The settings first, while all of the console stands: one write of the file, handed to the
    // settings' writer behind the changes of the file asked for before. The end of the program
    // waits for it with the event loop turning and the notice up, and a failure is said before
    // the end.
    QList<SettingValue> values;
    for (const auto& [key, value] : QList<std::pair<QString, QString>>{
             {QStringLiteral("JingleSettings"), jingleSettingsText()},
             {QStringLiteral("PlaySettings"), playSettingsText()},
             {QStringLiteral("Height"), QString::number(Height())},
             {QStringLiteral("Width"), QString::number(Width())},
             {QStringLiteral("PanFadeBias"), QString::number(gPanFadeBias)}})
      values.append({QStringLiteral("ConStartup"), key, value});
    QPointer<frmCons> self(this);
    SaveSettings(values, [self](std::exception_ptr error) {
      if (self) self->settingSaved(error);
    });
    PflPlayer.reset();
    Scope->close();
    if (gDisplayModeChanged) ChangeRes(gScreenWidth.toFloat(), gScreenHeight.toFloat());
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()));
  }
  // The bars draw into the panels: release them while the panels exist. The program ends even
  // after an error above.
  BitePositionBar.reset();
  Deck1PositionBar.reset();
  Deck2PositionBar.reset();
  EndProgram(0);
}

}  // namespace tarvo
