#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <array>

#include "app/FsystemControl.h"
#include "app/Mp3TagRead.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class FsystemControlTest : public ::testing::Test {
 protected:
  QString at(const QString& rel) const { return QString::fromStdString(tmp_.path()) + "/" + rel; }
  void makeFile(const QString& rel, qsizetype size) {
    QFile f(at(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }

  test::TempDir tmp_;
  test::ScriptedDialogs dialogs_;  // any message box not queued fails the test
};

TEST_F(FsystemControlTest, DjCheckFile) {
  makeFile("short.wav", 10239);
  makeFile("exact.wav", 10240);
  makeFile("lower.mp3", 10);
  makeFile("UPPER.MP3", 10);
  makeFile("notes.txt", 20000);
  makeFile("noext", 20000);
  struct Case {
    const char* name;
    bool usable;
  } cases[] = {{"short.wav", false}, {"exact.wav", true},   {"lower.mp3", true},
               {"UPPER.MP3", true},  {"upper.mp3", true},   {"notes.txt", false},
               {"noext", false},     {"missing.mp3", false}};
  for (const auto& c : cases) EXPECT_EQ(DjCheckFile(at(c.name)), c.usable) << c.name;
  QDir().mkdir(at("folder.mp3"));
  EXPECT_FALSE(DjCheckFile(at("folder.mp3")));
  // A FIFO under a music file's name is none: an open of it would wait for a writer.
  ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.mp3")).constData(), 0644), 0);
  EXPECT_FALSE(DjCheckFile(at("pipe.mp3")));
}

TEST_F(FsystemControlTest, ExistingAndValidFilePaths) {
  makeFile("abc.mp3", 1);
  makeFile(".hidden.mp3", 1);
  makeFile("ab", 1);
  EXPECT_TRUE(IsExistingFile(at("abc.mp3")));
  EXPECT_TRUE(IsExistingFile(at("ABC.mp3")));
  EXPECT_TRUE(IsExistingFile(at("*.MP3")));
  EXPECT_TRUE(IsExistingFile(at("a?c.mp3")));
  EXPECT_FALSE(IsExistingFile(at("x*.mp3")));
  EXPECT_FALSE(IsExistingFile(at(".hidden.mp3")));
  EXPECT_FALSE(IsExistingFile(at("missing.mp3")));
  EXPECT_FALSE(IsExistingFile(""));

  EXPECT_TRUE(IsValidFilePath(at("abc.mp3")));
  EXPECT_FALSE(IsValidFilePath(at("ab")));  // a name of two characters
  EXPECT_FALSE(IsValidFilePath(at("missing.mp3")));
  const QString saved = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(tmp_.path()));
  EXPECT_TRUE(IsExistingFile("abc.mp3"));
  EXPECT_FALSE(IsValidFilePath("abc.mp3"));  // no folder part
  QDir::setCurrent(saved);
}

TEST_F(FsystemControlTest, KillFileNeverReports) {
  makeFile("a.mp3", 1);
  KillFile(at("a.mp3"));
  EXPECT_FALSE(QFile::exists(at("a.mp3")));
  KillFile(at("a.mp3"));  // missing: silent
  KillFile("");
  makeFile("locked.mp3", 1);
  gFso.SetReadOnly(at("locked.mp3"), true);
  KillFile(at("locked.mp3"));
  EXPECT_TRUE(QFile::exists(at("locked.mp3")));  // a read-only file stays
  EXPECT_TRUE(dialogs_.msgBoxes().isEmpty());
}

// Answers every message box with OK and records it; for checks where the free space of a shared
// disk may move between two readings.
class RecordingDriver : public DialogDriver {
 public:
  RecordingDriver() : previous_(&dialogDriver()) { setDialogDriver(this); }
  ~RecordingDriver() override { setDialogDriver(previous_); }
  int msgBox(const MsgBoxRequest& r) override {
    boxes.append(r);
    return vbOK;
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
  QList<MsgBoxRequest> boxes;

 private:
  DialogDriver* previous_;
};

TEST_F(FsystemControlTest, FDSpaceComparesWithTheDrivesFreeSpace) {
  const QString drive = gFso.GetDriveName(at(""));
  // Exactly the free space is enough, one byte more is not. The disk is shared, and other
  // programs' files come and go while the call reads it, so the drive reports a room of its own.
  const qint64 room = 7'654'321;
  SetFreeSpaceReported(room);
  struct Restore {
    ~Restore() { SetFreeSpaceReported(-1); }
  } restore;
  for (qint64 extra : {0, 1}) {
    SCOPED_TRACE(extra);
    RecordingDriver driver;
    EXPECT_EQ(FDSpace(double(room + extra), at("new/file.mp3")), extra == 0);  // not there yet
    ASSERT_EQ(driver.boxes.size(), extra == 0 ? 0 : 1);
    if (extra) {
      EXPECT_EQ(driver.boxes[0].prompt,
                " Cannot Continue...Not Enough Free Disc Space on Drive " + drive);
      EXPECT_EQ(driver.boxes[0].title, "Free Disc Space : " + QString::number(room));
      EXPECT_EQ(driver.boxes[0].buttons, vbCritical + vbOKOnly);
    }
  }
  SetFreeSpaceReported(-1);
  EXPECT_TRUE(FDSpace(0, at("")));
  EXPECT_TRUE(FDSpace(1024, "relative/path/x.mp3"));  // the current folder's drive
}

TEST_F(FsystemControlTest, CleanName) {
  EXPECT_EQ(CleanName(" a/b:c#d "), "a_b_c_d");
  EXPECT_EQ(CleanName("#1 hit"), "_1 hit");
  EXPECT_EQ(CleanName("   "), "");
  EXPECT_EQ(CleanName(""), "");
  EXPECT_EQ(CleanName("\"*,/:<>?\\|#"), "___________");
  // Only blanks are trimmed; control characters become "_" wherever they stand, so a line break
  // in a tag can never split a line of a text file.
  EXPECT_EQ(CleanName("\tno tab"), "_no tab");
  EXPECT_EQ(CleanName(QString("Best\r\nOf") + QChar(0) + QChar(31)), "Best__Of__");
  // The other control characters too: delete and the C1 block (128..159) a tag decoded as
  // Latin-1 brings.
  EXPECT_EQ(
      CleanName(QString("Rock") + QChar(0x85) + "Roll" + QChar(0x7F) + QChar(0x80) + QChar(0x9F)),
      "Rock_Roll___");
  // Names of dots only would name the folder itself or its parent.
  EXPECT_EQ(CleanName(" . "), "_");
  EXPECT_EQ(CleanName(".."), "__");
  EXPECT_EQ(CleanName("..."), "___");
  EXPECT_EQ(CleanName("Mr. X ..."), "Mr. X ...");
  EXPECT_EQ(CleanName(".38 Special"), ".38 Special");
}

// Format characters draw nothing or turn the text after them around: a name made from outside
// text leaves each of them out (the first plane's and those written as surrogate pairs alike),
// and keeps every other character.
TEST_F(FsystemControlTest, FormatCharactersAreLeftOutOfNamesMadeFromOutsideText) {
  const struct {
    const char* why;
    QString text;
    const char* cleaned;  // by CleanName
  } cases[] = {
      {"right-to-left override", QString::fromUtf8("Album\u202E3pm.exe"), "Album3pm.exe"},
      {"direction marks and embeddings",
       QString::fromUtf8("\u200Ea\u200Fb\u061Cc\u202Ad\u202Be\u202Cf\u202Dg"), "abcdefg"},
      {"direction isolates", QString::fromUtf8("\u2066a\u2067b\u2068c\u2069"), "abc"},
      {"zero-width characters", QString::fromUtf8("Z\u200Bero\u200C\u200DWidth\u2060"),
       "ZeroWidth"},
      {"byte-order mark", QString::fromUtf8("\uFEFFSong"), "Song"},
      {"soft hyphen", QString::fromUtf8("Beet\u00ADhoven"), "Beethoven"},
      {"above the first plane", QString::fromUcs4(U"Flag\U000E0067\U000E0001 \U0001D173Beam"),
       "Flag Beam"},
      {"blanks behind them are trimmed", QString::fromUtf8("\u202E Song \u200B"), "Song"},
      {"nothing else", QString::fromUtf8("\u200B\u202E"), ""},
      {"dots left alone name no folder", QString::fromUtf8(".\u200B."), "__"},
      {"beside control characters", QString::fromUtf8("A\u202E\tB"), "A_B"},
      {"other characters stay", QString::fromUcs4(U"Guns \u2019n\u2019 Roses \U0001F3B5 \u00E9"),
       "Guns \u2019n\u2019 Roses \U0001F3B5 \u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CleanName(c.text), QString::fromUtf8(c.cleaned));
  }
  // The tag readers' form of the same cleaning: control characters blanked, format characters
  // left out.
  EXPECT_EQ(CleanHiddenCharacters(QString::fromUtf8("Best\u202E\tOf\u00AD"), u' '), "Best Of");
}

TEST_F(FsystemControlTest, ValidateNameReportsTheFirstRefusedCharacterInListOrder) {
  dialogs_.answerMsgBox(vbOK);
  EXPECT_FALSE(ValidateName("what?is \"this\""));
  EXPECT_EQ(dialogs_.msgBoxes().last().prompt, "Character ( \" ) Not Allowed in Names !");
  EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbExclamation + vbOKOnly);
  EXPECT_EQ(dialogs_.msgBoxes().last().title, kAppTitle);

  for (const char* refused : {"*", ",", "/", ":", "<", ">", "?", "\\", "|"}) {
    dialogs_.answerMsgBox(vbOK, QString("Character ( %1 ) Not Allowed in Names !").arg(refused));
    EXPECT_FALSE(ValidateName(QString("a%1b").arg(refused))) << refused;
  }
  // Names that would name no entry or escape the folder.
  dialogs_.answerMsgBox(vbOK, "Empty Names Not Allowed !");
  EXPECT_FALSE(ValidateName("    "));
  dialogs_.answerMsgBox(vbOK, "Name ( . ) Not Allowed !");
  EXPECT_FALSE(ValidateName(" . "));
  dialogs_.answerMsgBox(vbOK, "Name ( .. ) Not Allowed !");
  EXPECT_FALSE(ValidateName(".."));

  const int shown = dialogs_.msgBoxes().size();
  EXPECT_TRUE(ValidateName(" Best Of #1 ... "));
  EXPECT_TRUE(ValidateName("..."));
  EXPECT_EQ(dialogs_.msgBoxes().size(), shown);
}

TEST_F(FsystemControlTest, ValidateFileNameAddsWhatAFileNameCannotHold) {
  const char* const kFormat =
      "Invisible Format Characters ( Direction Marks, Zero-Width Characters ) Not Allowed in "
      "Names !";
  const struct {
    QString name;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"New Song.mp3", nullptr},
      {"  Spaced  ", nullptr},
      {"a/b", "Character ( / ) Not Allowed in Names !"},
      {"..", "Name ( .. ) Not Allowed !"},
      {".hidden.mp3", "Names Beginning With ( . ) Not Allowed !"},
      {" .mp3", "Names Beginning With ( . ) Not Allowed !"},
      {"back\\slash", "Character ( \\ ) Not Allowed in Names !"},
      {"tab\there", "Control Characters Not Allowed in Names !"},
      {QString("line") + QChar(10) + "break", "Control Characters Not Allowed in Names !"},
      {QString("del") + QChar(127), "Control Characters Not Allowed in Names !"},
      {QString("Guns ") + QChar(0x92) + "n Roses", "Control Characters Not Allowed in Names !"},
      {QString("next line") + QChar(0x85), "Control Characters Not Allowed in Names !"},
      {QString("Guns ") + QChar(0x2019) + "n Roses", nullptr},
      {QString("Album") + QChar(0x202E) + "3pm.mp3", kFormat},
      {QString(QChar(0xFEFF)) + "Song", kFormat},
      {QString("Zero") + QChar(0x200B) + "Width", kFormat},
      {QString("Beet") + QChar(0xAD) + "hoven", kFormat},
      {QString::fromUcs4(U"Flag\U000E0067"), kFormat},
      {QString(255, QChar('a')), nullptr},
      {QString(256, QChar('a')), "Name Too Long ( Limit 255 Bytes ) !"},
      {QString(128, QChar(0xE9)), "Name Too Long ( Limit 255 Bytes ) !"},  // 2 bytes each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.left(20).toStdString());
    EXPECT_EQ(FileNameProblem(c.name), c.message ? QString::fromLatin1(c.message) : QString());
    if (c.message) dialogs_.answerMsgBox(vbOK, QString::fromLatin1(c.message));
    EXPECT_EQ(ValidateFileName(c.name), c.message == nullptr);
  }
}

TEST_F(FsystemControlTest, ValidateDate) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"2005-Dec", true},   {"1999-xyz", true},  {"2005/Dec", false}, {"05-Dec", false},
               {"2005-Dece", false}, {"20a5-Dec", false}, {"", false}};
  for (const auto& c : cases) {
    if (!c.valid)
      dialogs_.answerMsgBox(vbOK, "Dates Must Be Entered in the form YYYY-mmm (Eg: 2005-Dec)");
    EXPECT_EQ(ValidateDate(c.text), c.valid) << c.text;
  }
}

TEST_F(FsystemControlTest, Gfade) {
  struct Case {
    int speed, kind, seconds;
  } cases[] = {{25, 2, 4}, {25, 3, 9}, {0, 2, 0}, {100, 2, 18}, {100, 3, 37}, {100, 7, 37}};
  for (const auto& c : cases)
    EXPECT_EQ(Gfade(c.speed, c.kind), c.seconds) << c.speed << "/" << c.kind;
}

// Rows 1..n from (time, track, code) triples; every other cell names its row so that moves show.
EventRows rows(std::initializer_list<std::array<const char*, 3>> events) {
  EventRows r(1, std::vector<QString>(10, "row0"));
  int n = 0;
  for (const auto& e : events) {
    ++n;
    std::vector<QString> row(10);
    for (int c = 0; c < 10; ++c) row[c] = QString("r%1c%2").arg(n).arg(c);
    row[0] = "col0";
    row[2] = e[0];
    row[3] = e[1];
    row[7] = e[2];
    r.push_back(row);
  }
  return r;
}

QStringList column(const EventRows& r, int c) {
  QStringList out;
  for (size_t i = 1; i < r.size(); ++i) out << r[i][c];
  return out;
}

TEST_F(FsystemControlTest, SortOrdersByTimeThenRebases) {
  EventRows r = rows({{"00:00:10", "1", "1"}, {"00:00:05", "2", "1"}, {"00:00:07", "3", "1"}});
  Sort(r);
  EXPECT_EQ(column(r, 2), (QStringList{"00:00:00", "00:00:02", "00:00:05"}));
  EXPECT_EQ(column(r, 3), (QStringList{"2", "3", "1"}));
  EXPECT_EQ(column(r, 9), (QStringList{"r2c9", "r3c9", "r1c9"}));  // whole rows moved
  EXPECT_EQ(r[0], std::vector<QString>(10, "row0"));
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i][0], "col0");
}

TEST_F(FsystemControlTest, SortReadsTimesAsSecondsNotText) {
  // As text "10:00:00" < "9:00:00" and "100:00:00" < "24:00:05"; as times they are the other way.
  EventRows r = rows({{"10:00:00", "1", "1"},
                      {"9:00:00", "2", "1"},
                      {"100:00:00", "3", "1"},
                      {"24:00:05", "4", "1"},
                      {"9:30:00 AM", "5", "1"}});
  Sort(r);
  EXPECT_EQ(column(r, 3), (QStringList{"2", "5", "1", "4", "3"}));
  EXPECT_EQ(column(r, 2),
            (QStringList{"00:00:00", "00:30:00", "01:00:00", "15:00:05", "91:00:00"}));
}

TEST_F(FsystemControlTest, SortKeepsTheRecordedOrderOfOneTrackWithinASecond) {
  // One second holds a fade end (11), a start (3) and the editor's repeat element of track 4, and
  // a load of track 5 between them. Track 4's rows take their places in element-number order
  // ("Repeat" last; as text "11" came before "3"); track 5 keeps its place.
  EventRows r = rows({{"00:01:00", "4", "21"},
                      {"00:01:00", "4", "11"},
                      {"00:01:00", "5", "1"},
                      {"00:01:00", "4", "3"},
                      {"00:00:30", "7", "9"}});
  const char* numbers[] = {"Repeat", "12", "13", "3", "2"};
  for (int i = 0; i < 5; ++i) r[static_cast<size_t>(i + 1)][1] = numbers[i];
  Sort(r);
  EXPECT_EQ(column(r, 1), (QStringList{"2", "3", "12", "13", "Repeat"}));
  EXPECT_EQ(column(r, 3), (QStringList{"7", "4", "4", "5", "4"}));
  EXPECT_EQ(column(r, 7), (QStringList{"9", "3", "11", "1", "21"}));
  EXPECT_EQ(column(r, 9), (QStringList{"r5c9", "r4c9", "r2c9", "r3c9", "r1c9"}));
}

TEST_F(FsystemControlTest, SortRefusesATimeThatDoesNotRead) {
  EventRows r = rows({{"00:00:09", "1", "1"}, {"25:61:00", "2", "1"}});
  dialogs_.answerMsgBox(vbOK, "Type mismatch");
  Sort(r);
  EXPECT_EQ(column(r, 2), (QStringList{"00:00:09", "25:61:00"}));
}

TEST_F(FsystemControlTest, ResetTWritesTwentyFourHourTimeWhateverTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  EventRows r = rows({{"1:05:00 PM", "1", "1"}, {"13:20:30", "2", "1"}});
  resetT(r);
  QLocale::setDefault(saved);
  EXPECT_EQ(column(r, 2), (QStringList{"00:00:00", "00:15:30"}));

  EventRows zero = rows({{"00:00:00", "1", "1"}, {"9:00:00", "2", "1"}});
  resetT(zero);  // already starts at zero: nothing changes
  EXPECT_EQ(column(zero, 2), (QStringList{"00:00:00", "9:00:00"}));

  // Past a day the hours go on: nothing wraps at 24.
  EventRows day = rows({{"00:00:10", "1", "1"}, {"30:00:15", "2", "1"}});
  resetT(day);
  EXPECT_EQ(column(day, 2), (QStringList{"00:00:00", "30:00:05"}));

  EventRows empty;
  resetT(empty);
  Sort(empty);
}

TEST_F(FsystemControlTest, ResetTReportsABadTimeAndChangesNothing) {
  EventRows r = rows({{"00:00:05", "1", "1"}, {"later", "2", "1"}});
  const QString programFolder = gAppFolder;
  gAppFolder = at(QString());  // the error log goes beside the test's files
  dialogs_.answerMsgBox(vbOK, "Type mismatch");
  resetT(r);
  // The box says what went wrong; the error log keeps where, with the row.
  EXPECT_EQ(dialogs_.prompts().last(), "Type mismatch");
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(ReadTextFile(ErrorLogPath()).contains("in resetT 2 : Type mismatch"));
  gAppFolder = programFolder;
  EXPECT_EQ(column(r, 2), (QStringList{"00:00:05", "later"}));

  EventRows shortRow = rows({{"00:00:05", "1", "1"}, {"00:00:01", "2", "1"}});
  shortRow[2].resize(5);
  dialogs_.answerMsgBox(vbOK, "Subscript out of range");
  Sort(shortRow);
}

TEST_F(FsystemControlTest, LookupTables) {
  EXPECT_EQ(GetGenreName(0), "Blues");
  EXPECT_EQ(GetGenreName(7), "Hip - Hop");
  EXPECT_EQ(GetGenreName(67), "Psychadelic");
  EXPECT_EQ(GetGenreName(124), "Euro - House");
  EXPECT_EQ(GetGenreName(125), "Euro - Pop");
  EXPECT_EQ(GetGenreName(131), "Saxophone Rif");
  EXPECT_EQ(GetGenreName(132), "Unknown");
  EXPECT_EQ(GetGenreName(-1), "Unknown");
  EXPECT_EQ(GetVbrQualityName(0), "Highest");
  EXPECT_EQ(GetVbrQualityName(4), "Standard-Medium");
  EXPECT_EQ(GetVbrQualityName(9), "Lowest");
  EXPECT_EQ(GetVbrQualityName(10), "");
  EXPECT_EQ(GetVbrQualityName(-1), "");
}

}  // namespace
}  // namespace tarvo
