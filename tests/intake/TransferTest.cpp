// The transfer window over a fixture library: the staged-file list (names, tags, counts), the
// column and file-name edits, delete, the hand-over to the encoder, and the move into the library
// with its information files, tables, reference folders, manager rows, duplicates and failures.

#include <sndfile.h>

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <utility>

#include "AudioFixtures.h"
#include "IntakeFixture.h"
#include "app/ToolForms.h"
#include "app/basCommandOutput.h"
#include "intake/FrmTransfer.h"
#include "intake/ListLabelEdit.h"
#include "intake/StagedName.h"
#include "intake/frmCDview.h"
#include "intake/frmMp3.h"
#include "library/FrmMap.h"
#include "library/TrackFileChanges.h"
#include "library/TrackInfoFile.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/vb/Vb.h"
#include "support/KillableChild.h"

namespace tarvo {
namespace {

using test::makeMp3;
using test::readBytes;
using test::TagSpec;

// The program's own message and input boxes shown for real, each with its event loop, and
// answered as a hand would once the box has been up a few moments (the program runs meanwhile):
// a message box with a click on its first button (its text noted), an input box by `onInput`.
class RealBoxes {
 public:
  explicit RealBoxes(std::function<void(QInputDialog&)> onInput = {})
      : onInput_(std::move(onInput)), previous_(&dialogDriver()) {
    setDialogDriver(nullptr);
    QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
    poll_.start(10);
  }
  ~RealBoxes() { setDialogDriver(previous_); }
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

  // The texts of the message boxes answered since the last call.
  QStringList takeMessages() { return std::exchange(messages_, {}); }

 private:
  void answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == answered_) return;
    if (modal != seen_) {
      seen_ = modal;
      looks_ = 0;
    }
    if (++looks_ < 5) return;
    answered_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages_ << box->text();
      QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    } else if (auto* input = qobject_cast<QInputDialog*>(modal); input && onInput_) {
      onInput_(*input);
    }
  }

  std::function<void(QInputDialog&)> onInput_;
  DialogDriver* previous_;
  QTimer poll_;
  QPointer<QWidget> seen_;
  int looks_ = 0;
  QPointer<QWidget> answered_;
  QStringList messages_;
};

// Qt's warnings while it lives.
class QtWarnings {
 public:
  QtWarnings() {
    current_ = this;
    previous_ = qInstallMessageHandler(&QtWarnings::note);
  }
  ~QtWarnings() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;
  // The warnings whose text contains `part`.
  QStringList containing(const QString& part) const { return warnings_.filter(part); }

 private:
  static void note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg) current_->warnings_ << text;
    if (current_->previous_) current_->previous_(type, context, text);
  }
  static inline QtWarnings* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QStringList warnings_;
};

class TransferTest : public test::IntakeFixture {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    QDir().mkpath(gPaths[5] + "/Rock");
    gCategoryNames = {QString(), "~ALL CATEGORIES", "Rock"};
    gArtistNames = {QString(), "~ALL ARTISTS"};
    gAlbumNames = {QString(), "~ALL ALBUMS"};
  }

  QString stage(const QString& artist, const QString& name,
                const std::optional<TagSpec>& tag = std::nullopt) {
    const QString path = staged(artist, name);
    makeMp3(path, tag);
    ++gUtilityFileCount;
    return path;
  }
  // The window as an activation leaves it: the list filled from the utility folder.
  static FrmTransfer& opened() {
    FrmTransfer& f = form<FrmTransfer>();
    activate(f);
    return f;
  }
  static void activate(FrmTransfer& f) {
    f.Form_Activate();
    DoEvents();
  }
  static int rowOf(const FrmTransfer& f, const QString& label) {
    for (int i = 0; i < static_cast<int>(f.rows().size()); ++i)
      if (f.rows()[static_cast<size_t>(i)].label == label) return i;
    return -1;
  }
  // The window shown and active, its list filled by the activation.
  static FrmTransfer& shown() {
    FrmTransfer& f = opened();
    f.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    DoEvents();
    return f;
  }
  static void clickRow(FrmTransfer& f, int index, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(
        f.ListView1->viewport(), Qt::LeftButton, keys,
        f.ListView1->visualItemRect(f.ListView1->ListItems().Item(index + 1)).center());
  }
  static void clickHeading(FrmTransfer& f, int section) {
    QHeaderView* header = f.ListView1->header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
               header->height() / 2));
  }
  static void selectOnly(FrmTransfer& f, std::initializer_list<int> rows) {
    f.ListView1->clearSelection();
    for (int r : rows) f.setSelected(r, true);
  }
  static QString today() { return Format(QDate::currentDate(), QStringLiteral("Short Date")); }
  // Answers the move's confirmation (queue it before the answers the move asks for later).
  void confirmMove(int count) {
    dialogs_.answerMsgBox(vbYes, "Move " + QString::number(count) + " Files To Data Base ?");
  }
  void move(FrmTransfer& f, int count) {
    confirmMove(count);
    f.CmdMove_Click();
  }
};

TEST_F(TransferTest, ListsStagedFilesWithTheirFieldsAndTags) {
  stage("Band A", "Band A - Song One#0000-xxx# #.mp3",
        TagSpec{"Band A", "Best Of", 0, "", "(17)", false, 255});
  stage("Band A", "Title#2005-Dec#Live#.mp3", TagSpec{"Band A", "Unknown", 0, "", "", false, 255});
  stage("Band B", "Song.mp3");
  stage("Band B", "A#B#C.mp3");
  stage("Band C", "Free#2001-xxx# #.mp3",
        TagSpec{"Band C", "Best: Of", 0, "", "Nordic Trance", false, 255});
  test::writeToneWav(staged("Band C", "Big#0000-xxx# #.wav"), 375000);  // 1.43 MiB
  ++gUtilityFileCount;
  test::writeFile(gPaths[8] + "/loose.mp3", "not staged");
  gUtilityFileCount = 99;  // recounted by the fill

  FrmTransfer& f = opened();
  EXPECT_EQ(f.Caption(), "Track File Transfer");
  ASSERT_EQ(f.rows().size(), 6u);
  EXPECT_EQ(gUtilityFileCount, 6);
  const struct {
    const char* label;
    const char* artist;
    const char* album;
    const char* genre;
    const char* date;
  } expected[] = {
      {"A#B#C.mp3", "Band B", "Unknown", "", "0000-xxx"},
      {"Band A - Song One.mp3", "Band A", "Best Of", "Rock", "0000-xxx"},
      {"Big.wav", "Band C", "", "", "0000-xxx"},
      {"Free.mp3", "Band C", "Best_ Of", "Nordic Trance", "2001-xxx"},
      {"Song.mp3", "Band B", "Unknown", "", "0000-xxx"},
      {"Title.mp3", "Band A", "Live", "", "2005-Dec"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.label);
    const int i = rowOf(f, e.label);
    ASSERT_GE(i, 0);
    const StagedRow& r = f.rows()[static_cast<size_t>(i)];
    EXPECT_EQ(r.artist, e.artist);
    EXPECT_EQ(r.album, e.album);
    EXPECT_EQ(r.genre, e.genre);
    EXPECT_EQ(r.date, e.date);
    ListItem* item = f.ListView1->ListItems().Item(i + 1);
    EXPECT_EQ(item->Text(), e.label);
    EXPECT_EQ(item->SubItems(6), r.path);
    EXPECT_FALSE(item->Selected());
  }
  EXPECT_EQ(f.ListView1->ListItems().Item(rowOf(f, "Big.wav") + 1)->SubItems(5), "1.43");
  EXPECT_EQ(f.ListView1->ListItems().Item(rowOf(f, "Song.mp3") + 1)->SubItems(5), "0.00");

  // Row buttons follow the selection; Select All / Clear All toggles.
  EXPECT_FALSE(f.CmdMove->isEnabled());
  f.CmdSelect_Click();
  EXPECT_EQ(f.CmdSelect->Caption(), "Clear All");
  EXPECT_TRUE(f.CmdMove->isEnabled());
  EXPECT_TRUE(f.CmdDelete->isEnabled());
  f.CmdSelect_Click();
  EXPECT_EQ(f.CmdSelect->Caption(), "Select All");
  EXPECT_FALSE(f.CmdDelete->isEnabled());
}

TEST_F(TransferTest, AnEmptyUtilityFolderGivesAnEmptyListAndAMissingOneIsNamed) {
  test::writeFile(gPaths[8] + "/loose.mp3", "x");
  FrmTransfer& f = opened();
  EXPECT_TRUE(f.rows().empty());
  EXPECT_EQ(gUtilityFileCount, 0);
  f.CmdSelect_Click();
  EXPECT_EQ(f.CmdSelect->Caption(), "Select All");
  QDir(gPaths[8]).removeRecursively();
  dialogs_.answerMsgBox(vbOK, "Cannot Find The Utility Folder : " + gPaths[8]);
  f.FillStagedList();
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(TransferTest, ColumnAndFileNameEditsAndDelete) {
  stage("Band A", "One#0000-xxx#Album#.mp3");
  stage("Band A", "Two#0000-xxx#Album#.mp3");
  gAlbumNames = {QString(), "~ALL ALBUMS", "Greatest"};
  FrmTransfer& f = form<FrmTransfer>();  // loading fills the boxes
  activate(f);
  EXPECT_EQ(f.Combo2->Text(), "Greatest");
  selectOnly(f, {0});

  // Cancel changes nothing; an empty OK empties; a refused name changes nothing.
  dialogs_.answerInput(std::nullopt);
  f.ListView1_ColumnClick(3);
  EXPECT_EQ(f.rows()[0].album, "Album");
  EXPECT_EQ(dialogs_.inputBoxes().last().prompt, "Insert Into Selected Rows in Column Album");
  EXPECT_EQ(dialogs_.inputBoxes().last().defaultText, "Greatest");
  dialogs_.answerInput(QString(""));
  f.ListView1_ColumnClick(3);
  EXPECT_EQ(f.rows()[0].album, "");
  EXPECT_EQ(f.rows()[1].album, "Album");
  dialogs_.answerInput(QString("Rock|Pop"));
  dialogs_.answerMsgBox(vbOK, "Character ( | ) Not Allowed in Names !");
  f.ListView1_ColumnClick(4);
  EXPECT_EQ(f.rows()[0].genre, "");
  // Date: the proposal is year and month; an empty date is refused by the date check.
  dialogs_.answerInput(QString(""));
  dialogs_.answerMsgBox(vbOK, "Dates Must Be Entered in the form YYYY-mmm (Eg: 2005-Dec)");
  f.ListView1_ColumnClick(5);
  EXPECT_EQ(dialogs_.inputBoxes().last().defaultText,
            QString::number(QDate::currentDate().year()) + "-xxx");
  EXPECT_EQ(f.rows()[0].date, "0000-xxx");
  dialogs_.answerInput(QString(" 2008-Dec "));
  f.ListView1_ColumnClick(5);
  EXPECT_EQ(f.rows()[0].date, "2008-Dec");
  f.ListView1_ColumnClick(1);  // File Name, MB and Path do nothing
  f.ListView1_ColumnClick(6);

  // File-name edits keep the extension; a refused name keeps the old label.
  f.ListView1->setSelectedItem(f.ListView1->ListItems().Item(1));
  const struct {
    const char* typed;
    const char* label;
  } edits[] = {{"Song", "Song.mp3"}, {"Song.MP3", "Song.MP3"}, {"Mr. Song.", "Mr Song.MP3"}};
  for (const auto& e : edits) {
    int cancel = 0;
    f.ListView1_BeforeLabelEdit(cancel);
    QString text = e.typed;
    f.ListView1_AfterLabelEdit(cancel, text);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(f.rows()[0].label, e.label);
  }
  int cancel = 0;
  f.ListView1_BeforeLabelEdit(cancel);
  QString text = "Why?";
  dialogs_.answerMsgBox(vbOK, "Character ( ? ) Not Allowed in Names !");
  f.ListView1_AfterLabelEdit(cancel, text);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(f.rows()[0].label, "Mr Song.MP3");
  // Only the label changes: the staged file keeps its name.
  EXPECT_TRUE(QFile::exists(staged("Band A", "One#0000-xxx#Album#.mp3")));

  // Delete: No keeps everything; Yes deletes the selected files and lowers the count.
  const QString one = f.rows()[0].path;
  dialogs_.answerMsgBox(vbNo,
                        "This Action Will Delete All Selected Files in The List !\r\n"
                        "Continue With Delete ?");
  f.CmdDelete_Click();
  EXPECT_EQ(f.rows().size(), 2u);
  QFile(one).setPermissions(QFileDevice::ReadOwner);  // a read-only file goes too
  dialogs_.answerMsgBox(vbYes, "Continue With Delete ?");
  f.CmdDelete_Click();
  EXPECT_EQ(f.rows().size(), 1u);
  EXPECT_FALSE(QFile::exists(one));
  EXPECT_EQ(gUtilityFileCount, 1);
  EXPECT_TRUE(QDir(gPaths[8] + "/Band A").exists());
}

TEST_F(TransferTest, TheEncoderButtonIsOffWithoutTheEncoder) {
  stage("Band A", "One#0000-xxx# #.wav");
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  EXPECT_FALSE(f.CmdMp3->isEnabled());
  EXPECT_EQ(f.CmdMp3->ToolTipText(), kNotAvailableTip);
}

TEST_F(TransferTest, TheEncoderGetsTheSelectedRowsAndTheWindowComesBack) {
  registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
  stage("Band A", "One#0000-xxx# #.wav");
  FrmTransfer& f = opened();
  dialogs_.answerMsgBox(vbOK, "Please Select Some Files to encode!");
  f.CmdMp3_Click();
  EXPECT_FALSE(isLoaded<frmMp3>());
  f.CmdSelect_Click();
  EXPECT_TRUE(f.CmdMp3->isEnabled());
  f.CmdMp3_Click();
  EXPECT_TRUE(isLoaded<frmMp3>());
  EXPECT_EQ(gEncodeSource.data(), f.ListView1);
  EXPECT_EQ(gEncodeFolder, gPaths[8]);
  EXPECT_FALSE(f.isEnabled());
  EXPECT_FALSE(f.Timer1->Enabled());
  unload(form<frmMp3>());
  EXPECT_TRUE(f.isEnabled());
}

// WAV files of every kind the player plays go in through the import, through the encoder and
// into the library, driven as a DJ drives the windows; a WAV file the encoder cannot take is
// refused by the import with its reason, so nothing waits in the utility folder for good.
TEST_F(TransferTest, WavFilesOfEveryKindReachTheLibraryThroughTheEncoder) {
  registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
  const struct {
    const char* title;
    int format;
    int channels;
    int rate;
    int mp3Channels;
    int mp3Rate;
  } kinds[] = {
      {"Mono 48k", SF_FORMAT_PCM_16, 1, 48000, 1, 48000},
      {"Deep", SF_FORMAT_PCM_24, 2, 44100, 2, 44100},
      {"Byte", SF_FORMAT_PCM_U8, 2, 22050, 2, 22050},
      {"Float", SF_FORMAT_FLOAT, 1, 32000, 1, 32000},
      {"Wide", SF_FORMAT_PCM_32, 6, 96000, 2, 48000},
      {"Slow", SF_FORMAT_PCM_16, 2, 4000, 2, 8000},
  };
  for (const auto& k : kinds)
    test::writeWavAs(source(QStringLiteral("Band W - %1.wav").arg(k.title)),
                     test::sineTone(k.rate, k.channels, k.rate, 440.0, 0.5), k.channels, k.rate,
                     k.format);  // one second each
  // A rate no conversion reaches.
  test::writeWav(source("Band W - Hum.wav"), test::sineTone(6000, 1, 20, 2.0), 1, 20);

  frmCDview& view = form<frmCDview>();
  view.setDriveSource([] { return std::vector<DriveEntry>{}; });
  view.show();
  view.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(view.Command11, Qt::LeftButton);  // Search
  ASSERT_EQ(view.rows().size(), 7u);
  QTest::mouseClick(view.Command3, Qt::LeftButton);  // Select All
  QTest::mouseClick(view.Command7, Qt::LeftButton);  // the artist from the file names
  dialogs_.answerMsgBox(vbOK,
                        "6 Tracks Copied Successfully\r\n"
                        "1 Track/s Were Not Copied, Which Cannot Be Converted To Mp3 :\r\n"
                        "Band W - Hum.wav (Sample rate of 20 Hz not supported.)\r\n");
  QTest::mouseClick(view.Command1, Qt::LeftButton);  // IMPORT
  EXPECT_EQ(dialogs_.prompts().last(),
            "6 Tracks Copied Successfully\r\n"
            "1 Track/s Were Not Copied, Which Cannot Be Converted To Mp3 :\r\n"
            "Band W - Hum.wav (Sample rate of 20 Hz not supported.)\r\n");
  unload(view);
  ASSERT_EQ(files(gPaths[8] + "/Band W").size(), 6u);

  FrmTransfer& f = opened();
  f.show();
  ASSERT_EQ(f.rows().size(), 6u);
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  QTest::mouseClick(f.CmdMp3, Qt::LeftButton);
  ASSERT_TRUE(isLoaded<frmMp3>());
  frmMp3& encoder = form<frmMp3>();
  ASSERT_TRUE(test::waitFor([&] { return encoder.List2->ListCount() == 6; }));
  QTest::mouseClick(encoder.Check2, Qt::LeftButton);    // Delete Source Files After Encoding
  QTest::mouseClick(encoder.Command1, Qt::LeftButton);  // Start Encoding
  ASSERT_EQ(encoder.List1->ListCount(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(encoder.List1->List(i).endsWith(" - Encoding Successfull"))
        << encoder.List1->List(i).toStdString();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.title);
    const QString mp3 =
        staged("Band W", QStringLiteral("Band W - %1#0000-xxx# #.mp3").arg(k.title));
    auto decoder = AudioDecoder::open(mp3);
    EXPECT_EQ(decoder->channels(), k.mp3Channels);
    EXPECT_EQ(decoder->sampleRate(), k.mp3Rate);
    EXPECT_NEAR(decoder->duration(), 1.0, 0.002);
    // The tone's pitch and level over the middle half second.
    std::vector<float> sound(size_t(k.mp3Rate) * 2);
    decoder->seek(k.mp3Rate / 4);
    const int got = decoder->readStereo(sound.data(), k.mp3Rate / 2);
    ASSERT_EQ(got, k.mp3Rate / 2);
    EXPECT_NEAR(test::zeroCrossings(sound, 0, 0, size_t(got)) / 2.0 / 0.5, 440.0, 4.0);
    EXPECT_NEAR(test::peak(sound, 0, 0, size_t(got)), 0.5, 0.05);
  }
  QTest::mouseClick(encoder.Command2, Qt::LeftButton);  // Close
  flushDeferredDeletes();

  // Back in the transfer window every track is an MP3 file and moves into the library.
  activate(f);
  ASSERT_EQ(f.rows().size(), 6u);
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  confirmMove(6);
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);
  EXPECT_EQ(files(gPaths[3]).size(), 6u);
  EXPECT_EQ(trackCount(), 6);
  EXPECT_TRUE(files(gPaths[8] + "/Band W").isEmpty());
  EXPECT_EQ(gUtilityFileCount, 0);
}

// Select All over MP3 and WAV rows and Convert To Mp3: the WAV files are converted, the MP3 rows
// are left as they are without counting as failures, and the result says so in words that fit
// the bar. With "Delete Source Files After Encoding" unticked the WAV files stay beside their
// MP3 files, and the list shows both.
TEST_F(TransferTest, ConvertingMp3AndWavRowsCountsWhatWasConvertedAndWhatWasLeft) {
  registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
  const QString oneWav = staged("Band A", "Band A - One#0000-xxx# #.wav");
  const QString twoWav = staged("Band A", "Band A - Two#0000-xxx# #.wav");
  QDir().mkpath(QFileInfo(oneWav).path());
  for (const QString& wav : {oneWav, twoWav}) {
    test::writeToneWav(wav, 22050);
    ++gUtilityFileCount;
  }
  const QString threeMp3 = stage("Band A", "Band A - Three#0000-xxx# #.mp3");
  const QString fourMp3 = stage("Band A", "Band A - Four#0000-xxx# #.mp3");
  const QByteArray threeBytes = readBytes(threeMp3);

  FrmTransfer& f = shown();
  ASSERT_EQ(f.rows().size(), 4u);
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);  // Select All
  QTest::mouseClick(f.CmdMp3, Qt::LeftButton);     // Convert To Mp3
  ASSERT_TRUE(isLoaded<frmMp3>());
  frmMp3& encoder = form<frmMp3>();
  ASSERT_TRUE(test::waitFor([&] { return encoder.List2->ListCount() == 4; }));
  QTest::mouseClick(encoder.Command1, Qt::LeftButton);  // Start Encoding

  QStringList log;
  for (int i = 0; i < encoder.List1->ListCount(); ++i) log << encoder.List1->List(i);
  log.sort();
  EXPECT_EQ(log, QStringList({"Band A - Four.mp3 - Not a Wave File, Left As Mp3",
                              "Band A - One.wav - Encoding Successfull",
                              "Band A - Three.mp3 - Not a Wave File, Left As Mp3",
                              "Band A - Two.wav - Encoding Successfull"}));
  const QString result = encoder.progressBar()->Text();
  EXPECT_EQ(result, "Encoding Done Successfully : 2 Track/s Converted, 2 Left As Mp3");
  EXPECT_LE(encoder.Picture1->fontMetrics().horizontalAdvance(
                "Encoding Not Entirely Successful : 99 Track/s Converted, 99 Failed, 99 Left As "
                "Mp3"),
            encoder.Picture1->width());
  // The MP3 files are as they were; each WAV file is still there beside its new MP3 file.
  EXPECT_EQ(readBytes(threeMp3), threeBytes);
  EXPECT_TRUE(QFileInfo::exists(fourMp3));
  for (const QString& wav : {oneWav, twoWav}) {
    EXPECT_TRUE(QFileInfo::exists(wav));
    EXPECT_GT(QFileInfo(frmMp3::Mp3PathFor(wav)).size(), 0);
  }
  QTest::mouseClick(encoder.Command2, Qt::LeftButton);  // Close
  flushDeferredDeletes();
  activate(f);
  EXPECT_EQ(f.rows().size(), 6u);
  EXPECT_EQ(gUtilityFileCount, 6);
}

TEST_F(TransferTest, MoveWritesTheTrackIntoTheLibrary) {
  const QString stagedFile = stage("BAND A", "BAND A - song ONE#2005-Dec# #.mp3",
                                   TagSpec{"Band A", "Best Of", 0, "", "Rock", false, 255});
  const QByteArray bytes = readBytes(stagedFile);
  manager_.count = 5;
  FrmTransfer& f = opened();
  EXPECT_EQ(gUtilityFileCount, 1);
  f.CmdSelect_Click();
  move(f, 1);

  // One spelling: the label in proper case for the file, its information file and the table.
  const QString name = "Band A - Song One";
  EXPECT_EQ(readBytes(music(name + ".mp3")), bytes);
  EXPECT_EQ(files(gPaths[3]), QStringList({name + ".mp3"}));
  const QStringList lines = ReadLines(info(name));
  ASSERT_EQ(lines.size(), 14);
  EXPECT_EQ(lines.mid(0, 12),
            QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,BAND A", "~ALL ALBUMS,Best Of",
                         "2005-Dec", "0", "0", "0,1,1", "3", "25,25", "1", "0", "?"}));
  EXPECT_NEAR(lines[12].toDouble(), 0.1, 0.02);
  EXPECT_EQ(lines[13], "Track Added On " + today());
  EXPECT_TRUE(readBytes(info(name)).contains("\r\n~ALL ARTISTS,BAND A\r\n"));

  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(gTrackName[1], name);
  EXPECT_EQ(gTrackPath[1], music(name + ".mp3"));
  EXPECT_EQ(gTrackCategories[1], "~ALL CATEGORIES,Rock");
  EXPECT_EQ(gTrackArtists[1], "~ALL ARTISTS,BAND A");
  EXPECT_EQ(gTrackAlbums[1], "~ALL ALBUMS,Best Of");
  EXPECT_EQ(gTrackDate[1], "2005-Dec");
  EXPECT_EQ(gTrackBpm[1], "0");
  EXPECT_EQ(gTrackGain[1], "?");
  EXPECT_EQ(gTrackStyles[1], "1,0");
  EXPECT_NEAR(gTrackDuration[1], 0.1, 0.02);
  // New references get folders and table entries; the existing genre is used as it is.
  EXPECT_TRUE(QDir(gPaths[6] + "/BAND A").exists());
  EXPECT_TRUE(QDir(gPaths[7] + "/Best Of").exists());
  EXPECT_EQ(gArtistNames.back(), "BAND A");
  EXPECT_EQ(gAlbumNames.back(), "Best Of");
  EXPECT_EQ(gCategoryNames.size(), 3u);
  // The library manager's row and count, the counters, the flags, and the staged file gone.
  ASSERT_EQ(manager_.rows.size(), 1u);
  EXPECT_EQ(manager_.rows[0].text, name + ".mp3");
  EXPECT_EQ(manager_.rows[0].path, music(name + ".mp3"));
  EXPECT_EQ(manager_.rows[0].bpm, "?");
  EXPECT_EQ(manager_.rows[0].ref, "1");
  EXPECT_EQ(manager_.count, 6);
  EXPECT_EQ(gUtilityFileCount, 0);
  EXPECT_FALSE(QFile::exists(stagedFile));
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_TRUE(gDmanRefreshTracks);
  // The emptied list closes the window and hands back to the library manager.
  EXPECT_FALSE(isLoaded<FrmTransfer>());
  EXPECT_EQ(manager_.enables, 1);
}

TEST_F(TransferTest, WavRowsStayAndEmptyColumnsGiveBareLines) {
  QDir().mkpath(gPaths[8] + "/Band W");
  test::writeToneWav(staged("Band W", "Wave#0000-xxx#Live#.wav"), 8000);
  stage("Band E", "Plain#0000-xxx# #.mp3");
  ++gUtilityFileCount;
  FrmTransfer& f = opened();
  const int plain = rowOf(f, "Plain.mp3");
  selectOnly(f, {plain});
  for (int column : {2, 3, 4}) {  // Artist, Album and Genre emptied
    dialogs_.answerInput(QString(""));
    f.ListView1_ColumnClick(column);
  }
  selectOnly(f, {0, 1});
  move(f, 1);  // the question counts the row that moves
  EXPECT_EQ(ReadLines(info("Plain")).mid(0, 4),
            QStringList({"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "0000-xxx"}));
  // The WAV row: not moved, deselected, still listed; its references were made all the same.
  EXPECT_TRUE(isLoaded<FrmTransfer>());
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, "Wave.wav");
  EXPECT_FALSE(f.isSelected(0));
  EXPECT_TRUE(QDir(gPaths[6] + "/Band W").exists());
  EXPECT_TRUE(QDir(gPaths[7] + "/Live").exists());
  EXPECT_FALSE(QDir(gPaths[6] + "/Band E").exists());
  EXPECT_EQ(files(gPaths[3]), QStringList({"Plain.mp3"}));
}

TEST_F(TransferTest, DuplicatesReplaceNumberOrSkip) {
  // The library has the track, read-only, with its information file and table entry.
  const QString existing = music("Band A - Song One.mp3");
  test::writeFile(existing, "old audio");
  QFile(existing).setPermissions(QFileDevice::ReadOwner);
  test::writeFile(music("Band A - Song One_1.mp3"), "taken");
  test::writeFile(info("Band A - Song One"),
                  "~ALL CATEGORIES,Pop\r\n~ALL ARTISTS,Band A\r\n~ALL ALBUMS,Hits\r\n1999-Mar\r\n"
                  "120\r\n4\r\n1,3,2\r\n5\r\n30\r\n0\r\n1\r\n-3.2,1.5\r\n200.5\r\nA comment\r\n");
  growTrackTable(1);
  gTrackName[1] = "Band A - Song One";
  gTrackDuration[1] = 200.5;

  const QString a = stage("Band A", "Band A - Song One#0000-xxx# #.mp3",
                          TagSpec{"Band A", "New Album", 0, "", "", false, 255});
  const QByteArray aBytes = readBytes(a);
  const QByteArray xBytes = readBytes(stage("Band X", "Band A - Song One#0000-xxx# #.mp3",
                                            TagSpec{"Band X", "", 0, "", "", false, 255}));
  stage("Band Y", "Band A - Song One#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  // Rows go from the last (Band Y) to the first (Band A).
  const QString question =
      "The File " + existing +
      "\r\nAlready Exists On The Data Base ! \r\n\r\n"
      "Do You Wish To Replace the Existing Track Band A - Song One.mp3\r\n\r\n"
      "Click NO To Append This track name with a number (Eg '_1') before Copying\r\n\r\n"
      "Click CANCEL To Cancel The Move and Proceed to the Next Track In the List (If Any)";
  confirmMove(3);
  dialogs_.answerMsgBox(vbCancel, question);
  dialogs_.answerMsgBox(vbNo, question);
  dialogs_.answerMsgBox(vbYes, question);
  f.CmdMove_Click();
  EXPECT_EQ(dialogs_.msgBoxes()[1].title, "File Duplication");
  EXPECT_EQ(dialogs_.msgBoxes()[1].buttons, vbYesNoCancel + vbExclamation);

  // Yes: the read-only library file is replaced; its information keeps references and settings,
  // line 12 "?", line 13 the new length, one comment more; the table's length follows.
  EXPECT_EQ(readBytes(existing), aBytes);
  QStringList lines = ReadLines(info("Band A - Song One"));
  ASSERT_EQ(lines.size(), 15);
  EXPECT_EQ(lines.mid(0, 11),
            QStringList({"~ALL CATEGORIES,Pop", "~ALL ARTISTS,Band A", "~ALL ALBUMS,Hits",
                         "1999-Mar", "120", "4", "1,3,2", "5", "30", "0", "1"}));
  EXPECT_EQ(lines[11], "?");
  EXPECT_NEAR(lines[12].toDouble(), 0.1, 0.02);
  EXPECT_EQ(lines[13], "A comment");
  EXPECT_EQ(lines[14], "Track Was Replaced On " + today());
  EXPECT_NEAR(gTrackDuration[1], 0.1, 0.02);
  // No: the first free number, as a new track.
  EXPECT_EQ(readBytes(music("Band A - Song One_2.mp3")), xBytes);
  EXPECT_TRUE(QFile::exists(info("Band A - Song One_2")));
  EXPECT_EQ(gTrackName.back(), "Band A - Song One_2");
  EXPECT_EQ(trackCount(), 2);
  EXPECT_EQ(manager_.rows.size(), 2u);
  // Cancel: the row stays and nothing of it was copied.
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].artist, "Band Y");
  EXPECT_FALSE(QFile::exists(a));

  // Replacing again adds a second comment after the first.
  f.CmdSelect_Click();
  confirmMove(1);
  dialogs_.answerMsgBox(vbYes, question);
  f.CmdMove_Click();
  lines = ReadLines(info("Band A - Song One"));
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines[14], "Track Was Replaced On " + today());
  EXPECT_EQ(lines[15], "Track Was Replaced On " + today());
  EXPECT_FALSE(isLoaded<FrmTransfer>());
}

TEST_F(TransferTest, AFailedInformationFileKeepsTheStagedFile) {
  const QString stagedFile = stage("Band Q", "Band Q - Fail#0000-xxx# #.mp3");
  stage("Band Q", "Band Q - Fine#0000-xxx# #.mp3");
  QDir().mkpath(info("Band Q - Fail"));  // a folder where the file should go
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  confirmMove(2);
  dialogs_.answerMsgBox(vbOK,
                        "These Files Were Not Moved Into The Data Base And Stay In The "
                        "Utility Folder :\r\n\r\nBand Q - Fail.mp3 (");
  f.CmdMove_Click();
  // The other row went on; this one's music file is gone again, its staged file and row stay.
  EXPECT_EQ(files(gPaths[3]), QStringList({"Band Q - Fine.mp3"}));
  EXPECT_TRUE(QFile::exists(stagedFile));
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, "Band Q - Fail.mp3");
  EXPECT_EQ(trackCount(), 1);
  EXPECT_EQ(gUtilityFileCount, 1);
  EXPECT_EQ(manager_.rows.size(), 1u);
}

TEST_F(TransferTest, AnActivationOrACloseDuringTheMoveWaitsForIt) {
  // The move yields to the event loop; the DJ switching windows back (an activation, which
  // refills the list) or pressing the close box meanwhile must not pull the rows from under it.
  stage("Band A", "Band A - One#0000-xxx# #.mp3");
  stage("Band A", "Band A - Two#0000-xxx# #.mp3");
  stage("Band A", "Band A - Three#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  selectOnly(f, {rowOf(f, "Band A - One.mp3"), rowOf(f, "Band A - Two.mp3")});
  int measured = 0;
  gLengthMeasurement = [&f, &measured](const QString&) {
    if (++measured == 1) {
      activate(f);
      EXPECT_FALSE(unload(f));
    }
    return 180.0;
  };
  move(f, 2);
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(files(gPaths[3]), QStringList({"Band A - One.mp3", "Band A - Two.mp3"}));
  ASSERT_EQ(f.rows().size(), 1u);  // refilled after the move
  EXPECT_EQ(f.rows()[0].label, "Band A - Three.mp3");
  EXPECT_EQ(gUtilityFileCount, 1);
  EXPECT_TRUE(isLoaded<FrmTransfer>());
}

TEST_F(TransferTest, EveryTrackIsStagedOrInTheLibraryAtEveryMomentOfTheMove) {
  // A crash in the middle of the move must lose no track. On the music folder's own file system
  // a staged file is renamed into the library, so it is always under one of its two names; on
  // another file system it is copied, and every staged file stays until the whole move is flushed
  // to the disk at its end.
  for (const bool otherDisk : {false, true}) {
    SCOPED_TRACE(otherDisk ? "staged on another file system" : "staged on the same file system");
    const QString band = otherDisk ? "Band B" : "Band A";
    const QStringList stagedFiles = {stage(band, band + " - One#0000-xxx# #.mp3"),
                                     stage(band, band + " - Two#0000-xxx# #.mp3"),
                                     stage(band, band + " - Three#0000-xxx# #.mp3")};
    std::optional<test::SmallDisk> disk;
    if (otherDisk) {
      disk.emplace(gPaths[3], 4096);
      if (!disk->mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    }
    const std::vector<QByteArray> bytes = {readBytes(stagedFiles[0]), readBytes(stagedFiles[1]),
                                           readBytes(stagedFiles[2])};
    FrmTransfer& f = opened();
    f.CmdSelect_Click();
    int measured = 0;
    std::vector<std::pair<int, int>> seen;  // staged and moved files at each measurement
    gLengthMeasurement = [&](const QString&) {
      ++measured;
      int staged = 0;
      for (const QString& path : stagedFiles) staged += QFile::exists(path) ? 1 : 0;
      seen.emplace_back(staged, int(QDir(gPaths[3]).entryList(QDir::Files | QDir::Hidden).size()));
      return 180.0;
    };
    move(f, 3);
    EXPECT_EQ(measured, 3);
    if (otherDisk)
      EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {3, 2}}));
    else
      EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 0}, {2, 1}, {1, 2}}));
    EXPECT_EQ(files(gPaths[3]),
              QStringList({band + " - One.mp3", band + " - Three.mp3", band + " - Two.mp3"}));
    EXPECT_EQ(readBytes(gPaths[3] + "/" + band + " - One.mp3"), bytes[0]);
    EXPECT_EQ(readBytes(gPaths[3] + "/" + band + " - Two.mp3"), bytes[1]);
    EXPECT_EQ(readBytes(gPaths[3] + "/" + band + " - Three.mp3"), bytes[2]);
    for (const QString& path : stagedFiles) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(trackCount(), otherDisk ? 6 : 3);
    EXPECT_EQ(gUtilityFileCount, 0);
  }
}

// A move whose program is killed (SIGKILL) after a track's music file reached the library and
// before its information file was written: the next library load finds the track with the
// information its move meant to give it (the artist of its staged name, its measured length, when
// it was added), not a blank file, and says it completed the move.
TEST_F(TransferTest, AMoveKilledBeforeTheInformationFileIsFinishedByTheNextLoad) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');  // the error log's folder
  const QString staged = stage("Band A", "Band A - One#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  gLengthMeasurement = [](const QString&) { return 180.0; };
  test::KillableChild child([&] {
    gBeforeFileChange = [](const QString& step, const QString& path) {
      if (step == "write" && path.endsWith(".tvf")) test::waitToBeKilled("killed here");
    };
    confirmMove(1);
    f.CmdMove_Click();
  });
  ASSERT_EQ(child.waitForMark(), "killed here");
  child.kill();
  ASSERT_EQ(files(gPaths[3]), QStringList{"Band A - One.mp3"});
  ASSERT_FALSE(QFile::exists(info("Band A - One")));
  for (Form* form : loadedForms()) unload(*form);
  flushDeferredDeletes();

  dialogs_.answerMsgBox(vbOK, "A Move Into The Library Cut Short Was Completed.");
  form<FrmMap>().Show();  // the load runs as the window shows, and the window closes
  DoEvents();
  ASSERT_FALSE(isLoaded<FrmMap>());
  ASSERT_EQ(trackCount(), 1);
  const QStringList lines = ReadLines(info("Band A - One"));
  ASSERT_GE(lines.size(), 14);
  EXPECT_EQ(lines[1], "~ALL ARTISTS,Band A");
  EXPECT_EQ(lines[12], "180");
  EXPECT_TRUE(lines[13].startsWith("Track Added On ")) << lines[13].toStdString();
  EXPECT_EQ(gTrackArtists[1], "~ALL ARTISTS,Band A");
  EXPECT_EQ(gTrackDuration[1], 180);
  EXPECT_FALSE(QFile::exists(staged));
}

TEST_F(TransferTest, TheListIsDrawnAFewTimesASecondDuringTheMoveNotOncePerRow) {
  // Drawing the list after every row took longer than moving the file; the move draws the window
  // at a steady pace instead, and leaves the list drawn as usual when it ends.
  constexpr int kRows = 16;
  for (int i = 0; i <= kRows; ++i)  // one row stays, so the window stays open
    stage("Band A", QStringLiteral("Band A - Song %1#0000-xxx# #.mp3").arg(i, 2, 10, QChar('0')));
  FrmTransfer& f = opened();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  for (int i = 0; i < kRows; ++i) f.setSelected(i, true);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  f.ListView1->viewport()->installEventFilter(&counter);
  gLengthMeasurement = [](const QString&) { return 180.0; };
  // A pace no move of these rows reaches: the list is not drawn while they move.
  const QScopedValueRollback pace(FrmTransfer::moveDrawEveryMs, qint64(60'000));
  move(f, kRows);
  f.ListView1->viewport()->removeEventFilter(&counter);
  EXPECT_EQ(files(gPaths[3]).size(), kRows);
  EXPECT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(trackCount(), kRows);
  EXPECT_LE(counter.paints, 2);  // the refill after the move may draw it
  EXPECT_TRUE(f.ListView1->updatesEnabled());
}

TEST_F(TransferTest, TooLittleSpaceInTheMusicFolderEndsTheMove) {
  makeMp3(staged("Band A", "Band A - Big#0000-xxx# #.mp3"), std::nullopt, 44100 * 12);
  ++gUtilityFileCount;
  ASSERT_GT(QFileInfo(staged("Band A", "Band A - Big#0000-xxx# #.mp3")).size(), 150 * 1024);
  test::SmallDisk disk(gPaths[3], 128);
  if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  confirmMove(1);
  dialogs_.answerMsgBox(vbOK, " Cannot Continue...Not Enough Free Disc Space on Drive ");
  dialogs_.answerMsgBox(vbOK, "Cannot Continue...Free Disc Space Is Seriously low!");
  f.CmdMove_Click();
  EXPECT_TRUE(files(gPaths[3]).isEmpty());
  ASSERT_EQ(f.rows().size(), 1u);  // the row stays, and so does its staged file
  EXPECT_TRUE(QFile::exists(f.rows()[0].path));
  EXPECT_TRUE(QDir(gPaths[6] + "/Band A").exists());  // made before the space was looked at
  EXPECT_TRUE(isLoaded<FrmTransfer>());
}

TEST_F(TransferTest, ShortInformationFilesAreWrittenBackWhole) {
  // A track whose music file is missing but whose information file exists is replaced without a
  // question; its 12 lines are written back with line 12 "?" and the comment, never padded.
  test::writeFile(info("Band S - Short"),
                  "~ALL CATEGORIES\r\n~ALL ARTISTS\r\n~ALL ALBUMS\r\n0000-xxx\r\n0\r\n0\r\n0\r\n"
                  "3\r\n25\r\n1\r\n0\r\n-2.0\r\n");
  stage("Band S", "Band S - Short#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  f.CmdSelect_Click();
  move(f, 1);
  const QStringList shortLines = ReadLines(info("Band S - Short"));
  ASSERT_EQ(shortLines.size(), 13);
  EXPECT_EQ(shortLines[11], "?");
  EXPECT_EQ(shortLines[12], "Track Was Replaced On " + today());
  EXPECT_EQ(trackCount(), 0);
  EXPECT_TRUE(QFile::exists(music("Band S - Short.mp3")));
}

// Staged files the engine cannot play (empty, a few bytes, WAV sound under an MP3 name, an MP3 of
// a tag and no sound) stay in the utility folder with their rows; nothing of them reaches the
// library (no music file, information file, reference folder, table entry or manager row), and
// one message names each with the reason.
TEST_F(TransferTest, StagedFilesWithNoPlayableSoundStayStaged) {
  stage("Band A", "Band A - Good#0000-xxx# #.mp3");
  test::writeToneWav(root_ + "/wave.wav", 44100);
  const struct {
    const char* artist;
    const char* name;
    QByteArray bytes;
  } broken[] = {
      {"Band E", "Band E - Empty#0000-xxx#Album E#.mp3", ""},
      {"Band F", "Band F - Few Bytes#0000-xxx# #.mp3", "\xff\xfb\x90"},
      {"Band T", "Band T - Tag Only#0000-xxx# #.mp3", test::rawId3v2Latin1("Band T", "", "")},
      {"Band W", "Band W - Wave#0000-xxx# #.mp3", readBytes(root_ + "/wave.wav")},
  };
  for (const auto& b : broken) {
    test::writeFile(staged(b.artist, b.name), b.bytes);
    ++gUtilityFileCount;
  }
  FrmTransfer& f = opened();
  f.show();
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  confirmMove(5);
  dialogs_.answerMsgBox(vbOK,
                        "These Files Were Not Moved Into The Data Base And Stay In The Utility "
                        "Folder :");
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);

  EXPECT_EQ(files(gPaths[3]), QStringList({"Band A - Good.mp3"}));
  EXPECT_EQ(files(gPaths[4]), QStringList({"Band A - Good.tvf"}));
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(manager_.rows.size(), 1u);
  EXPECT_EQ(gUtilityFileCount, 4);
  EXPECT_EQ(QDir(gPaths[6]).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Band A"}));
  EXPECT_FALSE(QDir(gPaths[7] + "/Album E").exists());
  ASSERT_EQ(f.rows().size(), 4u);
  const QStringList message = dialogs_.prompts().last().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(message.size(), 5) << message.join(" | ").toStdString();
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(readBytes(staged(b.artist, b.name)), b.bytes);
    const QString label = readStagedName(b.artist, b.name).displayName;
    EXPECT_EQ(message.filter(label + " (cannot be played: ").size(), 1);
  }
}

// Files staged before tags were read as Windows wrote them can carry control characters (C1)
// in their folder and file names; none reaches a name or a line in the library.
TEST_F(TransferTest, ControlCharactersInStagedNamesReachNoNameOfTheLibrary) {
  const QString artist = QString("Band") + QChar(0x85) + "C";
  stage(artist, QString("Band C - Rock") + QChar(0x92) + "n Roll#2005" + QChar(0x96) + "Dec#Live" +
                    QChar(0x9F) + "#.mp3");
  FrmTransfer& f = opened();
  f.show();
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  confirmMove(1);
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);
  EXPECT_EQ(files(gPaths[3]), QStringList({"Band C - Rock_n Roll.mp3"}));
  EXPECT_EQ(QDir(gPaths[6]).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Band_C"}));
  EXPECT_EQ(QDir(gPaths[7]).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Live_"}));
  EXPECT_EQ(ReadLines(info("Band C - Rock_n Roll")).mid(1, 3),
            QStringList({"~ALL ARTISTS,Band_C", "~ALL ALBUMS,Live_", "2005_Dec"}));
}

TEST_F(TransferTest, NumberedNamesEndAfterTheLastNumber) {
  test::writeFile(music("Song.mp3"), "x");
  for (int n = 1; n <= 3; ++n) test::writeFile(music(QString("SONG_%1.MP3").arg(n)), "x");
  EXPECT_EQ(FrmTransfer::NumberedFileName("Song", "mp3"), QString("Song_4.mp3"));
  for (int n = 4; n <= 32767; ++n) {
    QFile f(music(QString("Song_%1.mp3").arg(n)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(FrmTransfer::NumberedFileName("Song", "mp3"), std::nullopt);
}

// Every name in a folder, hidden ones included.
QStringList allNames(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(TransferTest, SourceNamesWithoutTitleTextAreImportedAndMovedUnderATitle) {
  // "_" is shown as a blank, so each of these is ".mp3" once trimmed.
  makeMp3(source("_.mp3"));
  makeMp3(source("more/ _ .mp3"));
  frmCDview& view = form<frmCDview>();
  view.setDriveSource([] { return std::vector<DriveEntry>{}; });
  view.setCurrentFolder(SourcePath::fromDisplay(sources_));
  view.Command11_Click();
  ASSERT_EQ(view.rows().size(), 2u);
  for (int i = 1; i <= 2; ++i) view.ListView1->ListItems().Item(i)->setSelected(true);
  dialogs_.answerMsgBox(vbYes, "2 Track Name/s Are UnConventional");
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully");  // the second is a duplicate
  view.Command1_Click();
  unload(view);
  EXPECT_EQ(allNames(gPaths[8] + "/Unknown"), QStringList({"Untitled#0000-xxx# #.mp3"}));

  FrmTransfer& f = opened();
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, "Untitled.mp3");
  f.CmdSelect_Click();
  move(f, 1);
  EXPECT_EQ(allNames(gPaths[3]), QStringList({"Untitled.mp3"}));
  EXPECT_EQ(allNames(gPaths[4]), QStringList({"Untitled.tvf"}));
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(gTrackName[1], "Untitled");
}

// An album tag holding a right-to-left override would turn the album folder's name around and
// hide its end; the tag's other texts and the source file's name may hold format characters too.
// Through the import and the move none of them reaches a name or a line of the library.
TEST_F(TransferTest, FormatCharactersFromTagsAndFileNamesReachNoNameOfTheLibrary) {
  makeMp3(source(QString::fromUtf8("Band Z - Song\u200B One\u00AD.mp3")),
          TagSpec{QString::fromUtf8("Band\u202E Z"), QString::fromUtf8("Best\u202E fO\u2069"), 2001,
                  "", QString::fromUtf8("Ro\u200Dck"), false, 255});
  frmCDview& view = form<frmCDview>();
  view.setDriveSource([] { return std::vector<DriveEntry>{}; });
  view.show();
  view.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(view.Command11, Qt::LeftButton);
  ASSERT_EQ(view.rows().size(), 1u);
  EXPECT_EQ(view.rows()[0].artist, "Band Z");
  view.ListView1->ListItems().Item(1)->setSelected(true);
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully");
  QTest::mouseClick(view.Command1, Qt::LeftButton);
  unload(view);
  EXPECT_EQ(allNames(gPaths[8] + "/Band Z"), QStringList({"Band Z - Song One#2001-xxx# #.mp3"}));

  FrmTransfer& f = opened();
  f.show();
  ASSERT_EQ(f.rows().size(), 1u);
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  confirmMove(1);
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);
  EXPECT_EQ(allNames(gPaths[3]), QStringList({"Band Z - Song One.mp3"}));
  const auto folders = [](const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  };
  EXPECT_EQ(folders(gPaths[6]), QStringList({"Band Z"}));
  EXPECT_EQ(folders(gPaths[7]), QStringList({"Best fO"}));
  EXPECT_EQ(folders(gPaths[5]), QStringList({"Rock"}));
  EXPECT_EQ(ReadLines(info("Band Z - Song One")).mid(0, 4),
            QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Band Z", "~ALL ALBUMS,Best fO",
                         "2001-xxx"}));
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(gTrackAlbums[1], "~ALL ALBUMS,Best fO");
}

TEST_F(TransferTest, ALabelWithoutATitleIsNotMovedAndKeepsItsStagedFile) {
  // Staged with nothing before the first "#", as an earlier import could leave it.
  const QString bare = stage("Band T", "#0000-xxx# #.mp3");
  stage("Band T", "Fine#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  ASSERT_EQ(rowOf(f, ".mp3"), 0);
  f.CmdSelect_Click();
  confirmMove(2);
  dialogs_.answerMsgBox(vbOK, "Stay In The Utility Folder :\r\n\r\n.mp3 (the name has no title)");
  f.CmdMove_Click();
  EXPECT_EQ(allNames(gPaths[3]), QStringList({"Fine.mp3"}));
  EXPECT_EQ(allNames(gPaths[4]), QStringList({"Fine.tvf"}));
  EXPECT_TRUE(QFile::exists(bare));
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, ".mp3");
  EXPECT_EQ(trackCount(), 1);
  EXPECT_EQ(gUtilityFileCount, 1);
}

TEST_F(TransferTest, GenreNumbersOutsideTheListAreUnknownOnTheRowAndInTheLibrary) {
  // Numbers past the genre list as the tag's genre frame holds them, and one inside it.
  const struct {
    const char* genre;
    const char* shown;
  } cases[] = {{"(200)", "Unknown"}, {"(255)", "Unknown"}, {"200", "Unknown"}, {"(9)", "Metal"}};
  int n = 0;
  for (const auto& c : cases)
    stage("Band G", QStringLiteral("Song %1#0000-xxx# #.mp3").arg(++n),
          TagSpec{"Band G", "", 0, "", c.genre, false, 255});
  FrmTransfer& f = opened();
  ASSERT_EQ(f.rows().size(), 4u);
  n = 0;
  for (const auto& c : cases) {
    const QString name = QStringLiteral("Song %1").arg(++n);
    SCOPED_TRACE(c.genre);
    EXPECT_EQ(f.rows()[static_cast<size_t>(rowOf(f, name + ".mp3"))].genre, c.shown);
  }
  f.CmdSelect_Click();
  move(f, 4);
  n = 0;
  for (const auto& c : cases) {
    const QString name = QStringLiteral("Song %1").arg(++n);
    SCOPED_TRACE(c.genre);
    EXPECT_EQ(ReadLines(info(name)).value(0), QStringLiteral("~ALL CATEGORIES,") + c.shown);
  }
  EXPECT_TRUE(QDir(gPaths[5] + "/Unknown").exists());
}

// A file name typed into a row ends with Return; a click on another row that comes in with the
// Return, before the program got to it (a busy machine hands both over at once), would end the
// same edit again. The edit is taken once: a name the check refuses brings its message once
// (answered while the click waits) and the row keeps its name; a good name becomes the row's. A
// click on the window while typing, which asks for an edit of the selected row, leaves the edit
// under way alone. The list is never handed the closed editor again.
TEST_F(TransferTest, AFileNameEndedByReturnAndAClickTogetherIsTakenOnce) {
  stage("Band A", "One#0000-xxx# #.mp3");
  stage("Band A", "Two#0000-xxx# #.mp3");
  FrmTransfer& f = shown();
  ASSERT_EQ(f.rows().size(), 2u);
  RealBoxes boxes;
  QtWarnings warnings;
  const struct {
    const char* typed;
    bool clickWindow;  // a click on the window before the Return
    const char* label;
    QStringList messages;
  } cases[] = {{"Why?", false, "One.mp3", {"Character ( ? ) Not Allowed in Names !"}},
               {"First", true, "First.mp3", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    clickRow(f, 0);
    QTest::mouseClick(f.Command1, Qt::LeftButton);  // Edit File Name
    QLineEdit* editor = f.labelEdit()->editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, c.typed);
    if (c.clickWindow) {
      QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(f.width() - 20, f.height() - 20));
      ASSERT_EQ(f.labelEdit()->editor(), editor);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    clickRow(f, 1);
    DoEvents();  // what the Return and the click left for the event loop
    EXPECT_EQ(f.rows()[0].label, c.label);
    EXPECT_EQ(f.ListView1->ListItems().Item(1)->Text(), c.label);
    EXPECT_EQ(boxes.takeMessages(), c.messages);
    EXPECT_EQ(f.labelEdit()->editor(), nullptr);
  }
  EXPECT_EQ(f.rows()[1].label, "Two.mp3");
  EXPECT_EQ(warnings.containing("edit"), QStringList());
}

// A heading's box is answered after the window was activated anew (the DJ went to another window
// and back), which fills the list again from the folder and leaves its rows unselected. The
// answer goes into the rows that were selected when the heading was clicked.
TEST_F(TransferTest, AHeadingsAnswerGoesIntoTheRowsChosenAtTheClickThoughTheListFillsMeanwhile) {
  stage("Band A", "One#0000-xxx# #.mp3");
  stage("Band B", "Two#0000-xxx# #.mp3");
  stage("Band C", "Three#0000-xxx# #.mp3");
  FrmTransfer& f = shown();
  clickRow(f, rowOf(f, "One.mp3"));
  clickRow(f, rowOf(f, "Three.mp3"), Qt::ControlModifier);
  ASSERT_EQ(f.ListView1->selectedItems().size(), 2);
  Form* other = newForm<Form>();  // another window of the program
  bool filledAgain = false;
  RealBoxes boxes([&](QInputDialog& box) {
    FormActivation::instance().windowActivated(other);
    FormActivation::instance().windowActivated(&f);
    filledAgain =
        waitUntil([&f] { return f.isEnabled() && f.ListView1->selectedItems().isEmpty(); }, 10000);
    QLineEdit* line = box.findChild<QLineEdit*>();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "Band Z");
    QTest::keyClick(line, Qt::Key_Return);
  });
  clickHeading(f, 1);  // Artist
  EXPECT_TRUE(filledAgain);
  const struct {
    const char* label;
    const char* artist;
  } expected[] = {{"One.mp3", "Band Z"}, {"Three.mp3", "Band Z"}, {"Two.mp3", "Band B"}};
  for (const auto& e : expected) {
    const int i = rowOf(f, e.label);
    ASSERT_GE(i, 0) << e.label;
    EXPECT_EQ(f.rows()[static_cast<size_t>(i)].artist, e.artist) << e.label;
    EXPECT_EQ(f.ListView1->ListItems().Item(i + 1)->SubItems(1), e.artist) << e.label;
  }
}

// Delete and Move To Data Base, clicked with three of four rows selected, are answered after the
// window was activated anew while their box waited (the DJ went to another window and back),
// which fills the list again from the folder and leaves its rows unselected; one of the chosen
// files left the folder meanwhile. The answer acts on the other two rows chosen at the click.
class TransferRefillTest : public TransferTest {
 protected:
  // Stages One, Two, Three and Four, selects One, Three and Four with clicks, clicks `button` and
  // answers `question` with Yes once the list has been filled again without Four.
  FrmTransfer& clickAndRefillWhileAsked(CommandButton* FrmTransfer::*button,
                                        const QString& question) {
    stage("Band A", "One#0000-xxx# #.mp3");
    stage("Band B", "Two#0000-xxx# #.mp3");
    stage("Band C", "Three#0000-xxx# #.mp3");
    const QString four = stage("Band D", "Four#0000-xxx# #.mp3");
    FrmTransfer& f = shown();
    clickRow(f, rowOf(f, "One.mp3"));
    clickRow(f, rowOf(f, "Three.mp3"), Qt::ControlModifier);
    clickRow(f, rowOf(f, "Four.mp3"), Qt::ControlModifier);
    EXPECT_EQ(f.ListView1->selectedItems().size(), 3);
    Form* other = newForm<Form>();  // another window of the program
    bool filledAgain = false;
    test::WhileBoxWaits meanwhile([&](const QString& prompt) {
      if (!prompt.contains(question)) return;
      EXPECT_TRUE(QFile::rename(four, source("Four.mp3")));
      FormActivation::instance().windowActivated(other);
      FormActivation::instance().windowActivated(&f);
      filledAgain = waitUntil(
          [&f] {
            return f.isEnabled() && f.rows().size() == 3 && f.ListView1->selectedItems().isEmpty();
          },
          10000);
    });
    dialogs_.answerMsgBox(vbYes, question);
    QTest::mouseClick(f.*button, Qt::LeftButton);
    EXPECT_TRUE(filledAgain);
    return f;
  }
};

TEST_F(TransferRefillTest, DeleteDeletesTheRowsChosenAtTheClick) {
  FrmTransfer& f = clickAndRefillWhileAsked(&FrmTransfer::CmdDelete, "Continue With Delete ?");
  EXPECT_FALSE(QFile::exists(staged("Band A", "One#0000-xxx# #.mp3")));
  EXPECT_FALSE(QFile::exists(staged("Band C", "Three#0000-xxx# #.mp3")));
  EXPECT_TRUE(QFile::exists(staged("Band B", "Two#0000-xxx# #.mp3")));
  EXPECT_TRUE(QFile::exists(source("Four.mp3")));
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, "Two.mp3");
}

TEST_F(TransferRefillTest, MoveMovesTheRowsChosenAtTheClick) {
  FrmTransfer& f = clickAndRefillWhileAsked(&FrmTransfer::CmdMove, "Move 3 Files To Data Base ?");
  EXPECT_EQ(files(gPaths[3]), (QStringList{"One.mp3", "Three.mp3"}));
  EXPECT_TRUE(QFile::exists(info("One")));
  EXPECT_TRUE(QFile::exists(info("Three")));
  EXPECT_TRUE(QFile::exists(staged("Band B", "Two#0000-xxx# #.mp3")));
  ASSERT_TRUE(isLoaded<FrmTransfer>());
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].label, "Two.mp3");
}

// While the encoder works on the selected rows, the transfer window is activated (the DJ clicks it
// to look at the list): the list is not filled again under the encoder, which is still working
// on its rows. The list is filled again once the encoder has closed, and shows the new MP3.
TEST_F(TransferTest, AnActivationWhileTheEncoderWorksLeavesItsRowsAlone) {
  registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
  ASSERT_TRUE(QDir().mkpath(gPaths[8] + "/Band A"));
  test::writeToneWav(staged("Band A", "One#0000-xxx# #.wav"), 88200);
  ++gUtilityFileCount;
  FrmTransfer& f = shown();
  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);  // Select All
  QTest::mouseClick(f.CmdMp3, Qt::LeftButton);     // Convert To Mp3
  ASSERT_TRUE(isLoaded<frmMp3>());
  frmMp3& encoder = form<frmMp3>();
  Form* other = newForm<Form>();  // another window of the program
  bool activated = false;
  QTimer::singleShot(0, &f, [&] {  // while the encoder works: it lets the event loop run
    FormActivation::instance().windowActivated(other);
    FormActivation::instance().windowActivated(&f);
    activated = true;
  });
  QTest::mouseClick(encoder.Command1, Qt::LeftButton);  // Start Encoding
  ASSERT_TRUE(activated);
  DoEvents();
  EXPECT_TRUE(QFile::exists(staged("Band A", "One#0000-xxx# #.mp3")));
  EXPECT_EQ(f.ListView1->ListItems().Count(), 1);
  EXPECT_FALSE(f.isEnabled()) << "the window waits for the encoder";

  QTest::mouseClick(encoder.Command2, Qt::LeftButton);  // the encoder closes
  ASSERT_FALSE(isLoaded<frmMp3>());
  ASSERT_TRUE(f.isEnabled());
  FormActivation::instance().windowActivated(other);
  FormActivation::instance().windowActivated(&f);
  ASSERT_TRUE(waitUntil([&f] { return f.rows().size() == 2; }, 10000));
  EXPECT_GE(rowOf(f, "One.mp3"), 0);
  EXPECT_GE(rowOf(f, "One.wav"), 0);
}

// The transfer as the README walks a DJ through it, with clicks: the genre set on every row, then
// the artist fixed row by row, which leaves the last row clicked selected, so Move moves that row
// alone. The rows left in the list keep the genre, artist, date and file name the DJ gave them
// when the list is filled again from the folder, and carry them into the library at the next Move.
TEST_F(TransferTest, RowsLeftAfterAPartialMoveKeepWhatTheDjSetOnThem) {
  stage("Band A", "Band A - One#0000-xxx# #.mp3");
  stage("Unknown", "Two#0000-xxx# #.mp3");
  stage("Unknown", "Three#0000-xxx# #.mp3");
  FrmTransfer& f = opened();
  f.show();
  DoEvents();
  ASSERT_EQ(f.rows().size(), 3u);
  QHeaderView* header = f.ListView1->header();
  // A heading click, with the answer typed into the box that asks.
  const auto clickHeading = [this, header](int section, const QString& answer) {
    dialogs_.answerInput(answer);
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
               header->height() / 2));
  };
  const auto clickRow = [&f](const QString& label) {
    const int row = rowOf(f, label);
    ASSERT_GE(row, 0) << label.toStdString();
    QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {},
                      f.ListView1->visualItemRect(f.ListView1->ListItems().Item(row + 1)).center());
  };
  const auto field = [&f](const QString& label, QString StagedRow::*member) {
    const int row = rowOf(f, label);
    return row < 0 ? QString("(no row)") : f.rows()[static_cast<size_t>(row)].*member;
  };

  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);  // Select All
  clickHeading(3, "Rock");                         // Genre
  clickRow("Two.mp3");
  clickHeading(1, "Band B");                      // Artist
  clickHeading(4, "2004-Jun");                    // Date
  QTest::mouseClick(f.Command1, Qt::LeftButton);  // Edit File Name
  QLineEdit* editor = f.labelEdit()->editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("Band B - Two");
  QTest::keyClick(editor, Qt::Key_Return);
  clickRow("Three.mp3");
  clickHeading(1, "Band C");
  ASSERT_EQ(f.ListView1->selectedItems().size(), 1);

  confirmMove(1);
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);
  ASSERT_TRUE(isLoaded<FrmTransfer>());
  EXPECT_EQ(files(gPaths[3]), QStringList({"Three.mp3"}));
  EXPECT_EQ(ReadLines(info("Three")).mid(0, 2),
            QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Band C"}));
  // The rows left, as the DJ set them, unselected after the refill.
  ASSERT_EQ(f.rows().size(), 2u);
  const int two = rowOf(f, "Band B - Two.mp3");
  ASSERT_GE(two, 0) << "the file name the DJ gave";
  EXPECT_EQ(field("Band A - One.mp3", &StagedRow::genre), "Rock");
  EXPECT_EQ(field("Band B - Two.mp3", &StagedRow::genre), "Rock");
  EXPECT_EQ(field("Band B - Two.mp3", &StagedRow::artist), "Band B");
  EXPECT_EQ(field("Band B - Two.mp3", &StagedRow::date), "2004-Jun");
  EXPECT_EQ(f.ListView1->ListItems().Item(two + 1)->SubItems(3), "Rock");
  EXPECT_TRUE(f.ListView1->selectedItems().isEmpty());
  // Another activation fills the list again and keeps them too.
  activate(f);
  EXPECT_EQ(field("Band B - Two.mp3", &StagedRow::artist), "Band B");

  QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
  confirmMove(2);
  QTest::mouseClick(f.CmdMove, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<FrmTransfer>());
  EXPECT_EQ(ReadLines(info("Band A - One")).mid(0, 2),
            QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Band A"}));
  EXPECT_EQ(
      ReadLines(info("Band B - Two")).mid(0, 4),
      QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Band B", "~ALL ALBUMS", "2004-Jun"}));
}

// WAV files in, as the getting-started steps tell it: in the transfer window the rows get their
// artist, album, genre and date by heading clicks and one row a file name of its own, then Convert
// To Mp3, then Move To Data Base. Each MP3 file the encoder makes keeps what its WAV row held,
// whether the WAV file stays beside it (its row keeps the values too) or is deleted by the
// encoder; the library's information files hold them.
TEST_F(TransferTest, AConversionCarriesTheRowsValuesToTheTracksItMakes) {
  registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
  gAlbumNames = {QString(), "~ALL ALBUMS", "Live"};
  for (const bool deleteWav : {false, true}) {
    SCOPED_TRACE(deleteWav ? "WAV files deleted by the encoder" : "WAV files kept");
    QDir(gPaths[8]).removeRecursively();
    QDir(gPaths[3]).removeRecursively();
    QDir(gPaths[4]).removeRecursively();
    for (int k : {3, 4, 8}) QDir().mkpath(gPaths[k]);
    gUtilityFileCount = 0;
    // As the import stages files without an artist.
    for (const char* title : {"One", "Two"}) {
      const QString wav = staged("Unknown", QString::fromLatin1(title) + "#0000-xxx# #.wav");
      QDir().mkpath(QFileInfo(wav).path());
      test::writeToneWav(wav, 22050);
      ++gUtilityFileCount;
    }
    FrmTransfer& f = shown();
    ASSERT_EQ(f.rows().size(), 2u);
    QTest::mouseClick(f.CmdSelect, Qt::LeftButton);  // Select All
    const struct {
      int heading;
      const char* value;
    } set[] = {{1, "Band W"}, {2, "Live"}, {3, "Rock"}, {4, "2004-Jun"}};
    for (const auto& s : set) {
      dialogs_.answerInput(QString::fromLatin1(s.value));
      clickHeading(f, s.heading);
    }
    clickRow(f, rowOf(f, "One.wav"));
    QTest::mouseClick(f.Command1, Qt::LeftButton);  // Edit File Name
    ASSERT_NE(f.labelEdit()->editor(), nullptr);
    f.labelEdit()->editor()->setText("Band W - Renamed");
    QTest::keyClick(f.labelEdit()->editor(), Qt::Key_Return);
    ASSERT_GE(rowOf(f, "Band W - Renamed.wav"), 0);

    // Select All: the button reads "Clear All" since the first Select All, and clears first.
    ASSERT_EQ(f.CmdSelect->Caption(), "Clear All");
    QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
    QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
    ASSERT_EQ(f.ListView1->selectedItems().size(), 2);
    QTest::mouseClick(f.CmdMp3, Qt::LeftButton);  // Convert To Mp3
    ASSERT_TRUE(isLoaded<frmMp3>());
    frmMp3& encoder = form<frmMp3>();
    ASSERT_TRUE(test::waitFor([&] { return encoder.List2->ListCount() == 2; }));
    if (deleteWav) QTest::mouseClick(encoder.Check2, Qt::LeftButton);
    QTest::mouseClick(encoder.Command1, Qt::LeftButton);  // Start Encoding
    ASSERT_EQ(encoder.progressBar()->Text(), "Encoding Done Successfully : 2 Track/s Converted");
    QTest::mouseClick(encoder.Command2, Qt::LeftButton);  // Close
    flushDeferredDeletes();
    activate(f);
    ASSERT_EQ(f.rows().size(), deleteWav ? 2u : 4u);
    for (const StagedRow& row : f.rows()) {
      SCOPED_TRACE(row.label.toStdString());
      EXPECT_EQ(row.artist, "Band W");
      EXPECT_EQ(row.album, "Live");
      EXPECT_EQ(row.genre, "Rock");
      EXPECT_EQ(row.date, "2004-Jun");
    }
    EXPECT_GE(rowOf(f, "Band W - Renamed.mp3"), 0);

    QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
    confirmMove(2);
    QTest::mouseClick(f.CmdMove, Qt::LeftButton);
    EXPECT_EQ(files(gPaths[3]), QStringList({"Band W - Renamed.mp3", "Two.mp3"}));
    for (const char* track : {"Band W - Renamed", "Two"}) {
      SCOPED_TRACE(track);
      EXPECT_EQ(ReadLines(info(QString::fromLatin1(track))).mid(0, 4),
                QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Band W", "~ALL ALBUMS,Live",
                             "2004-Jun"}));
    }
    // The WAV rows the DJ kept stay, with what was set on them.
    EXPECT_EQ(isLoaded<FrmTransfer>(), !deleteWav);
    if (!deleteWav) {
      ASSERT_EQ(f.rows().size(), 2u);
      EXPECT_EQ(f.rows()[0].artist, "Band W");
      unload(f);
    }
    flushDeferredDeletes();
  }
}

// Music in, as the getting-started steps tell a new DJ, on the real windows: two files imported
// (one tagged with its artist, one without any tag), then in the transfer window Select All, a
// genre chosen in the Genre box, a click on the Genre heading and OK in the box that asks, the
// rows checked, Move To Data Base, and the library loaded as the console loads it. The box alone
// writes nothing into the rows; the heading click does, and every track arrives with the genre.
TEST_F(TransferTest, TheGettingStartedWayGivesEveryImportedTrackTheChosenGenre) {
  gCategoryNames = {QString(), "~ALL CATEGORIES", "Pop", "Rock"};
  QDir().mkpath(gPaths[5] + "/Pop");
  makeMp3(source("Band A - One.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Two.mp3"));

  frmCDview& import = form<frmCDview>();
  import.setDriveSource([] { return std::vector<DriveEntry>{};
});
import.show();
import.setCurrentFolder(SourcePath::fromDisplay(sources_));
QTest::mouseClick(import.Command11, Qt::LeftButton);  // Search
ASSERT_EQ(import.rows().size(), 2u);
QTest::mouseClick(import.Command3, Qt::LeftButton);  // Select All
dialogs_.answerMsgBox(vbYes, "Track Name/s Are UnConventional");
dialogs_.answerMsgBox(vbOK, "2 Tracks Copied Successfully");
QTest::mouseClick(import.Command1, Qt::LeftButton);  // IMPORT
unload(import);
ASSERT_EQ(gUtilityFileCount, 2);

// Add Tracks: the transfer window lists the files with the fields they came with.
FrmTransfer& f = opened();
ASSERT_EQ(f.rows().size(), 2u);
auto genres = [&f] {
  QStringList out;
  for (int i = 1; i <= f.ListView1->ListItems().Count(); ++i)
    out << f.ListView1->ListItems().Item(i)->SubItems(3);
  return out;
};
EXPECT_EQ(genres(), QStringList({"", ""}));
EXPECT_EQ(f.rows()[1].artist, "Unknown");
QTest::mouseClick(f.CmdSelect, Qt::LeftButton);
ASSERT_TRUE(f.isSelected(0) && f.isSelected(1));
// The genre chosen in its box (the list's second entry): the rows do not change.
ASSERT_EQ(f.Combo3->Text(), "Pop");
QTest::mouseClick(f.Combo3, Qt::LeftButton);
QTest::keyClick(f.Combo3, Qt::Key_Down);
ASSERT_EQ(f.Combo3->Text(), "Rock");
EXPECT_EQ(genres(), QStringList({"", ""}));
// A click on the Genre heading proposes the box's genre for the selected rows; OK writes it.
QHeaderView* header = f.ListView1->header();
dialogs_.answerInput(QString("Rock"));
QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                  QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                         header->height() / 2));
ASSERT_EQ(dialogs_.inputBoxes().size(), 1);
EXPECT_EQ(dialogs_.inputBoxes().last().prompt, "Insert Into Selected Rows in Column Genre");
EXPECT_EQ(dialogs_.inputBoxes().last().defaultText, "Rock");
EXPECT_EQ(genres(), QStringList({"Rock", "Rock"}));

confirmMove(2);
QTest::mouseClick(f.CmdMove, Qt::LeftButton);
EXPECT_FALSE(isLoaded<FrmTransfer>());

// The library as the console loads it after the change.
form<FrmMap>().Show();  // the load runs as the window shows, and the window closes
DoEvents();
ASSERT_FALSE(isLoaded<FrmMap>());
ASSERT_EQ(trackCount(), 2);
EXPECT_EQ(gTrackName[1], "Band A - One");
EXPECT_EQ(gTrackName[2], "Two");
for (int id = 1; id <= 2; ++id) {
  SCOPED_TRACE(gTrackName[id].toStdString());
  EXPECT_EQ(gTrackCategories[id], "~ALL CATEGORIES,Rock");
  EXPECT_EQ(ReadLines(info(gTrackName[id])).value(0), "~ALL CATEGORIES,Rock");
}
EXPECT_EQ(gTrackArtists[1], "~ALL ARTISTS,Band A");
EXPECT_EQ(gTrackArtists[2], "~ALL ARTISTS,Unknown");
}  // namespace

}  // namespace tarvo
}  // namespace tarvo
