#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/EndProgram.h"
#include "app/KeptEdits.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/StartupForms.h"
#include "app/cProgressBar.h"
#include "app/frmMsgbox.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "library/LengthMeter.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

struct Event {
  int code, deck;
  long id;
  long pos;
};

class ConsoleTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gRipperCaller = 0;
    gDisplayModeChanged = false;
    gScreenWidth = gScreenHeight = QString();
    clearLibraryTables();
    QDir().mkpath(file("info"));
    gPaths[4] = file("info");
    // Every test starts from an empty settings store.
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    makeConsole();
  }
  // A new loaded console on the test's session log, queue marks and windows (the counted ones
  // unless given).
  void makeConsole(ConsoleWindows* shownWindows = nullptr) {
    cons.reset();
    ConsoleServices services;
    services.sessionEvents = &log;
    services.queueMarks = &queueMarks;
    services.windows = shownWindows ? shownWindows : &windows;
    cons.reset(new frmCons(services));
    loadForm(*cons);
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }
  // A track of `seconds` in the library with the stored duration `stored`, queued and selected.
  void addTrack(int id, const QString& name, double seconds, double stored) {
    const QString path = file(name + ".wav");
    writeToneWav(path, static_cast<int64_t>(seconds * 44100));
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackDuration[id] = stored;
    QueueEntry e;
    e.text = name;
    e.path = path;
    e.trackId = id;
    ASSERT_NE(cons->Queue->appendRow(e), nullptr);
  }
  void select(int row) { cons->ListView2->ListItems().Item(row)->setSelected(true); }
  // Plays the track out, then waits until its end, which comes from the player's worker through
  // the event loop, has reached the console.
  void playOut(MediaPlayer& p) {
    QSignalSpy ended(&p, &MediaPlayer::EndOfStream);
    for (int i = 0; i < 2000 && p.PlayState() == MediaPlayer::mpPlaying; ++i) backend->advance(512);
    EXPECT_TRUE(!ended.isEmpty() || ended.wait(10000)) << "the end never reached the console";
  }
  int state(int deck) { return cons->LblDeckStat[deck - 1]->Caption().toInt(); }
  // The console shown with deck 1 playing a minute-long track, to be wound by hand: its rounds
  // come 10 ms apart.
  void windOnAShownConsole() {
    cons->scanRoundMs = 10;
    gLibraryChanged = false;
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    addTrack(1, "x - y", 60.0, 60.0);
    select(1);
    cons->CmdLoad2_Click();
    cons->StartDeck(2);
    events.clear();
  }

  // What the session log was told, as (code, deck, id, position).
  struct Log : SessionEvents {
    explicit Log(ConsoleTest& t) : test(t) {}
    void log(const SessionEvent& e) override {
      test.events.push_back({e.code, e.deck, long(e.trackId), e.position});
    }
    ConsoleTest& test;
  };

  Log log{*this};
  RecordedQueueMarks queueMarks;
  CountedWindows windows;
  std::unique_ptr<frmCons> cons;
  std::vector<Event> events;
  std::vector<std::pair<uint64_t, int>>& marks = queueMarks.marks;
  // The serial of a queue row, as the marks name it.
  uint64_t serial(int row) const { return cons->Queue->entry(row).serial; }
};

TEST_F(ConsoleTest, LoadStartAndPlayOutDeckOne) {
  addTrack(1, "some artist - a song", 1.0, 1.0);
  WriteLines(file("info/some artist - a song.tvf"),
             {"~ALL CATEGORIES,Pop", "~ALL ARTISTS", "~ALL ALBUMS,A,B,C,D,E", "1999-Jan", "120",
              "7", "1,2,2", "10,4", "25,25", "1", "0", "", "1", "a comment"});
  select(1);
  cons->CmdLoad2_Click();
  EXPECT_EQ(state(2), 1);
  EXPECT_EQ(cons->lbldisplay[0]->Caption(), "Some Artist - A Song");
  EXPECT_EQ(cons->LblMref[0]->Caption(), "1");
  EXPECT_EQ(cons->TempText[2]->Text(), gTrackPath[1]);
  EXPECT_EQ(cons->LblGenInfo[0]->Caption(), "Starts: Strong : Ends: Soft");
  const QString info = cons->Text16->Text();
  EXPECT_TRUE(info.startsWith("Date : 1999-Jan   Hi Pos : 7   BPM : 120   Dur : 00:01\n"))
      << info.toStdString();
  EXPECT_TRUE(info.contains("Genres  : Pop\nArtists   None\nAlbums  : A: B: C: D\n\na comment\n"))
      << info.toStdString();
  EXPECT_EQ(cons->TimingBox[0][0]->Text(), "1,2,2");
  EXPECT_TRUE(cons->isEnabled());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1);
  EXPECT_EQ(events[0].deck, 2);
  EXPECT_EQ(events[0].id, 1);
  EXPECT_EQ(cons->MediaPlayer2->PlayState(), MediaPlayer::mpStopped);  // never starts by itself

  cons->CmdMan2_Click();
  EXPECT_EQ(state(2), 2);
  EXPECT_EQ(events.back().code, 3);
  playOut(*cons->MediaPlayer2);
  EXPECT_EQ(state(2), 3);
  EXPECT_TRUE(cons->Decks.finished());
  EXPECT_EQ(events.back().code, 19);
  EXPECT_EQ(events.back().pos, 1);
  EXPECT_EQ(marks.back(), std::make_pair(serial(1), 5));
  EXPECT_EQ(cons->Deck1PositionBar->BarColor(), vbRgb(255, 200, 0));
  EXPECT_EQ(cons->Deck1PositionBar->value(), 1);
  // Stored duration was right: nothing corrected.
  EXPECT_EQ(cons->lbldisplay[0]->Caption(), "Some Artist - A Song");
}

TEST_F(ConsoleTest, WrongStoredDurationIsCorrectedFromTheExactEnd) {
  gFixTrackDurErrors = true;
  addTrack(1, "x - y", 1.5, 4.0);
  QStringList lines{"~ALL CATEGORIES",
                    "~ALL ARTISTS",
                    "~ALL ALBUMS",
                    "0000-xxx",
                    "?",
                    "?",
                    "0",
                    "3",
                    "25",
                    "1",
                    "0",
                    "?",
                    "4"};
  WriteLines(file("info/x - y.tvf"), lines);
  select(1);
  cons->CmdLoad2_Click();
  EXPECT_EQ(cons->Decks.duration(2), 4.0);
  // The writer is busy with an earlier job until the test lets it go.
  std::promise<void> release;
  cons->services().writer->post([done = release.get_future().share()] { done.wait(); }, {});
  cons->StartDeck(2);
  playOut(*cons->MediaPlayer2);
  EXPECT_EQ(gTrackDuration[1], 2.0);  // 1.5 to the even neighbour
  // The file takes it in the background; every reader of it (the track editor) reads it at once.
  EXPECT_EQ(ReadLines(file("info/x - y.tvf"))[12], "2");
  QFile onDisk(file("info/x - y.tvf"));
  ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
  EXPECT_EQ(DecodeLines(onDisk.readAll()).value(12), "4");
  release.set_value();
  cons->services().writer->waitUntilWritten();
  EXPECT_EQ(ReadLines(file("info/x - y.tvf"))[12], "2");
  EXPECT_EQ(cons->lbldisplay[0]->Caption(), "Track Time Was Adjusted!");
  EXPECT_EQ(events.back().code, 19);
  EXPECT_EQ(events.back().pos, 2);
}

// A track without a stored length whose file holds less than it promises, loaded by hand: the
// deck shows the length the file promises until its player has measured the length that plays,
// then that one, in its countdown and its position bar.
TEST_F(ConsoleTest, ALengthMeasuredAfterTheLoadIsWhatTheDeckShows) {
  const QString path = file("cut - short.wav");
  writeCutShort(path, 20.0);
  growTrackTable(1);
  gTrackName[1] = "cut - short";
  gTrackPath[1] = path;
  gTrackDuration[1] = kUnknownDuration;
  QueueEntry e;
  e.text = "cut - short";
  e.path = path;
  e.trackId = 1;
  ASSERT_NE(cons->Queue->appendRow(e), nullptr);
  gLibraryChanged = false;  // no library load at the activation
  cons->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  QSignalSpy measured(cons->MediaPlayer2, &MediaPlayer::DurationChanged);
  ListView* queue = cons->ListView2;
  QTest::mouseClick(queue->viewport(), Qt::LeftButton, {},
                    queue->visualItemRect(queue->ListItems().Item(1)).center());
  QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  ASSERT_EQ(cons->TempText[2]->Text(), path);
  ASSERT_TRUE(!measured.isEmpty() || measured.wait(60000));
  const double plays = cons->MediaPlayer2->Duration();
  ASSERT_LT(plays, 16.0);
  cons->FrameUpdateTimer->tick();
  EXPECT_EQ(cons->Text8->Text(), QStringLiteral("00:%1").arg(int(plays), 2, 10, QChar('0')));
  EXPECT_EQ(cons->Deck1PositionBar->Text(), QStringLiteral("0 of %1 (Secs)").arg(std::lround(plays)));
  EXPECT_EQ(cons->Deck1PositionBar->Max(), std::lround(plays + 1));
}

// MP3s joined as `cat` joins them, whose frames change from mono to stereo or change their sample
// rate, play whole on a deck, loaded and started by hand: sound in every part, the end when the
// length measured at the import has played, and the stored length kept.
TEST_F(ConsoleTest, AJoinedMp3PlaysWholeToTheLengthMeasuredAtItsImport) {
  struct Case {
    const char* name;
    std::vector<Mp3Part> parts;
  };
  const Case cases[] = {
      {"mono then stereo", {{44100, 1, 44100, 300.0}, {88200, 2, 44100, 500.0}}},
      {"44.1 kHz then 48 kHz", {{44100, 2, 44100, 300.0}, {144000, 2, 48000, 600.0}}},
  };
  gFixTrackDurErrors = true;
  cons->Show();
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    const QString name = QStringLiteral("joined - part %1").arg(id);
    const QString path = file(name + ".mp3");
    writeJoinedMp3(path, c.parts);
    double seconds = 0.0;
    for (const Mp3Part& p : c.parts) seconds += double(p.frames) / p.sampleRate;
    const std::optional<double> measured = measureMusicFile(path).seconds;
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, seconds, 0.1);
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackDuration[id] = *measured;
    const QString info = file("info/" + name + ".tvf");
    WriteLines(info, {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "0000-xxx", "?", "?", "0",
                      "3", "25", "1", "0", "?", QString::number(*measured)});
    QueueEntry e;
    e.text = name;
    e.path = path;
    e.trackId = id;
    ASSERT_NE(cons->Queue->appendRow(e), nullptr);

    ListView* queue = cons->ListView2;
    QTest::mouseClick(queue->viewport(), Qt::LeftButton, {},
                      queue->visualItemRect(queue->ListItems().Item(id)).center());
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    ASSERT_EQ(cons->TempText[2]->Text(), path);
    EXPECT_NEAR(cons->MediaPlayer2->Duration(), *measured, 1e-9);
    backend->clearRecordings();
    const int64_t start = backend->clock();
    QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
    ASSERT_EQ(cons->MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
    playOut(*cons->MediaPlayer2);

    EXPECT_NEAR(double(backend->clock() - start) / 44100, *measured, 0.05);
    EXPECT_EQ(state(2), 3);
    EXPECT_EQ(events.back().code, 19);
    EXPECT_EQ(events.back().pos, std::lround(*measured));
    EXPECT_EQ(cons->lbldisplay[0]->Caption(), "Joined - Part " + QString::number(id));
    EXPECT_EQ(gTrackDuration[id], *measured);
    cons->services().writer->waitUntilWritten();  // a length stored would be in the background
    EXPECT_EQ(ReadLines(info)[12], QString::number(*measured));
    const std::vector<float> rec = backend->recording("Main");
    double at = 0.0;
    for (const Mp3Part& p : c.parts) {
      const double length = double(p.frames) / p.sampleRate;
      const auto from = size_t((at + length / 4) * 44100),
                 to = size_t((at + length * 3 / 4) * 44100);
      EXPECT_GT(rms(rec, 0, from, to), 0.1) << at;
      EXPECT_GT(rms(rec, 1, from, to), 0.1) << at;
      at += length;
    }
  }
}

TEST_F(ConsoleTest, AutomaticPlayNeitherCorrectsNorLogsTheEnd) {
  gFixTrackDurErrors = true;
  addTrack(1, "x - y", 1.0, 4.0);
  select(1);
  cons->CmdLoad2_Click();
  gAutoPlayOn = true;
  cons->StartDeck(2);
  playOut(*cons->MediaPlayer2);
  gAutoPlayOn = false;
  EXPECT_EQ(gTrackDuration[1], 4.0);
  EXPECT_EQ(events.size(), 1u);  // the load only
  EXPECT_EQ(marks.back().second, 5);
  EXPECT_TRUE(cons->Decks.finished());
}

TEST_F(ConsoleTest, SeekToStartAndToEnd) {
  addTrack(1, "x - y", 3.0, 3.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  backend->advance(44100);
  cons->CmdRF2_MouseDown(2);
  EXPECT_DOUBLE_EQ(cons->MediaPlayer2->CurrentPosition(), 1.0);
  EXPECT_DOUBLE_EQ(cons->Decks.position(2), 1.0);
  cons->CmdRF2_MouseUp(2);
  EXPECT_EQ(events.back().code, 15);
  EXPECT_EQ(events.back().pos, 1);
  cons->CmdRF2_MouseDown(3);
  cons->CmdRF2_MouseUp(3);
  EXPECT_EQ(events.back().code, 17);
  EXPECT_EQ(events.back().pos, 3);
  waitUntil([this] { return events.back().code == 19; }, 10000);  // the end event comes later
  EXPECT_EQ(events.back().code, 19);
  EXPECT_EQ(state(2), 3);
}

TEST_F(ConsoleTest, HeldForwardSeekStopsAtTheEnd) {
  gFFwFRev = 1;
  cons->scanRoundMs = 1;
  addTrack(1, "x - y", 3.0, 3.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  QTest::mousePress(cons->CmdRF2[1], Qt::LeftButton);  // returns once the end is reached
  EXPECT_DOUBLE_EQ(cons->MediaPlayer2->CurrentPosition(), 3.0);
  QTest::mouseRelease(cons->CmdRF2[1], Qt::LeftButton);
  EXPECT_EQ(events.back().code, 17);
}

// A wind held with the mouse goes on while the program disables the button under the hand (a
// fade beginning, a load), and ends at the hand's release, whatever runs then.
TEST_F(ConsoleTest, AHeldWindEndsOnlyAtTheHandsRelease) {
  struct Case {
    const char* name;
    std::function<void(frmCons&)> underTheHand;
    bool fadeAtRelease;
  };
  const Case cases[] = {
      {"a fade begins: the deck panel is disabled", [](frmCons& c) { c.SetFadeDisplayMode(false); },
       false},
      {"a load: the console is disabled", [](frmCons& c) { c.SetConsoleEnabled(false); }, false},
      {"a fade still runs at the release",
       [](frmCons& c) {
         c.Fade->setRunning(true);
         c.SetFadeDisplayMode(false);
       },
       true},
  };
  gFFwFRev = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    makeConsole();
    // The fade set running stays running until the case ends it: the fade timer, left to tick,
    // would run it to its end meanwhile on a busy machine.
    cons->PanTimer->setInterval(0);
    ASSERT_NO_FATAL_FAILURE(windOnAShownConsole());
    MediaPlayer& p = *cons->MediaPlayer2;
    // Once the wind has begun the program disables the button; a few rounds later the hand lets
    // go.
    double disabledAt = -1, releasedAt = -1;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
      if (disabledAt < 0 && p.CurrentPosition() >= 3) {
        disabledAt = p.CurrentPosition();
        k.underTheHand(*cons);
      } else if (disabledAt >= 0 && releasedAt < 0 && p.CurrentPosition() >= disabledAt + 3) {
        releasedAt = p.CurrentPosition();
        QTest::mouseRelease(cons->CmdRF2[1], Qt::LeftButton);
      }
    });
    hand.start(5);
    QTest::mousePress(cons->CmdRF2[1], Qt::LeftButton);  // returns when the wind ends
    hand.stop();
    EXPECT_GE(disabledAt, 3.0);
    EXPECT_GE(releasedAt, disabledAt + 3);  // it wound on under the disabled button
    EXPECT_FALSE(cons->ScanActive);
    EXPECT_LT(p.CurrentPosition(), releasedAt + 3);  // and stopped at the release
    EXPECT_LT(p.CurrentPosition(), 60.0);
    // The release is logged unless a fade runs.
    EXPECT_EQ(events.empty() ? 0 : events.back().code, k.fadeAtRelease ? 0 : 17);
    cons->Fade->setRunning(false);
    cons->SetConsoleEnabled(true);
    cons->SetFadeDisplayMode(true);
  }
}

// The hand lets go of a held ">>" while the wind waits between two rounds, and the release reaches
// the console only later (a busy machine): the wind takes no step after the hand let go, and what
// the console showed as the hand let go (the deck's bar and remaining time) is where the deck
// stays. The frame tick, slower than the wind's rounds, shows the deck once during the wind.
TEST_F(ConsoleTest, AWindStopsWhereTheHandLetsGo) {
  HandOnMouse hand;
  gFFwFRev = 1;
  driveConsoleByHand(*cons);
  ASSERT_NO_FATAL_FAILURE(windOnAShownConsole());
  MediaPlayer& p = *cons->MediaPlayer2;
  CommandButton* wind = cons->CmdRF2[1];
  const auto shown = [this] {
    return cons->Text8->Text() + QStringLiteral(" / ") + cons->Deck1PositionBar->Text();
  };
  bool ticked = false, released = false;
  double letGoAt = -1;
  QString shownAtLetGo;
  QTimer hands;
  QObject::connect(&hands, &QTimer::timeout, [&] {
    if (!ticked) {
      if (p.CurrentPosition() < 1) return;
      cons->FrameUpdateTimer->tick();
      ticked = true;
    } else if (letGoAt < 0) {
      if (p.CurrentPosition() < 4) return;
      // The hand lets go: the window system knows it at once.
      hand.down = {};
      letGoAt = p.CurrentPosition();
      shownAtLetGo = shown();
    } else if (!released && (!cons->ScanActive || p.CurrentPosition() != letGoAt)) {
      // The release reaches the console once the wind has ended, or taken a step more.
      released = true;
      QTest::mouseRelease(wind, Qt::LeftButton);
    }
  });
  hands.start(1);
  hand.press(wind);  // returns when the wind ends
  ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 5000));
  hands.stop();
  EXPECT_GE(letGoAt, 4.0);
  EXPECT_EQ(p.CurrentPosition(), letGoAt) << "the wind moved on after the hand let go";
  EXPECT_FALSE(cons->ScanActive);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 17);
  EXPECT_EQ(events.back().pos, long(letGoAt));
  cons->FrameUpdateTimer->tick();
  EXPECT_EQ(shown(), shownAtLetGo) << "the console showed another place as the hand let go";
}

TEST_F(ConsoleTest, SeekAndStartGuards) {
  cons->CmdRF2_MouseDown(2);  // empty deck: nothing
  cons->CmdMan2_Click();
  EXPECT_EQ(state(2), 0);
  EXPECT_TRUE(events.empty());
  addTrack(1, "x - y", 2.0, 2.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  const size_t n = events.size();
  cons->CmdMan2_Click();  // already playing
  EXPECT_EQ(events.size(), n);
  gAutoPlayOn = true;
  cons->CmdRF2_MouseUp(2);
  gAutoPlayOn = false;
  EXPECT_EQ(events.size(), n);
}

TEST_F(ConsoleTest, LiveDeckAndSameTrackCautions) {
  addTrack(1, "a - one", 2.0, 2.0);
  addTrack(2, "b - two", 2.0, 2.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  select(2);
  cons->ListView2->ListItems().Item(1)->setSelected(false);
  cons->SldVolLeft->setValue(199);
  cons->CmdLoad2_Click();
  ASSERT_TRUE(cons->Picture3->Visible());
  EXPECT_EQ(cons->Label21[1]->Caption(), "\nDECK 1 IS PLAYING LIVE !");
  EXPECT_EQ(cons->Command35->Caption(), "LOAD NEW TRACK");
  EXPECT_EQ(cons->Label21[3]->Caption(), "2");
  EXPECT_EQ(cons->CautionLeft, cons->layout.L("Picture1(7)"));
  EXPECT_EQ(cons->CautionTop, cons->layout.T("Picture1(7)") + cons->layout.H("Picture1(7)"));
  cons->CloseCautionPanel();
  // Deck 2 with the row already in deck 1.
  cons->ListView2->ListItems().Item(2)->setSelected(false);
  select(1);
  cons->CmdLoad3_Click();
  ASSERT_TRUE(cons->Picture3->Visible());
  EXPECT_EQ(cons->Label21[1]->Caption(), "\nTRACK ALREADY LOADED IN DECK 1 !");
  EXPECT_EQ(cons->Command35->Caption(), "LOAD SAME TRACK");
  EXPECT_EQ(cons->Label21[3]->Caption(), "4");
  cons->CloseCautionPanel();
  // At 200 deck 1 loads without asking.
  cons->ListView2->ListItems().Item(1)->setSelected(false);
  select(2);
  cons->SldVolLeft->setValue(200);
  cons->Decks.setPosition(2, 0.5);  // as the frame tick last saw it: played partly
  cons->CmdLoad2_Click();
  EXPECT_FALSE(cons->Picture3->Visible());
  ASSERT_TRUE(loadCame(*cons, 2)) << "the load never came";
  EXPECT_EQ(cons->LblMref[0]->Caption(), "2");
  EXPECT_EQ(marks.back(), std::make_pair(serial(1), 2));  // the row it replaced: "Faded- "
}

TEST_F(ConsoleTest, QueueTrackIdOutsideTheTableIsRefused) {
  addTrack(1, "x - y", 1.0, 1.0);
  clearLibraryTables();  // a reload took the track away: the row's id is now outside the table
  select(1);
  cons->CmdLoad2_Click();
  EXPECT_EQ(state(2), 0);
  EXPECT_TRUE(cons->LblGenInfo[0]->Caption().startsWith("Bad File "));
  EXPECT_EQ(cons->LblMref[0]->Caption(), "-1");
}

TEST_F(ConsoleTest, AFailedLoadKeepsTheDeckAndSaysWhatHappened) {
  // Tracks 2 to 4 cannot be loaded; track 1 is one a deck can hold.
  addTrack(1, "held - track", 3.0, 3.0);
  growTrackTable(4);
  auto queueFile = [&](int id, const QString& name, const QByteArray& bytes) {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    gTrackName[id] = QFileInfo(name).completeBaseName();
    gTrackPath[id] = file(name);
    gTrackDuration[id] = 60;
  };
  queueFile(2, "notes - text.txt", "not music at all\n");
  queueFile(3, "fake - mp3.mp3", QByteArray(20000, 'x'));
  // A sound file whose information file is cut short.
  addTrack(4, "short - info", 2.0, 2.0);
  WriteLines(file("info/short - info.tvf"), {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS"});

  struct Row {
    const char* what;
    int row;
    bool heldTrack;  // the deck holds a playing track (else it is fresh)
    QString box;     // the message box, "" for none
  };
  const Row rows[] = {
      {"not a sound file, fresh deck", 2, false, ""},
      {"not a sound file, playing deck", 2, true, ""},
      {"broken MP3, fresh deck", 3, false, "Deck 1 was not loaded: Cannot play the file"},
      {"broken MP3, playing deck", 3, true, "Deck 1 was not loaded: Cannot play the file"},
      {"damaged information file", 4, true, "Deck 1 was not loaded: its track information file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    makeConsole();
    for (int id : {1, 2, 3, 4}) {
      QueueEntry e;
      e.text = gTrackName[id];
      e.path = gTrackPath[id];
      e.trackId = id;
      cons->Queue->appendRow(e);
    }
    if (r.heldTrack) {
      select(1);
      cons->CmdLoad2_Click();
      cons->CmdMan2_Click();
      cons->ListView2->ListItems().Item(1)->setSelected(false);
    }
    const DeckState before = cons->Decks.deck(2);
    const QString playerFile = cons->MediaPlayer2->FileName();
    const int playState = cons->MediaPlayer2->PlayState();
    events.clear();
    ScriptedDialogs dialogs;  // a message box not answered here fails the test
    if (!r.box.isEmpty()) dialogs.answerMsgBox(vbOK, r.box);
    select(r.row);
    cons->CmdLoad2_Click();
    if (r.heldTrack) {
      // Deck 1 is live: the load asks first, and the DJ asks for the new track.
      ASSERT_TRUE(cons->Picture3->Visible());
      ASSERT_EQ(cons->Command35->Caption(), "LOAD NEW TRACK");
      cons->Command35_Click();
    }
    ASSERT_TRUE(loadCame(*cons, 2)) << "the load never came";
    EXPECT_TRUE(events.empty()) << "a load that loaded nothing is not logged";
    const DeckState& after = cons->Decks.deck(2);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.trackId, before.trackId);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.info, before.info);
    EXPECT_EQ(after.timings, before.timings);
    EXPECT_EQ(cons->MediaPlayer2->FileName(), playerFile);
    EXPECT_EQ(cons->MediaPlayer2->PlayState(), playState);
    EXPECT_TRUE(cons->isEnabled());
    if (r.box.isEmpty()) {
      EXPECT_EQ(after.genInfo, "Bad File " + gTrackPath[r.row]);
    } else {
      EXPECT_EQ(after.genInfo, before.genInfo);
      ASSERT_EQ(dialogs.msgBoxes().size(), 1);
      const QString text = dialogs.msgBoxes().front().prompt;
      EXPECT_TRUE(text.contains(QFileInfo(gTrackPath[r.row]).completeBaseName()))
          << text.toStdString();
      EXPECT_TRUE(text.endsWith(" ConLoad")) << text.toStdString();
    }
  }
}

// Deck 1's track has played out; the next queue row's file lies on a disk that is pulled out, or
// is deleted from a folder that is there. The DJ's Load leaves the deck as it was, its message
// line saying which: out of reach, or missing, never a bad file. The queue's Edit of a track on a
// disk that is gone says so and keeps the row; a track deleted is dropped as before.
TEST_F(ConsoleTest, ATrackWhoseDiskIsGoneIsOutOfReachNotBadNorDeleted) {
  struct Case {
    const char* what;
    bool diskGone;  // else the file is deleted
    const char* line;
    const char* box;
    int rowsAfterEdit;
  };
  const Case cases[] = {
      {"its disk is gone", true, "Out Of Reach ",
       "The Requested Track other - track Cannot Be Reached: Its Folder ", 2},
      {"its file is deleted", false, "Missing File ",
       "The Requested Track other - track No Longer Exists !", 1},
  };
  const QString disk = file("disk"), away = file("away");
  gDmanAccess = true;  // the library is open to the DJ: Edit is enabled
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    makeConsole();
    clearLibraryTables();
    ASSERT_TRUE(QDir().mkpath(disk));
    addTrack(1, "held - track", 1.0, 1.0);
    const QString path = disk + "/other - track.wav";
    writeToneWav(path, 44100);
    growTrackTable(2);
    gTrackName[2] = "other - track";
    gTrackPath[2] = path;
    gTrackDuration[2] = 1.0;
    QueueEntry e;
    e.text = gTrackName[2];
    e.path = path;
    e.trackId = 2;
    ASSERT_NE(cons->Queue->appendRow(e), nullptr);
    gLibraryChanged = false;  // no library load at the activation
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    ListView* queue = cons->ListView2;
    const auto clickRow = [queue](int row) {
      QTest::mouseClick(queue->viewport(), Qt::LeftButton, {},
                        queue->visualItemRect(queue->ListItems().Item(row)).center());
    };
    clickRow(1);
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    QTest::mouseClick(cons->CmdMan2, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(playOut(*cons->MediaPlayer2));
    ASSERT_EQ(cons->Decks.status(2), dsStopped);
    if (k.diskGone)
      ASSERT_TRUE(QDir().rename(disk, away));
    else
      ASSERT_TRUE(QFile::remove(path));

    ScriptedDialogs dialogs;  // a message box not answered here fails the test
    clickRow(2);
    QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
    EXPECT_EQ(cons->Decks.trackId(2), 1);  // the deck keeps the track that played out
    EXPECT_EQ(cons->LblGenInfo[0]->Caption().toStdString(), (k.line + path).toStdString());

    dialogs.answerMsgBox(vbOK, k.box);
    QTest::mouseClick(cons->findChild<CommandButton*>("CmdClEdit"), Qt::LeftButton);
    // The row's files are looked at beside the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cons->Queue->editChecking(); }, 10000))
        << "what Edit looked at did not come back";
    ASSERT_EQ(dialogs.msgBoxes().size(), 1);
    const QString said = dialogs.msgBoxes().front().prompt;
    EXPECT_TRUE(said.startsWith(k.box)) << said.toStdString();
    EXPECT_EQ(cons->Queue->count(), k.rowsAfterEdit);
    cons->Hide();
    if (k.diskGone) {
      ASSERT_TRUE(QDir().rename(away, disk));
    }
  }
  gDmanAccess = false;
}

TEST_F(ConsoleTest, PreviewPicksAPlayableTrackAndStopsWhenAllAreTried) {
  cons->PreviewMode = true;
  addTrack(1, "a - gone", 1.0, 1.0);
  addTrack(2, "b - here", 1.0, 1.0);
  addTrack(3, "c - gone too", 1.0, 1.0);
  QFile::remove(gTrackPath[1]);
  QFile::remove(gTrackPath[3]);
  // Only track 2 can play: the first pick finds it, however the random order falls.
  cons->updload(2);
  EXPECT_EQ(cons->LblMref[0]->Caption(), "2");
  // Track 2 was picked in this round and the others cannot play: the pick ends once every track
  // has been tried and the deck reports a bad file instead of hanging.
  cons->updload(3);
  EXPECT_TRUE(cons->LblGenInfo[1]->Caption().startsWith("Bad File "))
      << cons->LblGenInfo[1]->Caption().toStdString();
}

TEST_F(ConsoleTest, RateAndMute) {
  struct Case {
    int v;
    const char* caption;
    VbColorValue color;
    double rate;
  } cases[] = {{8, "-2", 0xFF, 0.8}, {13, "3", 0xFFFF00, 1.3}, {10, "0", 0xFF00, 1.0}};
  for (const Case& c : cases) {
    cons->UpDown1->setValue(c.v);
    EXPECT_EQ(cons->Label36->Caption(), c.caption);
    EXPECT_EQ(cons->Label36->ForeColor(), c.color);
    EXPECT_DOUBLE_EQ(cons->MediaPlayer2->Rate(), c.rate);
  }
  cons->Command26_Click();
  EXPECT_TRUE(cons->MediaPlayer2->Mute());
  EXPECT_EQ(cons->Command26->Caption(), "Play");
  cons->Command26_Click();
  EXPECT_EQ(cons->Command26->Caption(), "Mute");
}

TEST_F(ConsoleTest, WaitingIsBoundedWhenTheDeckNeverAdvances) {
  addTrack(1, "x - y", 2.0, 2.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  cons->waitingLimitMs = 50;
  cons->waiting();  // the virtual clock stands still: returns at the bound
  EXPECT_LT(cons->Decks.position(2), 0.5);
  backend->advance(44100);
  cons->waiting();
  EXPECT_GE(cons->Decks.position(2), 0.5);
}

TEST_F(ConsoleTest, StartupSettingsWithWrongFieldCountFallBack) {
  SaveSetting("ConStartup", "JingleSettings", "5,6,7,a,b,c,d,e,f,g,h,i");  // 12 fields
  SaveSetting("ConStartup", "PlaySettings", "20,5,100,9");
  SaveSetting("Startup", "FixTrackDurErrors", "2");
  frmCons c;
  loadForm(c);
  EXPECT_EQ(c.Command28[0]->Caption(), "Not Set");
  EXPECT_EQ(c.SldJingVol->Value(), 1);  // the sliders' design values
  EXPECT_EQ(c.SldFadeSp->Value(), 1);
  EXPECT_FALSE(gFixTrackDurErrors);
  SaveSetting("ConStartup", "JingleSettings", "5,6,7,a,b,c,d,e,f,g,h,i,j");
  SaveSetting("ConStartup", "PlaySettings", "20,5,7");
  SaveSetting("Startup", "FixTrackDurErrors", "1");
  frmCons d;
  loadForm(d);
  EXPECT_EQ(d.SldJingVol->Value(), 5);
  EXPECT_EQ(d.SldAfade->Value(), 6);
  EXPECT_EQ(d.Command28[4]->Caption(), "e");
  EXPECT_EQ(d.Command28[4]->Tag(), "j");
  EXPECT_EQ(d.SldFadeSp->Value(), 20);
  EXPECT_EQ(d.SldPflVol->Value(), 7);
  EXPECT_TRUE(gFixTrackDurErrors);
  EXPECT_EQ(d.AboutLine, "TARVO 2007:1.1.4 , Copyright (C) TARVO 2007 - Build 6");
  EXPECT_EQ(d.Text5->Text(), "(No Name)");
}

TEST_F(ConsoleTest, ActivationReloadsTheLibraryFirst) {
  const int& loaderShown = windows.loaders;
  EXPECT_TRUE(gLibraryChanged);
  cons->Form_Activate();
  EXPECT_EQ(loaderShown, 1);
  EXPECT_FALSE(cons->isEnabled());
  EXPECT_FALSE(cons->FrameUpdateTimer->Enabled());
  // The loader hands back.
  gLibraryChanged = false;
  growTrackTable(3);
  cons->setEnabled(true);
  cons->Form_Activate();
  EXPECT_EQ(loaderShown, 1);
  EXPECT_TRUE(cons->FrameUpdateTimer->Enabled());
  EXPECT_EQ(cons->Label45->Caption(), "Total Tracks :3");
}

TEST_F(ConsoleTest, ActivationForALibraryLoadReappliesTheFadeSpeed) {
  cons->SldFadeSp->setValue(20);
  cons->Fade->setSpeed(500);  // out of step with the slider
  gLibraryChanged = true;
  cons->Form_Activate();
  EXPECT_DOUBLE_EQ(cons->Fade->stepTime(), 0.02);
  EXPECT_EQ(cons->SldCrossPan->ToolTipText(), "Fade Speed = 31");
}

TEST_F(ConsoleTest, QueuePanelButtonsRunTheQueueCommands) {
  ScriptedDialogs dialogs;
  auto button = [&](const char* name) {
    auto* b = cons->findChild<CommandButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  for (int id = 1; id <= 3; ++id) addTrack(id, QStringLiteral("a - t%1").arg(id), 1.0, 60.0 * id);
  auto texts = [&] {
    QStringList t;
    for (int i = 1; i <= cons->ListView2->ListItems().Count(); ++i)
      t << cons->ListView2->ListItems().Item(i)->Text();
    return t.join(',');
  };
  select(3);
  button("CmdQueUp")->Click();
  EXPECT_EQ(texts(), "a - t1,a - t3,a - t2");
  button("CmdQueDown")->Click();
  EXPECT_EQ(texts(), "a - t1,a - t2,a - t3");
  button("CmdQueCut")->Click();
  EXPECT_EQ(texts(), "a - t1,a - t2");
  button("Command11")->Click();
  EXPECT_EQ(cons->ListView2->ListItems().Item(2)->SubItems(9), "02:00");
  EXPECT_EQ(button("Command11")->Caption(), "Genres");
  select(1);
  dialogs.answerMsgBox(vbOK, "Clear The Play Queue ?");
  button("CmdQueClear")->Click();
  EXPECT_EQ(cons->ListView2->ListItems().Count(), 0);
  EXPECT_EQ(cons->Text5->Text(), "(No Name)");
}

TEST_F(ConsoleTest, ShutdownRefusesAsksOnceAndUnloads) {
  ScriptedDialogs dialogs;
  int ends = 0;
  const int& backups = windows.backups;
  setEndProgramHandler([&](int) { ++ends; });
  addTrack(1, "x - y", 2.0, 2.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  int cancel = 0;
  cons->Form_QueryUnload(cancel, vbFormControlMenu);  // a deck plays: refused silently
  EXPECT_EQ(cancel, 1);
  cons->StopDeck(2);
  cons->ScreenLockCode = "1234";
  cancel = 0;
  cons->Form_QueryUnload(cancel, vbFormControlMenu);
  EXPECT_EQ(cancel, 1);
  cons->ScreenLockCode.clear();
  dialogs.answerMsgBox(vbCancel, "Quit TARVO 2007 ? ");
  cancel = 0;
  cons->Form_QueryUnload(cancel, vbFormControlMenu);
  EXPECT_EQ(cancel, 1);
  EXPECT_FALSE(cons->QuitFlag);
  EXPECT_TRUE(cons->isEnabled());
  dialogs.answerMsgBox(vbOK, "Quit TARVO 2007 ? ");
  cancel = 0;
  cons->Form_QueryUnload(cancel, vbFormControlMenu);
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(cons->QuitFlag);
  EXPECT_EQ(backups, 1);
  EXPECT_FALSE(cons->isEnabled());
  EXPECT_FALSE(cons->VisualDisplayTimer->Enabled());
  // The next close goes through without a question.
  cancel = 0;
  cons->Form_QueryUnload(cancel, vbFormCode);
  EXPECT_EQ(cancel, 0);
  cons->setJingleBank(0, {"Hey, you", ""});
  cons->Form_Unload(cancel);
  EXPECT_EQ(ends, 1);
  // A "," inside a bank is saved as a blank, so the setting keeps its 13 fields.
  EXPECT_EQ(GetSetting("ConStartup", "JingleSettings"),
            "1,0,1,Hey  you,Not Set,Not Set,Not Set,Not Set,,,,,");
  EXPECT_EQ(GetSetting("ConStartup", "PlaySettings"), "1,1,0");
  setEndProgramHandler({});
}

// Closes while "Quit TARVO 2007 ?" is up ask nothing more, a close during the exit backup is
// ignored, and once the backup hands back the program ends.
TEST_F(ConsoleTest, ClosesDuringTheQuestionAndTheExitBackupAreIgnoredThenTheProgramEnds) {
  struct ClosedAgain : ScriptedDialogs {
    frmCons* console = nullptr;
    int msgBox(const MsgBoxRequest& request) override {
      console->close();  // the close box, twice more, while the question is up
      console->close();
      return ScriptedDialogs::msgBox(request);
    }
  } dialogs;
  dialogs.console = cons.get();
  int ends = 0;
  setEndProgramHandler([&](int) { ++ends; });
  cons->Show();
  dialogs.answerMsgBox(vbOK, "Quit TARVO 2007 ? ");
  cons->close();  // the close box: asks, then hands over to the exit backup
  EXPECT_EQ(dialogs.prompts().size(), 1);
  ASSERT_EQ(windows.backups, 1);
  EXPECT_TRUE(cons->QuitFlag);
  EXPECT_FALSE(cons->isEnabled());
  // The backup runs; a second press of the console's close box must not end the program.
  cons->close();
  const bool stillLoaded = cons->isFormLoaded();
  if (!stillLoaded) (void)cons.release();  // unloaded: its own deferred delete takes it
  if (!stillLoaded) setEndProgramHandler({});
  ASSERT_TRUE(stillLoaded);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(windows.backups, 1);
  // Once the backup hands back, the console closes without another question and the program
  // ends, although the console never stopped being the active window (no Activate comes).
  cons->HandBack();
  const bool unloaded = !cons->isFormLoaded();
  if (unloaded) (void)cons.release();
  setEndProgramHandler({});
  EXPECT_TRUE(unloaded);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(dialogs.prompts().size(), 1);
}

// A save failed and its edits are kept in memory when the DJ ends the program: the question
// names them and says that Cancel goes back to them. Cancel leaves the console as it was; OK ends
// the program through the exit backup, and the error log names the edits as not saved.
TEST_F(ConsoleTest, EndProgramNamesTheEditsAFailedSaveKeptAndCancelGoesBackToThem) {
  test::TempDir folder;
  const QString appFolder = gAppFolder;
  gAppFolder = QString::fromStdString(folder.path()) + "/";
  ScriptedDialogs dialogs;
  int ends = 0;
  setEndProgramHandler([&](int) { ++ends; });
  NoteKeptEdits("test:B", "B - Song.mp3");
  cons->Show();
  dialogs.answerMsgBox(vbCancel, "B - Song.mp3");
  test::closeByWindowManager(cons.get());
  const QString asked = dialogs.prompts().value(0);
  EXPECT_TRUE(asked.contains("Cancel Goes Back To Them")) << asked.toStdString();
  EXPECT_TRUE(asked.endsWith("\r\n\r\nQuit TARVO 2007 ? ")) << asked.toStdString();
  EXPECT_FALSE(cons->QuitFlag);
  EXPECT_TRUE(cons->isEnabled());
  EXPECT_EQ(windows.backups, 0);

  dialogs.answerMsgBox(vbOK, "B - Song.mp3");
  test::closeByWindowManager(cons.get());
  ASSERT_EQ(windows.backups, 1);
  cons->HandBack();
  const bool unloaded = !cons->isFormLoaded();
  if (unloaded) (void)cons.release();  // unloaded: its own deferred delete takes it
  setEndProgramHandler({});
  ForgetKeptEdits("test:B");
  QFile log(ErrorLogPath());
  const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : "";
  gAppFolder = appFolder;
  EXPECT_TRUE(unloaded);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(logged.contains("End Program: edits kept from a failed save were not saved: "
                              "B - Song.mp3"))
      << logged.toStdString();
}

// The system asks the program to end (a shutdown, a logout) while a deck plays: nothing is asked,
// no exit backup runs, the deck's playing refuses nothing, the console's settings are on the disk
// when the program ends, and it ends once.
TEST_F(ConsoleTest, TheSystemsEndWhileADeckPlaysAsksNothingAndSavesTheSettings) {
  ScriptedDialogs dialogs;
  int ends = 0;
  QString playSettingsAtTheEnd;
  setEndProgramHandler([&](int) {
    ++ends;
    playSettingsAtTheEnd = QSettings(settingsFilePath(), QSettings::IniFormat)
                               .value("ConStartup/PlaySettings")
                               .toString();
  });
  gLibraryChanged = false;
  cons->Show();
  addTrack(1, "x - y", 60.0, 60.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  ASSERT_EQ(cons->MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
  const QString playSettings = cons->playSettingsText();
  cons->EndWithoutQuestions();
  const bool unloaded = !cons->isFormLoaded();
  if (unloaded) (void)cons.release();  // unloaded: its own deferred delete takes it
  setEndProgramHandler({});
  EXPECT_TRUE(unloaded);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(dialogs.prompts().isEmpty());
  EXPECT_EQ(windows.backups, 0);
  EXPECT_EQ(playSettingsAtTheEnd, playSettings);
}

// The exit on a slow disk: a save is still on its way to the disk when the DJ quits, so the end of
// the program waits for it after the console's own saves at its close. The console hands over to
// the real exit backup window, which hands back to it; the program's end lets the console's unload
// run to its end.
class SlowExitTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    installWriteWaits();
    makeConsole(&exitWindows);
    console = cons.get();
    gReturnToConsoleHook = [this] {
      if (console) console->HandBack();
    };
    setEndProgramHandler([this](int) {
      ++ends;
      playingAtTheEnd = playing();
      (void)cons.release();  // unloaded next: the forms layer deletes it
    });
  }
  void TearDown() override {
    setEndProgramHandler({});
    gReturnToConsoleHook = nullptr;
    BackgroundWriter::setEventLoopWait({});
    flushDeferredDeletes();
    ConsoleTest::TearDown();
  }
  bool playing() const {
    return console && (console->MediaPlayer2->PlayState() == MediaPlayer::mpPlaying ||
                       console->MediaPlayer3->PlayState() == MediaPlayer::mpPlaying);
  }
  void showConsole() {
    gLibraryChanged = false;  // no library load at the activation
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  }
  // The console's close box, OK to quitting (then `afterOk`), with a save held on its way to the
  // disk until `whileWaiting` has run in the end's wait for it; returns once the program has ended.
  void quitOnASlowDisk(ScriptedDialogs& dialogs, const std::function<void()>& whileWaiting,
                       const std::function<void()>& afterOk = {}) {
    BackgroundWriter writer;
    HeldDisk disk;
    writer.post(disk.hold(), {}, {settingsFilePath()});
    dialogs.answerMsgBox(vbOK, "Quit TARVO 2007 ? ");
    bool waited = false;
    WriteWaitWatch watch([&] {
      waited = true;
      whileWaiting();
      disk.letGo();
    });
    closeByWindowManager(console);
    if (afterOk) afterOk();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 20000));
    EXPECT_TRUE(waited);
  }

  StandardConsoleWindows exitWindows;
  QPointer<frmCons> console;
  int ends = 0;
  bool playingAtTheEnd = false;
};

// During the exit's wait for the disk the DJ's hand goes on: the window system gives the console
// the keyboard at a click on START (two tracks queued), Return, the console's close box, its
// minimise, the window system gives the exit backup's window the keyboard again, and the close box
// of the window that says the program is writing. None of it reaches the program: no box, no
// second backup over the bar the first one let go, the writing notice stays up (the end of the
// program holds only the windows that were up before it; the wait holds the windows shown since,
// the notice among them); once the disk answers, the console's settings are saved and the program
// ends, once.
TEST_F(SlowExitTest, TheHandDuringTheExitsWaitForTheDiskReachesNothing) {
  ScriptedDialogs dialogs;
  addTrack(1, "a - one", 2.0, 2.0);
  addTrack(2, "a - two", 2.0, 2.0);
  showConsole();
  bool noticeStayed = false;
  quitOnASlowDisk(dialogs, [&] {
    ASSERT_TRUE(isLoaded<frmMsgbox>());  // it hands back from its unload
    frmMsgbox* backup = &form<frmMsgbox>();
    EXPECT_TRUE(giveKeyboard(console));
    QTest::mouseClick(console->Option5, Qt::LeftButton);
    QTest::keyClick(console, Qt::Key_Return);
    closeByWindowManager(console);
    console->windowHandle()->showMinimized();
    EXPECT_TRUE(giveKeyboard(backup));
    closeByWindowManager(writeWaitNotice());
    noticeStayed = writeWaitNotice() && writeWaitNotice()->isVisible();
  });
  EXPECT_TRUE(noticeStayed);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(dialogs.prompts(), QStringList{"Quit TARVO 2007 ? "});
  EXPECT_FALSE(isLoaded<frmMsgbox>());
  EXPECT_TRUE(frmMsgbox::IsWholeBackup(frmMsgbox::BackupFolder()));
  EXPECT_EQ(GetSetting("ConStartup", "PlaySettings"), "1,1,0");
}

// Decks loaded and stopped, End Program: the Play of another window of the program clicked right
// after the OK, and during the exit's wait for the disk deck 1's Start and F11 (deck 2's
// play-and-fade), start nothing; the program ends with both decks silent.
TEST_F(SlowExitTest, NoMusicStartsOnceEndProgramIsConfirmed) {
  ScriptedDialogs dialogs;
  addTrack(1, "a - one", 2.0, 2.0);
  addTrack(2, "a - two", 2.0, 2.0);
  select(1);
  cons->CmdLoad2_Click();
  cons->ListView2->clearSelection();
  select(2);
  cons->CmdLoad3_Click();
  ASSERT_EQ(state(2), 1);
  ASSERT_EQ(state(3), 1);
  Form* player = newForm<Form>();  // a tool window that plays music
  auto* play = new CommandButton(player, QStringLiteral("Command1"));
  int plays = 0;
  play->onClick = [&] { ++plays; };
  player->Show();
  showConsole();
  bool startedDuringTheWait = true;
  quitOnASlowDisk(
      dialogs,
      [&] {
        EXPECT_TRUE(giveKeyboard(console));
        QTest::mouseClick(console->CmdMan2, Qt::LeftButton);
        QTest::keyClick(console, Qt::Key_F11);
        startedDuringTheWait = playing();
      },
      [&] { QTest::mouseClick(play, Qt::LeftButton); });
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(plays, 0);
  EXPECT_FALSE(startedDuringTheWait);
  EXPECT_FALSE(playingAtTheEnd);
  unload(*player);
}

// A window system that never makes the exit backup's window active (it keeps the keyboard where
// it was): the backup runs all the same, hands back, and the program ends.
TEST_F(SlowExitTest, TheExitEndsWhenTheBackupWindowIsNeverMadeActive) {
  struct NeverActive : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      return event->type() == QEvent::WindowActivate && qobject_cast<frmMsgbox*>(watched);
    }
  } windowSystem;
  ScriptedDialogs dialogs;
  showConsole();
  qApp->installEventFilter(&windowSystem);
  dialogs.answerMsgBox(vbOK, "Quit TARVO 2007 ? ");
  closeByWindowManager(console);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 20000));
  qApp->removeEventFilter(&windowSystem);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(frmMsgbox::IsWholeBackup(frmMsgbox::BackupFolder()));
}

TEST_F(ConsoleTest, DeckActionsReachTheQueueMarksAndTheSessionList) {
  // A console wired to the real queue and session list.
  frmCons c;
  loadForm(c);
  addTrack(1, "x - y", 1.0, 1.0);
  QueueEntry e;
  e.text = "X - Y";
  e.path = gTrackPath[1];
  e.trackId = 1;
  ListItem* row = c.Queue->appendRow(e);
  ASSERT_NE(row, nullptr);
  row->setSelected(true);
  ListView* list = form<Session>().ListView1;
  const int before = list->ListItems().Count();
  c.CmdLoad2_Click();
  c.StartDeck(2);
  EXPECT_TRUE(row->SubItems(1).startsWith("Now Playing ")) << row->SubItems(1).toStdString();
  playOut(*c.MediaPlayer2);
  EXPECT_TRUE(row->SubItems(1).startsWith("Played- ")) << row->SubItems(1).toStdString();
  ASSERT_EQ(list->ListItems().Count(), before + 3);
  EXPECT_EQ(list->ListItems().Item(before + 1)->Text(), "x - y");
  EXPECT_EQ(list->ListItems().Item(before + 2)->Text(), "Track Started");
  EXPECT_EQ(list->ListItems().Item(before + 3)->Text(), "End Of Track Reached");
  EXPECT_EQ(list->ListItems().Item(before + 3)->SubItems(9), "1");
  list->ListItems().Clear();  // the session list outlives the test
}

}  // namespace
}  // namespace tarvo::test
