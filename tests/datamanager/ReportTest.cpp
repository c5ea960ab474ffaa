// The library report: its track line, its page arithmetic, the lines-per-page answer, the file
// the reports form writes and what it leaves in the track table; today's session log.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "DataManagerHome.h"
#include "console/DailyLog.h"
#include "datamanager/LibraryReport.h"
#include "datamanager/frmPrint.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

// Pads the 14 characters of the title head to column 50, where a track line's date begins. The
// date, HiPos and Bpm heads take 8, 6 and 6 characters and a track line's fields 10, 5 and 5, so
// both reach the duration at column 70.
const QString kHeader = "Artist - Title" + QString(36, ' ') + "Date    HiPos Bpm   Dur";

// The name has 50 columns. 49 characters still leave a blank before the date, while 50 are cut to
// 48 and two dots. Date, HiPos and Bpm are padded to 10, 5 and 5 but not cut: an 11-character date
// pushes the rest of the line to the right. Under a minute the duration has no minute digit, as in
// ":45".
TEST(LibraryReport, TrackLineFields) {
  const QString name49(49, 'a'), name50(50, 'b');
  struct Case {
    QString name, date, hiPos, bpm;
    double seconds;
    QString expected;
  } cases[] = {
      {name49, "1999", "3", "120", 225.0, name49 + " " + "1999      3    120  3:45"},
      {name50, "1999", "3", "120", 185.0, QString(48, 'b') + ".." + "1999      3    120  3:05"},
      {"A - B", "0000", "0", "0", 45.0, "A - B" + QString(45, ' ') + "0000      0    0    :45"},
      // Halves to the even second; fields that fill their width get no blank.
      {"A", "2001-01-011", "123456", "12345", 60.5,
       "A" + QString(49, ' ') + "2001-01-01112345612345" + "1:00"},
      {"A", "1", "2", "3", 61.5, "A" + QString(49, ' ') + "1         2    3    1:02"},
      // A length that was never measured.
      {"A", "1", "2", "3", -1, "A" + QString(49, ' ') + "1         2    3    ?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportTrackLine(c.name, c.date, c.hiPos, c.bpm, c.seconds), c.expected)
        << c.name.toStdString();
}

// 79 is the largest answer kept; 80, zero, negative numbers, text and a cancelled box all give 55.
// Fractions are rounded, halves to even, before the range is checked, so "0.4" becomes 0 and ends
// at 55 too.
TEST(LibraryReport, LinesPerPageAnswers) {
  const std::pair<std::optional<QString>, int> cases[] = {
      {"80", 55},         {"0", 55},  {"-5", 55},   {"abc", 55},  {"", 55},
      {std::nullopt, 55}, {"79", 79}, {"12.5", 12}, {"13.5", 14}, {"0.4", 55},
  };
  for (const auto& [answer, lines] : cases)
    EXPECT_EQ(LinesPerPageFromAnswer(answer), lines) << answer.value_or("<cancel>").toStdString();
}

TEST(LibraryReport, EmptyTableGivesTheHeadAlone) {
  const QDateTime at(QDate(2026, 12, 13), QTime(14, 5, 0));
  // The file count is an argument of its own, not taken from the rows, so the callers must keep
  // the two in step.
  const QStringList lines = ReportLines(ReportKind::SongListing, {}, 55, 0, at);
  const QStringList expected = {
      App::Title() + " (  ) Song Listing.txt",
      Format(at, "General Date") + " : File Count = 0",
      QString(70, '_'),
      "",
      kHeader,
      "",
  };
  EXPECT_EQ(lines, expected);
}

TEST(LibraryReport, PageBreaksAfter52ThenEvery56Lines) {
  QList<ReportRow> rows;
  // A row's first field goes into the report as it is; the columns are laid out beforehand by
  // ReportTrackLine, so a bare "T1" comes out as a bare line.
  for (int i = 1; i <= 120; ++i) rows.append({QString("T%1").arg(i), {}, {}, {}});
  const QStringList lines = ReportLines(ReportKind::SongListing, rows, 55, int(rows.size()),
                                        QDateTime::currentDateTime());
  // The head holds the current time, so its six lines are taken from the result and only what
  // follows is compared.
  QStringList expected = lines.mid(0, 6);
  for (int i = 1; i <= 120; ++i) {
    expected << QString("T%1").arg(i);
    // With 55 lines per page the first break comes after 55 - 3 = 52 lines, as the head uses up
    // part of that page, and the next ones 55 + 1 = 56 lines apart. 120 tracks therefore break at
    // 52 and 108; the next would be at 164.
    if (i == 52 || i == 52 + 56)
      expected << ""
               << "" << QString(38, ' ') + QString("Page %1").arg(i == 52 ? 1 : 2) << kHeader << "";
  }
  EXPECT_EQ(lines, expected);

  // The database report counts its four extra lines per track: at 13 lines per page two tracks
  // fill the first page's 10 lines.
  QList<ReportRow> named;
  for (int i = 1; i <= 14; ++i) named.append({QString("T%1").arg(i), "Band", "Blue", "Rock"});
  const QStringList db = ReportLines(ReportKind::DataBase, named, 13, 14, QDateTime());
  EXPECT_EQ(db[0], App::Title() + " (  ) Data Base Report.txt");
  EXPECT_EQ(db.mid(6, 5),
            (QStringList{"T1", "Artists : Band", "Albums : Blue", "Genres : Rock", ""}));
  // Six head lines and ten track lines end at index 15; the break adds two blanks, the page line
  // at 18, the header and a blank, so T3 stands at 21.
  EXPECT_EQ(db[6 + 2 * 5 + 2], QString(38, ' ') + "Page 1");
  EXPECT_EQ(db[6 + 2 * 5 + 5], "T3");
  // A page break ends in a blank line as well, so it is the size check below that settles the
  // number of breaks.
  EXPECT_EQ(db.last(), "");  // no page line after the last track
  // Breaks after 10 counted lines, then after every 14 (24, 38, 52, 66): 5 over 70 lines.
  EXPECT_EQ(db.size(), 6 + 14 * 5 + 5 * 5);
}

class ReportFormTest : public DataManagerHome {
 protected:
  // Ids start at 1, and the table has to grow before the new id is used as an index. Date,
  // artists, albums and genres are not filled in here.
  int addTrack(const QString& name, const QString& bpm, const QString& hiPos, double seconds) {
    const int id = trackCount() + 1;
    growTrackTable(id);
    gTrackName[size_t(id)] = name;
    gTrackBpm[size_t(id)] = bpm;
    gTrackHiPos[size_t(id)] = hiPos;
    gTrackDuration[size_t(id)] = seconds;
    return id;
  }
  frmPrint& openForm() {
    frmPrint& f = form<frmPrint>();
    return f;
  }
};

TEST_F(ReportFormTest, TheSongListingIsWrittenAndTheTrackTableKeepsItsEntries) {
  addTrack("Band - Song", "?", "?", 225.0);
  const int second = addTrack("Other - Tune", "128", "", 45.0);
  // The "~ALL ARTISTS" entry is left out of the form's list, which shows "Other" alone.
  gTrackArtists[size_t(second)] = "~ALL ARTISTS,Other";
  frmPrint& f = openForm();
  EXPECT_FALSE(f.Command3->isEnabled());  // no session log today
  ScriptedDialogs dialogs;
  // The answers must be in place before the click, because the handler asks for the lines per page
  // and reports the result before it returns.
  dialogs.answerInput(QString("abc"));
  dialogs.answerMsgBox(vbNo, "Would You Like To View The File ?");
  f.Command1_Click();
  EXPECT_EQ(f.LinesPerPage, 55);
  EXPECT_EQ(f.Caption(), "Finished");
  const QString path = ReportsFolder() + "/Song Listing.txt";
  EXPECT_EQ(f.Label2[0]->Caption(), path);
  const QStringList lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 8);
  // An empty date is printed as "0000" and a Bpm of "?" as "0", but a HiPos of "?" stays; only an
  // empty HiPos turns into "0", as the next line shows.
  EXPECT_EQ(lines[6], "Band - Song" + QString(39, ' ') + "0000      ?    0    3:45");
  EXPECT_EQ(lines[7], "Other - Tune" + QString(38, ' ') + "0000      0    128  :45");
  EXPECT_TRUE(readBytes(path).endsWith(":45\r\n"));
  EXPECT_EQ(f.ListView1->ListItems().Count(), 2);
  EXPECT_EQ(f.ListView1->ListItems().Item(2)->SubItems(1), "Other");

  // The report's copies were normalised, not the table the console shows and saves.
  EXPECT_EQ(gTrackBpm[1], "?");
  EXPECT_EQ(gTrackHiPos[2], "");
  EXPECT_EQ(gTrackDate[1], "");
  EXPECT_EQ(gTrackArtists[1], "");
}

TEST_F(ReportFormTest, DeletedTracksAreNeitherListedNorCounted) {
  addTrack("First - Song", "120", "1", 200);
  const int deleted = addTrack("Gone - Song", "90", "2", 100);
  addTrack("Third - Song", "100", "3", 60);
  const int last = addTrack("Last - Song", "110", "4", 61);
  // Blanking keeps the entry's place in the table, so the report has to pass over blank entries in
  // the middle as well as at the end.
  blankTrackEntry(deleted);
  blankTrackEntry(last);  // a blank entry at the end of the table as well
  frmPrint& f = openForm();
  f.Option1->setValue(true);  // the database report: five lines per track
  ScriptedDialogs dialogs;
  dialogs.answerInput(QString("55"));
  dialogs.answerMsgBox(vbNo, "Would You Like To View The File ?");
  f.Command1->click();
  const QStringList lines = ReadLines(ReportsFolder() + "/Data Base Report.txt");
  ASSERT_EQ(lines.size(), 6 + 2 * 5);
  EXPECT_TRUE(lines[1].endsWith(" : File Count = 2")) << lines[1].toStdString();
  EXPECT_TRUE(lines[6].startsWith("First - Song"));
  // Index 11 is the six head lines plus the five lines of the first track, so the blank entry
  // between the two leaves no gap.
  EXPECT_TRUE(lines[11].startsWith("Third - Song"));
  EXPECT_EQ(f.ListView1->ListItems().Count(), 2);
  EXPECT_TRUE(f.ListView1->ListItems().Item(2)->Text().startsWith("Third - Song"));
}

TEST_F(ReportFormTest, AReadOnlyReportIsReplacedAndAnUnwritableFolderKeepsTheOldOne) {
  addTrack("Band - Song", "120", "1", 200);
  const QString folder = ReportsFolder();
  const QString path = folder + "/Data Base Report.txt";
  writeBytes(path, "old report\r\n");
  gFso.SetReadOnly(path, true);
  frmPrint& f = openForm();
  f.Option1->setValue(true);
  {
    ScriptedDialogs dialogs;
    dialogs.answerInput(QString("79"));
    dialogs.answerMsgBox(vbNo, "Has Been Created in...");
    f.Command1_Click();
  }
  EXPECT_EQ(f.LinesPerPage, 79);
  EXPECT_EQ(ReadLines(path).value(7), "Artists : ");
  EXPECT_FALSE(gFso.GetAttributes(path) & faReadOnly);

  // A reports "folder" that is a file: nothing can be written there; the old report is whole.
  addTrack("Two", "1", "1", 1);
  gFso.DeleteFile(path);
  // The folder must be gone before a plain file can take its path.
  QDir(folder).removeRecursively();
  writeBytes(folder, "not a folder");
  ScriptedDialogs dialogs;
  // Cancelling the lines-per-page box does not cancel the report: it goes on with the default and
  // reaches the failing save.
  dialogs.answerInput(std::nullopt);
  dialogs.answerMsgBox(vbOK);
  f.Command1_Click();
  // The failure is the only message; the question about viewing the file is not asked. Its text
  // may be the sentence or a bare error number, so both are accepted.
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  const QString message = dialogs.msgBoxes()[0].prompt;
  EXPECT_TRUE(message.contains(" Was Unable To Save The File to: \n" + folder) ||
              message.toInt() != 0)
      << message.toStdString();
  EXPECT_EQ(f.Caption(), "Creating Your Report...Please wait.");
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(readBytes(folder), "not a folder");
}

TEST_F(ReportFormTest, TodaysSessionLogIsShownWhenItExists) {
  const QString log = DailySessionLogPath(QDate::currentDate());
  EXPECT_TRUE(log.startsWith(ReportsFolder() + "/Sessions/" + App::Title() + ", Session Log "));
  EXPECT_FALSE(QFileInfo(log).fileName().contains('/'));
  // Windows allows no colon in a file name, so the date and title in the name must not bring one
  // in.
  EXPECT_FALSE(QFileInfo(log).fileName().contains(':'));
  frmPrint& f = openForm();
  ASSERT_FALSE(f.Command3->isEnabled());
  {
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, "No Session List Exists !");
    // A disabled button ignores click(), so the handler is called directly to reach its own check
    // for the log.
    f.Command3_Click();
  }
  writeBytes(log, "session\r\n");
  // The button's state is set when the form loads, so the form has to be unloaded and opened again
  // to notice the new log.
  unload(f);
  frmPrint& again = openForm();
  EXPECT_TRUE(again.Command3->isEnabled());
  again.Command3_Click();
  EXPECT_EQ(again.Label2[0]->Caption(), log);
  EXPECT_FALSE(again.isEnabled());  // until the viewer closes
}

}  // namespace
}  // namespace tarvo::test
