#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "support/HeldDisk.h"

namespace tarvo::test {

// While it lives, no flush of a writer's thread reaches the disk until the test lets it go (or
// the disk gives up, see HeldDisk); a flush asked for on the event loop's thread is counted and let
// through, so that a test that meets one fails instead of hanging.
class HeldFlushes {
 public:
  HeldFlushes() {
    SetSaveSyncHold([hold = disk_.hold(), onTheLoop = onTheLoop_] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++*onTheLoop;
        return;
      }
      hold();
    });
  }
  ~HeldFlushes() {
    disk_.letGo();
    SetSaveSyncHold({});
    if (answering_) BackgroundWriter::setEventLoopWait({});
  }
  HeldFlushes(const HeldFlushes&) = delete;
  HeldFlushes& operator=(const HeldFlushes&) = delete;

  void letGo() { disk_.letGo(); }
  // From now on a wait of the event loop for the disk (BackgroundWriter::setEventLoopWait) lets
  // the disk go on and returns once what it waits for is written: a disk that answers while the
  // program waits for it.
  void answerWhenWaitedFor() {
    answering_ = true;
    BackgroundWriter::setEventLoopWait([disk = disk_](const std::function<bool()>& done) mutable {
      disk.letGo();
      // A wait that runs out leaves what it waited for unwritten, which the test then finds.
      (void)QTest::qWaitFor(done, 10000);
    });
  }
  // Nothing was flushed on the event loop's thread and nothing there waited for a held flush
  // until the disk gave up: the event loop never waited for the disk.
  bool neverWaitedFor() const { return *onTheLoop_ == 0 && disk_.stillHolds(); }

 private:
  HeldDisk disk_;
  std::shared_ptr<std::atomic<int>> onTheLoop_ = std::make_shared<std::atomic<int>>(0);
  bool answering_ = false;
};

// Watches a wait for the background writer from the event loop: counts the loop's turns (every
// 20 ms), and once the wait's notice shows keeps its text and runs `onShown`.
class WriteWaitWatch {
 public:
  explicit WriteWaitWatch(std::function<void()> onShown) {
    clock_.setInterval(20);
    QObject::connect(&clock_, &QTimer::timeout, [this, onShown = std::move(onShown)] {
      ++ticks;
      QWidget* notice = writeWaitNotice();
      if (!said.isEmpty() || !notice || !notice->isVisible()) return;
      said = notice->findChild<QLabel*>()->text();
      onShown();
    });
    clock_.start();
  }

  int ticks = 0;
  QString said;  // the notice's text, once it showed

 private:
  QTimer clock_;
};

}  // namespace tarvo::test
