#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "library/LibraryFolders.h"
#include "library/NameIndex.h"
#include "library/Playedit.h"
#include "library/TrackHolders.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/QueuedInput.h"

namespace tarvo {
namespace {

using test::LibraryFixture;

class LoaderTest : public LibraryFixture {
 protected:
  // The program's defaults for new files, and every music file measured at 42.5 seconds.
  static void useKnownDefaultsAndLength() {
    gDefaultFade = 0;
    gDefaultDelta = 3;
    gDefaultFadeSpeed = 25;
    gDefaultStartStyle = 1;
    gDefaultEndStyle = 0;
    gLengthMeasurement = [](const QString&) { return 42.5; };
  }
};

// ---------------------------------------------------------------------------------------------
// A whole load
// ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, LoadFillsEveryTableInListingOrderAndHandsBack) {
  for (const char* name : {"Rock", "~ALL CATEGORIES", "blues"})
    ASSERT_TRUE(QDir(gPaths[5]).mkdir(QString::fromUtf8(name)));
  for (const char* name : {"~ALL ALBUMS", "Album 1"}) ASSERT_TRUE(QDir(gPaths[7]).mkdir(name));
  for (const char* name : {"~ALL ARTISTS", "Artist-Band 1"})
    ASSERT_TRUE(QDir(gPaths[6]).mkdir(name));
  ASSERT_TRUE(QDir(gPaths[1]).mkdir("Stag Night"));
  writeBytes(gPaths[2] + "/Horn.wav", "not even sound");
  writeBytes(gPaths[2] + "/applause.mp3", "");

  test::writeToneWav(music("b - One.wav"), 88200);  // no information file yet: 2 seconds
  writeBytes(music("A - Two.mp3"), "");
  writeBytes(info("A - Two"), infoBytes("128", "61.25"));
  writeBytes(music("c.wav"), "");
  writeBytes(info("c"), infoBytes("?", "-1"));

  QString statusAtEditorLoad;
  bool refillAtEditorLoad = false;
  gLibraryLoaderHooks.loadTrackEditor = [&] {
    statusAtEditorLoad = form<FrmMap>().Label1->Caption();
    refillAtEditorLoad = gRefillEditorLists;
  };

  FrmMap& loader = form<FrmMap>();
  EXPECT_EQ(loader.Label1->Caption(), QStringLiteral("TARVO 2007:1.1.4"));
  loader.LoadLibrary();

  EXPECT_FALSE(isLoaded<FrmMap>());
  EXPECT_EQ(handBacks_, 1);
  EXPECT_EQ(statusAtEditorLoad, QStringLiteral("Almost Finished Setting Up - Please Wait....."));
  EXPECT_TRUE(refillAtEditorLoad);
  EXPECT_FALSE(gLibraryChanged);
  EXPECT_TRUE(gRefillCategoryList);
  EXPECT_FALSE(gStopRequested);
  EXPECT_TRUE(endCodes_.empty());

  EXPECT_EQ(gCategoryNames, (std::vector<QString>{"", "blues", "Rock", "~ALL CATEGORIES"}));
  EXPECT_EQ(gAlbumNames, (std::vector<QString>{"", "Album 1", "~ALL ALBUMS"}));
  EXPECT_EQ(gArtistNames, (std::vector<QString>{"", "Artist-Band 1", "~ALL ARTISTS"}));
  EXPECT_EQ(gPlaylistCategories, (std::vector<QString>{"", "Stag Night"}));
  EXPECT_EQ(gJingleName, (std::vector<QString>{"", "applause", "Horn"}));
  EXPECT_EQ(gJinglePath[2], gPaths[2] + "/Horn.wav");

  ASSERT_EQ(trackCount(), 3);
  EXPECT_EQ(gTrackName, (std::vector<QString>{"", "A - Two", "b - One", "c"}));
  EXPECT_EQ(gTrackPath[2], music("b - One.wav"));
  // A track read from its file: the lines as they stand.
  EXPECT_EQ(gTrackCategories[1], QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_EQ(gTrackAlbums[1], QStringLiteral("~ALL ALBUMS,Hits"));
  EXPECT_EQ(gTrackDate[1], QStringLiteral("1999-Mar"));
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("128"));
  EXPECT_EQ(gTrackHiPos[1], QStringLiteral("4"));
  EXPECT_EQ(gTrackStyles[1], QStringLiteral("0,1"));
  EXPECT_EQ(gTrackGain[1], QStringLiteral("-3.2,1.5"));
  EXPECT_DOUBLE_EQ(gTrackDuration[1], 61.25);
  EXPECT_EQ(gTrackBpm[3], QStringLiteral("?"));
  EXPECT_DOUBLE_EQ(gTrackDuration[3], -1);

  // A track without a file gets one with two comment lines; the table shows "0" where it has "?".
  const QStringList created = lines(info("b - One"));
  ASSERT_EQ(created.size(), 15);
  EXPECT_EQ(created[1], QStringLiteral("~ALL ARTISTS,b"));
  EXPECT_EQ(created[4], QStringLiteral("?"));
  EXPECT_EQ(created[12], QStringLiteral("2"));
  EXPECT_TRUE(created[13].startsWith(QStringLiteral("TARVO 2007 Replaced This File On ")));
  EXPECT_EQ(created[14], QStringLiteral("Please Re-Edit !"));
  EXPECT_EQ(gTrackBpm[2], QStringLiteral("0"));
  EXPECT_EQ(gTrackHiPos[2], QStringLiteral("0"));
  EXPECT_EQ(gTrackGain[2], QStringLiteral("?"));
  EXPECT_EQ(gTrackStyles[2], QStringLiteral("1,0"));
  EXPECT_EQ(gTrackArtists[2], QStringLiteral("~ALL ARTISTS,b"));
  EXPECT_DOUBLE_EQ(gTrackDuration[2], 2.0);
  // The name index is built with the table.
  EXPECT_EQ(gNameIndex.tracksNamed(NameLine::Categories, "POP", true), (std::vector<int>{1, 3}));
  EXPECT_EQ(gNameIndex.tracksNamed(NameLine::Artists, "B"), std::vector<int>{2});
  // No temporary file is left in the folder.
  EXPECT_EQ(QDir(gPaths[4]).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(LoaderTest, ShowingTheWindowRunsTheWholeLoadOnce) {
  // The console only shows the window; the load and the hand-back follow by themselves.
  writeBytes(music("x.mp3"), "");
  writeBytes(info("x"), infoBytes());
  int editorLoads = 0;
  gLibraryLoaderHooks.loadTrackEditor = [&] { ++editorLoads; };
  form<FrmMap>().Show();
  EXPECT_TRUE(waitUntil([] { return !isLoaded<FrmMap>(); }, 5000));
  DoEvents();
  EXPECT_EQ(editorLoads, 1);
  EXPECT_EQ(handBacks_, 1);
  EXPECT_EQ(trackCount(), 1);
}

// The loader's window closed by the window manager the moment it shows, before its load has
// disabled it: the close is refused until the load has run, so the console never gets the hand
// back with no library and a change cut short left unsettled. Once the load is over the window
// goes by itself.
TEST_F(LoaderTest, TheWindowClosedAsItShowsStillSettlesAndLoadsTheLibrary) {
  writeBytes(music("a.mp3"), "");
  writeBytes(info("a"), infoBytes());
  writeBytes(music("b.mp3"), "");
  writeBytes(info("b"), infoBytes("99"));
  leaveRenameCutShort("b", "c");
  dialogs_.answerMsgBox(vbOK, "A Track Rename Cut Short Was Taken Back");
  FrmMap& loader = form<FrmMap>();
  loader.Show();
  test::postWindowClose(&loader);
  ASSERT_TRUE(waitUntil([this] { return handBacks_ > 0; }, 10000));
  EXPECT_FALSE(isLoaded<FrmMap>());
  EXPECT_EQ(handBacks_, 1);
  EXPECT_FALSE(gLibraryChanged);
  EXPECT_TRUE(journals().isEmpty());
  EXPECT_EQ(dialogs_.prompts().size(), 1);
  ASSERT_EQ(trackCount(), 2);
  EXPECT_EQ(gTrackName[2], QStringLiteral("b"));
  EXPECT_EQ(gTrackBpm[2], QStringLiteral("99"));
}

TEST_F(LoaderTest, BarsReportEachStepAndEndWithDone) {
  ASSERT_TRUE(QDir(gPaths[5]).mkdir("Pop"));
  writeBytes(music("x.mp3"), "");
  writeBytes(info("x"), infoBytes());
  FrmMap& loader = form<FrmMap>();
  EXPECT_EQ(loader.Getdb(), LoadOutcome::Completed);
  EXPECT_TRUE(loader.bar1()->Text().startsWith(QStringLiteral("Done ")));
  EXPECT_TRUE(loader.bar2()->Text().startsWith(QStringLiteral("Done ")));
  EXPECT_EQ(loader.bar2()->Max(), 1);
  EXPECT_EQ(loader.bar2()->value(), 1);
  EXPECT_FALSE(loader.isEnabled());  // a load leaves the window disabled until it unloads
}

TEST_F(LoaderTest, EmptyMusicFolderIsNoFailure) {
  FrmMap& loader = form<FrmMap>();
  QString barText;
  gLibraryLoaderHooks.loadTrackEditor = [&] { barText = form<FrmMap>().bar2()->Text(); };
  loader.LoadLibrary();
  EXPECT_EQ(trackCount(), 0);
  EXPECT_TRUE(barText.startsWith(QStringLiteral("Done ")));
  EXPECT_EQ(handBacks_, 1);
}

TEST_F(LoaderTest, MissingReferenceFolderEndsGetdbWithMessageAndStillHandsBack) {
  ASSERT_TRUE(QDir(gPaths[5]).mkdir("Pop"));
  ASSERT_TRUE(QDir(gPaths[7]).removeRecursively());
  writeBytes(music("x.mp3"), "");
  writeBytes(info("x"), infoBytes());
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Path not found: "));
  runLoad();
  EXPECT_EQ(gCategoryNames, (std::vector<QString>{"", "Pop"}));
  EXPECT_EQ(trackCount(), 0);  // the track step never ran
  EXPECT_EQ(handBacks_, 1);
}

// ---------------------------------------------------------------------------------------------
// Sound forms of the track step
// ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, UnmeasurableMusicFilesGetMinusOneAndTheLoadGoesOn) {
  // A cover picture and a broken MP3 among the music files.
  writeBytes(music("cover.jpg"),
             QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + QByteArray(500, '\x7F'));
  writeBytes(music("Broken - Song.mp3"), QByteArray(4000, 'x'));
  writeBytes(music("Good.mp3"), "");
  writeBytes(info("Good"), infoBytes());

  EXPECT_EQ(runLoad(), nullptr);
  EXPECT_TRUE(endCodes_.empty());
  ASSERT_EQ(trackCount(), 3);
  for (const char* name : {"Broken - Song", "cover"}) {
    const QStringList written = lines(info(QString::fromUtf8(name)));
    ASSERT_EQ(written.size(), 15) << name;
    EXPECT_EQ(written[12], QStringLiteral("-1")) << name;
  }
  EXPECT_DOUBLE_EQ(gTrackDuration[1], -1);  // Broken - Song
  EXPECT_DOUBLE_EQ(gTrackDuration[2], -1);  // cover
  EXPECT_DOUBLE_EQ(gTrackDuration[3], 200.5);
}

// The repair of a damaged file keeps every line it can still read; only what is missing or cannot
// be read takes the value a new file has. Values out of range on lines 7 to 9 are no damage: such a
// file is read as it stands and left alone.
TEST_F(LoaderTest, ARepairKeepsWhatTheDamagedFileStillHolds) {
  useKnownDefaultsAndLength();
  QStringList good = QString::fromLatin1(infoBytes()).split(QStringLiteral("\r\n"));
  good.removeLast();  // after the last line end
  const QString note = QStringLiteral("File Was Repaired On ");
  const auto with = [](QStringList lines, std::initializer_list<std::pair<int, QString>> changes) {
    for (const auto& [line, text] : changes) lines[line - 1] = text;
    return lines;
  };
  const struct {
    const char* what;
    QStringList file;      // the information file before the load
    QStringList expected;  // after it; `note` stands for the repair's dated comment
  } cases[] = {
      {"line 7 kind out of range", with(good, {{7, "0,1,5"}}), with(good, {{7, "0,1,5"}})},
      {"line 8 out of range", with(good, {{8, "99"}}), with(good, {{8, "99"}})},
      {"line 9 no number", with(good, {{9, "x,0"}}), with(good, {{9, "x,0"}})},
      {"12 lines", good.mid(0, 12), good.mid(0, 12) + QStringList{"42.5", note}},
      {"5 lines", good.mid(0, 5),
       good.mid(0, 5) + QStringList{"?", "0", "3", "25", "1", "0", "?", "42.5", note}},
      {"line 13 no number", with(good, {{13, "about three minutes"}}),
       with(good, {{13, "42.5"}, {14, note}}) + QStringList{"A comment"}},
      {"12 lines, some unreadable",
       with(good.mid(0, 12), {{1, "~all categories,Pop"},
                              {4, QString::fromLatin1("19\x01\x02")},
                              {6, "lots"},
                              {7, "9"},
                              {8, "99,4"},
                              {10, "soft"},
                              {12, QString::fromLatin1("\x7f")}}),
       with(good.mid(0, 12),
            {{4, "0000-xxx"}, {6, "?"}, {7, "0"}, {8, "3,4"}, {10, "1"}, {12, "?"}}) +
           QStringList{"42.5", note}},
      // A list line without its head is the list of its line where it stands at its own line.
      {"a list without its head", with(good, {{2, "Someone,Else"}, {13, ""}}),
       with(good, {{2, "~ALL ARTISTS,Someone,Else"}, {13, "42.5"}, {14, note}}) +
           QStringList{"A comment"}},
      // The first line lost: every list is known by its head wherever it stands, and the lines
      // after it by what they hold; nothing takes a neighbour's value.
      {"first line lost",
       QStringList{"~ALL ARTISTS,Shift Artist", "~ALL ALBUMS,Shift Album", "2003-Feb", "122",
                   "47"} +
           good.mid(6),
       QStringList{"~ALL CATEGORIES", "~ALL ARTISTS,Shift Artist", "~ALL ALBUMS,Shift Album",
                   "2003-Feb", "122", "47"} +
           good.mid(6, 7) + QStringList{note, "A comment"}},
      // The artist list moved up; the headless line after it could be the artists' or the
      // albums': it is neither.
      {"a list moved up beside a headless line",
       with(good, {{1, "~ALL ARTISTS,Someone"}, {2, "Someone,Else"}, {3, ""}, {13, ""}}),
       with(good, {{1, "~ALL CATEGORIES"},
                   {2, "~ALL ARTISTS,Someone"},
                   {3, "~ALL ALBUMS"},
                   {13, "42.5"},
                   {14, note}}) +
           QStringList{"A comment"}},
      // The tempo lost: the chart position after it could be either of them, so both are reset;
      // every line after them keeps its own value.
      {"tempo lost", good.mid(0, 4) + good.mid(5),
       good.mid(0, 4) + QStringList{"?", "?"} + good.mid(6, 7) + QStringList{note, "A comment"}},
      // A line added: the lines after it are still read as their own.
      {"a line added", good.mid(0, 3) + QStringList{"Extra words"} + good.mid(3),
       good.mid(0, 13) + QStringList{note, "A comment"}},
      // A head with control characters around it is still the head; a name of nothing but control
      // characters is no name.
      {"heads and names of control characters",
       with(good, {{1, QString::fromLatin1("\x07~ALL CATEGORIES\x07,Rock,Pop")},
                   {2, QString::fromLatin1("~ALL ARTISTS,\x01")},
                   {13, ""}}),
       with(good,
            {{1, "~ALL CATEGORIES,Rock,Pop"}, {2, "~ALL ARTISTS"}, {13, "42.5"}, {14, note}}) +
           QStringList{"A comment"}},
      // A head is known by its words whatever stands around it: blanks and control characters
      // before it or before its comma, any case, the lists in another order. It is never a name.
      {"lists in another order, line 13 lost",
       QStringList{good[2], good[0], good[1]} + good.mid(3, 9),
       good.mid(0, 12) + QStringList{"42.5", note}},
      {"blanks around the heads",
       with(good, {{1, "~aLL cAtEgOrIeS ,Pop"},
                   {2, " ~ALL ARTISTS,Shift Artist"},
                   {3, QString::fromLatin1(" \x01~ALL  ALBUMS\t ,Hits,~all albums")},
                   {13, ""}}),
       with(good, {{2, "~ALL ARTISTS,Shift Artist"}, {13, "42.5"}, {14, note}}) +
           QStringList{"A comment"}},
      {"a head after blank names",
       with(good, {{2, QString::fromLatin1(" ,\x02,~ALL ARTISTS,Someone")}, {13, ""}}),
       with(good, {{13, "42.5"}, {14, note}}) + QStringList{"A comment"}},
      // Every name of a list is kept: a control character (a tab, a C1 character an older import
      // left) becomes "_" as in every name, and only empty elements go.
      {"names holding control characters",
       with(good, {{1, QString::fromUtf8("~ALL CATEGORIES,Pop,Rock\u0085Roll,,Jazz")},
                   {2, "~all artists,Some\tone,Else"},
                   {3, QString::fromUtf8("Best\u0092s\u0001,Hits")},
                   {13, ""}}),
       with(good, {{1, "~ALL CATEGORIES,Pop,Rock_Roll,Jazz"},
                   {2, "~ALL ARTISTS,Some_one,Else"},
                   {3, "~ALL ALBUMS,Best_s_,Hits"},
                   {13, "42.5"},
                   {14, note}}) +
           QStringList{"A comment"}},
      // A month in any case is read and written as the file holds it.
      {"month in capitals", with(good, {{4, "1999-JAN"}, {13, ""}}),
       with(good, {{4, "1999-Jan"}, {13, "42.5"}, {14, note}}) + QStringList{"A comment"}},
      {"month in small letters", with(good.mid(0, 12), {{4, "2003-dec"}}),
       with(good.mid(0, 12), {{4, "2003-Dec"}}) + QStringList{"42.5", note}},
      {"no month in capitals", with(good.mid(0, 12), {{4, "0000-XXX"}}),
       with(good.mid(0, 12), {{4, "0000-xxx"}}) + QStringList{"42.5", note}},
      // Lines of text that show nothing of an information file are no lists either.
      {"a letter", QStringList{"Dear Sir", "Thank you, for the records", "Regards"},
       QStringList{"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "0000-xxx", "?", "?", "0", "3",
                   "25", "1", "0", "?", "42.5", note}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(gPaths[4]).removeRecursively() && QDir().mkpath(gPaths[4]));
    writeBytes(music("Artist - Song.mp3"), "");
    writeBytes(info("Artist - Song"), (c.file.join("\r\n") + "\r\n").toUtf8());
    gLibraryChanged = true;
    EXPECT_EQ(runLoad(), nullptr);
    ASSERT_TRUE(endCodes_.empty());

    // The file written back.
    const QStringList after = lines(info("Artist - Song"));
    ASSERT_EQ(after.size(), c.expected.size()) << after.join('|').toStdString();
    for (int k = 0; k < after.size(); ++k) {
      if (c.expected[k] == note)
        EXPECT_TRUE(after[k].startsWith(note)) << after[k].toStdString();
      else
        EXPECT_EQ(after[k], c.expected[k]) << "line " << k + 1;
    }
    // The track table as the file has it.
    ASSERT_EQ(trackCount(), 1);
    EXPECT_EQ(gTrackCategories[1], c.expected[0]);
    EXPECT_EQ(gTrackArtists[1], c.expected[1]);
    EXPECT_EQ(gTrackAlbums[1], c.expected[2]);
    EXPECT_EQ(gTrackBpm[1], c.expected[4]);
    EXPECT_EQ(gTrackStyles[1], c.expected[9] + u',' + c.expected[10]);
    EXPECT_DOUBLE_EQ(gTrackDuration[1], c.expected[12].toDouble());
    // Every reader takes the file as it now stands.
    EXPECT_TRUE(TrackInfoFile::read(info("Artist - Song")).ok());
    EXPECT_EQ(ImportRefusalIndex(info("Artist - Song"), after), -1);
  }
}

TEST_F(LoaderTest, AFileOfJunkIsRepairedToTheValuesOfANewFile) {
  useKnownDefaultsAndLength();
  // Binary bytes with line ends among them: nothing of it is a line of an information file.
  QByteArray junk;
  uint32_t seed = 12345;
  for (int k = 0; k < 6000; ++k) {
    seed = seed * 1103515245u + 12345u;
    junk += k % 37 == 36 ? '\n' : char(seed >> 24);
  }
  junk.prepend(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11));
  writeBytes(music("Artist - Song.mp3"), "");
  writeBytes(info("Artist - Song"), junk);

  EXPECT_EQ(runLoad(), nullptr);
  EXPECT_TRUE(endCodes_.empty());
  const QStringList after = lines(info("Artist - Song"));
  ASSERT_EQ(after.size(), 14);
  EXPECT_EQ(after.mid(0, 13),
            (QStringList{"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "0000-xxx", "?", "?",
                         "0", "3", "25", "1", "0", "?", "42.5"}));
  EXPECT_TRUE(after[13].startsWith(QStringLiteral("File Was Repaired On ")));
  EXPECT_EQ(gTrackCategories[1], QStringLiteral("~ALL CATEGORIES"));
  EXPECT_DOUBLE_EQ(gTrackDuration[1], 42.5);
  EXPECT_TRUE(TrackInfoFile::read(info("Artist - Song")).ok());
}

TEST_F(LoaderTest, ThreeDamagedFilesAreRepairedAndTheLoadCompletes) {
  // Three kinds of damage: too short, line 13 not a number, and a file with no lines at all.
  writeBytes(music("a.mp3"), "");
  writeBytes(info("a"), truncatedInfo(5));
  writeBytes(music("b.mp3"), "");
  writeBytes(info("b"), infoBytes("1", "about three minutes"));
  writeBytes(music("c.mp3"), "");
  writeBytes(info("c"), "");
  writeBytes(music("d.mp3"), "");
  writeBytes(info("d"), infoBytes());

  FrmMap* open = runLoad();
  EXPECT_EQ(open, nullptr);
  EXPECT_TRUE(endCodes_.empty());
  ASSERT_EQ(trackCount(), 4);
  // Each gets the repair's comment line; b keeps its own comment after it.
  for (const auto& [name, count] : {std::pair{"a", 14}, std::pair{"b", 15}, std::pair{"c", 14}}) {
    const QStringList repaired = lines(info(QString::fromUtf8(name)));
    ASSERT_EQ(repaired.size(), count) << name;
    EXPECT_EQ(repaired[12], QStringLiteral("-1")) << name;  // empty music files cannot be measured
  }
  EXPECT_EQ(gTrackBpm[2], QStringLiteral("1"));
  EXPECT_EQ(gTrackBpm[4], QStringLiteral("120"));
}

TEST_F(LoaderTest, FilesReadAheadGiveTheSameTableAsReadingOneByOne) {
  // More tracks than are ever read ahead of the loop, each with its own tempo so that a value in
  // the wrong row shows. Among them, files the load itself writes or repairs while later tracks
  // that use the same file are already being read: the later track sees the file as written.
  const int count = 1200;
  for (int k = 0; k < count; ++k) {
    const QString name = QStringLiteral("t%1").arg(k, 4, 10, QLatin1Char('0'));
    writeBytes(music(name + ".mp3"), "");
    if (k == 300) {
      writeBytes(info("T0300"), infoBytes("300"));  // spelt in another case
    } else if (k == 100 || k == 600 || k == 1100) {
      writeBytes(info(name), truncatedInfo(12));  // damaged: repaired during the load
    } else if (k != 900) {
      writeBytes(info(name), infoBytes(QByteArray::number(k)));
    }
  }
  // Two music files of one name share its information file: a damaged one (repaired for the
  // first, then read by the second) and a missing one (written for the first).
  writeBytes(music("t0600.wav"), "");
  writeBytes(music("t0900.wav"), "");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FrmMap* open = runLoad();
    // Three damaged files in all: a fourth failure would have restored the backup and ended.
    EXPECT_EQ(open, nullptr);
    EXPECT_TRUE(endCodes_.empty());
    ASSERT_EQ(trackCount(), count + 2);
    for (int id = 1; id <= trackCount(); ++id) {
      const QString file = gTrackPath[size_t(id)].mid(gPaths[3].size() + 1);
      const int k = file.mid(1, 4).toInt();
      QString bpm = QString::number(k);
      // The damaged files keep their tempo when they are repaired.
      if (k == 100 || k == 600 || k == 1100) bpm = QStringLiteral("120");
      // The file written for a new track enters the table with "0"; read back, it holds "?".
      if (k == 900) bpm = round == 0 && file.endsWith(".mp3") ? "0" : "?";
      EXPECT_EQ(gTrackBpm[size_t(id)], bpm) << file.toStdString();
      EXPECT_EQ(gTrackName[size_t(id)], BaseNameOf(file));
    }
    EXPECT_EQ(lines(info("t0600")).size(), 14);  // repaired once: one comment line
  }
}

class RestoreTest : public LibraryFixture {
 protected:
  // Four damaged information files: the fourth failure of the load.
  void makeFourDamagedTracks() {
    for (const char* name : {"a", "b", "c", "d"}) {
      writeBytes(music(QString::fromUtf8(name) + ".mp3"), "");
      writeBytes(info(QString::fromUtf8(name)), truncatedInfo(12));
    }
  }
  QString backup() const { return root_ + "/Tarvo2007_Extra_bk"; }
  static constexpr const char* kUnstable =
      "TARVO 2007Has Encountered Unstable File/s and has to Close";
};

TEST_F(RestoreTest, FourthFailureRestoresTheDamagedFilesFromAWholeBackupAndEndsTheProgram) {
  makeFourDamagedTracks();
  // "e" is sound (the load never reaches it); its copy in the backup is older.
  writeBytes(music("e.mp3"), "");
  writeBytes(info("e"), infoBytes("77"));
  ASSERT_TRUE(QDir().mkpath(backup()));
  for (const char* name : {"a", "d", "e"})
    writeBytes(backup() + "/" + name + ".tvf", infoBytes("99"));
  writeBytes(backup() + "/b.tvf", truncatedInfo(5));  // a damaged copy is no help
  writeBytes(backup() + "/.backup-is-whole", "whole\r\n");

  dialogs_.answerMsgBox(vbOK, QString::fromLatin1(kUnstable));
  FrmMap* open = runLoad();

  ASSERT_EQ(endCodes_.size(), 1u);
  EXPECT_TRUE(dialogs_.prompts().first().contains(
      QStringLiteral("\nPlease Restart TARVO 2007\nRecent Changes May Need To be Repeated !")));
  // No finishing step and no hand-back ran after the end.
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->lastOutcome(), LoadOutcome::ProgramEnded);
  EXPECT_EQ(open->failureCount(), 4);
  EXPECT_EQ(handBacks_, 0);
  EXPECT_TRUE(gLibraryChanged);
  // "a" (repaired by this load) and "d" (still damaged) take the backup's copies; "b" keeps its
  // repair, "c" has no copy, and the sound "e" is never replaced.
  EXPECT_EQ(lines(info("a"))[4], QStringLiteral("99"));
  EXPECT_EQ(lines(info("d"))[4], QStringLiteral("99"));
  EXPECT_EQ(lines(info("b")).size(), 14);
  EXPECT_EQ(lines(info("c")).size(), 14);
  EXPECT_EQ(lines(info("e"))[4], QStringLiteral("77"));
  // Both folders stay where they are.
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files).size(), 4);
  EXPECT_FALSE(QDir(root_ + "/tmpRename").exists());
}

TEST_F(RestoreTest, ABackupThatIsNotWholeIsNeverRestored) {
  makeFourDamagedTracks();
  ASSERT_TRUE(QDir().mkpath(backup()));
  // Cut short: copies, but no mark.
  for (const char* name : {"a", "d"}) writeBytes(backup() + "/" + name + ".tvf", infoBytes("99"));
  dialogs_.answerMsgBox(vbOK, QString::fromLatin1(kUnstable));
  runLoad();

  EXPECT_EQ(endCodes_.size(), 1u);
  EXPECT_EQ(lines(info("a")).size(), 14);  // its repair
  EXPECT_EQ(readBytes(info("d")), truncatedInfo(12));
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files).size(), 2);
  EXPECT_FALSE(QDir(root_ + "/tmpRename").exists());
}

TEST_F(RestoreTest, WithoutBackupTheProgramStillEndsAndTheFolderStays) {
  makeFourDamagedTracks();
  dialogs_.answerMsgBox(vbOK, QString::fromLatin1(kUnstable));
  runLoad();
  EXPECT_EQ(endCodes_.size(), 1u);
  EXPECT_TRUE(QDir(gPaths[4]).exists());
  EXPECT_FALSE(QDir(root_ + "/tmpRename").exists());
  // The three repaired before the end keep their repair.
  EXPECT_EQ(lines(info("a")).size(), 14);
  EXPECT_EQ(lines(info("d")).size(), 12);
}

TEST_F(RestoreTest, UnreadableFileFailsEveryAttempt) {
  // A folder where the information file should be cannot be read nor repaired.
  writeBytes(music("x.mp3"), "");
  ASSERT_TRUE(QDir().mkpath(info("x")));
  dialogs_.answerMsgBox(vbOK, QString::fromLatin1(kUnstable));
  FrmMap* open = runLoad();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->failureCount(), 4);
  EXPECT_EQ(endCodes_.size(), 1u);
}

TEST_F(RestoreTest, ARestoreTheDiskRefusesLeavesTheWindowOpen) {
  makeFourDamagedTracks();
  ASSERT_TRUE(QDir().mkpath(backup()));
  writeBytes(backup() + "/d.tvf", infoBytes("99"));
  writeBytes(backup() + "/.backup-is-whole", "whole\r\n");
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Disk full"));
  // The flush of the restored copies fails (after the flushes of the three repairs, each of the
  // file and of its folder).
  FailNextSaveStep(SaveStep::Sync, ENOSPC, 6);
  FrmMap* open = runLoad();
  ClearSaveFault();

  EXPECT_TRUE(endCodes_.empty());
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->lastOutcome(), LoadOutcome::RestoreFailed);
  EXPECT_TRUE(open->isEnabled());
  EXPECT_EQ(handBacks_, 0);
  // Closing the window hands back to the console.
  open->close();
  EXPECT_FALSE(isLoaded<FrmMap>());
  EXPECT_EQ(handBacks_, 1);
  EXPECT_FALSE(gLibraryChanged);
}

// ---------------------------------------------------------------------------------------------
// Reference folders, utility folder, listing order, files from Windows
// ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, ShortcutsLeaveReferenceFoldersButStayInPlaylists) {
  const QString category = gPaths[5] + "/Rock";
  const QString artist = gPaths[6] + "/Someone";
  const QString playlist = gPaths[1] + "/Wedding Reception";
  for (const QString& folder : {category, artist, playlist}) ASSERT_TRUE(QDir().mkpath(folder));
  writeBytes(category + "/old track.lnk", "L");
  writeBytes(category + "/LOUD.LNK", "L");
  writeBytes(category + "/notes.txt", "keep");
  QFile::setPermissions(category + "/LOUD.LNK", QFile::ReadOwner);  // read-only goes too
  writeBytes(artist + "/a.Lnk", "L");
  writeBytes(playlist + "/party.lnk", "L");

  runLoad();
  EXPECT_EQ(QDir(category).entryList(QDir::Files), QStringList{"notes.txt"});
  EXPECT_TRUE(QDir(artist).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(QDir(playlist).entryList(QDir::Files), QStringList{"party.lnk"});
}

// A save of a new playlist killed between making its hidden folder and writing its journal leaves
// that folder, empty, beside no playlist (".Evening.new"): the next load removes it, and one
// holding only the playlist files the program writes. What may be someone else's or still needed
// stays: a hidden ".new" folder holding anything else, one beside a playlist moved aside by a
// replace (settled at the next listing), a link (and what it leads to), and what lies in a
// category folder that is a link out of the library.
TEST_F(LoaderTest, AHiddenFolderOfANewPlaylistCutShortIsRemovedByTheNextLoad) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + "/program/");  // the error log's folder
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  const QString house = gPaths[1] + "/House";
  const QString outside = root_ + "/outside";
  for (const QString& folder : {house, outside + "/Mine", outside + "/Category/.Out.new"})
    ASSERT_TRUE(QDir().mkpath(folder));
  writeBytes(outside + "/Mine/1~Mine.lnk", "L");
  ASSERT_TRUE(QFile::link(outside + "/Category", gPaths[1] + "/Linked"));
  const struct {
    const char* folder;  // in House
    QStringList files;   // what it holds
    bool removed;
  } cases[] = {
      {".Evening.new", {}, true},
      {".Party(Grp).new", {"1~Intro.lnk", "Intro1.txt", ".2~Next.lnk.1a2b.tmp"}, true},
      {".Photos.new", {"1~A.lnk", "cover.jpg"}, false},
      {".Solo.new", {"1~A.lnk"}, false},  // with ".Solo.old": a replace between its moves
      {".Solo.old", {"1~B.lnk"}, false},
  };
  for (const auto& c : cases) {
    const QString folder = house + "/" + c.folder;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& file : c.files) writeBytes(folder + "/" + file, "L");
  }
  ASSERT_TRUE(QFile::link(outside + "/Mine", house + "/.Mine.new"));

  runLoad();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(QFileInfo::exists(house + "/" + c.folder), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(QDir(house + "/" + c.folder).entryList(QDir::Files | QDir::Hidden).size(),
                c.files.size());
    }
  }
  EXPECT_TRUE(QFileInfo(house + "/.Mine.new").isSymLink());
  EXPECT_TRUE(QFile::exists(outside + "/Mine/1~Mine.lnk"));
  EXPECT_TRUE(QDir(outside + "/Category/.Out.new").exists());
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath()))
                  .contains("Library load: removed the hidden folder a playlist save cut short "
                            "before its journal left: " +
                            house + "/.Evening.new"));
}

TEST_F(LoaderTest, UtilityFolderCountsFilesAndDropsEmptySubfolders) {
  const QString util = gPaths[8];
  ASSERT_TRUE(QDir().mkpath(util + "/empty"));
  ASSERT_TRUE(QDir().mkpath(util + "/two"));
  writeBytes(util + "/two/1.wav", "");
  writeBytes(util + "/two/2.wav", "");
  ASSERT_TRUE(QDir().mkpath(util + "/nested/deeper"));
  writeBytes(util + "/nested/deeper/kept.wav", "");
  writeBytes(util + "/loose.wav", "");

  runLoad();
  EXPECT_EQ(gUtilityFileCount, 2);
  EXPECT_FALSE(QDir(util + "/empty").exists());
  EXPECT_TRUE(QDir(util + "/two").exists());
  // A subfolder without files of its own but with a folder inside keeps everything.
  EXPECT_TRUE(QFile::exists(util + "/nested/deeper/kept.wav"));
}

TEST_F(LoaderTest, TrackIdsFollowTheSortedListingAtEveryLoad) {
  const QStringList names = {"zeta.mp3",   "Alpha.mp3", "alpha.mp3", "beta.MP3",   "Ökö.mp3",
                             "_under.mp3", "10.mp3",    "9.mp3",     ".hidden.mp3"};
  for (const QString& name : names) {
    writeBytes(music(name), "");
    if (!name.startsWith(u'.')) writeBytes(info(BaseNameOf(name)), infoBytes());
  }
  ASSERT_TRUE(QDir().mkpath(music("a folder.mp3")));

  runLoad();
  std::vector<QString> first = gTrackPath;
  // The order is the file-system layer's own.
  QStringList expected = gFso.Files(gPaths[3]);
  ASSERT_EQ(trackCount(), expected.size());
  for (int id = 1; id <= trackCount(); ++id) {
    EXPECT_EQ(gTrackPath[static_cast<size_t>(id)], music(expected[id - 1])) << id;
  }
  EXPECT_EQ(gTrackName[1], QStringLiteral("10"));
  EXPECT_EQ(gTrackName[3], QStringLiteral("Alpha"));
  EXPECT_EQ(gTrackName[4], QStringLiteral("alpha"));

  runLoad();
  EXPECT_EQ(gTrackPath, first);
  EXPECT_EQ(SortedSubFolders(gPaths[3]), gFso.SubFolders(gPaths[3]));
}

// What holds a track id across loads (the console's queue, decks, session list) is told at every
// load what each id it holds is now: the id of the same music file, 0 for a track that is gone.
TEST_F(LoaderTest, EveryLoadTellsTheTrackHoldersTheNewIdOfEachTrack) {
  struct Holders : TrackHolders {
    std::vector<TrackIdMap> maps;
    int trackRenamed(const TrackFileRename&) override { return 0; }
    int trackDeleted(long long, const QString&) override { return 0; }
    void trackIdsChanged(const TrackIdMap& map) override { maps.push_back(map); }
  } holders;
  struct Told {
    explicit Told(TrackHolders* h) { gTrackHolders = h; }
    ~Told() { gTrackHolders = nullptr; }
  } told(&holders);
  for (const char* name : {"A1", "A2", "B3", "C4", "c4"}) {
    writeBytes(music(QString::fromLatin1(name) + ".mp3"), "");
    writeBytes(info(QString::fromLatin1(name)), infoBytes());
  }
  // The id of a track name in the table as it stands.
  const auto idOf = [](const char* name) {
    for (int id = 1; id <= trackCount(); ++id)
      if (gTrackName[size_t(id)] == QLatin1String(name)) return id;
    return 0;
  };
  runLoad();
  ASSERT_EQ(holders.maps.size(), 1u);
  const int a1 = idOf("A1"), a2 = idOf("A2"), b3 = idOf("B3"), bigC4 = idOf("C4"),
            smallC4 = idOf("c4");
  ASSERT_EQ(trackCount(), 5);

  // Between two loads: A2 deleted (its entry blanked), C4 renamed to A0 (its entry follows),
  // and B3's entry spelt in another case than its file.
  ASSERT_TRUE(QFile::remove(music("A2.mp3")));
  blankTrackEntry(a2);
  ASSERT_TRUE(QFile::rename(music("C4.mp3"), music("A0.mp3")));
  ASSERT_TRUE(QFile::rename(info("C4"), info("A0")));
  renameTrackEntry(bigC4, "A0", music("A0.mp3"));
  gTrackPath[size_t(b3)] = music("b3.MP3");
  runLoad();
  ASSERT_EQ(holders.maps.size(), 2u);
  const TrackIdMap& map = holders.maps[1];
  EXPECT_FALSE(map.identity());
  const std::pair<long long, long long> ids[] = {
      {a1, idOf("A1")},
      {a2, 0},                // gone
      {b3, idOf("B3")},       // found in any case
      {bigC4, idOf("A0")},    // renamed
      {smallC4, idOf("c4")},  // its own file, not the one of the same name in another case
      {6, 0},                 // no track of the earlier load
      {0, 0},                 // a file of no track
      {-1, -1},               // nothing
  };
  for (const auto& [before, after] : ids) EXPECT_EQ(map.newId(before), after) << before;
  EXPECT_EQ(idOf("A0"), 1);

  // A load that changes nothing changes no id.
  runLoad();
  EXPECT_TRUE(holders.maps[2].identity());

  // Loads that end before they list the music folder (a reference folder gone, the music folder
  // not there) tell nothing: the tracks are not gone. The next load that lists the music folder
  // maps the ids the holders still hold, those of the last load they were told of.
  const int b3Now = idOf("B3");
  ASSERT_TRUE(QDir(gPaths[7]).removeRecursively());
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Path not found: "));
  runLoad();
  EXPECT_EQ(trackCount(), 0);
  ASSERT_TRUE(QDir().mkpath(gPaths[7]));
  const QString away = gPaths[3] + QStringLiteral(".away");
  ASSERT_TRUE(QDir().rename(gPaths[3], away));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("The Music Folder Cannot Be Read"));
  runLoad();
  EXPECT_EQ(trackCount(), 0);
  EXPECT_EQ(holders.maps.size(), 3u);
  ASSERT_TRUE(QDir().rename(away, gPaths[3]));
  ASSERT_TRUE(QFile::remove(music("A1.mp3")));  // meanwhile: B3 moves up
  runLoad();
  ASSERT_EQ(holders.maps.size(), 4u);
  EXPECT_EQ(holders.maps[3].newId(b3Now), idOf("B3"));
  EXPECT_EQ(idOf("B3"), b3Now - 1);
}

TEST_F(LoaderTest, ListingsMatchTheFileSystemLayerForPlainAndOtherNames) {
  // Plain ASCII names (the quick sort) and names with other letters (the general one): case
  // variants, prefixes, signs between the cases' letters, a link to a file and one to a folder.
  const QStringList ascii = {"ab.mp3", "AB.mp3", "Ab.mp3", "ab",  "abc",  "a_b", "a[b", "a`b",
                             "A b",    "a-b",    "Zed",    "zed", "~all", "10",  "9",   "x.y.z"};
  const QString plain = root_ + "/plain";
  const QString other = root_ + "/other";
  ASSERT_TRUE(QDir().mkpath(plain));
  ASSERT_TRUE(QDir().mkpath(other));
  for (const QString& name : ascii) {
    writeBytes(plain + '/' + name, "");
    writeBytes(other + '/' + name, "");
  }
  for (const char* name : {"\xC3\xA9"
                           "cole",
                           "\xC3\x89"
                           "COLE",
                           "\xC3\x9F", "SS", "ss"})
    writeBytes(other + '/' + QString::fromUtf8(name), "");
  ASSERT_TRUE(QFile::link(plain + "/ab", plain + "/link to file"));
  ASSERT_TRUE(QDir().mkpath(plain + "/Sub"));
  ASSERT_TRUE(QFile::link(plain + "/Sub", plain + "/link to folder"));
  writeBytes(plain + "/.hidden", "");

  for (const QString& folder : {plain, other}) {
    EXPECT_EQ(SortedFiles(folder), gFso.Files(folder)) << folder.toStdString();
    EXPECT_EQ(SortedSubFolders(folder), gFso.SubFolders(folder)) << folder.toStdString();
  }
  EXPECT_EQ(SortedSubFolders(plain), (QStringList{"link to folder", "Sub"}));
  // The folder itself is found in another case too.
  EXPECT_EQ(SortedFiles(root_ + "/PLAIN"), gFso.Files(plain));
  EXPECT_THROW(SortedFiles(root_ + "/missing"), VbError);
}

TEST_F(LoaderTest, LibraryWrittenByWindowsIsReadCorrectly) {
  // CR LF line ends, Windows-1252 names in the lists, the extension in upper case.
  writeBytes(music("Beyonce - Halo.mp3"), "");
  writeBytes(gPaths[4] + "/Beyonce - Halo.TVF",
             infoBytes("?", "215,5", "~ALL ARTISTS,Beyonc\xE9,Caf\xE9 \x80uro"));
  writeBytes(music("Plain.mp3"), "");
  writeBytes(info("Plain"), infoBytes());

  runLoad();
  ASSERT_EQ(trackCount(), 2);
  EXPECT_EQ(gTrackArtists[1], QString::fromUtf8("~ALL ARTISTS,Beyoncé,Café €uro"));
  EXPECT_DOUBLE_EQ(gTrackDuration[1], 215.5);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("?"));
  // The file was found under its own spelling: no second file was made.
  EXPECT_FALSE(QFile::exists(info("Beyonce - Halo")));
  EXPECT_TRUE(QFile::exists(gPaths[4] + "/Beyonce - Halo.TVF"));
}

TEST_F(LoaderTest, RepairInfoFileRewritesOnlyAnExistingFile) {
  clearLibraryTables();
  growTrackTable(2);
  gTrackName[1] = "has file";
  gTrackPath[1] = music("has file.mp3");
  gTrackName[2] = "no file";
  gTrackPath[2] = music("no file.mp3");
  writeBytes(info("has file"), truncatedInfo(12));
  gLengthMeasurement = [](const QString&) { return 42.5; };

  RepairInfoFile(1);
  RepairInfoFile(2);
  const QStringList repaired = lines(info("has file"));
  ASSERT_EQ(repaired.size(), 14);
  EXPECT_EQ(repaired[0], QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_EQ(repaired[12], QStringLiteral("42.5"));
  EXPECT_FALSE(QFile::exists(info("no file")));

  dialogs_.answerMsgBox(vbOK, QStringLiteral("Subscript out of range"));
  RepairInfoFile(7);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The loader's own reader of lines 1 to 13 must agree with the general reader on every encoding
// and line ending a file can have.
class FixedLinesReaderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FixedLinesReaderTest, AgreesWithTheGeneralReader) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  QByteArray bytes = QByteArray::fromPercentEncoding(GetParam());
  {
    QFile f(folder + "/T\xC3\xA9st.tvf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TrackInfoFolder reader(folder);
  const TrackInfoReadResult fast = reader.readFixedLines(QString::fromUtf8("T\xC3\xA9st"));
  const TrackInfoReadResult general =
      TrackInfoFile::read(folder + QString::fromUtf8("/T\xC3\xA9st.tvf"));
  ASSERT_EQ(fast.status, general.status) << fast.message.toStdString();
  if (!general.ok()) return;
  QStringList fixed = general.file.lines().mid(0, 13);
  EXPECT_EQ(fast.file.lines(), fixed);
  EXPECT_TRUE(fast.file.comments.isEmpty());
}

// Percent-encoded file contents.
INSTANTIATE_TEST_SUITE_P(
    Encodings, FixedLinesReaderTest,
    ::testing::Values(
        // CR LF, plain ASCII, comments after line 13
        "a%0D%0Ab%0D%0Ac%0D%0Ad%0D%0A5%0D%0A6%0D%0A7%0D%0A8%0D%0A9%0D%0A1%0D%0A0%0D%0A%3F%0D%0A"
        "12.5%0D%0Acomment%0D%0A",
        // LF only, no line end after line 13
        "a%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A-1",
        // UTF-8 names, a lone CR as a line end
        "~ALL%20ARTISTS,Beyonc%C3%A9%0Ab%0Dc%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A3%0A",
        // lone CR line ends only, with a comment
        "a%0Db%0Dc%0Dd%0D5%0D6%0D7%0D8%0D9%0D1%0D0%0D%3F%0D3%0Dnote%0D",
        // a byte-order mark at the start of a later line (two files joined), here on line 13
        "a%0Ab%0A%EF%BB%BFc%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A%EF%BB%BF3%0A",
        // Windows-1252 fixed lines with a UTF-8 comment
        "Caf%E9%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A3%0Anote%C3%A9%0A",
        // UTF-8 fixed lines, a Windows-1252 byte only in a comment line
        "Caf%C3%A9%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A3%0Abad%E9%0A",
        // UTF-8 byte-order mark
        "%EF%BB%BFa%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A3,5%0A",
        // UTF-16 little endian with its mark
        "%FF%FEa%00%0A%00b%00%0A%00c%00%0A%00d%00%0A%005%00%0A%006%00%0A%007%00%0A%008%00%0A%00"
        "9%00%0A%001%00%0A%000%00%0A%00%3F%00%0A%004%00%0A%00",
        // damaged: 12 lines, and a line 13 that is no number
        "a%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0A",
        "a%0Ab%0Ac%0Ad%0A5%0A6%0A7%0A8%0A9%0A1%0A0%0A%3F%0Along%0A",
        // empty
        ""));

TEST(TrackInfoNumberTest, PlainFormsReadAsTheLocaleFreeConversionDoes) {
  for (const char* text : {"215", "-1", "215.25", "0.1", "0000.5000", "179769313486231570000",
                           "3.14159265358979323846264338327950288", "-0", "12345678.000001"}) {
    bool ok = false;
    const double expected = QLocale::c().toDouble(QString::fromLatin1(text), &ok);
    ASSERT_TRUE(ok) << text;
    const std::optional<double> got = parseTrackInfoNumber(QString::fromLatin1(text));
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, expected) << text;
  }
  for (const char* text : {"", "-", ".", ".5x", "1-2", "1..2", "abc", "1e999"}) {
    EXPECT_FALSE(parseTrackInfoNumber(QString::fromLatin1(text)).has_value()) << text;
  }
  EXPECT_EQ(parseTrackInfoNumber(QStringLiteral(" 1e3 ")), 1000.0);
  EXPECT_EQ(parseTrackInfoNumber(QStringLiteral("2,5")), 2.5);
}

}  // namespace
}  // namespace tarvo
