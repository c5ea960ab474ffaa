#include "console/DailyLog.h"

#include <QLocale>

#include "platform/settings/App.h"
#include "platform/shell/KnownFolders.h"

namespace tarvo {

QString ReportsFolder() {
  return MyDocumentsFolder() + QStringLiteral("/") + App::FileDescription() +
         QStringLiteral(" - Reports");
}

QString DailySessionLogPath(const QDate& day, const QLocale& locale) {
  QString name = App::Title() + QStringLiteral(", Session Log ") +
                 locale.toString(day, QLocale::ShortFormat) + QStringLiteral(".txt");
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return ReportsFolder() + QStringLiteral("/Sessions/") + name;
}

}  // namespace tarvo
