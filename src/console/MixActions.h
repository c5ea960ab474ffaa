#pragma once
// The mix actions of the decks' play-and-fade, pan and dub buttons: what a press does in each
// situation (refused, asked about a recently played track, offered the cancel popup, run), and the
// procedures behind the buttons, which start the deck and hand the crossfader to the cross-fade
// engine. No widgets: the console's form shows the panels and starts the decks for it.
//
// Buttons: 0 play-and-fade, 1 pan, 2 dub. Decks: 2 deck 1, 3 deck 2.

#include <QObject>
#include <array>

namespace tarvo {

class Crossfade;
class DeckModel;
struct CautionRequest;

// What the mix actions need of the console's form.
class MixHost {
 public:
  virtual ~MixHost() = default;
  // StartDeck: the deck plays, its queue row is marked, the start is logged.
  virtual void startDeck(int deck) = 0;
  // A deck that does not play starts again (from the start when it stood at its end); false when
  // it was playing already.
  virtual bool startOrResume(int deck) = 0;
  // waiting: holds the mix until a started deck has played half a second (bounded).
  virtual void waitForStart() = 0;
  // The deck's track is marked played in the queue and the deck stopped.
  virtual bool recentlyPlayed(int deck) = 0;
  // Puts the caution panel where the button's panel (or the pan button) is.
  virtual void placeCaution(int deck, int button) = 0;
  // Locks the deck's panel and opens the caution panel with the request.
  virtual void askPlayAgain(int deck, const CautionRequest& request) = 0;
  // Opens the cancel popup over the button.
  virtual void offerCancel(int deck, int button) = 0;
  // A transition to the deck has begun (updplay).
  virtual void transitionBegun(int deck) = 0;
};

class MixActions {
 public:
  enum Button : int { PlayAndFade = 0, Pan = 1, DubButton = 2 };
  // What holds a dub down: the mouse on the deck's dub button, or the deck's dub key.
  enum Hand : int { NoHand = 0, Mouse = 1, Key = 2 };

  MixActions(DeckModel& decks, Crossfade& fade, MixHost& host);
  ~MixActions();
  MixActions(const MixActions&) = delete;
  MixActions& operator=(const MixActions&) = delete;

  // The one gate of the mix actions, which every route to one passes: the decks' buttons, their
  // keys and the keypad (press), the PFL panel's Synchro + Start, the caution panel's PLAY IT
  // AGAIN, START and automatic play's transitions (request). Closed while a fade runs, another
  // mix action runs (its start wait, the cancel popup's yield) or a dub is held: a second
  // transition would move the decks under the first. Closed too while the hand holds the
  // crossfader: the hand wins over any fade, and a pan or a part fade refused only at its fade
  // would already have moved the crossfader from under it.
  bool mayMix() const;
  // The same gate for what the caution panel carries out on a deck that plays on air (its stop,
  // or a load over it): closed while a transition is under way (a fade, or a mix action with its
  // start wait and its other short waits, where the deck is being brought in or taken out) or the
  // hand holds the crossfader. A held dub leaves it open: the dub's release leaves a deck
  // stopped, ended or loaded under it where the DJ put it.
  bool mayStopOrLoad() const;
  // A route other than the deck's own buttons asks for the procedure of the button (PlayAndFade,
  // Pan, DubButton) on the deck: it runs when the gate is open. False, with nothing done, when the
  // gate refuses it.
  bool request(int deck, int button);

  // A press of the deck's button (MouseDown), by the mouse or by the button's key. Refused, as
  // during a fade, while a mix action runs or a dub is held: one dub at a time, and no fade or
  // pan under a held dub.
  void press(int deck, int button, Hand hand = Mouse);
  // The hand that pressed the deck's dub lets go: ends a dub the press started, logging it when
  // it lasted a second or more. The other deck then fades out (a part fade) only when the decks
  // are as the dub left them: neither deck stopped, ended or loaded meanwhile and the crossfader
  // still at the dub's resting point; otherwise every deck stays where the DJ put it. A dub that
  // ends without its fade while the crossfader still rests where the dub put it (the DJ's hand
  // neither moved nor holds it) puts the crossfader at the end of the one deck still playing, as
  // a finished transition to that deck would: the deck plays on as it did, and the other deck's
  // next plain start is off the air. One hand holds a deck's dub at a time: while it does, the
  // other hand's press and release do nothing.
  void releaseDub(int deck, Hand hand = Mouse);
  // The DJ's hand has let go of the crossfader. A dub that ended while the hand held the
  // crossfader where the dub had left it gets what its release would have given it then, unless
  // the hand moved the crossfader or another mix has begun since.
  void crossfaderLetGo();

  // The procedures behind the buttons (CmdPfade2proc, CMdD2panproc, Dub2Proc, ...).
  void playAndFade(int deck);
  void pan(int deck);
  void dub(int deck);

 private:
  // The mix procedure of the button (PlayAndFade, Pan, DubButton) for the deck, past the gate.
  void run(int deck, int button);
  // The checks and the hand-over of a press (MouseDown).
  void pressButton(int deck, int button);
  // The end of a dub whose hand let go: the other deck fades out, unless cancelled.
  void endDub(int deck);
  // What a dub leaves once it has ended and the hand is off the crossfader resting where the dub
  // put it: the other deck fades out, or, the decks changed under the dub, the crossfader goes
  // to the end of the deck still playing.
  void finishDub(int deck);
  // A loaded deck starts, and once it plays (unless cancelled meanwhile) the fade of the kind
  // begins in the direction; a fade that began is reported as a transition. False when the deck
  // no longer plays after the start wait (stopped or loaded again meanwhile): the transition is
  // given up without a fade.
  bool startAndFade(int deck, int direction, int kind);

  DeckModel& decks_;
  Crossfade& fade_;
  MixHost& host_;
  // The hand on each deck's dub (deck 1, deck 2); `pressing` while its press runs, `letGo` when
  // the hand let go meanwhile.
  struct DubHold {
    Hand hand = NoHand;
    bool pressing = false;
    bool letGo = false;
  };
  std::array<DubHold, 2> dubHold_;
  // The decks as the latest dub left them: true from its start until a deck's status changes;
  // the crossfader where its slide put it.
  bool dubIntact_ = false;
  int dubRest_ = 0;
  // The deck (2 or 3) whose dub ended while the hand held the crossfader still; 0 for none.
  int dubAwaitsHand_ = 0;
  QMetaObject::Connection deckWatch_;
};

}  // namespace tarvo
