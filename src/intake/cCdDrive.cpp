/*
 * Turns one drive's state into a table of contents or nullptr, asking the drive again on every
 * call.
 */
#include "intake/cCdDrive.h"

#include "app/basHandleError.h"

namespace tarvo {

cCdDrive::cCdDrive(std::shared_ptr<CdDrive> drive) : drive_(std::move(drive)) {}

std::shared_ptr<cDiscToc> cCdDrive::Contents() {
  if (drive_->state() == CdDriveState::NoAccess) {
    // One log entry per object, however often the drive is polled; the flag is not reset later.
    if (!accessLogged_)
      LogError(QStringLiteral("No permission to read the CD drive ") + drive_->device());
    accessLogged_ = true;
    return nullptr;
  }
  const auto toc = drive_->readToc();
  if (!toc || !toc->hasAudio()) return nullptr;
  return std::make_shared<cDiscToc>(drive_, *toc);
}

bool cCdDrive::DiscPresent() { return Contents() != nullptr; }

void cCdDrive::OpenTray() { drive_->openTray(); }

void cCdDrive::CloseTray() { drive_->closeTray(); }

}  // namespace tarvo
