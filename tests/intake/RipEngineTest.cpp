// The rip window over a generated image: the order of the writer calls, progress, cancel, files
// that exist, writers and readers that fail, and real WAV files holding the disc's PCM.

#include <gtest/gtest.h>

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
#include "intake/cWavFileDataWriter.h"
#include "intake/frmRipDialog.h"
#include "library/TrackTable.h"
#include "platform/cd/CdDrive.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// A writer that records every call and writes the blocks straight into the file it is given.
class RecordingWriter : public IWaveDataWriter {
 public:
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
    if (onBlock) onBlock(file_.fileName(), ++blocks_);
    return true;
  }
  bool CloseFile() override {
    note(QStringLiteral("CloseFile"));
    file_.close();
    return true;
  }
  QString LastError() const override { return QStringLiteral("the disk is full"); }

  QStringList refuse;                                // file names OpenFile refuses
  std::function<void(const QString&, int)> onBlock;  // runs on the rip's worker thread

 private:
  void note(const QString& entry) const {
    std::lock_guard lock(mutex_);
    log_.append(entry);
  }
  void tag(const QString& name, const QString& value) {
    note(name + u'=' + value);
    if (name == u"Artist") IWaveDataWriter::setArtist(value);
  }
  mutable std::mutex mutex_;
  mutable QStringList log_;
  QFile file_;
  int blocks_ = 0;
};

class Marks : public RipTrackMarks {
 public:
  QList<int> ripped;
  void markRipped(int n) override { ripped.append(n); }
};

class RipEngineTest : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    setSystemCdDrivesListed(false);
    resetImageTrays();
    QDir().mkpath(path(QStringLiteral("util")));
    image = test::writeCdImage(path(QString()), QStringLiteral("disc"),
                               {{300, 440}, {235, 550}, {150, 660}});
    test::writeCdripIni(path(QStringLiteral("cdrip.ini")), {image.cue});
    drives.Initialise(path(QStringLiteral("cdrip.ini")));
    toc = drives.Drive(1).Contents();
    ASSERT_TRUE(toc);
    gUtilityFileCount = 10;
    gRipping = true;
  }
  void TearDown() override {
    gUtilityFileCount = 0;
    gRipping = false;
    resetImageTrays();
    setSystemCdDrivesListed(true);
    IntakeHome::TearDown();
  }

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
    w->setWriter(std::move(writer));
    w->setOutputDir(path(QStringLiteral("util")));
    w->setRipTOC(toc);
    w->setTrackMarks(&marks);
    for (const cTrack& t : tracks) w->AddTrack(t);
    bool over = false;
    QObject::connect(w, &frmRipDialog::RipOver, [&, w] {
      over = true;
      finalInfo = w->lblInfo->Caption();
      loadedAtEnd = w->isFormLoaded();
    });
    QObject::connect(w, &QWidget::windowTitleChanged, [this, w](const QString& title) {
      progress.append(
          {title, w->overallBar()->value(), w->overallBar()->Max(), w->lblInfo->Caption()});
    });
    w->RipSelected();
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
  QPointer<frmRipDialog> window;
  QString finalInfo;
  bool loadedAtEnd = true;
};

TEST_F(RipEngineTest, CallsTheWriterInItsOrderAndCountsTheTrack) {
  auto writer = std::make_shared<RecordingWriter>();
  ScriptedDialogs dialogs;
  cTrack t;
  t.Init(2, QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("02"),
         QStringLiteral("1999-Mar"), QStringLiteral("note"), QStringLiteral("Disc"), 0);
  rip(writer, {t});
  EXPECT_EQ(writer->log(),
            (QStringList{"DefaultExtension", "OpenFile Song#1999-Mar#Disc#.rec", "Artist=Band",
                         "Comment=note", "Title=Song", "TrackNumber=02", "Year=1999-Mar",
                         "Album=Disc", "WriteData 176400", "WriteData 176400", "WriteData 176400",
                         "WriteData 23520", "CloseFile"}));
  EXPECT_EQ(readFile(util(QStringLiteral("Band/Song#1999-Mar#Disc#.rec"))), image.trackBytes(2));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.first().info,
            QStringLiteral("Ripping To Utility Folder : Track 2 (1 of 1) As: \r\n Artist= Band\r\n"
                           "Year= 1999-Mar\r\n Track Name: Song.Mp3\r\n Into Album Disc"));
  EXPECT_EQ(progress.last().caption, QStringLiteral("CD Rip Progress (100%)"));
  EXPECT_EQ(marks.ripped, QList<int>{2});
  EXPECT_EQ(gUtilityFileCount, 11);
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
  EXPECT_EQ(it->max, 200);
  EXPECT_EQ(it->caption, QStringLiteral("CD Rip Progress (75%)"));
  EXPECT_EQ(marks.ripped, (QList<int>{1, 3}));
  EXPECT_EQ(gUtilityFileCount, 12);
}

TEST_F(RipEngineTest, CancelInTheSecondTrackDeletesItAndRipsNoMore) {
  auto writer = std::make_shared<RecordingWriter>();
  writer->onBlock = [this](const QString& file, int block) {
    if (file.endsWith(QStringLiteral("Two.rec")) && block == 1) window->requestCancel();
  };
  ScriptedDialogs dialogs;
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two")),
               track(3, QStringLiteral("Three"))});
  EXPECT_TRUE(QFile::exists(util(QStringLiteral("A/One.rec"))));
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/Two.rec"))));
  EXPECT_FALSE(writer->log().contains(QStringLiteral("OpenFile Three.rec")));
  EXPECT_EQ(gUtilityFileCount, 11);
  EXPECT_FALSE(gRipping);
  EXPECT_EQ(marks.ripped, QList<int>{1});
  EXPECT_EQ(finalInfo, QStringLiteral("Cancelled"));
  EXPECT_FALSE(loadedAtEnd);
}

TEST_F(RipEngineTest, ExistingFileIsLeftAndTheOthersAreRipped) {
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
  EXPECT_EQ(marks.ripped, (QList<int>{2, 3}));
  EXPECT_EQ(gUtilityFileCount, 12);
}

TEST_F(RipEngineTest, WriterThatCannotOpenItsFileSaysSoAndTheRipGoesOn) {
  auto writer = std::make_shared<RecordingWriter>();
  writer->refuse = {QStringLiteral("One.rec")};
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("the disk is full"));
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two"))});
  EXPECT_TRUE(dialogs.prompts().first().startsWith(QStringLiteral("Cannot Create ")));
  // Nothing more is asked of the writer for the refused track.
  EXPECT_EQ(writer->log().mid(0, 4), (QStringList{"DefaultExtension", "OpenFile One.rec",
                                                  "DefaultExtension", "OpenFile Two.rec"}));
  EXPECT_EQ(readFile(util(QStringLiteral("A/Two.rec"))), image.trackBytes(2));
  EXPECT_EQ(marks.ripped, QList<int>{2});
  EXPECT_EQ(gUtilityFileCount, 11);
}

TEST_F(RipEngineTest, ReadErrorEndsTheRipAndDeletesThatTrack) {
  QFile bin(image.bin);
  ASSERT_TRUE(bin.resize(qint64(400) * 2352));  // ends inside track 2
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("An error occurred during ripping; Sector 400 lies "
                                            "beyond the end of the image file."));
  auto writer = std::make_shared<RecordingWriter>();
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two")),
               track(3, QStringLiteral("Three"))});
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKOnly + vbExclamation);
  EXPECT_EQ(readFile(util(QStringLiteral("A/One.rec"))), image.trackBytes(1));
  EXPECT_FALSE(QFile::exists(util(QStringLiteral("A/Two.rec"))));
  EXPECT_FALSE(writer->log().contains(QStringLiteral("OpenFile Three.rec")));
  EXPECT_EQ(gUtilityFileCount, 11);
  EXPECT_FALSE(gRipping);
}

TEST_F(RipEngineTest, TrackThatCannotBeReadLeavesNoFile) {
  drives.Drive(1).OpenTray();  // the disc is gone after its contents were read
  auto writer = std::make_shared<RecordingWriter>();
  ScriptedDialogs dialogs;
  rip(writer, {track(1, QStringLiteral("One")), track(2, QStringLiteral("Two"))});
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
    const quint32 dataBytes = qFromLittleEndian<quint32>(file.constData() + 40);
    EXPECT_EQ(file.mid(44, dataBytes), image.trackBytes(n)) << names[n - 1].toStdString();
  }
  EXPECT_EQ(QDir(util(QStringLiteral("Band"))).entryList(QDir::Files | QDir::Hidden).size(), 3);
  EXPECT_EQ(gUtilityFileCount, 13);
}

}  // namespace
}  // namespace tarvo
