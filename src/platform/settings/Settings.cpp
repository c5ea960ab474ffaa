#include "platform/settings/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/BackgroundWriter.h"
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

[[noreturn]] void raiseUnwritable(const QString& source, const QString& path, const QString& why) {
  throw VbError(vbErrPathFileAccess, source,
                QStringLiteral("The settings could not be saved in \"%1\"").arg(path) +
                    (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
}

// Every key of the settings with its value.
QMap<QString, QVariant> allValues(QSettings& settings) {
  QMap<QString, QVariant> values;
  for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
  return values;
}

// The folder for the working copy of a change: the user's runtime folder (in memory, so a full
// disk does not reach it) when there is one, else the temporary folder.
QString scratchFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
    return runtime;
  return QDir::tempPath();
}

// Makes a change to the settings file. QSettings writes its file through a buffered file that
// is renamed into place even when the flush of its buffer met a full disk, which leaves the file
// empty or cut short. So QSettings makes the change on a working copy in a scratch folder, the
// copy is read back and checked against the values QSettings holds, and only then do its bytes
// replace the settings file, through the save that keeps the old file on any failure and says
// why. `change` returns false when there is nothing to change.
void changeSettings(const QString& source, const std::function<bool(QSettings&)>& change) {
  const QString path = settingsFilePath();
  // A change handed to a background writer comes first: this one starts from the file as that
  // change left it, or would put the setting it saved back as it was.
  BackgroundWriter::waitForPath(path);
  QByteArray old;
  struct stat before {};
  const QByteArray path8 = QFile::encodeName(path);
  const bool existed = ::stat(path8.constData(), &before) == 0;
  if (existed) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) raiseUnwritable(source, path, file.errorString());
    old = file.readAll();
    if (file.error() != QFileDevice::NoError) raiseUnwritable(source, path, file.errorString());
  }
  QTemporaryDir scratch(scratchFolder() + QStringLiteral("/tarvo-settings-XXXXXX"));
  const QString work = scratch.path() + QStringLiteral("/work.ini");
  const QString cutShort = QStringLiteral("its working copy in %1 could not be written whole")
                               .arg(QFileInfo(scratch.path()).path());
  {
    QFile copy(work);
    if (!scratch.isValid() || !copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        copy.write(old) != old.size())
      raiseUnwritable(source, path, cutShort);
  }
  QMap<QString, QVariant> expected;
  {
    QSettings settings(work, QSettings::IniFormat);
    if (!change(settings)) return;
    settings.sync();
    if (settings.status() != QSettings::NoError) raiseUnwritable(source, path, cutShort);
    expected = allValues(settings);
  }
  QFile written(work);
  if (!written.open(QIODevice::ReadOnly)) raiseUnwritable(source, path, cutShort);
  const QByteArray bytes = written.readAll();
  // Read again under another name, so that QSettings reads the file and not what it remembers.
  const QString check = scratch.path() + QStringLiteral("/check.ini");
  if (!QFile::link(work, check)) QFile::copy(work, check);
  {
    QSettings reread(check, QSettings::IniFormat);
    if (allValues(reread) != expected) raiseUnwritable(source, path, cutShort);
  }
  try {
    SaveBytesAtomic(path, bytes, source);
  } catch (const VbError& e) {
    // The save's own text says the reason, what was kept and what to do; the settings file is
    // named once.
    if (e.description().contains(path)) throw VbError(vbErrPathFileAccess, source, e.description());
    raiseUnwritable(source, path, e.description());
  }
  // QSettings knows a file by its size and time: the new file's time is later than the old
  // one's, so that a file of the same size is read again.
  struct stat after {};
  const auto ms = [](const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  };
  if (existed && ::stat(path8.constData(), &after) == 0 && ms(after) <= ms(before)) {
    const qint64 later = ms(before) + 1;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {later / 1000, (later % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, path8.constData(), times, 0);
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
  SaveSettings(section, {{key, value}});
}

void SaveSettings(const QString& section, const QList<std::pair<QString, QString>>& values) {
  if (values.isEmpty()) return;
  const QString path = settingsFilePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  changeSettings(QStringLiteral("SaveSetting"), [&](QSettings& settings) {
    QString group = findName(settings.childGroups(), section);
    if (group.isEmpty()) group = section;
    settings.beginGroup(group);
    for (const auto& [key, value] : values) {
      QString name = findName(settings.childKeys(), key);
      if (name.isEmpty()) name = key;
      // An explicit empty (not null) text, so an empty value is stored as a value.
      settings.setValue(name, value.isNull() ? QString(QLatin1String("")) : value);
    }
    settings.endGroup();
    return true;
  });
}

void DeleteSetting(const QString& section, const QString& key) {
  const QString path = settingsFilePath();
  if (!QFileInfo::exists(path)) return;
  changeSettings(QStringLiteral("DeleteSetting"), [&](QSettings& settings) {
    const QString group = findName(settings.childGroups(), section);
    if (group.isEmpty()) return false;
    if (key.isEmpty()) {
      settings.remove(group);
    } else {
      settings.beginGroup(group);
      const QString name = findName(settings.childKeys(), key);
      if (name.isEmpty()) return false;
      settings.remove(name);
      settings.endGroup();
    }
    return true;
  });
}

}  // namespace tarvo
