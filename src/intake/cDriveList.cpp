/*
 * Holds the listed drives and hands them out by number, counting from 1.
 */
#include "intake/cDriveList.h"

#include "platform/vb/VbError.h"

namespace tarvo {

void cDriveList::Initialise(const QString& settingsFile) {
  // This destroys the old cCdDrive objects, so references returned earlier by Drive end here.
  drives_.clear();
  for (auto& d : listCdDrives(settingsFile)) drives_.push_back(std::make_unique<cCdDrive>(d));
}

cCdDrive& cDriveList::Drive(int n) {
  if (n < 1 || n > DriveCount())
    throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("cDriveList.Drive"),
                  QStringLiteral("Subscript out of range"));
  return *drives_[size_t(n - 1)];
}

}  // namespace tarvo
