// The WAV-to-MP3 encoder window over a fake source list: the log lines of each kind of row, the
// deletion of converted WAV files, Cancel and close during a run, the settings it shows, the
// rows and track table it updates, and a failure that ends the run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "intake/frmMp3.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// Drives the encoder window over a ListView that the fixture owns and hands over through
// gEncodeSource. A run case adds rows, opens the window, and calls or clicks Command1, which
// returns only when the run is over; the case then compares the log in List1, the progress text,
// the rows and the files on disk. The folders and the source list are globals, so they must be in
// place before the window is activated, and TearDown resets them for the next case. A few cases
// check only the settings parser or the path rule and open no window.
class frmMp3Test : public ::testing::Test {
 protected:
  // Points the home and config variables into the temporary folder, so that settings saved by a
  // case stay out of the user's own. The old values go into `saved` in the order of the name list,
  // which TearDown repeats.
  void SetUp() override {
    root = QString::fromStdString(dir.path());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      saved.append(qEnvironmentVariable(name));
      QDir(root).mkpath(QString::fromLatin1(name));
      qputenv(name, (root + QLatin1Char('/') + QString::fromLatin1(name)).toUtf8());
    }
    utility = makeFolder(QStringLiteral("Utility"));
    music = makeFolder(QStringLiteral("MUSIC"));
    gPaths = {};
    gPaths[3] = music;
    gPaths[8] = utility;
    gEncodeFolder = utility;
    source = std::make_unique<ListView>();
    source->setMultiSelect(true);
    // Twelve columns give the item's text and sub-items 1 to 11; 11 is the highest one a case
    // fills.
    for (int i = 0; i < 12; ++i) source->ColumnHeaders().Add();
    gEncodeSource = source.get();
    gLibraryChanged = false;
  }

  // The order matters: the window goes first, while its source list still exists, then the pending
  // settings are written, and only then do the variables return to their old values. Restored
  // earlier, a late write could miss the temporary folder.
  void TearDown() override {
    if (isLoaded<frmMp3>()) unload(form<frmMp3>());
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    test::settingsWritten();
    gEncodeSource = nullptr;
    gEncodeFolder.clear();
    gPaths = {};
    clearTrackTable();
    gLibraryChanged = false;
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    for (int i = 0; i < 3; ++i) qputenv(names[i], saved[i].toUtf8());
  }

  QString makeFolder(const QString& name) {
    QDir(root).mkpath(name);
    return root + QLatin1Char('/') + name;
  }
  // A selected (or not) row whose path sub-item names `path`.
  ListItem* addRow(const QString& text, const QString& path, bool selected = true,
                   int pathSubItem = 6) {
    ListItem* row = source->ListItems().Add(text);
    row->setSubItems(pathSubItem, path);
    // The run takes selected rows only, so passing false makes a row that must be left alone.
    row->setSelected(selected);
    return row;
  }
  QString wav(const QString& folder, const QString& name, int64_t frames = 44100,
              int channels = 2) {
    // The default of 44100 frames at 44100 Hz is one second of sound; a case that needs time to
    // act during the encoding asks for more.
    const QString p = folder + QLatin1Char('/') + name;
    test::writeToneWav(p, frames, channels, 44100, 440.0);
    return p;
  }
  static QStringList lines(const ListBox* list) {
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i) out << list->List(i);
    return out;
  }
  frmMp3& open() {
    frmMp3& f = form<frmMp3>();
    // Activation is what fills List2 from the source rows, and it is called directly so that a
    // case need not show the window. Rows added after this call are not in List2 until the next
    // activation.
    f.Form_Activate();
    return f;
  }

  // Declared first and so destroyed last: the folder outlives the source list and the strings that
  // name paths in it.
  test::TempDir dir;
  QString root, utility, music;
  QStringList saved;
  std::unique_ptr<ListView> source;
};

TEST_F(frmMp3Test, LogLinesOfEachKindOfRowAndWhatIsDeleted) {
  const QString good = wav(utility, QStringLiteral("good band - tone.wav"));
  const QString song = utility + QStringLiteral("/song.mp3");
  test::writeToneMp3(song, 44100);
  // A rate no conversion reaches: the one kind of WAV file the encoder refuses.
  const QString mono = utility + QStringLiteral("/mono voice.wav");
  test::writeWav(mono, test::sineTone(6000, 1, 20, 2.0), 1, 20);
  ListItem* goodRow = addRow(QStringLiteral("good band - tone.wav"), good);
  addRow(QStringLiteral("song.mp3"), song);
  // This file does exist, so only the missing selection can explain why it is in neither list and
  // stays on disk.
  addRow(QStringLiteral("skipped.wav"), wav(utility, QStringLiteral("skipped.wav")), false);
  addRow(QStringLiteral("mono voice.wav"), mono);
  addRow(QStringLiteral("missing.wav"), utility + QStringLiteral("/missing.wav"));

  frmMp3& f = open();
  // List2 shows the names with their words capitalised, while the rows and files keep their own
  // case, as the checks on goodRow show.
  EXPECT_EQ(lines(f.List2),
            QStringList({"Good Band - Tone.wav", "Song.mp3", "Mono Voice.wav", "Missing.wav"}));
  f.Check2->setValue(vbChecked);
  f.Command1_Click();

  EXPECT_EQ(lines(f.List1),
            QStringList({"Good Band - Tone.wav - Encoding Successfull",
                         "Song.mp3 - Not a Wave File, Left As Mp3",
                         "Mono Voice.wav - Encoding - Sample rate of 20 Hz not supported.",
                         "Missing.wav - Encoding File Can't be Found !"}));
  // Four selected rows add up to 1 converted, 2 failed (the 20 Hz file and the missing one) and 1
  // that was an MP3 already. The last part appears only when there is such a row.
  EXPECT_EQ(f.progressBar()->Text(),
            "Encoding Not Entirely Successful : 1 Track/s Converted, 2 Failed, 1 Left As Mp3");
  // Only the converted WAV file is deleted; its row now names the MP3 file.
  const QString goodMp3 = utility + QStringLiteral("/good band - tone.mp3");
  EXPECT_FALSE(QFileInfo::exists(good));
  EXPECT_GT(QFileInfo(goodMp3).size(), 0);
  EXPECT_EQ(goodRow->Text(), "good band - tone.mp3");
  EXPECT_EQ(goodRow->SubItems(6), goodMp3);
  EXPECT_TRUE(QFileInfo::exists(song));
  EXPECT_TRUE(QFileInfo::exists(mono));
  EXPECT_FALSE(QFileInfo::exists(utility + QStringLiteral("/mono voice.mp3")));
  EXPECT_TRUE(QFileInfo::exists(utility + QStringLiteral("/skipped.wav")));
  // Idle again.
  EXPECT_FALSE(f.busy());
  EXPECT_EQ(f.Command1->Caption(), "Encode");
  EXPECT_TRUE(f.Command2->isEnabled());
  EXPECT_TRUE(f.Check2->isEnabled());
}

// The disk refuses the MP3 file at one step of its writing (a write, the flush of the file or of
// its header, the close of either): the track is not counted converted, the WAV file stays
// although "Delete Source Files After Encoding" is ticked, and no file of the run is left.
TEST_F(frmMp3Test, AFileTheDiskRefusesIsNoConversionAndKeepsItsWav) {
  // `skip` is how many steps of that kind succeed before the failing one. For Sync, 0 hits the
  // flush of the file and 1 lets that pass and hits the flush of the header; for Write, 3 fails
  // the fourth write.
  const struct {
    const char* name;
    SaveStep step;
    int error;
    int skip;
  } cases[] = {
      {"a write", SaveStep::Write, ENOSPC, 3},
      {"the flush of the file", SaveStep::Sync, EIO, 0},
      {"the close of the file", SaveStep::Close, EIO, 0},
      {"the flush of the header", SaveStep::Sync, EIO, 1},
      {"the close after the header", SaveStep::Close, ENOSPC, 1},
  };
  // One window serves all the cases, so a List1 count of 1 after each click also shows that a run
  // starts with an empty log.
  frmMp3& f = open();
  f.Show();
  f.Check2->setValue(vbChecked);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source->ListItems().Clear();
    const QString tone = wav(utility, QStringLiteral("tone.wav"));
    addRow(QStringLiteral("tone.wav"), tone);
    FailNextSaveStep(c.step, c.error, c.skip);
    // A click of its own, not taken with the last one for a double click.
    QTest::mouseClick(f.Command1, Qt::LeftButton, {}, QPoint(), 600);
    // Drops a fault the run did not reach, so that it cannot strike a later save.
    ClearSaveFault();

    ASSERT_EQ(f.List1->ListCount(), 1);
    EXPECT_FALSE(f.List1->List(0).contains(QStringLiteral("Successfull")))
        << f.List1->List(0).toStdString();
    EXPECT_EQ(f.progressBar()->Text(),
              "Encoding Not Entirely Successful : 0 Track/s Converted, 1 Failed");
    EXPECT_TRUE(QFileInfo::exists(tone));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the check.
    EXPECT_EQ(QDir(utility).entryList(QDir::Files | QDir::Hidden), QStringList{"tone.wav"});
  }
}

TEST_F(frmMp3Test, NoSelectedRowLogsNothing) {
  addRow(QStringLiteral("a.wav"), wav(utility, QStringLiteral("a.wav")), false);
  frmMp3& f = open();
  f.Command1_Click();
  EXPECT_EQ(f.List1->ListCount(), 0);
  // With no row taken, nothing counts as failed or left, and the text is the one for full success.
  EXPECT_EQ(f.progressBar()->Text(), "Encoding Done Successfully");
}

TEST_F(frmMp3Test, CancelDuringTheSecondOfThreeAndCloseRefusedWhileBusy) {
  QStringList mp3s;
  for (const char* name : {"one", "two", "three"}) {
    // Three seconds of sound per file keep the second track encoding long enough for the timer to
    // act.
    addRow(QString::fromLatin1(name) + ".wav",
           wav(utility, QString::fromLatin1(name) + ".wav", 44100 * 3));
    mp3s << utility + QLatin1Char('/') + QString::fromLatin1(name) + ".mp3";
  }
  frmMp3& f = open();
  bool clicked = false;
  bool closeRefused = false;
  bool closeDisabled = false;
  QTimer user;
  // Command1_Click does not return during the run, so the user's part comes from a timer that
  // fires while the run handles events. One line in List1 means the first track is finished and
  // the second is under way.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (clicked || f.List1->ListCount() != 1) return;
    // Set before the calls below, so that a further timeout during them does nothing.
    clicked = true;
    closeDisabled = !f.Command2->isEnabled();
    closeRefused = !unload(f, vbFormControlMenu);
    // The button that starts a run also cancels, but it gives up the current track only: the third
    // is still converted.
    f.Command1->Click();  // "Cancel"
  });
  user.start(0);
  f.Command1_Click();
  user.stop();

  ASSERT_TRUE(clicked);
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(closeDisabled);
  EXPECT_TRUE(isLoaded<frmMp3>());
  EXPECT_EQ(lines(f.List1),
            QStringList({"One.wav - Encoding Successfull", "Two.wav - Encoding - Canceled",
                         "Three.wav - Encoding Successfull"}));
  EXPECT_TRUE(QFileInfo::exists(mp3s[0]));
  EXPECT_FALSE(QFileInfo::exists(mp3s[1]));
  EXPECT_TRUE(QFileInfo::exists(mp3s[2]));
  // A canceled track counts as failed, which makes 2 converted and 1 failed.
  EXPECT_EQ(f.progressBar()->Text(),
            "Encoding Not Entirely Successful : 2 Track/s Converted, 1 Failed");
}

TEST_F(frmMp3Test, ShowsTheStoredSettings) {
  // The text holds preset, bit rate, sample rate, VBR quality and VBR enabled, in that order. It
  // is saved before the window opens, because the window takes its values from there.
  SaveSetting(QStringLiteral("Mp3Encoding"), QStringLiteral("Presets"),
              QStringLiteral("-1,192,44100,2,0"));
  frmMp3& f = open();
  EXPECT_EQ(f.Label3->Caption(),
            " Current Preset : \r\n No Preset, Using Manual Settings\r\n Bitrate : 192 (Active)"
            "\r\n Sample Rate 44100 (Active)\r\n Vbr Quality High (Active)\r\n Vbr Enabled No "
            "(Active)");
  EXPECT_EQ(f.encoder()->EncodingPreset(), -1);
  EXPECT_EQ(f.encoder()->BitRate(), 192);
  EXPECT_EQ(f.encoder()->SampleRate(), 44100);
  EXPECT_EQ(f.encoder()->VbrQuality(), 2);
  EXPECT_EQ(f.encoder()->VbrEnabled(), 0);
  // Only the start of the version is compared, so another 3.x release of Lame passes too.
  EXPECT_TRUE(f.Label4->Caption().startsWith(QStringLiteral("Encoding With Lame 3.")));
  EXPECT_TRUE(f.Label4->Caption().contains(QStringLiteral("\r\nWebsite http")));
  EXPECT_EQ(f.Label2->Caption(), utility);
  EXPECT_EQ(f.Caption(), "TARVO 2007 Mp3 Encoder");
}

// Each part falls back on its own: "6,320" keeps both and takes 44100, 4 and 1 for the rest, and
// "x,,abc,9,1" loses only the first three. 99999999999 does not fit a 32-bit int, so the bit rate
// becomes 128 while the 8 before it and the parts after it stay.
TEST_F(frmMp3Test, PresetsWithMissingOrBadPartsUseThosePartsDefaults) {
  const struct {
    const char* text;
    EncoderPresetValues expected;
  } cases[] = {
      {"4,128,44100,4,1", {4, 128, 44100, 4, 1}},
      {"-1,192,48000,2,0", {-1, 192, 48000, 2, 0}},
      {"6,320", {6, 320, 44100, 4, 1}},
      {"", {4, 128, 44100, 4, 1}},
      {"x,,abc,9,1", {4, 128, 44100, 9, 1}},
      {"8,99999999999,44100,3,0", {8, 128, 44100, 3, 0}},
  };
  for (const auto& c : cases) {
    const EncoderPresetValues p = parsePresets(QString::fromLatin1(c.text));
    EXPECT_EQ(p.preset, c.expected.preset) << c.text;
    EXPECT_EQ(p.bitRate, c.expected.bitRate) << c.text;
    EXPECT_EQ(p.sampleRate, c.expected.sampleRate) << c.text;
    EXPECT_EQ(p.vbrQuality, c.expected.vbrQuality) << c.text;
    EXPECT_EQ(p.vbrEnabled, c.expected.vbrEnabled) << c.text;
  }
}

TEST_F(frmMp3Test, AMusicTrackKeepsItsPathsCaseAndTheTrackTableFollows) {
  // For a run over the music folder the row's path is in sub-item 4, not 6, and sub-item 11 holds
  // the track's index in the track table, here 1.
  gEncodeFolder = music;
  const QString track = wav(music, QStringLiteral("THE BAND - SONG.WAV"));
  clearTrackTable();
  growTrackTable(1);
  gTrackName[1] = QStringLiteral("THE BAND - SONG");
  gTrackPath[1] = track;
  ListItem* row = addRow(QStringLiteral("THE BAND - SONG.WAV"), track, true, 4);
  row->setSubItems(11, QStringLiteral("1"));

  frmMp3& f = open();
  f.Command1_Click();

  const QString mp3 = music + QStringLiteral("/THE BAND - SONG.mp3");
  // Only the log line is recased; the new file, the row and the table keep the capitals, which
  // matters where file names are case-sensitive.
  EXPECT_EQ(lines(f.List1), QStringList({"The Band - Song.wav - Encoding Successfull"}));
  EXPECT_GT(QFileInfo(mp3).size(), 0);
  EXPECT_TRUE(QFileInfo::exists(track));  // Check2 is not ticked
  EXPECT_EQ(row->Text(), "THE BAND - SONG.mp3");
  EXPECT_EQ(row->SubItems(4), mp3);
  EXPECT_EQ(row->SubItems(3), "?");
  EXPECT_EQ(gTrackPath[1], mp3);
  // The table's name has no extension, so the conversion changes the path alone.
  EXPECT_EQ(gTrackName[1], "THE BAND - SONG");
  EXPECT_TRUE(gLibraryChanged);
}

// Only a dot in the last path part starts an extension: the folder "a.WAV" stays, "x.y.wav" loses
// just ".wav", and "noext" gains ".mp3" although its folder's name has a dot.
TEST_F(frmMp3Test, TheMp3PathReplacesOnlyTheFilesExtension) {
  EXPECT_EQ(frmMp3::Mp3PathFor(QStringLiteral("/a.WAV/b/The Song.WAV")), "/a.WAV/b/The Song.mp3");
  EXPECT_EQ(frmMp3::Mp3PathFor(QStringLiteral("/music/x.y.wav")), "/music/x.y.mp3");
  EXPECT_EQ(frmMp3::Mp3PathFor(QStringLiteral("/music.d/noext")), "/music.d/noext.mp3");
}

TEST_F(frmMp3Test, AFailureToStartTheEncoderEndsTheRunAndClosesTheWindow) {
  // Preset 11 loads without complaint and is refused when the encoder starts, so the run ends with
  // a message box, not a log line.
  SaveSetting(QStringLiteral("Mp3Encoding"), QStringLiteral("Presets"),
              QStringLiteral("11,128,44100,4,1"));
  const QString a = wav(utility, QStringLiteral("a.wav"));
  addRow(QStringLiteral("a.wav"), a);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("An Error Occurred During Encoding: \r\n29772\r\n"
                                            "Invalid Format Parameters"));
  frmMp3& f = open();
  f.Check2->setValue(vbChecked);
  f.Command1_Click();
  // The window has unloaded itself inside the click, so from here the checks must not use `f`.
  EXPECT_FALSE(isLoaded<frmMp3>());
  EXPECT_TRUE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(utility + QStringLiteral("/a.mp3")));
  EXPECT_EQ(gEncodeSource, nullptr);
}

TEST_F(frmMp3Test, ActivationRefillsTheListAndUnloadStoresThePosition) {
  addRow(QStringLiteral("a.wav"), wav(utility, QStringLiteral("a.wav")));
  frmMp3& f = open();
  // The second activation must replace the lines of the first; appending would make the count 2.
  f.Form_Activate();
  EXPECT_EQ(f.List2->ListCount(), 1);
  f.Move(1500, 3000);
  // The position is read back instead of expecting 1500 and 3000, so the case still holds if Move
  // rounds to whole pixels.
  const int left = f.Left(), top = f.Top();
  EXPECT_TRUE(unload(f));
  EXPECT_EQ(GetSetting(QStringLiteral("Mp3Startup"), QStringLiteral("Mp3Posx")), CStr(left));
  EXPECT_EQ(GetSetting(QStringLiteral("Mp3Startup"), QStringLiteral("Mp3Posy")), CStr(top));
  EXPECT_EQ(gEncodeSource, nullptr);
  // The next window opens where this one was.
  gEncodeSource = source.get();
  EXPECT_EQ(form<frmMp3>().Left(), left);
  EXPECT_EQ(form<frmMp3>().Top(), top);
}

}  // namespace
}  // namespace tarvo
