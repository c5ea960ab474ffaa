#pragma once

namespace tarvo {

// Where the rip window marks a track it has ripped (the ripper's track list: the row of that CD
// track loses its tick and turns green). Installed by the window that starts the rip.
class RipTrackMarks {
 public:
  virtual ~RipTrackMarks() = default;
  virtual void markRipped(int cdTrackNumber) = 0;
};

}  // namespace tarvo
