#pragma once

// The session event log: every deck action the DJ takes by hand becomes one row of the session
// list (Session.ListView1), from which the DJ later saves a playlist or a group playlist. The
// program's composition root owns one SessionLog and hands it to the console as its
// SessionEvents service; nothing else adds rows.
//
// Event times are session times: the time elapsed since the console was loaded, measured on the
// monotonic clock (ConsoleClock), so a gig that runs past midnight, or a change of the system
// clock, never makes a time jump or go backwards.

#include <QElapsedTimer>
#include <QString>
#include <chrono>

#include "console/SessionEvents.h"

namespace tarvo {

class Session;

inline constexpr int kSessionListCap = 200;

// The console's session clock, on the monotonic clock. Started when the console loads.
class ConsoleClock {
 public:
  ConsoleClock() { timer_.start(); }
  void restart() { timer_.restart(); }
  SessionTime elapsed() const { return SessionTime(timer_.elapsed()); }

 private:
  QElapsedTimer timer_;
};

// The row text of an event code ("" for a code outside the table; a load's row text is the
// track's name, see LogSessionEvent).
QString SessionEventDescription(int code);
// "Dub", "Part", "Pan"; "N/A" for 0 and any other value.
QString TransitionKindText(int kind);
// A session time as "HH:mm:ss" (whole seconds, fraction dropped). Hours do not wrap after 24: a
// session of a day and five seconds reads "24:00:05", so the times of a long session keep their
// order in the session list and in the group scripts made from it.
QString SessionTimeText(SessionTime time);

class SessionLog : public SessionEvents {
 public:
  // Appends one session event row to the session list of the Session form (the default
  // instance, loaded hidden when it is not loaded yet), dropping the oldest rows beyond 200. The
  // row's speed comes from the event's fade speed, its length from the event's deck length. A
  // load (code 1) is described by the track's stored name, or by the event's file name when the
  // id names no live track of the library (a sound bite, a track removed meanwhile). An error
  // ends the call; the first one is said in a message that waits for nobody, the next ones not.
  void LogSessionEvent(const SessionEvent& event);
  void log(const SessionEvent& event) override { LogSessionEvent(event); }

 private:
  bool failureSaid_ = false;
};

}  // namespace tarvo
