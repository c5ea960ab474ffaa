#pragma once

// The program's shell object: shortcut (.lnk) files and the user's special folders.

#include <QString>

#include "platform/shell/ShellLink.h"

namespace tarvo {

// One shortcut file: made by WshShell::CreateShortcut (which reads the file when it exists),
// changed through its fields and written by Save.
struct WshShortcut {
  QString FullName;  // path of the .lnk file
  QString TargetPath;
  QString Arguments;
  QString WorkingDirectory;
  QString Description;
  // Writes the file atomically; raises VbError when it cannot be written.
  void Save() const;
};

class WshShell {
 public:
  // The shortcut at `lnkPath`, filled from the file when it exists and can be read, empty
  // otherwise. Nothing is written until Save.
  WshShortcut CreateShortcut(const QString& lnkPath) const;
  // "MyDocuments" (or "Personal"): the user's documents folder, created when missing; "Desktop":
  // the desktop folder. Any other name gives "".
  QString SpecialFolders(const QString& name) const;
};

}  // namespace tarvo
