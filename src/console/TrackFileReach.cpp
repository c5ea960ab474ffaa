#include "console/TrackFileReach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "app/globals.h"

namespace tarvo {

namespace {

QString quoted(const QString& path) {
  return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

}  // namespace

TrackFileReach trackFileReach(const QString& path) {
  if (path.isEmpty()) return {};
  try {
    const QString folder = gFso.GetParentFolderName(path);
    const QFileInfo place(gFso.ResolvePath(folder));
    if (!folder.isEmpty() &&
        (!gFso.FolderExists(folder) || !place.isReadable() || !place.isExecutable()))
      return {FileReach::OutOfReach, QStringLiteral("its folder ") + quoted(folder) +
                                         QStringLiteral(" cannot be reached")};
    if (!gFso.FileExists(path))
      return {FileReach::Missing,
              QStringLiteral("its file ") + quoted(path) + QStringLiteral(" is not there")};
    QFile file(gFso.ResolvePath(path));
    if (!file.open(QIODevice::ReadOnly))
      return {FileReach::Unreadable, QStringLiteral("its file ") + quoted(path) +
                                         QStringLiteral(" cannot be read (") + file.errorString() +
                                         QLatin1Char(')')};
    return {};
  } catch (const std::exception& e) {
    // The look-up itself failed (the disk does not answer): nothing says the file is gone.
    return {FileReach::OutOfReach, QStringLiteral("its file ") + quoted(path) +
                                       QStringLiteral(" cannot be reached (") +
                                       QString::fromLocal8Bit(e.what()) + QLatin1Char(')')};
  }
}

}  // namespace tarvo
