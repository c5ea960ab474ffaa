// The talk-over's duck on its own: its ramp keeps to the console's clock however late its ticks
// come, and a hold begun or ended while it moves turns it as the holders want.
#include <gtest/gtest.h>

#include <vector>

#include "console/TalkOverDuck.h"

namespace tarvo::test {
namespace {

TEST(TalkOverDuckTest, TheRampKeepsToTheClockHoweverLateItsTicksCome) {
  TalkOverDuck duck;
  duck.setDepth(1000);
  ASSERT_TRUE(duck.hold(TalkOverDuck::SpaceKey));
  ASSERT_TRUE(duck.start(0));
  EXPECT_TRUE(duck.advance(0, 100));  // a hold's first step comes at once
  EXPECT_EQ(duck.level(), 100);
  EXPECT_TRUE(duck.advance(9, 100));  // an early tick moves nothing
  EXPECT_EQ(duck.level(), 100);
  EXPECT_TRUE(duck.advance(55, 100));  // a late one makes the steps due by then
  EXPECT_EQ(duck.level(), 600);
  EXPECT_FALSE(duck.advance(5000, 100));  // at the depth the ramp stops
  EXPECT_EQ(duck.level(), 1000);
  EXPECT_FALSE(duck.moving());

  // Let go: the first step back comes a step later.
  ASSERT_TRUE(duck.release(TalkOverDuck::SpaceKey));
  ASSERT_TRUE(duck.start(6000));
  EXPECT_TRUE(duck.advance(6000, 100));
  EXPECT_EQ(duck.level(), 1000);
  EXPECT_TRUE(duck.advance(6010, 100));
  EXPECT_EQ(duck.level(), 900);
  // Taken hold of again on the way back, it turns down at its next step.
  ASSERT_TRUE(duck.hold(TalkOverDuck::Button));
  EXPECT_FALSE(duck.start(6010));  // it moves already
  EXPECT_FALSE(duck.advance(6020, 100));
  EXPECT_EQ(duck.level(), 1000);
}

TEST(TalkOverDuckTest, ALetGoOnTheWayDownReachesTheDepthFirst) {
  TalkOverDuck duck;
  duck.setDepth(300);
  duck.hold(TalkOverDuck::Bite);
  ASSERT_TRUE(duck.start(0));
  duck.advance(0, 100);
  duck.release(TalkOverDuck::Bite);
  std::vector<int> levels{duck.level()};
  for (qint64 ms = 10; duck.advance(ms, 100); ms += 10) levels.push_back(duck.level());
  levels.push_back(duck.level());
  EXPECT_EQ(levels, (std::vector<int>{100, 200, 300, 200, 100, 0}));
}

}  // namespace
}  // namespace tarvo::test
