#pragma once
// Session events: what the console reports of every deck action the DJ takes by hand, and the
// service that records them (the session log, SessionLog). The console builds each event with
// named fields and hands it to the SessionEvents service it was given.

#include <QString>
#include <chrono>

namespace tarvo {

// Session event codes (odd numbers only).
enum SessionEventCode : int {
  seLoad = 1,
  seTrackStarted = 3,
  seDubStarted = 5,
  seDubEnded = 7,
  seFadeStarted = 9,
  seFadeEnded = 11,
  seTrackStopped = 13,
  sePositionBack = 15,
  sePositionForward = 17,
  seEndOfTrack = 19,
  seRepeatList = 21,  // only in group scripts written by the group playlist editor
};

// Transition kinds: 0 none, 1 Dub, 2 Part Fade, 3 Pan Fade.
enum TransitionKind : int { tkNone = 0, tkDub = 1, tkPartFade = 2, tkPanFade = 3 };

// The session time: milliseconds since the console was loaded.
using SessionTime = std::chrono::milliseconds;

struct SessionEvent {
  int code = 0;           // SessionEventCode
  SessionTime time{0};    // when it happened, on the session clock
  int deck = 0;           // 2 deck 1, 3 deck 2
  long long trackId = 0;  // the track the deck holds
  int kind = tkNone;      // TransitionKind of a dub or fade
  int position = -1;      // seconds into the track, -1 for none
  int fadeSpeed = 0;      // the fade speed slider's value at the time
  double deckLength = 0;  // the deck's track length in seconds at the time
  QString fileName;       // the base name of the deck's music file
};

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual void log(const SessionEvent& event) = 0;
};

}  // namespace tarvo
