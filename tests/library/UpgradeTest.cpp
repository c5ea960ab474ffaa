#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTest>
#include <QTimer>
#include <optional>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "app/DJSplash.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/mMixer.h"
#include "library/TrackInfoFile.h"
#include "library/frm4update.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/App.h"
#include "platform/system/DisplayModes.h"
#include "support/QueuedInput.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

class UpgradeTest : public test::LibraryFixture {
 protected:
  // An old information file: 12 lines with the given line 7, then the comment lines.
  QByteArray oldFile(const QByteArray& line7, const QByteArrayList& comments = {}) {
    QByteArray out =
        "~ALL CATEGORIES,Pop\r\n~ALL ARTISTS,Someone\r\n~ALL ALBUMS\r\n1999-Mar\r\n"
        "120\r\n4\r\n" +
        line7 + "\r\n5\r\n30\r\n1\r\n0\r\n?\r\n";
    for (const QByteArray& c : comments) out += c + "\r\n";
    return out;
  }
  // An old file that is one line short.
  QByteArray elevenLines() {
    QByteArray eleven = oldFile("0");
    eleven.chop(eleven.size() - eleven.lastIndexOf("?\r\n"));  // drop line 12
    return eleven;
  }
  QString infoDir() const { return gPaths[4]; }
  QString backup() const { return root_ + "/V114Back"; }
  QStringList infoFiles() const { return QDir(infoDir()).entryList(QDir::Files, QDir::Name); }

  frm4update& window() {
    frm4update& w = form<frm4update>();
    w.Doup();
    return w;
  }
};

TEST_F(UpgradeTest, OfferedWhileAnyOldFileIsLeft) {
  struct Case {
    QStringList files;  // in the information folder
    bool offered;
  } cases[] = {
      {{"a.tvf", "b.txt"}, true},  // an old file after a current one (an interrupted upgrade)
      {{"a.txt", "b.tvf"}, true},
      {{"a.TVF", "b.Tvf"}, false},
      {{"track"}, true},  // no extension
      {{".hidden.txt", "a.tvf"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.join(' ').toStdString());
    QDir(infoDir()).removeRecursively();
    QDir().mkpath(infoDir());
    for (const QString& name : c.files) writeBytes(infoDir() + '/' + name, oldFile("0"));
    splashes_ = 0;
    frm4update& w = window();
    EXPECT_EQ(isLoaded<frm4update>(), c.offered);
    EXPECT_EQ(splashes_, c.offered ? 0 : 1);
    if (c.offered) {
      EXPECT_TRUE(w.Command1->isEnabled());
      unload(w);
    }
  }
  QDir(infoDir()).removeRecursively();
  QDir().mkpath(infoDir());
  QDir().mkpath(infoDir() + "/sub.txt");  // a folder is no file
  window();
  EXPECT_FALSE(isLoaded<frm4update>());

  // The text and Start wait for the user.
  writeBytes(infoDir() + "/c.dat", oldFile("0"));
  frm4update& w = window();
  ASSERT_TRUE(isLoaded<frm4update>());
  EXPECT_EQ(w.Caption(), QStringLiteral("Version Convertion 1.1.4"));
  EXPECT_TRUE(w.Command1->isEnabled());
  EXPECT_TRUE(w.Text1->Text().startsWith(
      QStringLiteral("TARVO 2007 Has Detected that You Have a Pre Version 1.1.4")));
  EXPECT_TRUE(w.Text1->Text().endsWith(
      QStringLiteral("( This Proceedure must complete before Tarvo 2007 1.1.4 can be used )")));
}

TEST_F(UpgradeTest, EmptyFolderOffersNothing) {
  window();
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_GE(splashes_, 1);
}

TEST_F(UpgradeTest, ConversionCompletesLineSevenAddsLengthAndRenames) {
  test::writeToneMp3(music("mode.MP3"), 44100);  // 1 second, extension in another case
  writeBytes(infoDir() + "/mode.txt", oldFile("0", {"first note", "1", "second note"}));
  writeBytes(infoDir() + "/pair.dat", oldFile("1,2"));
  writeBytes(infoDir() + "/three.old", oldFile("1,2,3"));
  writeBytes(music("three.wav"), "");  // only MP3 files are measured
  writeBytes(infoDir() + "/zz.tvf", infoBytes());
  writeBytes(music("pair.mp3"), QByteArray(3000, 'x'));  // broken: no length, no failure

  frm4update& w = window();
  ASSERT_TRUE(w.Command1->isEnabled());
  w.Command1->Click();

  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(splashes_, 1);
  EXPECT_EQ(infoFiles(), (QStringList{"mode.tvf", "pair.tvf", "three.tvf", "zz.tvf"}));

  const QStringList mode = lines(infoDir() + "/mode.tvf");
  ASSERT_EQ(mode.size(), 15);
  EXPECT_EQ(mode[6], QStringLiteral("0,1,1"));
  EXPECT_EQ(mode[12], QStringLiteral("1"));
  // The comment reading exactly like the new line 13 is dropped, the others kept in order.
  EXPECT_EQ(mode.mid(13), (QStringList{"first note", "second note"}));

  const QStringList pair = lines(infoDir() + "/pair.tvf");
  EXPECT_EQ(pair[6], QStringLiteral("1,2,1"));
  EXPECT_EQ(pair[12], QStringLiteral("-1"));
  const QStringList three = lines(infoDir() + "/three.tvf");
  EXPECT_EQ(three[6], QStringLiteral("1,2,3"));
  EXPECT_EQ(three[12], QStringLiteral("-1"));
  EXPECT_EQ(three.size(), 13);

  // Every converted file is a complete current file.
  for (const QString& name : infoFiles()) {
    EXPECT_TRUE(TrackInfoFile::read(infoDir() + '/' + name).ok()) << name.toStdString();
  }
  // The backup holds every file as it was before.
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files, QDir::Name),
            (QStringList{"mode.txt", "pair.dat", "three.old", "zz.tvf"}));
  EXPECT_EQ(readBytes(backup() + "/pair.dat"), oldFile("1,2"));
}

// The upgrade lets the event loop run between its files. The window's close box clicked then is
// refused: the conversion runs to its end, and only then does the window go and the program
// start, with every file converted.
TEST_F(UpgradeTest, TheCloseBoxDuringTheConversionWaitsForItsEnd) {
  QStringList converted;
  for (int i = 1; i <= 5; ++i) {
    writeBytes(infoDir() + QStringLiteral("/t%1.txt").arg(i), oldFile("0"));
    converted << QStringLiteral("t%1.tvf").arg(i);
  }
  frm4update& w = window();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  int closes = 0;
  bool stayed = false;
  QTimer hand;
  hand.setInterval(0);
  QObject::connect(&hand, &QTimer::timeout, &w, [&] {
    if (closes > 0 || infoFiles().filter(QStringLiteral(".tvf")).isEmpty()) return;
    ++closes;
    w.close();  // the close box, once the first file is converted
    stayed = isLoaded<frm4update>();
  });
  hand.start();
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  hand.stop();
  ASSERT_EQ(closes, 1);
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(splashes_, 1);
  EXPECT_EQ(infoFiles(), converted);
}

// A display of the optimum size, for the splash's checks.
class OptimumDisplay : public DisplayModes {
 public:
  DisplayModeList listModes() override {
    DisplayModeList l;
    l.status = DisplayModeStatus::Ok;
    l.current = QSize(1280, 1024);
    l.modes = {{1024, 768, 60}, {1280, 1024, 60}};
    return l;
  }
  DisplayModeStatus setSize(int, int) override { return DisplayModeStatus::Ok; }
};

// Keeps the window system from activating one window, as a window manager that keeps the
// keyboard where the user's hand last was does with a window that appears meanwhile.
class NoActivation : public QObject {
 public:
  explicit NoActivation(const char* className) : className_(className) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::WindowActivate && watched->inherits(className_);
  }

 private:
  const char* className_;
};

// The start after the upgrade window as the program wires it: the splash runs its checks on a
// display of the optimum size with one sound device, in a program folder of its own, and hands
// over to the console (gShowConsoleHook, set by the test).
class StartAfterTheUpgrade {
 public:
  StartAfterTheUpgrade() : dataHome_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(programFolder_.path()));
    setDisplayModes(std::make_unique<OptimumDisplay>());
    DJSplash::setSystemSources(
        [] {
          OSVersionRecord r;
          r.platformId = OSVersionRecord::kLinux;
          return r;
        },
        [](SystemMetric m) {
          return m == SystemMetric::CxScreen ? 1280 : m == SystemMetric::CyScreen ? 1024 : 0;
        });
    setMixerDeviceNameProvider([] { return QStringList{QStringLiteral("Main Out")}; });
    gShowSplashHook = [] { form<DJSplash>().Show(); };
  }
  ~StartAfterTheUpgrade() {
    gShowConsoleHook = nullptr;
    setMixerDeviceNameProvider({});
    DJSplash::setSystemSources({}, {});
    setDisplayModes(nullptr);
    qputenv("XDG_DATA_HOME", dataHome_);
  }
  StartAfterTheUpgrade(const StartAfterTheUpgrade&) = delete;
  StartAfterTheUpgrade& operator=(const StartAfterTheUpgrade&) = delete;

  // Waits until the splash has run all its checks, then lets its ten seconds be up: it hands over
  // to the console. False when the checks did not complete.
  static bool splashHandsOver() {
    const bool checked = waitUntil(
        [] { return isLoaded<DJSplash>() && form<DJSplash>().Timer1->Interval() == 10000; },
        20000);
    if (isLoaded<DJSplash>()) form<DJSplash>().Timer1->tick();
    return checked;
  }

 private:
  test::TempDir programFolder_;
  QByteArray dataHome_;
};

// The start goes on to the console however the upgrade window is closed: its close box clicked
// again and again during the conversion and after it, the splash that follows runs all its
// checks (also when the window system does not make it the active window), and its end hands
// over to the console.
TEST_F(UpgradeTest, CloseBoxClickedDuringAndAfterTheConversionTheStartGoesOnToTheConsole) {
  StartAfterTheUpgrade start;
  auto consoles = std::make_shared<int>(0);
  gShowConsoleHook = [consoles] { ++*consoles; };

  for (const bool activated : {true, false}) {
    SCOPED_TRACE(activated ? "the splash activated" : "the splash never activated");
    *consoles = 0;
    QDir(App::Path()).removeRecursively();
    for (int i = 1; i <= 8; ++i)
      writeBytes(infoDir() + QStringLiteral("/t%1.txt").arg(i), oldFile("0"));
    std::optional<NoActivation> windowSystem;
    if (!activated) windowSystem.emplace("tarvo::DJSplash");

    QPointer<frm4update> w = &window();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    int closes = 0;
    QTimer hand;
    hand.setInterval(1);
    QObject::connect(&hand, &QTimer::timeout, [&] {
      if (!w) return;
      ++closes;
      w->close();  // the close box
    });
    hand.start();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    const bool checked = StartAfterTheUpgrade::splashHandsOver();
    hand.stop();
    // Closed during the conversion and again after it (a fast machine is through in a few ticks).
    EXPECT_GE(closes, 2);
    EXPECT_EQ(infoFiles().filter(QStringLiteral(".tvf")).size(), 8);
    EXPECT_TRUE(checked) << "the splash's checks did not complete";
    EXPECT_TRUE(QFileInfo::exists(App::Path() + QStringLiteral("/RequestFiles/Messages.txt")));
    EXPECT_FALSE(isLoaded<DJSplash>());
    EXPECT_EQ(*consoles, 1);
    flushDeferredDeletes();
    QDir(backup()).removeRecursively();
  }
}

// The close box clicked, and Start clicked right behind it, before the program got to either:
// the close is taken (the window goes without converting; the next start offers the upgrade
// again), and the Start queued behind it reaches nothing of the closed window. The start goes on
// through the splash to the console, whose library loader settles the change a kill cut short and
// loads the library. The track whose old file waits for the upgrade is listed with what that file
// holds, and nothing is written for it (a file written now would stand in its conversion's way):
// that is said once.
TEST_F(UpgradeTest, StartQueuedBehindAnAcceptedCloseStartsNothingAndTheStartLoadsTheLibrary) {
  test::RecordingReporter errors;
  StartAfterTheUpgrade start;
  // The console's first activation shows the library loader.
  gShowConsoleHook = [] { form<FrmMap>().Show(); };
  test::writeToneMp3(music("a.mp3"), 44100);  // a length the conversion would measure
  writeBytes(infoDir() + "/a.txt", oldFile("0", {"note a"}));
  writeBytes(music("b.mp3"), "");
  writeBytes(info("b"), infoBytes("99"));
  leaveRenameCutShort("b", "c");

  frm4update& w = window();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.Command1->isEnabled());
  test::postWindowClose(&w);
  test::postClick(w.Command1);
  dialogs_.answerMsgBox(vbOK, "A Track Rename Cut Short Was Taken Back");
  dialogs_.answerMsgBox(vbOK, "1 Track Waits For The One-Time Data Upgrade");
  EXPECT_TRUE(StartAfterTheUpgrade::splashHandsOver()) << "the splash's checks did not complete";
  ASSERT_TRUE(waitUntil([this] { return handBacks_ > 0; }, 20000)) << "no library load ended";

  EXPECT_TRUE(errors.reports.isEmpty()) << errors.reports.join(u'\n').toStdString();
  // Nothing was converted: the old file is as it was, alone, and no backup was begun.
  EXPECT_EQ(readBytes(infoDir() + "/a.txt"), oldFile("0", {"note a"}));
  EXPECT_FALSE(QFile::exists(info("a")));
  EXPECT_FALSE(QDir(backup()).exists());
  EXPECT_FALSE(QDir(root_ + "/V114Back.part").exists());
  // The console has the library, with the change cut short taken back and said.
  EXPECT_FALSE(gLibraryChanged);
  EXPECT_TRUE(journals().isEmpty());
  EXPECT_EQ(dialogs_.prompts().size(), 2);
  ASSERT_EQ(trackCount(), 2);
  EXPECT_EQ(gTrackName[1], QStringLiteral("a"));
  EXPECT_EQ(gTrackCategories[1], QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_EQ(gTrackArtists[1], QStringLiteral("~ALL ARTISTS,Someone"));
  EXPECT_GT(gTrackDuration[1], 0);  // its music file measured
  EXPECT_EQ(gTrackName[2], QStringLiteral("b"));
  EXPECT_EQ(gTrackBpm[2], QStringLiteral("99"));
}

// While a track's old file waits for the upgrade, a library load writes nothing for the track,
// whatever its current file is (missing, or damaged), and lists it with what the old file holds;
// an old file that cannot be used lists it with default data, said beside its name. The load
// says it once in a run of the program (the upgrade is offered at every start).
TEST_F(UpgradeTest, ALoadWritesNothingForATrackWhoseOldFileWaitsForTheUpgrade) {
  struct Case {
    const char* track;       // each case's own: a track is named once in a run
    QByteArray old;          // its old file
    const char* current;     // its ".tvf" file: nullptr for none
    const char* categories;  // as listed
    bool saidUnreadable;
  } cases[] = {
      {"w1", oldFile("1,2", {"kept"}), nullptr, "~ALL CATEGORIES,Pop", false},
      {"w2", oldFile("0"), "~ALL CATEGORIES\r\n", "~ALL CATEGORIES,Pop", false},
      {"w3", elevenLines(), nullptr, "~ALL CATEGORIES", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    for (const QString& f : QDir(infoDir()).entryList(QDir::Files))
      QFile::remove(infoDir() + '/' + f);
    for (const QString& f : QDir(gPaths[3]).entryList(QDir::Files)) QFile::remove(music(f));
    writeBytes(music(QString::fromLatin1(c.track) + ".mp3"), "");
    writeBytes(infoDir() + '/' + c.track + ".dat", c.old);
    if (c.current) writeBytes(info(c.track), c.current);
    const QStringList before = infoFiles();
    const qsizetype boxes = dialogs_.prompts().size();
    dialogs_.answerMsgBox(vbOK, QStringLiteral("1 Track Waits For The One-Time Data Upgrade"));
    gLibraryChanged = true;
    EXPECT_EQ(runLoad(), nullptr);
    ASSERT_EQ(dialogs_.prompts().size(), boxes + 1);
    const QString said = dialogs_.prompts().last();
    EXPECT_TRUE(said.contains(QString::fromLatin1(c.track))) << said.toStdString();
    EXPECT_EQ(said.contains(QStringLiteral("Cannot Be Read")), c.saidUnreadable)
        << said.toStdString();
    // Nothing written, replaced or repaired.
    EXPECT_EQ(infoFiles(), before);
    EXPECT_EQ(readBytes(infoDir() + '/' + c.track + ".dat"), c.old);
    if (c.current) {
      EXPECT_EQ(readBytes(info(c.track)), QByteArray(c.current));
    }
    ASSERT_EQ(trackCount(), 1);
    EXPECT_EQ(gTrackCategories[1], QString::fromLatin1(c.categories));
    // A second load lists it the same way, and says nothing again.
    gLibraryChanged = true;
    EXPECT_EQ(runLoad(), nullptr);
    EXPECT_EQ(dialogs_.prompts().size(), boxes + 1) << dialogs_.prompts().join(u'|').toStdString();
    EXPECT_EQ(infoFiles(), before);
    EXPECT_EQ(gTrackCategories[1], QString::fromLatin1(c.categories));
  }
}

// Tracks waiting for the upgrade are listed as their old files hold them, a tempo and chart
// position left open ("?") included, and the load says so in one entry of the error log for the
// run, naming them all.
TEST_F(UpgradeTest, TracksWaitingForTheUpgradeAreListedAsTheirFilesHoldAndLoggedOnce) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + "/program/");
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  QByteArray open = oldFile("0");
  open.replace("1999-Mar\r\n120\r\n4\r\n", "1999-Mar\r\n?\r\n?\r\n");
  const struct {
    const char* track;
    QByteArray old;
    const char* bpm;
    const char* hiPos;
  } cases[] = {{"Open Wait", open, "?", "?"},
               {"Set Wait", oldFile("0"), "120", "4"},
               {"Third Wait", oldFile("1,2"), "120", "4"}};
  for (const auto& c : cases) {
    writeBytes(music(QString::fromLatin1(c.track) + ".mp3"), "");
    writeBytes(infoDir() + '/' + c.track + ".dat", c.old);
  }
  dialogs_.answerMsgBox(vbOK, QStringLiteral("3 Tracks Wait For The One-Time Data Upgrade"));
  EXPECT_EQ(runLoad(), nullptr);
  gLibraryChanged = true;
  EXPECT_EQ(runLoad(), nullptr);  // a second load of the run says nothing again
  ASSERT_EQ(trackCount(), 3);
  for (int id = 1; id <= 3; ++id) {
    const auto& c = cases[id - 1];
    SCOPED_TRACE(c.track);
    EXPECT_EQ(gTrackName[size_t(id)], QString::fromLatin1(c.track));
    EXPECT_EQ(gTrackBpm[size_t(id)], QString::fromLatin1(c.bpm));
    EXPECT_EQ(gTrackHiPos[size_t(id)], QString::fromLatin1(c.hiPos));
  }
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  const QStringList logged =
      QString::fromUtf8(readBytes(ErrorLogPath())).split(u'\n').filter("one-time upgrade");
  ASSERT_EQ(logged.size(), 1) << qPrintable(logged.join(u'\n'));
  for (const auto& c : cases) EXPECT_TRUE(logged[0].contains(QString::fromLatin1(c.track)));
}

// A mix code out of range is read as its default wherever the file is read: it fails no
// conversion (which would roll the whole library back) and is converted as it stands.
TEST_F(UpgradeTest, AnOutOfRangeMixCodeIsConvertedAsItStands) {
  writeBytes(infoDir() + "/a.txt", oldFile("1,5", {"kept"}));
  writeBytes(infoDir() + "/b.txt", oldFile("7"));
  frm4update& w = window();
  ASSERT_TRUE(w.Command1->isEnabled());
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(infoFiles(), (QStringList{"a.tvf", "b.tvf"}));
  const QStringList a = lines(infoDir() + "/a.tvf");
  EXPECT_EQ(a[6], QStringLiteral("1,5,1"));
  EXPECT_EQ(a.last(), QStringLiteral("kept"));
  EXPECT_EQ(lines(infoDir() + "/b.tvf")[6], QStringLiteral("7,1,1"));
}

TEST_F(UpgradeTest, ShortOldFileRollsBackTheWholeFolder) {
  writeBytes(infoDir() + "/a.txt", oldFile("0"));
  writeBytes(infoDir() + "/b.txt", elevenLines());
  writeBytes(infoDir() + "/c.txt", oldFile("0"));
  ASSERT_TRUE(QDir().mkpath(root_ + "/tmp"));  // a leftover name does not stop the swap
  writeBytes(root_ + "/tmp/mine", "x");

  frm4update& w = window();
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Will Undo any Data Base Changes, then Close !!"));
  w.Command1->Click();

  EXPECT_TRUE(dialogs_.prompts().first().startsWith(QStringLiteral("TARVO 2007Input past end")));
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(splashes_, 1);
  // The old files are back in place; the partly converted folder is kept aside under a name no
  // later attempt takes for a backup (its old files are removed only once all are converted).
  EXPECT_EQ(infoFiles(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(readBytes(infoDir() + "/a.txt"), oldFile("0"));
  EXPECT_FALSE(QDir(backup()).exists());
  EXPECT_EQ(QDir(root_ + "/V114Failed").entryList(QDir::Files, QDir::Name),
            (QStringList{"a.tvf", "a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(QFile::exists(root_ + "/tmp/mine"));
}

// Two failed attempts used to leave a folder the third could never convert ("File already
// exists"): each attempt backs up into a fresh folder, so the next one starts clean.
TEST_F(UpgradeTest, EveryAttemptStartsFromAFreshBackupAndTheThirdSucceeds) {
  writeBytes(infoDir() + "/a.txt", oldFile("0", {"note a"}));
  writeBytes(infoDir() + "/b.txt", elevenLines());
  writeBytes(infoDir() + "/c.txt", oldFile("1,2"));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    frm4update& w = window();
    ASSERT_TRUE(w.Command1->isEnabled());
    dialogs_.answerMsgBox(vbOK, QStringLiteral("Input past end"));
    w.Command1->Click();
    EXPECT_EQ(infoFiles(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(readBytes(infoDir() + "/a.txt"), oldFile("0", {"note a"}));
  }
  writeBytes(infoDir() + "/b.txt", oldFile("1"));  // the user mends the short file
  frm4update& w = window();
  w.Command1->Click();
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(infoFiles(), (QStringList{"a.tvf", "b.tvf", "c.tvf"}));
  EXPECT_EQ(lines(infoDir() + "/a.tvf").mid(12), (QStringList{"-1", "note a"}));
  EXPECT_EQ(lines(infoDir() + "/b.tvf")[6], QStringLiteral("1,1,1"));
  EXPECT_EQ(lines(infoDir() + "/c.tvf")[6], QStringLiteral("1,2,1"));
  // This attempt's backup holds the folder exactly as it was before it.
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files, QDir::Name),
            (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(readBytes(backup() + "/b.txt"), oldFile("1"));
}

// A program killed at any step of the upgrade leaves a folder in which every track still has its
// data (old or converted); the upgrade is offered again and completes.
TEST_F(UpgradeTest, KilledAtAnyStepLosesNothingAndIsTakenUpAgain) {
  struct Killed {};
  const auto makeLibrary = [&](const QString& at) {
    gPaths[3] = at + "/Tarvo2007_Music files";
    gPaths[4] = at + "/Tarvo2007_Extra";
    QDir().mkpath(gPaths[3]);
    QDir().mkpath(gPaths[4]);
    test::writeToneMp3(gPaths[3] + "/a.mp3", 44100);
    writeBytes(gPaths[4] + "/a.txt", oldFile("0", {"note a"}));
    writeBytes(gPaths[4] + "/b.dat", oldFile("1,3"));
    writeBytes(gPaths[4] + "/c.txt", oldFile("1,2,3", {"c1", "c2"}));
    writeBytes(gPaths[4] + "/z.tvf", infoBytes("140"));
  };
  const auto checkConverted = [&] {
    EXPECT_EQ(infoFiles(), (QStringList{"a.tvf", "b.tvf", "c.tvf", "z.tvf"}));
    const QStringList a = lines(infoDir() + "/a.tvf");
    EXPECT_EQ(a.mid(12), (QStringList{"1", "note a"}));
    EXPECT_EQ(a[0], QStringLiteral("~ALL CATEGORIES,Pop"));
    EXPECT_EQ(lines(infoDir() + "/b.tvf")[6], QStringLiteral("1,3,1"));
    EXPECT_EQ(lines(infoDir() + "/c.tvf").mid(13), (QStringList{"c1", "c2"}));
    EXPECT_EQ(lines(infoDir() + "/z.tvf")[4], QStringLiteral("140"));
  };

  // Count the steps of a whole upgrade.
  int steps = 0;
  makeLibrary(root_ + "/count");
  gUpgradeStepHook = [&] { ++steps; };
  window().Command1_Click();
  gUpgradeStepHook = nullptr;
  checkConverted();
  ASSERT_GE(steps, 8);

  for (int kill = 1; kill <= steps; ++kill) {
    SCOPED_TRACE(kill);
    makeLibrary(root_ + "/kill" + QString::number(kill));
    int step = 0;
    gUpgradeStepHook = [&] {
      if (++step == kill) throw Killed{};
    };
    frm4update& w = window();
    EXPECT_THROW(w.Command1_Click(), Killed);
    gUpgradeStepHook = nullptr;
    unload(w);

    // Every track still has its data in an old or a converted file.
    for (const char* track : {"a", "b", "c"}) {
      const QStringList files = QDir(infoDir()).entryList({QString(track) + ".*"}, QDir::Files);
      EXPECT_FALSE(files.isEmpty()) << track;
      for (const QString& name : files)
        EXPECT_EQ(lines(infoDir() + '/' + name)[0], QStringLiteral("~ALL CATEGORIES,Pop"));
    }
    frm4update& again = window();
    if (isLoaded<frm4update>()) {
      ASSERT_TRUE(again.Command1->isEnabled());
      again.Command1_Click();
    }
    EXPECT_FALSE(isLoaded<frm4update>());
    checkConverted();
    EXPECT_FALSE(QDir(gPaths[4] + "/../V114Back.part").exists());
  }
}

// Every write, flush and close of the upgrade is checked: whichever of them the disk refuses, the
// upgrade stops with a message and every track keeps its data in an old or a converted file that
// the disk has taken; with no refusal left the upgrade completes.
TEST_F(UpgradeTest, EveryWriteFlushAndCloseTheDiskRefusesStopsTheUpgradeAndLosesNothing) {
  // Answers every message box with OK and keeps its text.
  struct AnyBox : test::ScriptedDialogs {
    int msgBox(const MsgBoxRequest& request) override {
      shown << request.prompt;
      return vbOK;
    }
    QStringList shown;
  };
  int run = 0;
  for (const SaveStep step : {SaveStep::Write, SaveStep::Sync, SaveStep::Close}) {
    int refusals = 0;
    for (int skip = 0; skip < 40; ++skip) {
      SCOPED_TRACE(QStringLiteral("step %1, skip %2").arg(int(step)).arg(skip).toStdString());
      const QString at = root_ + "/run" + QString::number(++run);
      gPaths[3] = at + "/Tarvo2007_Music files";
      gPaths[4] = at + "/Tarvo2007_Extra";
      QDir().mkpath(gPaths[3]);
      QDir().mkpath(gPaths[4]);
      for (const char* track : {"a", "b", "c"})
        writeBytes(gPaths[4] + "/" + track + ".txt", oldFile("1,2", {track}));
      AnyBox boxes;
      frm4update& w = window();
      FailNextSaveStep(step, EIO, skip);
      w.Command1_Click();
      ClearSaveFault();
      flushDeferredDeletes();
      if (boxes.shown.isEmpty()) {
        EXPECT_EQ(infoFiles(), (QStringList{"a.tvf", "b.tvf", "c.tvf"}));
        break;
      }
      ++refusals;
      EXPECT_TRUE(boxes.shown.first().contains(QStringLiteral("Will Undo any Data Base Changes")));
      for (const char* track : {"a", "b", "c"}) {
        const QStringList files = QDir(infoDir()).entryList({QString(track) + ".*"}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << track;
        EXPECT_EQ(lines(infoDir() + '/' + files[0]).last(), QString::fromLatin1(track));
      }
    }
    // At least the backup's copies and the converted files: three each.
    EXPECT_GE(refusals, 3) << int(step);
  }
}

// The loader writes a fresh file for a track whose old file was not converted yet (an upgrade
// declined or stopped). That file holds nothing of the user's: the old file's data takes its place.
TEST_F(UpgradeTest, OldFileReplacesAFileTheLoaderMadeForItsTrack) {
  writeBytes(infoDir() + "/a.txt", oldFile("1,2", {"kept"}));
  TrackInfoFile::makeNew("a", 12.5, TrackInfoDefaults{}).write(infoDir() + "/a.tvf");
  frm4update& w = window();
  w.Command1->Click();
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(infoFiles(), QStringList{"a.tvf"});
  const QStringList a = lines(infoDir() + "/a.tvf");
  EXPECT_EQ(a[0], QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_EQ(a[6], QStringLiteral("1,2,1"));
  EXPECT_EQ(a.last(), QStringLiteral("kept"));
}

TEST_F(UpgradeTest, NameAlreadyTakenFailsBeforeAnythingChanges) {
  writeBytes(infoDir() + "/a.dat", oldFile("0"));
  writeBytes(infoDir() + "/a.tvf", infoBytes());
  frm4update& w = window();
  ASSERT_TRUE(w.Command1->isEnabled());
  dialogs_.answerMsgBox(vbOK, QStringLiteral("already exists"));
  w.Command1->Click();
  EXPECT_EQ(infoFiles(), (QStringList{"a.dat", "a.tvf"}));
  EXPECT_EQ(readBytes(infoDir() + "/a.dat"), oldFile("0"));
  EXPECT_FALSE(isLoaded<frm4update>());
}

}  // namespace
}  // namespace tarvo
