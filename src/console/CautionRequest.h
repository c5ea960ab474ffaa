#pragma once
// What the console's caution panel (Picture3) asks before a risky load, stop or repeat, and what
// its action button then carries out. The panel's labels show it: the message in Label21(1), the
// kind in Label21(3), the mix code of a repeat in Label21(2) and the action on Command35.

#include <QString>

namespace tarvo {

struct CautionRequest {
  enum Kind : int {
    None = 0,
    PlayAgain = 1,  // run the mix procedure of `mixCode` on a recently played track
    Deck1 = 2,      // stop deck 1 (`stop`) or load it over the live deck
    Deck2 = 3,      // stop deck 2 (`stop`) or load it over the live deck
    LoadDeck2 = 4,  // load deck 2 with the track deck 1 holds
    LoadDeck1 = 5,  // load deck 1 with the track deck 2 holds
  };
  // The mix procedures of a PlayAgain request.
  enum MixCode : int {
    PlayAndFade1 = 2,
    Dub1 = 3,
    Pan1 = 4,
    Pan2 = 5,
    Dub2 = 6,
    PlayAndFade2 = 7,
  };

  Kind kind = None;
  int mixCode = 0;    // PlayAgain only
  bool stop = false;  // Deck1 and Deck2: stop the deck rather than load it
  QString message;    // the panel's text
  QString action;     // the action button's caption
};

}  // namespace tarvo
