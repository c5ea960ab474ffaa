/*
 * Builds the name, header and entry lines of a day's play log and appends them to disk. A caller
 * takes the path first, makes the header from it, then passes both with its entries to the append,
 * which lifts the file's write protection, adds the lines and sets it again. No state is kept
 * between calls: whether the file exists decides if the header is written.
 */
#include "console/DailyLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/shell/KnownFolders.h"
#include "platform/vb/VbError.h"

namespace tarvo {

QString ReportsFolder() {
  return MyDocumentsFolder() + QStringLiteral("/") + App::FileDescription() +
         QStringLiteral(" - Reports");
}

QString DailySessionLogPath(const QDate& day, const QLocale& locale) {
  QString name = App::Title() + QStringLiteral(", Session Log ") +
                 locale.toString(day, QLocale::ShortFormat) + QStringLiteral(".txt");
  // A short date such as 13/12/2026 would otherwise split the name into folders. Only the name is
  // changed, before the folder is put in front, so the path's own slashes stay.
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return ReportsFolder() + QStringLiteral("/Sessions/") + name;
}

QString DailySessionLogHeader(const QString& path, const QDate& day, const QLocale& locale) {
  return QFileInfo(path).fileName() + QStringLiteral(" ( ") +
         locale.toString(day, QLocale::LongFormat) + QStringLiteral(" ) ");
}

QString DailySessionLogEntry(bool automatic, const QTime& time, const QString& title) {
  QString shown = title;
  // The pair goes first, so a CR LF becomes one blank; replaced singly it would leave two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
  shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return (automatic ? QStringLiteral("Auto Play : ") : QStringLiteral("Manual Play : ")) +
         QString::number(time.hour()) + QStringLiteral(" : ") +
         QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) + QStringLiteral(" ~ ") +
         shown;
}

namespace {

// Sets or clears the owner's write bit; the reason when that fails, else "".
QString setWritable(const QString& path, bool writable) {
  QFile file(path);
  QFileDevice::Permissions p = file.permissions();
  // Not symmetrical: clearing takes the write bits of group and others too, while setting gives
  // back only the owner's.
  if (writable)
    p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  else
    p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
           QFileDevice::WriteOther);
  if (file.setPermissions(p)) return QString();
  return QStringLiteral("its write protection could not be changed: ") + path +
         QStringLiteral(" (") + file.errorString() + u')';
}

}  // namespace

QString AppendDailySessionLog(const QString& path, const QString& header,
                              const QStringList& entries) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    throw VbError(76, QStringLiteral("frmCons"),
                  QStringLiteral("Path not found: ") + info.absolutePath());
  if (!info.exists()) {
    // One write, one flush to the disk: a failure leaves no file.
    AppendLines(path, QStringList{header, QString(61, QLatin1Char('-')), QString()} + entries);
    return setWritable(path, false);
  }
  // A failure here is only remembered, as the append may still succeed; if it does not, the
  // append's own error is what the caller gets.
  const QString warning = setWritable(path, true);
  try {
    AppendLines(path, entries);
  } catch (...) {
    // The append was taken back; the log stays as protected as it was.
    setWritable(path, false);
    throw;
  }
  const QString after = setWritable(path, false);
  // With two failures the earlier reason is returned.
  return warning.isEmpty() ? after : warning;
}

}  // namespace tarvo
