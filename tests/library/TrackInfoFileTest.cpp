/*
 * Exercises the thirteen-line track information text file: what creation and repair put on disk,
 * what the readers accept, refuse or default, and what the line rewrites leave alone. Most tests
 * shape their bytes with windowsFile, store them in a temporary folder through writeBytes, run a
 * reader or writer on them, and compare the parsed fields or the raw bytes. TrackInfoFile::read
 * takes the whole file while TrackInfoFolder::readFixedLines takes the first thirteen lines, and
 * several tests hold both to the same answer. The default locale, the track table and the process
 * file size limit are shared state, so the tests that change them put them back or clear them.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <csignal>

#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Day and month differ and both have one digit, so the expected text 05/03/2024 shows the order (5
// March, day first) as well as the zero padding.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Opened without QIODevice::Text, so line ends come back exactly as stored. A file that cannot be
// opened gives the same empty array as an empty file; compare with non-empty bytes, or check
// existence separately.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// ASSERT_ macros return from the function they stand in, which is why this returns void. They end
// only this helper: a failure here is recorded, but the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A complete file as Windows wrote it: CR LF, with two comment lines.
QByteArray windowsFile(const QByteArray& artists = "~ALL ARTISTS,Someone",
                       const QByteArray& duration = "215.5") {
  // By line number: 1 to 3 the lists, 4 the release date, 5 tempo, 6 chart position, 7 the mix
  // codes, 8 positions, 9 speeds, 10 and 11 the styles, 12 gain, 13 duration, then three comments
  // with an empty one in the middle. Tests cut or replace at "215.5", "first comment" and
  // "\r\n1,3\r\n", so each of these must stay unique in the default text.
  return "~ALL CATEGORIES,Pop\r\n" + artists +
         "\r\n~ALL ALBUMS\r\n1999-Mar\r\n120\r\n4\r\n1,3\r\n5\r\n30,20\r\n1\r\n0\r\n-3.2,1.5\r\n" +
         duration + "\r\nfirst comment\r\n\r\nlast comment\r\n";
}

// GoogleTest builds a new fixture object for each test, so each one has its own dir_ and may reuse
// names such as t.tvf or a.tvf.
class TrackInfoFileTest : public ::testing::Test {
 protected:
  // Only joins the text; nothing is created on disk, so a test can also use it to name a file that
  // must not exist.
  QString path(const QString& name) const {
    return QString::fromStdString(dir_.path()) + u'/' + name;
  }
  QString folder() const { return QString::fromStdString(dir_.path()); }
  test::TempDir dir_;
};

// ---------------------------------------------------------------------------------------------
// A freshly created file
// ---------------------------------------------------------------------------------------------

struct ArtistCase {
  // Both texts are pointers to string literals, which live as long as the program, so copying a
  // case is harmless. The name is decoded as UTF-8 by the test.
  const char* trackName;
  const char* line2;
};

// Adds only the parameter interface, since TrackInfoFileTest already brings the ::testing::Test
// base; TestWithParam would bring a second one.
class ArtistGuessTest : public TrackInfoFileTest,
                        public ::testing::WithParamInterface<ArtistCase> {};

TEST_P(ArtistGuessTest, NewFileGuessesArtistFromTextBeforeFirstDash) {
  const ArtistCase c = GetParam();
  const QString file = trackInfoFileName(folder(), QString::fromUtf8(c.trackName));
  TrackInfoFile::makeNew(QString::fromUtf8(c.trackName), 200.0, TrackInfoDefaults{}, kNow)
      .write(file);
  const TrackInfoReadResult back = TrackInfoFile::read(file);
  ASSERT_TRUE(back.ok()) << back.message.toStdString();
  EXPECT_EQ(back.file.artists.toStdString(), c.line2);
}

// The dash needs no spaces around it ("AB-CD" gives AB), but one character before it is too little
// ("A-BC" gives the bare head), as is nothing at all ("-Leading"). With two dashes only the text
// before the first counts, so "Artist - Part 2 - Mix" gives Artist.
INSTANTIATE_TEST_SUITE_P(
    Names, ArtistGuessTest,
    ::testing::Values(ArtistCase{"Artist - Title", "~ALL ARTISTS,Artist"},
                      ArtistCase{"AB-CD", "~ALL ARTISTS,AB"}, ArtistCase{"A-BC", "~ALL ARTISTS"},
                      ArtistCase{"No Dash Here", "~ALL ARTISTS"},
                      ArtistCase{"-Leading", "~ALL ARTISTS"},
                      ArtistCase{"Artist - Part 2 - Mix", "~ALL ARTISTS,Artist"},
                      // A comma would make two list entries, neither of them the artist.
                      ArtistCase{"Crosby, Stills - Song", "~ALL ARTISTS"}));

TEST_F(TrackInfoFileTest, NewFileHasExactLayoutOnDisk) {
  // Numbers must not follow the locale's decimal comma.
  const QLocale before;
  // In this locale 215.25 would be formatted as 215,25, so a writer that used the default locale
  // would fail the byte comparison below.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString file = trackInfoFileName(folder(), QStringLiteral("Artist - Title"));
  TrackInfoFile::makeNew(QStringLiteral("Artist - Title"), 215.25,
                         TrackInfoDefaults{1, 4, 30, 0, 1}, kNow)
      .write(file);
  // The default locale belongs to the whole process, so it is put back before the checks and
  // before later tests run.
  QLocale::setDefault(before);

  EXPECT_TRUE(file.endsWith(QLatin1String("/Artist - Title.tvf")));
  EXPECT_EQ(readBytes(file).toStdString(),
            "~ALL CATEGORIES\r\n~ALL ARTISTS,Artist\r\n~ALL ALBUMS\r\n0000-xxx\r\n?\r\n?\r\n"
            "1\r\n4\r\n30\r\n0\r\n1\r\n?\r\n215.25\r\n"
            "TARVO 2007 Replaced This File On 05/03/2024\r\nPlease Re-Edit !\r\n");
}

TEST_F(TrackInfoFileTest, RepairedFileHasBareHeadsDefaultsAndOneComment) {
  const QString file = path(QStringLiteral("x.tvf"));
  TrackInfoFile::makeRepaired(61.5, TrackInfoDefaults{}, kNow).write(file);
  EXPECT_EQ(readBytes(file).toStdString(),
            "~ALL CATEGORIES\r\n~ALL ARTISTS\r\n~ALL ALBUMS\r\n0000-xxx\r\n?\r\n?\r\n"
            "0\r\n3\r\n25\r\n1\r\n0\r\n?\r\n61.5\r\n"
            "File Was Repaired On 05/03/2024 14:07:09\r\n");
}

TEST_F(TrackInfoFileTest, UnmeasurableMusicFileGetsMinusOneAndReadsBack) {
  const QString file = path(QStringLiteral("Broken - Track.tvf"));
  // No value, not a number and a negative length are three ways to have no usable duration; all of
  // them must end up as the same -1 on disk. Each round writes over the file of the round before.
  for (std::optional<double> seconds :
       {std::optional<double>(), std::optional<double>(NAN), std::optional<double>(-7.0)}) {
    TrackInfoFile::makeNew(QStringLiteral("Broken - Track"), seconds, TrackInfoDefaults{}, kNow)
        .write(file);
    const QStringList lines = QString::fromUtf8(readBytes(file)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[12], QStringLiteral("-1"));
    const TrackInfoReadResult back = TrackInfoFile::read(file);
    ASSERT_TRUE(back.ok()) << back.message.toStdString();
    EXPECT_EQ(back.file.duration, -1.0);
    // -1 is accepted by the reader, so the file is not damaged, yet it does not count as a length.
    // Callers have to ask hasDuration rather than rely on ok().
    EXPECT_FALSE(back.file.hasDuration());
  }
}

TEST_F(TrackInfoFileTest, NewFileGivesZeroInTableWhileFileHoldsQuestionMark) {
  const QString file = path(QStringLiteral("Artist - Title.tvf"));
  TrackInfoFile::makeNew(QStringLiteral("Artist - Title"), 180.0, TrackInfoDefaults{}, kNow)
      .write(file);
  const TrackInfoReadResult back = TrackInfoFile::read(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.file.bpm, QStringLiteral("?"));
  EXPECT_EQ(back.file.hiPos, QStringLiteral("?"));

  // The gTrack arrays are global. Clearing first means row 1 holds only what fillTrackRow puts
  // there, and clearing again at the end keeps the row from other tests.
  clearTrackTable();
  fillTrackRow(1, back.file);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("0"));
  EXPECT_EQ(gTrackHiPos[1], QStringLiteral("0"));
  EXPECT_EQ(gTrackGain[1], QStringLiteral("?"));  // only tempo and chart position become "0"
  EXPECT_EQ(gTrackArtists[1], QStringLiteral("~ALL ARTISTS,Artist"));
  EXPECT_EQ(gTrackStyles[1], QStringLiteral("1,0"));
  EXPECT_EQ(gTrackDuration[1], 180.0);

  // Fills the same row again from the same file: with AsStored the "?" must replace the "0" left
  // by the first call.
  fillTrackRow(1, back.file, UnsetNumbers::AsStored);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("?"));
  clearTrackTable();
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

TEST_F(TrackInfoFileTest, ReadsWindowsFileWithCrLfAndWindows1252) {
  const QString file = path(QStringLiteral("Beyonce - Song.tvf"));
  // The single byte E9 is é in Windows-1252 but, followed by CR, is no valid UTF-8 sequence, so
  // the reader has to fall back from UTF-8 to get the name right.
  writeBytes(file, windowsFile("~ALL ARTISTS,Beyonc\xE9", "215,5"));
  const TrackInfoReadResult r = TrackInfoFile::read(file);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.file.artists, QStringLiteral("~ALL ARTISTS,Beyonc\u00E9"));
  EXPECT_EQ(r.file.categories, QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_EQ(r.file.releaseDate, QStringLiteral("1999-Mar"));
  EXPECT_EQ(r.file.gain, QStringLiteral("-3.2,1.5"));
  EXPECT_EQ(r.file.styles(), QStringLiteral("1,0"));
  EXPECT_DOUBLE_EQ(r.file.duration, 215.5);  // written where "," is the decimal separator
  EXPECT_EQ(r.file.comments, (QStringList{QStringLiteral("first comment"), QString(),
                                          QStringLiteral("last comment")}));

  // Saved again it becomes UTF-8 with "." and keeps every line.
  r.file.write(file);
  const QByteArray bytes = readBytes(file);
  // The one byte E9 has become the two bytes C3 A9, the UTF-8 form of the same letter.
  EXPECT_TRUE(bytes.contains("~ALL ARTISTS,Beyonc\xC3\xA9\r\n"));
  EXPECT_TRUE(bytes.contains("\r\n215.5\r\nfirst comment\r\n\r\nlast comment\r\n"));
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
}

TEST_F(TrackInfoFileTest, ReadsLfOnlyUtf8File) {
  const QString file = path(QStringLiteral("a.tvf"));
  // Here é is already stored as two UTF-8 bytes. Decoding them as Windows-1252 would give two
  // wrong characters, so the expected name is the same as in the test above.
  QByteArray bytes = windowsFile("~ALL ARTISTS,Beyonc\xC3\xA9");
  bytes.replace("\r\n", "\n");
  writeBytes(file, bytes);
  const TrackInfoReadResult r = TrackInfoFile::read(file);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.file.artists, QStringLiteral("~ALL ARTISTS,Beyonc\u00E9"));
  EXPECT_DOUBLE_EQ(r.file.duration, 215.5);
  EXPECT_EQ(r.file.comments.size(), 3);
}

TEST_F(TrackInfoFileTest, ExactlyThirteenLinesIsComplete) {
  const QString file = path(QStringLiteral("a.tvf"));
  QByteArray bytes = windowsFile();
  bytes.truncate(bytes.indexOf("first comment"));
  writeBytes(file, bytes);
  const TrackInfoReadResult r = TrackInfoFile::read(file);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_TRUE(r.file.comments.isEmpty());
}

TEST_F(TrackInfoFileTest, ShortFileAndNonNumericDurationAreDamaged) {
  const QString shortFile = path(QStringLiteral("short.tvf"));
  QByteArray twelve = windowsFile();
  twelve.truncate(twelve.indexOf("215.5"));  // lines 1 to 12
  writeBytes(shortFile, twelve);
  const QString badDuration = path(QStringLiteral("bad.tvf"));
  writeBytes(badDuration, windowsFile("~ALL ARTISTS", "abc"));
  const QString emptyDuration = path(QStringLiteral("empty.tvf"));
  writeBytes(emptyDuration, windowsFile("~ALL ARTISTS", ""));

  // read reports damage through status and message without throwing; load, tried below, turns the
  // same damage into a VbError.
  for (const QString& file : {shortFile, badDuration, emptyDuration}) {
    SCOPED_TRACE(file.toStdString());
    const TrackInfoReadResult r = TrackInfoFile::read(file);
    EXPECT_EQ(r.status, TrackInfoStatus::Damaged);
    EXPECT_FALSE(r.message.isEmpty());
  }
  try {
    TrackInfoFile::load(shortFile);
    ADD_FAILURE() << "a 12-line file loaded";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), 62);
  }
  try {
    TrackInfoFile::load(badDuration);
    ADD_FAILURE() << "a non-numeric line 13 loaded";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrTypeMismatch);
  }
}

// A line 13 that is no length makes the file damaged, for the full reader and for the loader's
// reader of the fixed lines alike; a mix code out of range on line 7 is read as its default and
// damages nothing.
TEST_F(TrackInfoFileTest, AbsurdLengthsAreDamagedInBothReadersAndMixCodesAreNot) {
  struct Case {
    const char* line7;
    const char* line13;
    bool damaged;
  } cases[] = {
      {"0", "-1", false},       {"1,3,2", "0", false}, {"0", "86400", false},
      {"1,,2", "215.5", false}, {"", "215,5", false},  {"0,1,1", "1e2", false},
      {"0", "1e300", true},     {"0", "1e10", true},   {"0", "86400.5", true},
      {"0", "-2", true},        {"0", "-0.5", true},   {"0", "-1e300", true},
      {"1e10", "215", false},   {"2", "215", false},   {"0,4", "215", false},
      {"1,2,0", "215", false},  {"0.5", "215", false}, {"x", "215", false},
      {"-1,1,1", "215", false},
  };
  // One folder object serves all cases while t.tvf is rewritten under it, so it must pick up the
  // new content on each call and not answer from an earlier one.
  TrackInfoFolder fast(folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line7) + " / " + c.line13);
    QByteArray bytes = windowsFile("~ALL ARTISTS", c.line13);
    bytes.replace("\r\n1,3\r\n", "\r\n" + QByteArray(c.line7) + "\r\n");
    writeBytes(path(QStringLiteral("t.tvf")), bytes);
    const TrackInfoStatus expected = c.damaged ? TrackInfoStatus::Damaged : TrackInfoStatus::Ok;
    EXPECT_EQ(TrackInfoFile::read(path(QStringLiteral("t.tvf"))).status, expected);
    // readFixedLines takes the track name without folder or extension, whereas read takes the full
    // path.
    EXPECT_EQ(fast.readFixedLines(QStringLiteral("t")).status, expected);
  }
}

// The load takes plain files from their bytes: every file it takes that way must read exactly as
// the general reader (DecodeLines, then fromLines) reads it, and every file that reader refuses
// must be refused too.
TEST(TrackInfoPlainLines, ReadExactlyAsTheGeneralReader) {
  struct Case {
    const char* line7;
    const char* line13;
  } cases[] = {
      {"1,3", "215.5"}, {"0", "-1"},   {"", "0"},          {"1,,2", "86400"}, {" 1 , 2", "215"},
      {"1,2,3,9", "7"}, {"01", "215"}, {"0,1,1,x", "215"}, {"1,3", "215,5"},  {"1,3", " 215"},
      {"1,3", "+1"},    {"1,3", ".5"}, {"1,3", "5."},      {"1,3", "007"},    {"1,3", "-0"},
      {"1,3", "1e2"},   {"1,3", "-2"}, {"1,3", "86400.5"}, {"2", "215"},      {"x", "215"},
      {"1,4", "215"},   {",,", "215"}, {"1,3", ""},        {"\t", "215"},
  };
  // Kept across all cases and the calls after the loop, because texts can be shared only between
  // files read with the same object.
  SharedLineTexts texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line7) + " / " + c.line13);
    QByteArray bytes = windowsFile("~ALL ARTISTS", c.line13);
    bytes.replace("\r\n1,3\r\n", "\r\n" + QByteArray(c.line7) + "\r\n");
    const qsizetype fixed = BytesOfLines(bytes, TrackInfoFile::kFixedLines);
    ASSERT_GT(fixed, 0);
    // A view does not copy: it points into bytes, which must stay unchanged and alive while part
    // is in use.
    const QByteArrayView part(bytes.constData(), fixed);
    const std::optional<TrackInfoFile> general =
        TrackInfoFile::fromLines(DecodeLines(part, TrackInfoFile::kFixedLines));
    const std::optional<TrackInfoFile> plain = TrackInfoFile::fromPlainFixedLines(part, texts);
    // The rule runs one way. What the general reader refuses, the plain one must refuse, but the
    // plain one may also decline a good file and leave it to the general reader. Only when both
    // give a file are they compared.
    if (!general) {
      EXPECT_FALSE(plain.has_value());
      continue;
    }
    if (!plain) continue;  // taken the general way
    EXPECT_EQ(plain->lines(), general->lines());
    EXPECT_EQ(plain->duration, general->duration);
  }
  // The everyday file is taken from its bytes, and a line two files share is one text.
  const QByteArray bytes = windowsFile();
  const QByteArrayView part(bytes.constData(), BytesOfLines(bytes, TrackInfoFile::kFixedLines));
  const std::optional<TrackInfoFile> a = TrackInfoFile::fromPlainFixedLines(part, texts);
  const std::optional<TrackInfoFile> b = TrackInfoFile::fromPlainFixedLines(part, texts);
  // The loop would pass even if the plain reader declined every case, so this makes sure that it
  // does take an ordinary file.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->lines(), TrackInfoFile::fromLines(DecodeLines(part, 13))->lines());
  // Asks whether both strings use the same buffer, not just whether they are equal; loading many
  // files with the same line then stores its text once.
  EXPECT_TRUE(a->artists.isSharedWith(b->artists));
  // Beyond ASCII: the general way.
  QByteArray latin = windowsFile("~ALL ARTISTS,Caf\xE9");
  EXPECT_FALSE(TrackInfoFile::fromPlainFixedLines(
      QByteArrayView(latin.constData(), BytesOfLines(latin, 13)), texts));
}

// CR LF, LF and a lone CR are line ends wherever a track information file is read.
TEST_F(TrackInfoFileTest, EveryKindOfLineEndReadsTheSameFile) {
  const QByteArray crlf = windowsFile();
  QByteArray lf = crlf, cr = crlf, mixed = crlf;
  lf.replace("\r\n", "\n");
  cr.replace("\r\n", "\r");
  // k counts the line ends and at is where the search resumes. The kinds follow in the order CR
  // LF, LF, CR, so the empty comment line is met as LF followed by CR, which is two line ends.
  for (int k = 0, at = 0; (at = mixed.indexOf("\r\n", at)) >= 0; ++k) {
    // A lone CR is never followed by a lone LF, which would make the two one line end.
    mixed.replace(at, 2, k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
    // Steps past the line end just handled. Where CR LF was kept, this lands on its LF, so the
    // search cannot find the same pair again and loop forever.
    ++at;
  }
  writeBytes(path(QStringLiteral("ref.tvf")), crlf);
  const TrackInfoReadResult reference = TrackInfoFile::read(path(QStringLiteral("ref.tvf")));
  ASSERT_TRUE(reference.ok());
  TrackInfoFolder fast(folder());
  for (const QByteArray& bytes : {lf, cr, mixed}) {
    SCOPED_TRACE(bytes.toStdString());
    writeBytes(path(QStringLiteral("t.tvf")), bytes);
    const TrackInfoReadResult r = TrackInfoFile::read(path(QStringLiteral("t.tvf")));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.file.lines(), reference.file.lines());
    const TrackInfoReadResult f = fast.readFixedLines(QStringLiteral("t"));
    ASSERT_TRUE(f.ok()) << f.message.toStdString();
    // The folder reader stops after the fixed lines, so it is compared with the first thirteen
    // lines of the reference, while the full reader above must match its comments too.
    EXPECT_EQ(f.file.lines(), reference.file.lines().mid(0, TrackInfoFile::kFixedLines));
    EXPECT_EQ(f.file.artists, QStringLiteral("~ALL ARTISTS,Someone"));
    EXPECT_DOUBLE_EQ(f.file.duration, 215.5);
  }
}

TEST_F(TrackInfoFileTest, DefaultModeOutsideItsCodesNeverMakesADamagedFile) {
  TrackInfoDefaults defaults;
  defaults.fade = 7;  // a hand-edited setting
  const QString file = path(QStringLiteral("new.tvf"));
  TrackInfoFile::makeNew(QStringLiteral("new"), 10, defaults, kNow).write(file);
  const TrackInfoReadResult r = TrackInfoFile::read(file);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.file.mixLine, QStringLiteral("0"));
  defaults.fade = 1;
  EXPECT_EQ(TrackInfoFile::makeRepaired(10, defaults, kNow).mixLine, QStringLiteral("1"));
}

// A byte-order mark at the start of a line (a file joined from two) is dropped by both readers,
// so the number after it still reads.
TEST_F(TrackInfoFileTest, ByteOrderMarkAtTheStartOfALineIsDroppedByBothReaders) {
  QByteArray bytes = "\xEF\xBB\xBF" + windowsFile("\xEF\xBB\xBF~ALL ARTISTS,Someone",
                                                  "\xEF\xBB\xBF"
                                                  "215.5");
  writeBytes(path(QStringLiteral("t.tvf")), bytes);
  const TrackInfoReadResult full = TrackInfoFile::read(path(QStringLiteral("t.tvf")));
  const TrackInfoReadResult fast = TrackInfoFolder(folder()).readFixedLines(QStringLiteral("t"));
  for (const TrackInfoReadResult* r : {&full, &fast}) {
    ASSERT_TRUE(r->ok()) << r->message.toStdString();
    EXPECT_EQ(r->file.artists, QStringLiteral("~ALL ARTISTS,Someone"));
    EXPECT_DOUBLE_EQ(r->file.duration, 215.5);
  }
}

// A huge file is read only as far as needed: the loader's reader takes its 13 lines, the full
// reader refuses it, and nothing rewrites (and so loses) it.
TEST_F(TrackInfoFileTest, HugeFileIsReadOnlyAsFarAsNeededAndNeverLost) {
  const QString file = path(QStringLiteral("huge.tvf"));
  // Adds 3 MiB of LF, each an empty comment line, after a file whose fixed lines are all good.
  const QByteArray bytes = windowsFile() + QByteArray(3 << 20, '\n');
  writeBytes(file, bytes);
  const TrackInfoReadResult fast = TrackInfoFolder(folder()).readFixedLines(QStringLiteral("huge"));
  ASSERT_TRUE(fast.ok()) << fast.message.toStdString();
  EXPECT_DOUBLE_EQ(fast.file.duration, 215.5);

  const TrackInfoReadResult full = TrackInfoFile::read(file);
  // Unreadable and not Damaged: the content was not judged at all, so a caller must not take this
  // status as a reason to repair or replace the file.
  EXPECT_EQ(full.status, TrackInfoStatus::Unreadable);
  EXPECT_TRUE(full.message.contains(QStringLiteral("larger than"))) << full.message.toStdString();
  // A rewrite has to read the file before saving it. If it went on after the refused read it would
  // drop what it had not read, so it must raise and leave the bytes as they are.
  EXPECT_THROW(TrackInfoFile::rewriteDuration(file, 200), VbError);
  EXPECT_THROW(TrackInfoFile::rewriteReferenceLists(file, "a", "b", "c"), VbError);
  EXPECT_EQ(readBytes(file), bytes);

  // Line ends only: the loader's reader stops at once and finds no length on line 13.
  writeBytes(file, QByteArray(20 << 20, '\n'));
  const TrackInfoReadResult ends = TrackInfoFolder(folder()).readFixedLines(QStringLiteral("huge"));
  EXPECT_EQ(ends.status, TrackInfoStatus::Damaged);
}

TEST_F(TrackInfoFileTest, MissingFileIsReportedAsMissing) {
  const TrackInfoReadResult r = TrackInfoFile::read(path(QStringLiteral("none.tvf")));
  EXPECT_EQ(r.status, TrackInfoStatus::Missing);
  try {
    TrackInfoFile::load(path(QStringLiteral("none.tvf")));
    ADD_FAILURE() << "a missing file loaded";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrFileNotFound);
  }
}

TEST_F(TrackInfoFileTest, LookupIgnoresCaseOfNameAndExtension) {
  // Name and extension both differ in case from what is looked up. The lookup must return the
  // spelling found on disk, and an empty string when no name matches.
  writeBytes(path(QStringLiteral("ARTIST - title.TVF")), windowsFile());
  const QString found = findTrackInfoFile(folder(), QStringLiteral("Artist - Title"));
  EXPECT_EQ(found, path(QStringLiteral("ARTIST - title.TVF")));
  EXPECT_TRUE(findTrackInfoFile(folder(), QStringLiteral("Other")).isEmpty());

  // Reading and writing under the built name reach the file on disk; no second file appears.
  const QString built = trackInfoFileName(folder(), QStringLiteral("Artist - Title"));
  TrackInfoReadResult r = TrackInfoFile::read(built);
  ASSERT_TRUE(r.ok());
  r.file.bpm = QStringLiteral("128");
  r.file.write(built);
  // On a file system that tells case apart, writing under the built name directly would leave two
  // files; a count of one shows that the existing file was replaced.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(readBytes(found).contains("\r\n128\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Lines 7 to 9
// ---------------------------------------------------------------------------------------------

struct MixCase {
  // completed is the text of completedMixLine and modes the numbers of mixModes. They differ on
  // bad values: "1,4" is completed to "1,4,1" with the 4 kept, while the modes are 1, 1, 1.
  const char* line7;
  const char* completed;
  TrackMixModes modes;
};

TEST(TrackInfoMixLines, Line7ShortFormsAreCompleted) {
  // Completion only appends what is missing, so "0" becomes "0,1,1". The first value may be 0 or 1
  // and defaults to 0; for the other two 1, 2 and 3 are taken, and 4, 7 or -3 fall back to 1.
  const MixCase cases[] = {
      {"0", "0,1,1", {0, 1, 1}},
      {"1,3", "1,3,1", {1, 3, 1}},
      {"1,2,3", "1,2,3", {1, 2, 3}},
      {"", "", {0, 1, 1}},
      // Values outside their codes take their defaults; none is converted before its range is
      // checked.
      {"1e10,7,-3", "1e10,7,-3", {0, 1, 1}},
      {"2", "2,1,1", {0, 1, 1}},
      {"1,4", "1,4,1", {1, 1, 1}},
      {"1.5,2,nan", "1.5,2,nan", {0, 2, 1}},
      {"-1e300,1e300,3", "-1e300,1e300,3", {0, 1, 3}},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.line7);
    TrackInfoFile f;
    f.mixLine = QString::fromLatin1(c.line7);
    EXPECT_EQ(f.completedMixLine().toStdString(), c.completed);
    const TrackMixModes m = f.mixModes();
    EXPECT_EQ(m.mode, c.modes.mode);
    EXPECT_EQ(m.fadeOutKind, c.modes.fadeOutKind);
    EXPECT_EQ(m.fadeInKind, c.modes.fadeInKind);
  }
}

// One value on line 8 or 9 applies to both sides; a value missing, no number or out of its range
// takes the default of a new file.
TEST(TrackInfoMixLines, Lines8And9ReadBothSidesAndDefaultWhatIsOutOfRange) {
  // Each side is judged by itself: "x,7" gives 3 and 7, and "20,99" gives 20 and 25. A single
  // value out of range, such as "31", puts the default on both sides. Fractions such as 2.5 are
  // kept.
  const struct {
    const char* positions;
    const char* speeds;
    TrackMixPair expectedPositions;
    TrackMixPair expectedSpeeds;
  } cases[] = {
      {"5", "30,20", {5, 5}, {30, 20}},      {"31", "0", {3, 3}, {25, 25}},
      {"x,7", "20,99", {3, 7}, {20, 25}},    {"", "", {3, 3}, {25, 25}},
      {"2.5,-1", "50,1", {2.5, 3}, {50, 1}},
  };
  // Spelled out so that the expected 3 and 25 come from this line and not from whatever a new
  // TrackInfoDefaults holds.
  const TrackInfoDefaults defaults{0, 3, 25, 1, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.positions) + " / " + c.speeds);
    TrackInfoFile f;
    f.positionsLine = QString::fromLatin1(c.positions);
    f.speedsLine = QString::fromLatin1(c.speeds);
    EXPECT_EQ(f.mixPositions(defaults).fadeOut, c.expectedPositions.fadeOut);
    EXPECT_EQ(f.mixPositions(defaults).fadeIn, c.expectedPositions.fadeIn);
    EXPECT_EQ(f.fadeSpeeds(defaults).fadeOut, c.expectedSpeeds.fadeOut);
    EXPECT_EQ(f.fadeSpeeds(defaults).fadeIn, c.expectedSpeeds.fadeIn);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

TEST_F(TrackInfoFileTest, SingleLineRewritesKeepEveryOtherLineAndTheComments) {
  const QString file = path(QStringLiteral("Beyonce - Song.tvf"));
  writeBytes(file, windowsFile("~ALL ARTISTS,Beyonc\xE9", "215,5"));
  // The expected text is built without the reader under test. Latin-1 and Windows-1252 agree on
  // byte E9, so fromLatin1 gives the right letter.
  const QString before = QString::fromLatin1(windowsFile("~ALL ARTISTS,Beyonc\xE9", "215,5"));
  QStringList expected = before.split(QStringLiteral("\r\n"));
  expected.removeLast();  // the piece after the final line ending

  TrackInfoFile::rewriteDuration(file, 230.75);
  expected[12] = QStringLiteral("230.75");
  TrackInfoFile::rewriteMixLines(file, QStringLiteral("1,2,3"), QStringLiteral("4,6"),
                                 QStringLiteral("10"));
  expected[6] = QStringLiteral("1,2,3");
  expected[7] = QStringLiteral("4,6");
  expected[8] = QStringLiteral("10");
  TrackInfoFile::rewriteGain(file, QStringLiteral("-1.0,2.0"));
  expected[11] = QStringLiteral("-1.0,2.0");
  TrackInfoFile::rewriteBpm(file, QStringLiteral("98.5"));
  expected[4] = QStringLiteral("98.5");
  TrackInfoFile::rewriteReferenceLists(file, QStringLiteral("~ALL CATEGORIES,Rock"),
                                       QStringLiteral("~ALL ARTISTS"),
                                       QStringLiteral("~ALL ALBUMS,Best"));
  expected[0] = QStringLiteral("~ALL CATEGORIES,Rock");
  expected[1] = QStringLiteral("~ALL ARTISTS");
  expected[2] = QStringLiteral("~ALL ALBUMS,Best");

  // The old bytes were Windows-1252, but the result must be UTF-8 throughout, even though none of
  // the rewrites was about encoding.
  EXPECT_EQ(readBytes(file), (expected.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
}

TEST_F(TrackInfoFileTest, SingleLineRewriteOfDamagedFileRaisesAndChangesNothing) {
  const QString file = path(QStringLiteral("short.tvf"));
  QByteArray twelve = windowsFile();
  twelve.truncate(twelve.indexOf("215.5"));
  writeBytes(file, twelve);
  EXPECT_THROW(TrackInfoFile::rewriteDuration(file, 10.0), VbError);
  EXPECT_THROW(TrackInfoFile::rewriteGain(file, QStringLiteral("?")), VbError);
  EXPECT_THROW(TrackInfoFile::rewriteBpm(file, QStringLiteral("120")), VbError);
  EXPECT_EQ(readBytes(file), twelve);
  // A missing file raises too, and the rewrite must not leave a new file behind under that name.
  EXPECT_THROW(TrackInfoFile::rewriteDuration(path(QStringLiteral("none.tvf")), 1.0), VbError);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.tvf"))));

  // The list rewrite works on what the file holds: an empty file gets the three lists only.
  const QString empty = path(QStringLiteral("empty.tvf"));
  // Unlike the rewrites above, this one does not need thirteen lines: it replaces the first three
  // and adds no others, so the result is still a short file.
  writeBytes(empty, QByteArray());
  TrackInfoFile::rewriteReferenceLists(empty, QStringLiteral("~ALL CATEGORIES"),
                                       QStringLiteral("~ALL ARTISTS"),
                                       QStringLiteral("~ALL ALBUMS"));
  EXPECT_EQ(readBytes(empty), QByteArray("~ALL CATEGORIES\r\n~ALL ARTISTS\r\n~ALL ALBUMS\r\n"));
}

TEST_F(TrackInfoFileTest, LineBreaksInValuesNeverShiftTheFixedLines) {
  const QString file = path(QStringLiteral("a.tvf"));
  TrackInfoFile f;
  f.artists = QStringLiteral("~ALL ARTISTS,Two\r\nLines");
  f.duration = 12;
  // Comments come after the fixed lines, so a break inside one may simply split it: this single
  // entry reads back as three.
  f.comments = QStringList{QStringLiteral("one\r\ntwo\nthree")};
  f.write(file);
  const TrackInfoReadResult r = TrackInfoFile::read(file);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.file.artists, QStringLiteral("~ALL ARTISTS,Two  Lines"));
  EXPECT_EQ(r.file.duration, 12.0);
  EXPECT_EQ(r.file.comments,
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(TrackInfoFileTest, FailedWriteLeavesOldFileIntact) {
  const QString file = path(QStringLiteral("Artist - Title.tvf"));
  const QByteArray old = windowsFile();
  writeBytes(file, old);

  TrackInfoFile big = TrackInfoFile::load(file);
  // 2000 long lines make the new content far larger than the limit set below, so the write is sure
  // to run into it.
  big.comments = QStringList(2000, QStringLiteral("a long comment line that will not fit"));

  // Let no file grow beyond 64 bytes: the save fails part way through writing.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write call fails with an error instead and the code under test can react.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards without special rights.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome is kept in a flag and checked later, because the limit holds for any file the
  // process writes, test reports included, and should be lifted first.
  bool raised = false;
  try {
    big.write(file);
  } catch (const VbError&) {
    raised = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(raised);
  // The old content is itself longer than 64 bytes, so it could not have been restored under the
  // limit; finding it whole means that the failed save never touched it.
  EXPECT_EQ(readBytes(file), old);
  // Hidden files are listed too, so a temporary file left by the failed save would show up even if
  // its name began with a dot.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("Artist - Title.tvf")});
}

}  // namespace
}  // namespace tarvo
