#include "console/MixActions.h"

#include <exception>
#include <utility>

#include "app/globals.h"
#include "console/CautionRequest.h"
#include "console/Crossfade.h"
#include "console/DeckState.h"
#include "console/SessionEvents.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace

MixActions::MixActions(DeckModel& decks, Crossfade& fade, MixHost& host)
    : decks_(decks), fade_(fade), host_(host) {
  // A deck stopped, played to its end or loaded while a dub is held is no longer the deck the
  // dub's release would bring in or take out. Each of those changes the deck's status (a load
  // makes it "loaded"); a library load renumbering the track ids, or a rename, does not.
  deckWatch_ = QObject::connect(&decks_, &DeckModel::deckChanged, [this](int deck, unsigned f) {
    if (deck >= 2 && (f & DeckModel::fStatus)) dubIntact_ = false;
  });
}

MixActions::~MixActions() { QObject::disconnect(deckWatch_); }

bool MixActions::mayMix() const { return !fade_.busy() && !fade_.crossfaderInHand(); }

bool MixActions::mayStopOrLoad() const {
  return !fade_.mixing() && !fade_.crossfaderInHand();
}

bool MixActions::request(int deck, int button) {
  if (!mayMix()) return false;
  run(deck, button);
  return true;
}

void MixActions::run(int deck, int button) {
  if (button == PlayAndFade)
    playAndFade(deck);
  else if (button == Pan)
    pan(deck);
  else
    dub(deck);
}

void MixActions::press(int deck, int button, Hand hand) {
  if (button != DubButton) {
    pressButton(deck, button);
    return;
  }
  // The hand is noted before anything else: its release, whenever it comes, belongs to this
  // press, refused or not. A release that comes while the press still runs (a quick tap, carried
  // out by one of the press's waits) ends the dub once the press has started it.
  DubHold& hold = dubHold_[size_t(deck == 3)];
  if (hold.hand != NoHand) return;
  hold = {hand, true, false};
  pressButton(deck, DubButton);
  hold.pressing = false;
  if (hold.letGo) {
    hold.letGo = false;
    endDub(deck);
  }
}

void MixActions::pressButton(int deck, int button) {
  const bool one = deck == 2;
  const int k = deck - 2;
  static const char* const kTags[3][2] = {
      {"", " Play3"}, {" conc4", " conc3"}, {" conc18", " conc19"}};
  const DeckStatus state = decks_.status(deck);
  const bool playing = state == dsPlaying;
  const int x = decks_.crossfader();
  // Refused during a fade, and as during one while another mix action runs (its start wait, the
  // cancel popup's yield) or a dub is held: a second transition would move the decks under it.
  if (state == dsEmpty || !mayMix()) return;
  if (button < DubButton && playing && (one ? x < -195 : x > 195)) return;  // already on air
  if (button == DubButton && playing && decks_.volume(deck) < 10) return;
  Crossfade::Action busy(fade_);
  try {
    host_.placeCaution(deck, button);
    auto run = [&] {
      if (button == DubButton) fade_.setDubHeld(deck, true);  // its release ends the dub
      this->run(deck, button);
    };
    if (gAutoPlayOn) {
      run();
      return;
    }
    if (host_.recentlyPlayed(deck)) {
      static const int kCodes[3][2] = {{CautionRequest::PlayAndFade1, CautionRequest::PlayAndFade2},
                                       {CautionRequest::Pan1, CautionRequest::Pan2},
                                       {CautionRequest::Dub1, CautionRequest::Dub2}};
      const bool spaced = button == PlayAndFade && !one;
      CautionRequest ask;
      ask.kind = CautionRequest::PlayAgain;
      ask.mixCode = kCodes[button][k];
      ask.message =
          QStringLiteral("\n") + (spaced ? "TRACK RECENTLY PLAYED !" : "TRACK RECENTLY PLAYED!");
      ask.action = QStringLiteral("PLAY IT AGAIN");
      host_.askPlayAgain(deck, ask);
      return;
    }
    const bool popup = button == DubButton ? !playing : (!playing || (one ? x > -200 : x < 200));
    if (popup) {
      host_.offerCancel(deck, button);
      DoEvents();
      if (fade_.cancelRequested()) {
        fade_.clearCancel();
        DoEvents();
        return;
      }
    } else if (button < DubButton) {
      return;
    }
    run();
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QString::fromLatin1(kTags[button][k]));
  }
}

bool MixActions::startAndFade(int deck, int direction, int kind) {
  host_.startDeck(deck);
  host_.waitForStart();
  DoEvents();
  if (fade_.cancelRequested()) {
    // Stopped before the fade: the deck plays on; the request has done its work.
    fade_.clearCancel();
    return true;
  }
  if (decks_.status(deck) != dsPlaying) {
    // The deck was stopped or loaded again during the start wait: there is nothing to bring in,
    // so the transition is given up and the deck on air stays as it is.
    return false;
  }
  if (!fade_.begin(direction, kind)) return true;
  DoEvents();
  if (fade_.cancelRequested()) return true;  // the fade loop returns the crossfader and clears it
  host_.transitionBegun(deck);
  return true;
}

void MixActions::playAndFade(int deck) {
  Crossfade::Action busy(fade_);
  const bool one = deck == 2;
  const int direction = one ? 1 : 2;
  try {
    decks_.setFinished(false);
    fade_.setDirection(direction);
    const DeckStatus state = decks_.status(deck);
    if (state == dsLoaded) {
      startAndFade(deck, direction, Crossfade::PartFade);
    } else if (state == dsPlaying || state == dsStopped) {
      host_.startOrResume(deck);
      const int x = decks_.crossfader();
      if (one ? x > -195 : x < 195) {
        fade_.begin(direction, Crossfade::PartFade);
        DoEvents();
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QString() : QStringLiteral(" Play3")));
  }
}

void MixActions::pan(int deck) {
  Crossfade::Action busy(fade_);
  const bool one = deck == 2;
  const int direction = one ? 1 : 2;
  // A pan given up during the start wait puts the crossfader back where it stood, under the law
  // it stood under.
  const int before = decks_.crossfader();
  const int directionBefore = fade_.direction();
  try {
    decks_.setFinished(false);
    fade_.setDirection(direction);
    const DeckStatus state = decks_.status(deck);
    if (state == dsLoaded) {
      // The deck starts silent at the other deck's end of the crossfader.
      fade_.moveTo(one ? DeckModel::kCrossfaderMax : DeckModel::kCrossfaderMin);
      if (!startAndFade(
              deck, direction,
              decks_.status(one ? 3 : 2) == dsLoaded ? Crossfade::PartFade : Crossfade::PanFade)) {
        fade_.setDirection(directionBefore);
        fade_.moveTo(before);
      }
    } else if (state == dsPlaying || state == dsStopped) {
      host_.startOrResume(deck);
      const int x = decks_.crossfader();
      if (one ? x > DeckModel::kCrossfaderMin : x < 195) {
        fade_.begin(direction, Crossfade::PanFade);
        DoEvents();
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QStringLiteral(" conc4") : QStringLiteral(" conc3")));
  }
}

void MixActions::dub(int deck) {
  Crossfade::Action busy(fade_);
  const bool one = deck == 2;
  try {
    decks_.setFinished(false);
    if (fade_.cancelRequested()) {
      fade_.clearCancel();
      fade_.setDubHeld(deck, false);
      return;
    }
    dubIntact_ = false;
    dubAwaitsHand_ = 0;
    const DeckStatus state = decks_.status(deck);
    if (state == dsLoaded) {
      host_.startDeck(deck);
      dubIntact_ = true;
      fade_.markDubStart();
      host_.transitionBegun(deck);
    } else if (state == dsPlaying || state == dsStopped) {
      host_.startOrResume(deck);
      dubIntact_ = true;
      fade_.markDubStart();
    } else {
      fade_.setDubHeld(deck, false);
      return;
    }
    fade_.dubSlide(deck);
    dubRest_ = decks_.crossfader();
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QStringLiteral(" conc18") : QStringLiteral(" conc19")));
  }
}

void MixActions::releaseDub(int deck, Hand hand) {
  DubHold& hold = dubHold_[size_t(deck == 3)];
  if (hold.hand != hand) return;
  hold.hand = NoHand;
  if (hold.pressing) {
    hold.letGo = true;  // the press ends the dub when it is done
    return;
  }
  endDub(deck);
}

void MixActions::endDub(int deck) {
  // Only the release of a press that started a dub ends one: a refused press, or one that
  // opened the caution panel, leaves nothing to end.
  const bool held = fade_.dubHeld(deck);
  fade_.setDubHeld(deck, false);
  if (!held || fade_.running() || decks_.status(deck) == dsEmpty) return;
  Crossfade::Action busy(fade_);
  DoEvents();
  fade_.logDub(deck);
  if (fade_.cancelRequested()) {
    fade_.clearCancel();
    DoEvents();
    return;
  }
  // The DJ has taken the crossfader over: it stays where the hand put it.
  if (decks_.crossfader() != dubRest_) return;
  // A hand that holds the crossfader still wins over any fade while it holds it; what the dub
  // leaves waits for it to let go, and is given up if it moves the crossfader.
  if (fade_.crossfaderInHand()) {
    dubAwaitsHand_ = deck;
    return;
  }
  finishDub(deck);
}

void MixActions::crossfaderLetGo() {
  const int deck = std::exchange(dubAwaitsHand_, 0);
  if (!deck || decks_.crossfader() != dubRest_ || !mayMix()) return;
  Crossfade::Action busy(fade_);
  finishDub(deck);
}

void MixActions::finishDub(int deck) {
  // The dub's transition only over the decks as it left them. A deck the DJ stopped, that
  // ended, or that was loaded meanwhile stays so (no restart, no start of a new track), and the
  // deck still playing keeps its level: nothing fades.
  if (dubIntact_ && decks_.status(deck) == dsPlaying) {
    playAndFade(deck);
    return;
  }
  // The dub ends without its transition. Left in the middle, the crossfader would keep both
  // decks at full: the next plain start of the deck that no longer plays would put a second
  // track on air. It goes where a finished transition to the deck still playing would, which
  // keeps that deck at full and the other one at the silent end.
  const bool onePlays = decks_.status(2) == dsPlaying, twoPlays = decks_.status(3) == dsPlaying;
  if (onePlays == twoPlays) return;
  fade_.setDirection(onePlays ? 1 : 2);
  fade_.moveTo(onePlays ? DeckModel::kCrossfaderMin : DeckModel::kCrossfaderMax);
}

}  // namespace tarvo
