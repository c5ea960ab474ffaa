#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include "console/DailyLog.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

TEST(DailyLog, PathOfADayInTheReportsFolder) {
  test::TempDir dir;
  const QString docs = QString::fromStdString(dir.file("My Docs"));
  const QByteArray saved = qgetenv("XDG_DOCUMENTS_DIR");
  qputenv("XDG_DOCUMENTS_DIR", docs.toUtf8());
  EXPECT_EQ(ReportsFolder(), docs + "/Tarvo2007 - Reports");
  const QDate day(2026, 12, 4);
  // A short date with "/" ("M/d/yy") and one with "." both give a name without separators.
  EXPECT_EQ(DailySessionLogPath(day, QLocale(QLocale::English, QLocale::UnitedStates)),
            docs + "/Tarvo2007 - Reports/Sessions/TARVO 2007, Session Log 12-4-26.txt");
  EXPECT_EQ(DailySessionLogPath(day, QLocale(QLocale::German, QLocale::Germany)),
            docs + "/Tarvo2007 - Reports/Sessions/TARVO 2007, Session Log 04.12.26.txt");
  const QString name = QFileInfo(DailySessionLogPath(day)).fileName();
  EXPECT_FALSE(name.contains('/'));
  EXPECT_FALSE(name.contains(':'));
  qputenv("XDG_DOCUMENTS_DIR", saved);
}

// The header names the file and, in its brackets, the day written out.
TEST(DailyLog, TheHeaderNamesTheDay) {
  const QDate day(2026, 12, 16);
  EXPECT_EQ(DailySessionLogHeader("/docs/TARVO 2007, Session Log 16 Dec 2026.txt", day,
                                  QLocale(QLocale::English, QLocale::UnitedKingdom)),
            "TARVO 2007, Session Log 16 Dec 2026.txt ( Wednesday, 16 December 2026 ) ");
}

}  // namespace
}  // namespace tarvo
