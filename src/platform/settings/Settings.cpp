#include "platform/settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

// The name in names equal to wanted, preferring an exact match over one that differs in case.
QString findName(const QStringList& names, const QString& wanted) {
  if (names.contains(wanted)) return wanted;
  for (const QString& name : names) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  }
  return QString();
}

// Writes pending changes and raises an error when the file could not be written.
void syncOrRaise(QSettings& settings, const QString& source) {
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw VbError(vbErrPathFileAccess, source,
                  QStringLiteral("Path/File access error: cannot write the settings file \"%1\"")
                      .arg(settings.fileName()));
  }
}

QString valueToText(const QVariant& value) {
  // A list appears only when the file was edited by hand with bare commas in a value.
  if (value.metaType().id() == QMetaType::QStringList) {
    return value.toStringList().join(QStringLiteral(", "));
  }
  return value.toString();
}

}  // namespace

QString settingsFilePath() {
  // A relative XDG_CONFIG_HOME is invalid by the base directory rules and is ignored.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) {
    base = QDir::homePath() + QStringLiteral("/.config");
  }
  return QDir::cleanPath(base) + QLatin1Char('/') + QLatin1String(kSettingsAppName) +
         QStringLiteral(".ini");
}

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
  QSettings settings(settingsFilePath(), QSettings::IniFormat);
  const QString group = findName(settings.childGroups(), section);
  if (group.isEmpty()) return defaultValue;
  settings.beginGroup(group);
  const QString name = findName(settings.childKeys(), key);
  if (name.isEmpty()) return defaultValue;
  return valueToText(settings.value(name));
}

void SaveSetting(const QString& section, const QString& key, const QString& value) {
  const QString path = settingsFilePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  QString group = findName(settings.childGroups(), section);
  if (group.isEmpty()) group = section;
  settings.beginGroup(group);
  QString name = findName(settings.childKeys(), key);
  if (name.isEmpty()) name = key;
  // An explicit empty (not null) text, so an empty value is stored as a value.
  settings.setValue(name, value.isNull() ? QString(QLatin1String("")) : value);
  settings.endGroup();
  syncOrRaise(settings, QStringLiteral("SaveSetting"));
}

void DeleteSetting(const QString& section, const QString& key) {
  const QString path = settingsFilePath();
  if (!QFileInfo::exists(path)) return;
  QSettings settings(path, QSettings::IniFormat);
  const QString group = findName(settings.childGroups(), section);
  if (group.isEmpty()) return;
  if (key.isEmpty()) {
    settings.remove(group);
  } else {
    settings.beginGroup(group);
    const QString name = findName(settings.childKeys(), key);
    if (name.isEmpty()) return;
    settings.remove(name);
    settings.endGroup();
  }
  syncOrRaise(settings, QStringLiteral("DeleteSetting"));
}

}  // namespace tarvo
