// The configuration form: the load from an empty or damaged store, the save and its question, the
// reset and its undo, the colour rows as drawn, the encoding preset editor and the warning sound.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTest>

#include "AudioFixtures.h"
#include "ConfigFixture.h"
#include "app/EncoderPresets.h"
#include "app/WindowSettings.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/Settings.h"
#include "support/SettingsWritten.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

// Adds nothing to ConfigFixture; the derived name gives these cases a suite of their own, apart
// from the device tests built on the same fixture.
class TarvoConfigTest : public ConfigFixture {};

// The bars run against the colour: each holds 255 minus its component, so the colour 255,0,0 reads
// as bars 0,255,255.
std::array<int, 3> bars(TarvoConfig& f, int row) {
  return {f.VScroll1[size_t(row)]->Value(), f.VScroll2[size_t(row)]->Value(),
          f.VScroll3[size_t(row)]->Value()};
}

// Samples the centre pixel of the widget as it is painted, so a colour that was stored but never
// drawn fails the test. The centre is taken from the image's own size and so holds at any pixel
// ratio.
QColor preview(TarvoConfig& f, int row) {
  const QImage img = f.Shape4[size_t(row)]->grab().toImage();
  return img.pixelColor(img.width() / 2, img.height() / 2);
}

TEST_F(TarvoConfigTest, EmptyStoreShowsTheFirstOpeningValuesAndCancelWritesNothing) {
  TarvoConfig& f = open();
  EXPECT_EQ(f.currentPage(), 1);
  EXPECT_EQ(f.Slider1->Value(), 3);
  EXPECT_EQ(f.Slider2->Value(), 25);
  EXPECT_EQ(f.Slider3->Value(), 5);
  EXPECT_EQ(f.Slider4->Value(), 5);
  EXPECT_EQ(f.Slider5->Value(), 15);
  EXPECT_EQ(f.Slider6->Value(), 15);
  EXPECT_EQ(f.Text1->Text(), "3");
  EXPECT_EQ(f.Text2->Text(), "25");
  EXPECT_EQ(f.Text3->Text(), "5");
  EXPECT_EQ(f.Text4->Text(), "5");
  EXPECT_EQ(f.Text5->Text(), "15");
  EXPECT_EQ(f.Label16->Caption(), "15");
  EXPECT_TRUE(f.Option2->Value());
  EXPECT_EQ(f.Check1->Value(), vbChecked);
  EXPECT_EQ(f.Check3->Value(), vbChecked);
  EXPECT_EQ(f.Check5->Value(), vbChecked);
  EXPECT_FALSE(f.Command8->Visible());
  EXPECT_FALSE(gAudioWarnings);  // the box shows the stored choice; only the save applies it
  // Unlike the warning switch, these globals already hold the loaded values while the form is
  // merely open, before any save.
  EXPECT_EQ(gDefaultFadeSpeed, 25);
  EXPECT_EQ(gFFwFRev, 5);
  EXPECT_EQ(gPrevSecs, 15);
  // Sliders follow the DJ into their boxes.
  f.Slider2->setValue(40);
  EXPECT_EQ(f.Text2->Text(), "40");
  // Pages.
  f.TabStrip1->setCurrentIndex(3);
  // The tab index counts from 0 and currentPage() from 1, so index 3 is page 4.
  EXPECT_EQ(f.currentPage(), 4);

  f.Command2->click();
  EXPECT_FALSE(isLoaded<TarvoConfig>());
  EXPECT_EQ(consoleBack, 1);
  // "<missing>" is the default that startup() hands to GetSetting, so it proves the key is absent,
  // where an empty result could also be a stored empty value.
  EXPECT_EQ(startup("DefaultFadeSpeed"), "<missing>");
  EXPECT_EQ(presets(), "<missing>");
}

TEST_F(TarvoConfigTest, DamagedStoredValuesTakeDefaultsOrTheSliderRangeAndTheSaveRepairsThem) {
  // Numbers outside a slider's range go to its nearest end: 99 becomes 50 here, and -4 for
  // SpectralDisplay becomes 1. Text that is no number, such as "abc", takes the default instead, 3
  // for DefaultDelta.
  store("DefaultFadeSpeed", "99");
  store("DefaultDelta", "abc");
  store("SpectralDisplay", "-4");
  // A fraction is not damage: 12.4 loads as 12, not as the default 15.
  store("PanFadeBias", "12.4");
  // No option button stands for 7, so the load leaves all four off, and the save then stores 0.
  store("JukeLag", "7");
  store("ConBackCol", "1,2");
  // One component above 255 spoils the whole colour: the row takes its default 44,166,211 rather
  // than 255,0,0. Two components in place of three, as in ConBackCol, have the same effect, while
  // the valid "1,2,3" must come through unchanged.
  store("DeckBackCol", "300,0,0");
  store("SlistsBackCol", "1,2,3");
  // Starts away from 0, so that the 0 expected after the save can only come from the form.
  gJukeLag = 3;
  TarvoConfig& f = open();  // no message: every damaged value has its answer
  EXPECT_EQ(f.Slider2->Value(), 50);
  EXPECT_EQ(gDefaultFadeSpeed, 50);
  EXPECT_EQ(f.Slider1->Value(), 3);
  EXPECT_EQ(f.Slider3->Value(), 1);
  EXPECT_EQ(f.Slider6->Value(), 12);
  for (OptionButton* o : {f.Option1, f.Option2, f.Option3, f.Option4}) EXPECT_FALSE(o->Value());
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("JukeLag"), "0");
  EXPECT_EQ(gJukeLag, 0);
  EXPECT_EQ(startup("DefaultFadeSpeed"), "50");
  EXPECT_EQ(startup("DefaultDelta"), "3");
  EXPECT_EQ(startup("ConBackCol"), "164,117,56");
  EXPECT_EQ(startup("DeckBackCol"), "44,166,211");
  EXPECT_EQ(startup("SlistsBackCol"), "1,2,3");
  EXPECT_EQ(startup("AfadeSet"), "1");
  EXPECT_EQ(consoleBack, 1);
}

TEST_F(TarvoConfigTest, NoToTheSaveQuestionWritesNothingAndKeepsTheEdits) {
  TarvoConfig& f = open();
  f.Slider1->setValue(7);
  f.Option4->setValue(true);
  // The answer is queued before the click, because the question is asked and answered while
  // click() is still running.
  dialogs.answerMsgBox(vbNo, "Are You Sure You Want To Alter Configuration Settings ?");
  f.Command1->click();
  ASSERT_TRUE(isLoaded<TarvoConfig>());
  EXPECT_EQ(f.Slider1->Value(), 7);
  EXPECT_EQ(startup("DefaultDelta"), "<missing>");
  EXPECT_EQ(startup("JukeLag"), "<missing>");
  // The console is handed control only when the form closes; after a "No" the form is still open,
  // so the count must not move.
  EXPECT_EQ(consoleBack, 0);
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("DefaultDelta"), "7");
  // The option buttons are stored by number: Option4 gives JukeLag "4".
  EXPECT_EQ(startup("JukeLag"), "4");
}

// Save And Close writes every setting the form changes in one write of the settings file: on a
// slow disk the DJ waits for two flushes (the file's and its folder's), not two a setting.
TEST_F(TarvoConfigTest, SaveAndCloseIsOneWriteAndOneFlushOfTheSettingsFile) {
  TarvoConfig& f = open();
  f.Slider1->setValue(7);
  dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
  // Waits out any write still pending from the opening, so that its flushes are not counted as the
  // save's. The counter is then read as a difference, since it keeps running across writes.
  settingsWritten();
  const long flushes = SaveSyncsMade();
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  ASSERT_FALSE(isLoaded<TarvoConfig>());
  settingsWritten();
  EXPECT_EQ(SaveSyncsMade() - flushes, 2);
  // Guards the flush count: a save that dropped settings would also be cheap. These 14 keys
  // written one by one would take 28 flushes.
  for (const char* key : {"DefaultDelta", "DefaultFadeSpeed", "AudioWarnings", "SpectralDisplay",
                          "JukeLag", "ConBackCol", "DeckBackCol", "SlistsBackCol", "SbitesBackCol",
                          "FFwFRev", "PrevSecs", "FixTrackDurErrors", "PanFadeBias", "AfadeSet"})
    EXPECT_NE(startup(key), "<missing>") << key;
  EXPECT_EQ(startup("DefaultDelta"), "7");
  EXPECT_NE(presets(), "<missing>");
}

// On a disk that holds every flush, Save And Close closes the form at once, without a wait for the
// disk (no notice, the music's timers never held up): what it saved reads back at once, and is in
// the settings file once the disk is done.
TEST_F(TarvoConfigTest, SaveAndCloseOnASlowDiskClosesAtOnce) {
  installWriteWaits();
  TarvoConfig& f = open();
  f.Slider1->setValue(7);
  // Empties the writer before the disk is held, so the only write that can be stuck behind the
  // hold is the one from Save And Close.
  settingsWritten();
  test::HeldDisk disk;
  SetSaveSyncHold(disk.hold());
  dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  // The results are kept in variables and checked after the clean-up. A failing ASSERT here would
  // leave the test with the disk held and the hooks still set for the next case.
  const bool closedWhileHeld = !isLoaded<TarvoConfig>() && disk.stillHolds();
  const bool noticeShown = writeWaitNotice() != nullptr;
  // Read while the disk is still held, so the value has to come from what was handed over for
  // writing and not from a finished write.
  EXPECT_EQ(startup("DefaultDelta"), "7");
  disk.letGo();
  settingsWritten();
  SetSaveSyncHold({});
  BackgroundWriter::setEventLoopWait({});
  EXPECT_TRUE(closedWhileHeld);
  EXPECT_FALSE(noticeShown);
  // Opens the file with a separate QSettings, because GetSetting could answer from memory and
  // would prove nothing about the disk.
  EXPECT_EQ(QSettings(settingsFilePath(), QSettings::IniFormat).value("Startup/DefaultDelta"), "7");
}

TEST_F(TarvoConfigTest, ResetWithNothingTickedSetsOnlyTheGlobalsAndUndoReadsTheStoreAgain) {
  store("DefaultDelta", "6");
  store("DefaultFadeSpeed", "40");
  // A marker with no stored value behind it: "No" must leave the 2 alone, and the confirmed reset
  // must turn it into 0.
  gDefaultFade = 2;
  TarvoConfig& f = open();
  EXPECT_EQ(gDefaultDelta, 6);
  dialogs.answerMsgBox(vbNo, "Are You Sure You Wish To Reset Selected Values To Defaults ?");
  f.Command3->click();
  EXPECT_EQ(gDefaultFade, 2);
  EXPECT_FALSE(f.Command8->Visible());

  dialogs.answerMsgBox(vbYes, "Are You Sure You Wish To Reset Selected Values To Defaults ?");
  dialogs.answerMsgBox(vbOK,
                       "The Selected Values Have Been Reset\nPlease Examine The Reset Values, Then "
                       "Click Save And Close !");
  f.Command3->click();
  EXPECT_EQ(gDefaultFade, 0);
  EXPECT_EQ(gDefaultFadeSpeed, 25);
  EXPECT_EQ(gDefaultDelta, 3);
  EXPECT_EQ(f.Slider1->Value(), 6) << "nothing ticked: the controls stay";
  EXPECT_TRUE(f.Command8->Visible());

  // An edit made after the reset shows what undo goes back to: the slider returns to the stored 6,
  // not to this 9.
  f.Slider1->setValue(9);
  f.Command8->click();
  EXPECT_EQ(f.Slider1->Value(), 6);
  EXPECT_EQ(gDefaultDelta, 6);
  EXPECT_EQ(gDefaultFadeSpeed, 40);
  // Undo reloads the store and keeps no copy of the earlier state, so the 2 this global held
  // before the reset does not come back.
  EXPECT_EQ(gDefaultFade, 0);
  EXPECT_FALSE(f.Command8->Visible());
  EXPECT_EQ(startup("DefaultDelta"), "6") << "neither reset nor undo writes";
}

TEST_F(TarvoConfigTest, TickedResetItemsSetTheirControls) {
  store("DefaultFadeSpeed", "40");
  store("FFwFRev", "9");
  store("PrevSecs", "20");
  store("PanFadeBias", "19");
  store("FixTrackDurErrors", "0");
  store("AudioWarnings", "0");
  TarvoConfig& f = open();
  // The stored values all differ from the defaults (40 against 25, 9 against 5, 20 against 15, 19
  // against 15, two boxes off against on), so a control the reset passed over would show.
  for (int item : {1, 3, 10, 11, 12, 13}) f.Check4[size_t(item)]->setValue(vbChecked);
  dialogs.answerMsgBox(vbYes);
  dialogs.answerMsgBox(vbOK, "The Selected Values Have Been Reset");
  f.Command3->click();
  EXPECT_EQ(f.Slider2->Value(), 25);
  EXPECT_EQ(f.Check1->Value(), vbChecked);
  EXPECT_EQ(f.Slider4->Value(), 5);
  EXPECT_EQ(f.Slider5->Value(), 15);
  EXPECT_EQ(f.Slider6->Value(), 15);
  EXPECT_EQ(f.Check3->Value(), vbChecked);
  EXPECT_EQ(f.Check4[1]->Value(), vbChecked) << "the ticks stay";
}

TEST_F(TarvoConfigTest, ColourRowsShowTheStoredColourAndTheResetColourAsDrawn) {
  store("ConBackCol", "255,0,0");
  TarvoConfig& f = open();
  EXPECT_EQ(bars(f, 0), (std::array<int, 3>{0, 255, 255}));
  EXPECT_EQ(f.Labred[0]->Caption(), "255");
  EXPECT_EQ(f.Labgr[0]->Caption(), "0");
  EXPECT_EQ(f.Labbl[0]->Caption(), "0");
  EXPECT_EQ(preview(f, 0), QColor(255, 0, 0));
  EXPECT_EQ(preview(f, 1), QColor(44, 166, 211));
  // Dragging a bar moves the preview with it.
  f.VScroll3[1]->setSliderDown(true);
  // With the bar held down, Qt reports the new position as a drag through sliderMoved. Position
  // 255 means blue 0, which turns 44,166,211 into 44,166,0.
  f.VScroll3[1]->setSliderPosition(255);
  EXPECT_EQ(f.Labbl[1]->Caption(), "0");
  EXPECT_EQ(preview(f, 1), QColor(44, 166, 0));
  f.VScroll3[1]->setSliderDown(false);
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("ConBackCol"), "255,0,0");
  EXPECT_EQ(startup("DeckBackCol"), "44,166,0");

  TarvoConfig& again = open();
  again.Check4[6]->setValue(vbChecked);
  dialogs.answerMsgBox(vbYes);
  dialogs.answerMsgBox(vbOK);
  again.Command3->click();
  // The reset colour 102,88,98 gives 255-102=153, 255-88=167 and 255-98=157. It is not the
  // 164,117,56 that replaces a damaged stored value.
  EXPECT_EQ(bars(again, 0), (std::array<int, 3>{153, 167, 157}));
  EXPECT_EQ(preview(again, 0), QColor(102, 88, 98));
  ASSERT_TRUE(save(again));
  EXPECT_EQ(startup("ConBackCol"), "102,88,98");
}

// A settings file the disk cannot write (a folder stands in its place): Save And Close closes the
// form all the same, and the program's report says that the settings were not saved, naming the
// file, once the write has failed.
TEST_F(TarvoConfigTest, AFailedSettingsWriteIsSaidAfterTheFormClosed) {
  setSettingsSaveFailedReport(SayQueuedSettingsNotSaved);
  TarvoConfig& f = open();
  const QString file = settingsFilePath();
  // The file has to go first, since mkpath cannot make a folder where a file stands. The folder
  // left under that name then makes the write fail.
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));
  dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
  f.Command1->click();
  EXPECT_FALSE(isLoaded<TarvoConfig>());
  EXPECT_EQ(consoleBack, 1);
  settingsWritten();
  // The report hook is taken off before the ASSERT below, which would leave the test early and
  // keep the hook set for later cases.
  setSettingsSaveFailedReport({});
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].contains(file)) << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.notices()[0].contains("The settings file keeps what it held"));
  QDir(file).removeRecursively();
}

// ---- Encoding presets
// ----------------------------------------------------------------------------

TEST_F(TarvoConfigTest, DefaultPresetIsRowFiveWithTheManualControlsOff) {
  TarvoConfig& f = open();
  EXPECT_EQ(f.cboOption->ListCount(), 16);
  EXPECT_EQ(f.cboOption->ListIndex(), 5);
  // A preset's number is one below its list row: row 5 is preset 4, and -1 means that no preset is
  // applied.
  EXPECT_EQ(f.appliedPreset(), 4);
  EXPECT_EQ(f.Label6->Caption(), "R3 Mix Quality (VBR 44.1kHz, 190-200kbps)");
  for (QWidget* w : {static_cast<QWidget*>(f.List1), static_cast<QWidget*>(f.List2),
                     static_cast<QWidget*>(f.List3), static_cast<QWidget*>(f.Check2)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(f.List1->List(f.List1->ListIndex()), "128");
  EXPECT_EQ(f.List2->List(f.List2->ListIndex()), "44100");
  EXPECT_EQ(f.List3->ListIndex(), 4);
  ASSERT_TRUE(save(f));
  EXPECT_EQ(presets(), kDefaultPresets);
}

TEST_F(TarvoConfigTest, ManualAndVbrSwitchesEnableTheirControlsAndOnlyAppliedRowsCount) {
  TarvoConfig& f = open();
  f.Command7->click();  // "Manual Setting"
  EXPECT_EQ(f.appliedPreset(), -1);
  EXPECT_EQ(f.Label6->Caption(), "No Preset, Using Manual Settings");
  for (QWidget* w : {static_cast<QWidget*>(f.List1), static_cast<QWidget*>(f.List2),
                     static_cast<QWidget*>(f.List3), static_cast<QWidget*>(f.Check2),
                     static_cast<QWidget*>(f.Lbl3)})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  // Switching VBR off disables only the quality list and its label; the bit rate still counts, so
  // List1 stays enabled.
  f.Check2->setValue(vbUnchecked);
  EXPECT_FALSE(f.List3->isEnabled());
  EXPECT_FALSE(f.Lbl3->isEnabled());
  EXPECT_TRUE(f.List1->isEnabled());
  f.List1->setListIndex(10);  // 192
  // A row that is only clicked, or a "Not In Use" row, is not applied.
  f.cboOption->setListIndex(8);
  EXPECT_EQ(f.appliedPreset(), -1);
  f.cboOption->setListIndex(12);
  f.Command5->click();
  EXPECT_EQ(f.appliedPreset(), -1);
  ASSERT_TRUE(save(f));
  // The fields are preset, bit rate, sample rate, VBR quality and VBR switch. The quality 4 is
  // still written although its list is disabled.
  EXPECT_EQ(presets(), "-1,192,44100,4,0");
}

TEST_F(TarvoConfigTest, ResetItemFiveAppliesTheDefaultPreset) {
  // Every field differs from the default preset's, so the final comparison shows that the reset
  // brought back the lists and the VBR switch as well as the preset number.
  SaveSetting("Mp3Encoding", "Presets", "-1,192,48000,2,0");
  TarvoConfig& f = open();
  EXPECT_EQ(f.appliedPreset(), -1);
  f.Check4[5]->setValue(vbChecked);
  dialogs.answerMsgBox(vbYes);
  dialogs.answerMsgBox(vbOK);
  f.Command3->click();
  EXPECT_EQ(f.cboOption->ListIndex(), 5);
  EXPECT_EQ(f.appliedPreset(), 4);
  EXPECT_EQ(f.Check2->Value(), vbChecked);
  EXPECT_FALSE(f.List1->isEnabled());
  ASSERT_TRUE(save(f));
  EXPECT_EQ(presets(), kDefaultPresets);
}

TEST_F(TarvoConfigTest, DamagedOrUnusualPresetStringsAreShownAndWrittenBackSafely) {
  // Each string is loaded and saved without an edit. A value with no list row comes back
  // differently by field: the bit rate is saved as the row's text, so it turns empty, while the
  // VBR quality is saved as the row's number, so it turns into -1.
  const struct {
    const char* stored;
    const char* saved;
  } cases[] = {
      {"x,y", "4,128,44100,4,1"},                // not numbers: the default fields
      {"4,100,44100,4,1", "4,,44100,4,1"},       // no such bit rate: no row, an empty field
      {"11,160,22050,4,1", "11,160,22050,4,1"},  // "Not In Use": kept as stored
      {"99,160,22050,4,1", "99,160,22050,4,1"},  // no such row: kept as stored
      {"-1,64,16000,12,1", "-1,64,16000,-1,1"},  // no such VBR quality: no row
  };
  for (const auto& c : cases) {
    SaveSetting("Mp3Encoding", "Presets", c.stored);
    TarvoConfig& f = open();
    ASSERT_TRUE(save(f)) << c.stored;
    EXPECT_EQ(presets(), c.saved) << c.stored;
    // Lets the closed form be deleted before the next round opens one.
    flushDeferredDeletes();
  }
}

// ---- Warning sound
// -------------------------------------------------------------------------------

TEST_F(TarvoConfigTest, WarningSoundIsMeasuredAndStoredAtOnceOnlyWhenShortEnough) {
  const QString folder = makeFolder("sounds");
  const QString exact = folder + "/exact.wav", longer = folder + "/longer.MP3",
                text = folder + "/notes.mp3";
  // 33075 samples at 44.1 kHz are exactly the 0.75 s limit, so the limit itself must be accepted.
  writeToneWav(exact, 33075);   // 0.75 s at 44.1 kHz
  writeToneMp3(longer, 33516);  // 0.76 s
  {
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("This is not a sound.\r\n");
  }
  const QString stored = programFolder() + "/ello.Mp3";
  TarvoConfig& f = open();
  // Chooses a file through the form's button; an empty path plays a cancelled dialog. Whatever the
  // outcome, the form must be enabled again afterwards.
  auto choose = [&](const QString& path) {
    FileDialogAnswer a;
    a.accepted = !path.isEmpty();
    if (a.accepted) a.files << path;
    dialogs.answerFile(a);
    f.Command6->click();
    EXPECT_TRUE(f.isEnabled());
  };

  choose(QString());  // cancelled
  EXPECT_EQ(startup("AudioWarningFilePath"), "<missing>");
  EXPECT_EQ(gAudioWarningFile, stored);
  const FileDialogRequest& request = dialogs.fileDialogs().last();
  EXPECT_EQ(request.title, "Change Audio Warning Loop");
  EXPECT_EQ(request.initialFolder, programFolder());
  EXPECT_TRUE(request.mustExist);
  // The filter finds MP3 files whatever the case of their extension.
  const QStringList filters = qtNameFilters(request.filter);
  ASSERT_EQ(filters.size(), 1);
  // Keeps what follows the last "(" and drops the closing bracket, so "Name (*.a *.b)" would leave
  // "*.a *.b".
  const QString patterns = filters[0].section('(', -1).chopped(1);
  for (const auto& [name, match] : {std::pair{"a.mp3", true},
                                    {"B.MP3", true},
                                    {"c.Mp3", true},
                                    {"d.wav", false},
                                    {"e.mp3x", false}}) {
    // One matching pattern is enough. The converted expressions are case-sensitive and anchored at
    // both ends, so the patterns themselves must cover every spelling of the extension, and
    // "e.mp3x" must not pass on its beginning.
    bool any = false;
    for (const QString& p : patterns.split(' '))
      any = any || QRegularExpression(QRegularExpression::wildcardToRegularExpression(p))
                       .match(name)
                       .hasMatch();
    EXPECT_EQ(any, match) << name;
  }

  dialogs.answerMsgBox(vbOK, "The file " + longer +
                                 " Duration Is too long for Warning loop\nLength Can Be No More "
                                 "Than 0.75 Seconds !");
  choose(longer);
  EXPECT_EQ(startup("AudioWarningFilePath"), "<missing>");
  // The name ends in .mp3 but the content is text, so the refusal has to come from measuring the
  // file, with a message other than the one for a long sound.
  dialogs.answerMsgBox(vbOK, "The file " + text + " Cannot Be Used As A Warning Sound");
  choose(text);
  EXPECT_EQ(startup("AudioWarningFilePath"), "<missing>");
  EXPECT_EQ(gAudioWarningFile, stored);

  // A WAV file is accepted although the dialog's filter offers only MP3: the filter limits what is
  // listed, not what can be used.
  choose(exact);
  EXPECT_EQ(startup("AudioWarningFilePath"), exact);
  EXPECT_EQ(gAudioWarningFile, exact);
  // Stored the moment it was chosen: cancelling the form keeps it.
  f.Command2->click();
  EXPECT_EQ(startup("AudioWarningFilePath"), exact);
}

TEST_F(TarvoConfigTest, WarningsComeOnOnlyFromASaveWithASoundThatIsThere) {
  const QString sound = makeFolder("sounds") + "/beep.wav";
  writeToneWav(sound, 22050);
  // Warnings need both a save and an existing sound file; the four rows run through each
  // combination, and only the last one switches them on.
  const struct {
    const char* step;
    bool fileThere, save, on;
  } steps[] = {{"opened and cancelled", false, false, false},
               {"saved ticked, no sound file", false, true, false},
               {"opened and cancelled with the sound there", true, false, false},
               {"saved ticked with the sound there", true, true, true}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.step);
    gAudioWarnings = false;  // as the console left them after a missing sound
    gAudioWarningFile = st.fileThere ? sound : programFolder() + "/ello.Mp3";
    // Stored afresh in every round, since a save in an earlier round may have rewritten it.
    store("AudioWarnings", "1");
    TarvoConfig& f = open();
    EXPECT_EQ(f.Check1->Value(), vbChecked);
    EXPECT_FALSE(gAudioWarnings);
    if (st.save)
      ASSERT_TRUE(save(f));
    else
      f.Command2->click();
    EXPECT_FALSE(isLoaded<TarvoConfig>());
    EXPECT_EQ(gAudioWarnings, st.on);
    flushDeferredDeletes();
  }
}

}  // namespace
}  // namespace tarvo::test
