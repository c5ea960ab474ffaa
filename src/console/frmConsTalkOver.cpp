// The talk-over ("PRESS TO SPEAK") and its ramp, which the sound bites use as well: both decks
// are ramped down to the duck level while the DJ speaks and back up on release.
#include <algorithm>

#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace

void frmCons::TalkOverPress() {
  if (Fade->running() || RampRunning || Ducked) return;
  if (TalkOverDirection == 0) {  // a duck was started and never undone: restore first
    // TalkOverDirection stays 0 meanwhile: this press is a duck on its way, so a release that
    // comes during the restore is held for it, not dropped.
    int restore = 1;
    AutoFadeRamp(restore);
  }
  SavedVolLeft = Decks.volume(2);
  SavedVolRight = Decks.volume(3);
  DuckLevel = std::abs(SldAfade->Value() - 2000);
  TalkOverDirection = 0;
  AutoFadeRamp(TalkOverDirection);
}

void frmCons::TalkOverRelease() {
  const bool duckRamp = RampRunning && TalkOverDirection == 0;
  if (!Ducked && !duckRamp) {
    ReleasePending = false;
    return;
  }
  if (!Fade->running() && !RampRunning) {
    TalkOverDirection = 1;
    AutoFadeRamp(TalkOverDirection);
  } else {
    ReleasePending = true;  // the display tick carries it out once nothing moves
  }
}

void frmCons::AutoFadeRamp(int& direction) {
  // The ramp counts as running before its first wait: a release already queued behind the press
  // (a quick tap) runs in that wait and must find the duck under way, or it would be dropped and
  // leave the decks down.
  RampRunning = true;
  const bool duck = direction == 0;
  if (!duck) ReleasePending = false;  // this restore carries out any release held so far
  try {
    const int step = (11 - SldAfSpd->Value()) * 10;
    ThrottleFrameUpdate(true);
    // The bites panel rests while the decks move; the screen lock keeps it off either way.
    setLockableEnabled(Picture1[5], false);
    MixClock& clock = *services_.mixClock;
    if (duck) {
      int left = SavedVolLeft, right = SavedVolRight;
      while (left < DuckLevel || right < DuckLevel) {
        if (left < DuckLevel) {
          left = std::min(left + step, DuckLevel);
          Decks.setVolume(2, left);
        }
        if (right < DuckLevel) {
          right = std::min(right + step, DuckLevel);
          Decks.setVolume(3, right);
        }
        DoEvents();
        if (!clock.wait(10)) break;
      }
      // The level each deck stands at once ducked; a restore ramps back only the decks still there.
      DuckedLeft = std::max(SavedVolLeft, DuckLevel);
      DuckedRight = std::max(SavedVolRight, DuckLevel);
      Ducked = true;
    } else {
      // A deck comes back only while it stands where the duck (or this ramp) left it: a fade
      // that moved a deck during the duck keeps its value, so a track faded out while the DJ
      // spoke stays off air.
      int left = DuckLevel, right = DuckLevel;
      bool moveLeft = SavedVolLeft < DuckLevel && Decks.volume(2) == DuckedLeft;
      bool moveRight = SavedVolRight < DuckLevel && Decks.volume(3) == DuckedRight;
      while (moveLeft || moveRight) {
        if (moveLeft) {
          left = std::max(left - step, SavedVolLeft);
          Decks.setVolume(2, left);
        }
        if (moveRight) {
          right = std::max(right - step, SavedVolRight);
          Decks.setVolume(3, right);
        }
        DoEvents();
        if (!clock.wait(10)) break;
        moveLeft = moveLeft && left > SavedVolLeft && Decks.volume(2) == left;
        moveRight = moveRight && right > SavedVolRight && Decks.volume(3) == right;
      }
      Ducked = false;
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" Afd"), vbOKOnly);
  }
  setLockableEnabled(Picture1[5], true);
  ThrottleFrameUpdate(false);
  RampRunning = false;
}

void ConsoleTalkOver::releaseTalkOver(frmCons& console) { console.TalkOverRelease(); }

}  // namespace tarvo
