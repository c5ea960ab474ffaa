// The console's caution panel (opening, its action button for every request kind, closing by
// itself) and the decks' stop buttons.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <memory>

#include "AudioFixtures.h"
#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/ColourScheme.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class CautionTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gPanFadeBias = 12;
    gCpuMHz = 2000;
    clearLibraryTables();
    QDir().mkpath(file("info"));
    gPaths[4] = file("info");
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    cons = make();
  }
  void TearDown() override {
    cons.reset();
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  // A loaded console whose timers tick only when the test drives them; every wait of the mixing
  // advances the audio clock by the time waited.
  std::unique_ptr<frmCons> make() {
    clocks.push_back(std::make_unique<ByHandMixClock>(*backend));
    clocks.back()->afterWait = [this](int) {
      if (onWait) onWait();
    };
    ConsoleServices services;
    services.sessionEvents = &log;
    services.mixClock = clocks.back().get();
    services.windows = &windows;  // a console shown loads no library
    auto c = std::make_unique<frmCons>(services);
    loadForm(*c);
    driveConsoleByHand(*c);
    return c;
  }

  // What the session log was told, as (code, deck).
  struct Log : SessionEvents {
    explicit Log(CautionTest& t) : test(t) {}
    void log(const SessionEvent& e) override { test.events.push_back({e.code, e.deck}); }
    CautionTest& test;
  };

  // A track of the library, queued (not selected).
  void queueTrack(frmCons& c, int id, const QString& name) {
    const QString path = file(name + ".wav");
    writeToneWav(path, 3 * 44100);
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackDuration[id] = 3;
    QueueEntry e;
    e.text = name;
    e.path = path;
    e.trackId = id;
    ASSERT_NE(c.Queue->appendRow(e), nullptr);
  }
  void selectOnly(frmCons& c, int row) {
    for (int i = 1; i <= c.ListView2->ListItems().Count(); ++i)
      c.ListView2->ListItems().Item(i)->setSelected(i == row);
  }
  // Loads queue row `row` (track id = row) into the deck through its load button.
  void load(frmCons& c, int deck, int row) {
    selectOnly(c, row);
    deck == 2 ? c.CmdLoad2_Click() : c.CmdLoad3_Click();
  }
  static int state(const frmCons& c, int deck) {
    return c.LblDeckStat[deck - 1]->Caption().toInt();
  }
  static bool panelsEnabled(const frmCons& c) {
    return c.Picture1[7]->isEnabled() && c.Picture1[11]->isEnabled();
  }

  ScriptedDialogs dialogs;  // any message box fails the test
  Log log{*this};
  CountedWindows windows;
  std::vector<std::unique_ptr<ByHandMixClock>> clocks;  // one per console made
  std::unique_ptr<frmCons> cons;
  std::vector<std::pair<int, int>> events;  // code, deck
  std::function<void()> onWait;
};

// A repeat asked by a mix button: the incoming deck has played its track (marked "Played") and
// stopped, the other deck is on air alone.
void prepareRepeat(frmCons& c, int incoming) {
  const int other = incoming == 2 ? 3 : 2;
  c.StartDeck(incoming);
  c.StopDeck(incoming);
  c.Queue->MarkQueueRow(incoming == 2 ? 1 : 2, 5);
  frmCons::setClamped(c.SldCrossPan, other == 3 ? 200 : -200);
  c.StartDeck(other);
}

TEST_F(CautionTest, PanelShowsTitleMessageAndActionApart) {
  // Every request the panel asks about, with its message and its action.
  const CautionRequest requests[] = {
      {CautionRequest::PlayAgain, CautionRequest::Pan1, false, "\nTRACK RECENTLY PLAYED!",
       "PLAY IT AGAIN"},
      {CautionRequest::PlayAgain, CautionRequest::PlayAndFade2, false, "\nTRACK RECENTLY PLAYED !",
       "PLAY IT AGAIN"},
      {CautionRequest::Deck1, 0, true, "\nDECK 1 IS PLAYING LIVE !", "STOP DECK 1"},
      {CautionRequest::Deck2, 0, false, "\nDECK 2 IS PLAYING LIVE !", "LOAD NEW TRACK"},
      {CautionRequest::LoadDeck2, 0, false, "\nTRACK ALREADY LOADED IN DECK 1 !",
       "LOAD SAME TRACK"},
      {CautionRequest::LoadDeck1, 0, false, "\nTRACK ALREADY LOADED IN DECK 2 !",
       "LOAD SAME TRACK"},
  };
  // The title, the message, the action button and the copyright line lie inside the panel and
  // apart; the request's kind and mix code are not shown.
  const QRect panel = cons->Picture3->rect();
  const std::vector<QWidget*> shown{cons->Label21[0], cons->Label21[1], cons->Command35,
                                    cons->Label23};
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i]->objectName().toStdString());
    EXPECT_TRUE(shown[i]->isVisibleTo(cons->Picture3));
    EXPECT_TRUE(panel.contains(shown[i]->geometry()));
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << shown[j]->objectName().toStdString();
  }
  EXPECT_FALSE(cons->Label21[2]->isVisibleTo(cons->Picture3));
  EXPECT_FALSE(cons->Label21[3]->isVisibleTo(cons->Picture3));

  // What is drawn: the red title whole, the message on its second line, the action readable.
  auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
  for (const CautionRequest& r : requests) {
    SCOPED_TRACE(r.message.toStdString());
    cons->PrepareCaution(r);
    cons->ShowCautionPanel();
    const QImage img = cons->Picture3->grab().toImage();
    const QRect title = cons->Label21[0]->geometry();
    int left = img.width(), right = -1;
    for (int y = title.top(); y <= title.bottom(); ++y)
      for (int x = title.left(); x <= title.right(); ++x)
        if (isRed(img.pixelColor(x, y))) left = std::min(left, x), right = std::max(right, x);
    const int titleWidth = QFontMetrics(cons->Label21[0]->font()).horizontalAdvance("CAUTION!");
    EXPECT_GE(right - left + 1, titleWidth * 8 / 10) << "the title is covered or cut";
    // The message: two lines (the first empty) within its label's height.
    QLabel* message = cons->Label21[1];
    EXPECT_LE(message->heightForWidth(message->width()), message->height());
    const QColor back = img.pixelColor(message->geometry().topLeft() + QPoint(1, 1));
    auto inkRows = [&](int top, int bottom) {
      int rows = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = message->geometry().left(); x <= message->geometry().right(); ++x)
          if (img.pixelColor(x, y) != back) {
            ++rows;
            break;
          }
      return rows;
    };
    const QRect m = message->geometry();
    const int lineHeight = QFontMetrics(message->font()).lineSpacing();
    EXPECT_EQ(inkRows(m.top(), m.top() + lineHeight - 2), 0) << "the first line is empty";
    EXPECT_GT(inkRows(m.top() + lineHeight, m.bottom() + 1), 0) << "the message is drawn";
    // The action fits its button.
    EXPECT_LE(QFontMetrics(cons->Command35->font()).horizontalAdvance(r.action) + 8,
              cons->Command35->width());
    cons->CloseCautionPanel();
  }
}

TEST_F(CautionTest, ThePanelsBackgroundIsOneColourFromCornerToCorner) {
  ConsoleColourScheme scheme;  // the console's colours, as its activation sets them
  scheme.applyColourScheme(*cons);
  cons->Show();
  cons->PrepareCaution(
      {CautionRequest::Deck1, 0, true, "\nDECK 1 IS PLAYING LIVE !", "STOP DECK 1"});
  cons->ShowCautionPanel();
  const QImage img = cons->Picture3->grab().toImage();
  // The margin left of and above the title, and the far corners, where nothing is drawn.
  const QColor back = img.pixelColor(img.width() - 2, 1);
  for (const QPoint p : {QPoint(1, 1), QPoint(2, 20), QPoint(1, img.height() - 2),
                         QPoint(img.width() - 2, img.height() - 2)})
    EXPECT_EQ(img.pixelColor(p).name().toStdString(), back.name().toStdString())
        << p.x() << "," << p.y();
  cons->CloseCautionPanel();
}

TEST_F(CautionTest, PanelLeftAloneClosesAfterThreeSecondsAndDropsTheAction) {
  queueTrack(*cons, 1, "a - one");
  queueTrack(*cons, 2, "b - two");
  load(*cons, 2, 1);
  load(*cons, 3, 2);
  EXPECT_EQ(cons->Timer1->Interval(), 3000);
  EXPECT_FALSE(cons->Timer1->Enabled());
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    prepareRepeat(*cons, 2);
    cons->CmdPFade2_MouseDown();
    ASSERT_TRUE(cons->Picture3->Visible());
    EXPECT_TRUE(cons->Timer1->Enabled());
    EXPECT_FALSE(cons->Picture1[7]->isEnabled());  // the mix button locked its deck panel
    EXPECT_EQ(cons->Label21[3]->Caption(), "1");
    cons->Picture1[11]->setEnabled(false);
    cons->Timer1_Timer();
    EXPECT_FALSE(cons->Picture3->Visible());
    EXPECT_FALSE(cons->Timer1->Enabled());
    EXPECT_TRUE(panelsEnabled(*cons));
    EXPECT_EQ(cons->CautionTimeouts, round);
    EXPECT_EQ(state(*cons, 2), 3);  // the repeat was not played
    EXPECT_FALSE(cons->Fade->running());
  }
  // The display tick now shows the worried title.
  cons->VisualDisplayTimer_Timer();
  EXPECT_EQ(cons->Label21[0]->Caption(), "I'm Worried For You !");
}

// The action button of a kind "1" panel runs the mix procedure of its code straight away: no
// cancel popup, no second recently-played question.
TEST_F(CautionTest, PlayItAgainRunsTheMixProcedureOfTheCode) {
  struct Row {
    void (frmCons::*press)();
    const char* code;
    int incoming;
    long mixKind;
    bool fades;
    int crossfader;  // where it stands after the procedure (before the fade's own ticks)
  };
  const Row rows[] = {
      {&frmCons::CmdPFade2_MouseDown, "2", 2, 2, true, -1},
      {&frmCons::CmdDub2_MouseDown, "3", 2, 1, false, -1},
      {&frmCons::CMdD2pan_MouseDown, "4", 2, 3, true, 200},
      {&frmCons::CMdD3Pan_MouseDown, "5", 3, 3, true, -200},
      {&frmCons::CmdDub3_MouseDown, "6", 3, 1, false, 1},
      {&frmCons::CmdPFade3_MouseDown, "7", 3, 2, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    auto c = make();
    queueTrack(*c, 1, "a - one");
    queueTrack(*c, 2, "b - two");
    load(*c, 2, 1);
    load(*c, 3, 2);
    prepareRepeat(*c, r.incoming);
    selectOnly(*c, 0);
    c->Fade->setKind(0);
    (c.get()->*r.press)();
    ASSERT_TRUE(c->Picture3->Visible());
    EXPECT_EQ(c->Label21[2]->Caption(), r.code);
    EXPECT_EQ(c->Command35->Caption(), "PLAY IT AGAIN");
    EXPECT_EQ(state(*c, r.incoming), 3);
    bool shownDuringAction = false;
    onWait = [&] { shownDuringAction |= c->Picture3->Visible(); };
    c->Command35->click();
    onWait = nullptr;
    EXPECT_FALSE(shownDuringAction);  // closed before the procedure yields
    EXPECT_EQ(state(*c, r.incoming), 2);
    EXPECT_EQ(c->deckPlayer(r.incoming)->PlayState(), MediaPlayer::mpPlaying);
    EXPECT_EQ(c->Fade->kind(), r.mixKind);
    EXPECT_EQ(c->Fade->running(), r.fades);
    if (r.fades) {
      EXPECT_EQ(c->Fade->direction(), r.incoming == 2 ? 1 : 2);
    }
    EXPECT_EQ(c->SldCrossPan->Value(), r.crossfader);
    EXPECT_FALSE(c->Pic10->Visible());
    EXPECT_FALSE(c->Picture3->Visible());
    EXPECT_FALSE(c->Timer1->Enabled());
    // Given back, unless the repeat began a fade: that keeps them locked until it ends.
    EXPECT_EQ(panelsEnabled(*c), !r.fades);
    EXPECT_EQ(c->CautionTimeouts, 0);
  }
  // An unknown code does nothing but close the panel.
  prepareRepeat(*cons, 2);
  cons->PrepareCaution({CautionRequest::PlayAgain, 9, false, QString(), QString()});
  cons->Picture1[7]->setEnabled(false);
  cons->ShowCautionPanel();
  cons->Command35_Click();
  EXPECT_FALSE(cons->Picture3->Visible());
  EXPECT_TRUE(panelsEnabled(*cons));
  EXPECT_FALSE(cons->Fade->running());
}

// Loads over a live deck (kinds "2", "3") and of the other deck's track (kinds "4", "5").
TEST_F(CautionTest, LoadRequestsLoadTheSelectedRow) {
  struct Row {
    int liveDeck;  // 0: none
    int loadDeck;  // the load button pressed
    int row;       // the selected queue row
    const char *kind, *message, *caption;
  };
  const Row rows[] = {
      {2, 2, 3, "2", "\nDECK 1 IS PLAYING LIVE !", "LOAD NEW TRACK"},
      {3, 3, 3, "3", "\nDECK 2 IS PLAYING LIVE !", "LOAD NEW TRACK"},
      {0, 3, 1, "4", "\nTRACK ALREADY LOADED IN DECK 1 !", "LOAD SAME TRACK"},
      {0, 2, 2, "5", "\nTRACK ALREADY LOADED IN DECK 2 !", "LOAD SAME TRACK"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    auto c = make();
    queueTrack(*c, 1, "a - one");
    queueTrack(*c, 2, "b - two");
    queueTrack(*c, 3, "c - three");
    load(*c, 2, 1);
    load(*c, 3, 2);
    if (r.liveDeck) {
      c->StartDeck(r.liveDeck);
      (r.liveDeck == 2 ? c->SldVolLeft : c->SldVolRight)->setValue(150);
    }
    load(*c, r.loadDeck, r.row);
    ASSERT_TRUE(c->Picture3->Visible());
    EXPECT_EQ(c->Label21[3]->Caption(), r.kind);
    EXPECT_EQ(c->Label21[1]->Caption(), r.message);
    EXPECT_EQ(c->Command35->Caption(), r.caption);
    const PictureBox* panel = c->Picture1[r.loadDeck == 2 ? 7 : 11];
    const QString p = panel->objectName();
    EXPECT_NEAR(c->Picture3->Left(), c->layout.L(p), 15);
    EXPECT_NEAR(c->Picture3->Top(), c->layout.T(p) + c->layout.H(p), 15);
    EXPECT_EQ(c->LblMref[r.loadDeck - 2]->Caption(), QString::number(r.loadDeck - 1));
    c->Command35->click();
    EXPECT_FALSE(c->Picture3->Visible());
    ASSERT_TRUE(loadCame(*c, r.loadDeck)) << "the load never came";
    EXPECT_EQ(c->LblMref[r.loadDeck - 2]->Caption(), QString::number(r.row));
    EXPECT_EQ(state(*c, r.loadDeck), 1);
    EXPECT_EQ(c->deckPlayer(r.loadDeck)->PlayState(), MediaPlayer::mpStopped);
    EXPECT_TRUE(c->isEnabled());
    EXPECT_TRUE(panelsEnabled(*c));
  }
}

// A live deck's stop pressed without the mouse asks beside that deck, even while the other deck's
// panel is open, and the panel is drawn whole on top of the console. Space on the focused stop is
// the talk-over key: it never stops or asks.
TEST_F(CautionTest, AStopPressedWithoutTheMouseAsksBesideItsOwnDeck) {
  struct Path {
    const char* what;
    std::function<void(CommandButton*)> press;
    bool asks;
  };
  const Path paths[] = {
      {"Space", [](CommandButton* b) { QTest::keyClick(b, Qt::Key_Space); }, false},
      {"Select key", [](CommandButton* b) { QTest::keyClick(b, Qt::Key_Select); }, true},
      {"accessibility press",
       [](CommandButton* b) {
         QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
         ASSERT_TRUE(a && a->actionInterface());
         a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
       },
       true},
      {"program's click", [](CommandButton* b) { b->Click(); }, true},
  };
  frmCons& c = *cons;
  c.Show();
  queueTrack(c, 1, "a - one");
  queueTrack(c, 2, "b - two");
  load(c, 2, 1);
  load(c, 3, 2);
  for (const Path& path : paths) {
    for (int deck : {2, 3}) {
      SCOPED_TRACE(std::string(path.what) + (deck == 2 ? ", deck 1" : ", deck 2"));
      const int other = deck == 2 ? 3 : 2;
      for (int d : {2, 3})
        if (state(c, d) != 2) c.StartDeck(d);
      // The other deck's stop asked last, by the mouse; its panel is still open.
      QTest::mouseClick(other == 2 ? c.Command5 : c.Command6, Qt::LeftButton);
      ASSERT_EQ(c.Command35->Caption(), other == 2 ? "STOP DECK 1" : "STOP DECK 2");

      CommandButton* stop = deck == 2 ? c.Command5 : c.Command6;
      stop->setFocus();
      path.press(stop);
      const QString action = deck == 2 ? "STOP DECK 1" : "STOP DECK 2";
      if (!path.asks) {
        // The talk-over ducks the decks and brings them back once the key is up.
        ASSERT_TRUE(waitUntil(
            [&] { return !c.Duck.held() && !c.Duck.moving() && c.Decks.duck() == 0; }, 10000));
        EXPECT_NE(c.Command35->Caption(), action);
        EXPECT_EQ(state(c, deck), 2);
        continue;
      }
      ASSERT_TRUE(waitUntil([&] { return c.Command35->Caption() == action; }, 2000));
      EXPECT_EQ(c.Label21[1]->Caption(),
                deck == 2 ? "\nDECK 1 IS PLAYING LIVE !" : "\nDECK 2 IS PLAYING LIVE !");
      EXPECT_EQ(state(c, deck), 2);  // asked, not stopped
      ASSERT_TRUE(c.Picture3->isVisible());

      // Placed under its own deck's panel, inside the console.
      const QString p = c.Picture1[deck == 2 ? 7 : 11]->objectName();
      EXPECT_NEAR(c.Picture3->Left(), c.layout.L(p), 15);
      EXPECT_NEAR(c.Picture3->Top(), c.layout.T(p) + c.layout.H(p), 15);
      const QRect place = c.Picture3->geometry();
      EXPECT_TRUE(c.rect().contains(place));
      // What the console draws there is the panel itself: nothing covers any part of it.
      const QImage console = c.grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QImage panel = c.Picture3->grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_TRUE(console.copy(place) == panel) << "the panel is covered";

      // Its action stops this deck.
      QTest::mouseClick(c.Command35, Qt::LeftButton);
      EXPECT_EQ(state(c, deck), 3);
      EXPECT_FALSE(c.Picture3->isVisible());
    }
  }
}

TEST_F(CautionTest, StopButtons) {
  struct Row {
    const char* what;
    int deck;
    int startState;  // 0 empty, 1 loaded, 2 playing
    int fader;
    bool fadeRunning;
    bool asks;
    int endState;
  };
  const Row rows[] = {
      {"deck 1 live", 2, 2, 150, false, true, 2},
      {"deck 1 faded down", 2, 2, 1500, false, false, 3},
      {"deck 1 at the limit", 2, 2, 200, false, false, 3},
      {"deck 1 during a fade", 2, 2, 150, true, false, 2},
      {"deck 1 during a fade, quiet", 2, 2, 1500, true, false, 2},
      {"deck 1 loaded", 2, 1, 0, false, false, 3},
      {"deck 1 empty", 2, 0, 0, false, false, 0},
      {"deck 2 live", 3, 2, 199, false, true, 2},
      {"deck 2 faded down", 3, 2, 1500, false, false, 3},
      {"deck 2 during a fade", 3, 2, 150, true, false, 2},
      {"deck 2 empty", 3, 0, 0, false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto c = make();
    events.clear();
    if (r.startState >= 1) {
      queueTrack(*c, 1, "a - one");
      load(*c, r.deck, 1);
    }
    if (r.startState == 2) c->StartDeck(r.deck);
    (r.deck == 2 ? c->SldVolLeft : c->SldVolRight)->setValue(r.fader);
    c->Fade->setRunning(r.fadeRunning);
    events.clear();
    CommandButton* stop = r.deck == 2 ? c->Command5 : c->Command6;
    // A real press and release: the click places the panel under its deck and stops or asks.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(c->Picture3->Visible(), r.asks);
    EXPECT_EQ(state(*c, r.deck), r.endState);
    EXPECT_EQ(events.empty(), r.endState != 3);
    EXPECT_TRUE(panelsEnabled(*c));  // the stop buttons lock no deck panel
    if (r.startState == 2 && r.endState == 3) {
      EXPECT_EQ(c->deckPlayer(r.deck)->PlayState(), MediaPlayer::mpStopped);
    }
    if (!r.asks) continue;
    const QString p = c->Picture1[r.deck == 2 ? 7 : 11]->objectName();
    EXPECT_EQ(c->CautionLeft, c->layout.L(p));
    EXPECT_EQ(c->CautionTop, c->layout.T(p) + c->layout.H(p));
    EXPECT_EQ(c->Label21[1]->Caption(),
              r.deck == 2 ? "\nDECK 1 IS PLAYING LIVE !" : "\nDECK 2 IS PLAYING LIVE !");
    EXPECT_EQ(c->Label21[3]->Caption(), r.deck == 2 ? "2" : "3");
    EXPECT_EQ(c->Command35->Caption(), r.deck == 2 ? "STOP DECK 1" : "STOP DECK 2");
    EXPECT_EQ(c->deckPlayer(r.deck)->PlayState(), MediaPlayer::mpPlaying);
    c->Command35->click();
    EXPECT_FALSE(c->Picture3->Visible());
    EXPECT_EQ(state(*c, r.deck), 3);
    EXPECT_EQ(c->deckPlayer(r.deck)->PlayState(), MediaPlayer::mpStopped);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(13, r.deck));
  }
}

}  // namespace
}  // namespace tarvo::test
