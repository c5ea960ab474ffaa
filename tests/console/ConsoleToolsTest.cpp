// The console's tool launchers, menus, keys and screen lock: launchers of forms not in this build,
// the playlist, session and CD routes, the library manager's password, the key table driven as
// key events through the console's key filter, and every way around the screen lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/DmanPassword.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/Image.h"
#include "support/ScriptedDialogs.h"
#include "support/ToolProbes.h"

namespace tarvo::test {
namespace {

using MemStat = Probe<11>;
using Playlists = Probe<12>;
using SessionList = Probe<13>;
using CdPlayer = Probe<14>;
using Ripper = Probe<15>;
using Config = Probe<16>;
using LibraryManager = Probe<17>;

const QStringList kProbeNames{"FrmMemStat", "PlaySave",    "Session", "frmCdPlayer",
                              "frmVBCDRip", "TarvoConfig", "frmdman"};

struct FakeCdDrives : CdDrives {
  QString driveStatus() override {
    ++scans;
    return status;
  }
  void closeAllDevices() override { ++closes; }
  QString status;
  int scans = 0, closes = 0;
};

class ConsoleToolsTest : public VirtualAudioTest {
 public:  // the rows of the lock table reach the fixture through a reference
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gDmanAccess = true;
    gPanFadeBias = 12;
    gCpuMHz = 2000;
    gConsoleIdle = true;
    clearLibraryTables();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    registerToolForm<MemStat>("FrmMemStat");
    registerToolForm<Playlists>("PlaySave");
    registerToolForm<SessionList>("Session");
    registerToolForm<CdPlayer>("frmCdPlayer");
    registerToolForm<Ripper>("frmVBCDRip");
    registerToolForm<Config>("TarvoConfig");
    registerToolForm<LibraryManager>("frmdman");
    resetToolForms();
    cons = make();
  }
  void TearDown() override {
    cons.reset();
    unloadToolForms(kProbeNames);
    resetToolForms();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  std::unique_ptr<frmCons> make() {
    cons.reset();
    clock = std::make_unique<ByHandMixClock>(*backend);
    ConsoleServices services;
    services.transitions = &transitions;
    services.mixClock = clock.get();
    services.cdDrives = &drives;
    services.sessionEvents = &events;
    services.windows = &windows;
    auto c = std::make_unique<frmCons>(services);
    loadForm(*c);
    driveConsoleByHand(*c);
    gLibraryChanged = false;
    return c;
  }

  // A tone file in a deck, loaded and not started.
  void loadDeck(int deck, long id, double frequency) {
    const QString path = file(QStringLiteral("tone%1.wav").arg(frequency));
    if (!QFile::exists(path)) writeToneWav(path, 4 * 44100, 2, 44100, frequency, 0.4);
    cons->deckPlayer(deck)->setFileName(path);
    cons->Decks.setStatus(deck, dsLoaded);
    cons->Decks.setTrackId(deck, id);
    cons->Decks.setDuration(deck, 4);
  }
  // One deck on air alone at its end of the crossfader, the other loaded.
  void onAir(int deck) {
    loadDeck(2, 11, 440);
    loadDeck(3, 22, 660);
    frmCons::setClamped(cons->SldCrossPan, deck == 2 ? -200 : 200);
    cons->StartDeck(deck);
  }
  void clickMenu(QAction* item) {
    auto* bar = cons->findChild<QMenuBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
  }
  void queueRows(int n) {
    for (int i = 0; i < n; ++i) {
      QueueRow r;
      r.text = QStringLiteral("a - b%1").arg(i);
      r.trackId = 100 + i;
      cons->Queue->model().append(r);
    }
  }
  // A key pressed and released with the console's window active (the focus on no control).
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyPress(cons.get(), Qt::Key(k), modifiers);
    QTest::keyRelease(cons.get(), Qt::Key(k), modifiers);
  }
  void sendKey(QEvent::Type type, int k, bool autoRepeat, QWidget* to = nullptr) {
    QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                autoRepeat);
    QApplication::sendEvent(to ? to : static_cast<QWidget*>(cons.get()), &e);
  }
  // A key's release counts once no press of it followed within the auto-repeat interval: waits
  // until the console has had Space's release (a busy machine runs that timer late).
  void afterRelease() {
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !cons->Duck.holds(TalkOverDuck::SpaceKey); }, 10000));
  }

  FakeCdDrives drives;
  CountedWindows windows;
  RecordedTransitions transitions;
  RecordedSessionEvents events;
  std::unique_ptr<ByHandMixClock> clock;
  std::unique_ptr<frmCons> cons;
};

// ---- Launchers and menus ----

TEST_F(ConsoleToolsTest, MenuBarHoldsTheMenusAndTheirItems) {
  QMenuBar* bar = cons->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList top;
  for (QAction* a : bar->actions()) top << a->objectName() + " " + a->text();
  EXPECT_EQ(top, (QStringList{"mnuQuit(0) &Quit", "mnuSetting(2) &Configuration",
                              "Pquiz(12) &Pop Quiz", "mnuDatamanager(4) &Data", "mnuHelp(8) &Help",
                              "memstat(11) &Memory Status", "Lockscr(12) &Screen Lock"}));
  auto items = [](QAction* menu) {
    QStringList out;
    for (QAction* a : menu->menu()->actions()) out << a->objectName() + " " + a->text();
    return out;
  };
  EXPECT_EQ(items(cons->mnuQuit), QStringList{"mnuEnd(1) &End Program"});
  EXPECT_EQ(items(cons->mnuSetting), QStringList{"mnuconfig(3) &Settings"});
  EXPECT_EQ(items(cons->Pquiz), QStringList{"quiz(13) &Run Quiz V1.1"});
  EXPECT_EQ(items(cons->mnuDatamanager),
            (QStringList{"mnuDman(11) &Data Manager", "Mbox(13) &msgbox"}));
  EXPECT_EQ(items(cons->mnuHelp),
            (QStringList{"mnuHtoppic(9) &Tarvo Help Topics", "mnuAbout(10) &About Tarvo 2007"}));
  EXPECT_FALSE(cons->Mbox->isVisible());  // nothing offers the backup alone
  // The display tick's idle rule works on the bar's menus (the ripper opened from the console
  // makes it busy).
  gRipperCaller = 1;
  cons->Vis2();
  EXPECT_FALSE(cons->mnuQuit->isEnabled());
  EXPECT_FALSE(cons->Pquiz->isEnabled());
  EXPECT_TRUE(cons->mnuHelp->isEnabled());
  // Panels keep their twips under the bar: the top strip's top is 45 twips below it.
  EXPECT_EQ(cons->Picture6->Top(), 45);
  EXPECT_EQ(cons->Picture6->geometry().top(), bar->height() + twipsToPixels(45));
}

TEST_F(ConsoleToolsTest, LaunchersOfFormsNotInThisBuildAreDisabledWithATip) {
  for (QWidget* w : {static_cast<QWidget*>(cons->Command7), static_cast<QWidget*>(cons->Image1)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->toolTip(), kNotAvailableTip);
  }
  EXPECT_FALSE(cons->quiz->isEnabled());  // the item, not its menu
  EXPECT_EQ(cons->quiz->toolTip(), kNotAvailableTip);
  EXPECT_TRUE(cons->Pquiz->isEnabled());
  for (QWidget* w :
       {static_cast<QWidget*>(cons->Command3), static_cast<QWidget*>(cons->Command8),
        static_cast<QWidget*>(cons->Command13), static_cast<QWidget*>(cons->Command15)})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  // A click on a disabled launcher's handler opens nothing either.
  cons->quiz_Click();
  EXPECT_TRUE(cons->isEnabled());
  EXPECT_FALSE(gToolFormOpen);
}

TEST_F(ConsoleToolsTest, PlaylistAndSessionLaunchers) {
  ScriptedDialogs dialogs;
  queueRows(2);
  dialogs.answerMsgBox(vbOK,
                       "The PlayQueue Must Contain A Minimum of 3 Tracks to Create A Playlist !");
  cons->Command13_Click();
  cons->memstat_Click();
  ASSERT_EQ(activeToolFormName(), "FrmMemStat");
  dialogs.answerMsgBox(vbOK, "A PlayList Must Contain At Least 3 Tracks !");
  cons->Command13_Click();
  EXPECT_EQ(activeToolFormName(), "FrmMemStat");
  queueRows(1);
  cons->Command13_Click();
  EXPECT_EQ(gPlaylistManagerMode, 2);
  EXPECT_EQ(activeToolFormName(), "PlaySave");
  cons->Command13_Click();  // pressed while the playlist manager is open: it closes
  EXPECT_EQ(loadedToolForm("PlaySave"), nullptr);
  // "Load" sets the mode even when the manager refuses the form already shown.
  cons->Command14_Click();
  ASSERT_EQ(activeToolFormName(), "PlaySave");
  gPlaylistManagerMode = 0;
  cons->Command14_Click();
  EXPECT_EQ(gPlaylistManagerMode, 1);
  EXPECT_EQ(Playlists::made, 2);
  // The session list opens only while no deck plays.
  onAir(2);
  cons->Command15_Click();
  EXPECT_EQ(cons->Command15->toolTip(),
            "Can't Display Whilst Tracks Are Playing - Please Stop Decks");
  EXPECT_EQ(activeToolFormName(), "PlaySave");
  cons->StopDeck(2);
  cons->Command15_Click();
  EXPECT_EQ(cons->Command15->toolTip(), "Records On The Fly Track Play Info");
  EXPECT_EQ(activeToolFormName(), "Session");
}

TEST_F(ConsoleToolsTest, RipperAndUtilityPlayerWaitForTheRip) {
  gRipping = true;
  cons->Command3_Click();
  cons->Command32_Click();
  EXPECT_EQ(Ripper::made, 0);
  EXPECT_FALSE(gToolFormOpen);
  gRipping = false;
  cons->Command3_Click();
  EXPECT_EQ(activeToolFormName(), "frmVBCDRip");
  EXPECT_EQ(gRipperCaller, 1);
  // The CD player is refused while the ripper is shown; the ripper's caller is only set when shown.
  gRipperCaller = 0;
  cons->Command3_Click();
  EXPECT_EQ(gRipperCaller, 0);
}

TEST_F(ConsoleToolsTest, CdPlayerRoute) {
  struct Case {
    const char* status;
    bool ripping;
    const char* message;  // "" for none
    bool shown;
  };
  const Case cases[] = {
      {"Audio", false, "", true},
      {"", false, "Unable to Start Cd Player !", false},
      {"Not Ready Or In Use", false, "Unable to Start Cd Player !", false},
      {"Audio", true, "Cannot Start Cd Player While Cd Is Ripping", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.ripping ? " ripping" : ""));
    unloadToolForms(kProbeNames);
    resetToolForms();
    drives = FakeCdDrives();
    drives.status = QString::fromLatin1(c.status);
    gRipping = c.ripping;
    ScriptedDialogs dialogs;
    if (*c.message) dialogs.answerMsgBox(vbOK, QString::fromLatin1(c.message));
    cons->Command8_Click();
    EXPECT_EQ(activeToolFormName(), c.shown ? "frmCdPlayer" : "");
    EXPECT_EQ(drives.scans, c.ripping ? 0 : 1);
    EXPECT_EQ(drives.closes, !c.shown && !c.ripping ? 1 : 0);
  }
  // A tool form open before: the session list is only hidden, any other unloaded.
  unloadToolForms(kProbeNames);
  resetToolForms();
  drives.status = QStringLiteral("Audio");
  cons->Command15_Click();
  cons->Command8_Click();
  ASSERT_NE(loadedToolForm("Session"), nullptr);
  EXPECT_FALSE(loadedToolForm("Session")->isVisible());
  EXPECT_EQ(activeToolFormName(), "frmCdPlayer");
  cons->memstat_Click();
  cons->Command8_Click();
  EXPECT_EQ(loadedToolForm("FrmMemStat"), nullptr);
  EXPECT_EQ(activeToolFormName(), "frmCdPlayer");
}

TEST_F(ConsoleToolsTest, ConfigurationDisablesTheConsoleUntilItCloses) {
  cons->mnuconfig_Click();
  EXPECT_EQ(activeToolFormName(), "TarvoConfig");
  EXPECT_FALSE(cons->isEnabled());
}

TEST_F(ConsoleToolsTest, LibraryManagerAsksForItsPasswordMasked) {
  ScriptedDialogs dialogs;
  gDmanAccess = false;
  gDmanPassword = HashDmanPassword("Secret");
  gCpuMHz = 500;  // a throttled frame tick: 700 ms
  cons->show();
  cons->memstat_Click();
  struct Case {
    std::optional<QString> typed;
    const char* message;
  };
  for (const Case& c : {Case{QStringLiteral("secret"), "PassWord Not Recognized!"},
                        Case{std::nullopt, ""}, Case{QString(""), ""}}) {
    dialogs.answerInput(c.typed);
    if (*c.message) dialogs.answerMsgBox(vbOK, QString::fromLatin1(c.message));
    cons->mnuDman_Click();
    EXPECT_TRUE(cons->isVisible());
    EXPECT_EQ(loadedToolForm("frmdman"), nullptr);
    EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 200);  // a refusal brings the tick back
  }
  ASSERT_EQ(dialogs.inputBoxes().size(), 3);
  EXPECT_TRUE(dialogs.inputBoxes()[0].password);
  EXPECT_EQ(dialogs.inputBoxes()[0].prompt, "Enter PassWord");
  EXPECT_EQ(dialogs.inputBoxes()[0].title, "Data Manager Access");
  dialogs.answerInput(QStringLiteral("Secret"));
  cons->mnuDman_Click();
  EXPECT_FALSE(cons->isVisible());
  ASSERT_NE(loadedToolForm("frmdman"), nullptr);
  EXPECT_TRUE(loadedToolForm("frmdman")->isVisible());
  EXPECT_TRUE(loadedToolForm("FrmMemStat")->isMinimized());
  // No window manager takes it off the screen here (as on a bare X display): it is hidden.
  EXPECT_FALSE(loadedToolForm("FrmMemStat")->isVisible());
  EXPECT_EQ(cons->FrameUpdateTimer->Interval(), 700);
  // Back at the console, its launcher brings it back as it was.
  unloadToolForms({"frmdman"});
  cons->show();
  cons->memstat_Click();
  EXPECT_TRUE(loadedToolForm("FrmMemStat")->isVisible());
  EXPECT_FALSE(loadedToolForm("FrmMemStat")->isMinimized());
  // With access granted in the settings nothing is asked.
  unloadToolForms({"frmdman"});
  gDmanAccess = true;
  cons->mnuDman_Click();
  EXPECT_NE(loadedToolForm("frmdman"), nullptr);
  gDmanPassword.clear();
}

// ---- Keys ----

TEST_F(ConsoleToolsTest, KeyTable) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int onAirDeck;  // the deck on air before the key
    std::function<bool(frmCons&)> acted;
  };
  auto began = [this](int deck) {
    return [this, deck](frmCons&) { return transitions.updplays == std::vector<int>{deck}; };
  };
  auto partFade = [](int direction) {
    return [direction](frmCons& c) {
      return c.Fade->running() && c.Fade->direction() == direction && c.Fade->kind() == 2;
    };
  };
  int bites = 0;
  const Case cases[] = {
      {"F6", Qt::Key_F6, Qt::NoModifier, 3, began(2)},
      {"F7", Qt::Key_F7, Qt::NoModifier, 3, began(2)},
      {"F8", Qt::Key_F8, Qt::NoModifier, 3,
       [](frmCons& c) { return c.Fade->dubHeld(2) && c.Decks.status(2) == dsPlaying; }},
      {"F10", Qt::Key_F10, Qt::NoModifier, 2, began(3)},
      {"F11", Qt::Key_F11, Qt::NoModifier, 2, began(3)},
      {"F12", Qt::Key_F12, Qt::NoModifier, 2,
       [](frmCons& c) { return c.Fade->dubHeld(3) && c.Decks.status(3) == dsPlaying; }},
      {"keypad 4", Qt::Key_4, Qt::KeypadModifier, 3, partFade(1)},
      {"keypad 6", Qt::Key_6, Qt::KeypadModifier, 2, partFade(2)},
      {"F2", Qt::Key_F2, Qt::NoModifier, 3, [&bites](frmCons&) { return bites == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cons = make();
    transitions = RecordedTransitions();
    bites = 0;
    cons->findChild<CommandButton*>("Command2")->onClick = [&bites] { ++bites; };
    onAir(c.onAirDeck);
    key(c.key, c.modifiers);
    EXPECT_TRUE(c.acted(*cons));
    // The same key does nothing during a fade, and the mix keys nothing during automatic play.
    if (std::string(c.name) == "F2") continue;
    cons = make();
    transitions = RecordedTransitions();
    onAir(c.onAirDeck);
    gAutoPlayOn = true;
    key(c.key, c.modifiers);
    gAutoPlayOn = false;
    EXPECT_TRUE(transitions.updplays.empty());
    EXPECT_FALSE(cons->Fade->running());
    EXPECT_FALSE(cons->Fade->dubHeld(2) || cons->Fade->dubHeld(3));
  }
  // Digits of the main keyboard, other function keys: nothing.
  cons = make();
  transitions = RecordedTransitions();
  onAir(3);
  key(Qt::Key_4);
  key(Qt::Key_F9);
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_TRUE(transitions.updplays.empty());
}

// The keypad's 4 and 6 bring a deck in by a part fade: each does exactly what the play-and-fade
// button of its deck does (F7, F11), checks and messages included. A deck loaded but never
// started is started first, an empty one is not faded to; a talk-over held on Space meanwhile
// sees the same levels either way.
TEST_F(ConsoleToolsTest, KeypadFadesDoWhatThePlayAndFadeButtonsDo) {
  enum Deck { Loaded, Empty, RecentlyPlayed };
  struct Case {
    const char* name;
    Qt::Key key;
    int deck;  // the deck the key brings in
    Deck state;
    bool talkOver;
  };
  const Case cases[] = {
      {"4 onto deck 1 loaded", Qt::Key_4, 2, Loaded, false},
      {"6 onto deck 2 loaded", Qt::Key_6, 3, Loaded, false},
      {"4 onto deck 1 empty", Qt::Key_4, 2, Empty, false},
      {"6 onto deck 2 empty", Qt::Key_6, 3, Empty, false},
      {"4 onto deck 1 played a moment ago", Qt::Key_4, 2, RecentlyPlayed, false},
      {"4 onto deck 1 loaded, talk-over held", Qt::Key_4, 2, Loaded, true},
      {"6 onto deck 2 loaded, talk-over held", Qt::Key_6, 3, Loaded, true},
  };
  // What the DJ hears and sees: each change of a deck's level, and where everything ends.
  struct Outcome {
    std::vector<std::pair<int, int>> levels;  // (deck, volume) at each change
    DeckStatus in = dsEmpty, out = dsEmpty;
    int crossfader = 0;
    bool fadeRan = false, popup = false;
    QString caution;
    std::vector<int> updplays;
    bool operator==(const Outcome&) const = default;
  };
  const auto run = [this](const Case& k, bool byKey) {
    cons = make();
    transitions = RecordedTransitions();
    cons->SldAfade->setValue(1000);  // a talk-over takes both decks to 1000 (-20 dB)
    cons->Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(cons.get()));
    const int other = k.deck == 2 ? 3 : 2;
    onAir(other);
    if (k.state == Empty) {
      cons->deckPlayer(k.deck)->setFileName(QString());
      cons->Decks.setStatus(k.deck, dsEmpty);
    } else if (k.state == RecentlyPlayed) {
      cons->StartDeck(k.deck);
      cons->StopDeck(k.deck);
      QueueRow played;
      played.text = QStringLiteral("a - b");
      played.trackId = k.deck == 2 ? 11 : 22;
      const uint64_t serial = cons->Queue->entry(cons->Queue->model().append(played)).serial;
      cons->Decks.setQueueRow(k.deck, serial);  // the deck was loaded from it
      cons->Queue->MarkQueueRow(serial, qmPlayed);
    }
    if (k.talkOver) {
      QTest::keyPress(cons.get(), Qt::Key_Space);
      EXPECT_TRUE(cons->Duck.held());
    }
    Outcome o;
    // The decks' own levels; the talk-over's duck moving on its own timer reports both decks as
    // well, which is no change of their levels.
    std::array<int, 2> last = {cons->Decks.volume(2), cons->Decks.volume(3)};
    const QMetaObject::Connection watch = QObject::connect(
        &cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
          if (!(f & DeckModel::fVolume) || deck < 2) return;
          const int now = cons->Decks.volume(deck);
          if (now == last[size_t(deck - 2)]) return;
          last[size_t(deck - 2)] = now;
          o.levels.emplace_back(deck, now);
        });
    if (byKey)
      key(k.key, Qt::KeypadModifier);
    else
      QTest::mouseClick(k.deck == 2 ? cons->CmdPFade2 : cons->CmdPFade3, Qt::LeftButton);
    o.fadeRan = cons->Fade->running();
    o.popup = cons->Pic10->isVisible();
    o.caution = cons->Picture3->isVisible() ? cons->Label21[1]->Caption() : QString();
    cons->PanTimer->tick();
    if (k.talkOver) {
      QTest::keyRelease(cons.get(), Qt::Key_Space);
      afterRelease();
      EXPECT_FALSE(cons->Duck.held());
    }
    o.in = cons->Decks.status(k.deck);
    o.out = cons->Decks.status(other);
    o.crossfader = cons->SldCrossPan->Value();
    o.updplays = transitions.updplays;
    QObject::disconnect(watch);
    return o;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Outcome key = run(k, true);
    const Outcome button = run(k, false);
    EXPECT_TRUE(key == button);
    const int end = k.deck == 2 ? -200 : 200;
    switch (k.state) {
      case Loaded:  // the deck comes in playing, and the other goes out
        EXPECT_EQ(key.in, dsPlaying);
        EXPECT_TRUE(key.fadeRan);
        EXPECT_EQ(key.crossfader, end);
        EXPECT_EQ(cons->Decks.volume(k.deck), 0);
        EXPECT_EQ(cons->Decks.volume(k.deck == 2 ? 3 : 2), 2000);
        break;
      case Empty:  // nothing moves: the deck on air stays at full
        EXPECT_FALSE(key.fadeRan);
        EXPECT_TRUE(key.levels.empty());
        EXPECT_EQ(key.crossfader, -end);
        EXPECT_EQ(key.out, dsPlaying);
        break;
      case RecentlyPlayed:  // the caution panel asks first
        EXPECT_EQ(key.caution, "\nTRACK RECENTLY PLAYED!");
        EXPECT_FALSE(key.fadeRan);
        EXPECT_EQ(key.in, dsStopped);
        break;
    }
  }
}

TEST_F(ConsoleToolsTest, ADisabledConsoleTakesNoKeysButTheTalkOver) {
  int bites = 0;
  cons->findChild<CommandButton*>("Command2")->onClick = [&bites] { ++bites; };
  onAir(3);
  // The console disables itself while the library loader reads a changed library; the keyboard
  // may stay with its window.
  gLibraryChanged = true;
  cons->Form_Activate();
  ASSERT_EQ(windows.loaders, 1);
  ASSERT_FALSE(cons->isEnabled());
  key(Qt::Key_F7);
  key(Qt::Key_4, Qt::KeypadModifier);
  key(Qt::Key_F2);
  EXPECT_TRUE(transitions.updplays.empty());
  EXPECT_FALSE(cons->Fade->running());
  EXPECT_EQ(bites, 0);
  // Space only lowers the music: it holds the decks down also now.
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  EXPECT_TRUE(cons->Duck.held());
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  // Enabled again, the same key acts.
  gLibraryChanged = false;
  cons->setEnabled(true);
  key(Qt::Key_F7);
  EXPECT_EQ(transitions.updplays, std::vector<int>{2});
}

TEST_F(ConsoleToolsTest, DuringAFadeOnlyTheTalkOverActs) {
  int bites = 0;
  cons->findChild<CommandButton*>("Command2")->onClick = [&bites] { ++bites; };
  onAir(3);
  cons->Fade->setRunning(true);
  key(Qt::Key_F7);
  key(Qt::Key_F2);
  // Space takes the decks down also during a fade, which goes on under the duck.
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  EXPECT_TRUE(cons->Duck.held());
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.moving(); }, 10000));
  EXPECT_EQ(cons->Decks.duck(), 0);
  cons->Fade->setRunning(false);
  EXPECT_TRUE(transitions.updplays.empty());
  EXPECT_EQ(bites, 0);
  // A talk-over begun before the fade and let go during it: the decks come back under the fade.
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  ASSERT_TRUE(cons->Duck.held());
  cons->Fade->setRunning(true);
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.moving(); }, 10000));
  EXPECT_EQ(cons->Decks.duck(), 0);
  cons->Fade->setRunning(false);
  // During automatic play F2 and Space work.
  gAutoPlayOn = true;
  key(Qt::Key_F2);
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  gAutoPlayOn = false;
  EXPECT_EQ(bites, 1);
  EXPECT_TRUE(cons->Duck.held());
}

TEST_F(ConsoleToolsTest, HeldSpaceRepeatsPressesButOnlyItsRealReleaseCounts) {
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  ASSERT_TRUE(cons->Duck.held());
  for (int i = 0; i < 5; ++i) {  // X11's pairs for a held key
    sendKey(QEvent::KeyRelease, Qt::Key_Space, true);
    sendKey(QEvent::KeyPress, Qt::Key_Space, true);
  }
  EXPECT_TRUE(cons->Duck.held());  // no repeated release brought the decks back
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
}

TEST_F(ConsoleToolsTest, HeldSpaceIsOneSteadyDuckWhenItsRepeatsLookLikeReleases) {
  // Under X a held key comes as release and press pairs that are not always marked as repeats.
  loadDeck(2, 11, 440);
  cons->SldAfade->setValue(1000);
  std::vector<long> volumes;  // deck 1's player at each change
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if (deck == 2 && (f & DeckModel::fVolume)) volumes.push_back(cons->MediaPlayer2->Volume());
  });
  QTest::keyPress(cons.get(), Qt::Key_Space);
  ASSERT_TRUE(cons->Duck.held());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.moving(); }, 10000));
  ASSERT_EQ(cons->MediaPlayer2->Volume(), -2000);
  volumes.clear();
  for (int i = 0; i < 10; ++i) {
    QTest::keyRelease(cons.get(), Qt::Key_Space);
    QTest::keyPress(cons.get(), Qt::Key_Space);
    QTest::qWait(10);  // the repeat rate's gap
    EXPECT_TRUE(cons->Duck.held()) << i;
  }
  EXPECT_EQ(volumes, std::vector<long>{});  // the decks never moved
  QTest::keyRelease(cons.get(), Qt::Key_Space);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  EXPECT_TRUE(QTest::qWaitFor([this] { return cons->MediaPlayer2->Volume() == 0; }, 10000));
}

TEST_F(ConsoleToolsTest, SpaceNeverClicksAButtonAndTypesInATextBox) {
  int clicks = 0;
  cons->CmdLoad2->onClick = [&clicks] { ++clicks; };
  QTest::keyPress(cons->CmdLoad2, Qt::Key_Space);
  EXPECT_TRUE(cons->Duck.held());
  QTest::keyRelease(cons->CmdLoad2, Qt::Key_Space);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  EXPECT_EQ(clicks, 0);
  // The list name box keeps its blanks (and keypad digits); a mix key still acts there.
  cons->Text5->setText("Party");
  cons->Text5->lineEdit()->end(false);
  QTest::keyPress(cons->Text5->lineEdit(), Qt::Key_Space);
  EXPECT_FALSE(cons->Duck.held());
  QTest::keyRelease(cons->Text5->lineEdit(), Qt::Key_Space);
  QTest::keyClick(cons->Text5->lineEdit(), Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(cons->Text5->Text(), "Party 4");
  onAir(3);
  QTest::keyClick(cons->Text5->lineEdit(), Qt::Key_F7);
  EXPECT_EQ(transitions.updplays, std::vector<int>{2});
}

// ---- A held Space and the keyboard going elsewhere ----

// Input boxes as the DJ meets them: a window of its own that takes the keyboard while it asks;
// `whileAsking` runs with the box shown, then the scripted answer is given.
class InputBoxWindows : public ScriptedDialogs {
 public:
  std::function<void(QWidget& box)> whileAsking;
  std::optional<QString> inputBox(const InputBoxRequest& request) override {
    QDialog box(QApplication::activeWindow());
    box.setModal(true);
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    if (whileAsking) whileAsking(box);
    return ScriptedDialogs::inputBox(request);
  }
};

class HeldSpaceTest : public ConsoleToolsTest {
 protected:
  void SetUp() override {
    ConsoleToolsTest::SetUp();
    loadDeck(2, 11, 440);
    loadDeck(3, 22, 660);
    cons->SldAfade->setValue(1000);  // the duck takes both decks to 1000 (-20 dB)
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  }
  void TearDown() override {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    ConsoleToolsTest::TearDown();
  }
  // Space goes down on the console: both decks are ducked in the players, their own levels (the
  // faders) stay where they are.
  void holdSpace() {
    QTest::keyPress(cons.get(), Qt::Key_Space);
    ASSERT_TRUE(cons->Duck.held());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.moving(); }, 10000));
    for (int deck : {2, 3}) {
      ASSERT_EQ(cons->Decks.volume(deck), 0);
      ASSERT_EQ(cons->deckPlayer(deck)->Volume(), -2000);
    }
  }
  // Both decks are back at full volume in the players.
  bool decksBack() {
    return QTest::qWaitFor(
        [this] {
          return !cons->Duck.held() && !cons->Duck.moving() && cons->MediaPlayer2->Volume() == 0 &&
                 cons->MediaPlayer3->Volume() == 0;
        },
        10000);
  }
};

TEST_F(HeldSpaceTest, ReleasedInAnotherWindowTheDecksComeBack) {
  // A tool form opened from the menu bar, with the keyboard.
  holdSpace();
  clickMenu(cons->memstat);
  Form* memory = loadedToolForm("FrmMemStat");
  ASSERT_NE(memory, nullptr);
  QTest::keyRelease(memory, Qt::Key_Space);
  EXPECT_TRUE(decksBack());
  unload(*memory);
  cons->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));

  // A menu of the console open (the console stays the active window; the menu has the keys).
  holdSpace();
  clickMenu(cons->mnuHelp);
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_NE(menu, nullptr);
  QTest::keyRelease(menu, Qt::Key_Space);
  EXPECT_TRUE(decksBack());
  menu->close();
}

TEST_F(HeldSpaceTest, HeldItIsOneSteadyDuckWithOrWithoutAMenuOpen) {
  // X's pairs for a held key reach the console or, while one of its menus is open, the menu
  // (which hands the presses it does not use to the menu bar). X marks a pair as a repeat only
  // when its press is already queued behind its release; otherwise neither is marked and the
  // press comes a moment later.
  std::vector<int> volumes;  // what deck 1 plays at, at each change
  QObject::connect(&cons->Decks, &DeckModel::deckChanged, cons.get(), [&](int deck, unsigned f) {
    if (deck == 2 && (f & DeckModel::fVolume))
      volumes.push_back(int(-cons->MediaPlayer2->Volume() / 2));
  });
  for (const auto& [menuOpen, marked] : {std::pair{false, true}, std::pair{true, true},
                                         std::pair{false, false}, std::pair{true, false}}) {
    SCOPED_TRACE(menuOpen ? "a menu open" : "no menu open");
    SCOPED_TRACE(marked ? "repeats marked" : "repeats not marked");
    // X's key map says Space is down until the hand lets go: a repeat's press that a busy
    // machine handles late is no release.
    HandOnKeys keyMap;
    keyMap.down.insert(Qt::Key_Space);
    holdSpace();
    QWidget* keys = cons.get();
    if (menuOpen) {
      clickMenu(cons->mnuHelp);
      keys = QApplication::activePopupWidget();
      ASSERT_NE(keys, nullptr);
    }
    volumes.clear();
    for (int i = 0; i < 5; ++i) {
      sendKey(QEvent::KeyRelease, Qt::Key_Space, marked, keys);
      if (!marked) QTest::qWait(5);
      sendKey(QEvent::KeyPress, Qt::Key_Space, marked, keys);
      QTest::qWait(30);  // the repeat rate's gap: a release given meanwhile would run
      EXPECT_TRUE(cons->Duck.held()) << i;
    }
    EXPECT_EQ(volumes, std::vector<int>{});  // the decks never moved
    keyMap.down.remove(Qt::Key_Space);
    sendKey(QEvent::KeyRelease, Qt::Key_Space, false, keys);
    EXPECT_TRUE(decksBack());
    afterRelease();
    // Back once: the value falls from the duck to 0 (full volume) and never rises again.
    ASSERT_FALSE(volumes.empty());
    EXPECT_TRUE(std::is_sorted(volumes.rbegin(), volumes.rend()));
    EXPECT_EQ(volumes.back(), 0);
    EXPECT_FALSE(cons->Duck.held());
    if (menuOpen) keys->close();
  }
}

TEST_F(HeldSpaceTest, ReleasedInTheLockPromptTheDecksComeBack) {
  InputBoxWindows boxes;
  boxes.answerInput("booth");
  boxes.whileAsking = [](QWidget& box) { QTest::keyRelease(&box, Qt::Key_Space); };
  holdSpace();
  clickMenu(cons->Lockscr);
  ASSERT_TRUE(cons->screenLocked());
  EXPECT_TRUE(decksBack());
  // PRESS TO SPEAK still works through the lock, and so does the unlock prompt.
  auto* talk = cons->findChild<CommandButton*>("Command10");
  QTest::mousePress(talk, Qt::LeftButton);
  EXPECT_TRUE(cons->Duck.held());
  QTest::mouseRelease(talk, Qt::LeftButton);
  EXPECT_TRUE(decksBack());
  boxes.whileAsking = nullptr;
  boxes.answerInput("booth");
  clickMenu(cons->Lockscr);
  EXPECT_FALSE(cons->screenLocked());
}

TEST_F(HeldSpaceTest, TheConsoleLosingTheKeyboardReleasesIt) {
  // Another window of the program becomes the active one; no release comes at all.
  holdSpace();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(decksBack());
  // With the keyboard back, Space ducks again; the screen lock takes the keyboard as well.
  cons->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  holdSpace();
  ScriptedDialogs dialogs;  // the lock's prompt answered without a window of its own
  dialogs.answerInput("booth");
  clickMenu(cons->Lockscr);
  ASSERT_TRUE(cons->screenLocked());
  EXPECT_TRUE(decksBack());
  QTest::keyRelease(cons.get(), Qt::Key_Space);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  dialogs.answerInput("booth");
  clickMenu(cons->Lockscr);
}

// ---- Screen lock ----

TEST_F(ConsoleToolsTest, LockCodeIsTrimmedAndComparedWithItsCase) {
  ScriptedDialogs dialogs;
  struct Step {
    std::optional<QString> typed;
    bool lockedAfter;
    const char* message;
  };
  const Step steps[] = {
      {QStringLiteral("   "), false, ""},       // blanks only: nothing changes
      {std::nullopt, false, ""},                // cancelled
      {QStringLiteral("  Booth7 "), true, ""},  // stored without the blanks
      {QStringLiteral("booth7"), true, "Sorry, Screen Unlock Code Not Valid !"},
      {std::nullopt, true, "Sorry, Screen Unlock Code Not Valid !"},
      {QStringLiteral(" Booth7  "), false, ""},  // blanks around the code are fine
      {QStringLiteral("Booth7"), true, ""},
      {QStringLiteral("Booth7"), false, ""},
  };
  for (const Step& s : steps) {
    dialogs.answerInput(s.typed);
    if (*s.message) dialogs.answerMsgBox(vbOK, QString::fromLatin1(s.message));
    cons->Lockscr_Click();
    EXPECT_EQ(cons->screenLocked(), s.lockedAfter) << (s.typed ? s.typed->toStdString() : "cancel");
    EXPECT_EQ(cons->Picture1[7]->isEnabled(), !s.lockedAfter);
  }
  EXPECT_EQ(dialogs.inputBoxes()[2].prompt, "Please Enter A Screen Lock Code");
  EXPECT_EQ(dialogs.inputBoxes()[3].prompt, "Enter Code To Unlock Screen");
  for (const InputBoxRequest& r : dialogs.inputBoxes()) EXPECT_TRUE(r.password);
}

TEST_F(ConsoleToolsTest, TheLockCoversItsControlsAndRestoresWhatTheyWant) {
  onAir(3);
  cons->setLockableEnabled(cons->Picture1[13], false);  // something had disabled a panel
  cons->EnableConsoleControls(false);
  for (int i : {4, 5, 7, 8, 10, 11, 13, 14, 15, 16})
    EXPECT_FALSE(cons->Picture1[i]->isEnabled()) << i;
  for (QWidget* w : {static_cast<QWidget*>(cons->SldCrossPan),
                     static_cast<QWidget*>(cons->CMdD2pan), static_cast<QWidget*>(cons->CMdD3Pan)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  for (QAction* a : {cons->mnuQuit, cons->mnuSetting, cons->Pquiz, cons->mnuDatamanager,
                     cons->mnuHelp, cons->memstat})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(cons->Lockscr->isEnabled());
  EXPECT_TRUE(cons->Picture1[9]->isEnabled());  // the clock
  cons->EnableConsoleControls(true);
  EXPECT_TRUE(cons->Picture1[7]->isEnabled());
  EXPECT_FALSE(cons->Picture1[13]->isEnabled());  // back as it was, not "all on"
  EXPECT_TRUE(cons->mnuHelp->isEnabled());
}

TEST_F(ConsoleToolsTest, NoWayAroundTheLock) {
  ScriptedDialogs dialogs;  // nothing may ask anything
  struct Row {
    const char* path;
    std::function<void(ConsoleToolsTest&)> whileLocked;
    std::function<bool(ConsoleToolsTest&)> heldOff;
  };
  const Row rows[] = {
      {"mix key",
       [](ConsoleToolsTest& t) {
         t.key(Qt::Key_F7);
         t.key(Qt::Key_4, Qt::KeypadModifier);
         t.key(Qt::Key_F2);
       },
       [](ConsoleToolsTest& t) {
         return t.transitions.updplays.empty() && !t.cons->Fade->running();
       }},
      {"space", [](ConsoleToolsTest& t) { t.sendKey(QEvent::KeyPress, Qt::Key_Space, false); },
       [](ConsoleToolsTest& t) { return !t.cons->Duck.held(); }},
      {"display tick",
       [](ConsoleToolsTest& t) {
         gConsoleIdle = true;
         t.cons->Vis2();
       },
       [](ConsoleToolsTest& t) {
         return !t.cons->mnuQuit->isEnabled() && !t.cons->mnuSetting->isEnabled() &&
                !t.cons->Pquiz->isEnabled() && !t.cons->mnuDatamanager->isEnabled();
       }},
      {"fade end",
       [](ConsoleToolsTest& t) {
         t.cons->SetFadeDisplayMode(true);
         t.cons->SetMixControlsEnabled(true);
       },
       [](ConsoleToolsTest& t) {
         return !t.cons->Picture1[4]->isEnabled() && !t.cons->Picture1[7]->isEnabled() &&
                !t.cons->Picture1[11]->isEnabled() && !t.cons->CMdD2pan->isEnabled();
       }},
      {"caution close", [](ConsoleToolsTest& t) { t.cons->CloseCautionPanel(); },
       [](ConsoleToolsTest& t) {
         return !t.cons->Picture1[7]->isEnabled() && !t.cons->Picture1[11]->isEnabled();
       }},
      {"caution action",
       [](ConsoleToolsTest& t) {
         t.cons->PrepareCaution(
             {CautionRequest::Deck2, 0, true, "\nDECK 2 IS PLAYING LIVE !", "STOP DECK 2"});
         t.cons->Command35_Click();
       },
       [](ConsoleToolsTest& t) { return t.cons->Decks.status(3) == dsPlaying; }},
      {"close box", [](ConsoleToolsTest& t) { t.cons->StopDeck(3); },
       [](ConsoleToolsTest& t) { return !unload(*t.cons); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    cons = make();
    transitions = RecordedTransitions();
    onAir(3);
    cons->ScreenLockCode = QStringLiteral("x");
    cons->EnableConsoleControls(false);
    r.whileLocked(*this);
    EXPECT_TRUE(r.heldOff(*this));
    cons->EnableConsoleControls(true);
    cons->ScreenLockCode.clear();
  }
}

TEST_F(ConsoleToolsTest, LockingClosesWhatIsOpenAndHidesTheToolForm) {
  onAir(3);
  cons->memstat_Click();
  Form* memory = loadedToolForm("FrmMemStat");
  ASSERT_NE(memory, nullptr);
  cons->PrepareCaution(
      {CautionRequest::Deck2, 0, true, "\nDECK 2 IS PLAYING LIVE !", "STOP DECK 2"});
  cons->ShowCautionPanel();
  cons->ShowCancelPopup("CmdPFade2", 100, 100, 7);
  const long timeouts = cons->CautionTimeouts;
  cons->ScreenLockCode = QStringLiteral("x");
  cons->EnableConsoleControls(false);
  EXPECT_FALSE(cons->Picture3->Visible());
  EXPECT_EQ(cons->CautionTimeouts, timeouts + 1);  // closed unconfirmed
  EXPECT_FALSE(cons->Pic10->Visible());
  EXPECT_FALSE(memory->isVisible());
  EXPECT_EQ(loadedToolForm("FrmMemStat"), memory);
  cons->Command34_Click();
  cons->mnuconfig_Click();
  EXPECT_EQ(activeToolFormName(), "FrmMemStat");
  EXPECT_TRUE(cons->isEnabled());
  cons->EnableConsoleControls(true);
  cons->ScreenLockCode.clear();
  EXPECT_TRUE(memory->isVisible());
}

TEST_F(ConsoleToolsTest, UnlockingDuringAFadeLeavesTheDecksAsTheFadeWants) {
  cons->SetFadeDisplayMode(false);  // a fade begins: the deck panels are locked for it
  cons->EnableConsoleControls(false);
  cons->EnableConsoleControls(true);
  EXPECT_FALSE(cons->Picture1[7]->isEnabled());
  EXPECT_FALSE(cons->Picture1[11]->isEnabled());
  EXPECT_TRUE(cons->Picture1[5]->isEnabled());
  cons->SetFadeDisplayMode(true);  // and ends
  EXPECT_TRUE(cons->Picture1[7]->isEnabled());
  // A fade that ends while locked gives the panels back at the unlock.
  cons->SetFadeDisplayMode(false);
  cons->EnableConsoleControls(false);
  cons->SetFadeDisplayMode(true);
  EXPECT_FALSE(cons->Picture1[7]->isEnabled());
  cons->EnableConsoleControls(true);
  EXPECT_TRUE(cons->Picture1[7]->isEnabled());
}

TEST_F(ConsoleToolsTest, ATalkOverBegunBeforeTheLockEndsWithItsRelease) {
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);
  ASSERT_TRUE(cons->Duck.held());
  cons->ScreenLockCode = QStringLiteral("x");
  cons->EnableConsoleControls(false);
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  EXPECT_FALSE(cons->Duck.held());
  sendKey(QEvent::KeyPress, Qt::Key_Space, false);  // pressed while locked: nothing
  EXPECT_FALSE(cons->Duck.held());
  sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
  afterRelease();
  cons->EnableConsoleControls(true);
  cons->ScreenLockCode.clear();
}

// ---- The mouse on a locked console ----

// The console shown and locked through its menu; the mouse reaches it as the window system hands
// it over: to the widget under the pointer, whether that takes input or not.
class LockedConsoleMouseTest : public ConsoleToolsTest {
 protected:
  void SetUp() override {
    ConsoleToolsTest::SetUp();
    cons->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));
  }
  void lockThroughTheMenu(bool lock) {
    dialogs.answerInput(QStringLiteral("booth"));
    clickMenu(cons->Lockscr);
    ASSERT_EQ(cons->screenLocked(), lock);
  }
  QPoint inWindow(QWidget* control, QPoint at) const { return control->mapTo(cons.get(), at); }
  void click(QWidget* control, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(cons->windowHandle(), button, {}, inWindow(control, at));
    QTest::mouseRelease(cons->windowHandle(), button, {}, inWindow(control, at));
  }
  void hover(QWidget* control) {
    QTest::mouseMove(cons->windowHandle(), inWindow(control, control->rect().center()));
    QTest::mouseMove(cons->windowHandle(),
                     inWindow(control, control->rect().center() + QPoint(1, 1)));
  }
  ScriptedDialogs dialogs;
};

TEST_F(LockedConsoleMouseTest, TheLockedCrossfaderTakesNoClickAndTakesItAgainAfterTheUnlock) {
  onAir(3);
  cons->Fade->setKind(Crossfade::PanFade);  // the law of the last fade stays in force
  const auto state = [this] {
    return QStringLiteral("kind %1, crossfader %2, volumes %3 %4, decks %5 %6")
        .arg(cons->Fade->kind())
        .arg(cons->SldCrossPan->Value())
        .arg(cons->Decks.volume(2))
        .arg(cons->Decks.volume(3))
        .arg(int(cons->Decks.status(2)))
        .arg(int(cons->Decks.status(3)))
        .toStdString();
  };
  lockThroughTheMenu(true);
  const std::string locked = state();
  QWidget* fader = cons->SldCrossPan;
  const int y = fader->height() / 2;
  for (const QPoint at : {QPoint(2, y), fader->rect().center(), QPoint(fader->width() - 3, y)}) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      click(fader, at, button);
      EXPECT_EQ(state(), locked) << at.x() << " " << button;
    }
  }
  // Unlocked, the same click takes the crossfader over by hand.
  lockThroughTheMenu(false);
  click(fader, fader->rect().center());
  EXPECT_EQ(cons->Fade->kind(), Crossfade::Manual);
}

TEST_F(LockedConsoleMouseTest, TheLockedMixButtonsKeepTheirTipsTillTheUnlock) {
  CommandButton* const buttons[] = {cons->CmdPFade2, cons->CmdPFade3, cons->CMdD2pan,
                                    cons->CMdD3Pan};
  cons->SldFadeSp->setValue(20);
  for (CommandButton* b : buttons) hover(b);
  const auto tips = [&] {
    QStringList out;
    for (CommandButton* b : buttons) out << b->ToolTipText();
    return out.join(QStringLiteral(", ")).toStdString();
  };
  const std::string before = tips();
  ASSERT_EQ(before,
            "Fade Time Approx 3 Second/s, Fade Time Approx 3 Second/s, "
            "Fade Time Approx 7 Second/s, Fade Time Approx 7 Second/s");
  lockThroughTheMenu(true);
  cons->SldFadeSp->setValue(40);  // the program sets the fade speed while the lock is on
  for (CommandButton* b : buttons) {
    hover(b);
    click(b, b->rect().center());
  }
  EXPECT_EQ(tips(), before);
  EXPECT_FALSE(cons->Fade->running());
  lockThroughTheMenu(false);
  for (CommandButton* b : buttons) hover(b);
  EXPECT_EQ(tips(),
            "Fade Time Approx 7 Second/s, Fade Time Approx 7 Second/s, "
            "Fade Time Approx 15 Second/s, Fade Time Approx 15 Second/s");
}

}  // namespace
}  // namespace tarvo::test
