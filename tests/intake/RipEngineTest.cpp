// The rip window over a generated image: the order of the writer calls, progress, cancel, files
// that exist, writers and readers that fail, and real WAV files holding the disc's PCM.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <functional>
#include <mutex>

#include "CdImageFixture.h"
#include "IntakeHome.h"
#include "app/globals.h"
#include "intake/RipTrackMarks.h"
#include "intake/cDriveList.h"
#include "intake/cMp3FileDataWriter.h"
#include "intake/cPluginManager.h"
#include "intake/cWavFileDataWriter.h"
#include "intake/frmRipDialog.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/cd/CdDrive.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// A writer that records every call and writes the blocks straight into the file it is given.
class RecordingWriter : public IWaveDataWriter {
 public:
  // The copy is made under the lock because the rip's worker thread may still be adding entries
  // while the test reads them.
  QStringList log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  QString DefaultExtension() const override {
    note(QStringLiteral("DefaultExtension"));
    return QStringLiteral("rec");
  }
  void setArtist(const QString& v) override { tag(QStringLiteral("Artist"), v); }
  void setComment(const QString& v) override { tag(QStringLiteral("Comment"), v); }
  void setTitle(const QString& v) override { tag(QStringLiteral("Title"), v); }
  void setTrackNumber(const QString& v) override { tag(QStringLiteral("TrackNumber"), v); }
  void setYear(const QString& v) override { tag(QStringLiteral("Year"), v); }
  void setAlbum(const QString& v) override { tag(QStringLiteral("Album"), v); }
  // The call is logged before the refusal is decided, so a refused file still shows up in the log.
  // The block count starts again here, which makes the number handed to onBlock count within one
  // track.
  bool OpenFile(const QString& path) override {
    note(QStringLiteral("OpenFile ") + QFileInfo(path).fileName());
    if (refuse.contains(QFileInfo(path).fileName())) return false;
    file_.setFileName(path);
    blocks_ = 0;
    return file_.open(QIODevice::WriteOnly);
  }
  bool WriteData(const uint8_t* data, int64_t bytes) override {
    note(QStringLiteral("WriteData ") + QString::number(bytes));
    file_.write(reinterpret_cast<const char*>(data), bytes);
    // The hook runs after the block is written and gets 1 for the first block of a file.
    if (onBlock) onBlock(file_.fileName(), ++blocks_);
    return true;
  }
  bool CloseFile() override {
    note(QStringLiteral("CloseFile"));
    file_.close();
    return true;
  }
  // The text is fixed; a test that makes OpenFile refuse a name looks for it in the message the
  // rip window shows.
  QString LastError() const override { return QStringLiteral("the disk is full"); }

  QStringList refuse;                                // file names OpenFile refuses
  std::function<void(const QString&, int)> onBlock;  // runs on the rip's worker thread

 private:
  // It is const because DefaultExtension, which is const, logs too; that is why the mutex and the
  // list are mutable.
  void note(const QString& entry) const {
    std::lock_guard lock(mutex_);
    log_.append(entry);
  }
  void tag(const QString& name, const QString& value) {
    note(name + u'=' + value);
    // The base class gets the artist as well. The call names the base explicitly: a plain
    // setArtist would come back through the override into tag and never end.
    if (name == u"Artist") IWaveDataWriter::setArtist(value);
  }
  mutable std::mutex mutex_;
  mutable QStringList log_;
  QFile file_;
  int blocks_ = 0;
};

// Keeps the track numbers in the order the window reports them, so tests can check which tracks
// were marked as well as their order.
class Marks : public RipTrackMarks {
 public:
  QList<int> ripped;
  void markRipped(int n) override { ripped.append(n); }
};

class RipEngineTest : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    // With the machine's own drives left out, drive 1 is the generated image whatever hardware the
    // test runs on. This has to come before Initialise, which builds the list.
    setSystemCdDrivesListed(false);
    resetImageTrays();
    QDir().mkpath(path(QStringLiteral("util")));
    // Each pair is a length in sectors and a tone in Hz. At 75 sectors a second track 1 lasts 4 s;
    // track 2 starts at sector 300 and track 3 at 535, which the read error test depends on.
    image = test::writeCdImage(path(QString()), QStringLiteral("disc"),
                               {{300, 440}, {235, 550}, {150, 660}});
    test::writeCdripIni(path(QStringLiteral("cdrip.ini")), {image.cue});
    drives.Initialise(path(QStringLiteral("cdrip.ini")));
    toc = drives.Drive(1).Contents();
    ASSERT_TRUE(toc);
    // The count starts at 10, so the tests expect 10 plus the number of finished tracks. A rip
    // that set the count instead of adding to it would be noticed.
    gUtilityFileCount = 10;
    // Set as if a rip had been started; the tests then look at which endings clear it and which
    // leave it on.
    gRipping = true;
  }
  // The count, the flag, the trays and the drive listing are shared by the whole process, so they
  // are put back for the tests that run afterwards.
  void TearDown() override {
    gUtilityFileCount = 0;
    gRipping = false;
    resetImageTrays();
    setSystemCdDrivesListed(true);
    IntakeHome::TearDown();
  }

  // The year and the album stay empty and "C" is the comment, so the staged name is just artist
  // and title: track(1, "One") becomes A/One plus the writer's extension.
  static cTrack track(int number, const QString& title,
                      const QString& artist = QStringLiteral("A")) {
    cTrack t;
    t.Init(number, title, artist, QString::number(number), QString(), QStringLiteral("C"),
           QString(), 0);
    return t;
  }

  // Rips the tracks through the writer and waits until the window reports the rip over; what the
  // window showed then is kept (it is deleted soon after).
  void rip(std::shared_ptr<IWaveDataWriter> writer, const QList<cTrack>& tracks) {
    frmRipDialog* w = newForm<frmRipDialog>();
    window = w;
    // Writer, folder, contents, marks and tracks are all handed over before RipSelected starts the
    // work.
    w->setWriter(std::move(writer));
    w->setOutputDir(path(QStringLiteral("util")));
    w->setRipTOC(toc);
    w->setTrackMarks(&marks);
    for (const cTrack& t : tracks) w->AddTrack(t);
    bool over = false;
    // Both handlers are connected before RipSelected, so not even an early signal is missed. The
    // caption and the loaded state are copied inside the handler, while the window certainly still
    // exists.
    QObject::connect(w, &frmRipDialog::RipOver, [&, w] {
      over = true;
      finalInfo = w->lblInfo->Caption();
      loadedAtEnd = w->isFormLoaded();
    });
    // Qt sends this signal only when the title really changes, so one entry is kept for each new
    // caption, together with the bars and the text at that moment.
    QObject::connect(w, &QWidget::windowTitleChanged, [this, w](const QString& title) {
      progress.append(
          {title, w->overallBar()->value(), w->overallBar()->Max(), w->lblInfo->Caption()});
    });
    w->RipSelected();
    // The limit keeps a rip that never reports its end from hanging the whole test run; it fails
    // this check instead.
    EXPECT_TRUE(waitUntil([&] { return over; }, 60000));
  }

  QString util(const QString& relative) const { return path(QStringLiteral("util/") + relative); }

  struct Step {
    QString caption;
    int overall;
    int max;
    QString info;
  };
  test::CdImage image;
  cDriveList drives;
  std::shared_ptr<cDiscToc> toc;
  Marks marks;
  QList<Step> progress;
  // Becomes null by itself once the window is deleted, where a plain pointer would dangle.
  QPointer<frmRipDialog> window;
  QString finalInfo;
  // Starts as true, so a test that expects false also proves that the RipOver handler ran.
  bool loadedAtEnd = true;
};

TEST_F(RipEngineTest, CallsTheWriterInItsOrderAndCountsTheTrack) {
  auto writer = std::make_shared<RecordingWriter>();
  ScriptedDialogs dialogs;
  cTrack t;
  t.Init(2, QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("02"),
         QStringLiteral("1999-Mar"), QStringLiteral("note"), QStringLiteral("Disc"), 0);
  rip(writer, {t});
  // The extension is asked for first because the file name needs it, and the tags arrive between
  // the open and the first data. A full block is 75 sectors of 2352 bytes, 176400, which is one
  // second. Track 2 has 235 sectors: three full blocks and 10 sectors left over, 23520 bytes.
  EXPECT_EQ(writer->log(),
            (QStringList{"DefaultExtension", "OpenFile Song#1999-Mar#Disc#.rec", "Artist=Band",
                         "Comment=note", "Title=Song", "TrackNumber=02", "Year=1999-Mar",
                         "Album=Disc", "WriteData 176400", "WriteData 176400", "WriteData 176400",
                         "WriteData 23520", "CloseFile"}));
  // The recording writer adds no header, so its file must equal the track's bytes in the image
  // exactly.
  EXPECT_EQ(readFile(util(QStringLiteral("Band/Song#1999-Mar#Disc#.rec"))), image.trackBytes(2));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.first().info,
            QStringLiteral("Ripping To Utility Folder : Track 2 (1 of 1) As: \r\n Artist= Band\r\n"
                           "Year= 1999-Mar\r\n Track Name: Song.Mp3\r\n Into Album Disc"));
  EXPECT_EQ(progress.last().caption, QStringLiteral("CD Rip Progress (100%)"));
  EXPECT_EQ(marks.ripped, QList<int>{2});
  EXPECT_EQ(gUtilityFileCount, 11);
  // The window is already unloaded by the time it reports the rip over.
  EXPECT_FALSE(loadedAtEnd);
  EXPECT_EQ(finalInfo, QStringLiteral("Completed track 2"));
  EXPECT_TRUE(gRipping);  // the ripper clears it once the rip is over
}

TEST_F(RipEngineTest, OverallProgressAcrossTwoTracks) {
  ScriptedDialogs dialogs;
  rip(std::make_shared<RecordingWriter>(),
      {track(1, QStringLiteral("One")), track(3, QStringLiteral("Three"))});
  // Track 3 is two blocks long: half way through it the rip is three quarters done.
  const auto it = std::find_if(progress.begin(), progress.end(),
                               [](const Step& s) { return s.overall == 150; });
  ASSERT_NE(it, progress.end());
  // Each track adds 100 to the maximum whatever its length. The finished first track gives 100 and
  // one of the two blocks of track 3 gives 50, so 150 of 200 is 75%.
  EXPECT_EQ(it->max, 200);
  EXPECT_EQ(it->caption, QStringLiteral("CD Rip Progress (75%)"));
  EXPECT_EQ(marks.ripped, (QList<int>{1, 3}));
  EXPECT_EQ(gUtilityFileCount, 12);
}

TEST_F(RipEngineTest, CancelInTheSecondTrackDeletesItAndRipsNoMore) {
  auto writer = std::make_shared<RecordingWriter>();
  writer->onBlock = [this](const QString& file, int block) {
    // The request comes from the worker thread after the first of track 2's four blocks, so the
    // track is cut off with most of it still unread.
    if (file.endsWith(QStringLiteral("Two.rec")) && block == 1) window->requestCancel();
  };
  ScriptedDialogs dialogs;
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two")),
               track(3, QStringLiteral("Three"))});
  EXPECT_TRUE(QFile::exists(util(QStringLiteral("A/One.rec"))));
  // The unfinished file is removed, while the track completed before the cancel keeps its file,
  // its mark and its place in the count.
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/Two.rec"))));
  EXPECT_FALSE(writer->log().contains(QStringLiteral("OpenFile Three.rec")));
  EXPECT_EQ(gUtilityFileCount, 11);
  // A cancelled rip clears the flag itself, unlike one that runs to its end, where the flag is
  // still set when RipOver arrives.
  EXPECT_FALSE(gRipping);
  EXPECT_EQ(marks.ripped, QList<int>{1});
  EXPECT_EQ(finalInfo, QStringLiteral("Cancelled"));
  EXPECT_FALSE(loadedAtEnd);
}

TEST_F(RipEngineTest, ExistingFileIsLeftAndTheOthersAreRipped) {
  // The folder is "a" and the file "ONE.rec", while the rip wants A/One.rec. Both have to be
  // matched without regard to case, even on a file system that would let the two names stand side
  // by side.
  QDir().mkpath(util(QStringLiteral("a")));
  writeFile(util(QStringLiteral("a/ONE.rec")), "mine");  // the same name in other letters
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("...As It Already Exists, This File Cannot be "
                                            "Processed !\r\nPlease Either Rename the Source or "
                                            "the Destination file !"));
  rip(std::make_shared<RecordingWriter>(),
      {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two")),
       track(3, QStringLiteral("Three"))});
  EXPECT_TRUE(dialogs.prompts().first().startsWith(QStringLiteral("Cannot Rip \r\n")));
  EXPECT_EQ(readFile(util(QStringLiteral("a/ONE.rec"))), QByteArray("mine"));
  // The artist folder that was there takes the new files too.
  EXPECT_EQ(readFile(util(QStringLiteral("a/Two.rec"))), image.trackBytes(2));
  EXPECT_EQ(readFile(util(QStringLiteral("a/Three.rec"))), image.trackBytes(3));
  // The skipped track is neither marked nor counted: 10 plus the two others makes 12.
  EXPECT_EQ(marks.ripped, (QList<int>{2, 3}));
  EXPECT_EQ(gUtilityFileCount, 12);
}

TEST_F(RipEngineTest, WriterThatCannotOpenItsFileSaysSoAndTheRipGoesOn) {
  auto writer = std::make_shared<RecordingWriter>();
  // Only the first track's file is refused. A failed open costs that one track, whereas a read
  // error in the middle of a track ends the whole rip.
  writer->refuse = {QStringLiteral("One.rec")};
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("the disk is full"));
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two"))});
  EXPECT_TRUE(dialogs.prompts().first().startsWith(QStringLiteral("Cannot Create ")));
  // Nothing more is asked of the writer for the refused track.
  EXPECT_EQ(writer->log().mid(0, 4), (QStringList{"DefaultExtension", "OpenFile One.rec",
                                                  "DefaultExtension", "OpenFile Two.rec"}));
  EXPECT_EQ(readFile(util(QStringLiteral("A/Two.rec"))), image.trackBytes(2));
  // The refused track gets no mark and does not count, so the total is 11.
  EXPECT_EQ(marks.ripped, QList<int>{2});
  EXPECT_EQ(gUtilityFileCount, 11);
}

TEST_F(RipEngineTest, ReadErrorEndsTheRipAndDeletesThatTrack) {
  QFile bin(image.bin);
  // Track 1 fills sectors 0 to 299 and stays whole. Track 2 would run from 300 to 534 but now
  // stops after 399. Its first block, 300 to 374, can still be read; the second, 375 to 449, runs
  // into the missing sector 400 that the message names.
  ASSERT_TRUE(bin.resize(qint64(400) * 2352));  // ends inside track 2
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("An error occurred during ripping; Sector 400 lies "
                                            "beyond the end of the image file."));
  auto writer = std::make_shared<RecordingWriter>();
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two")),
               track(3, QStringLiteral("Three"))});
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKOnly + vbExclamation);
  // What was finished before the error stays on disk and in the count; only the track being read
  // is deleted.
  EXPECT_EQ(readFile(util(QStringLiteral("A/One.rec"))), image.trackBytes(1));
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/Two.rec"))));
  EXPECT_FALSE(writer->log().contains(QStringLiteral("OpenFile Three.rec")));
  EXPECT_EQ(gUtilityFileCount, 11);
  // As with a cancel, the window clears the flag itself when a rip breaks off.
  EXPECT_FALSE(gRipping);
}

TEST_F(RipEngineTest, TrackThatCannotBeReadLeavesNoFile) {
  // The contents were fetched in SetUp and are still held in toc, so the window can start the rip
  // although no sector can be read any more.
  drives.Drive(1).OpenTray();  // the disc is gone after its contents were read
  auto writer = std::make_shared<RecordingWriter>();
  ScriptedDialogs dialogs;
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two"))});
  // Both tracks are opened and closed without a single block, so the failure of the first does not
  // stop the second. The files left empty this way are deleted, and nothing is marked or counted.
  EXPECT_EQ(writer->log().count(QStringLiteral("CloseFile")), 2);
  EXPECT_EQ(writer->log().filter(QStringLiteral("WriteData")).size(), 0);
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/One.rec"))));
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/Two.rec"))));
  EXPECT_TRUE(marks.ripped.isEmpty());
  EXPECT_EQ(gUtilityFileCount, 10);
}

TEST_F(RipEngineTest, WavFilesHoldTheDiscsPcm) {
  ScriptedDialogs dialogs;
  cTrack t;
  t.Init(2, QStringLiteral("Two"), QStringLiteral("Band"), QStringLiteral("2"),
         QStringLiteral("2001-Jan"), QString(), QStringLiteral("Album"), 0);
  rip(std::make_shared<cWavFileDataWriter>(),
      {track(1, QStringLiteral("One"), QStringLiteral("Band")), t,
       track(3, QStringLiteral("Three"), QStringLiteral("Band"))});
  const QString names[] = {QStringLiteral("Band/One.wav"),
                           QStringLiteral("Band/Two#2001-Jan#Album#.wav"),
                           QStringLiteral("Band/Three.wav")};
  for (int n = 1; n <= 3; ++n) {
    const QByteArray file = readFile(util(names[n - 1]));
    ASSERT_GT(file.size(), 44) << names[n - 1].toStdString();
    // In this layout the size of the sound data stands at byte 40 as a little-endian number, and
    // the data starts at byte 44.
    const quint32 dataBytes = qFromLittleEndian<quint32>(file.constData() + 40);
    // Only the data chunk is compared. Tags may follow it, so taking everything from byte 44 on
    // would not match the track.
    EXPECT_EQ(file.mid(44, dataBytes), image.trackBytes(n)) << names[n - 1].toStdString();
  }
  // Hidden files are listed as well, so a temporary file left behind would make the count more
  // than 3.
  EXPECT_EQ(QDir(util(QStringLiteral("Band"))).entryList(QDir::Files | QDir::Hidden).size(), 3);
  EXPECT_EQ(gUtilityFileCount, 13);
}

// The left channel's frequency from its zero crossings over the middle half.
double leftFrequency(const std::vector<float>& stereo, int rate) {
  // The samples alternate left and right, so frame i has its left sample at 2 * i. For track 2,
  // 138180 frames give a middle half of 69090, about 1.57 s.
  const size_t frames = stereo.size() / 2, from = frames / 4, to = frames * 3 / 4;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((stereo[2 * i - 2] < 0) != (stereo[2 * i] < 0)) ++crossings;
  // A sine crosses zero twice in each period, hence the division by 2. At 550 Hz that is about
  // 1723 crossings in 1.57 s, and one crossing more or less shifts the result by only about 0.3
  // Hz, well inside the tolerance of 5.
  return crossings / 2.0 / (double(to - from) / rate);
}

TEST_F(RipEngineTest, Mp3FilesDecodeToTheTracksLengthAndCarryTheTags) {
  ScriptedDialogs dialogs;
  cTrack t;
  t.Init(2, QStringLiteral("Two"), QStringLiteral("Band"), QStringLiteral("02"),
         QStringLiteral("2001-Jan"), QStringLiteral("TARVO 2007 1.1.4."), QStringLiteral("Album"),
         0);
  cTrack undated;
  // A date without a real year: it still goes into the file name, but the year in the tag must
  // come out as 0.
  undated.Init(3, QStringLiteral("Three"), QStringLiteral("Band"), QStringLiteral("03"),
               QStringLiteral("0000-xxx"), QString(), QString(), 0);
  // The manager's MP3 writer, as the ripper selects it.
  cPluginManager manager;
  ASSERT_TRUE(manager.AddPlugin(kMp3WriterProgId));
  // Positions count from 1, and the MP3 writer is the only plug-in added here.
  manager.setSelectedPluginIndex(1);
  rip(manager.WaveWriter(), {t, undated});

  struct Expect {
    QString name;
    int sectors;
    double frequency;
    unsigned year;
    QString album;
  };
  const Expect files[] = {
      {QStringLiteral("Band/Two#2001-Jan#Album#.mp3"), 235, 550, 2001, QStringLiteral("Album")},
      {QStringLiteral("Band/Three#0000-xxx.mp3"), 150, 660, 0, QString()}};
  for (const Expect& e : files) {
    SCOPED_TRACE(e.name.toStdString());
    const QString file = util(e.name);
    auto decoder = AudioDecoder::open(file);
    EXPECT_EQ(decoder->sampleRate(), 44100);
    // A sector holds 588 stereo frames, 2352 / 4, so track 2 must give exactly 235 * 588 = 138180.
    // An MP3 frame carries 1152, which does not divide that evenly, so the check holds only if the
    // encoder's padding is trimmed when decoding.
    EXPECT_EQ(decoder->lengthFrames(), int64_t(e.sectors) * 588);
    std::vector<float> pcm(size_t(decoder->lengthFrames()) * 2);
    // The count is in frames, so the buffer needs two floats for each one.
    EXPECT_EQ(decoder->readStereo(pcm.data(), int(decoder->lengthFrames())),
              decoder->lengthFrames());
    EXPECT_NEAR(leftFrequency(pcm, 44100), e.frequency, 5.0);

    TagLib::FileRef ref(QFile::encodeName(file).constData());
    ASSERT_FALSE(ref.isNull());
    EXPECT_EQ(QString::fromStdString(ref.tag()->artist().to8Bit(true)), QStringLiteral("Band"));
    // The tag holds a bare number: "2001-Jan" gives 2001 and "0000-xxx" gives 0.
    EXPECT_EQ(ref.tag()->year(), e.year);
    EXPECT_EQ(QString::fromStdString(ref.tag()->album().to8Bit(true)), e.album);
  }
  TagLib::FileRef two(QFile::encodeName(util(files[0].name)).constData());
  EXPECT_EQ(two.tag()->title(), TagLib::String("Two"));
  // The track number went in as the text "02" and comes back as a number.
  EXPECT_EQ(two.tag()->track(), 2u);
  EXPECT_EQ(two.tag()->comment(), TagLib::String("TARVO 2007 1.1.4."));
  // Nothing but the two files: no temporary file stays behind.
  EXPECT_EQ(QDir(util(QStringLiteral("Band"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
  EXPECT_EQ(marks.ripped, (QList<int>{2, 3}));
}

TEST_F(RipEngineTest, Mp3WriterEncodesWithItsConfigurationItems) {
  auto writer = std::make_shared<cMp3FileDataWriter>();
  // Manual settings: 64 kbit/s constant at a 22050 Hz output rate.
  for (const auto& [item, value] :
       {std::pair{1, -1}, std::pair{2, 64}, std::pair{3, 22050}, std::pair{4, 4}, std::pair{5, 0}})
    EXPECT_TRUE(writer->SetItem(item, value, QStringLiteral("en-us")));
  // Items 1 to 5 are accepted above; a number outside them is reported as false.
  EXPECT_FALSE(writer->SetItem(6, 1, QStringLiteral("en-us")));
  ScriptedDialogs dialogs;
  rip(writer, {track(1, QStringLiteral("One"))});
  auto decoder = AudioDecoder::open(util(QStringLiteral("A/One.mp3")));
  EXPECT_EQ(decoder->sampleRate(), 22050);
  // 300 sectors at 75 a second are 4 s. The lower sample rate changes how many frames the file
  // has, not how long it plays.
  EXPECT_NEAR(decoder->duration(), 300.0 / 75.0, 0.01);
  // 4 s at 64 kbit/s, plus the tag and the header frame.
  EXPECT_NEAR(double(QFileInfo(util(QStringLiteral("A/One.mp3"))).size()), 32000.0, 2000.0);
}

TEST_F(RipEngineTest, Mp3WriterRefusesSettingsTheEncoderRefuses) {
  auto writer = std::make_shared<cMp3FileDataWriter>();
  // Only item 1 is changed. The complaint does not come from here but when the track's file is
  // opened, which is why the message starts with "Cannot Create"; the other four numbers in it are
  // the writer's own starting values.
  writer->SetItem(1, 99, QStringLiteral("en-us"));  // no such preset
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(
      vbOK, QStringLiteral("The MP3 encoder refused its settings (99,128,44100,4,1, code 2)."));
  rip(writer, {track(1, QStringLiteral("One"))});
  EXPECT_TRUE(dialogs.prompts().first().startsWith(QStringLiteral("Cannot Create ")));
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/One.mp3"))));
  // Hidden files count too, so the refusal must not leave a temporary file either.
  EXPECT_TRUE(QDir(util(QStringLiteral("A"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(marks.ripped.isEmpty());
}

TEST(Mp3WriterYear, TakesTheDatesFirstFourDigits) {
  // The first four characters must all be digits. "99-Jan" has too few and "20x1-Jan" has a letter
  // among them, so both give 0, the same as an empty date.
  const std::pair<const char*, unsigned> cases[] = {
      {"2001-Jan", 2001}, {"1999", 1999}, {"0000-xxx", 0}, {"", 0}, {"99-Jan", 0}, {"20x1-Jan", 0}};
  for (const auto& [date, year] : cases)
    EXPECT_EQ(cMp3FileDataWriter::yearOfDate(QString::fromLatin1(date)), year) << date;
}

}  // namespace
}  // namespace tarvo
