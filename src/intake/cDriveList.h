#pragma once

// The ripper's drive list: the system's CD drives, then the disc images named in the settings
// file "cdrip.ini" of the program folder (section "[Images]", keys "1", "2", ... each the path of
// a CUE sheet), each shown as "Image: <file name>".

#include <QString>
#include <memory>
#include <vector>

#include "intake/cCdDrive.h"

namespace tarvo {

class cDriveList {
 public:
  // Lists the drives, reading the images from the settings file at that path.
  void Initialise(const QString& settingsFile);
  int DriveCount() const { return int(drives_.size()); }
  // Drive n, from 1; raises error 9 outside 1..DriveCount.
  cCdDrive& Drive(int n);

 private:
  std::vector<std::unique_ptr<cCdDrive>> drives_;
};

}  // namespace tarvo
