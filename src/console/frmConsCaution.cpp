// The caution panel (Picture3), which asks the DJ before a risky load, stop or repeat and closes
// by itself after 3 seconds, and the decks' stop buttons, which ask before stopping a deck that
// is audible on air.
//
// The caller prepares the panel's request (PrepareCaution) before opening it; the panel's labels
// show the request, and the action button carries out the request, not what a label says.
#include "app/basHandleError.h"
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
  ShowCautionRefusal();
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
    HandleError(QStringLiteral("Mouse"), e);
  }
}

bool frmCons::CautionRefused() const {
  if (!Mix) return false;
  switch (Caution.kind) {
    case CautionRequest::None:
      return false;
    case CautionRequest::PlayAgain:
      // A repeat is a mix action: it passes the mix actions' gate like the button that asked.
      return !Mix->mayMix();
    default:
      // A load or a stop of a deck that plays passes the same gate: nothing while a transition
      // is under way, from the wait for the incoming deck's start to the fade's end, which would
      // cut the deck going out; a held dub leaves them free.
      return !Mix->mayStopOrLoad();
  }
}

void frmCons::ShowCautionRefusal() {
  // Drawn disabled exactly while what it would carry out is refused.
  Command35->setEnabled(!CautionRefused());
}

void frmCons::Command35_Click() {
  // A locked console carries out nothing (locking closes the panel; a click still on its way
  // finds the lock).
  if (screenLocked()) return;
  // Refused while the mix actions' gate is closed (the button is drawn disabled meanwhile): the
  // panel stays open with its request until it closes by itself, so the DJ sees that nothing was
  // done and may confirm once the mix is over.
  if (CautionRefused()) return;
  // The panel closes before the action runs: a mix procedure or a load yields to the message
  // loop, and a second press of the button or the timer must not act on the same request then.
  Timer1->setEnabled(false);
  Picture3->hide();
  const CautionRequest request = Caution;
  try {
    switch (request.kind) {
      case CautionRequest::PlayAgain: {
        // The mix codes, deck by deck: play-and-fade, dub and pan of deck 1, then of deck 2.
        struct MixCode {
          int code, deck, button;
        };
        static const MixCode kMixes[] = {{CautionRequest::PlayAndFade1, 2, MixActions::PlayAndFade},
                                     {CautionRequest::Dub1, 2, MixActions::DubButton},
                                     {CautionRequest::Pan1, 2, MixActions::Pan},
                                     {CautionRequest::PlayAndFade2, 3, MixActions::PlayAndFade},
                                     {CautionRequest::Dub2, 3, MixActions::DubButton},
                                     {CautionRequest::Pan2, 3, MixActions::Pan}};
        for (const MixCode& m : kMixes)
          if (m.code == request.mixCode) Mix->request(m.deck, m.button);
        break;
      }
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
  // A mix button may have locked its deck panel while asking; it is given back in any case, once
  // no fade runs (a fade's end gives the panels back).
  if (!Fade->running()) {
    setLockableEnabled(Picture1[7], true);
    setLockableEnabled(Picture1[11], true);
  }
}

void frmCons::CloseCautionPanel() {
  Timer1->setEnabled(false);
  ++CautionTimeouts;
  Picture3->hide();
  if (!Fade->running()) {
    setLockableEnabled(Picture1[7], true);
    setLockableEnabled(Picture1[11], true);
  }
}

void frmCons::placeCautionBelow(const QString& anchor) {
  CautionLeft = layout.L(anchor);
  CautionTop = layout.T(anchor) + layout.H(anchor);
}

void frmCons::raiseUnderCaution(QWidget* popup) {
  popup->raise();
  if (Picture3->isVisible()) Picture3->raise();
}

void frmCons::Command5_Click() { stopButton(2); }
void frmCons::Command6_Click() { stopButton(3); }

void frmCons::stopButton(int deck) {
  if (Fade->running()) return;
  const bool one = deck == 2;
  try {
    // The panel's place is taken here, however the button was pressed (mouse, keyboard, an
    // accessibility tool or the program), so it never opens where an earlier request put it.
    placeCautionBelow(Picture1[one ? 7 : 11]->objectName());
    const DeckStatus state = Decks.status(deck);
    if (Decks.volume(deck) < kLiveFader && state == dsPlaying) {
      const QString number = one ? QStringLiteral("1") : QStringLiteral("2");
      PrepareCaution({one ? CautionRequest::Deck1 : CautionRequest::Deck2, 0, true,
                      "\n" + QStringLiteral("DECK %1 IS PLAYING LIVE !").arg(number),
                      QStringLiteral("STOP DECK %1").arg(number)});
      ShowCautionPanel();
    } else if (state >= dsLoaded) {
      StopDeck(deck);
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QStringLiteral(" conc5") : QStringLiteral(" conc6")));
  }
}

}  // namespace tarvo
