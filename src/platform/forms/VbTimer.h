#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace tarvo {

// A form's timer control. It ticks every `Interval` milliseconds while it is Enabled and its
// Interval is above 0 (both as a new control has them: Enabled, Interval 0).
// - Interval 0 stops it; setting the interval it already has changes nothing; a new interval
//   starts the count again.
// - Enabled False stops it; Enabled True on a stopped timer starts a fresh count.
// - The handler is never re-entered: a tick that comes while the handler runs (inside DoEvents
//   or a wait) is dropped.
// - An error its handler leaves unhandled is reported through the forms layer's error boundary
//   once; the failing ticks after it are only logged until a tick runs cleanly again.
// - While the user-interface thread waits for the disk or another thread (InputHold), only the
//   timers that keep the music going tick; a tick of another timer falls due once the wait is
//   over (one tick, however long the wait).
class VbTimer : public QObject {
  Q_OBJECT

 public:
  explicit VbTimer(QObject* parent = nullptr, const QString& name = QString());
  ~VbTimer() override;

  int Interval() const { return interval_; }
  // Raises error 380 for a negative interval.
  void setInterval(int ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // A timer whose ticks would show nothing (it draws into a hidden panel, or has nothing to
  // draw) may be put to sleep by its owner: it does not tick, and costs no wake-ups, while
  // Enabled and Interval stay as they are; waking it starts a fresh count.
  void setSleeping(bool sleeping);
  bool sleeping() const { return sleeping_; }

  // A timer whose ticks keep the music going (the console's ticks, its fades, the talk-over's
  // duck) ticks also while the user-interface thread waits for the disk or another thread.
  void setKeepsMusicGoing(bool keeps) { keepsMusicGoing_ = keeps; }
  bool keepsMusicGoing() const { return keepsMusicGoing_; }

  // The Timer event handler.
  void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

  // True while the timer counts towards its next tick.
  bool isActive() const { return timer_.isActive(); }
  // Milliseconds to the next tick, -1 when stopped.
  int remainingTime() const { return timer_.remainingTime(); }
  // True while the handler runs.
  bool inHandler() const { return inHandler_; }
  // Runs the handler as one tick does (dropped when the handler is already running), errors
  // included.
  void tick();

 private:
  void restart();
  // A tick of the timer's clock: run, or put off until a wait that holds it is over.
  void timeout();

  QTimer timer_;
  int interval_ = 0;
  bool enabled_ = true;
  bool sleeping_ = false;
  bool inHandler_ = false;
  bool errorShown_ = false;
  bool keepsMusicGoing_ = false;
  bool tickOwed_ = false;  // a tick put off by a wait
  std::function<void()> handler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvo
