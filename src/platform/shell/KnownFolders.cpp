/*
 * Picks the documents folder from the first source that gives a non-empty path.
 */
#include "platform/shell/KnownFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvo {

QString MyDocumentsFolder() {
  QString folder = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
  if (folder.isEmpty())
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Documents");
  // Whichever source gave it, /data/Docs/ becomes /data/Docs here.
  folder = QDir::cleanPath(folder);
  QDir().mkpath(folder);
  return folder;
}

}  // namespace tarvo
