#pragma once

// Where a snippet is taken from in its track.

namespace tarvo {

class QuizRandom;

// Where snippets come from: 1 start, 2 middle, 3 end of the tracks, 4 random positions.
enum SnippetPositionMode : int {
  kStartOfTracks = 1,
  kMiddleOfTracks = 2,
  kEndOfTracks = 3,
  kRandomPositions = 4
};

struct SnippetSpan {
  int start = 0;
  int end = 0;
};

// The file's duration in whole seconds: nearest integer, a half to the even neighbour.
int WholeSeconds(double seconds);

// The span of a snippet of `length` seconds in a track of `durationSeconds`: the start by mode
// (0; D/2 - L; D - L - 3; the integer part of random x D), then moved to D - L - 3 when it would
// end later than 3 seconds before the end, then to 0 when negative; end = start + L. `random` is
// a number in [0, 1) and is used only in mode 4. A track shorter than L + 3 gives 0..L.
SnippetSpan ComputeSnippetSpan(int mode, double durationSeconds, int length, double random);
// The same, drawing the random number from `random` in mode 4 only.
SnippetSpan ComputeSnippetSpan(int mode, double durationSeconds, int length, QuizRandom& random);

}  // namespace tarvo
