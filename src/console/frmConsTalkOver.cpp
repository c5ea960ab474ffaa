// The talk-over ("PRESS TO SPEAK", Space) and the duck it shares with the sound bites: both decks
// are held down while the DJ speaks or a bite plays, and come back once neither holds them.
//
// The duck is an attenuation of its own (DeckModel::duck) on top of each deck's level: a fade, a
// pan, a dub or the DJ's hand on a fader keeps moving the decks' own levels underneath it, so an
// incoming deck rises only to the duck while the DJ speaks, a deck faded out stays out, and on
// release each deck comes back to the level it has by then. The ramp runs on its own timer, a
// short step at a time, so it never holds up a fade and a fade never holds it up.
#include <algorithm>
#include <cstdlib>

#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace

void frmCons::TalkOverPress() {
  // Also while a fade runs: the fade moves the decks' own levels under the duck, and a DJ who
  // speaks during a fade (in automatic play it comes unannounced) must not speak over full music.
  if (Ducked) return;
  DuckLevel = std::abs(SldAfade->Value() - 2000);
  Ducked = true;
  AutoFadeRamp();
}

void frmCons::TalkOverRelease() {
  if (!Ducked) return;
  Ducked = false;
  // A bite the DJ replaced in the player before it ended kept the decks down for the next one;
  // with no bite playing, letting go brings them back.
  if (BiteDucking && Decks.status(1) != dsPlaying) BiteDucking = false;
  AutoFadeRamp();
}

int frmCons::duckTarget() {
  if (Ducked || BiteDucking)
    duckGoingDown_ = true;  // a hold takes the decks down, also from a restore under way
  else if (Decks.duck() >= DuckLevel)
    duckGoingDown_ = false;  // let go: a duck on its way down came to its depth first
  return duckGoingDown_ ? DuckLevel : 0;
}

void frmCons::AutoFadeRamp() {
  if (RampRunning) return;  // the ramp that runs follows the holders at its next step
  if (Decks.duck() == duckTarget()) return;
  ReleasePending = false;
  RampRunning = true;
  FrameUpdateTimer->setInterval(FrameTickInterval(true));
  DuckTimer->setEnabled(true);
  DuckTimer_Timer();  // the first step at once
}

void frmCons::DuckTimer_Timer() {
  if (!RampRunning) return;
  try {
    const int target = duckTarget();
    const int duck = Decks.duck();
    const int step = (11 - SldAfSpd->Value()) * 10;
    if (duck < target)
      Decks.setDuck(std::min(duck + step, target));
    else if (duck > target)
      Decks.setDuck(std::max(duck - step, target));
    if (Decks.duck() == duckTarget()) stopDuckRamp();
  } catch (const std::exception& e) {
    stopDuckRamp();
    ReleasePending = true;  // the display tick moves the duck on
    MsgBox(describe(e) + QStringLiteral(" Afd"), vbOKOnly);
  }
}

void frmCons::stopDuckRamp() {
  DuckTimer->setEnabled(false);
  RampRunning = false;
  duckGoingDown_ = false;  // a duck at rest turns back as soon as nothing holds it
  FrameUpdateTimer->setInterval(FrameTickInterval(Fade->running()));
}

void ConsoleTalkOver::resumeDuck(frmCons& console) { console.AutoFadeRamp(); }

}  // namespace tarvo
