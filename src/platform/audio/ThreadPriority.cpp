#include "platform/audio/ThreadPriority.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace tarvo {

QString ThreadPriority::describe() const {
  switch (kind) {
    case Kind::Realtime:
      return QStringLiteral("real time %1").arg(value);
    case Kind::Nice:
      return QStringLiteral("nice %1").arg(value);
    case Kind::Normal:
      break;
  }
  return QStringLiteral("normal");
}

ThreadPriority raiseRenderThread(pid_t tid, ThreadScheduler& scheduler) {
  using Kind = ThreadPriority::Kind;
  if (scheduler.setRealtime(tid, kRenderRealtimePriority))
    return {Kind::Realtime, kRenderRealtimePriority};
  // A lower real-time priority the limits allow is still far better than any nice level.
  const int rtLimit = scheduler.highestRealtimeAllowed();
  if (rtLimit > 0 && rtLimit < kRenderRealtimePriority && scheduler.setRealtime(tid, rtLimit))
    return {Kind::Realtime, rtLimit};
  if (const int granted = scheduler.setRealtimeThroughBroker(tid); granted > 0)
    return {Kind::Realtime, granted};
  const int lowest = std::max(scheduler.lowestNiceAllowed(), -20);
  if (lowest < 0 && scheduler.setNice(tid, lowest)) return {Kind::Nice, lowest};
  if (const int reached = scheduler.setNiceThroughBroker(tid, -20); reached < 0)
    return {Kind::Nice, reached};
  return {};
}

namespace {

std::atomic<bool> raiseEnabled{true};

int niceOf(pid_t tid) {
  errno = 0;
  const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno == 0 ? n : 0;
}

// The system's own calls. The real-time policy is asked with SCHED_RESET_ON_FORK so that a
// process started from the thread does not inherit it. The broker is reached through SDL's
// RealtimeKit client, which also sets the CPU-time limit the broker insists on.
class SystemScheduler final : public ThreadScheduler {
 public:
  bool setRealtime(pid_t, int priority) override {
    sched_param param{};
    param.sched_priority = priority;
    return ::pthread_setschedparam(::pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
  }
  int setRealtimeThroughBroker(pid_t tid) override {
    if (SDL_LinuxSetThreadPriorityAndPolicy(tid, SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_RR) != 0)
      return 0;
    const ThreadPriority now = currentThreadPriority();
    return now.kind == ThreadPriority::Kind::Realtime ? now.value : 0;
  }
  bool setNice(pid_t tid, int nice) override {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 && niceOf(tid) == nice;
  }
  int setNiceThroughBroker(pid_t tid, int nice) override {
    if (SDL_LinuxSetThreadPriority(tid, nice) != 0) return 0;
    return std::min(niceOf(tid), 0);
  }
  int lowestNiceAllowed() override {
    rlimit r{};
    if (::getrlimit(RLIMIT_NICE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    return 20 - static_cast<int>(std::min<rlim_t>(r.rlim_cur, 40));
  }
  int highestRealtimeAllowed() override {
    rlimit r{};
    if (::getrlimit(RLIMIT_RTPRIO, &r) != 0) return 0;
    if (r.rlim_cur == RLIM_INFINITY) return 99;
    return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 99));
  }
};

}  // namespace

ThreadPriority raiseCurrentRenderThread() {
  if (!renderThreadRaiseEnabled()) return currentThreadPriority();
  SystemScheduler scheduler;
  raiseRenderThread(::gettid(), scheduler);
  // Report what the thread really runs with (a broker may grant less than asked).
  return currentThreadPriority();
}

ThreadPriority currentThreadPriority() {
  int policy = 0;
  sched_param param{};
  if (::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 &&
      ((policy & ~SCHED_RESET_ON_FORK) == SCHED_RR ||
       (policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO))
    return {ThreadPriority::Kind::Realtime, param.sched_priority};
  const int nice = niceOf(::gettid());
  if (nice < 0) return {ThreadPriority::Kind::Nice, nice};
  return {};
}

void setRenderThreadRaiseEnabled(bool enabled) { raiseEnabled.store(enabled); }
bool renderThreadRaiseEnabled() { return raiseEnabled.load(); }

}  // namespace tarvo
