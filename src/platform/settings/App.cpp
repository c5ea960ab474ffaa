/*
 * Answers the program's identity from constants built into the code; only the data folder depends
 * on the environment and touches the disk.
 */
#include "platform/settings/App.h"

#include <QDir>

namespace tarvo {

QString App::Title() { return QStringLiteral("TARVO 2007"); }
QString App::FileDescription() { return QStringLiteral("Tarvo2007"); }
int App::Major() { return 1; }
int App::Minor() { return 1; }
int App::Revision() { return 4; }
QString App::Comments() { return QStringLiteral("Build 6"); }
QString App::EXEName() { return QStringLiteral("tarvo2007"); }
QString App::ProductName() { return QStringLiteral("TARVO 2007"); }
QString App::CompanyName() { return QStringLiteral("Tarvo"); }
QString App::LegalCopyright() { return QStringLiteral("Copyright (C) 2007. All rights reserved."); }

QString App::Path() {
  // A relative XDG_DATA_HOME is invalid by the base directory rules and is ignored.
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) {
    base = QDir::homePath() + QStringLiteral("/.local/share");
  }
  // cleanPath folds doubled slashes, so XDG_DATA_HOME=/data/ gives /data/Tarvo2007 and not
  // /data//Tarvo2007.
  QString path = QDir::cleanPath(base + QStringLiteral("/Tarvo2007"));
  // mkpath makes missing parent folders too, and succeeds when the folder is already there.
  QDir().mkpath(path);
  return path;
}

}  // namespace tarvo
