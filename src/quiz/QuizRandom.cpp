#include "quiz/QuizRandom.h"

#include <chrono>

namespace tarvo {

ClockSeededRandom::ClockSeededRandom()
    : engine_(static_cast<unsigned>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

double ClockSeededRandom::next() {
  const double r = uniform_(engine_);
  // The distribution may give 1.0 through rounding on some libraries; the callers need [0, 1).
  return r < 1.0 ? r : 0.0;
}

double ScriptedRandom::next() {
  if (values_.empty()) return 0;
  const double r = values_[at_ % values_.size()];
  ++at_;
  return r;
}

}  // namespace tarvo
