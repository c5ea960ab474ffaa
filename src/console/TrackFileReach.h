#pragma once
// Whether a track's music file can be reached, and what of it cannot: a file missing in a folder
// that is there is gone for good (deleted, renamed), while a folder that cannot be reached (the
// disk it lies on pulled out, a share gone) may come back with everything in it. The console
// passes over the first and waits for the second: it never calls a file on a disk that is gone
// missing or bad, nor takes its row off the queue.

#include <QString>

namespace tarvo {

enum class FileReach {
  Readable,    // the file is there and opens
  OutOfReach,  // its folder is gone or closed to the program
  Missing,     // its folder is there, the file is not
  Unreadable,  // the file is there but does not open
};

struct TrackFileReach {
  FileReach state = FileReach::Readable;
  // What of it cannot be reached, for a message: "its folder "<folder>" cannot be reached",
  // "its file "<path>" is not there", "its file "<path>" cannot be read (<reason>)"; empty when
  // it is readable.
  QString part;
};

// Looks the file up (its name in any case, as every look-up does). An empty path is readable:
// it names no file to look for.
TrackFileReach trackFileReach(const QString& path);

}  // namespace tarvo
