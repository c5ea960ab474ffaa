// The caution panel (Picture3), which asks the DJ before a risky load, stop or repeat and closes
// by itself after 3 seconds, and the decks' stop buttons, which ask before stopping a deck that
// is audible on air.
//
// The caller prepares the panel's request (PrepareCaution) before opening it; the panel's labels
// show the request, and the action button carries out the request, not what a label says.
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

// A deck counts as audible on air while its volume control is below this (less than 4 dB down).
constexpr int kLiveFader = 200;

}  // namespace

void frmCons::PrepareCaution(const CautionRequest& request) {
  Caution = request;
  Label21[1]->setCaption(request.message);
  if (request.kind == CautionRequest::PlayAgain)
    Label21[2]->setCaption(QString::number(request.mixCode));
  Label21[3]->setCaption(QString::number(request.kind));
  Command35->setCaption(request.action);
}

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
  // A locked console carries out nothing (locking closes the panel; a click still on its way
  // finds the lock).
  if (screenLocked()) return;
  // The panel closes before the action runs: a mix procedure or a load yields to the message
  // loop, and a second press of the button or the timer must not act on the same request then.
  Timer1->setEnabled(false);
  Picture3->hide();
  const CautionRequest request = Caution;
  try {
    switch (request.kind) {
      case CautionRequest::PlayAgain:
        switch (request.mixCode) {
          case CautionRequest::PlayAndFade1:
            CmdPfade2proc();
            break;
          case CautionRequest::Dub1:
            Dub2Proc();
            break;
          case CautionRequest::Pan1:
            CMdD2panproc();
            break;
          case CautionRequest::Pan2:
            CMdD3panproc();
            break;
          case CautionRequest::Dub2:
            Dub3Proc();
            break;
          case CautionRequest::PlayAndFade2:
            CmdPFade3proc();
            break;
          default:
            break;
        }
        break;
      case CautionRequest::Deck1:
        if (request.stop)
          StopDeck(2);
        else
          updload(2);
        break;
      case CautionRequest::Deck2:
        if (request.stop)
          StopDeck(3);
        else
          updload(3);
        break;
      case CautionRequest::LoadDeck2:
        updload(3);
        break;
      case CautionRequest::LoadDeck1:
        updload(2);
        break;
      case CautionRequest::None:
        break;
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e));
  }
  // A mix button may have locked its deck panel while asking; it is given back in any case.
  setLockableEnabled(Picture1[7], true);
  setLockableEnabled(Picture1[11], true);
}

void frmCons::CloseCautionPanel() {
  Timer1->setEnabled(false);
  ++CautionTimeouts;
  Picture3->hide();
  setLockableEnabled(Picture1[7], true);
  setLockableEnabled(Picture1[11], true);
}

void frmCons::Command5_MouseDown() {
  const QString panel = Picture1[7]->objectName();
  CautionLeft = layout.L(panel);
  CautionTop = layout.T(panel) + layout.H(panel);
}

void frmCons::Command5_Click() {
  if (Fade->running()) return;
  try {
    const DeckStatus state = Decks.status(2);
    if (Decks.volume(2) < kLiveFader && state == dsPlaying) {
      PrepareCaution({CautionRequest::Deck1, 0, true, QStringLiteral("\nDECK 1 IS PLAYING LIVE !"),
                      QStringLiteral("STOP DECK 1")});
      ShowCautionPanel();
    } else if (state >= dsLoaded) {
      StopDeck(2);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc5"));
  }
}

void frmCons::Command6_Click() {
  if (Fade->running()) return;
  try {
    const QString panel = Picture1[11]->objectName();
    CautionLeft = layout.L(panel);
    CautionTop = layout.T(panel) + layout.H(panel);
    const DeckStatus state = Decks.status(3);
    if (Decks.volume(3) < kLiveFader && state == dsPlaying) {
      PrepareCaution({CautionRequest::Deck2, 0, true, QStringLiteral("\nDECK 2 IS PLAYING LIVE !"),
                      QStringLiteral("STOP DECK 2")});
      ShowCautionPanel();
    } else if (state >= dsLoaded) {
      StopDeck(3);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc6"));
  }
}

}  // namespace tarvo
