#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/audio/DamageCheck.h"

namespace tarvo::test {
namespace {

constexpr int kRate = 44100;
constexpr int kRamp = kRate / 200;  // 5 ms

// A stereo block of `frames` frames of a tone at `level` (left and right apart), starting at
// frame `from` of the tone.
std::vector<float> toneBlock(int frames, double level, int from = 0) {
  std::vector<float> b(2 * size_t(frames));
  for (int i = 0; i < frames; ++i) {
    b[2 * size_t(i)] = float(level * std::sin(0.05 * (from + i)));
    b[2 * size_t(i) + 1] = float(level * std::cos(0.05 * (from + i)));
  }
  return b;
}

// Blocks whose samples lie anywhere up to four times full scale pass exactly as they came, however
// far they stand above the blocks around them (a timpani hit after quiet music, a hot master).
TEST(DamageCheckTest, BlocksWithinFourTimesFullScalePassAsTheyCame) {
  DamageCheck check;
  for (const double level : {0.05, 1.5, 0.05, 3.99, -4.0, 0.3, 4.0}) {
    SCOPED_TRACE(level);
    std::vector<float> block = toneBlock(1152, level);
    block[100] = float(level);  // the level itself, exactly
    const std::vector<float> before = block;
    check.pass(block.data(), 1152, kRate);
    EXPECT_EQ(block, before);
  }
}

// A block with a sample that is no number, infinite or past four times full scale is damage: it
// plays as silence, the last sample before it fading out over 5 ms and the block after it fading
// in over as long; both edges step no harder than the ramp.
TEST(DamageCheckTest, ADamagedBlockPlaysAsSilenceBetweenShortRamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf, -inf, 4.01f, -1e9f}) {
    SCOPED_TRACE(bad);
    DamageCheck check;
    std::vector<float> first = toneBlock(1152, 0.8);
    check.pass(first.data(), 1152, kRate);
    const float held = first[2 * 1151];
    ASSERT_GT(std::fabs(held), 0.1f);

    std::vector<float> damaged = toneBlock(1152, 0.8, 1152);
    damaged[2 * 700 + 1] = bad;
    check.pass(damaged.data(), 1152, kRate);
    EXPECT_FLOAT_EQ(damaged[0], held * (1.0f - 1.0f / kRamp));
    EXPECT_FLOAT_EQ(damaged[2 * (kRamp / 2 - 1)], held * 0.5f);
    for (int i = kRamp - 1; i < 1152; ++i) {
      ASSERT_EQ(damaged[2 * size_t(i)], 0.0f) << i;
      ASSERT_EQ(damaged[2 * size_t(i) + 1], 0.0f) << i;
    }

    std::vector<float> after = toneBlock(1152, 0.8, 2304);
    const std::vector<float> clean = after;
    check.pass(after.data(), 1152, kRate);
    EXPECT_FLOAT_EQ(after[0], clean[0] / kRamp);
    EXPECT_FLOAT_EQ(after[2 * (kRamp - 1)], clean[2 * (kRamp - 1)]);
    for (size_t i = 2 * kRamp; i < after.size(); ++i) ASSERT_EQ(after[i], clean[i]) << i;
  }
}

// What a block becomes depends on it and on the block before it only: a check started afresh one
// block before any block gives that block what the check running through gives it, over blocks
// of MPEG frame sizes with damage here and there, runs of it and single blocks.
TEST(DamageCheckTest, ABlockComesOutTheSameFromACheckStartedOneBlockBefore) {
  std::mt19937 rng(3);
  std::vector<std::vector<float>> blocks;
  for (int k = 0; k < 200; ++k) {
    const int frames = k % 3 == 0 ? 1152 : k % 3 == 1 ? 576 : 384;
    std::vector<float> b = toneBlock(frames, 0.2 + 0.1 * (rng() % 20), 1000 * k);
    if (rng() % 4 == 0) b[rng() % b.size()] = 1e9f;
    blocks.push_back(std::move(b));
  }
  std::vector<std::vector<float>> through = blocks;
  DamageCheck all;
  for (auto& b : through) all.pass(b.data(), int(b.size() / 2), 48000);
  for (size_t k = 1; k < blocks.size(); ++k) {
    DamageCheck fresh;
    std::vector<float> before = blocks[k - 1], block = blocks[k];
    fresh.pass(before.data(), int(before.size() / 2), 48000);
    fresh.pass(block.data(), int(block.size() / 2), 48000);
    ASSERT_EQ(block, through[k]) << k;
  }
}

}  // namespace
}  // namespace tarvo::test
