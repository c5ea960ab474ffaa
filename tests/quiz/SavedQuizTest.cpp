/*
 * Checks how a finished quiz is saved as a folder of four text files, read back, listed and
 * deleted. Texts, answers and records are parallel lists joined with semicolons, while the
 * settings form one comma-separated line. Tests compare exact bytes, then damage single files to
 * see what is refused and what falls back to the current settings. The rules for new names and the
 * limits on size and element count are covered too. SavedQuizFolder does the disk work under a
 * root inside a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/fso/TextFile.h"
#include "quiz/QuizTrackTable.h"
#include "quiz/SavedQuiz.h"

namespace tarvo {
namespace {

QByteArray readBytes(const QString& path) {
  QFile f(path);
  // The marker makes a file that cannot be opened show up in a failed comparison instead of
  // looking empty.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A finished quiz of three elements: a chain of 2, a snippet and a question.
SavedQuizContent threeElements() {
  // Each list has four entries for three elements, because entry 0 is not an element and element n
  // sits at index n.
  SavedQuizContent c;
  c.texts = QStringList{"",
                        "Play Snippet String (Element 1 Of 3)\r\nWho Were the 2 Artists And "
                        "Tracks Snippets Just Played ?",
                        "Play Snippet (Element 2 Of 3)\r\nWho was the Artist And Track Just "
                        "Played ?",
                        "Question (Element 3 Of 3)\r\n'Café' Was A Top 5 Hit Hit for Which "
                        "Artist/Band ?"};
  // A colon divides the parts of a chain, in the answers as in the records below.
  c.answers = QStringList{"", "(1) A, x:(2) B, y", "C, z", "Déjà"};
  // A snippet record starts with track id, start and end: 3,82,97 plays track 3 from second 82 to
  // 97. A question has just Q.
  c.records = QStringList{"", "1,0,5,1,0:2,5,10,1,0", "3,82,97,1,1", "Q"};
  c.settings = {4, 2, 15, "Whoosh.mp3", "None"};
  return c;
}

// Members are initialised in order of declaration, so dir has to stay ahead of folder, which takes
// its path from it.
class SavedQuizTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString root() const { return dir.filePath("Pop Quizes"); }
  SavedQuizFolder folder{dir.filePath("Pop Quizes")};
  QString file(const QString& quiz, const QString& name) const {
    return root() + "/" + quiz + "/" + name;
  }
};

TEST_F(SavedQuizTest, ExactBytesOfTheFourFilesAndTheRoundTrip) {
  EXPECT_TRUE(folder.ListSavedQuizzes().isEmpty());  // creates the root
  ASSERT_TRUE(QFileInfo(root()).isDir());
  ASSERT_EQ(folder.SaveQuiz("Friday", threeElements()), "");
  EXPECT_EQ(
      readBytes(file("Friday", "Quest.Tz5")),
      QByteArray(";Play Snippet String (Element 1 Of 3)\r\nWho Were the 2 Artists And "
                 "Tracks Snippets Just Played ?;Play Snippet (Element 2 Of 3)\r\nWho was "
                 "the Artist And Track Just Played ?;Question (Element 3 Of 3)\r\n'Caf\xc3\xa9'"
                 " Was A Top 5 Hit Hit for Which Artist/Band ?\r\n"));
  // Accented letters are written as UTF-8, so é becomes the two bytes C3 A9. The file ends with
  // one CRLF that is not part of the last entry.
  EXPECT_EQ(readBytes(file("Friday", "Answ.Tz5")),
            QByteArray(";(1) A, x:(2) B, y;C, z;D\xc3\xa9j\xc3\xa0\r\n"));
  EXPECT_EQ(readBytes(file("Friday", "Snip.Tz5")),
            QByteArray(";1,0,5,1,0:2,5,10,1,0;3,82,97,1,1;Q\r\n"));
  EXPECT_EQ(readBytes(file("Friday", "Qdata.Tz5")), QByteArray("4,2,15,Whoosh.mp3,None\r\n"));
  EXPECT_EQ(folder.ListSavedQuizzes(), QStringList{"Friday"});

  // Loading starts from the default settings 4,5,5,None,None, so the chain quantity, length and
  // mixer checked below can only come from the file.
  const auto loaded = folder.LoadQuiz("Friday", QuizSettings{});
  ASSERT_TRUE(loaded.ok()) << loaded.problem.toStdString();
  const SavedQuizContent expected = threeElements();
  EXPECT_EQ(loaded.content.texts, expected.texts);
  EXPECT_EQ(loaded.content.answers, expected.answers);
  EXPECT_EQ(loaded.content.records, expected.records);
  EXPECT_EQ(loaded.content.settings.positionMode, 4);
  EXPECT_EQ(loaded.content.settings.chainQuantity, 2);
  EXPECT_EQ(loaded.content.settings.snippetLength, 15);
  EXPECT_EQ(loaded.content.settings.mixer, "Whoosh.mp3");
  EXPECT_EQ(loaded.content.settings.intro, "None");
}

TEST_F(SavedQuizTest, SeparatorsInsideEntriesAndNamesCannotShiftTheFields) {
  SavedQuizContent c = threeElements();
  // The semicolon would split this answer in two, so it is saved as a comma. The comma already
  // there is harmless in this file and stays.
  c.answers[2] = "Band; The, Song";
  // In the settings line the comma is the separator, so here it turns into an underscore.
  c.settings.mixer = "Bell, Long.mp3";
  ASSERT_EQ(folder.SaveQuiz("Sep", c), "");
  EXPECT_EQ(readBytes(file("Sep", "Qdata.Tz5")), QByteArray("4,2,15,Bell_ Long.mp3,None\r\n"));
  const auto loaded = folder.LoadQuiz("Sep", QuizSettings{});
  ASSERT_TRUE(loaded.ok());
  // An unreplaced semicolon would have added an entry and moved the third answer away from its
  // question.
  EXPECT_EQ(loaded.content.elementCount(), 3);
  EXPECT_EQ(loaded.content.answers[2], "Band, The, Song");
  EXPECT_EQ(loaded.content.answers[3], "Déjà");
}

TEST_F(SavedQuizTest, WindowsFilesAndLfEndingsAreRead) {
  // writeBytes does not create folders, so the quiz folder has to be made first.
  QDir().mkpath(root() + "/Old");
  // A lone E9 byte is not valid UTF-8, so the reader has to fall back to the Windows encoding to
  // get é. The files here end in LF, CRLF and no line end at all.
  writeBytes(file("Old", "Quest.Tz5"), ";Caf\xe9 question\n");
  writeBytes(file("Old", "Answ.Tz5"), ";D\xe9j\xe0\r\n");
  writeBytes(file("Old", "Snip.Tz5"), ";Q");
  writeBytes(file("Old", "Qdata.Tz5"), "1,3,10,None,Intro.mp3\r\n");
  const auto loaded = folder.LoadQuiz("Old", QuizSettings{});
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.content.texts, (QStringList{"", "Café question"}));
  EXPECT_EQ(loaded.content.answers, (QStringList{"", "Déjà"}));
  EXPECT_EQ(loaded.content.records, (QStringList{"", "Q"}));
  EXPECT_EQ(loaded.content.settings.intro, "Intro.mp3");
}

TEST_F(SavedQuizTest, DamagedInputsLeaveTheQuizOrLoadSafely) {
  // These values are valid but differ from those threeElements() saves, so a kept setting can be
  // told from a loaded one.
  const QuizSettings current{2, 7, 9, "Cur.mp3", "CurIntro.mp3"};
  struct Damage {
    const char* what;
    const char* file;  // the file changed ("" for none)
    QByteArray bytes;  // its new content; "<delete>" removes it
    bool loads;
  };
  const Damage cases[] = {
      {"Qdata missing", "Qdata.Tz5", "<delete>", false},
      {"Quest missing", "Quest.Tz5", "<delete>", false},
      {"Answ missing", "Answ.Tz5", "<delete>", false},
      {"Snip missing", "Snip.Tz5", "<delete>", false},
      {"Quest empty", "Quest.Tz5", "", false},
      {"Qdata empty", "Qdata.Tz5", "", false},
      {"Snip binary", "Snip.Tz5", QByteArray("\x00\x01\x02\xff", 4), false},
      {"Qdata one field", "Qdata.Tz5", "4\r\n", true},
      {"Qdata six fields", "Qdata.Tz5", "4,2,15,a,b,c\r\n", true},
      {"mode 9", "Qdata.Tz5", "9,2,15,Whoosh.mp3,None\r\n", true},
      {"up-down 99", "Qdata.Tz5", "4,99,99,Whoosh.mp3,None\r\n", true},
      {"up-down text", "Qdata.Tz5", "4,x,,Whoosh.mp3,None\r\n", true},
      {"ids", "Snip.Tz5", ";0,0,5,1,0:-1,0,5,1,0;99999,1,2,1,1;abc,1,2,1,1\r\n", true},
      {"span 50..40", "Snip.Tz5", ";1,50,40,1,1\r\n", true},
      {"fewer answers", "Answ.Tz5", ";only one\r\n", true},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Each case gets its own folder, named after it with underscores; the checks after the loop
    // load some of them again by that name.
    const QString name = QString::fromLatin1(d.what).replace(' ', '_');
    // A complete quiz is saved first, so that exactly one file is wrong in each case.
    ASSERT_EQ(folder.SaveQuiz(name, threeElements()), "");
    if (d.bytes == "<delete>")
      QFile::remove(file(name, d.file));
    else
      writeBytes(file(name, d.file), d.bytes);
    const auto loaded = folder.LoadQuiz(name, current);
    EXPECT_EQ(loaded.ok(), d.loads);
    if (!d.loads) {
      // The problem text names the file that stopped the loading.
      EXPECT_EQ(loaded.problem, "Saved Quiz " + name + " Cannot Be Loaded: " + d.file);
      continue;
    }
    const SavedQuizContent& c = loaded.content;
    // A quiz that loads must have lists of equal length, since one element number indexes all
    // three.
    EXPECT_EQ(c.texts.size(), c.answers.size());
    EXPECT_EQ(c.texts.size(), c.records.size());
    const QuizSettings& s = c.settings;
    // Whatever the file said, the settings that come back are within their ranges.
    EXPECT_TRUE(s.positionMode >= 1 && s.positionMode <= 4);
    EXPECT_TRUE(s.chainQuantity >= kChainQuantityMin && s.chainQuantity <= kChainQuantityMax);
    EXPECT_TRUE(s.snippetLength >= kSnippetLengthMin && s.snippetLength <= kSnippetLengthMax);
  }
  // Field by field: what is bad keeps the current value, the rest is taken.
  const auto mode9 = folder.LoadQuiz("mode_9", current).content.settings;
  EXPECT_EQ(mode9.positionMode, 2);
  EXPECT_EQ(mode9.chainQuantity, 2);
  // Both 99s are refused in favour of the current 7 and 9; the valid mode 4 in the same line still
  // counts.
  const auto upDown = folder.LoadQuiz("up-down_99", current).content.settings;
  EXPECT_EQ(upDown.chainQuantity, 7);
  EXPECT_EQ(upDown.snippetLength, 9);
  EXPECT_EQ(upDown.positionMode, 4);
  // A line with a single field is not used at all: even its valid mode 4 is ignored and the
  // current 2 remains.
  const auto oneField = folder.LoadQuiz("Qdata_one_field", current).content.settings;
  EXPECT_EQ(oneField.mixer, "Cur.mp3");
  EXPECT_EQ(oneField.positionMode, 2);
  // Missing answers are filled up to the number of texts, four entries here, instead of refusing
  // the quiz.
  EXPECT_EQ(folder.LoadQuiz("fewer_answers", current).content.answers,
            (QStringList{"", "only one", "", ""}));
}

TEST_F(SavedQuizTest, OversizedAndLargeQuizzes) {
  // 5,000 elements load.
  SavedQuizContent big;
  for (int i = 1; i <= 5000; ++i) {
    big.texts << QString("Question (Element %1 Of 5000)\r\nq").arg(i);
    big.answers << "a";
    big.records << "Q";
  }
  ASSERT_EQ(folder.SaveQuiz("Big", big), "");
  const auto loaded = folder.LoadQuiz("Big", QuizSettings{});
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.content.elementCount(), 5000);
  // More elements than a quiz can have: refused on its element texts.
  SavedQuizContent tooMany;
  // One element above the limit. Saving does not check the count; loading does.
  for (int i = 1; i <= kMaxQuizElements + 1; ++i) {
    tooMany.texts << "q";
    tooMany.answers << "a";
    tooMany.records << "Q";
  }
  ASSERT_EQ(folder.SaveQuiz("TooMany", tooMany), "");
  EXPECT_EQ(folder.LoadQuiz("TooMany", QuizSettings{}).problem,
            "Saved Quiz TooMany Cannot Be Loaded: Quest.Tz5 holds more than 10000 elements");
  // A file over 16 MiB is refused without being read whole.
  ASSERT_EQ(folder.SaveQuiz("Huge", threeElements()), "");
  {
    // Opening for writing empties the file, and resize then extends it to one byte over the limit
    // without the test having to write that much data.
    QFile f(file("Huge", "Answ.Tz5"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kSavedQuizFileLimit + 1));
  }
  EXPECT_EQ(folder.LoadQuiz("Huge", QuizSettings{}).problem,
            "Saved Quiz Huge Cannot Be Loaded: Answ.Tz5");
}

TEST_F(SavedQuizTest, NameRules) {
  // Called for its side effect of creating the root folder.
  folder.ListSavedQuizzes();
  ASSERT_EQ(folder.SaveQuiz("Friday", threeElements()), "");
  const QStringList listed{"Friday"};
  // CheckNewName returns the cleaned name together with a problem text. Twenty characters are the
  // most that is accepted, and the comparison with listed names ignores letter case.
  const struct {
    const char* typed;
    const char* name;
    const char* problem;
  } cases[] = {
      {"", "", "Please Enter A Name To Save this Quiz As !"},
      {"12345678901234567890", "12345678901234567890", ""},
      {"123456789012345678901", "",
       "Quiz Names can't be longer than 20 characters, Please rename !"},
      {"My:Quiz", "My_Quiz", ""},
      {"..", "__", ""},  // cleaning turns dots only into underscores
      {".hidden", ".hidden", "Names Beginning With ( . ) Not Allowed !"},
      {"   ", "", "Empty Names Not Allowed !"},
      {"friday", "friday", "Name: friday Already Exists, Please Choose Another Name !"},
      {"Friday", "Friday", "Name: Friday Already Exists, Please Choose Another Name !"},
  };
  for (const auto& c : cases) {
    const auto check = folder.CheckNewName(c.typed, listed);
    EXPECT_EQ(check.name, c.name) << c.typed;
    EXPECT_EQ(check.problem, c.problem) << c.typed;
  }
  // A folder made since the list was filled counts too, in any letter case.
  QDir().mkpath(root() + "/Late");
  // The list passed in holds only Friday, so the clash with Late has to be found on disk.
  EXPECT_FALSE(folder.CheckNewName("LATE", listed).problem.isEmpty());
}

TEST_F(SavedQuizTest, SaveRefusesAnExistingFolderAndDeleteActsOnDirectChildrenOnly) {
  ASSERT_EQ(folder.SaveQuiz("Friday", threeElements()), "");
  EXPECT_NE(folder.SaveQuiz("Friday", threeElements()), "");
  // Refused even where the file system would allow both spellings side by side.
  EXPECT_NE(folder.SaveQuiz("FRIDAY", threeElements()), "");
  // The refused saves must not have touched the files of the first one.
  EXPECT_EQ(readBytes(file("Friday", "Qdata.Tz5")), QByteArray("4,2,15,Whoosh.mp3,None\r\n"));
  // Names that are not a plain child of the root could reach the root itself or folders outside
  // it, so both saving and deleting have to refuse them.
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
    EXPECT_NE(folder.SaveQuiz(bad, threeElements()), "") << bad;
    EXPECT_NE(folder.DeleteSavedQuiz(bad), "") << bad;
  }
  EXPECT_TRUE(QFileInfo(root()).isDir());
  // A read-only file inside goes with the folder.
  QFile::setPermissions(file("Friday", "Snip.Tz5"), QFileDevice::ReadOwner);
  EXPECT_EQ(folder.DeleteSavedQuiz("Friday"), "");
  EXPECT_FALSE(QFileInfo::exists(root() + "/Friday"));
  // A link to a folder elsewhere is removed as a link; its target stays.
  QDir().mkpath(dir.filePath("elsewhere"));
  writeBytes(dir.filePath("elsewhere/keep.txt"), "keep");
  // Following the link while deleting would empty the folder it points to.
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), root() + "/Linked"));
  EXPECT_EQ(folder.DeleteSavedQuiz("Linked"), "");
  // isSymLink looks at the entry itself, whereas exists would follow the link to its target.
  EXPECT_FALSE(QFileInfo(root() + "/Linked").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("elsewhere/keep.txt")));
}

TEST_F(SavedQuizTest, SaveFailuresAreReportedAndLeaveNothingNew) {
  folder.ListSavedQuizzes();
  // A folder of the name exists already (not listed): refused, left as it was.
  QDir().mkpath(root() + "/Half/Snip.Tz5");
  EXPECT_NE(folder.SaveQuiz("Half", threeElements()), "");
  EXPECT_TRUE(QFileInfo(root() + "/Half/Snip.Tz5").isDir());
  EXPECT_FALSE(QFileInfo::exists(root() + "/Half/Quest.Tz5"));
  // A root that is a file: nothing can be made under it.
  writeBytes(dir.filePath("plain"), "x");
  // The root path names an ordinary file, so no quiz folder can be created below it, and its
  // content has to survive the attempt.
  SavedQuizFolder onFile(dir.filePath("plain"));
  EXPECT_NE(onFile.SaveQuiz("Any", threeElements()), "");
  EXPECT_EQ(readBytes(dir.filePath("plain")), QByteArray("x"));
}

// Parsing yields optional fields, and appliedTo lays those present over a given set of settings;
// this is how a bad field keeps its current value.
TEST(QuizSettingsText, FormatAndParse) {
  EXPECT_EQ(FormatQuizSettings(QuizSettings{}), "4,5,5,None,None");
  const QuizSettings s = ParseQuizSettings("1,10,20,Mix.mp3,Intro.mp3").appliedTo({});
  EXPECT_EQ(FormatQuizSettings(s), "1,10,20,Mix.mp3,Intro.mp3");
  EXPECT_FALSE(ParseQuizSettings("None").mixer);  // the default value of the setting
  // Mode 0, quantity 0 and length 4 are below their ranges and stay unset one by one, while the
  // mixer name in the same line is still taken.
  const auto partial = ParseQuizSettings("0,0,4,a,b");
  EXPECT_FALSE(partial.positionMode);
  EXPECT_FALSE(partial.chainQuantity);
  EXPECT_FALSE(partial.snippetLength);
  EXPECT_EQ(partial.mixer, "a");
}

}  // namespace
}  // namespace tarvo
