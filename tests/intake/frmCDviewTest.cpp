// The file import window: the search over a generated folder tree (tags, skipped data folders,
// link loops, unreadable folders, Stop), the drive list and network mapping, the busy state, the
// delete of source files, and the naming tools with their messages.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QtTest/QTest>
#include <functional>

#include "IntakeFixture.h"
#include "intake/IntakeHelpers.h"
#include "intake/ListLabelEdit.h"
#include "intake/frmCDview.h"
#include "platform/vb/Vb.h"
#include "support/WithoutFileOverride.h"

namespace tarvo {
namespace {

using test::makeMp3;
using test::TagSpec;

// A network that records what it was asked and answers as told.
class FakeMounter : public NetworkMounter {
 public:
  FakeMounter(bool ok, QString local, QStringList* calls)
      : ok_(ok), local_(std::move(local)), calls_(calls) {}
  MountOutcome mount(const QString& location, const QString& password) override {
    calls_->append(location + u'|' + password);
    MountOutcome o;
    o.mounted = ok_;
    o.localPath = local_;
    o.message = QStringLiteral("refused");
    return o;
  }

 private:
  bool ok_;
  QString local_;
  QStringList* calls_;
};

class frmCDviewTest : public test::IntakeFixture {
 protected:
  frmCDview& openForm() {
    frmCDview& f = form<frmCDview>();
    f.setDriveSource([] { return std::vector<DriveEntry>{}; });
    return f;
  }

  // The search tree: a data folder with a sibling after it, three levels, a link loop, "_" names,
  // files of other kinds, and tags of each reader.
  QString makeTree() {
    const QString walk = root_ + "/Walk";
    makeMp3(walk + "/A_Side/My_Song.mp3",
            TagSpec{"Band A", "Album", 1999, "Good one", "Rock", false, 255});
    test::writeFile(walk + "/A_Side/cover.jpg", "jpg");
    test::writeFile(walk + "/A_Side/old.mp2", "mp2");
    gPaths[2] = walk + "/Music";  // a data folder inside the searched folder
    makeMp3(walk + "/Music/in_library.mp3");
    makeMp3(walk + "/Music/deeper/below.mp3");
    makeMp3(walk + "/Music2/Sibling.mp3");
    QDir().mkpath(walk + "/a/b/c");
    test::writeToneWav(walk + "/a/b/c/Deep.WAV", 8000);
    EXPECT_EQ(::symlink("../..", QFile::encodeName(walk + "/a/b/loop").constData()), 0);
    makeMp3(walk + "/Zed/v1only.Mp3", TagSpec{"Old Band", "", 1985, "", "", true, 17});
    makeMp3(walk + "/Zed/notag.mp3");
    makeMp3(walk + "/Zed/year0.mp3", TagSpec{"X", "", 0, "", "", false, 255});
    return walk;
  }

  static QStringList column(const frmCDview& f, int which) {
    QStringList out;
    for (const ImportRow& r : f.rows()) {
      switch (which) {
        case 0:
          out << r.displayName;
          break;
        case 1:
          out << r.artist;
          break;
        case 2:
          out << r.date;
          break;
        case 3:
          out << r.comment;
          break;
        default:
          out << r.fromFolder;
      }
    }
    return out;
  }
};

TEST_F(frmCDviewTest, SearchListsTheTreeWithTagsAndLeavesDataFoldersOut) {
  const QString walk = makeTree();
  frmCDview& f = openForm();
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  f.Command11_Click();

  EXPECT_EQ(column(f, 0), QStringList({"Deep.WAV", "My Song.mp3", "notag.mp3", "Sibling.mp3",
                                       "v1only.Mp3", "year0.mp3"}));
  EXPECT_EQ(column(f, 1), QStringList({"", "Band A", "", "", "Old Band", "X"}));
  EXPECT_EQ(column(f, 2), QStringList({"", "1999-xxx", "", "", "1985-xxx", ""}));
  EXPECT_EQ(column(f, 3), QStringList({"", "Good one", "", "", "", ""}));
  EXPECT_EQ(column(f, 4), QStringList({"c", "A Side", "Zed", "Music2", "Zed", "Zed"}));
  EXPECT_EQ(f.rows()[1].source.display(), walk + "/A_Side/My_Song.mp3");
  // The list shows the rows in the same order, none selected.
  ASSERT_EQ(f.ListView1->ListItems().Count(), 6);
  EXPECT_EQ(f.ListView1->ListItems().Item(2)->Text(), "My Song.mp3");
  EXPECT_EQ(f.ListView1->ListItems().Item(2)->SubItems(5), walk + "/A_Side/My_Song.mp3");
  EXPECT_FALSE(f.ListView1->ListItems().Item(2)->Selected());
  EXPECT_EQ(f.Label3->Caption(), "6");
  EXPECT_FALSE(f.busy());
  EXPECT_EQ(f.Command11->Caption(), "Search");
  EXPECT_TRUE(f.Command1->isEnabled());  // the end of a search enables IMPORT
  EXPECT_TRUE(dialogs_.prompts().isEmpty());

  // Searching a data folder, or a folder inside one, lists nothing and says nothing.
  f.setCurrentFolder(SourcePath::fromDisplay(walk + "/Music/deeper"));
  f.Command11_Click();
  EXPECT_TRUE(f.rows().empty());
  EXPECT_EQ(f.Label3->Caption(), "0");
}

TEST_F(frmCDviewTest, StopEndsTheSearchWithinOneFileAndKeepsTheRowsSorted) {
  const QString walk = root_ + "/Many";
  for (const char* name : {"e.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"}) makeMp3(walk + "/" + name);
  makeMp3(walk + "/sub/z.mp3");
  frmCDview& f = openForm();
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  bool pressed = false;
  QObject::connect(f.ListView1->model(), &QAbstractItemModel::rowsInserted, &f, [&] {
    if (!pressed && f.ListView1->ListItems().Count() == 2) {
      pressed = true;
      EXPECT_TRUE(f.busy());
      EXPECT_EQ(f.Command11->Caption(), "Stop");
      f.Command11_Click();  // "Stop"
    }
  });
  f.Command11_Click();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(column(f, 0), QStringList({"a.mp3", "b.mp3"}));  // the subfolder was not reached
  EXPECT_FALSE(f.stopRequested());
  EXPECT_FALSE(f.busy());
}

// Six folders that cannot be read (their paths pass the system's limit, so also for the
// superuser), each followed by a readable one with a file: the search goes on past each, tells
// them in one message at its end (how many, the first five), and Stop works all along.
TEST_F(frmCDviewTest, UnreadableFoldersAreToldInOneMessageAtTheEnd) {
  const QString walk = root_ + "/Long";
  QStringList chains;
  for (int i = 0; i < 6; ++i) {
    chains << walk + QStringLiteral("/u%1").arg(i);
    makeMp3(walk + QStringLiteral("/u%1x/after%1.mp3").arg(i));
  }
  const int levels = (4200 - static_cast<int>(chains[0].size())) / 201 + 1;
  for (const QString& at : chains) {
    QDir().mkpath(at);
    test::makeLongChain(at, levels);
  }
  frmCDview& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  dialogs_.answerMsgBox(vbOK, "6 Folder/s Could Not Be Read And Were Not Searched :");
  QTest::mouseClick(f.Command11, Qt::LeftButton);
  EXPECT_EQ(f.rows().size(), 6u);
  ASSERT_EQ(dialogs_.msgBoxes().size(), 1);
  const QStringList lines = dialogs_.prompts().last().split("\r\n");
  ASSERT_EQ(lines.size(), 7);
  for (int i = 1; i <= 5; ++i)
    EXPECT_TRUE(lines[i].contains(chains[i - 1])) << lines[i].toStdString();
  EXPECT_EQ(lines[6], "... And 1 More");
  EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbExclamation + vbOKOnly);

  // Stop pressed after three files: the walk ends there and the message names the three
  // folders met before it.
  bool pressed = false;
  QObject::connect(f.ListView1->model(), &QAbstractItemModel::rowsInserted, &f, [&] {
    if (pressed || f.ListView1->ListItems().Count() != 3) return;
    pressed = true;
    EXPECT_TRUE(f.Command11->isEnabled());
    QTest::mouseClick(f.Command11, Qt::LeftButton);
  });
  dialogs_.answerMsgBox(vbOK, "3 Folder/s Could Not Be Read And Were Not Searched :");
  f.setCurrentFolder(SourcePath::fromDisplay(walk));  // the walk left the last folder current
  QTest::mouseClick(f.Command11, Qt::LeftButton);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(f.rows().size(), 3u);
  EXPECT_EQ(dialogs_.msgBoxes().size(), 2);
  EXPECT_FALSE(f.busy());

  for (const QString& at : chains) {
    const int base = ::open(QFile::encodeName(at).constData(), O_RDONLY | O_DIRECTORY);
    test::removeChain(base, QByteArray(200, 'd').constData(), levels - 1);
    ::close(base);
  }
}

// A search started in one of the system's virtual file systems visits nothing.
TEST_F(frmCDviewTest, ASearchInTheSystemsVirtualFoldersVisitsNothing) {
  frmCDview& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath("/proc"));
  QTest::mouseClick(f.Command11, Qt::LeftButton);
  EXPECT_TRUE(f.rows().empty());
  EXPECT_EQ(f.currentFolder().display(), "/proc");
  EXPECT_FALSE(f.busy());
}

TEST_F(frmCDviewTest, DriveListAndNetworkMapping) {
  frmCDview& f = openForm();
  const QString a = root_ + "/DriveA", b = root_ + "/DriveB";
  QDir().mkpath(a);
  QDir().mkpath(b);
  f.setDriveSource([&] {
    return std::vector<DriveEntry>{
        {DriveKind::Fixed, driveCaption(DriveKind::Fixed, a), a},
        {DriveKind::Removable, driveCaption(DriveKind::Removable, b), b}};
  });
  f.FillDriveList();
  ASSERT_EQ(f.Combo1->ListCount(), 2);
  EXPECT_EQ(f.Combo1->List(0), "Fixed Drive (" + a + " )");
  EXPECT_EQ(f.Combo1->List(1), "Removable Drive (" + b + " )");
  EXPECT_EQ(f.currentFolder().display(), a);
  f.Combo1->setListIndex(1);
  EXPECT_EQ(f.currentFolder().display(), b);
  EXPECT_EQ(f.Dir1->Path(), b);

  // No drive at all: the folder stays where it was.
  f.setDriveSource([] { return std::vector<DriveEntry>{}; });
  f.FillDriveList();
  EXPECT_EQ(f.Combo1->ListCount(), 0);
  EXPECT_EQ(f.currentFolder().display(), b);

  QStringList calls;
  // An empty password maps nothing and says nothing.
  f.setNetworkMounter(std::make_unique<FakeMounter>(true, QString(), &calls));
  dialogs_.answerInput(QString("\\\\server\\music"));
  dialogs_.answerInput(QString(""));
  f.MapNetworkDrive();
  EXPECT_TRUE(calls.isEmpty());
  ASSERT_EQ(dialogs_.inputBoxes().size(), 2);
  EXPECT_EQ(dialogs_.inputBoxes()[0].title, "Map Network Drive");
  EXPECT_EQ(dialogs_.inputBoxes()[0].prompt,
            "Please Enter The Network Path\r\nEg: \\\\Remote Computer Name\\Remote Path");
  EXPECT_TRUE(dialogs_.inputBoxes()[1].password);  // typed into a password field
  EXPECT_FALSE(dialogs_.inputBoxes()[0].password);

  // A mounted share refills the drive list and becomes the current folder.
  const QString share = root_ + "/Share";
  QDir().mkpath(share);
  f.setNetworkMounter(std::make_unique<FakeMounter>(true, share, &calls));
  dialogs_.answerInput(QString("\\\\server\\music"));
  dialogs_.answerInput(QString("pa ss"));
  f.MapNetworkDrive();
  EXPECT_EQ(calls, QStringList({"\\\\server\\music|pa ss"}));
  EXPECT_EQ(f.currentFolder().display(), share);

  // A refused mount shows the message and leaves the drives alone.
  f.setNetworkMounter(std::make_unique<FakeMounter>(false, QString(), &calls));
  dialogs_.answerInput(QString("smb://server/music"));
  dialogs_.answerInput(QString("wrong"));
  dialogs_.answerMsgBox(vbOK,
                        "TARVO 2007 Was Unable to Map the Specified Network Drive.\r\n"
                        "Please Select Map Network Drive From Windows Explorer");
  f.MapNetworkDrive();
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(frmCDviewTest, BusyStateDisablesTheWindowAndRefusesTheClose) {
  frmCDview& f = openForm();
  f.SetBusy(false);
  EXPECT_TRUE(f.busy());
  for (QWidget* w :
       std::initializer_list<QWidget*>{f.Command1, f.Command2, f.Command3, f.Command4, f.Command10,
                                       f.Command12, f.Dir1, f.Combo1, f.Combo4, f.Check1})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(f.ImpOther->menuAction()->isEnabled());
  EXPECT_TRUE(f.Command11->isEnabled());  // "Stop" stays
  EXPECT_EQ(f.Command11->Caption(), "Stop");
  EXPECT_TRUE(f.ListView1->isEnabled());
  EXPECT_FALSE(f.Picture1->isHidden());

  EXPECT_FALSE(unload(f));
  f.close();  // the close box
  ASSERT_TRUE(isLoaded<frmCDview>());
  EXPECT_EQ(manager_.enables, 0);

  f.SetBusy(true);
  EXPECT_TRUE(f.Command4->isEnabled());
  EXPECT_TRUE(f.Picture1->isHidden());
  EXPECT_EQ(f.Command11->Caption(), "Search");
  f.Command4_Click();
  EXPECT_FALSE(isLoaded<frmCDview>());
  EXPECT_EQ(manager_.enables, 1);  // the library manager is enabled again
}

// Delete as the DJ presses it: a Cancel is no consent, so every Delete asks again, naming how many
// files it deletes and from where; system paths and the data folders are never deleted from.
TEST_F(frmCDviewTest, EveryDeleteAsksWithTheCountAndTheFolderAndKeepsSystemAndLibraryFiles) {
  const QString walk = root_ + "/Del";
  makeMp3(walk + "/keep/a.mp3");
  makeMp3(walk + "/WinDows/b.mp3");
  makeMp3(walk + "/c.mp3");
  makeMp3(walk + "/d.mp3");
  makeMp3(walk + "/sub/e.mp3");
  frmCDview& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  QTest::mouseClick(f.Command11, Qt::LeftButton);  // Search
  ASSERT_EQ(f.rows().size(), 5u);                  // a, b, c, d, e
  gPaths[1] = walk + "/keep";
  const auto left = [&f] {
    QStringList out;
    for (const ImportRow& r : f.rows()) out << r.displayName;
    return out;
  };

  // Select All, Delete, Cancel; Delete again: asked again, and Cancel again deletes nothing.
  QTest::mouseClick(f.Command3, Qt::LeftButton);  // Select All
  ASSERT_EQ(f.Command3->Caption(), "Clear All");
  for (int press = 0; press < 2; ++press) {
    dialogs_.answerMsgBox(vbCancel, "To Be Deleted : 3 File/s In 2 Folders Within " + walk);
    QTest::mouseClick(f.Command2, Qt::LeftButton);  // Delete
    EXPECT_EQ(dialogs_.msgBoxes().size(), press + 1);
    EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbOKCancel + vbExclamation);
    EXPECT_TRUE(dialogs_.prompts().last().contains(
        "Select OK to PERMANENTLY Delete (Not Sent To the Recycle Bin !) Selected Files From Hard "
        "drive ?\r\n"));
    EXPECT_EQ(left().size(), 5);
  }
  for (const char* name : {"keep/a.mp3", "WinDows/b.mp3", "c.mp3", "d.mp3", "sub/e.mp3"})
    EXPECT_TRUE(QFile::exists(walk + "/" + name)) << name;

  // OK deletes the files it named; the data folders and system paths stay.
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 3 File/s In 2 Folders Within " + walk);
  QTest::mouseClick(f.Command2, Qt::LeftButton);
  EXPECT_EQ(left(), QStringList({"a.mp3", "b.mp3"}));
  EXPECT_TRUE(QFile::exists(walk + "/keep/a.mp3"));
  EXPECT_TRUE(QFile::exists(walk + "/WinDows/b.mp3"));
  for (const char* name : {"c.mp3", "d.mp3", "sub/e.mp3"})
    EXPECT_FALSE(QFile::exists(walk + "/" + name)) << name;
  EXPECT_TRUE(isSystemPath(SourcePath::fromDisplay("/usr/share/sounds/x.wav")));

  // Only kept files selected: nothing to delete, nothing asked.
  const int asked = dialogs_.msgBoxes().size();
  QTest::mouseClick(f.Command2, Qt::LeftButton);
  EXPECT_EQ(dialogs_.msgBoxes().size(), asked);
  EXPECT_EQ(left().size(), 2);
}

// A Delete that meets a file the user may not delete deletes the others all the same, keeps that
// file's row and names it at the end, with the system's reason once.
TEST_F(frmCDviewTest, DeleteDeletesWhatItCanAndNamesWhatItCannot) {
  const QString walk = root_ + "/Del";
  makeMp3(walk + "/kept/a.mp3");
  makeMp3(walk + "/b.mp3");
  makeMp3(walk + "/c.mp3");
  ASSERT_TRUE(QFile::setPermissions(walk + "/kept", QFile::ReadOwner | QFile::ExeOwner));
  frmCDview& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  QTest::mouseClick(f.Command11, Qt::LeftButton);  // Search
  ASSERT_EQ(f.rows().size(), 3u);
  QTest::mouseClick(f.Command3, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 3 File/s In 2 Folders Within " + walk);
  dialogs_.answerMsgBox(vbOK, "1 File/s Could Not Be Deleted :");
  {
    test::WithoutFileOverride asUser;
    QTest::mouseClick(f.Command2, Qt::LeftButton);  // Delete
  }
  ASSERT_TRUE(dialogs_.allAnswersUsed());
  EXPECT_EQ(dialogs_.prompts().last(),
            "1 File/s Could Not Be Deleted :\r\nPermission denied: " + walk + "/kept/a.mp3");
  EXPECT_FALSE(QFile::exists(walk + "/b.mp3"));
  EXPECT_FALSE(QFile::exists(walk + "/c.mp3"));
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].displayName, "a.mp3");
  ASSERT_TRUE(QFile::setPermissions(walk + "/kept",
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST_F(frmCDviewTest, SmallControlsOfTheWindow) {
  frmCDview& f = openForm();
  EXPECT_EQ(f.Caption(), "MP3 / Wav File Import");
  EXPECT_FALSE(f.Command1->isEnabled());  // IMPORT starts disabled
  // "Select All" on an empty list keeps its caption.
  f.Command3_Click();
  EXPECT_EQ(f.Command3->Caption(), "Select All");
  // Ticking Check1 asks; Cancel unticks it.
  dialogs_.answerMsgBox(vbCancel, "Caution ! Automatic file deletion may cause some programs");
  f.Check1->setValue(vbChecked);
  EXPECT_EQ(f.Check1->Value(), vbUnchecked);
  dialogs_.answerMsgBox(vbOK, "Only Enable if you know");
  f.Check1->setValue(vbChecked);
  EXPECT_EQ(f.Check1->Value(), vbChecked);
  // The merge menu only sets the hand-over value.
  dialogs_.answerMsgBox(vbOK, "Work In Progress !");
  f.TarvoImp->trigger();
  EXPECT_EQ(gMergeSource, "Tarvo");
  EXPECT_EQ(dialogs_.msgBoxes().last().title, "Merge External Tarvo 2007 Data Base");
  dialogs_.answerMsgBox(vbOK, "Work In Progress !");
  f.ZelImp->trigger();
  EXPECT_EQ(gMergeSource, "Zel");
  EXPECT_EQ(dialogs_.msgBoxes().last().title, "Merge A ZEL70-Pro Data Base");
  gMergeSource.clear();
  // Pick lists: artists without the reserved names, years down to 1950, months.
  gArtistNames = {QString(), "~ALL ARTISTS", "Band A", "Band B"};
  f.FillPickLists();
  EXPECT_EQ(f.Combo2->ListCount(), 2);
  EXPECT_EQ(f.Combo2->Text(), "Band A");
  EXPECT_EQ(f.Combo3->List(f.Combo3->ListCount() - 1), "1950");
  EXPECT_EQ(f.Combo4->Text(), "xxx");
  EXPECT_EQ(f.Combo4->ListCount(), 13);
}

// ---- Naming tools ----

class NamingToolsTest : public frmCDviewTest {
 protected:
  // A list of found files, as a search leaves it.
  frmCDview& listed(std::initializer_list<const char*> names) {
    const QString walk = root_ + "/Names";
    for (const char* n : names) makeMp3(walk + "/" + n);
    frmCDview& f = openForm();
    f.setCurrentFolder(SourcePath::fromDisplay(walk));
    f.Command11_Click();
    return f;
  }
  static void selectOnly(frmCDview& f, std::initializer_list<int> rows) {
    f.ListView1->clearSelection();
    for (int r : rows) f.ListView1->ListItems().Item(r + 1)->setSelected(true);
  }
};

TEST_F(NamingToolsTest, KeepExtensionTable) {
  const struct {
    const char* typed;
    const char* remembered;
    const char* result;
  } cases[] = {{"Band A - Song One", ".mp3", "Band A - Song One.mp3"},
               {"Band A - Song One.", ".mp3", "Band A - Song One.mp3"},
               {"Mr. X - Song Two.", ".mp3", "Mr X - Song Two.mp3"},
               {"Song.MP3", ".mp3", "Song.MP3"},
               {"", ".wav", ".wav"},
               {"Song.wav", ".mp3", "Song.wav.mp3"}};
  for (const auto& c : cases)
    EXPECT_EQ(KeepExtensionOf(c.typed, c.remembered), c.result) << c.typed;

  // The window remembers the extension of the row whose edit starts.
  frmCDview& f = listed({"Band A - Song One.Mp3"});
  f.ListView1->setSelectedItem(f.ListView1->ListItems().Item(1));
  int cancel = 0;
  f.ListView1_BeforeLabelEdit(cancel);
  EXPECT_EQ(cancel, 0);
  EXPECT_EQ(f.rememberedExtension(), ".Mp3");
  EXPECT_EQ(f.KeepExtension("Song"), "Song.Mp3");
}

TEST_F(NamingToolsTest, RenameInPlaceKeepsTheExtensionOrRestoresARefusedName) {
  frmCDview& f = listed({"Band A - Song One.mp3"});
  ListItem* row = f.ListView1->ListItems().Item(1);
  f.ListView1->setSelectedItem(row);
  row->setSelected(true);
  f.Command10_Click();  // "Rename Title": the editor opens on the row
  ASSERT_EQ(f.labelEdit()->editingRow(), row);
  QLineEdit* editor = f.labelEdit()->editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("Band A - First Song");
  QTest::keyClick(editor, Qt::Key_Return);
  DoEvents();  // the view commits an edit once the key press is through
  EXPECT_EQ(f.labelEdit()->editingRow(), nullptr);
  EXPECT_EQ(f.rows()[0].displayName, "Band A - First Song.mp3");
  EXPECT_EQ(row->Text(), "Band A - First Song.mp3");

  // A refused character: the message names it and the old name stays.
  f.ListView1_ColumnClick(1);  // a click on "Track Title" renames too
  editor = f.labelEdit()->editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("What? Song");
  dialogs_.answerMsgBox(vbOK, "Character ( ? ) Not Allowed in Names !");
  QTest::keyClick(editor, Qt::Key_Return);
  DoEvents();
  DoEvents();  // the view commits an edit once the key press is through
  EXPECT_EQ(f.labelEdit()->editingRow(), nullptr);
  EXPECT_EQ(f.rows()[0].displayName, "Band A - First Song.mp3");
  EXPECT_EQ(row->Text(), "Band A - First Song.mp3");
}

TEST_F(NamingToolsTest, ArtistToolsAndTheSeparator) {
  frmCDview& f = listed({"Band A - Song One.mp3", "Song Two.mp3", "band a - Three.mp3"});
  ASSERT_EQ(f.rows()[1].displayName, "band a - Three.mp3");
  auto fillArtist = [&](std::initializer_list<int> rows, const char* artist) {
    selectOnly(f, rows);
    dialogs_.answerInput(QString(artist));
    f.ListView1_ColumnClick(2);
  };
  // Extract: a name without the separator keeps its artist; the name itself stays.
  selectOnly(f, {0, 1, 2});
  f.ExtractArtist();
  EXPECT_EQ(f.rows()[0].artist, "Band A");
  EXPECT_EQ(f.rows()[1].artist, "band a");
  EXPECT_EQ(f.rows()[2].artist, "");
  EXPECT_EQ(f.rows()[0].displayName, "Band A - Song One.mp3");
  // A different artist already there is replaced only on Yes.
  fillArtist({1}, "Other");
  selectOnly(f, {0, 1, 2});
  dialogs_.answerMsgBox(vbNo,
                        "band a - Three.mp3\r\nReplace Existing Artist >\r\nOther\r\n"
                        "With New Artist >\r\nband a ?");
  f.ExtractArtist();
  EXPECT_EQ(f.rows()[1].artist, "Other");

  // Rename as artist - title: only names that do not begin with the artist (case counts).
  fillArtist({1, 2}, "Band A");
  selectOnly(f, {0, 1, 2});
  f.RenameAsArtistTitle();
  EXPECT_EQ(f.rows()[0].displayName, "Band A - Song One.mp3");
  EXPECT_EQ(f.rows()[1].displayName, "Band A - band a - Three.mp3");
  EXPECT_EQ(f.rows()[2].displayName, "Band A - Song Two.mp3");
  f.RenameAsArtistTitle();
  EXPECT_EQ(f.rows()[2].displayName, "Band A - Song Two.mp3");

  // Artist from the folder's name.
  f.ArtistFromFolder();
  EXPECT_EQ(f.rows()[0].artist, "Names");

  // Change Separator: refused texts are not offered; a new one is, and is used.
  for (const char* refused : {"-", "", "a/b"}) {
    dialogs_.answerInput(QString(refused));
    if (QString(refused) == "a/b") dialogs_.answerMsgBox(vbOK, "Character ( / ) Not Allowed");
    f.ChangeSeparator();
  }
  dialogs_.answerInput(std::nullopt);
  f.ChangeSeparator();
  EXPECT_EQ(f.separator(), "-");
  dialogs_.answerInput(QString(" ~ "));
  dialogs_.answerMsgBox(vbYes, "Use New Seperator= ~");
  f.ChangeSeparator();
  EXPECT_EQ(f.separator(), "~");
  EXPECT_EQ(dialogs_.inputBoxes().last().title, "Change The Extraction Separator");
}

TEST_F(NamingToolsTest, ColumnFillsTellCancelFromAnEmptyAnswer) {
  frmCDview& f = listed({"a.mp3", "b.mp3"});
  gArtistNames = {QString(), "Band A"};
  f.FillPickLists();
  selectOnly(f, {0});
  // Artist: the proposal is Combo2's text; Cancel changes nothing; an empty OK empties.
  dialogs_.answerInput(QString(" Band C "));
  f.ListView1_ColumnClick(2);
  EXPECT_EQ(dialogs_.inputBoxes().last().prompt, "Insert Into Selected Rows in Column Artist");
  EXPECT_EQ(dialogs_.inputBoxes().last().defaultText, "Band A");
  EXPECT_EQ(f.rows()[0].artist, "Band C");
  EXPECT_EQ(f.rows()[1].artist, "");
  dialogs_.answerInput(std::nullopt);
  f.ListView1_ColumnClick(2);
  EXPECT_EQ(f.rows()[0].artist, "Band C");
  dialogs_.answerInput(QString(""));
  f.ListView1_ColumnClick(2);
  EXPECT_EQ(f.rows()[0].artist, "");

  // Date: a good date is written; "2005/Dec" brings both refusals and writes nothing.
  dialogs_.answerInput(QString("2005-Dec"));
  f.ListView1_ColumnClick(3);
  EXPECT_EQ(dialogs_.inputBoxes().last().prompt, "Insert Into Selected Rows In Column Date");
  EXPECT_EQ(dialogs_.inputBoxes().last().defaultText,
            QString::number(QDate::currentDate().year()) + "-xxx");
  EXPECT_EQ(f.rows()[0].date, "2005-Dec");
  dialogs_.answerInput(QString("2005/Dec"));
  dialogs_.answerMsgBox(vbOK, "Dates Must Be Entered in the form YYYY-mmm (Eg: 2005-Dec)");
  dialogs_.answerMsgBox(vbOK, "Character ( / ) Not Allowed in Names !");
  f.ListView1_ColumnClick(3);
  EXPECT_EQ(f.rows()[0].date, "2005-Dec");
  // A click while busy does nothing.
  f.SetBusy(false);
  f.ListView1_ColumnClick(2);
  f.SetBusy(true);
}

}  // namespace
}  // namespace tarvo
