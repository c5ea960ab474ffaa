// The console with its library browser attached as the running program has it: the browser's
// controls in the console's panels, the fills reaching the track list, "Add To Queue" reaching the
// console's queue and a deck loading the queued row.
#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolTip>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/Help.h"
#include "app/ProgramFiles.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/RequestSource.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/Dialog.h"
#include "console_ui/LibraryBrowser.h"
#include "console_ui/TrackPopup.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Image.h"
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

// Stand-ins of the request form and an information form.
class RequestForm : public Form {
 public:
  void Form_Unload(int&) override { ToolFormClosed(*this); }
};
class ArtistForm : public Form {
 public:
  void Form_Unload(int&) override { ToolFormClosed(*this); }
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
    // The forms the tracks panel's buttons and the information icons open.
    registerToolForm<Dialog>("Dialog");
    registerToolForm<RequestForm>("FrmRequest");
    registerToolForm<ArtistForm>("ArtProf");
    gToolFormOpen = false;
    gActiveToolForm = nullptr;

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
    for (Form* f : {loadedToolForm("FrmRequest"), loadedToolForm("ArtProf")})
      if (f) unload(*f);
    flushDeferredDeletes();
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
    setRequestSource(nullptr);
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
      gTrackStyles[id] = QStringLiteral("1,0");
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
    // At the place the console's layout gives it (on the form: under its menu bar).
    if (cons->layout.has(QLatin1String(e.name))) {
      const ConsLayout::Rect r = cons->layout.rect(QLatin1String(e.name));
      EXPECT_EQ(
          all[0]->geometry().translated(0, -menuBarOffset(all[0])),
          QRect(twipsToPixels(r.l), twipsToPixels(r.t), twipsToPixels(r.w), twipsToPixels(r.h)));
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
  // The display tick comes when the test gives it: a tick of its own during the fill (a second
  // on a busy machine) would blink the mark out of step.
  cons->VisualDisplayTimer->setEnabled(false);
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
  cons->VisualDisplayTimer->tick();
  EXPECT_TRUE(browser->Lbn2[2]->isVisible());
  cons->VisualDisplayTimer->tick();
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

// A name too long for its label, picked and loaded as a DJ does: the artist's heading beside
// "ARTISTS" and the deck's title end in "\u2026" instead of being cut mid-letter, the deck keeps
// the song title readable (the artist gives way), and each shows the whole name in its tool tip.
TEST_F(ConsoleBrowserTest, LongNamesAreShortenedWhereLeastIsLostAndShowWholeInTheirToolTips) {
  const QString artist = QStringLiteral("The Extraordinarily Long Named Orchestra");
  const QString name = artist.toLower() + QStringLiteral(" - song title");
  growTrackTable(4);
  gTrackName[4] = name;
  gTrackPath[4] = file("music/" + name + ".wav");
  writeToneWav(gTrackPath[4], 44100);
  gTrackDuration[4] = 1.0;
  gTrackCategories[4] = QStringLiteral("~ALL CATEGORIES,Rock");
  gTrackArtists[4] = QStringLiteral("~ALL ARTISTS,") + artist;
  gTrackAlbums[4] = QStringLiteral("~ALL ALBUMS,Waterloo");
  gTrackStyles[4] = QStringLiteral("1,0");
  gArtistNames.push_back(artist);
  gRefillCategoryList = true;
  cons->Show();
  activate();
  clickItem(browser->Lstcatname, "ROCK");
  clickItem(browser->Lstartname, artist.toUpper());
  ASSERT_EQ(trackRows(), QStringList({"The Extraordinarily Long Named Orchestra - Song Title"}));
  const QRect row = browser->ListView1->visualItemRect(browser->ListView1->topLevelItem(0));
  QTest::mouseClick(browser->ListView1->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseClick(browser->Command31, Qt::LeftButton);  // Add To Queue
  QTest::mouseClick(cons->CmdLoad2, Qt::LeftButton);
  ASSERT_EQ(cons->lbldisplay[0]->Caption(), trackRows()[0]);

  // What a label draws, grabbed from its panel; and what it draws showing `text` unshortened.
  auto drawn = [](Label* l) { return l->parentWidget()->grab(l->geometry()).toImage(); };
  auto drawnAsItStands = [&](Label* l, const QString& text) {
    const QString caption = l->Caption();
    const ElideMode mode = l->Elide();
    l->setElide(ElideMode::None);
    l->setCaption(text);
    const QImage image = drawn(l);
    l->setCaption(caption);
    l->setElide(mode);
    return image;
  };
  auto toolTipOf = [](Label* l) {
    QToolTip::hideText();
    const QPoint at = l->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, l->mapToGlobal(at));
    QApplication::sendEvent(l, &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
  };
  const QString ellipsis(QChar(0x2026));
  struct Expect {
    Label* label;
    QString whole;
    QString ends;  // the end the shortened text keeps
  };
  for (const Expect& e : {Expect{cons->lbldisplay[0], trackRows()[0], ellipsis + " - Song Title"},
                          Expect{browser->Lbn2[1], artist.toUpper(), ellipsis}}) {
    SCOPED_TRACE(e.label->objectName().toStdString());
    const QString shown = e.label->shownText();
    EXPECT_TRUE(shown.endsWith(e.ends)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(e.whole.left(6))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(e.label->font()).horizontalAdvance(shown),
              e.label->contentsRect().width());
    EXPECT_EQ(drawn(e.label), drawnAsItStands(e.label, shown));
    EXPECT_NE(drawn(e.label), drawnAsItStands(e.label, e.whole));
    EXPECT_EQ(toolTipOf(e.label).toStdString(), e.whole.toStdString());
  }
  // A name that fits is drawn whole, with no tool tip of its own.
  clickItem(browser->Lstartname, "QUEEN");
  EXPECT_EQ(browser->Lbn2[1]->shownText().toStdString(), "QUEEN");
  EXPECT_EQ(toolTipOf(browser->Lbn2[1]).toStdString(), "");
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

// Every button the DJ sees says what it is (a caption or a drawn symbol) and takes a click at its
// centre: no frame drawn over a row of buttons (the top-row frame over the decks, the crossfader
// frame) swallows it.
TEST_F(ConsoleBrowserTest, EveryShownButtonHasACaptionAndTakesTheClick) {
  cons->Doresize(19200, 15360, 19080);
  cons->Show();
  int checked = 0;
  for (CommandButton* b : cons->findChildren<CommandButton*>()) {
    if (!b->isVisibleTo(cons.get())) continue;
    const QString name = b->objectName();
    EXPECT_FALSE(b->Caption().trimmed().isEmpty() && b->icon().isNull()) << name.toStdString();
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

// ---- The track list's popup and the launchers of the browser panels ----

class TrackPopupTest : public ConsoleBrowserTest {
 protected:
  void SetUp() override {
    ConsoleBrowserTest::SetUp();
    cons->Show();
    activate();
    popup = trackPopupOf(*cons);
    ASSERT_NE(popup, nullptr);
    clickItem(browser->Lstcatname, "ROCK");
  }
  ListItem* row(const QString& text) {
    auto rows = browser->ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i)
      if (rows.Item(i)->Text() == text) return rows.Item(i);
    ADD_FAILURE() << "no row " << text.toStdString();
    return nullptr;
  }
  // A press and release of the button on the row, as the DJ makes them.
  void mouseOn(ListItem* r, Qt::MouseButton button) {
    const QRect place = browser->ListView1->visualItemRect(r);
    QTest::mouseClick(browser->ListView1->viewport(), button, {}, place.center());
  }
  QStringList genres() {
    QStringList out;
    for (int i = 0; i < popup->List1->ListCount(); ++i) out << popup->List1->List(i);
    return out;
  }
  TrackPopup* popup = nullptr;
};

TEST_F(TrackPopupTest, RightReleaseShowsTheTracksTitleGenresAndStyles) {
  gTrackCategories[1] = QStringLiteral("~ALL CATEGORIES,Rock,~Party,Anthems");
  gTrackStyles[1] = QStringLiteral("2,0");
  mouseOn(row("Queen - We Will Rock You"), Qt::RightButton);
  ASSERT_TRUE(cons->Picture9->isVisible());
  EXPECT_EQ(popup->Label25[0]->Caption(), " We Will Rock You");  // with the blank after "-"
  EXPECT_EQ(genres(), (QStringList{"Rock", "Anthems"}));
  EXPECT_EQ(popup->Label25[1]->Caption(), "Starts: Strong");  // any number but 0
  EXPECT_EQ(popup->Label25[2]->Caption(), "Ends: Soft");
  // Drawn dark grey with light orange text.
  const QImage drawn = cons->Picture9->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(2, 2), QColor(64, 64, 64));
  EXPECT_EQ(popup->Label25[0]->palette().color(QPalette::WindowText), QColor(255, 192, 128));
  // The next press on the list closes it; a left release never opens it.
  mouseOn(row("The Who - My Generation"), Qt::LeftButton);
  EXPECT_FALSE(cons->Picture9->isVisible());
  EXPECT_EQ(popup->List1->ListCount(), 0);
}

TEST_F(TrackPopupTest, RowsWithoutAHyphenOrWithHiddenGenresOnly) {
  gTrackCategories[3] = QStringLiteral("~ALL CATEGORIES,~Hidden");
  ListItem* r = row("The Who - My Generation");
  r->setText("My Generation");
  mouseOn(r, Qt::RightButton);
  EXPECT_EQ(popup->Label25[0]->Caption(), "My Generation");
  EXPECT_TRUE(genres().isEmpty());
  // An empty list shows nothing.
  browser->ListView1->ListItems().Clear();
  popup->closePopup();
  popup->ListView1_MouseUp(vbRightButton);
  EXPECT_FALSE(cons->Picture9->isVisible());
}

TEST_F(TrackPopupTest, BadTrackDataGivesAMessageAndReadsNothingBeyond) {
  struct Case {
    const char* styles;
    int id;
    const char* message;
  };
  for (const Case& c : {Case{"1", 1, "Subscript out of range"}, Case{"1,x", 1, "Type mismatch"},
                        Case{"1,0", 99, "Subscript out of range"}}) {
    SCOPED_TRACE(c.styles);
    gTrackStyles[1] = QString::fromLatin1(c.styles);
    ListItem* r = row("Queen - We Will Rock You");
    r->setData(0, Qt::UserRole + 1, c.id);
    dialogs.answerMsgBox(vbOK, QString::fromLatin1(c.message));
    mouseOn(r, Qt::RightButton);
    EXPECT_FALSE(cons->Picture9->isVisible());
    r->setData(0, Qt::UserRole + 1, 1);
  }
}

TEST_F(TrackPopupTest, DoubleClickOnAGenreSelectsItInTheBrowser) {
  gTrackCategories[1] = QStringLiteral("~ALL CATEGORIES,pop,Unknown");
  mouseOn(row("Queen - We Will Rock You"), Qt::RightButton);
  ASSERT_EQ(genres(), (QStringList{"pop", "Unknown"}));
  popup->List1->setListIndex(1);  // a genre the category list does not hold: nothing
  popup->List1_DblClick();
  EXPECT_TRUE(cons->Picture9->isVisible());
  EXPECT_EQ(browser->Lbn1[1]->Caption(), "ROCK");
  popup->List1->setListIndex(0);
  popup->List1_DblClick();  // found whatever its case
  EXPECT_FALSE(cons->Picture9->isVisible());
  EXPECT_EQ(browser->Lbn1[1]->Caption(), "POP");
  // POP joins the selected ROCK: the tracks of both are listed.
  QStringList rows = trackRows();
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Abba - Waterloo", "Queen - We Will Rock You"}));
}

TEST_F(TrackPopupTest, ClickingARowPicksItsArtist) {
  browser->Command20_Click();  // every artist listed
  ASSERT_EQ(items(browser->Lstartname), (QStringList{"ABBA", "QUEEN", "THE WHO"}));
  mouseOn(row("The Who - My Generation"), Qt::LeftButton);
  EXPECT_EQ(browser->Lstartname->selectedIndex(), 2);
  // An artist the list does not hold changes nothing.
  row("Queen - We Will Rock You")->setText("Nobody - We Will Rock You");
  mouseOn(row("Nobody - We Will Rock You"), Qt::LeftButton);
  EXPECT_EQ(browser->Lstartname->selectedIndex(), 2);
}

TEST_F(TrackPopupTest, InformationIconsAndTheRequestButton) {
  // "Add As Request" hands over one row of the track list.
  auto* request = cons->findChild<CommandButton*>("Command9");
  auto rows = browser->ListView1->ListItems();
  ASSERT_EQ(rows.Count(), 2);
  rows.Item(1)->setSelected(true);
  rows.Item(2)->setSelected(true);
  request->click();
  EXPECT_EQ(request->toolTip(), "Single Tracks Only !");
  EXPECT_EQ(loadedToolForm("FrmRequest"), nullptr);
  rows.Item(1)->setSelected(false);
  gRequestFromConsole = false;
  request->click();
  EXPECT_EQ(request->toolTip(), "Opens The Request Dialog !");
  EXPECT_TRUE(gRequestFromConsole);
  EXPECT_EQ(gActiveToolForm.data(), loadedToolForm("FrmRequest"));
  ASSERT_NE(requestSource(), nullptr);
  const std::optional<RequestedTrack> chosen = requestSource()->requestedTrack();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->text, rows.Item(2)->Text());
  EXPECT_EQ(gTrackName[chosen->trackId].toLower(), chosen->text.toLower());

  // The information icons open their form for the list's current item.
  auto* artists = cons->findChild<Image*>("Image3");
  auto* genres = cons->findChild<Image*>("Image2");
  ASSERT_TRUE(artists && genres);
  EXPECT_TRUE(artists->isEnabled());
  EXPECT_FALSE(genres->isEnabled());  // the genre form is not in this build
  EXPECT_EQ(genres->toolTip(), kNotAvailableTip);
  gInfoRequest.clear();
  browser->Lstartname->setListIndex(-1);  // nothing selected: nothing opens
  QTest::mouseClick(artists, Qt::LeftButton);
  EXPECT_TRUE(gInfoRequest.isEmpty());
  clickItem(browser->Lstartname, "THE WHO");
  QTest::mouseClick(artists, Qt::LeftButton);
  EXPECT_EQ(gInfoRequest, "CTHE WHO");
  ASSERT_NE(loadedToolForm("ArtProf"), nullptr);
  EXPECT_EQ(gActiveToolForm.data(), loadedToolForm("ArtProf"));
  // The same form again is refused, though the name is handed over already.
  browser->Lstartname->setListIndex(0);
  QTest::mouseClick(artists, Qt::LeftButton);
  EXPECT_EQ(gInfoRequest, "CQUEEN");
  EXPECT_EQ(gActiveToolForm.data(), loadedToolForm("ArtProf"));
}

// The artist icon opens the profile for the artist drawn selected. A second click on the chosen
// artist takes the choice back: the row is then drawn and reported unselected, and the icon opens
// nothing (before, the release of that click selected the row again behind the choice taken
// back, with no current row, and the icon opened an empty profile with a box about the name).
TEST_F(TrackPopupTest, TheArtistIconOpensTheProfileOfTheArtistDrawnSelected) {
  browser->Command20_Click();  // every artist listed
  BrowserList* artists = browser->Lstartname;
  auto* icon = cons->findChild<Image*>("Image3");
  ASSERT_TRUE(icon && icon->isEnabled());
  const QRect queen = artists->visualItemRect(artists->findItems("QUEEN", Qt::MatchExactly)[0]);
  const QRect abba = artists->visualItemRect(artists->findItems("ABBA", Qt::MatchExactly)[0]);
  // Whether the row is painted as a selection, as the DJ sees it: its ground is not that of the
  // row of an artist never chosen.
  const auto drawnSelected = [&] {
    const QImage drawn = artists->viewport()->grab().toImage();
    return drawn.pixelColor(queen.left() + 1, queen.top() + 1) !=
           drawn.pixelColor(abba.left() + 1, abba.top() + 1);
  };
  const auto closeProfile = [&] {
    if (Form* f = loadedToolForm("ArtProf")) unload(*f);
    flushDeferredDeletes();
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    clickItem(artists, "QUEEN");
    ASSERT_EQ(artists->selectedIndex(), 1);
    EXPECT_TRUE(drawnSelected());
    gInfoRequest.clear();
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(gInfoRequest, "CQUEEN");
    EXPECT_NE(loadedToolForm("ArtProf"), nullptr);
    closeProfile();

    clickItem(artists, "QUEEN");  // the chosen artist again: the choice is taken back
    EXPECT_EQ(browser->Lbn2[1]->Caption(), "");
    EXPECT_EQ(artists->ListIndex(), -1);
    EXPECT_EQ(artists->SelCount(), 0);
    EXPECT_FALSE(artists->item(1)->isSelected());
    EXPECT_FALSE(drawnSelected());
    gInfoRequest.clear();
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_TRUE(gInfoRequest.isEmpty());
    EXPECT_EQ(loadedToolForm("ArtProf"), nullptr);
    closeProfile();
  }
}

// ---- The screen lock over the help window and the track popup ----

class LockedWindowsTest : public TrackPopupTest {
 protected:
  void SetUp() override {
    TrackPopupTest::SetUp();
    gHelpFile = file("tarvo2007.hlp");
    ASSERT_TRUE(WriteHelpFile(gHelpFile));
    for (int id : {1, 3}) gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,Rock,pop");
  }
  void TearDown() override {
    if (cons->screenLocked()) {
      dialogs.answerInput(cons->ScreenLockCode);
      clickMenu(cons->Lockscr);
    }
    if (HelpWindow()) HelpWindow()->close();
    gHelpFile.clear();
    TrackPopupTest::TearDown();
  }
  void clickMenu(QAction* item) {
    auto* bar = cons->findChild<QMenuBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
  }
  // The first link of the help page shown, clicked.
  void clickFirstLink(QTextBrowser* help) {
    for (QTextBlock b = help->document()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor()) {
          QTextCursor at(help->document());
          at.setPosition(it.fragment().position() + 1);
          QTest::mouseClick(help->viewport(), Qt::LeftButton, {}, help->cursorRect(at).center());
          return;
        }
    ADD_FAILURE() << "no link on the page";
  }
  void doubleClickGenre(const QString& genre) {
    const QList<QListWidgetItem*> found = popup->List1->findItems(genre, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << genre.toStdString();
    const QPoint at = popup->List1->visualItemRect(found[0]).center();
    // Press, release, then the second press the window system reports as a double click.
    QTest::mouseClick(popup->List1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(popup->List1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(popup->List1->viewport(), Qt::LeftButton, {}, at);
  }
};

TEST_F(LockedWindowsTest, HelpAndTrackPopupTakeNoInputWhileLocked) {
  // The help opened from its menu, on its contents; the popup of a row.
  clickMenu(cons->mnuHelp);
  auto* helpMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(helpMenu, nullptr);
  QTest::mouseClick(helpMenu, Qt::LeftButton, {},
                    helpMenu->actionGeometry(cons->mnuHtoppic).center());
  QPointer<QTextBrowser> help = HelpWindow();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isVisible());
  ASSERT_TRUE(HelpWindowPage().contains("contents"));
  mouseOn(row("Queen - We Will Rock You"), Qt::RightButton);
  ASSERT_TRUE(cons->Picture9->isVisible());
  ASSERT_EQ(genres(), (QStringList{"Rock", "pop"}));

  dialogs.answerInput("booth");
  clickMenu(cons->Lockscr);
  ASSERT_TRUE(cons->screenLocked());
  EXPECT_FALSE(help->isVisible());
  // Clicks and keys on them change nothing: no page, no closing, no genre jump; a press on the
  // track list does not close the popup, a right release there does not fill it anew.
  clickFirstLink(help);
  QTest::keyClick(help, Qt::Key_Escape);
  flushDeferredDeletes();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(HelpWindowPage().contains("contents"));
  doubleClickGenre("pop");
  QTest::keyClick(popup->List1, Qt::Key_Down);
  EXPECT_EQ(browser->Lbn1[1]->Caption(), "ROCK");
  gTrackStyles[1] = QStringLiteral("0,0");  // what a new fill would show
  mouseOn(row("The Who - My Generation"), Qt::LeftButton);
  EXPECT_TRUE(cons->Picture9->isVisible());
  mouseOn(row("The Who - My Generation"), Qt::RightButton);
  EXPECT_EQ(popup->Label25[1]->Caption(), "Starts: Strong");
  EXPECT_EQ(genres(), (QStringList{"Rock", "pop"}));

  // Unlocked, both are back and work.
  dialogs.answerInput("booth");
  clickMenu(cons->Lockscr);
  ASSERT_FALSE(cons->screenLocked());
  EXPECT_TRUE(help->isVisible());
  clickFirstLink(help);
  EXPECT_FALSE(HelpWindowPage().contains("contents"));
  mouseOn(row("The Who - My Generation"), Qt::LeftButton);
  EXPECT_FALSE(cons->Picture9->isVisible());
  mouseOn(row("The Who - My Generation"), Qt::RightButton);
  EXPECT_TRUE(cons->Picture9->isVisible());
  EXPECT_EQ(popup->Label25[0]->Caption(), " My Generation");
  doubleClickGenre("pop");
  EXPECT_FALSE(cons->Picture9->isVisible());
  EXPECT_EQ(browser->Lbn1[1]->Caption(), "POP");
}

TEST_F(ConsoleBrowserTest, SearchOpensTheTrackSearchWritingIntoThisQueue) {
  activate();
  cons->Command34_Click();
  ASSERT_TRUE(isLoaded<Dialog>());
  Dialog& search = form<Dialog>();
  EXPECT_TRUE(search.isVisible());
  EXPECT_EQ(gActiveToolForm.data(), &search);
  search.playQueue = cons->Queue.get();
  search.Text1->setText("waterloo");
  search.OKButton_Click();
  search.ListView1->ListItems().Item(1)->setSelected(true);
  search.CmdAdd_Click();
  ASSERT_EQ(cons->Queue->count(), 1);
  EXPECT_EQ(cons->Queue->entry(1).text, "Abba - Waterloo");
  EXPECT_EQ(cons->Queue->entry(1).trackId, 2);
  search.Command2_Click();
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_TRUE(cons->isEnabled());
}

}  // namespace
}  // namespace tarvo::test
