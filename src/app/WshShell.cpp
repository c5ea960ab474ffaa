/*
 * Turns shortcut objects into link files and back by copying four text fields, and looks up two
 * user folders by name without regard to case.
 */
#include "app/WshShell.h"

#include <QStandardPaths>

#include "platform/shell/KnownFolders.h"

namespace tarvo {

void WshShortcut::Save() const {
  // Changing FullName before Save writes the link to another path.
  ShellLinkInfo info;
  info.targetPath = TargetPath;
  info.arguments = Arguments;
  info.workingDirectory = WorkingDirectory;
  info.description = Description;
  WriteShellLink(FullName, info);
}

WshShortcut WshShell::CreateShortcut(const QString& lnkPath) const {
  WshShortcut shortcut;
  shortcut.FullName = lnkPath;
  // FullName is already set, so a path with no readable file still gives a shortcut that Save can
  // write.
  if (auto info = ReadShellLink(lnkPath)) {
    shortcut.TargetPath = info->targetPath;
    shortcut.Arguments = info->arguments;
    shortcut.WorkingDirectory = info->workingDirectory;
    shortcut.Description = info->description;
  }
  return shortcut;
}

QString WshShell::SpecialFolders(const QString& name) const {
  if (name.compare(QLatin1String("MyDocuments"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0)
    return MyDocumentsFolder();
  if (name.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  return QString();
}

}  // namespace tarvo
