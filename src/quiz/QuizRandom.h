#pragma once

// The quiz's source of random numbers. One generator is seeded once per quiz form and serves every
// pool draw, question type and random snippet position; tests hand in a scripted one.

#include <functional>
#include <random>
#include <vector>

namespace tarvo {

class QuizRandom {
 public:
  virtual ~QuizRandom() = default;
  // A uniform number in [0, 1).
  virtual double next() = 0;
};

// Uniform numbers from a Mersenne twister seeded once (from the clock unless a seed is given).
class ClockSeededRandom : public QuizRandom {
 public:
  ClockSeededRandom();
  explicit ClockSeededRandom(unsigned seed) : engine_(seed) {}
  double next() override;

 private:
  std::mt19937 engine_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

// Gives the listed numbers in turn and starts again after the last (tests force a choice this
// way). An empty list gives 0.
class ScriptedRandom : public QuizRandom {
 public:
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  double next() override;

 private:
  std::vector<double> values_;
  size_t at_ = 0;
};

}  // namespace tarvo
