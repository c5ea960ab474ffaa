/*
 * Tests a timer driven by its interval and enabled state, and the waits that run the event loop
 * while they block. The timer tests use those waits to let time pass and ticks arrive, so a
 * handler can itself start a wait and run events inside a tick. The waits share one ending flag,
 * which makes them return false early, also when nested.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "platform/forms/DoEvents.h"
#include "platform/forms/VbTimer.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

TEST(VbTimer, SameIntervalKeepsTheCountNewIntervalRestartsIt) {
  VbTimer timer;
  timer.setInterval(10000);
  ASSERT_TRUE(timer.isActive());
  ASSERT_TRUE(waitAtLeast(40));
  timer.setInterval(10000);  // unchanged: the count goes on
  // At least 40 of the 10000 ms are gone, leaving about 9960; the bound gives 5 ms of slack, while
  // a restarted count would still be near 10000.
  EXPECT_LE(timer.remainingTime(), 9965);
  timer.setInterval(20000);  // new interval: a fresh count
  EXPECT_GT(timer.remainingTime(), 10000);
}

TEST(VbTimer, IntervalZeroAndEnabledFalseStopIt) {
  VbTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.isActive());  // Interval 0
  timer.setInterval(500);
  EXPECT_TRUE(timer.isActive());
  timer.setInterval(0);
  EXPECT_FALSE(timer.isActive());
  timer.setInterval(500);
  EXPECT_TRUE(timer.isActive());
  timer.setEnabled(false);
  EXPECT_FALSE(timer.isActive());
  // An interval set while disabled starts nothing, but it is kept: enabling alone starts the timer
  // below.
  timer.setInterval(700);
  EXPECT_FALSE(timer.isActive());
  timer.setEnabled(true);
  EXPECT_TRUE(timer.isActive());
  EXPECT_THROW(timer.setInterval(-1), VbError);
}

TEST(VbTimer, TicksCallTheHandler) {
  VbTimer timer;
  int ticks = 0;
  timer.setHandler([&] { ++ticks; });
  timer.setInterval(5);
  EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }, 5000));
}

TEST(VbTimer, TicksDuringTheHandlerAreDropped) {
  VbTimer timer;
  int calls = 0, depth = 0, maxDepth = 0, callsWhenFirstEnded = -1;
  timer.setHandler([&] {
    ++calls;
    // Depth is above 1 only if a tick enters the handler while an earlier call is still waiting in
    // it.
    maxDepth = std::max(maxDepth, ++depth);
    if (calls == 1) {
      waitAtLeast(60);  // many intervals pass inside the handler
      DoEvents();
      callsWhenFirstEnded = calls;
    }
    --depth;
  });
  timer.setInterval(5);
  ASSERT_TRUE(waitUntil([&] { return calls >= 2; }, 5000));
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(callsWhenFirstEnded, 1);
}

TEST(VbTimer, HandlerMayDestroyItsTimer) {
  auto* timer = new VbTimer;
  bool ran = false;
  timer->setHandler([&] {
    // Set before the delete, since destroying the timer may destroy the handler that is still
    // running.
    ran = true;
    delete timer;
  });
  timer->setInterval(1);
  EXPECT_TRUE(waitUntil([&] { return ran; }, 5000));
}

class Waits : public ::testing::Test {
 protected:
  // The flag outlives a test; left set, it would cut short the waits of later ones.
  void TearDown() override { setAppEnding(false); }
};

TEST_F(Waits, WaitAtLeastRunsEventsForTheWholeTime) {
  int fired = 0;
  QTimer::singleShot(5, [&] { ++fired; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waitAtLeast(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(fired, 1);
}

TEST_F(Waits, WaitUntilSeesTheConditionOrTheLimit) {
  bool flag = false;
  QTimer::singleShot(5, [&] { flag = true; });
  EXPECT_TRUE(waitUntil([&] { return flag; }, 60000));
  EXPECT_FALSE(waitUntil([] { return false; }, 20));
}

TEST_F(Waits, DoEventsRunsPostedEvents) {
  bool ran = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  DoEvents();
  EXPECT_TRUE(ran);
}

TEST_F(Waits, EndingFlagEndsEveryWait) {
  setAppEnding(true);
  EXPECT_TRUE(appEnding());
  EXPECT_FALSE(waitAtLeast(600000));
  EXPECT_FALSE(waitUntil([] { return false; }, 600000));
  EXPECT_FALSE(waitUntil([] { return false; }, -1));
}

// The outer wait runs the first shot, whose inner wait runs the second, so the inner wait must
// return before the outer one can.
TEST_F(Waits, EndingSetInsideANestedWaitEndsTheOuterOnes) {
  bool innerEnded = false;
  QTimer::singleShot(5, [&] {
    QTimer::singleShot(5, [] { setAppEnding(true); });
    innerEnded = !waitAtLeast(600000);
  });
  EXPECT_FALSE(waitUntil([] { return false; }, 600000));
  EXPECT_TRUE(innerEnded);
}

}  // namespace
}  // namespace tarvo
