/*
 * Works out in whole seconds which part of a track a snippet takes: a start chosen by mode, then
 * moved to fit before the track's end.
 */
#include "quiz/SnippetSpan.h"

#include <algorithm>
#include <cmath>

#include "quiz/QuizRandom.h"

namespace tarvo {

int WholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  // The cap keeps the value within int; 2.5 becomes 2 and 3.5 becomes 4.
  return static_cast<int>(std::nearbyint(std::min(seconds, 1e9)));
}

SnippetSpan ComputeSnippetSpan(int mode, double durationSeconds, int length, double random) {
  const long long d = WholeSeconds(durationSeconds);
  const long long l = std::max(0, length);
  long long start = 0;
  switch (mode) {
    case kMiddleOfTracks:
      // D / 2 - L is worked out in doubles and then taken to the nearest whole second.
      start = static_cast<long long>(std::nearbyint(static_cast<double>(d) / 2.0 - l));
      break;
    case kEndOfTracks:
      start = d - l - 3;
      break;
    case kRandomPositions:
      start = static_cast<long long>(std::clamp(random, 0.0, 1.0) * static_cast<double>(d));
      break;
    default:
      start = 0;
      break;
  }
  // With D 200, L 10 and random 0.95 the start 190 moves to 187, so the snippet ends at 197.
  if (start + l > d - 3) start = d - l - 3;
  if (start < 0) start = 0;
  return {static_cast<int>(start), static_cast<int>(start + l)};
}

SnippetSpan ComputeSnippetSpan(int mode, double durationSeconds, int length, QuizRandom& random) {
  const double r = mode == kRandomPositions ? random.next() : 0.0;
  return ComputeSnippetSpan(mode, durationSeconds, length, r);
}

}  // namespace tarvo
