// The talk-over ("PRESS TO SPEAK", Space) and the duck it shares with the sound bites: both decks
// are held down while the DJ speaks or a bite plays, and come back once nothing holds them.
//
// The duck is an attenuation of its own (DeckModel::duck) on top of each deck's level: a fade, a
// pan, a dub or the DJ's hand on a fader keeps moving the decks' own levels underneath it, so an
// incoming deck rises only to the duck while the DJ speaks, a deck faded out stays out, and on
// release each deck comes back to the level it has by then. The ramp runs on its own timer, a
// short step at a time on the console's clock, so it never holds up a fade and a fade never
// holds it up. Who holds the decks and where the duck stands is the console's TalkOverDuck.
#include <cstdlib>

#include "app/basHandleError.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"

namespace tarvo {

void frmCons::TalkOverPress(TalkOverDuck::Holder who) {
  // Also while a fade runs: the fade moves the decks' own levels under the duck, and a DJ who
  // speaks during a fade (in automatic play it comes unannounced) must not speak over full music.
  if (!Duck.hold(who)) return;
  Duck.setDepth(std::abs(SldAfade->Value() - 2000));
  AutoFadeRamp();
}

void frmCons::TalkOverRelease(TalkOverDuck::Holder who) {
  if (!Duck.release(who)) return;
  AutoFadeRamp();  // the decks come back unless another holder still holds them
}

void frmCons::AutoFadeRamp() {
  if (!Duck.start(services_.clocks->monotonicMs())) return;
  FrameUpdateTimer->setInterval(FrameTickInterval(true));
  DuckTimer->setEnabled(true);
  DuckTimer_Timer();  // a step due at once is made at once
}

void frmCons::DuckTimer_Timer() {
  if (!Duck.moving()) return;
  try {
    // The step is applied to the decks first and taken by the duck only once they have it: a
    // step that fails leaves the duck where the decks are, and the ramp, moved on later, makes
    // it again.
    TalkOverDuck next = Duck;
    const bool moving =
        next.advance(services_.clocks->monotonicMs(), (11 - SldAfSpd->Value()) * 10);
    Decks.setDuck(next.level());
    Duck = next;
    if (!moving) stopDuckRamp();
  } catch (const std::exception& e) {
    Duck.stopShort();  // the display tick moves the duck on
    stopDuckRamp();
    HandleError(QStringLiteral("Afd"), e);
  }
}

void frmCons::stopDuckRamp() {
  DuckTimer->setEnabled(false);
  FrameUpdateTimer->setInterval(FrameTickInterval(Fade->running()));
}

void ConsoleTalkOver::resumeDuck(frmCons& console) { console.AutoFadeRamp(); }

}  // namespace tarvo
