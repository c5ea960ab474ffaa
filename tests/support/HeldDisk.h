#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo::test {

// A disk that holds a background write until the test lets it go on, or until it gives up: a
// wait that holds the event loop then fails its test instead of hanging it. Giving up only breaks
// such a hang, so it comes late (a minute): a busy machine that is slow between two steps of a
// test never gets there, while a test whose event loop waits for the held write still ends well
// inside its time-out. Giving up fails the test, naming the wait that nothing let go of and what
// was still to be written; once it gave up, it holds nothing more.
class HeldDisk {
 public:
  static constexpr std::chrono::seconds kGiveUpAfter{60};

  HeldDisk() = default;
  // A copy shares the disk; only the test's own one lets it go when it ends (a test that
  // stopped at a failed assertion leaves no write held behind it).
  HeldDisk(const HeldDisk& other) : letGo_(other.letGo_), gaveUp_(other.gaveUp_), owner_(false) {}
  HeldDisk& operator=(const HeldDisk&) = delete;
  ~HeldDisk() {
    if (owner_) *letGo_ = true;
  }

  // Called by the job: returns once the disk is let go.
  std::function<void()> hold() const {
    return [letGo = letGo_, gaveUp = gaveUp_] {
      const auto start = std::chrono::steady_clock::now();
      while (!*letGo && !*gaveUp) {
        if (std::chrono::steady_clock::now() - start >= kGiveUpAfter && !gaveUp->exchange(true))
          reportGivenUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
  }
  // What giving up says (on the writer's thread; the test framework takes failures from any
  // thread).
  static void reportGivenUp() {
    ADD_FAILURE() << "the held disk let go by itself after " << kGiveUpAfter.count()
                  << " s: nothing let it go, so a wait for the held write took no turn of the "
                     "test's wait hook (a wait of the event loop's thread that blocks, such as "
                     "waitUntilWritten, WaitForQueuedSaves or waitForAll, or a wait the test "
                     "itself made); still to write: "
                  << BackgroundWriter::describePending().join(QStringLiteral(", ")).toStdString();
  }
  void letGo() { *letGo_ = true; }
  // Holds the writes to come again (unless it gave up).
  void holdAgain() { *letGo_ = false; }
  // True until the test lets the disk go on or the disk gives up: what it holds is on its way.
  bool stillHolds() const { return !*letGo_ && !*gaveUp_; }

 private:
  std::shared_ptr<std::atomic<bool>> letGo_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> gaveUp_ = std::make_shared<std::atomic<bool>>(false);
  bool owner_ = true;
};

}  // namespace tarvo::test
