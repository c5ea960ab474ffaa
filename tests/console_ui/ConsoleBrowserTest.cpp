// The console with its library browser attached as the running program has it: the browser's
// controls in the console's panels, the fills reaching the track list, "Add To Queue" reaching the
// console's queue and a deck loading the queued row.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/LibraryBrowser.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/Twips.h"
#include "platform/fso/TextFile.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

struct Track {
  const char* name;
  const char* category;
  const char* artist;
  const char* album;
};

// Two rock tracks by two artists and one pop track; the categories table also holds a head name.
const Track kTracks[] = {
    {"queen - we will rock you", "Rock", "Queen", "News Of The World"},
    {"abba - waterloo", "Pop", "Abba", "Waterloo"},
    {"the who - my generation", "Rock", "The Who", "My Generation"},
};

class ConsoleBrowserTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gScreenWidth = gScreenHeight = QString();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    QDir().mkpath(file("info"));
    QDir().mkpath(file("music"));
    gPaths[4] = file("info");
    makeLibrary();
    LibraryBrowser::setYieldIntervalMs(0);

    ConsoleServices services;
    services.extensions = &browserLink;
    services.sessionEvents = &events;
    services.windows = &windows;
    cons.reset(new frmCons(services));
    loadForm(*cons);
    browser = libraryBrowserOf(*cons);
    ASSERT_NE(browser, nullptr);
  }
  void TearDown() override {
    cons.reset();
    LibraryBrowser::setYieldIntervalMs(10);
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  void makeLibrary() {
    clearLibraryTables();
    gCategoryNames = {"", "~ALL CATEGORIES", "Pop", "Rock"};
    gArtistNames = {"", "~ALL ARTISTS", "Abba", "Queen", "The Who"};
    gAlbumNames = {"", "~ALL ALBUMS", "My Generation", "News Of The World", "Waterloo"};
    int id = 0;
    for (const Track& t : kTracks) {
      growTrackTable(++id);
      const QString name = QString::fromUtf8(t.name);
      const QString path = file("music/" + name + ".wav");
      writeToneWav(path, 44100);
      gTrackName[id] = name;
      gTrackPath[id] = path;
      gTrackDuration[id] = 1.0;
      gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,%1").arg(t.category);
      gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,%1").arg(t.artist);
      gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,%1").arg(t.album);
      gTrackDate[id] = QStringLiteral("1977-Oct");
      gTrackBpm[id] = QStringLiteral("81");
      gTrackHiPos[id] = QStringLiteral("3");
      WriteLines(file("info/" + name + ".tvf"),
                 {gTrackCategories[id], gTrackArtists[id], gTrackAlbums[id], "1977-Oct", "81", "3",
                  "1,2,2", "10,4", "25,25", "1", "0", "", "1", "a comment"});
    }
    gRefillCategoryList = true;
  }

  // An enabled activation with the library already loaded, as after the loader hands back.
  void activate() {
    gLibraryChanged = false;
    cons->setEnabled(true);
    cons->Form_Activate();
  }

  // A press on the list item with this text, as the DJ makes it.
  void clickItem(BrowserList* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    const QRect r = list->visualItemRect(found[0]);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }

  QStringList items(BrowserList* list) {
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i) out << list->List(i);
    return out;
  }
  QStringList trackRows() {
    QStringList out;
    auto rows = browser->ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i) out << rows.Item(i)->Text();
    return out;
  }

  // Any message box of the console or the browser fails the test with its text.
  ScriptedDialogs dialogs;
  // The services the console is built with: the library browser, and session events and windows
  // that only count.
  struct Events : SessionEvents {
    void log(const SessionEvent&) override { ++count; }
    int count = 0;
  } events;
  struct Windows : ConsoleWindows {
    void showLibraryLoader(frmCons&) override { ++loaders; }
    void showExitBackup(frmCons&) override {}
    int loaders = 0;
  } windows;
  LibraryBrowserLink browserLink;
  const int& loaderShown = windows.loaders;
  std::unique_ptr<frmCons> cons;
  LibraryBrowser* browser = nullptr;
};

TEST_F(ConsoleBrowserTest, BrowserControlsLiveInTheConsolePanelsOncePerName) {
  cons->Show();
  EXPECT_TRUE(cons->isVisible());
  struct Expect {
    const char* name;
    int panel;  // 0: the form
  };
  const Expect table[] = {
      {"Lstcatname", 15}, {"Lbn1(0)", 15},   {"Lbn1(1)", 15},   {"Combo1(0)", 15},
      {"Lstartname", 16}, {"Lbn2(2)", 16},   {"Combo1(1)", 16}, {"Command20", 16},
      {"Lstalbname", 13}, {"Lbn3(2)", 13},   {"Combo1(2)", 13}, {"Command25", 13},
      {"ListView1", 14},  {"Command30", 14}, {"Command31", 14}, {"Label13", 14},
      {"Label7", 14},     {"Picture2", 0},   {"Command33", -1},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    const QList<QWidget*> all = cons->findChildren<QWidget*>(QLatin1String(e.name));
    ASSERT_EQ(all.size(), 1);
    if (e.panel > 0) {
      EXPECT_EQ(all[0]->parentWidget(), cons->Picture1[e.panel]);
    } else if (e.panel == 0) {
      EXPECT_EQ(all[0]->parentWidget(), cons.get());
    }
    // At the place the console's layout gives it.
    if (cons->layout.has(QLatin1String(e.name))) {
      const ConsLayout::Rect r = cons->layout.rect(QLatin1String(e.name));
      EXPECT_EQ(all[0]->geometry(), QRect(twipsToPixels(r.l), twipsToPixels(r.t),
                                          twipsToPixels(r.w), twipsToPixels(r.h)));
    }
  }
  EXPECT_EQ(cons->findChild<QWidget*>("Lstcatname"), browser->Lstcatname);
  EXPECT_EQ(cons->findChild<QWidget*>("ListView1"), browser->ListView1);
  EXPECT_EQ(browser->Command33->parentWidget(), browser->Picture2);
  // The console's own handles name the browser's controls; the pickers are filled once.
  EXPECT_EQ(cons->Picture2, browser->Picture2);
  ASSERT_EQ(cons->Combo1.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cons->Combo1[i], browser->Combo1[i]);
    EXPECT_EQ(browser->Combo1[i]->ListCount(), 36);
    EXPECT_EQ(browser->Combo1[i]->Text(), "A");
  }
  EXPECT_TRUE(browser->Lstcatname->isVisible());
  EXPECT_TRUE(browser->ListView1->isVisible());
  EXPECT_FALSE(browser->Picture2->isVisible());
  EXPECT_FALSE(browser->Lbn2[2]->isVisible());
  // A second attach changes nothing.
  EXPECT_EQ(&attachLibraryBrowser(*cons), browser);
  EXPECT_EQ(cons->findChildren<LibraryBrowser*>().size(), 1);
}

TEST_F(ConsoleBrowserTest, ActivationFillsCategoriesOnlyAfterTheLibraryIsLoaded) {
  // The load leaves a library load pending: the first activation runs the loader, not SetDir.
  cons->Form_Activate();
  EXPECT_EQ(loaderShown, 1);
  EXPECT_EQ(browser->Lstcatname->ListCount(), 0);
  activate();
  EXPECT_EQ(items(browser->Lstcatname), QStringList({"POP", "ROCK"}));
  EXPECT_FALSE(gRefillCategoryList);
  // A later activation with nothing new keeps the lists and their choices.
  browser->Lstcatname->setListIndex(1);
  activate();
  EXPECT_EQ(browser->Lstcatname->selectedIndex(), 1);
}

TEST_F(ConsoleBrowserTest, CategoryClickFillsArtistsAndTracksAndTheTickBlinksTheMark) {
  cons->Show();
  activate();
  cons->Picture9->show();  // an open track popup closes on a list click
  clickItem(browser->Lstcatname, "ROCK");
  EXPECT_EQ(browser->Lbn1[1]->Caption(), "ROCK");
  EXPECT_EQ(items(browser->Lstartname), QStringList({"QUEEN", "THE WHO"}));
  EXPECT_EQ(trackRows(), QStringList({"Queen - We Will Rock You", "The Who - My Generation"}));
  EXPECT_EQ(browser->Label7->Caption(), "2");
  EXPECT_FALSE(cons->Picture9->isVisible());
  // The fill ended: busy panel gone, the console's request and search buttons enabled again.
  EXPECT_FALSE(browser->Picture2->isVisible());
  for (const char* n : {"Command9", "Command34"})
    EXPECT_TRUE(cons->findChild<QWidget*>(QLatin1String(n))->isEnabled()) << n;
  ASSERT_EQ(browser->busyControls.size(), 2u);

  // The console's display tick blinks the artists' filtered mark.
  cons->VisualDisplayTimer_Timer();
  EXPECT_TRUE(browser->Lbn2[2]->isVisible());
  cons->VisualDisplayTimer_Timer();
  EXPECT_FALSE(browser->Lbn2[2]->isVisible());

  // An artist narrows the tracks.
  clickItem(browser->Lstartname, "THE WHO");
  EXPECT_EQ(trackRows(), QStringList({"The Who - My Generation"}));
  EXPECT_EQ(items(browser->Lstalbname), QStringList({"MY GENERATION"}));
}

TEST_F(ConsoleBrowserTest, AddToQueueThenDeckOneLoadsTheRow) {
  cons->Show();
  activate();
  clickItem(browser->Lstcatname, "POP");
  ASSERT_EQ(trackRows(), QStringList({"Abba - Waterloo"}));
  browser->ListView1->ListItems().Item(1)->setSelected(true);
  QTest::mouseClick(browser->Command31, Qt::LeftButton);
  ASSERT_EQ(cons->ListView2->ListItems().Count(), 1);
  ListItem* queued = cons->ListView2->ListItems().Item(1);
  EXPECT_EQ(queued->Text(), "Abba - Waterloo");
  EXPECT_TRUE(queued->Selected());
  EXPECT_EQ(cons->Queue->count(), 1);

  QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "1");  // deck 1 loaded
  EXPECT_EQ(cons->lbldisplay[0]->Caption(), "Abba - Waterloo");
  EXPECT_EQ(cons->LblMref[0]->Caption(), "2");
  EXPECT_EQ(cons->MediaPlayer2->FileName(), gTrackPath[2]);
}

TEST_F(ConsoleBrowserTest, PanelLayoutKeepsSummaryWidthAndTrackColumn) {
  cons->Doresize(19200, 15360, 19080);
  ASSERT_GT(cons->layout.SelectionCaptionChars, 0);
  EXPECT_EQ(browser->summaryWidth(), cons->layout.SelectionCaptionChars);
  EXPECT_NEAR(browser->ListView1->ColumnHeaders().Item(1).Width(),
              cons->layout.ListView1TrackColumn, kTwipsPerPixel);
  EXPECT_EQ(browser->ListView1->geometry().width(),
            twipsToPixels(cons->layout.W(QStringLiteral("ListView1"))));
}

// Every button the DJ sees says what it is and takes a click at its centre: no frame drawn
// over a row of buttons (the top-row frame over the decks, the crossfader frame) swallows it.
TEST_F(ConsoleBrowserTest, EveryShownButtonHasACaptionAndTakesTheClick) {
  cons->Doresize(19200, 15360, 19080);
  cons->Show();
  int checked = 0;
  for (CommandButton* b : cons->findChildren<CommandButton*>()) {
    if (!b->isVisibleTo(cons.get())) continue;
    const QString name = b->objectName();
    EXPECT_FALSE(b->Caption().trimmed().isEmpty()) << name.toStdString();
    const QWidget* hit = cons->childAt(b->mapTo(cons.get(), b->rect().center()));
    EXPECT_TRUE(hit == b || b->isAncestorOf(hit))
        << name.toStdString() << " is covered by "
        << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    ++checked;
  }
  EXPECT_GT(checked, 0);

  // Clicks through the window, as the DJ makes them: queue a track, load deck 1 and start it.
  auto click = [this](QWidget* w) {
    ASSERT_NE(cons->windowHandle(), nullptr);
    QTest::mouseClick(cons->windowHandle(), Qt::LeftButton, {},
                      w->mapTo(cons.get(), w->rect().center()));
  };
  activate();
  clickItem(browser->Lstcatname, "POP");
  browser->ListView1->ListItems().Item(1)->setSelected(true);
  click(browser->Command31);
  ASSERT_EQ(cons->ListView2->ListItems().Count(), 1);
  click(cons->CmdLoad2);
  ASSERT_EQ(cons->LblDeckStat[1]->Caption(), "1");
  click(cons->CmdMan2);
  EXPECT_EQ(cons->LblDeckStat[1]->Caption(), "2");
}

}  // namespace
}  // namespace tarvo::test
