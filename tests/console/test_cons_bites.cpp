// The sound bites: the lists and their item data, playing with the decks ducked and restored, the
// stop and end rules, the bank buttons, queueing, and the same-name refusal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "ConsolePanelsTest.h"
#include "app/EndProgram.h"
#include "app/cProgressBar.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/SessionLog.h"
#include "console/SoundBitePanel.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdControls.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class BitesTest : public ConsolePanelsTest {
 protected:
  void SetUp() override {
    ConsolePanelsTest::SetUp();
    clocks = &consoleClock;  // the duck ramps on the test's time
  }
  // Jingle tables of the given names; a name without a file gets a path that does not exist.
  void jingles(const std::vector<std::pair<QString, double>>& bites) {
    gJingleName = {QString()};
    gJinglePath = {QString()};
    for (const auto& [name, seconds] : bites) {
      gJingleName.push_back(name);
      gJinglePath.push_back(seconds > 0 ? tone(name + ".wav", seconds, 1000.0)
                                        : file(name + ".wav"));
    }
    cons->Bites->FillSoundBites();
  }
  SoundBitePanel& bites() { return *cons->Bites; }
  void select(const QString& name) {
    for (int i = 0; i < bites().Sbites->ListCount(); ++i)
      if (bites().Sbites->List(i) == name) return bites().Sbites->setListIndex(i);
    FAIL() << "no bite " << name.toStdString();
  }
  // Deck volumes before a bite (0 full .. 2000 quiet), the duck depth 1000 (-20 dB) and the
  // fastest ramp (10 steps of 100).
  void levels(int left, int right) {
    frmCons::setClamped(cons->SldVolLeft, left);
    frmCons::setClamped(cons->SldVolRight, right);
    frmCons::setClamped(cons->SldAfade, 1000);
    frmCons::setClamped(cons->SldAfSpd, 1);
  }
  // What deck 1 and deck 2 play at (0 full .. 2000 quietest), read from their players.
  std::pair<int, int> volumes() {
    return {int(-cons->MediaPlayer2->Volume() / 2), int(-cons->MediaPlayer3->Volume() / 2)};
  }
  // Lets the console's clock run until the decks have stopped moving, and answers what they play
  // at.
  std::pair<int, int> settled() {
    EXPECT_TRUE(duckSettles(*cons, consoleClock));
    return volumes();
  }
  // Chooses a bite in the shown list with the mouse.
  void chooseByMouse(const QString& name) {
    ListBox* list = bites().Sbites;
    for (int i = 0; i < list->ListCount(); ++i) {
      if (list->List(i) != name) continue;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(i)).center());
      ASSERT_EQ(list->ListIndex(), i);
      return;
    }
    FAIL() << "no bite " << name.toStdString();
  }
  ByHandClocks consoleClock;
  // Plays the audio clock until the bite player has ended and its end event has been handled.
  void playToEnd() {
    for (int i = 0; i < 200 && cons->MediaPlayer1->PlayState() == MediaPlayer::mpPlaying; ++i) {
      backend->advance(4410);
      pumpEvents(2);
    }
    pumpEvents(20);
  }
};

TEST_F(BitesTest, UnusableFilesAreLeftOutAndEveryNameKeepsItsOwnPath) {
  make();
  jingles({{"Alpha", 0.5}, {"Missing", 0}, {"Gamma", 1.25}});
  ASSERT_EQ(bites().Sbites->ListCount(), 2);
  EXPECT_EQ(bites().Sbites->List(1), QStringLiteral("Gamma"));
  EXPECT_EQ(bites().List2->ListCount(), 2);
  select("Gamma");
  EXPECT_EQ(bites().List2->List(bites().List2->ListIndex()), gJinglePath[3]);
  EXPECT_EQ(cons->MediaPlayer1->FileName(), gJinglePath[3]);
  EXPECT_EQ(cons->Decks.status(1), dsLoaded);
  EXPECT_EQ(cons->BitePositionBar->Text(), QStringLiteral("Duration: 1.25 Secs"));
  EXPECT_EQ(cons->BitePositionBar->Max(), 1);

  // Nothing selected: play and queue do nothing; stop while not playing does nothing.
  bites().Sbites->setListIndex(-1);
  bites().Command2_Click();
  bites().Command22_Click();
  bites().Command12_Click();
  EXPECT_EQ(cons->Decks.status(1), dsLoaded);
  EXPECT_EQ(cons->Queue->count(), 0);
}

// A bite whose file holds less than it promises is chosen: its bar shows the length the file
// promises, then, once its player has measured the length that plays, that one.
TEST_F(BitesTest, ABitesLengthMeasuredAfterItsChoiceIsWhatItsBarShows) {
  make();
  const QString path = file("Cut Short.wav");
  writeCutShort(path, 20.0);
  gJingleName = {QString(), QStringLiteral("Cut Short")};
  gJinglePath = {QString(), path};
  bites().FillSoundBites();
  QSignalSpy measured(cons->MediaPlayer1, &MediaPlayer::DurationChanged);
  ASSERT_NO_FATAL_FAILURE(chooseByMouse(QStringLiteral("Cut Short")));
  ASSERT_TRUE(!measured.isEmpty() || measured.wait(60000));
  const double plays = cons->MediaPlayer1->Duration();
  ASSERT_LT(plays, 16.0);
  EXPECT_EQ(cons->BitePositionBar->Text(),
            QStringLiteral("Duration: ") + QString::number(plays, 'f', 2) + QStringLiteral(" Secs"));
  EXPECT_EQ(cons->BitePositionBar->Max(), std::lround(plays));
}

// The decks stay down while the talk-over (PRESS TO SPEAK, Space) or a bite holds them and come
// back once, when nothing does: a bite fired under a held talk-over never lifts them, a release
// of the talk-over while a bite plays leaves them down, and the hold of a bite goes with it when
// it ends, is stopped or is cut by another bite chosen in the list (also one whose file is the
// end-of-track warning's). A bank button playing another bite while one plays keeps them down.
TEST_F(BitesTest, TheDecksStayDownWhileTheTalkOverOrABiteHoldsThemAndComeBackOnce) {
  using Step = std::pair<const char*, bool>;  // what the DJ does, and whether the decks are down
  struct Row {
    const char* what;
    std::vector<Step> steps;
    bool warningFile = false;  // bite One's file is the end-of-track warning file
  };
  const Row rows[] = {
      {"a bite under a held Space",
       {{"space down", true}, {"fire One", true}, {"bite ends", true}, {"space up", false}}},
      {"Space pressed and let go while a bite plays",
       {{"fire One", true}, {"space down", true}, {"space up", true}, {"bite ends", false}}},
      {"a bite stopped under a held Space",
       {{"space down", true}, {"fire One", true}, {"stop", true}, {"space up", false}}},
      {"another bite chosen while one plays, then played",
       {{"fire One", true}, {"choose Two", false}, {"fire Two", true}, {"bite ends", false}}},
      {"another bite chosen while one plays, then a talk-over",
       {{"fire One", true}, {"choose Two", false}, {"space down", true}, {"space up", false}}},
      {"another bite chosen while one plays, Space held",
       {{"fire One", true}, {"space down", true}, {"choose Two", true}, {"space up", false}}},
      {"a bank button plays another bite while one plays",
       {{"fire One", true}, {"bank Two", true}, {"bite ends", false}}},
      {"a bite whose file is the warning file ends",
       {{"fire One", true}, {"bite ends", false}},
       true},
      {"a bite whose file is the warning file ends under a held PRESS TO SPEAK",
       {{"mouse down", true}, {"fire One", true}, {"bite ends", true}, {"mouse up", false}},
       true},
      {"a bite whose file is the warning file chosen away while it plays",
       {{"fire One", true}, {"choose Two", false}},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    make();
    gLibraryChanged = false;  // no library load at the activation
    cons->Show();
    // The activation refills the bites list: the bites are chosen after it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    jingles({{"One", 1.5}, {"Two", 0.4}});
    gAudioWarningFile = r.warningFile ? gJinglePath[1] : QString();
    cons->setJingleBank(0, {QStringLiteral("Two"), QStringLiteral("Two")});
    levels(0, 300);
    chooseByMouse("One");
    auto* talk = cons->findChild<QAbstractButton*>(QStringLiteral("Command10"));
    const KeyPreview* keys = nullptr;
    for (QObject* child : cons->children())
      if (auto* preview = dynamic_cast<KeyPreview*>(child)) keys = preview;
    ASSERT_NE(keys, nullptr);
    constexpr int kF2 = 113;  // the console's code for F2
    std::vector<int> left;    // deck 1's level at each change
    const QMetaObject::Connection watch = QObject::connect(
        &cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
          const int now = volumes().first;
          if (deck == 2 && (f & DeckModel::fVolume) && (left.empty() || left.back() != now))
            left.push_back(now);
        });
    std::vector<int> dips;  // deck 1 down to the duck in steps of 100 and back, each time
    bool wasDown = false;
    for (const auto& [what, down] : r.steps) {
      SCOPED_TRACE(what);
      const std::string step = what;
      if (step == "space down") {
        QTest::keyPress(cons.get(), Qt::Key_Space);
      } else if (step == "space up") {
        QTest::keyRelease(cons.get(), Qt::Key_Space);
        // A released Space counts once no repeat follows it.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !cons->Duck.holds(TalkOverDuck::SpaceKey); }, 10000));
      } else if (step == "mouse down") {
        QTest::mousePress(talk, Qt::LeftButton);
      } else if (step == "mouse up") {
        QTest::mouseRelease(talk, Qt::LeftButton);
      } else if (step == "fire One" || step == "fire Two") {
        const QString name = step == "fire One" ? "One" : "Two";
        if (bites().Sbites->List(bites().Sbites->ListIndex()) != name) chooseByMouse(name);
        QTest::keyClick(cons.get(), Qt::Key_F2);
        ASSERT_EQ(cons->Decks.status(1), dsPlaying);
        // F2's release counts once no repeat follows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keys->held(kF2); }, 10000));
      } else if (step == "choose Two") {
        chooseByMouse("Two");
        EXPECT_EQ(cons->Decks.status(1), dsLoaded);
        EXPECT_EQ(cons->MediaPlayer1->PlayState(), MediaPlayer::mpStopped);
      } else if (step == "bank Two") {
        QTest::mouseClick(cons->Command28[0], Qt::LeftButton);
        ASSERT_EQ(cons->Decks.status(1), dsPlaying);
        ASSERT_EQ(cons->MediaPlayer1->FileName(), gJinglePath[2]);
      } else if (step == "bite ends") {
        playToEnd();
        ASSERT_TRUE(QTest::qWaitFor([this] { return cons->Decks.status(1) == dsStopped; }, 10000));
      } else if (step == "stop") {
        QTest::mouseClick(bites().Command12, Qt::LeftButton);
      }
      EXPECT_EQ(settled(), down ? std::make_pair(1000, 1000) : std::make_pair(0, 300));
      if (down != wasDown)
        for (int i = 1; i <= 10; ++i) dips.push_back(down ? i * 100 : 1000 - i * 100);
      wasDown = down;
    }
    EXPECT_EQ(left, dips);  // down once and back once for each time nothing held them
    QObject::disconnect(watch);
    gAudioWarningFile.clear();
  }
}

TEST_F(BitesTest, StopBringsTheDecksBackAlsoDuringAFade) {
  make();
  jingles({{"One", 3.0}});
  levels(0, 0);
  select("One");
  bites().Command2_Click();
  EXPECT_EQ(settled(), std::make_pair(1000, 1000));
  bites().Command12_Click();
  EXPECT_EQ(cons->Decks.status(1), dsStopped);
  EXPECT_EQ(settled(), std::make_pair(0, 0));

  bites().Command2_Click();
  ASSERT_EQ(settled(), std::make_pair(1000, 1000));
  cons->Fade->setRunning(true);
  bites().Command12_Click();  // the decks come back under the fade, as the fade has them
  EXPECT_EQ(cons->Decks.status(1), dsStopped);
  EXPECT_EQ(settled(), std::make_pair(0, 0));
  bites().Command2_Click();  // a press during a fade does nothing
  EXPECT_EQ(cons->Decks.status(1), dsStopped);
  EXPECT_EQ(settled(), std::make_pair(0, 0));
  cons->Fade->setRunning(false);
}

TEST_F(BitesTest, BankButtonsKeepTheWholeNameAndPlayTheirBite) {
  make();
  const QString longName = QStringLiteral("A Very Long Sound Bite Name Here");
  jingles({{"Short", 0.5}, {longName, 0.5}});
  select(longName);
  bites().Command29_Click();
  EXPECT_TRUE(bites().BankAssignMode);
  cons->Command28[2]->Click();
  EXPECT_FALSE(bites().BankAssignMode);
  EXPECT_EQ(cons->Command28[2]->Caption(), longName.left(25));
  EXPECT_EQ(cons->JingleBanks[2].list, longName);

  select("Short");
  cons->Command28[2]->Click();
  EXPECT_EQ(cons->MediaPlayer1->FileName(), gJinglePath[2]);
  EXPECT_EQ(cons->Decks.status(1), dsPlaying);
  bites().Command12_Click();

  // The bite was removed from the jingles folder: its button does nothing.
  jingles({{"Short", 0.5}});
  select("Short");
  cons->Command28[2]->Click();
  EXPECT_EQ(cons->MediaPlayer1->FileName(), gJinglePath[1]);
  EXPECT_EQ(cons->Decks.status(1), dsLoaded);

  // Arming needs a selection.
  bites().Sbites->setListIndex(-1);
  bites().Command29_Click();
  EXPECT_FALSE(bites().BankAssignMode);
}

TEST_F(BitesTest, ACommaInABankIsSavedAsABlankSoTheSettingKeepsItsFields) {
  make();
  cons->setJingleBank(1, {QStringLiteral("Hits, Vol 2"), QStringLiteral("Hits, Vol 2")});
  int endCode = -1;
  setEndProgramHandler([&](int code) { endCode = code; });
  int cancel = 0;
  cons->Form_Unload(cancel);
  setEndProgramHandler({});
  EXPECT_EQ(endCode, 0);
  const QStringList fields = GetSetting("ConStartup", "JingleSettings", "NoJing").split(',');
  ASSERT_EQ(fields.size(), 13);
  EXPECT_EQ(fields[4], QStringLiteral("Hits  Vol 2"));
  EXPECT_EQ(fields[9], QStringLiteral("Hits  Vol 2"));

  // The next console reads the banks back.
  make();
  EXPECT_EQ(cons->JingleBanks[1].list, QStringLiteral("Hits  Vol 2"));
}

TEST_F(BitesTest, QueueingAddsAWhiteSoundBiteRowOutsideAGroupReplay) {
  make();
  jingles({{"Jingle", 0.5}});
  select("Jingle");
  const int32_t before = gQueueSeconds;
  gGroupPlayOn = true;
  bites().Sbites_DblClick();
  EXPECT_EQ(cons->Queue->count(), 0);
  gGroupPlayOn = false;
  bites().Sbites_DblClick();
  ASSERT_EQ(cons->Queue->count(), 1);
  const QueueRow& row = cons->Queue->entry(1);
  EXPECT_EQ(row.text, QStringLiteral("Jingle"));
  EXPECT_EQ(row.comment, QStringLiteral("Sound Bite"));
  EXPECT_EQ(row.path, gJinglePath[1]);
  EXPECT_EQ(row.trackId, 0);
  EXPECT_EQ(row.shownColor(), std::optional<VbColorValue>(vbWhite));
  EXPECT_EQ(gQueueSeconds, before);
}

TEST_F(BitesTest, AQueuedBiteGoesOnADeckByHandAndInAutomaticPlay) {
  make();
  jingles({{"One", 0.5}, {"Two", 0.5}});
  for (const char* name : {"One", "Two"}) {
    select(name);
    bites().Command22_Click();
  }
  ASSERT_EQ(cons->Queue->count(), 2);
  auto selectRow = [this](int row) {
    cons->ListView2->clearSelection();
    cons->ListView2->setSelectedItem(cons->Queue->row(row));
    cons->Queue->row(row)->setSelected(true);
  };
  // By hand: deck 1 takes the selected bite as a file without a track information file.
  selectRow(1);
  cons->CmdLoad2_Click();
  EXPECT_EQ(cons->Decks.status(2), dsLoaded);
  EXPECT_EQ(cons->Decks.deck(2).path, gJinglePath[1]);
  EXPECT_EQ(cons->Decks.trackId(2), 0);
  EXPECT_EQ(cons->Decks.deck(2).info, QStringLiteral("Undefined Media File"));
  EXPECT_EQ(cons->Decks.deck(2).genInfo, QStringLiteral("Default - Track Start:"));
  EXPECT_NEAR(cons->Decks.duration(2), 0.5, 0.01);

  // Automatic play: the bite on deck 1 is passed over and the next bite goes on deck 2.
  cons->Decks.setStatus(2, dsPlaying);
  cons->Decks.setStatus(3, dsStopped);
  cons->Decks.setFinished(true);
  selectRow(1);
  gAutoPlayOn = true;
  cons->LoadNextQueueTrack();  // the bite's file is made ready aside
  EXPECT_TRUE(waitUntil([this] { return !cons->automaticLoadUnderWay(); }, 10000));
  gAutoPlayOn = false;
  EXPECT_EQ(cons->Decks.status(3), dsLoaded);
  EXPECT_EQ(cons->Decks.deck(3).path, gJinglePath[2]);
  EXPECT_EQ(cons->Decks.deck(3).genInfo, QStringLiteral("Default - Track Start:"));
}

// Loads by hand logged in the session list: a library track by its stored name and id, a queued
// sound bite (id 0) and a track removed from the library since it was queued by their file names,
// while the other deck plays on and without a message box.
TEST_F(BitesTest, ABiteOrARemovedTrackLoadedByHandIsLoggedByItsFileName) {
  ScriptedDialogs dialogs;  // any message box fails the test
  SessionLog sessionLog;
  sessionEvents = &sessionLog;
  make();
  cons->Show();
  jingles({{"Quick Jingle", 0.5}});
  growTrackTable(2);
  const char* names[] = {"", "artist - on air", "artist - removed"};
  for (int id : {1, 2}) {
    gTrackName[id] = names[id];
    gTrackPath[id] = tone(QString(names[id]) + ".wav", 3.0, 440.0);
    gTrackDuration[id] = 3;
    QueueEntry entry;
    entry.text = names[id];
    entry.path = gTrackPath[id];
    entry.trackId = id;
    ASSERT_NE(cons->Queue->appendRow(entry), nullptr);
  }
  auto clickQueueRow = [this](int row) {
    ListView* queue = cons->ListView2;
    QTest::mouseClick(queue->viewport(), Qt::LeftButton, {},
                      queue->visualItemRect(queue->ListItems().Item(row)).center());
    ASSERT_TRUE(queue->ListItems().Item(row)->Selected());
  };
  auto lastRow = [] {
    ListItemCollection rows = form<Session>().ListView1->ListItems();
    const ListItem* item = rows.Item(rows.Count());
    return QStringList{item->Text(), item->SubItems(scTrackId), item->SubItems(scDeck),
                       item->SubItems(scCode)};
  };

  // Deck 2 takes the library track and plays.
  clickQueueRow(1);
  QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
  EXPECT_EQ(lastRow(), (QStringList{"artist - on air", "1", "2", "1"}));
  QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
  ASSERT_EQ(cons->Decks.status(3), dsPlaying);

  // The bite: chosen in the bites list, queued, its row chosen, loaded into deck 1.
  ListBox* list = bites().Sbites;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  QTest::mouseClick(bites().Command22, Qt::LeftButton);
  ASSERT_EQ(cons->Queue->count(), 3);
  clickQueueRow(3);
  QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  ASSERT_TRUE(loadCame(*cons, 2)) << "the bite's load never came";
  EXPECT_EQ(cons->Decks.deck(2).path, gJinglePath[1]);
  EXPECT_EQ(lastRow(), (QStringList{"Quick Jingle", "0", "1", "1"}));

  // A track removed from the library while queued, its file still there.
  blankTrackEntry(2);
  clickQueueRow(2);
  QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  ASSERT_TRUE(loadCame(*cons, 2)) << "the removed track's load never came";
  EXPECT_EQ(cons->Decks.deck(2).path, file("artist - removed.wav"));
  EXPECT_EQ(lastRow(), (QStringList{"artist - removed", "2", "1", "1"}));
  EXPECT_EQ(cons->Decks.status(3), dsPlaying);
  EXPECT_EQ(form<Session>().ListView1->ListItems().Count(), 4);  // 3 loads and deck 2's start
  unload(form<Session>());
}

TEST_F(BitesTest, NoRampGivesTheBitesPanelBackWhileTheScreenIsLocked) {
  struct Row {
    const char* ramp;
    std::function<void()> beforeLock, whileLocked;
  };
  const Row rows[] = {
      {"press to speak", [] {},
       [this] {
         auto* talk = cons->findChild<QAbstractButton*>(QStringLiteral("Command10"));
         QTest::mousePress(talk, Qt::LeftButton);
         QTest::mouseRelease(talk, Qt::LeftButton);
       }},
      {"a bite that ends during the lock",
       [this] {
         select("One");
         bites().Command2_Click();
       },
       [this] { playToEnd(); }},
      {"the release of a talk-over begun before the lock",
       [this] { QTest::keyPress(cons.get(), Qt::Key_Space); },
       [this] {
         QTest::keyRelease(cons.get(), Qt::Key_Space);
         QTest::qWait(250);  // past the auto-repeat interval
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ramp);
    make();
    jingles({{"One", 0.3}});
    levels(0, 0);
    r.beforeLock();
    cons->ScreenLockCode = QStringLiteral("x");
    cons->EnableConsoleControls(false);
    r.whileLocked();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 10000));
    EXPECT_FALSE(cons->Picture1[5]->isEnabled());
    EXPECT_EQ(settled(), std::make_pair(0, 0));  // the ramp itself ran
    cons->EnableConsoleControls(true);
    cons->ScreenLockCode.clear();
    EXPECT_TRUE(cons->Picture1[5]->isEnabled());
  }
}

TEST_F(BitesTest, ABiteNamedLikeALibraryTrackIsRefused) {
  make();
  jingles({{"Artist - Song", 0.5}});
  QFile info(file("info/artist - song.tvf"));  // another case on disk
  ASSERT_TRUE(info.open(QIODevice::WriteOnly));
  info.close();
  levels(0, 0);
  select("Artist - Song");
  for (void (SoundBitePanel::*press)() :
       {&SoundBitePanel::Command2_Click, &SoundBitePanel::Command22_Click}) {
    cons->BitePositionBar->setText(QString());
    (bites().*press)();
    EXPECT_EQ(cons->BitePositionBar->Text(), QStringLiteral("Error: Track With Same Name Exists!"));
  }
  EXPECT_EQ(cons->Decks.status(1), dsLoaded);
  EXPECT_EQ(cons->Queue->count(), 0);
  EXPECT_EQ(volumes(), std::make_pair(0, 0));
}

TEST_F(BitesTest, AnUndecodableBiteShowsItsErrorAndDucksNothing) {
  make();
  const QString fake = file("Fake.mp3");
  QFile f(fake);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a sound\n");
  f.close();
  gJingleName = {QString(), QStringLiteral("Fake")};
  gJinglePath = {QString(), fake};
  bites().FillSoundBites();
  levels(0, 0);
  select("Fake");
  EXPECT_EQ(cons->Decks.status(1), dsEmpty);
  EXPECT_FALSE(cons->BitePositionBar->Text().isEmpty());
  bites().Command2_Click();
  EXPECT_EQ(cons->Decks.status(1), dsEmpty);
  EXPECT_EQ(volumes(), std::make_pair(0, 0));
}

}  // namespace
}  // namespace tarvo::test
