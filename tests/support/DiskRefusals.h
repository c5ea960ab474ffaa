#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <functional>
#include <vector>

#include "platform/fso/SaveFaults.h"

namespace tarvo::test {

// A way the disk refuses a save of a file, and what the refusal's message names.
struct DiskRefusal {
  const char* how;
  std::function<void()> refuse;  // before the save
  std::function<void()> take;    // after it: the disk takes saves again
  QString said;
};

// The refusals a save of the file at `path` meets: the file made read-only, and a disk full at
// the flush.
inline std::vector<DiskRefusal> diskRefusals(const QString& path) {
  return {
      {"a read-only file", [path] { QFile(path).setPermissions(QFile::ReadOwner); },
       [path] { QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner); }, path},
      // Only a save in the file's folder meets the full disk: the settings written by a form's
      // close on another thread meanwhile do not take the fault first.
      {"a full disk",
       [path] {
         FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
       },
       [] { ClearSaveFault(); }, "Disk full: " + path},
  };
}

}  // namespace tarvo::test
