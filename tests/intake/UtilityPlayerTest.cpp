// The utility-folder player: the list of staged files (the "#" rule, what is left out), the play
// button's state, the volume slider and what the device hears, the settings it keeps, the
// release of the sample when it closes, and its place among the console's tool forms.

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "AudioFixtures.h"
#include "IntakeFixture.h"
#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "intake/frmUtil.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {
namespace {

// Each test runs against its own virtual backend, put into the AudioEngine singleton before any
// form exists. A test that needs sound moves time on with advance() and then measures what each
// named device recorded. The tool form globals outlive a test, so they are reset both before and
// after it.
class UtilityPlayerTest : public test::IntakeFixture {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
    gRequestedToolForm.clear();
  }
  void TearDown() override {
    // The base is torn down first, while the engine still has the virtual backend; the backend
    // goes last.
    IntakeFixture::TearDown();
    gReturnToConsoleHook = nullptr;
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
    AudioEngine::instance().setBackend(nullptr);
  }

  static QStringList column(const frmUtil& f, int which) {
    QStringList out;
    // Names come out in row order, so comparing a column checks the sorting as well as the text.
    for (const UtilRow& r : f.rows()) out << (which == 0 ? r.displayName : r.artist);
    return out;
  }

  // Clicks row `index` (0-based) of the list.
  static void click(frmUtil& f, int index) {
    // ListItems counts from 1, rows() from 0.
    ListItem* item = f.ListView1->ListItems().Item(index + 1);
    f.ListView1->setSelectedItem(item);
    f.ListView1_ItemClick(item);
  }

  std::shared_ptr<VirtualBackend> backend;
};

TEST_F(UtilityPlayerTest, ListsStagedFilesByTheirDisplayNames) {
  const struct {
    const char* artistFolder;
    const char* fileName;
  } cases[] = {
      {"Band", "Song Title #2001-Jan# #.mp3"},  // three "#": title field and extension
      {"Band", "Two#Hashes#.mp3"},              // two and four "#": the whole name
      {"Band", "Four#a#b#c#.wav"},
      {"Band", "No Hash.txt"},  // every file, whatever its extension
      {" Other Band ", "  Spaced #0000-xxx#Album#.mp3"},
  };
  for (const auto& c : cases) test::writeFile(staged(c.artistFolder, c.fileName), "x");
  test::writeFile(gPaths[8] + "/Loose#2001-Jan# #.mp3", "x");             // directly in the folder
  test::writeFile(gPaths[8] + "/Band/deeper/Deep#2001-Jan# #.mp3", "x");  // one level too deep

  frmUtil& f = form<frmUtil>();
  // With exactly three "#", the text before the first is joined to the extension: "Song Title
  // #2001-Jan# #.mp3" gives "Song Title .mp3". The other band comes first although "B" sorts
  // before "O", which fits an order by the untrimmed folder name, whose leading space sorts lower.
  EXPECT_EQ(column(f, 0), (QStringList{"Spaced .mp3", "Four#a#b#c#.wav", "No Hash.txt",
                                       "Song Title .mp3", "Two#Hashes#.mp3"}));
  EXPECT_EQ(column(f, 1), (QStringList{"Other Band", "Band", "Band", "Band", "Band"}));
  // The path keeps the raw name, "#" fields and all, because it is what gets played; only the
  // display name is shortened.
  EXPECT_EQ(f.rows()[3].path, staged("Band", "Song Title #2001-Jan# #.mp3"));
  EXPECT_EQ(f.ListView1->ListItems().Item(4)->SubItems(2), f.rows()[3].path);
  EXPECT_EQ(f.ListView1->ListItems().Item(1)->SubItems(1), "Other Band");
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(UtilityPlayerTest, MissingUtilityFolderIsReported) {
  QDir(gPaths[8]).removeRecursively();
  // The answer is set up before the form is created, since the message comes up while it loads.
  dialogs_.answerMsgBox(vbOK, gPaths[8]);
  frmUtil& f = form<frmUtil>();
  EXPECT_TRUE(f.rows().empty());
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(UtilityPlayerTest, SliderSetsVolumeAndLevel) {
  frmUtil& f = form<frmUtil>();
  const struct {
    int slider;
    // The slider counts hundredths of a decibel of attenuation, so the volume is its negative. The
    // level shown is 50 minus a hundredth of the slider: 1250 gives 50 - 12.5 = 37.5.
    long volume;
    const char* level;
  } cases[] = {{0, 0, "50"}, {5000, -5000, "0"}, {1250, -1250, "37.5"}, {2500, -2500, "25"}};
  for (const auto& c : cases) {
    f.Slider1->setValue(c.slider);
    EXPECT_EQ(f.MediaPlayer1->Volume(), c.volume) << c.slider;
    EXPECT_EQ(f.Label2->Caption(), c.level) << c.slider;
  }
}

TEST_F(UtilityPlayerTest, StoredVolumeIsHeldToTheSlider) {
  const struct {
    const char* stored;
    // Text that is no number gives 0, and numbers are held to 0..5000, so "9000" becomes 5000 and
    // "-40" becomes 0.
    int slider;
  } cases[] = {{"1200", 1200}, {"abc", 0}, {"", 0}, {"9000", 5000}, {"-40", 0}, {"2500.4", 2500}};
  for (const auto& c : cases) {
    EXPECT_EQ(frmUtil::SliderValueOf(c.stored), c.slider) << c.stored;
  }
  SaveSetting("Startup", "UtilMediaVol", "loud");
  frmUtil& f = form<frmUtil>();
  EXPECT_EQ(f.Slider1->Value(), 0);
  EXPECT_EQ(f.MediaPlayer1->Volume(), 0);
}

TEST_F(UtilityPlayerTest, SettingsRoundTrip) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  {
    frmUtil& f = form<frmUtil>();
    f.Slider1->setValue(1200);
    // Form positions are in twips, 15 to the pixel; on a screen whose origin is 0,0 this is 600,
    // 450.
    f.Move((screen.x() + 40) * 15, (screen.y() + 30) * 15);
    f.Command3_Click();
  }
  EXPECT_EQ(GetSetting("Startup", "UtilMediaVol"), "1200");
  EXPECT_EQ(GetSetting("Startup", "UtilPosx"), QString::number((screen.x() + 40) * 15));
  {
    frmUtil& f = form<frmUtil>();
    EXPECT_EQ(f.Slider1->Value(), 1200);
    EXPECT_EQ(f.MediaPlayer1->Volume(), -1200);
    EXPECT_EQ(f.Left(), (screen.x() + 40) * 15);
    EXPECT_EQ(f.Top(), (screen.y() + 30) * 15);
    // The form has to be gone before the settings are changed below, so that the next
    // form<frmUtil>() loads afresh and reads them.
    unload(f);
  }
  // A position on no screen puts the window at the origin.
  SaveSetting("Startup", "UtilPosx", "9999999");
  SaveSetting("Startup", "UtilPosy", "600");
  frmUtil& f = form<frmUtil>();
  // Only the X stored is far out, yet Top is 0 too: the position is dropped as a pair.
  EXPECT_EQ(f.Left(), 0);
  EXPECT_EQ(f.Top(), 0);
}

TEST_F(UtilityPlayerTest, PlaysTheClickedRowAtTheSliderVolume) {
  QDir().mkpath(staged("Band", ""));
  test::writeToneWav(staged("Band", "Tone#2001-Jan# #.wav"), 44100 * 2, 2, 44100, 440.0, 0.5);
  frmUtil& f = form<frmUtil>();
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_FALSE(f.Command2->isEnabled()) << "nothing to play before a row is clicked";
  click(f, 0);
  EXPECT_TRUE(f.Command2->isEnabled());

  f.Command2_Click();
  EXPECT_EQ(f.MediaPlayer1->PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(f.MediaPlayer1->FileName(), staged("Band", "Tone#2001-Jan# #.wav"));
  EXPECT_EQ(f.Label1->Caption(), "Currently Playing Sample Tone.wav");
  backend->advance(8192);
  // Measured from frame 2048 to 8192, leaving out the start. A sine of amplitude 0.5 has an RMS of
  // about 0.354.
  const double full = test::rms(backend->recording("Main"), 0, 2048, 8192);
  EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.02) << "the default device hears the sample";
  EXPECT_LT(test::rms(backend->recording("PFL"), 0), 1e-6);

  f.Slider1->setValue(2500);  // -25 dB
  backend->clearRecordings();
  backend->advance(8192);
  const double quiet = test::rms(backend->recording("Main"), 0, 2048, 8192);
  // The ratio to the first measurement is checked, so only the slider's effect counts: -25 dB is a
  // factor of about 0.056.
  EXPECT_NEAR(20 * std::log10(quiet / full), -25.0, 0.5);

  f.Command1_Click();
  EXPECT_EQ(f.MediaPlayer1->PlayState(), MediaPlayer::mpStopped);
}

TEST_F(UtilityPlayerTest, ClosingByTheCloseBoxEndsTheSample) {
  QDir().mkpath(staged("Band", ""));
  test::writeToneWav(staged("Band", "Tone#2001-Jan# #.wav"), 44100 * 4);
  frmUtil& f = form<frmUtil>();
  click(f, 0);
  f.Command2_Click();
  backend->advance(4096);
  // Without sound here, the silence checked after closing would prove nothing.
  ASSERT_GT(test::rms(backend->recording("Main"), 0), 0.1);
  EXPECT_TRUE(unload(f, vbFormControlMenu));
  // Silent at once, not only when the window's object is deleted later.
  backend->clearRecordings();
  backend->advance(4096);
  // The check starts at frame 1024, about 23 ms after the close. Deferred deletes are flushed only
  // afterwards, so the silence must come from the unload itself.
  EXPECT_LT(test::peak(backend->recording("Main"), 0, 1024), 1e-6);
  flushDeferredDeletes();
}

TEST_F(UtilityPlayerTest, UnplayableFileIsNamed) {
  // The list takes files without looking inside them, so this one gets a row and fails only when
  // played.
  test::writeFile(staged("Band", "Broken#2001-Jan# #.mp3"), QByteArray(4000, 'z'));
  frmUtil& f = form<frmUtil>();
  click(f, 0);
  dialogs_.answerMsgBox(vbOK, staged("Band", "Broken#2001-Jan# #.mp3"));
  f.Command2_Click();
  EXPECT_NE(f.MediaPlayer1->PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(f.Label1->Caption(), "");
}

TEST_F(UtilityPlayerTest, IsAToolFormOfTheConsole) {
  registerToolForm<frmUtil>("frmUtil");
  int handBacks = 0;
  gReturnToConsoleHook = [&handBacks] { ++handBacks; };
  gRequestedToolForm = "frmUtil";
  ASSERT_TRUE(ShowToolForm());
  // Checked before form<frmUtil>(), which would itself create a form that was not loaded.
  ASSERT_TRUE(isLoaded<frmUtil>());
  frmUtil& f = form<frmUtil>();
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(gToolFormOpen);
  EXPECT_EQ(f.Timer1->Interval(), 2000);
  EXPECT_FALSE(ShowToolForm()) << "the form shown already is refused";
  f.Command3_Click();
  EXPECT_FALSE(isLoaded<frmUtil>());
  EXPECT_FALSE(gToolFormOpen);
  // Closing hands control back to the console exactly once.
  EXPECT_EQ(handBacks, 1);
}

}  // namespace
}  // namespace tarvo
