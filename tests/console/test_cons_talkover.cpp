// The talk-over on the shown console, driven by the mouse on PRESS TO SPEAK and by Space: the
// duck and its way back, both hands on it in either order, a fade or a pan run under it (also
// with the console disabling itself while the transition writes its log), a press while the
// decks come back, a press during a fade (the fade goes on under the duck). The duck ramps on
// the console's clock, which the test moves.
// What the decks play is read from their players. Also the mode options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

// Counts the times a widget is disabled.
struct DisableCounter : QObject {
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
      ++count;
    return false;
  }
  int count = 0;
};

class TalkOverTest : public ConsoleByHandTest {
 public:  // the rows of a table reach the fixture through a reference
  void SetUp() override {
    ConsoleByHandTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gCpuMHz = 2000;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    QDir().mkpath(file("docs"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", file("docs").toUtf8());  // the daily log of a transition
    make();
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    ConsoleByHandTest::TearDown();
  }

  // A shown console with its own transitions (a transition begun writes the daily log, the
  // console disabled meanwhile); its waits advance the audio clock and the console's clock. The
  // decks' levels are recorded at every change and every wait.
  void make() {
    cons.reset();
    levels.clear();
    showConsole();
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [this](int, unsigned f) {
      if (f & DeckModel::fVolume) record();
    });
  }

  void loadDeck(int deck, long id, double frequency) {
    const QString path = file(QStringLiteral("tone%1.wav").arg(frequency));
    if (!QFile::exists(path)) writeToneWav(path, 12 * 44100, 2, 44100, frequency, 0.4);
    cons->deckPlayer(deck)->setFileName(path);
    cons->Decks.setStatus(deck, dsLoaded);
    cons->Decks.setTrackId(deck, id);
    cons->Decks.setDuration(deck, 12.0);
  }
  // The deck on air alone at its end of the crossfader, the other one loaded.
  void onAir(int deck) {
    loadDeck(2, 11, 440.0);
    loadDeck(3, 22, 660.0);
    frmCons::setClamped(cons->SldCrossPan, deck == 2 ? -200 : 200);
    cons->StartDeck(deck);
  }

  void queueLibraryTrack() { test::queueLibraryTrack(*cons, file("library5.wav")); }

  // Talk-over depth (SldAfade 1000 ducks to 1000, 0 to 2000) and ramp speed (1: steps of 100).
  void setTalkOver(int afade, int speed) {
    cons->SldAfade->setValue(afade);
    cons->SldAfSpd->setValue(speed);
  }

  // What the deck's player plays at, in the volume controls' units (0 full .. 2000 quietest).
  int audible(int deck) const { return int(-cons->deckPlayer(deck)->Volume() / 2); }
  struct Level {
    int left, right;  // deck 1, deck 2
    int of(int deck) const { return deck == 2 ? left : right; }
  };
  void record() { levels.push_back({audible(2), audible(3)}); }
  // The loudest the deck played from `from` on (the least attenuation).
  int loudest(int deck, size_t from) const {
    int least = DeckModel::kVolumeMax;
    for (size_t i = from; i < levels.size(); ++i) least = std::min(least, levels[i].of(deck));
    return least;
  }
  // Deck 1's levels from `from` on, each change once.
  std::vector<int> leftChanges(size_t from = 0) const {
    std::vector<int> out;
    for (size_t i = from; i < levels.size(); ++i)
      if (out.empty() || out.back() != levels[i].left) out.push_back(levels[i].left);
    return out;
  }
  // Deck 1 at full down to the duck 1000 in steps of 100, and back.
  static std::vector<int> dip() {
    std::vector<int> out;
    for (int v = 100; v <= 1000; v += 100) out.push_back(v);
    for (int v = 900; v >= 0; v -= 100) out.push_back(v);
    return out;
  }
  // A wait of the mixing: the time passes on the console's clock, the duck's timer ticking, and
  // the decks' levels are recorded.
  void waited(int ms) override {
    ConsoleByHandTest::waited(ms);
    record();
  }
  // Lets `ms` pass on the console's clock.
  void pass(int ms) { passTime(*cons, clocks, ms); }
  // The DJ speaks for `ms`, Space held: time passes on the console's clock and in the event loop,
  // Space repeating on the window that has the keyboard.
  void speak(QWidget* keys, int ms) {
    for (int t = 0; t < ms; t += 100) {
      HandOnKeys::repeat(keys, Qt::Key_Space);
      pass(100);
      QTest::qWait(40);
    }
  }
  // The duck has stopped moving.
  bool rampEnds() { return duckSettles(*cons, clocks); }
  // The hand that held the talk-over has let go (a released Space counts once no repeat follows
  // it), and the decks are back.
  bool backOnceLetGo() {
    return QTest::qWaitFor([this] { return !cons->Duck.held(); }, 10000) && rampEnds();
  }
  // Press and release both waiting before the press is handled, as a fast click, a touch screen
  // or a busy console delivers them.
  void tap() {
    QMetaObject::invokeMethod(
        talk, [this] { QTest::mousePress(talk, Qt::LeftButton); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        talk, [this] { QTest::mouseRelease(talk, Qt::LeftButton); }, Qt::QueuedConnection);
  }

  std::vector<Level> levels;
};

TEST_F(TalkOverTest, HeldOrTappedItDucksInStepsAndComesBackOnce) {
  struct Row {
    const char* how;
    std::function<void()> pressAndLetGo;
  };
  const Row rows[] = {
      {"held",
       [this] {
         QTest::mousePress(talk, Qt::LeftButton);
         ASSERT_TRUE(rampEnds());
         pass(200);
         EXPECT_TRUE(cons->Duck.held());
         EXPECT_EQ(audible(2), 1000);  // -20 dB
         // The fader shows the level the DJ gave the deck, not the duck.
         EXPECT_EQ(cons->SldVolLeft->Value(), 0);
         EXPECT_EQ(cons->Decks.volume(2), 0);
         QTest::mouseRelease(talk, Qt::LeftButton);
       }},
      // The release comes while the decks go down: they reach the duck, then come back.
      {"tapped",
       [this] {
         tap();
         ASSERT_TRUE(QTest::qWaitFor([this] { return !levels.empty(); }, 10000));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    make();
    setTalkOver(1000, 1);
    cons->Decks.setVolume(2, 0);
    cons->Decks.setVolume(3, 2000);  // off air: neither way moves it
    levels.clear();
    r.pressAndLetGo();
    ASSERT_TRUE(backOnceLetGo());
    EXPECT_EQ(leftChanges(), dip());
    for (const Level& l : levels) EXPECT_EQ(l.right, 2000);
    EXPECT_EQ(audible(2), 0);
  }
}

// Both hands on the talk-over: PRESS TO SPEAK held with the mouse and Space held on the keyboard,
// one tapped while the other holds or the two overlapped, in either order. The decks stay down
// for as long as either hand holds them, go down once and come back once, when the last hand lets
// go; the button is drawn pressed for as long as the mouse holds it, and only then.
TEST_F(TalkOverTest, BothHandsOnItKeepTheDecksDownUntilTheLastLetsGo) {
  enum Hand { MouseDown, MouseUp, SpaceDown, SpaceUp };
  struct Row {
    const char* what;
    std::vector<Hand> hands;
  };
  const Row rows[] = {
      {"PRESS TO SPEAK held, Space tapped", {MouseDown, SpaceDown, SpaceUp, MouseUp}},
      {"Space held, PRESS TO SPEAK clicked", {SpaceDown, MouseDown, MouseUp, SpaceUp}},
      {"PRESS TO SPEAK, then Space; PRESS TO SPEAK let go first",
       {MouseDown, SpaceDown, MouseUp, SpaceUp}},
      {"Space, then PRESS TO SPEAK; Space let go first", {SpaceDown, MouseDown, SpaceUp, MouseUp}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    make();
    setTalkOver(1000, 1);
    cons->Decks.setVolume(2, 0);
    // The button as the mouse alone holds it.
    QTest::mousePress(talk, Qt::LeftButton);
    const QImage pressed = talk->grab().toImage();
    QTest::mouseRelease(talk, Qt::LeftButton);
    ASSERT_TRUE(rampEnds());
    levels.clear();

    bool mouse = false;
    for (size_t i = 0; i < r.hands.size(); ++i) {
      SCOPED_TRACE(i);
      switch (r.hands[i]) {
        case MouseDown:
        case MouseUp:
          mouse = r.hands[i] == MouseDown;
          if (mouse)
            QTest::mousePress(talk, Qt::LeftButton);
          else
            QTest::mouseRelease(talk, Qt::LeftButton);
          break;
        case SpaceDown:
          QTest::keyPress(cons.get(), Qt::Key_Space);
          break;
        case SpaceUp:
          QTest::keyRelease(cons.get(), Qt::Key_Space);
          // A released Space counts once no repeat follows it.
          ASSERT_TRUE(
              QTest::qWaitFor([this] { return !cons->Duck.holds(TalkOverDuck::SpaceKey); }, 10000));
          break;
      }
      if (i + 1 == r.hands.size()) break;
      pass(5000);  // seconds of speaking, the other hand on it
      EXPECT_EQ(audible(2), 1000);
      EXPECT_EQ(talk->isDown(), mouse);
      EXPECT_EQ(talk->grab().toImage() == pressed, mouse);
    }
    ASSERT_TRUE(rampEnds());
    EXPECT_EQ(audible(2), 0);
    EXPECT_EQ(leftChanges(), dip());  // down once, back once
  }
}

// A long track with damage cut out of it (a run of one frame header repeated in its middle) loaded
// onto deck 2 while deck 1 plays on air: its length is not measured by decoding the whole file on
// the console's thread (seconds for such a track), so Space pressed once the load is under way
// ducks deck 1 while the load still runs, before anything has decoded the file to learn its
// length, and deck 1's sound goes down.
TEST_F(TalkOverTest, SpacePressedWhileALongDamagedTrackLoadsDucksAtOnce) {
  const QString path = file("long - damaged.mp3");
  writeLongMp3(path, 20 * 60, 16 * 1024);
  setTalkOver(1000, 1);
  onAir(2);
  QueueEntry row;
  row.text = "long - damaged";
  row.path = path;
  row.trackId = 0;  // a file queued by its path: no stored length
  ASSERT_NE(cons->Queue->appendRow(row), nullptr);
  cons->ListView2->ListItems().Item(cons->ListView2->ListItems().Count())->setSelected(true);
  backend->advance(4410);
  backend->clearRecordings();
  backend->advance(4410);
  const double full = rms(backend->recording("Main"), 0);
  ASSERT_GT(full, 0.2);

  // The hand goes down on Space once the load is under way: the console has disabled itself.
  HandOnKeys hand;
  bool pressed = false;
  struct OnceDisabled : QObject {
    std::function<void()> then;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (then && event->type() == QEvent::EnabledChange &&
          !static_cast<QWidget*>(watched)->isEnabled())
        std::exchange(then, nullptr)();
      return false;
    }
  } loading;
  loading.then = [&] {
    hand.down.insert(Qt::Key_Space);
    QCoreApplication::postEvent(
        cons.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    pressed = true;
  };
  cons->installEventFilter(&loading);
  // Where the load stood when the duck came.
  bool ducked = false, duringTheLoad = false, lengthDecoded = false;
  MediaPlayer* deck2 = cons->deckPlayer(3);
  const auto duck = QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&] {
    if (ducked || !pressed || cons->Decks.duck() == 0) return;
    ducked = true;
    duringTheLoad = !cons->isEnabled();
    lengthDecoded = deck2->FileName() == path && deck2->DurationKnown();
  });
  QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
  ASSERT_TRUE(loadCame(*cons, 3)) << "deck 2's load never came";
  cons->removeEventFilter(&loading);
  QObject::disconnect(duck);

  ASSERT_EQ(cons->TempText[3]->Text(), path);
  ASSERT_TRUE(pressed) << "the load never disabled the console";
  ASSERT_TRUE(ducked) << "Space pressed during the load never ducked deck 1";
  EXPECT_TRUE(duringTheLoad) << "the duck waited for the load's end";
  EXPECT_FALSE(lengthDecoded) << "the duck waited for a decode of the whole file";
  ASSERT_TRUE(rampEnds());
  EXPECT_EQ(audible(2), 1000);
  backend->advance(4410);  // the device's period that ramps the gain down
  backend->clearRecordings();
  backend->advance(4410);
  EXPECT_NEAR(rms(backend->recording("Main"), 0), full / 10, full / 100);  // 20 dB down
  hand.release(cons.get(), Qt::Key_Space);
  EXPECT_TRUE(backOnceLetGo());
}

// A transition run while the DJ speaks moves the decks under the duck: the incoming deck rises
// only to the duck, the outgoing one goes out; let go, the incoming deck comes back to full and
// the outgoing one stays out. Held with the mouse, the console disabling itself while the
// transition writes its log ends nothing.
TEST_F(TalkOverTest, ATransitionUnderTheDuckMovesTheDecksUnderIt) {
  struct Row {
    const char* what;
    int afade;  // 0: the deepest duck, the level a fade-out leaves
    int onAir, incoming;
    std::function<void(TalkOverTest&)> hold, mix, letGo;
  };
  auto space = [](bool down) {
    return [down](TalkOverTest& t) {
      if (down) {
        QTest::keyPress(t.cons.get(), Qt::Key_Space);
      } else {
        QTest::keyRelease(t.cons.get(), Qt::Key_Space);
      }
    };
  };
  auto mouse = [](bool down) {
    return [down](TalkOverTest& t) {
      if (down) {
        QTest::mousePress(t.talk, Qt::LeftButton);
      } else {
        QTest::mouseRelease(t.talk, Qt::LeftButton);
      }
    };
  };
  auto key = [](Qt::Key k) { return [k](TalkOverTest& t) { QTest::keyClick(t.cons.get(), k); }; };
  const Row rows[] = {
      {"Space held, deck 1's play-and-fade clicked", 0, 3, 2, space(true),
       [](TalkOverTest& t) { QTest::mouseClick(t.cons->CmdPFade2, Qt::LeftButton); }, space(false)},
      {"PRESS TO SPEAK held, deck 2's play-and-fade by F11", 0, 2, 3, mouse(true), key(Qt::Key_F11),
       mouse(false)},
      {"PRESS TO SPEAK held, deck 2's pan by F10", 1000, 2, 3, mouse(true), key(Qt::Key_F10),
       mouse(false)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptedDialogs dialogs;  // nothing may ask anything
    make();
    setTalkOver(r.afade, 1);
    const int duck = 2000 - r.afade;
    onAir(r.onAir);
    cons->SldFadeSp->setValue(20);  // 40 ms a step: seconds of fading
    DisableCounter disabled;
    cons->installEventFilter(&disabled);

    r.hold(*this);
    ASSERT_TRUE(rampEnds());
    ASSERT_TRUE(cons->Duck.held());
    ASSERT_EQ(audible(r.onAir), duck);
    const size_t fadeStart = levels.size();
    const int64_t before = backend->clock();
    r.mix(*this);
    ASSERT_TRUE(cons->Fade->running());
    cons->PanTimer->tick();
    ASSERT_FALSE(cons->Fade->running());
    EXPECT_GE(backend->clock() - before, 2 * 44100);  // the fade took seconds of sound
    EXPECT_GE(disabled.count, 1);                     // the transition's log was written
    pass(200);
    EXPECT_TRUE(cons->Duck.held());  // still held
    EXPECT_EQ(cons->Decks.volume(r.incoming), 0);
    EXPECT_EQ(cons->Decks.volume(r.onAir), 2000);
    EXPECT_EQ(audible(r.incoming), duck);
    EXPECT_EQ(audible(r.onAir), 2000);
    // While the DJ speaks neither deck is louder than the duck.
    EXPECT_GE(loudest(r.incoming, fadeStart), duck);
    EXPECT_GE(loudest(r.onAir, fadeStart), duck);

    const size_t letGo = levels.size();
    r.letGo(*this);
    EXPECT_TRUE(backOnceLetGo());
    EXPECT_EQ(audible(r.incoming), 0);
    EXPECT_EQ(loudest(r.onAir, letGo), 2000);  // the faded deck stays out
    cons->removeEventFilter(&disabled);
  }
}

TEST_F(TalkOverTest, APressWhileTheDecksComeBackTakesThemDownAgain) {
  setTalkOver(0, 6);  // to 2000 in steps of 50: 40 steps of 10 ms either way
  cons->Decks.setVolume(2, 0);
  cons->Decks.setVolume(3, 2000);
  QTest::mousePress(talk, Qt::LeftButton);
  ASSERT_TRUE(rampEnds());
  ASSERT_EQ(audible(2), 2000);

  // The DJ lets go and presses again 100 ms later, while the decks are on their way back.
  const size_t letGo = levels.size();
  QTest::mouseRelease(talk, Qt::LeftButton);
  pass(100);
  ASSERT_LT(audible(2), 2000);
  QTest::mousePress(talk, Qt::LeftButton);
  ASSERT_TRUE(rampEnds());
  pass(300);  // held on
  EXPECT_TRUE(cons->Duck.held());
  EXPECT_EQ(audible(2), 2000);
  const std::vector<int> between = leftChanges(letGo);
  ASSERT_FALSE(between.empty());
  EXPECT_GT(*std::min_element(between.begin(), between.end()), 0);  // never back at full

  // Its release brings the decks back as any other.
  QTest::mouseRelease(talk, Qt::LeftButton);
  EXPECT_TRUE(backOnceLetGo());
  EXPECT_EQ(audible(2), 0);
}

// The DJ takes hold of the talk-over while a fade runs (in automatic play one comes unannounced):
// the decks go down at once and the fade goes on under the duck; let go, the incoming deck comes
// back to full and the outgoing one stays out.
TEST_F(TalkOverTest, APressDuringAFadeDucksAndTheFadeGoesOnUnderIt) {
  struct Row {
    const char* how;
    std::function<void(TalkOverTest&, bool down)> hand;
  };
  const Row rows[] = {
      {"Space",
       [](TalkOverTest& t, bool down) {
         if (down)
           QTest::keyPress(t.cons.get(), Qt::Key_Space);
         else
           QTest::keyRelease(t.cons.get(), Qt::Key_Space);
       }},
      {"PRESS TO SPEAK",
       [](TalkOverTest& t, bool down) {
         if (down)
           QTest::mousePress(t.talk, Qt::LeftButton);
         else
           QTest::mouseRelease(t.talk, Qt::LeftButton);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    ScriptedDialogs dialogs;  // nothing may ask anything
    make();
    setTalkOver(1000, 1);
    onAir(3);
    cons->SldFadeSp->setValue(20);  // seconds of fading
    // A second into the fade the DJ takes hold.
    int64_t fadeBegan = -1;
    bool pressed = false;
    clock->afterWait = [&](int ms) {
      waited(ms);
      if (!cons->Fade->running() || pressed) return;
      if (fadeBegan < 0) fadeBegan = backend->clock();
      if (backend->clock() - fadeBegan < 44100) return;
      pressed = true;
      r.hand(*this, true);
    };
    QTest::mouseClick(cons->CmdPFade2, Qt::LeftButton);
    ASSERT_TRUE(cons->Fade->running());
    cons->PanTimer->tick();
    ASSERT_FALSE(cons->Fade->running());
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(rampEnds());
    EXPECT_TRUE(cons->Duck.held());
    EXPECT_EQ(cons->Decks.volume(2), 0);  // the fade reached its end under the duck
    EXPECT_EQ(cons->Decks.volume(3), 2000);
    EXPECT_EQ(audible(2), 1000);
    EXPECT_EQ(audible(3), 2000);

    const size_t letGo = levels.size();
    r.hand(*this, false);
    EXPECT_TRUE(backOnceLetGo());
    EXPECT_EQ(audible(2), 0);
    EXPECT_EQ(loudest(3, letGo), 2000);  // the faded deck stays out
  }
}

// The other hand saves something in the yields of a play-and-fade (F11) once its fade is set up,
// on a disk that holds the save: it closes the Session List by its close box (the list's place on
// the screen is saved), or clicks Save on a window whose file still has an earlier write waiting
// in a writer (that save must wait for it). The fade does not stand still while the save is on its
// way, and PRESS TO SPEAK taken hold of meanwhile ducks the decks before the fade's end: at once
// where the save does not wait for the disk, as soon as the disk is done where it must.
TEST_F(TalkOverTest, ASaveInAFadesYieldsNeitherStopsTheFadeNorLosesTheTalkOver) {
  struct Row {
    const char* what;
    bool windowPlace;
  };
  const Row rows[] = {{"the Session List closed, its place saved", true},
                      {"a file saved behind its earlier write", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptedDialogs dialogs;  // nothing may ask anything
    make();
    installWriteWaits();
    setTalkOver(1000, 1);
    onAir(2);
    cons->SldFadeSp->setValue(20);    // seconds of fading
    cons->PanTimer->setInterval(10);  // the fade's ticks come by themselves
    test::HeldDisk disk;
    BackgroundWriter writer;
    const QString song = file("a - song.tvf");
    Form* editor = nullptr;
    std::function<void()> save;
    if (r.windowPlace) {
      Session& list = form<Session>();
      list.Show();
      test::settingsWritten();  // the sliders' saves: nothing is queued for the file
      SetSaveSyncHold(disk.hold());
      save = [&list] { closeByWindowManager(&list); };
    } else {
      WriteLines(song, {"old"});
      writer.post(disk.hold(), {}, {song});
      editor = newForm<Form>();
      auto* button = new CommandButton(editor, QStringLiteral("Command1"));
      button->onClick = [song] { WriteLines(song, {"new"}); };
      editor->Show();
      save = [button] { QTest::mouseClick(button, Qt::LeftButton); };
    }
    // The save comes in the first of the play-and-fade's yields once its fade is set up.
    std::function<void()> saveOnceTheFadeIsSetUp = [&] {
      if (cons->Fade->running())
        save();
      else
        QMetaObject::invokeMethod(cons.get(), saveOnceTheFadeIsSetUp, Qt::QueuedConnection);
    };
    HandOnMouse hand;
    bool saveQueued = false, pressed = false, duckedBeforeTheEnd = false;
    int stepsWhileSaving = 0;
    clock->afterWait = [&](int ms) {
      waited(ms);
      if (!std::exchange(saveQueued, true)) {
        QMetaObject::invokeMethod(cons.get(), saveOnceTheFadeIsSetUp, Qt::QueuedConnection);
        return;
      }
      if (!cons->Fade->running() || !disk.stillHolds()) return;
      ++stepsWhileSaving;
      if (!std::exchange(pressed, true)) hand.press(talk);
      if (cons->Decks.crossfader() < 100) return;
      // Halfway: the disk is done.
      disk.letGo();
      duckedBeforeTheEnd = QTest::qWaitFor([&] { return cons->Duck.held(); }, 5000);
    };
    QTest::keyClick(cons.get(), Qt::Key_F11);  // deck 2's play-and-fade
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cons->Fade->running(); }, 20000));
    clock->afterWait = [this](int ms) { waited(ms); };
    disk.letGo();
    EXPECT_GT(stepsWhileSaving, 0);
    EXPECT_TRUE(duckedBeforeTheEnd);
    ASSERT_TRUE(rampEnds());
    EXPECT_TRUE(cons->Duck.held());
    EXPECT_EQ(cons->Decks.volume(3), 0);  // the fade reached its end under the duck
    EXPECT_EQ(cons->Decks.volume(2), 2000);
    EXPECT_EQ(audible(3), 1000);
    hand.release(talk);
    EXPECT_TRUE(backOnceLetGo());
    EXPECT_EQ(audible(3), 0);

    // The save was made all the same.
    test::settingsWritten();
    SetSaveSyncHold({});
    BackgroundWriter::setEventLoopWait({});
    if (r.windowPlace) {
      EXPECT_NE(GetSetting("SesionStartup", "SessionPosx", "<missing>"), "<missing>");
    } else {
      EXPECT_EQ(ReadLines(song), QStringList{"new"});
      unload(*editor);
    }
  }
}

// Space held while another window takes the keyboard: another form of the program, a message box
// (deck 2's PFL clicked with no PFL device chosen), another application. The decks stay down for
// as long as the hand holds Space, PRESS TO SPEAK taken hold of meanwhile and let go before or
// after Space, and come back once, when the last hand lets go. Space's repeats answer no box.
TEST_F(TalkOverTest, SpaceHeldKeepsTheDecksDownWhileAnotherWindowHasTheKeyboard) {
  for (const AwayRow& r : kAwayRows) {
    for (const bool spaceFirst : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << r.what
                   << (spaceFirst ? ", Space let go first" : ", PRESS TO SPEAK let go first"));
      HandOnKeys hand;
      BoxesOnScreen dialogs;
      OtherApplication application;
      NoPflDeviceChosen noPfl;
      make();
      setTalkOver(1000, 1);
      cons->Decks.setVolume(2, 0);
      cons->Decks.setVolume(3, 2000);
      loadDeck(3, 22, 660.0);
      levels.clear();

      hand.press(cons.get(), Qt::Key_Space);
      ASSERT_TRUE(rampEnds());
      QWidget* keys = nullptr;  // the window the keys go to
      Form* manager = nullptr;
      switch (r.away) {
        case Away::Form:
          manager = newForm<Form>();
          manager->Show();
          ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
          keys = manager;
          speak(keys, 2000);
          break;
        case Away::Box:
          dialogs.answerMsgBox(vbOK, QStringLiteral("No PFL Device Chosen"));
          dialogs.whileUp = [this](QMessageBox& box) {
            speak(box.focusWidget() ? box.focusWidget() : &box, 2000);
            EXPECT_EQ(audible(2), 1000);
          };
          QTest::mouseClick(cons->PFL2, Qt::LeftButton);
          EXPECT_FALSE(dialogs.answeredByHand) << "Space's repeats answered the box";
          // The box gone, the window system gives the keyboard back to the console.
          cons->activateWindow();
          ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
          keys = cons.get();
          break;
        case Away::Application:
          ASSERT_TRUE(application.takeKeyboard());
          speak(nullptr, 2000);
          break;
      }
      EXPECT_EQ(audible(2), 1000) << "the decks came back under the held key";
      QTest::mousePress(talk, Qt::LeftButton);
      speak(keys, 1000);
      if (spaceFirst) {
        hand.release(keys, Qt::Key_Space);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !cons->Duck.holds(TalkOverDuck::SpaceKey); }, 5000));
      } else {
        QTest::mouseRelease(talk, Qt::LeftButton);
      }
      speak(spaceFirst ? nullptr : keys, 1000);
      EXPECT_EQ(audible(2), 1000);
      if (spaceFirst)
        QTest::mouseRelease(talk, Qt::LeftButton);
      else
        hand.release(keys, Qt::Key_Space);
      EXPECT_TRUE(backOnceLetGo());
      EXPECT_EQ(audible(2), 0);
      EXPECT_EQ(leftChanges(), dip());  // down once, back once
      for (const Level& l : levels) EXPECT_EQ(l.right, 2000);
      if (manager) unload(*manager);
    }
  }
}

// PRESS TO SPEAK held with the mouse while another window comes up: another form of the
// program, the program's own box, another program's window. The decks stay down for as long as
// the hand holds the button, whatever came up, and come back once, when it lets go there, also
// where its release reaches no handler (the box blocks the console, another program's window
// took it).
TEST_F(TalkOverTest, PressToSpeakHeldWithTheMouseEndsWhenTheHandLetsGoWhereverItWent) {
  for (const AwayRow& r : kAwayRows) {
    SCOPED_TRACE(r.what);
    HandOnMouse hand;
    BoxesOnScreen dialogs;
    make();
    setTalkOver(1000, 1);
    cons->Decks.setVolume(2, 0);
    cons->Decks.setVolume(3, 2000);
    queueLibraryTrack();
    levels.clear();

    hand.press(talk);
    ASSERT_TRUE(rampEnds());
    whileAnotherWindowIsUp(*cons, r.away, dialogs, [&](QWindow* releaseTo) {
      // The window system has been asked about the hand meanwhile: it holds on.
      EXPECT_TRUE(hand.askedAgain());
      pass(2000);
      EXPECT_TRUE(cons->Duck.holds(TalkOverDuck::Button)) << "the window ended the talk-over";
      EXPECT_EQ(audible(2), 1000);
      hand.release(releaseTo);
      EXPECT_TRUE(
          QTest::qWaitFor([this] { return !cons->Duck.holds(TalkOverDuck::Button); }, 5000));
    });
    EXPECT_TRUE(rampEnds());
    EXPECT_EQ(audible(2), 0);
    EXPECT_EQ(leftChanges(), dip());     // down once, back once
    EXPECT_EQ(cons->Queue->count(), 1);  // the box was answered Cancel
  }
}

// Space pressed while a deck loads (the console is disabled meanwhile and lets the event loop
// run): the talk-over takes the decks down at once and keeps them down for the whole hold, the
// hand letting go during the load or seconds after it. F12 pressed meanwhile by the other hand
// starts nothing, neither then nor when the console takes input again, let go before or after
// Space.
TEST_F(TalkOverTest, ASpacePressedWhileADeckLoadsHoldsTheDecksDownFromItsPress) {
  struct Row {
    const char* what;
    bool letGoDuringTheLoad;
    bool f12;
    bool f12LetGoFirst;
  };
  const Row rows[] = {
      {"held on after the load", false, false, false},
      {"tapped during the load", true, false, false},
      {"held on, F12 too, F12 let go first", false, true, true},
      {"held on, F12 too, Space let go first", false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    HandOnKeys hand;
    ScriptedDialogs dialogs;  // nothing may ask anything
    make();
    setTalkOver(1000, 1);
    onAir(2);
    cons->Decks.setVolume(3, 2000);
    cons->Decks.setStatus(3, dsEmpty);
    queueLibraryTrack();
    levels.clear();
    // The hand goes down once the console has disabled itself for the load, and is handled at
    // the load's next turn of the event loop.
    struct AtDisable : QObject {
      std::function<void()> then;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(o)->isEnabled() && then)
          QMetaObject::invokeMethod(o, std::exchange(then, {}), Qt::QueuedConnection);
        return false;
      }
    } atDisable;
    bool pressedWhileDisabled = false;
    atDisable.then = [&] {
      pressedWhileDisabled = !cons->isEnabled();
      hand.press(cons.get(), Qt::Key_Space);
      if (r.f12) hand.press(cons.get(), Qt::Key_F12);
      if (r.letGoDuringTheLoad) hand.release(cons.get(), Qt::Key_Space);
    };
    cons->installEventFilter(&atDisable);
    QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
    ASSERT_TRUE(loadCame(*cons, 3)) << "deck 2's load never came";
    cons->removeEventFilter(&atDisable);
    ASSERT_TRUE(pressedWhileDisabled);
    ASSERT_TRUE(cons->isEnabled());
    ASSERT_EQ(cons->Decks.trackId(3), 5);
    if (!r.letGoDuringTheLoad) {
      for (int second = 0; second < 3; ++second) {
        // Marked repeats as an idle X gives them, then unmarked ones as a busy one does.
        for (int i = 0; i < 5; ++i) {
          for (const bool marked : {true, false}) {
            for (const Qt::Key k : {Qt::Key_Space, Qt::Key_F12}) {
              if (!hand.down.contains(k)) continue;
              QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(), marked);
              QApplication::sendEvent(cons.get(), &up);
              QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(), marked);
              QApplication::sendEvent(cons.get(), &down);
            }
          }
          pass(200);
          QTest::qWait(40);
        }
        EXPECT_EQ(audible(2), 1000) << second + 1 << " s into the hold";
        EXPECT_TRUE(cons->Duck.holds(TalkOverDuck::SpaceKey));
      }
      if (r.f12 && r.f12LetGoFirst) {
        hand.release(cons.get(), Qt::Key_F12);
        pass(500);
        QTest::qWait(250);
        EXPECT_EQ(audible(2), 1000);
      }
      hand.release(cons.get(), Qt::Key_Space);
      if (r.f12 && !r.f12LetGoFirst) {
        QTest::qWait(250);
        hand.release(cons.get(), Qt::Key_F12);
      }
    }
    EXPECT_TRUE(backOnceLetGo());
    EXPECT_EQ(leftChanges(), dip());  // down at the press, back once at the release
    EXPECT_FALSE(cons->Fade->busy());
    EXPECT_FALSE(cons->Fade->dubHeld(3));
    EXPECT_EQ(cons->Decks.status(3), dsLoaded);  // the new track waits for its start
  }
}

// Deck 1 plays on air while the disk of the tracks' files does not answer. The DJ's Load of deck 2
// returns at once: the deck says it loads and keeps what it held, no look-up, open or read of the
// track's files waits on the console's thread, and PRESS TO SPEAK pressed and let go meanwhile
// takes deck 1 down and brings it back as the hand does. Once the disk answers the deck takes the
// track, which plays. A second Load before the first came makes the first old (the file made
// ready for it is let go); a file gone meanwhile is said on the deck's line as at any load, the
// deck as it was (deck 1's Stop, pressed meanwhile, stops it); a deck the DJ starts meanwhile
// plays on with what it held, and the load that comes late is let go. A console closed while the
// disk holds its load takes nothing; a form opened over it meanwhile (which holds it disabled)
// still holds it so once the load has come, and hands it back when it closes.
TEST_F(TalkOverTest, ALoadWhileADeckPlaysWaitsForTheDiskBesideTheConsole) {
  struct Row {
    const char* what;
    bool second;   // a second Load, of row 2, before the first came
    bool gone;     // the file is deleted while the disk holds the load
    bool started;  // deck 2 (its track 22) is started while the disk holds the load
    bool closed;   // the console is closed while the disk holds the load
    bool form;     // Help > About opens a form over the console while the disk holds the load
  };
  const Row rows[] = {
      {"one Load", false, false, false, false, false},
      {"a second Load before the first came", true, false, false, false, false},
      {"its file gone meanwhile", false, true, false, false, false},
      {"the deck started meanwhile", false, false, true, false, false},
      {"the console closed meanwhile", false, false, false, true, false},
      {"a form opened over the console meanwhile", false, false, false, false, true}};
  struct StandIn : Form {};  // stands in for the About form
  registerToolForm<StandIn>(QStringLiteral("Aboutzel"));
  struct Forget {
    ~Forget() {
      if (isLoaded<StandIn>()) unload(form<StandIn>());
      unregisterToolForms();
    }
  } forget;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptedDialogs dialogs;  // nothing may ask anything
    make();
    setTalkOver(1000, 1);
    onAir(2);
    queueLibraryTrack();
    const QString first = file("library5.wav"), second = file("library6.wav");
    queueTrackOfLibrary(*cons, 6, QStringLiteral("e - f"), second, 550.0);
    ListView* queue = cons->ListView2;
    const auto clickRow = [queue](int row) {
      QTest::mouseClick(queue->viewport(), Qt::LeftButton, {},
                        queue->visualItemRect(queue->ListItems().Item(row)).center());
    };
    QStringList taken;  // the files deck 2 took
    QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
      if (deck == 3 && (f & DeckModel::fPath)) taken << cons->Decks.deck(3).path;
    });
    levels.clear();

    HeldTrackDisk disk;
    clickRow(1);
    QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk.asked(); }, 5000))
        << "the track's file was never looked up";
    EXPECT_TRUE(cons->deckLoadUnderWay(3));
    EXPECT_EQ(cons->LblGenInfo[1]->Caption(), "Loading " + first);
    EXPECT_EQ(cons->Decks.trackId(3), 22);  // the deck holds what it held
    EXPECT_TRUE(cons->isEnabled());
    if (r.second) {
      clickRow(2);
      QTest::mouseClick(cons->CmdLoad3, Qt::LeftButton);
      EXPECT_EQ(cons->LblGenInfo[1]->Caption(), "Loading " + second);
    }
    if (r.gone) {
      ASSERT_TRUE(QFile::remove(first));
    }

    HandOnMouse hand;
    hand.press(talk);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cons->Duck.holds(TalkOverDuck::Button); }, 200))
        << "PRESS TO SPEAK did not follow the hand";
    ASSERT_TRUE(rampEnds());
    EXPECT_EQ(audible(2), 1000);
    hand.release(talk);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cons->Duck.holds(TalkOverDuck::Button); }, 200))
        << "the release did not follow the hand";
    ASSERT_TRUE(rampEnds());
    EXPECT_EQ(audible(2), 0);
    EXPECT_EQ(leftChanges(), dip());
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(cons->deckPlayer(2)->PlayState(), MediaPlayer::mpPlaying);

    if (r.gone) {
      // Deck 1's Stop answers as well: live, it asks first, then stops.
      QTest::mouseClick(cons->Command5, Qt::LeftButton);
      ASSERT_EQ(cons->Command35->Caption(), "STOP DECK 1");
      QTest::mouseClick(cons->Command35, Qt::LeftButton);
      EXPECT_EQ(cons->Decks.status(2), dsStopped);
      EXPECT_TRUE(cons->deckLoadUnderWay(3));
    }
    if (r.form) {
      cons->mnuAbout->trigger();  // the menu item chosen
      ASSERT_TRUE(isLoaded<StandIn>());
      ASSERT_FALSE(cons->isEnabled());
    }
    if (r.started) {
      QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
      ASSERT_EQ(cons->Decks.status(3), dsPlaying);
      EXPECT_FALSE(cons->deckLoadUnderWay(3)) << "the load stayed under way on the started deck";
      EXPECT_NE(cons->LblGenInfo[1]->Caption(), "Loading " + first);
    }
    if (r.closed) {
      cons.reset();
      disk.letGo();
      // The file made ready for the closed console is let go by its thread; nothing is handed
      // to the console that is gone (the sanitizer build reports any use of it).
      EXPECT_TRUE(QTest::qWaitFor([&] { return !fileOpenHere(first); }, 20000))
          << "the file made ready for the closed console was never let go";
      QCoreApplication::processEvents();
      make();  // for the next row
      continue;
    }
    disk.letGo();
    ASSERT_TRUE(loadCame(*cons, 3)) << "deck 2's load never came";
    EXPECT_EQ(disk.onTheConsolesThread(), 0)
        << "a track's file was looked up, opened or read on the console's thread";
    if (r.second || r.started) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !fileOpenHere(first); }, 20000))
          << "the file made ready for the load made old was never let go";
    }
    if (r.started) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(taken.isEmpty()) << "the deck the DJ started took the load that came late";
      EXPECT_EQ(cons->Decks.trackId(3), 22);
      EXPECT_EQ(cons->Decks.status(3), dsPlaying);
      EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
      continue;
    }
    if (r.gone) {
      EXPECT_EQ(cons->LblGenInfo[1]->Caption(), "Missing File " + first);
      EXPECT_EQ(cons->Decks.trackId(3), 22);
      EXPECT_TRUE(taken.isEmpty());
      continue;
    }
    const QString loaded = r.second ? second : first;
    EXPECT_EQ(taken, QStringList{loaded});
    EXPECT_EQ(cons->Decks.trackId(3), r.second ? 6 : 5);
    EXPECT_EQ(cons->Decks.status(3), dsLoaded);
    EXPECT_EQ(cons->deckPlayer(3)->FileName(), loaded);
    EXPECT_TRUE(fileOpenHere(loaded));  // its player holds it
    if (r.form) {
      EXPECT_FALSE(cons->isEnabled()) << "the load that came enabled the console under the form";
      unload(form<StandIn>());
      EXPECT_TRUE(cons->isEnabled());
    }
    EXPECT_NE(cons->LblGenInfo[1]->Caption(), "Loading " + first);
    QTest::mouseClick(cons->CmdMan3, Qt::LeftButton);
    EXPECT_EQ(cons->Decks.status(3), dsPlaying);
    EXPECT_EQ(cons->deckPlayer(3)->PlayState(), MediaPlayer::mpPlaying);
  }
}

// A step of the duck's ramp that fails to reach the decks (the error is said) leaves the duck
// where the decks are: the display tick moves the ramp on and the decks end where the holders
// want them, on the way down or on the way back, the last step included.
TEST_F(TalkOverTest, AStepThatFailsToReachTheDecksIsMadeAgain) {
  struct Row {
    int failAt;  // the level of the step that fails
    bool back;   // on the way back
  };
  for (const Row& r : {Row{500, false}, Row{1000, false}, Row{0, true}}) {
    const int failAt = r.failAt;
    const bool back = r.back;
    SCOPED_TRACE(testing::Message() << "the step to " << failAt << " fails");
    ScriptedDialogs dialogs;
    make();
    setTalkOver(1000, 1);
    cons->Decks.setVolume(2, 0);
    cons->Decks.setVolume(3, 0);
    // The report of the failing step reaches deck 1 and fails before deck 2 has it.
    bool failed = false;
    const auto failing = QObject::connect(
        &cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
          if (deck != 2 || !(f & DeckModel::fVolume) || failed) return;
          if (cons->Decks.duck() != failAt) return;
          failed = true;
          throw std::runtime_error("The sound server did not answer.");
        });
    dialogs.answerMsgBox(vbOK, QStringLiteral("The sound server did not answer."));
    QTest::mousePress(talk, Qt::LeftButton);
    if (back) {
      ASSERT_TRUE(rampEnds());
      QTest::mouseRelease(talk, Qt::LeftButton);
    }
    for (int i = 0; i < 300 && !failed; ++i) pass(TalkOverDuck::kStepMs);
    ASSERT_TRUE(failed);
    ASSERT_FALSE(cons->Duck.moving());
    pass(500);
    EXPECT_FALSE(cons->Duck.moving());  // the ramp stands until the display tick
    cons->VisualDisplayTimer_Timer();   // the display tick moves it on
    ASSERT_TRUE(rampEnds());
    const int want = back ? 0 : 1000;
    EXPECT_EQ(cons->Duck.level(), want);
    EXPECT_EQ(audible(2), want);
    EXPECT_EQ(audible(3), want);
    if (!back) {
      QTest::mouseRelease(talk, Qt::LeftButton);
      ASSERT_TRUE(rampEnds());
      EXPECT_EQ(audible(2), 0);
      EXPECT_EQ(audible(3), 0);
    }
    QObject::disconnect(failing);
  }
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
