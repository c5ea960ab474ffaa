// The information forms and the Info Centre opened from the console while a deck is on air and
// the disk holds the read of the notes (as a disk that spins up, or a network share, holds it for
// seconds): the window says it reads and takes nothing to save, the console answers meanwhile
// (PRESS TO SPEAK held and let go with the mouse takes the decks down and up again), and the
// window fills once the read comes.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "DataManagerHome.h"
#include "HeldRead.h"
#include "app/StartupForms.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "console/ConsoleByHand.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/LibraryBrowser.h"
#include "datamanager/ArtProf.h"
#include "datamanager/InfoCentre.h"
#include "platform/audio/AudioEngine.h"
#include "platform/forms/Image.h"
#include "platform/settings/App.h"
#include "support/ToolProbes.h"

namespace tarvo::test {
namespace {

const QString kReading = QStringLiteral("Reading from the disk, please wait...");

class InfoBesideTheConsoleTest : public DataManagerHome {
 protected:
  void SetUp() override {
    DataManagerHome::SetUp();
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    gAutoPlayOn = gGroupPlayOn = false;
    gCpuMHz = 2000;
    gArtistNames = {"", "~ALL ARTISTS", "Band"};
    registerToolForm<ArtProf>(QStringLiteral("ArtProf"));
    registerToolForm<InfoCentre>(QStringLiteral("InfoCentre"));
    resetToolForms();
    gReturnToConsoleHook = [this] {
      if (cons) cons->HandBack();
    };
    onAir = std::make_unique<ConsoleOnAir>(*backend, &browserLink);
    cons = onAir->console.get();
    ASSERT_TRUE(onAir->showOnAir(root() + "/tone.wav"));
    talk = onAir->talk();
  }
  void TearDown() override {
    gReturnToConsoleHook = nullptr;
    unloadToolForms(registeredToolFormNames());
    resetToolForms();
    unregisterToolForms();
    flushDeferredDeletes();
    cons = nullptr;
    onAir.reset();
    AudioEngine::instance().setBackend(nullptr);
    DataManagerHome::TearDown();
  }

  // PRESS TO SPEAK pressed and let go with the mouse: the decks go down, and up again.
  void talkOver() {
    QTest::mousePress(talk, Qt::LeftButton);
    EXPECT_TRUE(cons->Duck.held()) << "PRESS TO SPEAK did nothing";
    EXPECT_TRUE(duckSettles(*cons, onAir->clocks));
    EXPECT_EQ(onAir->audible(), 1000) << "not ducked";
    QTest::mouseRelease(talk, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000))
        << "the talk-over stayed down after the hand let go";
    EXPECT_TRUE(duckSettles(*cons, onAir->clocks));
    EXPECT_EQ(onAir->audible(), 0) << "not up again";
  }
  // The artist BAND chosen in the console's browser; its information icon.
  Image* artistIcon() {
    LibraryBrowser* browser = libraryBrowserOf(*cons);
    EXPECT_NE(browser, nullptr);
    if (!browser) return nullptr;
    QTest::mouseClick(browser->Command20, Qt::LeftButton);  // "All Artists"
    clickItem(browser->Lstartname, "BAND");
    auto* icon = cons->findChild<Image*>(QStringLiteral("Image3"));
    EXPECT_TRUE(icon && icon->isEnabled());
    return icon;
  }
  static void clickItem(ListBox* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
  }

  std::shared_ptr<VirtualBackend> backend;
  LibraryBrowserLink browserLink;
  std::unique_ptr<ConsoleOnAir> onAir;
  frmCons* cons = nullptr;
  CommandButton* talk = nullptr;
};

// The artist profile opened by the console's artist icon while PRESS TO SPEAK is held and the
// read of the notes is held: the profile says it reads, its notes take no typing and Save And
// Close is greyed; the hand lets go of PRESS TO SPEAK and the decks come up, and a second
// PRESS TO SPEAK takes them down again. Once the read comes, the notes fill the profile, which
// then takes typing.
TEST_F(InfoBesideTheConsoleTest, TheArtistProfileReadsBesideTheConsole) {
  const QString notes = gPaths[6] + "/Band/Band.txt";
  writeBytes(notes, "on tour\r\n");
  Image* icon = artistIcon();
  ASSERT_NE(icon, nullptr);

  HeldRead disk(notes);
  QTest::mousePress(talk, Qt::LeftButton);
  ASSERT_TRUE(cons->Duck.held());
  QTest::mouseClick(icon, Qt::LeftButton);
  auto* profile = qobject_cast<ArtProf*>(loadedToolForm(QStringLiteral("ArtProf")));
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(disk.stillHolds()) << "the read held the event loop until the disk gave up";
  EXPECT_TRUE(profile->isVisible());
  EXPECT_EQ(profile->Text1->Text(), "");
  EXPECT_EQ(profile->Text1->plainTextEdit()->placeholderText(), kReading);
  EXPECT_FALSE(profile->Command3->isEnabled());
  QTest::keyClicks(profile->Text1->plainTextEdit(), "typed");
  EXPECT_EQ(profile->Text1->Text(), "");
  QTest::mouseRelease(talk, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000))
      << "the talk-over stayed down after the hand let go";
  talkOver();
  EXPECT_TRUE(disk.stillHolds());

  disk.letGo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return profile->Text1->Text() == "on tour\n"; }, 10000))
      << "the notes never came; the box holds " << profile->Text1->Text().toStdString();
  EXPECT_EQ(profile->Text1->plainTextEdit()->placeholderText(), "");
  EXPECT_TRUE(profile->Command3->isEnabled());
  EXPECT_FALSE(profile->Changed());
  QTest::mouseClick(profile->Command1, Qt::LeftButton);
  EXPECT_EQ(loadedToolForm(QStringLiteral("ArtProf")), nullptr);
  written();
  EXPECT_EQ(readBytes(notes), "on tour\r\n");
}

// The profile closed while its read is held, and opened again: the read that comes later fills
// nothing of the closed window, and nothing is written; the new window fills from its own read.
TEST_F(InfoBesideTheConsoleTest, AProfileClosedBeforeItsReadCameWritesNothing) {
  const QString notes = gPaths[6] + "/Band/Band.txt";
  writeBytes(notes, "on tour\r\n");
  Image* icon = artistIcon();
  ASSERT_NE(icon, nullptr);
  auto disk = std::make_unique<HeldRead>(notes);
  QTest::mouseClick(icon, Qt::LeftButton);
  auto* profile = qobject_cast<ArtProf*>(loadedToolForm(QStringLiteral("ArtProf")));
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(disk->stillHolds());
  QTest::mouseClick(profile->Command3, Qt::LeftButton);  // greyed: nothing
  EXPECT_NE(loadedToolForm(QStringLiteral("ArtProf")), nullptr);
  QTest::mouseClick(profile->Command1, Qt::LeftButton);  // Close: no question
  EXPECT_EQ(loadedToolForm(QStringLiteral("ArtProf")), nullptr);
  disk->letGo();
  written();
  flushDeferredDeletes();
  EXPECT_EQ(readBytes(notes), "on tour\r\n");
  disk.reset();
  QTest::mouseClick(icon, Qt::LeftButton);
  auto* again = qobject_cast<ArtProf*>(loadedToolForm(QStringLiteral("ArtProf")));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return again->Text1->Text() == "on tour\n"; }, 10000));
}

// The Info Centre opened by the console's icon, a title clicked while the read of its note is
// held: the box says it reads and takes no typing, the console answers, and the title opens
// with its note once the read comes.
TEST_F(InfoBesideTheConsoleTest, TheInfoCentresTitleReadsBesideTheConsole) {
  const QString note = App::Path() + "/Info Bank/Gigs/Venues/Hall.txt";
  writeBytes(note, "stage left\r\n");
  auto* icon = cons->findChild<Image*>(QStringLiteral("Image1"));
  ASSERT_TRUE(icon && icon->isEnabled());
  QTest::mouseClick(icon, Qt::LeftButton);
  auto* centre = qobject_cast<InfoCentre*>(loadedToolForm(QStringLiteral("InfoCentre")));
  ASSERT_NE(centre, nullptr);
  clickItem(centre->List1[0], "Gigs");
  clickItem(centre->List1[1], "Venues");

  HeldRead disk(note);
  clickItem(centre->List1[2], "Hall.txt");
  ASSERT_TRUE(disk.stillHolds()) << "the read held the event loop until the disk gave up";
  EXPECT_EQ(centre->Text1->plainTextEdit()->placeholderText(), kReading);
  EXPECT_FALSE(centre->TitleOpen());
  QTest::keyClicks(centre->Text1->plainTextEdit(), "typed");
  EXPECT_EQ(centre->Text1->Text(), "");
  talkOver();
  EXPECT_TRUE(disk.stillHolds());

  disk.letGo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return centre->TitleOpen(); }, 10000))
      << "the title never opened";
  EXPECT_EQ(centre->Text1->Text(), "stage left\n");
  EXPECT_EQ(centre->Label4->Caption(), "Hall.txt");
  EXPECT_FALSE(centre->Changed());
}

}  // namespace
}  // namespace tarvo::test
