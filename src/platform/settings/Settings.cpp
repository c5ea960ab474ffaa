#include "platform/settings/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

// One change of the settings: a key set to a text, a key removed (no value), or a whole section
// removed (no key and no value).
struct SettingOp {
  QString section;
  QString key;
  std::optional<QString> value;
};
using SettingOps = QList<SettingOp>;

// Makes the changes in `settings`, in their order; false when none of them changes anything.
bool apply(QSettings& settings, const SettingOps& ops) {
  bool changed = false;
  for (const SettingOp& op : ops) {
    QString group = findName(settings.childGroups(), op.section);
    if (!op.value) {
      if (group.isEmpty()) continue;
      if (op.key.isEmpty()) {
        settings.remove(group);
        changed = true;
        continue;
      }
      settings.beginGroup(group);
      const QString name = findName(settings.childKeys(), op.key);
      if (!name.isEmpty()) {
        settings.remove(name);
        changed = true;
      }
      settings.endGroup();
      continue;
    }
    if (group.isEmpty()) group = op.section;
    settings.beginGroup(group);
    QString name = findName(settings.childKeys(), op.key);
    if (name.isEmpty()) name = op.key;
    settings.setValue(name, *op.value);
    settings.endGroup();
    changed = true;
  }
  return changed;
}

// Held by every read of the settings file through QSettings and by the time a replacement of the
// file is given once it is in place (writeSettings).
std::mutex gFileReadMutex;

// Writes changes into the settings file at `path`. QSettings writes its file through a buffered
// file that is renamed into place even when the flush of its buffer met a full disk, which leaves
// the file empty or cut short. So QSettings makes the changes on a working copy in a scratch
// folder, the copy is read back and checked against the values QSettings holds, and only then do
// its bytes replace the settings file, through the save that keeps the old file on any failure
// and says why: one write of the file, however many keys change.
void writeSettings(const QString& source, const QString& path, const SettingOps& ops) {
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
    if (!apply(settings, ops)) return;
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
  // QSettings knows a file by its size and time and reads it again only when one of them changed;
  // but it takes them after it has read the file, so a read over the replacement could keep the
  // old contents under the new file's size and time, and give old values from then on. So once the
  // new file is in place it gets a time later than the old file's and its own, while no read runs
  // (GetSetting reads under the same lock): a read that overlapped the replacement knows the file
  // by a time it no longer has, and reads it again next time, as it does a new file of the old
  // one's size.
  const auto ms = [](const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  };
  const std::lock_guard lock(gFileReadMutex);
  struct stat after {};
  if (::stat(path8.constData(), &after) == 0) {
    const qint64 later = std::max(ms(after), existed ? ms(before) : qint64(0)) + 1;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {later / 1000, (later % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, path8.constData(), times, 0);
  }
}

// Changes handed to the settings' writer whose write has not ended, the oldest first, each with
// the settings file it is for: GetSetting reads them before the file.
struct Queued {
  quint64 id;
  QString file;
  SettingOps ops;
};
std::mutex gQueuedMutex;
std::vector<Queued> gQueued;
quint64 gLastQueued = 0;

SettingsSaveFailedReport& failedReport() {
  static SettingsSaveFailedReport report;
  return report;
}

quint64 addQueued(const QString& file, const SettingOps& ops) {
  const std::lock_guard lock(gQueuedMutex);
  gQueued.push_back({++gLastQueued, file, ops});
  return gLastQueued;
}

void removeQueued(const QList<quint64>& ids) {
  const std::lock_guard lock(gQueuedMutex);
  std::erase_if(gQueued, [&ids](const Queued& q) { return ids.contains(q.id); });
}

bool anyQueued(const QString& file) {
  const std::lock_guard lock(gQueuedMutex);
  return std::any_of(gQueued.begin(), gQueued.end(),
                     [&file](const Queued& q) { return q.file == file; });
}

// What the queued changes of `file` make of a key, the latest change first: nullopt when none
// names it; else its text, or nullopt inside when it was removed.
std::optional<std::optional<QString>> queuedValue(const QString& file, const QString& section,
                                                  const QString& key) {
  const auto same = [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
  };
  const std::lock_guard lock(gQueuedMutex);
  for (auto q = gQueued.rbegin(); q != gQueued.rend(); ++q) {
    if (q->file != file) continue;
    for (auto op = q->ops.crbegin(); op != q->ops.crend(); ++op) {
      if (!same(op->section, section)) continue;
      if (op->key.isEmpty() && !op->value) return std::optional<QString>();  // section removed
      if (same(op->key, key)) return op->value;
    }
  }
  return std::nullopt;
}

void reportFailure(std::exception_ptr error) {
  QString description;
  try {
    std::rethrow_exception(error);
  } catch (const VbError& e) {
    description = e.description();
  } catch (const std::exception& e) {
    description = QString::fromLocal8Bit(e.what());
  } catch (...) {
    description = QStringLiteral("The settings could not be saved");
  }
  if (failedReport())
    failedReport()(description);
  else
    qWarning("%s", qPrintable(description));
}

// The one writer of the settings file. Every change reads the whole file, changes it and writes
// it back; two threads doing that at once would each write back the file as they read it, and
// the one that wrote last would take back the other's change. So every change, from whatever
// thread, is made on this writer's thread, in the order the changes were asked for. A process
// forked from this one has no thread behind the writer it inherited: it makes its own (the
// inherited one is left alone; its thread is not there to join).
std::mutex gSettingsWriterMutex;
BackgroundWriter* gSettingsWriter = nullptr;
pid_t gSettingsWriterOwner = 0;
thread_local bool tOnSettingsWriter = false;

// What is queued is written before the application goes: the end of the program waits for every
// writer, and a process that ends by returning from main writes it
// here, as its application object goes, before what the writer's thread uses goes with it.
void finishSettingsWrites() {
  BackgroundWriter* writer = nullptr;
  {
    const std::lock_guard lock(gSettingsWriterMutex);
    if (gSettingsWriterOwner == ::getpid()) writer = gSettingsWriter;
  }
  if (writer) writer->waitUntilWritten();
}

BackgroundWriter& settingsWriter() {
  const std::lock_guard lock(gSettingsWriterMutex);
  if (!gSettingsWriter || gSettingsWriterOwner != ::getpid()) {
    gSettingsWriter = new BackgroundWriter;
    gSettingsWriterOwner = ::getpid();
    static std::once_flag atTheEnd;
    if (QCoreApplication::instance())
      std::call_once(atTheEnd, [] { qAddPostRoutine(finishSettingsWrites); });
  }
  return *gSettingsWriter;
}

bool onEventLoopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Changes made on the event loop's thread that the writer has not begun to write: a change made
// meanwhile joins them, so that changes made while the disk is slow (a slider moved again and
// again) go to it in one write, never one write each. Only the writer's last job is open, so the
// changes keep the order they were asked in.
struct Batch {
  QString source;
  QString file;
  SettingOps ops;
  QList<quint64> ids;               // their entries in gQueued
  std::vector<SettingsSaved> ends;  // one a change; empty for a change said to the program's report
  bool taken = false;               // the writer has begun
};
std::mutex gBatchMutex;
std::shared_ptr<Batch> gOpenBatch;

// Makes a change to the settings file on the settings' writer. On the event loop's thread the
// change never waits for the disk: it is handed to the writer and the call returns at once
// (GetSetting reads it back meanwhile; the end of the program writes it before the program ends).
// Its end goes to `saved` on the event loop, or, with none, a failure goes to the report of
// setSettingsSaveFailedReport. On any other thread the change takes its turn on the writer too,
// and the call returns once it is written, raising its error.
void changeSettings(const QString& source, const SettingOps& ops, SettingsSaved saved) {
  const QString path = settingsFilePath();
  if (tOnSettingsWriter) {
    writeSettings(source, path, ops);
    return;
  }
  if (!onEventLoopThread()) {
    const auto written = std::make_shared<std::promise<void>>();
    std::future<void> outcome = written->get_future();
    {
      // Posted under the lock, so that no change of the event loop joins a job before this one.
      const std::lock_guard lock(gBatchMutex);
      gOpenBatch.reset();
      settingsWriter().post(
          [written, source, path, ops] {
            tOnSettingsWriter = true;
            try {
              writeSettings(source, path, ops);
              written->set_value();
            } catch (...) {
              written->set_exception(std::current_exception());
            }
          },
          {}, {path});
    }
    outcome.get();
    return;
  }
  const quint64 id = addQueued(path, ops);
  std::shared_ptr<Batch> batch;
  {
    const std::lock_guard lock(gBatchMutex);
    if (gOpenBatch && !gOpenBatch->taken && gOpenBatch->file == path) {
      gOpenBatch->ops += ops;
      gOpenBatch->ids << id;
      gOpenBatch->ends.push_back(std::move(saved));
      return;
    }
    batch = std::make_shared<Batch>();
    batch->source = source;
    batch->file = path;
    batch->ops = ops;
    batch->ids << id;
    batch->ends.push_back(std::move(saved));
    gOpenBatch = batch;
    BackgroundWriter::Job job = [batch] {
      tOnSettingsWriter = true;
      SettingOps all;
      {
        const std::lock_guard lock(gBatchMutex);
        batch->taken = true;
        if (gOpenBatch == batch) gOpenBatch.reset();
        all = batch->ops;
      }
      // Read back from the file once its write is over, or no longer once it failed.
      struct Unqueue {
        const QList<quint64>& ids;
        ~Unqueue() { removeQueued(ids); }
      } written{batch->ids};
      writeSettings(batch->source, batch->file, all);
    };
    // Runs on the event loop once the write is over; no change joins the batch by then.
    BackgroundWriter::Report report = [batch](std::exception_ptr error) {
      bool toTheReport = false;
      for (const SettingsSaved& end : batch->ends) {
        if (end)
          end(error);
        else
          toTheReport = true;
      }
      if (error && toTheReport) reportFailure(error);
    };
    settingsWriter().post(std::move(job), std::move(report), {path});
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
  const QString path = settingsFilePath();
  if (const auto queued = queuedValue(path, section, key)) return queued->value_or(defaultValue);
  const std::lock_guard lock(gFileReadMutex);
  QSettings settings(path, QSettings::IniFormat);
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
  QList<SettingValue> all;
  for (const auto& [key, value] : values) all.append({section, key, value});
  SaveSettings(all);
}

void SaveSettings(const QList<SettingValue>& values) { SaveSettings(values, {}); }

void SaveSettings(const QList<SettingValue>& values, SettingsSaved saved) {
  if (values.isEmpty()) return;
  QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
  SettingOps ops;
  // An explicit empty (not null) text, so an empty value is stored and read back as a value.
  for (const SettingValue& v : values)
    ops.append({v.section, v.key, v.value.isNull() ? QString(QLatin1String("")) : v.value});
  changeSettings(QStringLiteral("SaveSetting"), ops, std::move(saved));
}

void DeleteSetting(const QString& section, const QString& key) {
  const QString path = settingsFilePath();
  if (!QFileInfo::exists(path) && !anyQueued(path)) return;
  changeSettings(QStringLiteral("DeleteSetting"), {{section, key, std::nullopt}}, {});
}

void setSettingsSaveFailedReport(SettingsSaveFailedReport report) {
  failedReport() = std::move(report);
}

}  // namespace tarvo
