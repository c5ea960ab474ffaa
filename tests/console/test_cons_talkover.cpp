// The talk-over: the duck and restore ramps, a release held while a ramp or a fade runs (a click
// whose release comes with its press as well), and the restore that leaves alone a deck a fade
// moved during the duck. Also the mode options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTest>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/StdControls.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class TalkOverTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gCpuMHz = 2000;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    clock = std::make_unique<ByHandMixClock>(*backend);
    clock->afterWait = [this](int ms) {
      steps.push_back({ms, cons->Decks.volume(2), cons->Decks.volume(3)});
      if (onWait) onWait();
    };
    ConsoleServices services;
    services.sessionEvents = &events;
    services.transitions = &transitions;
    services.mixClock = clock.get();
    services.windows = &windows;  // shown, the console opens no library loader
    cons = std::make_unique<frmCons>(services);
    loadForm(*cons);
    driveConsoleByHand(*cons);
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  void loadDeck(int deck, long id, double frequency) {
    const QString path = file(QStringLiteral("tone%1.wav").arg(frequency));
    if (!QFile::exists(path)) writeToneWav(path, 4 * 44100, 2, 44100, frequency, 0.4);
    cons->deckPlayer(deck)->setFileName(path);
    cons->Decks.setStatus(deck, dsLoaded);
    cons->Decks.setTrackId(deck, id);
    cons->Decks.setDuration(deck, 4.0);
  }

  // Talk-over depth (the readout's scale: SldAfade 1000 ducks to 1000) and ramp speed.
  void setTalkOver(int afade, int speed) {
    cons->SldAfade->setValue(afade);
    cons->SldAfSpd->setValue(speed);
  }

  struct Step {
    int ms, left, right;
  };
  std::vector<int> lefts() const {
    std::vector<int> out;
    for (const Step& s : steps) out.push_back(s.left);
    return out;
  }

  RecordedSessionEvents events;
  RecordedTransitions transitions;
  CountedWindows windows;
  std::unique_ptr<ByHandMixClock> clock;
  std::unique_ptr<frmCons> cons;
  std::vector<Step> steps;
  std::function<void()> onWait;
};

TEST_F(TalkOverTest, DucksInTenStepsAndComesBack) {
  setTalkOver(1000, 1);  // depth 1000, steps of 100
  cons->Decks.setVolume(2, 0);
  cons->Decks.setVolume(3, 2000);  // off air: neither ramp touches it
  cons->Command10_MouseDown();
  EXPECT_TRUE(cons->Ducked);
  EXPECT_FALSE(cons->RampRunning);
  EXPECT_EQ(lefts(), (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  for (const Step& s : steps) {
    EXPECT_GE(s.ms, 10);
    EXPECT_EQ(s.right, 2000);
  }
  EXPECT_EQ(cons->MediaPlayer2->Volume(), -2000);  // -20 dB
  EXPECT_EQ(cons->MediaPlayer3->Volume(), -4000);

  steps.clear();
  cons->Command10_MouseUp();
  EXPECT_FALSE(cons->Ducked);
  EXPECT_EQ(lefts(), (std::vector<int>{900, 800, 700, 600, 500, 400, 300, 200, 100, 0}));
  EXPECT_EQ(cons->Decks.volume(3), 2000);
  EXPECT_EQ(cons->MediaPlayer2->Volume(), 0);

  // A release without a duck before it changes nothing.
  steps.clear();
  cons->Command10_MouseUp();
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(cons->ReleasePending);
  EXPECT_EQ(cons->Decks.volume(2), 0);
}

TEST_F(TalkOverTest, ReleaseDuringTheDuckWaitsForTheNextDisplayTick) {
  setTalkOver(1000, 6);  // steps of 50
  cons->Decks.setVolume(2, 0);
  cons->Decks.setVolume(3, 400);
  onWait = [this] {
    if (steps.size() == 3) cons->Command10_MouseUp();  // the DJ lets go mid-ramp
  };
  cons->Command10_MouseDown();
  onWait = nullptr;
  EXPECT_TRUE(cons->Ducked);  // the duck ran to its end
  EXPECT_TRUE(cons->ReleasePending);
  EXPECT_EQ(cons->Decks.volume(2), 1000);
  EXPECT_EQ(cons->Decks.volume(3), 1000);
  EXPECT_EQ(steps.size(), 20u);

  cons->conT1();  // the display tick carries the release out
  EXPECT_FALSE(cons->Ducked);
  EXPECT_FALSE(cons->ReleasePending);
  EXPECT_EQ(cons->Decks.volume(2), 0);
  EXPECT_EQ(cons->Decks.volume(3), 400);
}

// PRESS TO SPEAK clicked on the shown console, its display tick running (the tick carries out a
// release that came while the duck ramp ran). Deck 1 stands at full volume, deck 2 at 400; the
// duck takes both to 1000.
class TalkOverClickTest : public TalkOverTest {
 protected:
  void SetUp() override {
    TalkOverTest::SetUp();
    gLibraryChanged = false;  // no library load waits at the activation
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    cons->VisualDisplayTimer->setEnabled(true);
    talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
    ASSERT_NE(talk, nullptr);
    setTalkOver(1000, 1);
    cons->Decks.setVolume(2, 0);
    cons->Decks.setVolume(3, 400);
  }
  // Press and release both waiting before the press is handled, as a fast click, a touch screen
  // or a busy console delivers them: the release comes inside the press's ramp.
  void tap() {
    QMetaObject::invokeMethod(
        talk, [this] { QTest::mousePress(talk, Qt::LeftButton); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        talk, [this] { QTest::mouseRelease(talk, Qt::LeftButton); }, Qt::QueuedConnection);
  }
  // The talk-over ducked the decks to 1000 and brought them back to (left, right), in the deck
  // model and in the players, with nothing left pending.
  void expectDuckedAndBack(int left, int right) {
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !steps.empty() && !cons->Ducked && !cons->RampRunning; }, 5000));
    int deepest = 0;
    for (const Step& s : steps) deepest = std::max(deepest, s.left);
    EXPECT_EQ(deepest, 1000);
    EXPECT_FALSE(cons->ReleasePending);
    EXPECT_EQ(cons->TalkOverDirection, 1);
    EXPECT_EQ(cons->Decks.volume(2), left);
    EXPECT_EQ(cons->Decks.volume(3), right);
    EXPECT_EQ(cons->MediaPlayer2->Volume(), -2 * left);
    EXPECT_EQ(cons->MediaPlayer3->Volume(), -2 * right);
  }
  CommandButton* talk = nullptr;
};

TEST_F(TalkOverClickTest, AHeldPressAndATapBothBringTheDecksBack) {
  {
    SCOPED_TRACE("held 300 ms");
    QTest::mousePress(talk, Qt::LeftButton);
    QTest::qWait(300);
    QTest::mouseRelease(talk, Qt::LeftButton);
    expectDuckedAndBack(0, 400);
  }
  {
    SCOPED_TRACE("a tap");
    steps.clear();
    tap();
    expectDuckedAndBack(0, 400);
  }
}

TEST_F(TalkOverClickTest, ATapAfterADuckCutShortBringsTheDecksBack) {
  // The first duck fails at its first step: the decks stay where that step left them, and the
  // next press restores before it ducks; the tap's release comes during that restore.
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("sound device lost Afd"));
  bool fail = true;
  onWait = [&fail] {
    if (std::exchange(fail, false)) throw std::runtime_error("sound device lost");
  };
  QTest::mouseClick(talk, Qt::LeftButton);
  ASSERT_FALSE(cons->Ducked);
  ASSERT_EQ(cons->TalkOverDirection, 0);
  const int left = cons->Decks.volume(2), right = cons->Decks.volume(3);
  ASSERT_EQ(left, 100);
  ASSERT_EQ(right, 500);
  steps.clear();
  tap();
  expectDuckedAndBack(left, right);
  onWait = nullptr;
}

TEST_F(TalkOverTest, PressDuringAFadeIsIgnored) {
  setTalkOver(1000, 1);
  cons->Fade->setRunning(true);
  cons->Command10_MouseDown();
  cons->Command10_MouseUp();
  cons->Fade->setRunning(false);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(cons->Ducked);
  EXPECT_FALSE(cons->ReleasePending);
  EXPECT_EQ(cons->Decks.volume(2), 0);
}

TEST_F(TalkOverTest, AFadeDuringTheDuckKeepsTheOutgoingDeckOut) {
  // Deck 1 on air alone, deck 2 loaded and silent; the DJ talks over deck 1, and a pan fade to
  // deck 2 runs while the decks are ducked.
  loadDeck(2, 11, 440.0);
  loadDeck(3, 22, 660.0);
  frmCons::setClamped(cons->SldCrossPan, -200);
  cons->StartDeck(2);
  cons->Decks.setVolume(2, 0);
  cons->Decks.setVolume(3, 2000);
  setTalkOver(1000, 1);
  cons->Command10_MouseDown();
  ASSERT_EQ(cons->Decks.volume(2), 1000);

  cons->SldFadeSp->setValue(1);
  cons->CMdD3panproc();
  cons->Command10_MouseUp();  // during the fade: held
  EXPECT_TRUE(cons->ReleasePending);
  cons->PanTimer->tick();
  ASSERT_FALSE(cons->Fade->running());
  EXPECT_EQ(cons->Decks.volume(2), 2000);
  EXPECT_EQ(cons->Decks.volume(3), 0);

  cons->conT1();  // the held release: deck 1 stays out, deck 2 stays on air
  EXPECT_FALSE(cons->Ducked);
  EXPECT_FALSE(cons->ReleasePending);
  EXPECT_EQ(cons->Decks.volume(2), 2000);
  EXPECT_EQ(cons->Decks.volume(3), 0);
  EXPECT_EQ(cons->MediaPlayer2->Volume(), -4000);
}

TEST_F(TalkOverTest, ModeOptionsSetPreviewMode) {
  EXPECT_TRUE(cons->OptTarvo->Value());
  EXPECT_FALSE(cons->PreviewMode);
  cons->OptPreview->setValue(true);
  EXPECT_TRUE(cons->PreviewMode);
  EXPECT_FALSE(cons->OptTarvo->Value());
  cons->OptJukebox->setValue(true);
  EXPECT_FALSE(cons->PreviewMode);
  EXPECT_FALSE(cons->OptPreview->Value());
  cons->OptPreview->setValue(true);
  cons->OptTarvo->setValue(true);
  EXPECT_FALSE(cons->PreviewMode);
}

}  // namespace
}  // namespace tarvo::test
