#pragma once

// Where the daily session logs and the library reports live. The console's daily log writer and
// every reader of the logs take their paths from here, so the name of a day's file is built in one
// place only.
//
// A day's log is text in UTF-8 without byte-order mark, every line ended by CR LF (logs written
// by earlier versions in Windows-1252 read through the text file layer as well): a header line
// (the file name, " (  ) "), a line of 61 "-", an empty line, then one entry per transition that
// brought a track on air: "Manual Play : " or "Auto Play : ", the hour without a leading zero,
// " : ", the minute as two digits, " ~ " and the track's title. Between writes the file is
// read-only (its owner's write bit cleared).
//
// The console hands its lines to a background writer (console/ConsoleServices.h): these functions
// may run on any thread.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

namespace tarvo {

// The reports folder: the user's documents folder followed by "/Tarvo2007 - Reports". Not created
// here.
QString ReportsFolder();

// The daily session log of a day: the reports folder, "/Sessions/", then "TARVO 2007, Session Log
// ", the day in the system's short date format and ".txt", with every "/" and ":" of the file name
// made "-" (TARVO 2007, Session Log 13-12-2026.txt). `locale` gives the short date format.
QString DailySessionLogPath(const QDate& day, const QLocale& locale = QLocale::system());

// The header line of the day's log at `path`: the file name, " ( ", the day in the long date
// format of `locale` (Wednesday, 16 December 2026), " ) ".
QString DailySessionLogHeader(const QString& path, const QDate& day,
                              const QLocale& locale = QLocale::system());

// The entry line of a transition: "Auto Play : " (played by the program: automatic play or a
// group replay) or "Manual Play : ", the hour
// without a leading zero, " : ", the minute as two digits, " ~ ", the title (its line breaks
// made blanks, so one entry stays one line).
QString DailySessionLogEntry(bool automatic, const QTime& time, const QString& title);

// Appends entries to the log file at `path` in one write, creating its folders and the file with
// its header (`header`) when missing; a new file takes the header and the entries in one write.
// Either way the disk is flushed once for all of them. The file is made writable for the append
// and read-only again afterwards. A write bit that cannot be changed does not stop the append:
// the reason is returned (empty when all went well). A failure to create or append raises an
// error.
QString AppendDailySessionLog(const QString& path, const QString& header,
                              const QStringList& entries);

}  // namespace tarvo
