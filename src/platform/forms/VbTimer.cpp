#include "platform/forms/VbTimer.h"

#include "platform/forms/EventBoundary.h"
#include "platform/forms/InputHold.h"
#include "platform/vb/VbError.h"

namespace tarvo {

VbTimer::VbTimer(QObject* parent, const QString& name) : QObject(parent) {
  setObjectName(name);
  timer_.setSingleShot(false);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { timeout(); });
}

VbTimer::~VbTimer() { *alive_ = false; }

void VbTimer::setInterval(int ms) {
  if (ms < 0)
    throw VbError(vbErrInvalidPropertyValue, QStringLiteral("Timer:Interval[LET]"),
                  QStringLiteral("Invalid property value"));
  if (ms == interval_) return;
  interval_ = ms;
  restart();
}

void VbTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

void VbTimer::setSleeping(bool sleeping) {
  if (sleeping == sleeping_) return;
  sleeping_ = sleeping;
  restart();
}

void VbTimer::restart() {
  if (enabled_ && interval_ > 0 && !sleeping_)
    timer_.start(interval_);
  else
    timer_.stop();
}

void VbTimer::timeout() {
  if (keepsMusicGoing_ || !waitingForWork()) {
    tick();
    return;
  }
  if (tickOwed_) return;
  tickOwed_ = true;
  afterWaits(this, [this] {
    tickOwed_ = false;
    if (!timer_.isActive()) return;  // stopped meanwhile
    timer_.start(interval_);         // the next tick a whole interval after this one
    timeout();
  });
}

void VbTimer::tick() {
  if (inHandler_ || !handler_) return;
  inHandler_ = true;
  const std::shared_ptr<bool> alive = alive_;  // the handler may destroy this timer
  struct Reset {
    VbTimer* timer;
    std::shared_ptr<bool> alive;
    ~Reset() {
      if (*alive) timer->inHandler_ = false;
    }
  } reset{this, alive};
  auto handler = handler_;  // the handler may replace itself
  // An error is shown once; the ticks after it that fail again are only logged, until a tick
  // runs cleanly.
  const HandlerEnd end = runHandler(this, "Timer", handler, !errorShown_);
  if (!*alive) return;
  if (end == HandlerEnd::Failed)
    errorShown_ = true;
  else if (end == HandlerEnd::Completed)
    errorShown_ = false;
}

}  // namespace tarvo
