#pragma once

// One drive of the ripper's drive list: its name, whether an audio disc is in it, the disc's
// table of contents, and its tray. A drive the user may not open is listed like the others and
// shows no disc; its device name goes into the error log.

#include <QString>
#include <memory>

#include "intake/cDiscToc.h"
#include "platform/cd/CdDrive.h"

namespace tarvo {

class cCdDrive {
 public:
  explicit cCdDrive(std::shared_ptr<CdDrive> drive);

  QString Name() const { return drive_->name(); }
  // True when a disc with at least one audio track can be read now.
  bool DiscPresent();
  // The disc's table of contents; nullptr when no audio disc can be read.
  std::shared_ptr<cDiscToc> Contents();
  void OpenTray();
  void CloseTray();

  const std::shared_ptr<CdDrive>& drive() const { return drive_; }

 private:
  std::shared_ptr<CdDrive> drive_;
  bool accessLogged_ = false;
};

}  // namespace tarvo
