#pragma once

#include <sys/types.h>

#include <QString>

namespace tarvo {

// The scheduling a thread runs with: the normal time-sharing class, time sharing with a raised
// (negative) nice level, or round-robin real time at a priority.
struct ThreadPriority {
  enum class Kind { Normal, Nice, Realtime };
  Kind kind = Kind::Normal;
  int value = 0;  // the nice level (Nice) or the real-time priority (Realtime)

  bool operator==(const ThreadPriority&) const = default;
  // "real time 10", "nice -11", "normal".
  QString describe() const;
};

// The calls that change a thread's scheduling. Each returns true when the system granted it.
// The order in which they are tried is raiseRenderThread()'s; tests give it systems that refuse.
class ThreadScheduler {
 public:
  virtual ~ThreadScheduler() = default;
  // Round-robin real time at `priority` for thread `tid` (the calling thread), asked of the
  // kernel directly. Granted to privileged users and within RLIMIT_RTPRIO.
  virtual bool setRealtime(pid_t tid, int priority) = 0;
  // The same through the desktop's real-time broker (RealtimeKit over the system D-Bus), the
  // usual route for an unprivileged user. It chooses the priority; 0 when not granted.
  virtual int setRealtimeThroughBroker(pid_t tid) = 0;
  // A nice level for `tid`, asked of the kernel (granted within RLIMIT_NICE), and through the
  // broker (which grants down to its own limit); the level reached, or 0 when none.
  virtual bool setNice(pid_t tid, int nice) = 0;
  virtual int setNiceThroughBroker(pid_t tid, int nice) = 0;
  // The lowest nice level and the highest real-time priority the resource limits allow an
  // unprivileged thread (0 real-time priority: none).
  virtual int lowestNiceAllowed() = 0;
  virtual int highestRealtimeAllowed() = 0;
};

// The real-time priority asked for a render thread: high enough to run before ordinary work,
// below the system's own urgent threads and the sound server's limits.
inline constexpr int kRenderRealtimePriority = 10;

// Gives the calling thread `tid` the best scheduling the system grants without asking the user:
// real time (directly, then through the broker), else the lowest nice level (directly within the
// limits, then through the broker), else it stays as it is. Never fails loudly: a refusal only
// leads to the next attempt. Returns what was granted.
ThreadPriority raiseRenderThread(pid_t tid, ThreadScheduler& scheduler);

// The same for the calling thread with the system's own calls (real-time policies reset in
// children, so a program started from the thread does not inherit them).
ThreadPriority raiseCurrentRenderThread();

// What the calling thread runs with now.
ThreadPriority currentThreadPriority();

// Lets a measurement switch the raise off (on by default; process-wide).
void setRenderThreadRaiseEnabled(bool enabled);
bool renderThreadRaiseEnabled();

}  // namespace tarvo
