// Each window the console opens, closed by the window manager (its close box, Alt+F4) while a
// deck is on air (the Session List opens only with the decks stopped): as it opens, once it is
// up, and twice in a row (the second close coming while the first is handled). Afterwards the
// console answers at once: PRESS TO SPEAK held with the mouse, and Space held on the keyboard,
// take the decks down until they are let go.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>
#include <functional>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/Aboutzel.h"
#include "app/Help.h"
#include "app/StartupForms.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ConsoleByHand.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "library/Playedit.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/fso/TextFile.h"
#include "support/ScriptedDialogs.h"
#include "support/ToolProbes.h"
#include "support/WindowSystem.h"
#include "support/XKeys.h"

namespace tarvo::test {
namespace {

class WindowManagerClosesTest : public ConsoleByHandTest {
 protected:
  void SetUp() override {
    ConsoleByHandTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gCpuMHz = 2000;
    gDmanAccess = true;
    savedPaths_ = gPaths;
    for (const char* folder : {"config", "docs", "music", "info"}) QDir().mkpath(file(folder));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", file("docs").toUtf8());
    gPaths[3] = file("music");
    gPaths[4] = file("info");
    // One track in the library and the queue, with its information file.
    clearLibraryTables();
    gCategoryNames = {"", "~ALL CATEGORIES"};
    gArtistNames = {"", "~ALL ARTISTS"};
    gAlbumNames = {"", "~ALL ALBUMS"};
    growTrackTable(1);
    gTrackName[1] = "abba - waterloo";
    gTrackPath[1] = file("music/abba - waterloo.wav");
    writeToneWav(gTrackPath[1], 4410);
    gTrackDuration[1] = 200;
    gTrackCategories[1] = "~ALL CATEGORIES";
    gTrackArtists[1] = "~ALL ARTISTS";
    gTrackAlbums[1] = "~ALL ALBUMS";
    WriteLines(gPaths[4] + "/abba - waterloo.tvf",
               {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977-Oct", "120", "3", "0,1,1",
                "3,3", "25,25", "1", "0", "?", "200", "a comment"});
    // The help the program carries.
    savedHelp_ = gHelpFile;
    gHelpFile = file("help.html");
    QFile help(gHelpFile);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write(BuiltInHelp());
    help.close();

    registerToolForm<Aboutzel>(QStringLiteral("Aboutzel"));
    registerToolForm<Session>(QStringLiteral("Session"));
    registerToolForm<Playedit>(QStringLiteral("Playedit"));
    resetToolForms();
    gReturnToConsoleHook = [this] {
      if (cons) cons->HandBack();
    };

    showConsole(&browserLink);
    cons->SldAfade->setValue(1000);
    cons->SldAfSpd->setValue(1);
    ASSERT_TRUE(cons->Queue->appendRow(QueueEntry::forTrack(1, gTrackName[1], "")));
    onAir();
  }
  void TearDown() override {
    if (QTextBrowser* help = HelpWindow()) delete help;
    gReturnToConsoleHook = nullptr;
    unloadToolForms(registeredToolFormNames());
    resetToolForms();
    unregisterToolForms();
    flushDeferredDeletes();
    cons.reset();
    gHelpFile = savedHelp_;
    gPaths = savedPaths_;
    clearLibraryTables();
    ConsoleByHandTest::TearDown();
  }

  // Deck 2 on air alone, deck 1 loaded.
  void onAir() {
    for (int deck : {2, 3}) {
      const QString path = file(QStringLiteral("tone%1.wav").arg(deck));
      if (!QFile::exists(path)) writeToneWav(path, 60 * 44100, 2, 44100, 220.0 * deck, 0.4);
      cons->deckPlayer(deck)->setFileName(path);
      cons->Decks.setStatus(deck, dsLoaded);
      cons->Decks.setTrackId(deck, 10 + deck);
      cons->Decks.setDuration(deck, 60.0);
    }
    frmCons::setClamped(cons->SldCrossPan, 200);
    cons->StartDeck(3);
  }
  // A menu item of the console's menu bar chosen with the mouse.
  void choose(QAction* menu, QAction* item) {
    QMenuBar* bar = cons->MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu).center());
    QMenu* popup = menu->menu();
    ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 5000));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
  }

  // The console answers: PRESS TO SPEAK held with the mouse, and Space held on the keyboard,
  // take the decks down until they are let go.
  void expectTheConsoleAnswers() {
    ASSERT_TRUE(cons->isEnabled());
    ASSERT_TRUE(giveKeyboard(cons.get()));
    QTest::mousePress(talk, Qt::LeftButton);
    EXPECT_TRUE(cons->Duck.held()) << "PRESS TO SPEAK did nothing";
    QTest::mouseRelease(talk, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000));
    HandOnKeys keys;
    keys.press(cons.get(), Qt::Key_Space);
    EXPECT_TRUE(cons->Duck.held()) << "Space did nothing";
    keys.release(cons.get(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000));
  }

  ScriptedDialogs dialogs;  // nothing may ask anything
  LibraryBrowserLink browserLink;
  decltype(gPaths) savedPaths_;
  QString savedHelp_;
};

TEST_F(WindowManagerClosesTest, TheConsoleAnswersAtOnceAfterward) {
  struct Window {
    const char* what;
    std::function<void()> open;
    std::function<QWidget*()> shown;
  };
  const Window windows[] = {
      {"the help", [this] { choose(cons->mnuHelp, cons->mnuHtoppic); },
       [] { return static_cast<QWidget*>(HelpWindow()); }},
      {"About", [this] { choose(cons->mnuHelp, cons->mnuAbout); },
       [] { return static_cast<QWidget*>(loadedToolForm(QStringLiteral("Aboutzel"))); }},
      // The Session List opens only while no deck plays.
      {"the Session List",
       [this] {
         cons->deckPlayer(3)->Stop();
         QTest::mouseClick(cons->Command15, Qt::LeftButton);
       },
       [] { return static_cast<QWidget*>(loadedToolForm(QStringLiteral("Session"))); }},
      {"the queue's editor",
       [this] {
         cons->Queue->ListView2().setSelectedItem(cons->Queue->row(1));
         QTest::mouseClick(cons->CmdClEdit, Qt::LeftButton);
         // It opens once the row's files have been looked at, beside the event loop.
         EXPECT_TRUE(QTest::qWaitFor(
             [] {
               Form* editor = loadedToolForm(QStringLiteral("Playedit"));
               return editor && editor->isVisible();
             },
             10000));
       },
       [] { return static_cast<QWidget*>(loadedToolForm(QStringLiteral("Playedit"))); }},
  };
  enum Moment { AsItOpens, OnceUp, Twice };
  const std::pair<Moment, const char*> moments[] = {
      {AsItOpens, "as it opens"}, {OnceUp, "once it is up"}, {Twice, "twice in a row"}};
  for (const Window& w : windows) {
    for (const auto& [moment, when] : moments) {
      SCOPED_TRACE(w.what);
      SCOPED_TRACE(when);
      if (cons->deckPlayer(3)->PlayState() != MediaPlayer::mpPlaying) onAir();
      w.open();
      QPointer<QWidget> window = w.shown();
      ASSERT_TRUE(window) << "it did not open";
      switch (moment) {
        case AsItOpens:
          closeByWindowManager(window);
          break;
        case OnceUp:
          ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
          closeByWindowManager(window);
          break;
        case Twice:
          // As the window system hands them over, each once the event loop gets there.
          for (int i = 0; i < 2; ++i)
            QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
          break;
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000))
          << "the window stayed";
      expectTheConsoleAnswers();
      flushDeferredDeletes();
    }
  }
}

}  // namespace
}  // namespace tarvo::test
