// The caution panel (Picture3), which asks the DJ before a risky load, stop or repeat and closes
// by itself after 3 seconds, and the decks' stop buttons, which ask before stopping a deck that
// is audible on air.
//
// The caller prepares the panel before opening it: the message in Label21(1), the request kind
// in Label21(3) ("1" to "5"), the action code of kind "1" in Label21(2) and the action's caption
// on Command35.
#include "app/globals.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

// A deck counts as audible on air while its volume control is below this (less than 4 dB down).
constexpr int kLiveFader = 200;

}  // namespace

void frmCons::ShowCautionPanel() {
  try {
    Picture3->Move(CautionLeft, CautionTop);
    Picture3->show();
    Picture3->raise();
    // A panel opened again while it is still open gets its full 3 seconds from now.
    Timer1->setEnabled(false);
    Timer1->setEnabled(true);
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" Mouse"));
  }
}

void frmCons::Command35_Click() {
  // The panel closes before the action runs: a mix procedure or a load yields to the message
  // loop, and a second press of the button or the timer must not act on the same request then.
  Timer1->setEnabled(false);
  Picture3->hide();
  const QString kind = Label21[3]->Caption();
  const QString action = Command35->Caption();
  try {
    if (kind == QLatin1String("1")) {
      switch (static_cast<int>(Val(Label21[2]->Caption()))) {
        case 2:
          CmdPfade2proc();
          break;
        case 3:
          Dub2Proc();
          break;
        case 4:
          CMdD2panproc();
          break;
        case 5:
          CMdD3panproc();
          break;
        case 6:
          Dub3Proc();
          break;
        case 7:
          CmdPFade3proc();
          break;
        default:
          break;
      }
    } else if (kind == QLatin1String("2")) {
      if (action == QLatin1String("STOP DECK 1"))
        StopDeck(2);
      else
        updload(2);
    } else if (kind == QLatin1String("3")) {
      if (action == QLatin1String("STOP DECK 2"))
        StopDeck(3);
      else
        updload(3);
    } else if (kind == QLatin1String("4")) {
      updload(3);
    } else if (kind == QLatin1String("5")) {
      updload(2);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e));
  }
  // A mix button may have locked its deck panel while asking; it is given back in any case.
  Picture1[7]->setEnabled(true);
  Picture1[11]->setEnabled(true);
}

void frmCons::CloseCautionPanel() {
  Timer1->setEnabled(false);
  ++CautionTimeouts;
  Picture3->hide();
  Picture1[7]->setEnabled(true);
  Picture1[11]->setEnabled(true);
}

void frmCons::Command5_MouseDown() {
  const QString panel = Picture1[7]->objectName();
  CautionLeft = layout.L(panel);
  CautionTop = layout.T(panel) + layout.H(panel);
}

void frmCons::Command5_Click() {
  if (FadeRunning) return;
  try {
    const int state = deckState(2);
    if (SldVolLeft->Value() < kLiveFader && state == 2) {
      Label21[1]->setCaption(QStringLiteral("\nDECK 1 IS PLAYING LIVE !"));
      Label21[3]->setCaption(QStringLiteral("2"));
      Command35->setCaption(QStringLiteral("STOP DECK 1"));
      ShowCautionPanel();
    } else if (state >= 1) {
      StopDeck(2);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc5"));
  }
}

void frmCons::Command6_Click() {
  if (FadeRunning) return;
  try {
    const QString panel = Picture1[11]->objectName();
    CautionLeft = layout.L(panel);
    CautionTop = layout.T(panel) + layout.H(panel);
    const int state = deckState(3);
    if (SldVolRight->Value() < kLiveFader && state == 2) {
      Label21[1]->setCaption(QStringLiteral("\nDECK 2 IS PLAYING LIVE !"));
      Label21[3]->setCaption(QStringLiteral("3"));
      Command35->setCaption(QStringLiteral("STOP DECK 2"));
      ShowCautionPanel();
    } else if (state >= 1) {
      StopDeck(3);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc6"));
  }
}

}  // namespace tarvo
