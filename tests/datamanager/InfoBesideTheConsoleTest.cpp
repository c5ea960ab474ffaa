// The information forms and the Info Centre opened from the console while a deck is on air and
// the disk holds what they read (as a disk that spins up, or a network share, holds it for
// seconds): the notes, the Info Centre's lists and the looks before a new entry, a rename or a
// delete, a dropped text file and a chosen or dropped picture. The window says it reads, or greys
// what cannot be used meanwhile, the console answers (PRESS TO SPEAK held and let go with the
// mouse takes the decks down and up again), and the window fills once the read comes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>
#include <functional>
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
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "support/ScriptedDialogs.h"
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
  // The Info Centre opened by the console's icon, or nothing.
  InfoCentre* centre() {
    return qobject_cast<InfoCentre*>(loadedToolForm(QStringLiteral("InfoCentre")));
  }
  ArtProf* profile() { return qobject_cast<ArtProf*>(loadedToolForm(QStringLiteral("ArtProf"))); }
  // The Info Centre opened by the console's icon, with the entries `path` clicked in turn, each
  // once what it lists has come.
  InfoCentre* centreAt(const QStringList& path) {
    auto* icon = cons->findChild<Image*>(QStringLiteral("Image1"));
    EXPECT_TRUE(icon && icon->isEnabled());
    if (!icon) return nullptr;
    QTest::mouseClick(icon, Qt::LeftButton);
    InfoCentre* c = centre();
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    for (qsizetype k = 0; k <= path.size(); ++k) {
      EXPECT_TRUE(QTest::qWaitFor([c] { return !c->Reading(); }, 10000))
          << "the Info Centre's read never came";
      if (k < path.size()) clickItem(c->List1[size_t(k)], path[k]);
    }
    return c;
  }
  // The artist profile opened by the console's icon, filled.
  ArtProf* profileFilled() {
    Image* icon = artistIcon();
    if (!icon) return nullptr;
    QTest::mouseClick(icon, Qt::LeftButton);
    ArtProf* p = profile();
    EXPECT_NE(p, nullptr);
    if (p) {
      EXPECT_TRUE(QTest::qWaitFor([p] { return !p->Reading(); }, 10000));
    }
    return p;
  }
  static QStringList entries(const ListBox* list) {
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i) out << list->List(i);
    return out;
  }
  // The files dropped on `target` by the mouse, as a file manager drops them.
  static void dropFile(QWidget* target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the drop was refused";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }
  static bool green(const QImage& image) {
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) ==
                                  QColor(Qt::green);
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
  InfoCentre* centre = centreAt({"Gigs", "Venues"});
  ASSERT_NE(centre, nullptr);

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

// Each read the Info Centre and the artist profile make for the DJ, held by the disk while deck 2
// is on air and PRESS TO SPEAK is held down: the Info Centre's lists of categories, topics and
// titles; the looks before a new title, a rename and a delete; a picture chosen or dropped; a text
// file dropped on the notes. The window says it reads or greys what cannot be used, the hand lets
// go of PRESS TO SPEAK and the decks come up, a second press and release takes them down and up,
// and once the disk answers what was read lands in the window (and a change is made).
TEST_F(InfoBesideTheConsoleTest, EveryReadOfTheInfoWindowsWaitsBesideTheConsole) {
  const QString bank = App::Path() + "/Info Bank";
  const QString topic = bank + "/Gigs/Venues";
  const QString picture = root() + "/pics/green.bmp";
  const QString dropped = root() + "/drop/set.txt";
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::green);
  QDir().mkpath(root() + "/pics");
  ASSERT_TRUE(image.save(picture, "BMP"));
  writeBytes(dropped, "encore\r\n");

  struct Route {
    const char* what;
    std::function<void()> before;             // the window as the DJ has it then
    QString held;                             // the file whose reads the disk holds
    std::function<void(ScriptedDialogs&)> act;  // what the DJ does
    std::function<bool()> waits;              // the window says it reads, or greys the rest
    std::function<bool()> landed;             // what the read brings is in the window
    std::function<bool()> onDisk = [] { return true; };  // and the change the DJ made, made
  };
  const auto titleOpen = [this] { centreAt({"Gigs", "Venues", "Hall.txt"}); };
  const auto listsGreyed = [this] {
    InfoCentre* c = centre();
    return c && c->Reading() && !c->List1[0]->isEnabled() && !c->Command1[0]->isEnabled() &&
           !c->Command5->isEnabled();
  };
  const auto titlePicture = [this, picture] {
    InfoCentre* c = centre();
    return c && c->PendingPicture() == picture && green(c->Image1->Picture()) && c->Changed();
  };
  const auto centreWaitsForPicture = [this] {
    InfoCentre* c = centre();
    return c && c->Reading() && !c->Command5->isEnabled() &&
           c->Label2->Caption() == kReading && c->Label2->isVisibleTo(c);
  };
  const auto profileWaitsForPicture = [this] {
    ArtProf* p = profile();
    return p && p->Reading() && !p->Command3->isEnabled() && p->Label3->Caption() == kReading &&
           p->Label3->isVisibleTo(p);
  };
  const auto profilePicture = [this, picture] {
    ArtProf* p = profile();
    return p && p->PendingPicture() == picture && green(p->Image1->Picture()) && p->Changed();
  };
  const Route routes[] = {
      {"the categories at the Info Centre's opening", [] {}, bank + "/held",
       [this](ScriptedDialogs&) {
         QTest::mouseClick(cons->findChild<Image*>(QStringLiteral("Image1")), Qt::LeftButton);
       },
       [this] {
         InfoCentre* c = centre();
         return c && c->Reading() && c->List1[0]->ListCount() == 0 &&
                c->Text1->plainTextEdit()->placeholderText() == kReading &&
                !c->Command1[0]->isEnabled();
       },
       [this] { return centre() && entries(centre()->List1[0]) == QStringList{"Gigs"}; }},
      {"a category's topics", [this] { centreAt({}); }, bank + "/Gigs/held",
       [this](ScriptedDialogs&) { clickItem(centre()->List1[0], "Gigs"); },
       [this] {
         InfoCentre* c = centre();
         return c && c->Reading() && c->Text1->plainTextEdit()->placeholderText() == kReading &&
                !c->Command1[1]->isEnabled();
       },
       [this] { return entries(centre()->List1[1]) == QStringList{"Venues"}; }},
      {"a topic's titles", [this] { centreAt({"Gigs"}); }, topic + "/held",
       [this](ScriptedDialogs&) { clickItem(centre()->List1[1], "Venues"); },
       [this] {
         InfoCentre* c = centre();
         return c && c->Reading() && c->Text1->plainTextEdit()->placeholderText() == kReading &&
                !c->Command1[2]->isEnabled();
       },
       [this] { return entries(centre()->List1[2]) == QStringList{"Hall.txt"}; }},
      {"a new title", [this] { centreAt({"Gigs", "Venues"}); }, topic + "/Set List.txt",
       [this](ScriptedDialogs& dialogs) {
         dialogs.answerInput(QString("set list"));
         QTest::mouseClick(centre()->Command1[2], Qt::LeftButton);
       },
       listsGreyed,
       [this] {
         InfoCentre* c = centre();
         return c->TitleOpen() && c->Label4->Caption() == "Set List.txt" &&
                c->Text1->Text().startsWith("New Title Set List.txt Created On: ") &&
                entries(c->List1[2]) == QStringList({"Hall.txt", "Set List.txt"});
       },
       [topic] { return readBytes(topic + "/Set List.txt").startsWith("New Title Set List.txt"); }},
      {"a title renamed", titleOpen, topic + "/Hall.txt",
       [this](ScriptedDialogs& dialogs) {
         dialogs.answerInput(QString("stage"));
         dialogs.answerMsgBox(vbYes, "Rename Hall.txt To Stage ?");
         QTest::mouseClick(centre()->Command3[2], Qt::LeftButton);
       },
       listsGreyed,
       [this] {
         InfoCentre* c = centre();
         return entries(c->List1[2]) == QStringList{"Stage.txt"} &&
                c->Label4->Caption() == "Stage.txt" && c->Text1->Text() == "stage left\n";
       },
       [topic] { return QDir(topic).entryList(QDir::Files) == QStringList{"Stage.txt"}; }},
      {"a topic deleted", [this] { centreAt({"Gigs", "Venues"}); }, topic + "/held",
       [this](ScriptedDialogs& dialogs) {
         dialogs.answerMsgBox(vbYes, "Delete Venues ?");
         dialogs.answerMsgBox(vbYes, "0 SubFolders And 1 Files");
         QTest::mouseClick(centre()->Command2[1], Qt::LeftButton);
       },
       listsGreyed, [this] { return centre()->List1[1]->ListCount() == 0 && !centre()->Reading(); },
       [topic] { return !QDir(topic).exists(); }},
      {"a picture chosen for a title", titleOpen, picture,
       [this, picture](ScriptedDialogs& dialogs) {
         choosePicture(dialogs, centre()->Image1, picture);
       },
       centreWaitsForPicture, titlePicture},
      {"a picture dropped on a title", titleOpen, picture,
       [this, picture](ScriptedDialogs&) { dropFile(centre()->Image1, picture); },
       centreWaitsForPicture, titlePicture},
      {"a picture chosen for the artist", [this] { profileFilled(); }, picture,
       [this, picture](ScriptedDialogs& dialogs) {
         choosePicture(dialogs, profile()->Image1, picture);
       },
       profileWaitsForPicture, profilePicture},
      {"a picture dropped on the artist", [this] { profileFilled(); }, picture,
       [this, picture](ScriptedDialogs&) { dropFile(profile()->Image1, picture); },
       profileWaitsForPicture, profilePicture},
      {"a text file dropped on the artist's notes", [this] { profileFilled(); }, dropped,
       [this, dropped](ScriptedDialogs& dialogs) {
         dialogs.answerMsgBox(vbYes, "File BAND Already Exists !");
         dropFile(profile()->Text1->plainTextEdit()->viewport(), dropped);
       },
       [this] {
         ArtProf* p = profile();
         return p && p->Reading() && !p->Command3->isEnabled() && p->Text1->Locked() &&
                p->Text1->Text() == "on tour\n";
       },
       [this] {
         ArtProf* p = profile();
         return !p->Reading() && p->Text1->Text() == "encore\n" && !p->Changed();
       },
       [this] { return readBytes(gPaths[6] + "/Band/Band.txt") == "encore\r\n"; }},
  };

  for (const Route& route : routes) {
    SCOPED_TRACE(route.what);
    QDir(bank).removeRecursively();
    writeBytes(topic + "/Hall.txt", "stage left\r\n");
    writeBytes(gPaths[6] + "/Band/Band.txt", "on tour\r\n");
    ScriptedDialogs dialogs;
    route.before();
    {
      HeldRead disk(route.held);
      QTest::mousePress(talk, Qt::LeftButton);
      ASSERT_TRUE(cons->Duck.held());
      route.act(dialogs);
      ASSERT_TRUE(disk.stillHolds()) << "the read held the event loop until the disk gave up";
      EXPECT_TRUE(route.waits()) << "the window neither says it reads nor greys what waits";
      QTest::mouseRelease(talk, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([this] { return !cons->Duck.held(); }, 5000))
          << "the talk-over stayed down after the hand let go";
      EXPECT_TRUE(duckSettles(*cons, onAir->clocks));
      EXPECT_EQ(onAir->audible(), 0) << "not up again";
      talkOver();
      EXPECT_TRUE(disk.stillHolds());
      EXPECT_TRUE(QTest::qWaitFor([&disk] { return disk.reads() > 0; }, 10000))
          << "nothing read the held file";
      EXPECT_FALSE(route.landed()) << "the window filled before the read came";
      disk.letGo();
      EXPECT_TRUE(QTest::qWaitFor(route.landed, 10000)) << "what was read never came";
    }
    written();
    EXPECT_TRUE(route.onDisk()) << "the change was not made";
    EXPECT_TRUE(dialogs.allAnswersUsed());
    if (InfoCentre* c = centre(); c && c->Changed())
      dialogs.answerMsgBox(vbNo, "Do you Want to Save Changes");
    if (ArtProf* p = profile(); p && p->Changed())
      dialogs.answerMsgBox(vbNo, "Do you Want to Save Changes");
    unloadToolForms(registeredToolFormNames());
    flushDeferredDeletes();
    EXPECT_TRUE(dialogs.allAnswersUsed());
  }
}

}  // namespace
}  // namespace tarvo::test
