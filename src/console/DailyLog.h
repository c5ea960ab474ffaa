#pragma once

// Where the daily session logs and the library reports live. The console's daily log writer and
// every reader of the logs take their paths from here, so the name of a day's file is built in one
// place only.

#include <QDate>
#include <QString>

namespace tarvo {

// The reports folder: the user's documents folder followed by "/Tarvo2007 - Reports". Not created
// here.
QString ReportsFolder();

// The daily session log of a day: the reports folder, "/Sessions/", then "TARVO 2007, Session Log
// ", the day in the system's short date format and ".txt", with every "/" and ":" of the file name
// made "-" (TARVO 2007, Session Log 13-12-2026.txt).
QString DailySessionLogPath(const QDate& day);

}  // namespace tarvo
