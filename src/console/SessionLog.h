#pragma once

// The session event log: every deck action the DJ takes by hand becomes one row of the session
// list (Session.ListView1), from which the DJ later saves a playlist or a group playlist. The
// console owns one SessionLog and calls LogSessionEvent; nothing else adds rows.
//
// Event times are session times: the time elapsed since the console was loaded, measured on the
// monotonic clock (ConsoleClock), so a gig that runs past midnight, or a change of the system
// clock, never makes a time jump or go backwards.

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <functional>

namespace tarvo {

class Session;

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

inline constexpr int kSessionListCap = 200;

// The session time: milliseconds since the console was loaded.
using SessionTime = std::chrono::milliseconds;

// The console's session clock, on the monotonic clock. Started when the console loads.
class ConsoleClock {
 public:
  ConsoleClock() { timer_.start(); }
  void restart() { timer_.restart(); }
  SessionTime elapsed() const { return SessionTime(timer_.elapsed()); }

 private:
  QElapsedTimer timer_;
};

// The row text of an event code ("" for a code outside the table; code 1 is the track's name).
QString SessionEventDescription(int code);
// "Dub", "Part", "Pan"; "N/A" for 0 and any other value.
QString TransitionKindText(int kind);
// A session time as "HH:mm:ss" (whole seconds, fraction dropped). Hours wrap after 24, as the
// console's session clock display does, so every time stays a valid 24-hour clock time.
QString SessionTimeText(SessionTime time);

class SessionLog {
 public:
  // What the log reads of the console: the fade speed slider SldFadeSp's value and a deck's
  // DeckDuration in seconds (deck 2 is deck 1, deck 3 is deck 2).
  std::function<int()> fadeSpeedValue;
  std::function<double(int deck)> deckDuration;

  // Appends one session event row to the session list of the Session form (the default
  // instance, loaded hidden when it is not loaded yet), dropping the oldest rows beyond 200.
  // An error shows its description followed by " Upd Ses" and ends the call.
  void LogSessionEvent(int code, SessionTime eventTime, int deck, long long trackId, int kind,
                       int position);
};

}  // namespace tarvo
