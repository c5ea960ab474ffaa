// Closing the console: refusals, the one question, the exit backup window and the unload.
#include "app/EndProgram.h"
#include "app/MODchangeRes.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "app/cDshow.h"
#include "console/InputScope.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"

namespace tarvo {

void frmCons::Form_QueryUnload(int& cancel, int unloadMode) {
  const bool sounding = MediaPlayer1->PlayState() == MediaPlayer::mpPlaying ||
                        MediaPlayer2->PlayState() == MediaPlayer::mpPlaying ||
                        MediaPlayer3->PlayState() == MediaPlayer::mpPlaying;
  if (Picture4->Visible() || sounding || !ScreenLockCode.isEmpty() || gRipperCaller == 1) {
    cancel = 1;
    return;
  }
  if (QuitFlag) return;
  const QString title = QStringLiteral("TARVO 2007");
  if (MsgBox(QStringLiteral("Quit ") + title + QStringLiteral(" ? "), vbOKCancel + vbExclamation,
             title) != vbOK) {
    cancel = 1;
    return;
  }
  setEnabled(false);
  for (VbTimer* t : {Scopetimer, VisualDisplayTimer, FrameUpdateTimer, PanTimer})
    t->setEnabled(false);
  QuitFlag = true;
  services_.windows->showExitBackup(*this);
  cancel = 1;
}

void frmCons::Form_Unload(int& cancel) {
  try {
    PflPlayer.reset();
    Scope->close();
    QStringList jingle{QString::number(SldJingVol->Value()), QString::number(SldAfade->Value()),
                       QString::number(SldAfSpd->Value())};
    // The setting is split at every ",": a "," inside a bank's name is saved as a blank, so the
    // other fields keep their places (that bank then finds no bite).
    auto field = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char(' ')); };
    for (const JingleBank& b : JingleBanks) jingle << field(b.name);
    for (const JingleBank& b : JingleBanks) jingle << field(b.list);
    const QString section = QStringLiteral("ConStartup");
    SaveSetting(section, QStringLiteral("JingleSettings"), jingle.join(QLatin1Char(',')));
    SaveSetting(section, QStringLiteral("PlaySettings"),
                QStringLiteral("%1,%2,%3")
                    .arg(SldFadeSp->Value())
                    .arg(SldDelta->Value())
                    .arg(SldPflVol->Value()));
    SaveSetting(section, QStringLiteral("Height"), QString::number(Height()));
    SaveSetting(section, QStringLiteral("Width"), QString::number(Width()));
    SaveSetting(section, QStringLiteral("PanFadeBias"), QString::number(gPanFadeBias));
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
