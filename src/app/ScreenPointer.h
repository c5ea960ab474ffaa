#pragma once

namespace tarvo {

// The screen's mouse pointer: one pointer for every window of the program, as the windows that
// work for a while set it (hourglass) and the console puts it back (default). Setting the value
// it already has changes nothing, so the hourglass never piles up.
class ScreenPointer {
 public:
  static constexpr int kDefault = 0;
  static constexpr int kHourglass = 11;

  static int MousePointer();
  static void setMousePointer(int pointer);
};

}  // namespace tarvo
