// The pre-fade-listen panel: the cue plays on the PFL device only, the panel's titles, level and
// balance, the refusal of a missing device or an unreadable file, the end rule, the inch loop and
// the synchronisation of the source.
#include <gtest/gtest.h>

#include <QLocale>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "ConsolePanelsTest.h"
#include "app/cDshow.h"
#include "console/PflPanel.h"
#include "console/SoundBitePanel.h"
#include "platform/audio/AudioEngine.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StdControls.h"
#include "platform/settings/Settings.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class PflTest : public ConsolePanelsTest {
 protected:
  PflPanel& pfl() { return *cons->Pfl; }
  cDshow& player() { return *cons->PflPlayer; }
  bool panelOpen() { return cons->Picture4->Visible(); }
  // A console on the screen with the file in deck 1, cued by deck 1's PFL button.
  void cueOnScreen(const QString& path) {
    make();
    gLibraryChanged = false;  // no library load at the activation
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    loadDeck(2, path);
    QTest::mouseClick(cons->PFL1, Qt::LeftButton);
    ASSERT_TRUE(panelOpen());
  }
};

TEST_F(PflTest, DeckCuePlaysOnThePflDeviceOnly) {
  make();
  loadDeck(2, tone("a.wav", 3.0, 440.0));
  frmCons::setClamped(cons->SldPflVol, 0);
  pfl().PFL1_Click();
  ASSERT_TRUE(panelOpen());
  EXPECT_EQ(pfl().Label40[2]->Caption(), QStringLiteral("PFL DECK 1"));
  EXPECT_EQ(pfl().Label40[0]->Caption(), QStringLiteral("3.00"));
  EXPECT_EQ(pfl().HScroll1->Max(), 3);
  // Centred on deck 1 as laid out, and no higher (it goes down onto the library lists' rows: the
  // layout test looks at what it leaves uncovered).
  EXPECT_EQ(cons->Picture4->Left(), cons->layout.PflDeck1Left);
  EXPECT_GE(cons->Picture4->Top(), cons->layout.PflDeck1Top);
  EXPECT_EQ(player().GraphPlayState(), 0);  // opening does not play

  pfl().PflRun_Click();
  backend->clearRecordings();
  backend->advance(44100);
  const std::vector<float> cue = backend->recording("PFL");
  ASSERT_EQ(cue.size(), size_t(2 * 44100));
  EXPECT_GT(rms(cue, 0), 0.2);
  const std::vector<float> main = backend->recording("Main");
  EXPECT_TRUE(main.empty() || peak(main, 0) == 0.0);
  EXPECT_TRUE(main.empty() || peak(main, 1) == 0.0);

  pfl().Pfupd();
  EXPECT_EQ(pfl().HScroll1->Value(), 1);
  pfl().Command1_Click();
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(player().GraphPlayState(), 0);
}

// The readouts show seconds to the hundredth, not every decimal the player knows: a file of
// 3.0391836... s reads "3.04", and 1.4976870... s of play "1.50".
TEST_F(PflTest, TheReadoutsShowSecondsToTheHundredth) {
  const QString path = file("odd.wav");
  writeToneWav(path, 3 * 44100 + 1728, 2, 44100, 440.0, 0.4);
  ASSERT_NO_FATAL_FAILURE(cueOnScreen(path));
  EXPECT_EQ(pfl().Label40[0]->Caption(), QStringLiteral("3.04"));
  EXPECT_EQ(pfl().Label40[1]->Caption(), QStringLiteral("0.00"));
  QTest::mouseClick(pfl().PflRun, Qt::LeftButton);
  ASSERT_EQ(player().GraphPlayState(), 2);
  backend->advance(66047);
  cons->FrameUpdateTimer->tick();
  EXPECT_EQ(pfl().Label40[1]->Caption(), QStringLiteral("1.50"));
}

// A file that holds less than it promises opens on the panel with the length it promises; once
// it plays, its player measures the length it plays, and the next refresh shows that one, with
// the seek bar's end where the sound ends.
TEST_F(PflTest, ALengthMeasuredOnceTheCuePlaysIsWhatThePanelShows) {
  const QString path = file("cut.wav");
  writeCutShort(path, 20.0);
  ASSERT_NO_FATAL_FAILURE(cueOnScreen(path));
  EXPECT_EQ(pfl().Label40[0]->Caption(), QStringLiteral("20.00"));
  QTest::mouseClick(pfl().PflRun, Qt::LeftButton);
  ASSERT_EQ(player().GraphPlayState(), 2);
  ASSERT_TRUE(waitUntil([this] { return player().GraphDuration() < 16.0; }, 60000));
  const double plays = player().GraphDuration();
  cons->FrameUpdateTimer->tick();
  EXPECT_EQ(pfl().Label40[0]->Caption(), QString::number(plays, 'f', 2));
  EXPECT_EQ(pfl().HScroll1->Max(), std::lround(plays));
}

TEST_F(PflTest, EachSourceGivesItsTitleAndEmptySourcesDoNothing) {
  make();
  // Nothing loaded anywhere, nothing selected: no button opens the panel.
  pfl().PFL1_Click();
  pfl().PFL2_Click();
  pfl().PFL3_Click();
  EXPECT_FALSE(panelOpen());

  const QString bite = tone("bite.wav", 1.0, 1000.0);
  gJingleName = {QString(), QStringLiteral("Bite")};
  gJinglePath = {QString(), bite};
  cons->Bites->FillSoundBites();
  pfl().PFL3_Click();  // listed but not selected
  EXPECT_FALSE(panelOpen());
  cons->Bites->Sbites->setListIndex(0);
  loadDeck(3, tone("b.wav", 2.0, 660.0));

  struct Case {
    void (PflPanel::*click)();
    const char* title;
    int source;
  };
  for (const Case& k : {Case{&PflPanel::PFL2_Click, "PFL 2", PflPanel::kDeck2},
                        Case{&PflPanel::PFL3_Click, "PFL Sound Bites", PflPanel::kBites}}) {
    (pfl().*k.click)();
    EXPECT_TRUE(panelOpen()) << k.title;
    EXPECT_EQ(pfl().Label40[2]->Caption(), QString::fromLatin1(k.title));
    EXPECT_EQ(pfl().PflSource, k.source);
  }
  EXPECT_EQ(player().GraphFile(), bite);
  EXPECT_EQ(cons->Picture4->Left(), cons->layout.PflBitesLeft);
}

// The cue's file goes away (a USB stick or a share dropping out) between the cue and its "▶": the
// cue plays what its load opened, as the deck plays on from its open file, and the deck on air
// plays on. A "▶" that cannot play (the cue's device went away meanwhile) is reported as the
// error handler shows errors; the deck on air plays on and the panel still answers.
TEST_F(PflTest, ACueWhoseFileIsGonePlaysAndAPlayThatFailsIsReported) {
  make();
  RecordingReporter reporter;
  const QString cued = tone("cued.wav", 3.0, 440.0);
  loadDeck(2, cued);
  loadDeck(3, tone("on-air.wav", 5.0, 660.0));
  cons->deckPlayer(3)->Play();
  frmCons::setClamped(cons->SldPflVol, 0);
  QTest::mouseClick(cons->PFL1, Qt::LeftButton);
  ASSERT_TRUE(panelOpen());
  ASSERT_TRUE(QFile::remove(cued));
  QTest::mouseClick(pfl().PflRun, Qt::LeftButton);
  EXPECT_TRUE(reporter.reports.empty());
  EXPECT_EQ(player().GraphPlayState(), 2);
  backend->clearRecordings();
  backend->advance(44100);
  EXPECT_GT(rms(backend->recording("PFL"), 0), 0.2) << "the cue plays";
  EXPECT_GT(rms(backend->recording("Main"), 0), 0.2) << "the deck on air plays on";

  backend->removeDevice("PFL");
  QTest::mouseClick(pfl().PflRun, Qt::LeftButton);
  ASSERT_EQ(reporter.reports.size(), 1);
  EXPECT_TRUE(reporter.reports.front().startsWith(QStringLiteral("frmCons.PflRun_Click: ")))
      << reporter.reports.front().toStdString();
  EXPECT_TRUE(reporter.reports.front().contains(QStringLiteral("cannot be opened")))
      << reporter.reports.front().toStdString();
  backend->clearRecordings();
  backend->advance(44100);
  EXPECT_GT(rms(backend->recording("Main"), 0), 0.2) << "the deck on air plays on";
  EXPECT_TRUE(cons->isFormLoaded());
  QTest::mouseClick(pfl().Command1, Qt::LeftButton);
  EXPECT_FALSE(panelOpen());
}

TEST_F(PflTest, MonitorLevelAndBalanceReachThePlayerOnEveryRefresh) {
  make();
  loadDeck(2, tone("a.wav", 2.0, 440.0));
  pfl().PFL1_Click();
  struct Case {
    int volume, balance;
    long graphVolume;
  };
  for (const Case& k : {Case{10, -10000, -10000}, Case{0, 2500, 0}, Case{3, 0, -3000}}) {
    frmCons::setClamped(cons->SldPflVol, k.volume);
    frmCons::setClamped(cons->SldPflBal, k.balance);
    cons->services().pfl->updatePfl(*cons);  // what the frame tick runs
    EXPECT_EQ(player().GraphVolume(), k.graphVolume) << k.volume;
  }
}

TEST_F(PflTest, AMissingDeviceOrAnUnreadableFileOpensNothing) {
  make();
  loadDeck(2, tone("a.wav", 2.0, 440.0));
  ScriptedDialogs dialogs;
  // Names the engine has not got, the default output's among them, are refused before loading;
  // with no device chosen ("None" as stored, or nothing) the box says where to choose one.
  const QString noneChosen =
      QStringLiteral("No PFL Device Chosen - Choose One In Configuration, PFL Device Setting !");
  struct Case {
    const char* name;
    QString box;
  };
  const Case cases[] = {
      {"Headphones", QStringLiteral("PFL Device Headphones Not Found !")},
      {"Default WaveOut Device", QStringLiteral("PFL Device Default WaveOut Device Not Found !")},
      {"None", noneChosen},
      {"", noneChosen},
  };
  for (const Case& k : cases) {
    gPflDeviceName = QString::fromLatin1(k.name);
    dialogs.answerMsgBox(vbOK, k.box);
    QTest::mouseClick(cons->PFL1, Qt::LeftButton);
    EXPECT_FALSE(panelOpen()) << k.name;
    EXPECT_EQ(player().GraphFile(), QString()) << k.name;
  }
  pfl().PflRun_Click();
  backend->advance(4410);
  const std::vector<float> main = backend->recording("Main");
  EXPECT_TRUE(main.empty() || peak(main, 0) == 0.0);

  // A text file dressed as an MP3.
  gPflDeviceName = QStringLiteral("PFL");
  const QString fake = file("fake.mp3");
  QFile f(fake);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no sound at all\n");
  f.close();
  cons->Decks.setPath(2, fake);
  dialogs.answerMsgBox(vbOK, QStringLiteral(" OpPFL"));
  pfl().PFL1_Click();
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(dialogs.prompts().size(), 5);
}

// The cue device unplugged and plugged back in during the run: refused while it is away, heard
// again once it is back, without a restart. A device chosen in the configuration since the start
// is named as the one used from the next start instead of the missing one.
TEST_F(PflTest, ACueDeviceThatComesBackIsUsedAndASavedChoiceIsAnnounced) {
  make();
  loadDeck(2, tone("a.wav", 2.0, 440.0));
  gPflDeviceName = QStringLiteral("PFL");
  pfl().PFL1_Click();
  ASSERT_TRUE(panelOpen());
  pfl().Command1_Click();

  ScriptedDialogs dialogs;
  backend->removeDevice("PFL");
  dialogs.answerMsgBox(vbOK, QStringLiteral("PFL Device PFL Not Found !"));
  pfl().PFL1_Click();
  EXPECT_FALSE(panelOpen());

  backend->addDevice("PFL");
  pfl().PFL1_Click();
  ASSERT_TRUE(panelOpen());
  pfl().PflRun_Click();
  backend->clearRecordings();
  backend->advance(22050);
  EXPECT_GT(rms(backend->recording("PFL"), 0), 0.2);
  pfl().Command1_Click();

  gPflDeviceName = QStringLiteral("None");
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"), QStringLiteral("PFL"));
  dialogs.answerMsgBox(vbOK, QStringLiteral("PFL Device PFL Will Be Used From The Next Start !"));
  pfl().PFL1_Click();
  DeleteSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"));
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(dialogs.prompts().size(), 2);
}

// The virtual devices, but "PFL", though listed, cannot be opened (busy, or gone since the list).
struct PflUnopenable : AudioBackend {
  explicit PflUnopenable(std::shared_ptr<VirtualBackend> b) : inner(std::move(b)) {}
  QStringList outputDeviceNames() override { return inner->outputDeviceNames(); }
  std::shared_ptr<OutputDevice> openOutput(const QString& name) override {
    return name == QLatin1String("PFL") ? nullptr : inner->openOutput(name);
  }
  std::shared_ptr<CaptureStream> openCapture() override { return inner->openCapture(); }
  std::shared_ptr<VirtualBackend> inner;
};

TEST_F(PflTest, AListedDeviceThatCannotBeOpenedOpensNothing) {
  AudioEngine::instance().setBackend(std::make_shared<PflUnopenable>(backend));
  make();
  loadDeck(2, tone("a.wav", 2.0, 440.0));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("cannot be opened. OpPFL"));
  pfl().PFL1_Click();
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(dialogs.prompts().size(), 1);
}

TEST_F(PflTest, TheRefreshClosesThePanelOnceTheWholeSecondsReachTheRoundedLength) {
  make();
  struct Case {
    const char* name;
    double length, at;
    bool open;
  };
  // Mono 8 kHz keeps the three-minute files small.
  for (const Case& k :
       {Case{"s1804.wav", 180.4, 180.0, false}, Case{"s1806.wav", 180.6, 180.6, true},
        Case{"s1804.wav", 180.4, 179.9, true}}) {
    loadDeck(2, tone(k.name, k.length, 440.0, 8000, 1));
    pfl().PFL1_Click();
    ASSERT_TRUE(panelOpen()) << k.name;
    player().setGraphPosition(k.at);
    pfl().Pfupd();
    EXPECT_EQ(panelOpen(), k.open) << k.name;
    pfl().Command1_Click();
  }
}

// A clock that only counts: the PFL player's position moves by the inch loop's seeks alone.
struct InchClock : MixClock {
  bool wait(int ms) override {
    rounds.push_back(ms);
    if (onWait) onWait();
    return true;
  }
  std::vector<int> rounds;
  std::function<void()> onWait;
};

TEST_F(PflTest, HeldInchButtonsMoveByTheirStepsWithinTheFile) {
  InchClock clock;
  make(&clock);
  loadDeck(2, tone("a.wav", 10.0, 440.0, 8000, 1));
  pfl().PFL1_Click();
  struct Case {
    int button;
    double from;
    std::vector<double> positions;  // seen at each round, before its move
  };
  const Case cases[] = {
      {1, 5.0, {5.0, 5.5, 6.05, 6.65}},  // nudge forward accelerates by 0.05 s a move
      {3, 5.0, {5.0, 6.0, 7.0, 8.0}},    // advance keeps 1 s
      {0, 0.3, {0.3, 0.0, 0.0}},         // backward stops at 0
      {2, 2.5, {2.5, 1.5, 0.5, 0.0}},    // rewind keeps 1 s, then stops at 0
      {1, 9.2, {9.2, 9.7, 10.0, 10.0}},  // forward stops at the length
  };
  for (const Case& k : cases) {
    player().setGraphPosition(k.from);
    pfl().PflRun_Click();
    std::vector<double> seen;
    clock.onWait = [&] {
      seen.push_back(player().GraphPosition());
      if (seen.size() == k.positions.size()) pfl().pflinch_MouseUp(k.button);
    };
    pfl().pflinch_MouseDown(k.button);
    ASSERT_EQ(seen.size(), k.positions.size()) << k.button;
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_NEAR(seen[i], k.positions[i], 1e-3) << "button " << k.button << " round " << i;
    EXPECT_FALSE(pfl().PflInchHeld);
  }
  for (int ms : clock.rounds) EXPECT_EQ(ms, 15);

  // Not playing: holding does nothing.
  pfl().pflbackstart_Click();
  clock.rounds.clear();
  pfl().pflinch_MouseDown(1);
  EXPECT_TRUE(clock.rounds.empty());
  EXPECT_EQ(player().GraphPosition(), 0.0);
}

// An inch button held with the mouse moves on while the console disables itself under the hand
// (a deck loading), and stops at the hand's release.
TEST_F(PflTest, AHeldInchButtonStopsOnlyAtTheHandsRelease) {
  InchClock clock;
  make(&clock);
  gLibraryChanged = false;
  cons->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  loadDeck(2, tone("a.wav", 10.0, 440.0, 8000, 1));
  pfl().PFL1_Click();
  player().setGraphPosition(2.0);
  pfl().PflRun_Click();
  CommandButton* forward = pfl().pflinch[1];
  const QPoint at = forward->rect().center();
  clock.onWait = [&] {
    const size_t round = clock.rounds.size();
    if (round == 2) cons->SetConsoleEnabled(false);
    if (round == 6)  // the hand lets go, with the console still disabled
      QCoreApplication::postEvent(
          forward, new QMouseEvent(QEvent::MouseButtonRelease, at, forward->mapToGlobal(at),
                                   Qt::LeftButton, Qt::NoButton, {}));
  };
  QTest::mousePress(forward, Qt::LeftButton, {}, at);  // returns when the loop ends
  EXPECT_EQ(clock.rounds.size(), 6u);
  EXPECT_FALSE(pfl().PflInchHeld);
  // Six nudges from 2 s, the first of 0.5 s, each 0.05 s longer than the one before.
  EXPECT_NEAR(player().GraphPosition(), 5.75, 1e-3);
  cons->SetConsoleEnabled(true);
}

TEST_F(PflTest, SynchronisingUsesTheListenedPositionWhateverTheDecimalSeparator) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  make();
  const QString a = tone("a.wav", 14.0, 440.0, 8000, 1);
  loadDeck(2, a);
  pfl().PFL1_Click();
  player().setGraphPosition(12.75);
  pfl().Pfupd();
  EXPECT_EQ(pfl().Label40[1]->Caption(), QStringLiteral("12,75"));
  pfl().PflSync_Click();
  EXPECT_NEAR(cons->MediaPlayer2->CurrentPosition(), 11.75, 1e-3);
  EXPECT_FALSE(panelOpen());

  // Under one second the deck goes to its start.
  pfl().PFL1_Click();
  player().setGraphPosition(0.4);
  EXPECT_FALSE(pfl().PflSync());
  EXPECT_EQ(cons->MediaPlayer2->CurrentPosition(), 0.0);

  // The deck was given another file meanwhile: the deck stays, the panel says why.
  pfl().PFL1_Click();
  player().setGraphPosition(5.0);
  loadDeck(2, tone("b.wav", 14.0, 660.0, 8000, 1));
  cons->MediaPlayer2->setCurrentPosition(2.0);
  pfl().SyncStart_Click();
  EXPECT_TRUE(panelOpen());
  EXPECT_EQ(pfl().Label40[2]->Caption(), QStringLiteral("Track No Longer In Deck !"));
  EXPECT_NEAR(cons->MediaPlayer2->CurrentPosition(), 2.0, 1e-3);
  EXPECT_NE(cons->Decks.status(2), dsPlaying);
  QLocale::setDefault(before);
}

TEST_F(PflTest, ALockedConsoleRefusesBothSynchronisingButtons) {
  make();
  loadDeck(2, tone("a.wav", 14.0, 440.0, 8000, 1));
  cons->MediaPlayer2->setCurrentPosition(1.0);
  pfl().PFL1_Click();
  player().setGraphPosition(8.0);
  cons->ScreenLockCode = QStringLiteral("code");
  pfl().PflSync_Click();
  pfl().SyncStart_Click();
  EXPECT_TRUE(panelOpen());
  EXPECT_NEAR(cons->MediaPlayer2->CurrentPosition(), 1.0, 1e-3);
  EXPECT_NE(cons->Decks.status(2), dsPlaying);
  cons->ScreenLockCode.clear();
  pfl().PflSync_Click();
  EXPECT_NEAR(cons->MediaPlayer2->CurrentPosition(), 7.0, 1e-3);
  EXPECT_FALSE(panelOpen());
}

TEST_F(PflTest, SynchroAndStartFromTheBitesOnlySynchronises) {
  make();
  const QString bite = tone("bite.wav", 4.0, 1000.0);
  gJingleName = {QString(), QStringLiteral("Bite")};
  gJinglePath = {QString(), bite};
  cons->Bites->FillSoundBites();
  cons->Bites->Sbites->setListIndex(0);
  pfl().PFL3_Click();
  player().setGraphPosition(3.0);
  pfl().SyncStart_Click();
  EXPECT_FALSE(panelOpen());
  EXPECT_NEAR(cons->MediaPlayer1->CurrentPosition(), 2.0, 1e-3);
  EXPECT_EQ(cons->MediaPlayer1->PlayState(), 0);
  EXPECT_EQ(cons->Decks.status(1), dsLoaded);
}

// A cue opened while the caution panel asks about the same deck opens under that panel: the panel
// stays whole on top until it closes.
TEST_F(PflTest, ACueOpenedWhileTheCautionPanelAsksStaysUnderIt) {
  make();
  cons->Show();
  loadDeck(2, tone("a.wav", 3.0, 440.0));
  cons->StartDeck(2);
  QTest::mouseClick(cons->Command5, Qt::LeftButton);  // deck 1 is live: the panel asks
  ASSERT_TRUE(cons->Picture3->isVisible());
  QTest::mouseClick(cons->PFL1, Qt::LeftButton);
  ASSERT_TRUE(panelOpen());
  const QRect caution = cons->Picture3->geometry();
  ASSERT_TRUE(caution.intersects(cons->Picture4->geometry()));  // they overlap
  const QImage console = cons->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(console.copy(caution) ==
              cons->Picture3->grab().toImage().convertToFormat(QImage::Format_RGB32))
      << "the caution panel is covered";
}

}  // namespace
}  // namespace tarvo::test
