/*
 * Drives the installation form through its own controls and checks what it leaves behind: stored
 * settings, folders on disk, global paths and message boxes. A test may first put folders,
 * settings or row captions in place, then clicks Command1 to install or Command2 to cancel. The
 * parent folders are taken from the Label10 captions, which a test sets directly or through the
 * Dialog1 picker. Answers to message boxes are queued before the click that raises them. Rows
 * count from 0 while gPaths counts from 1, so row 2 belongs to gPaths[3].
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <vector>

#include "StartupFixture.h"
#include "app/Help.h"
#include "app/Mp3TagRead.h"
#include "platform/audio/AudioDecoder.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// The order matters: entry k names row k of the form and field k of the stored "Paths" text.
// Entries 0 to 6 lie under the music folder, while entry 7 lies under the program folder and has
// no row.
const QStringList kNames = {
    QStringLiteral("Tarvo2007_Playlists"),   QStringLiteral("Tarvo2007_Jingles"),
    QStringLiteral("Tarvo2007_Music files"), QStringLiteral("Tarvo2007_Extra"),
    QStringLiteral("Tarvo2007_Categories"),  QStringLiteral("Tarvo2007_Artists"),
    QStringLiteral("Tarvo2007_Albums"),      QStringLiteral("Tarvo2007_Utility")};

// Returns bare names, not full paths. A folder that doesn't exist also gives an empty list, so an
// empty result alone doesn't prove that the folder is there.
QStringList subFolders(const QString& folder) {
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

class DjNewInstTest : public test::StartupFixture {
 protected:
  DjNewInst& openForm() {
    DjNewInst& f = form<DjNewInst>();
    f.Show();
    return f;
  }
  // The "Paths" text a default installation writes.
  QString defaultPaths() const {
    // Eight full paths joined by seven commas, with none at the end. The comma is the only
    // separator, which is why a folder with a comma in its path can't be stored.
    QStringList parts;
    for (int k = 0; k < 7; ++k) parts << musicFolder() + QLatin1Char('/') + kNames[k];
    parts << programFolder() + QLatin1Char('/') + kNames[7];
    return parts.join(QLatin1Char(','));
  }
  // Call this before clicking Command1, because the box comes up during the click and needs its
  // answer by then.
  static void expectCompleted(ScriptedDialogs& dialogs) {
    dialogs.answerMsgBox(
        vbOK, QStringLiteral("TARVO 2007 New Installation Setup Completed \nPlease Restart "
                             "Your PC To Finish TARVO 2007 Installation.\nThank You ! "));
  }
};

TEST_F(DjNewInstTest, LoadShowsTheSevenRowsUnderTheMusicFolder) {
  DjNewInst& f = openForm();
  EXPECT_EQ(f.Caption(), QStringLiteral("TARVO 2007 New Installation Settings"));
  EXPECT_EQ(f.Label5->Caption(),
            QStringLiteral("TARVO 2007 Will Create Directories On The Following Paths :"));
  ASSERT_EQ(f.Label6.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(f.Label6[i]->Caption(), kNames[int(i)]);
    EXPECT_EQ(f.Label10[i]->Caption(), musicFolder());
    EXPECT_EQ(gPaths[i + 1], musicFolder());
    EXPECT_EQ(f.Command3[i]->Caption(), QStringLiteral("Change"));
  }
  EXPECT_TRUE(QDir(musicFolder()).exists());
  EXPECT_EQ(f.Label1->Caption(), QString());
}

TEST_F(DjNewInstTest, DefaultInstallationCreatesTheLibraryAndStoresThePaths) {
  DjNewInst& f = openForm();
  {
    ScriptedDialogs dialogs;
    expectCompleted(dialogs);
    f.Command1->Click();
    EXPECT_EQ(dialogs.msgBoxes().first().buttons, vbInformation);
  }
  EXPECT_FALSE(isLoaded<DjNewInst>());
  EXPECT_EQ(startup(QStringLiteral("Paths")), defaultPaths());
  EXPECT_EQ(startup(QStringLiteral("Disclaim")), QStringLiteral("0"));
  EXPECT_EQ(startup(QStringLiteral("DmanAccess")), QStringLiteral("True"));

  const QString lib = musicFolder() + QLatin1Char('/');
  EXPECT_EQ(subFolders(musicFolder()).size(), 7);
  EXPECT_TRUE(QDir(programFolder() + QStringLiteral("/Tarvo2007_Utility")).exists());

  const QStringList categories = subFolders(lib + kNames[4]);
  // 132 genre folders, for numbers 0 to 131, plus "~ALL CATEGORIES" make 133. A genre name that
  // repeated another would give one folder fewer.
  EXPECT_EQ(categories.size(), 133);
  for (const char* name : {"Blues", "Hip - Hop", "R&B", "Jazz + Funk", "Rock & Roll",
                           "Saxophone Rif", "~ALL CATEGORIES"})
    EXPECT_TRUE(categories.contains(QLatin1String(name))) << name;
  for (int g = 0; g <= 131; ++g) EXPECT_TRUE(categories.contains(GetGenreName(g))) << g;

  const QStringList artists = subFolders(lib + kNames[5]);
  // Ten numbered bands, the sample band and "~ALL ARTISTS" make 12.
  EXPECT_EQ(artists.size(), 12);
  EXPECT_TRUE(artists.contains(QStringLiteral("Artist-Band 1")));
  EXPECT_TRUE(artists.contains(QStringLiteral("Artist-Band 10")));
  EXPECT_TRUE(artists.contains(DjNewInst::kSampleBandName));
  EXPECT_TRUE(artists.contains(QStringLiteral("~ALL ARTISTS")));

  const QStringList albums = subFolders(lib + kNames[6]);
  // Ten numbered albums and "~ALL ALBUMS" make 11.
  EXPECT_EQ(albums.size(), 11);
  EXPECT_TRUE(albums.contains(QStringLiteral("Album 10")));
  EXPECT_TRUE(albums.contains(QStringLiteral("~ALL ALBUMS")));

  QStringList playlists = subFolders(lib + kNames[0]);
  playlists.sort();
  EXPECT_EQ(playlists,
            (QStringList{QStringLiteral("Hen Night"), QStringLiteral("Old Farts Gathering"),
                         QStringLiteral("Stag Night"), QStringLiteral("Wedding Reception")}));
  for (int k : {1, 2, 3, 7}) EXPECT_TRUE(subFolders(lib + kNames[k]).isEmpty()) << k;

  // The help and the default warning sound are in the program folder: the help the program
  // carries, and a short sound its players can open.
  QFile help(programFolder() + QStringLiteral("/tarvo2007.hlp"));
  ASSERT_TRUE(help.open(QIODevice::ReadOnly));
  EXPECT_EQ(help.readAll(), BuiltInHelp());
  auto sound = AudioDecoder::open(programFolder() + QStringLiteral("/ello.Mp3"));
  ASSERT_TRUE(sound) << "the warning sound does not open";
  EXPECT_GT(sound->duration(), 0.5);
  EXPECT_LT(sound->duration(), 1.5);
  std::vector<float> samples(size_t(2 * sound->lengthFrames() + 4096));
  int64_t read = 0;
  float peak = 0;
  // Each pass overwrites the start of the buffer, so the peak has to be taken before the next
  // read. A frame is two floats, left and right, hence 2 * n values for n frames. Zero or a
  // negative count ends the loop.
  for (int n; (n = sound->readStereo(samples.data(), 4096)) > 0;) {
    read += n;
    for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(samples[size_t(i)]));
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(peak, 0.2f) << "the warning sound is silent";
}

TEST_F(DjNewInstTest, TheNextStartReadsTheInstalledFolders) {
  {
    ScriptedDialogs dialogs;
    // With no paths stored yet, startup leads to the installation form instead of the splash.
    Main();
    ASSERT_TRUE(isLoaded<DjNewInst>());
    expectCompleted(dialogs);
    form<DjNewInst>().Command1->Click();
  }
  // Clears what the first run left in memory, so the second Main() can know the folders only from
  // the stored settings.
  resetGlobals();
  ScriptedDialogs dialogs;
  Main();
  EXPECT_EQ(shown(), QStringLiteral("splash"));
  // Slot 4 holds row 3, and the path now includes the data folder's own name, not just its parent
  // as before the installation.
  EXPECT_EQ(gPaths[4], musicFolder() + QStringLiteral("/Tarvo2007_Extra"));
}

TEST_F(DjNewInstTest, PickingTheDataFolderItselfUsesItAsItIs) {
  const QString own = makeFolder(QStringLiteral("mine/Tarvo2007_Music files"));
  DjNewInst& f = openForm();
  // The caption already ends in row 2's own folder name, so that name must not be appended a
  // second time.
  f.Label10[2]->setCaption(own);
  ScriptedDialogs dialogs;
  expectCompleted(dialogs);
  f.Command1->Click();
  EXPECT_EQ(gPaths[3], own);
  // Row 2 is neither the first nor the last field, so a comma on both sides shows that the whole
  // field equals this path.
  EXPECT_TRUE(startup(QStringLiteral("Paths")).contains(QLatin1Char(',') + own + QLatin1Char(',')));
  EXPECT_TRUE(subFolders(own).isEmpty());  // no nested folder of the same name
}

TEST_F(DjNewInstTest, InstallingOverAnExistingLibraryCreatesNothing) {
  for (int k = 0; k < 7; ++k) makeFolder(QStringLiteral("home/Music/") + kNames[k]);
  QDir().mkpath(programFolder() + QLatin1Char('/') + kNames[7]);
  // Starts from the opposite value, so the "True" below must come from this installation even
  // though it has no folder to create.
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanAccess"), QStringLiteral("False"));
  DjNewInst& f = openForm();
  ScriptedDialogs dialogs;
  expectCompleted(dialogs);
  f.Command1->Click();
  EXPECT_EQ(startup(QStringLiteral("Paths")), defaultPaths());
  EXPECT_EQ(startup(QStringLiteral("DmanAccess")), QStringLiteral("True"));
  for (int k = 0; k < 7; ++k)
    EXPECT_TRUE(subFolders(musicFolder() + QLatin1Char('/') + kNames[k]).isEmpty()) << k;
}

TEST_F(DjNewInstTest, OneMissingFolderBringsTheSampleContentBackWithoutTouchingTheRest) {
  for (int k = 0; k < 7; ++k) makeFolder(QStringLiteral("home/Music/") + kNames[k]);
  makeFolder(QStringLiteral("home/Music/Tarvo2007_Artists/Artist-Band 3/kept"));
  DjNewInst& f = openForm();  // the utility folder is missing
  ScriptedDialogs dialogs;
  expectCompleted(dialogs);
  f.Command1->Click();
  const QString artists = musicFolder() + QStringLiteral("/Tarvo2007_Artists");
  // Still 12: the existing "Artist-Band 3" counts as one of the ten numbered folders, and the
  // other eleven are created around it.
  EXPECT_EQ(subFolders(artists).size(), 12);
  EXPECT_TRUE(QDir(artists + QStringLiteral("/Artist-Band 3/kept")).exists());
}

TEST_F(DjNewInstTest, AFolderPathWithACommaIsRefusedBeforeAnythingIsCreated) {
  // The folder really exists, so only the comma can be the reason for the refusal.
  const QString withComma = makeFolder(QStringLiteral("rock, pop"));
  DjNewInst& f = openForm();
  f.Label10[4]->setCaption(withComma);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("Contains A Comma"));
  f.Command1->Click();
  EXPECT_TRUE(isLoaded<DjNewInst>());
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(startup(QStringLiteral("Paths")), QStringLiteral("<missing>"));
  // Rows 0 to 3 have valid parents, yet nothing was created for them: the paths are checked before
  // the first folder is made.
  EXPECT_TRUE(subFolders(musicFolder()).isEmpty());
  EXPECT_TRUE(subFolders(withComma).isEmpty());
}

TEST_F(DjNewInstTest, AMissingParentStopsTheInstallationWithItsErrorAndWritesNothing) {
  DjNewInst& f = openForm();
  // The last row is the broken one, so the folders of earlier rows are already made when the error
  // comes. The settings are written only after all folders succeed, so "Paths" stays missing.
  f.Label10[6]->setCaption(root_ + QStringLiteral("/gone"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("76 : "));
  f.Command1->Click();
  EXPECT_TRUE(isLoaded<DjNewInst>());
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(startup(QStringLiteral("Paths")), QStringLiteral("<missing>"));
  EXPECT_TRUE(QDir(musicFolder() + QStringLiteral("/Tarvo2007_Playlists")).exists());  // stays
}

TEST_F(DjNewInstTest, CancelEndsWithTheSettingsAsTheyWere) {
  DjNewInst& f = openForm();
  ScriptedDialogs dialogs;
  f.Command2->Click();
  EXPECT_FALSE(isLoaded<DjNewInst>());
  EXPECT_EQ(startup(QStringLiteral("Paths")), QStringLiteral("<missing>"));
  EXPECT_TRUE(subFolders(musicFolder()).isEmpty());
}

TEST_F(DjNewInstTest, ThePickerChangesARowAndOpensNextTimeInTheFolderChosenLast) {
  const QString chosen = makeFolder(QStringLiteral("disk/library"));
  DjNewInst& f = openForm();
  // The click returns with the picker still open, which lets the test work its controls. The
  // installation form stays disabled until the picker closes.
  f.Command3[2]->Click();
  ASSERT_TRUE(isLoaded<Dialog1>());
  Dialog1& picker = form<Dialog1>();
  EXPECT_FALSE(f.isEnabled());
  EXPECT_EQ(picker.Caption(), QStringLiteral("Change Path"));
  // The picker carries the row number, counted from 0; OK stores the choice one slot higher, in
  // gPaths[3].
  EXPECT_EQ(picker.Label1->Caption(), QStringLiteral("2"));
  EXPECT_EQ(picker.Label4->Caption(), musicFolder());
  EXPECT_EQ(picker.Dir1->Path(), musicFolder());
  EXPECT_FALSE(picker.Label2->Caption().isEmpty());  // free MB of the folder's drive

  picker.Dir1->setPath(chosen);
  picker.OKButton->Click();
  EXPECT_FALSE(isLoaded<Dialog1>());
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(gPaths[3], chosen);
  EXPECT_EQ(f.Label10[2]->Caption(), chosen);
  EXPECT_EQ(f.Label1->Caption(), chosen);
  EXPECT_EQ(f.Label10[5]->Caption(), musicFolder());

  // Another row starts where the last choice was; Cancel changes nothing.
  f.Command3[5]->Click();
  // The first picker was unloaded by OK, so the form is fetched again rather than reached through
  // the old reference.
  Dialog1& again = form<Dialog1>();
  EXPECT_EQ(again.Label4->Caption(), chosen);
  EXPECT_EQ(again.Dir1->Path(), chosen);
  // Set beforehand so that the false below shows Cancel itself clears the flag.
  gStopRequested = true;
  again.CancelButton->Click();
  EXPECT_FALSE(isLoaded<Dialog1>());
  EXPECT_FALSE(gStopRequested);
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(f.Label10[5]->Caption(), musicFolder());

  // The installation uses the chosen parent.
  ScriptedDialogs dialogs;
  expectCompleted(dialogs);
  f.Command1->Click();
  EXPECT_TRUE(QDir(chosen + QStringLiteral("/Tarvo2007_Music files")).exists());
  EXPECT_EQ(startup(QStringLiteral("Paths")).split(QLatin1Char(','))[2],
            chosen + QStringLiteral("/Tarvo2007_Music files"));
}

TEST_F(DjNewInstTest, ThePickerRefusesAFolderWithACommaAndStartsAtAnExistingFolder) {
  const QString withComma = makeFolder(QStringLiteral("a,b"));
  DjNewInst& f = openForm();
  f.Label10[0]->setCaption(root_ + QStringLiteral("/home/Music/deleted/deeper"));
  f.Command3[0]->Click();
  Dialog1& picker = form<Dialog1>();
  // Going up from "home/Music/deleted/deeper", both "deeper" and "deleted" are missing, so the
  // picker starts at "home/Music".
  EXPECT_EQ(picker.Dir1->Path(), musicFolder());  // the nearest folder that exists
  picker.Dir1->setPath(withComma);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("Contains A Comma"));
  picker.OKButton->Click();
  // A refused choice leaves the picker open and the installation form disabled, so another folder
  // can be picked; row 0's slot, gPaths[1], doesn't take the path.
  EXPECT_TRUE(isLoaded<Dialog1>());
  EXPECT_FALSE(f.isEnabled());
  EXPECT_NE(gPaths[1], withComma);
}

}  // namespace
}  // namespace tarvo
