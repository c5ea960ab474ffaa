// The parts a rip is made of: the staged name of a CD track, the writer plug-in manager and the
// WAV writer plug-in.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstring>

#include "IntakeHome.h"
#include "intake/cMp3FileDataWriter.h"
#include "intake/cPluginManager.h"
#include "intake/cTrack.h"
#include "intake/cWavFileDataWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// The expected names show the pattern: artist folder, title, then "#year" and "#album#". An empty
// part drops out, so a year without an album has no closing "#". A blank title becomes "Track"
// with the CD number in two digits, and format 1 puts "artist - " before the title.
TEST(cTrackTest, StagedNames) {
  const struct {
    int number;
    const char* title;
    const char* artist;
    const char* year;
    const char* album;
    int16_t format;
    // Relative to the output folder and without an extension, which the rip takes from the writer.
    const char* fileName;
  } cases[] = {
      {3, "Blue Road", "The Larks", "1974-Apr", "Night Songs", 0,
       "The Larks/Blue Road#1974-Apr#Night Songs#"},
      {3, "Blue Road", "The Larks", "", "", 0, "The Larks/Blue Road"},
      {3, "", "The Larks", "", "", 0, "The Larks/Track 03"},
      {7, "  ", "The Larks", "", "Best", 0, "The Larks/Track 07#Best#"},
      {3, "Blue Road", "", "1974-Apr", "Night Songs", 0, "Blue Road#1974-Apr#Night Songs#"},
      {3, "Blue Road", "The Larks", "1974-Apr", "", 0, "The Larks/Blue Road#1974-Apr"},
      {1, "Why? Now: Side 1/2", "A", "", "", 0, "A/Why_ Now_ Side 1_2"},
      {1, "Hey...Ho.", "A", "", "", 0, "A/Hey.Ho"},
      {1, "Sun", "The Larks", "", "", 1, "The Larks/The Larks - Sun"},
      {1, "Tab\there #1, \"x\"", "A|B", "", "", 0, "A_B/Tab_here _1, \"x\""},
      // Parts of periods only would name the folder itself or a hidden file.
      {1, ".", "..", "", "", 0, "_/_"},
      {1, "...", "AC/DC", " . ", "..", 0, "AC_DC/_#_#_#"},
      {4, "Last.", "Band.", "", "", 0, "Band/Last"},
  };
  for (const auto& c : cases) {
    cTrack t;
    t.Init(c.number, QString::fromUtf8(c.title), QString::fromUtf8(c.artist),
           QStringLiteral("%1").arg(c.number), QString::fromUtf8(c.year), QStringLiteral("note"),
           QString::fromUtf8(c.album), c.format);
    // A "#" inside a title turns into "_" because the name uses it to set off year and album. A
    // slash is replaced as well, so "AC/DC" stays one folder. Runs of periods shrink to one and a
    // final period is dropped: "Hey...Ho." gives "Hey.Ho".
    EXPECT_EQ(t.FileName(), QString::fromUtf8(c.fileName)) << c.title << " / " << c.artist;
  }
  // Only the file name is cleaned. The getters must return the texts exactly as given, with the
  // "?", ":" and "/" that the name cannot keep, since the tags are written from them.
  cTrack t;
  t.Init(5, QStringLiteral("Why? Now"), QStringLiteral("X:Y"), QStringLiteral("05"),
         QStringLiteral("2001-Jan"), QStringLiteral("a # comment"), QStringLiteral("A/B"), 1);
  EXPECT_EQ(t.Title(), QStringLiteral("Why? Now"));
  EXPECT_EQ(t.Artist(), QStringLiteral("X:Y"));
  EXPECT_EQ(t.Album(), QStringLiteral("A/B"));
  EXPECT_EQ(t.Comment(), QStringLiteral("a # comment"));
  EXPECT_EQ(t.track(), QStringLiteral("05"));
  EXPECT_EQ(t.Year(), QStringLiteral("2001-Jan"));
  EXPECT_EQ(t.CDTrackNumber(), 5);
  EXPECT_EQ(t.FFormat(), QStringLiteral("1"));
}

// ---- Plug-in manager ----------------------------------------------------------------------------

const QString kMp3ProgId = QStringLiteral("vbalMp3DataWriter6.cMp3FileDataWriter");

// A second writer for the manager's table, standing in for the real MP3 writer while it runs.
class StandInMp3Writer : public IWaveDataWriter, public IPluginInfo {
 public:
  // The extension is how the tests tell this writer from the WAV one.
  QString DefaultExtension() const override { return QStringLiteral("mp3"); }
  bool OpenFile(const QString&) override { return true; }
  bool WriteData(const uint8_t*, int64_t) override { return true; }
  bool CloseFile() override { return true; }
  QString LastError() const override { return {}; }
  QString Information(const QString&) override { return QStringLiteral("Stand-in MP3"); }
};

// A plug-in object that is no writer.
class NotAWriter : public IPluginInfo {
 public:
  QString Information(const QString&) override { return QStringLiteral("no writer"); }
};

class PluginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPluginFactory(kMp3ProgId, [] { return std::make_shared<StandInMp3Writer>(); });
    registerPluginFactory(QStringLiteral("test.NotAWriter"),
                          [] { return std::make_shared<NotAWriter>(); });
  }
  void TearDown() override {
    registerPluginFactory(kMp3ProgId, [] { return std::make_shared<cMp3FileDataWriter>(); });
    unregisterPluginFactory(QStringLiteral("test.NotAWriter"));
  }
};

TEST_F(PluginManagerTest, RegistersTheRipperPluginsOnceAndHandsOutTheSelectedWriter) {
  cPluginManager m;
  ScriptedDialogs dialogs;
  EXPECT_TRUE(m.AddPlugin(kWavWriterProgId));
  EXPECT_TRUE(m.AddPlugin(kMp3ProgId));
  // Positions count from 1, so 2 is the MP3 writer added second.
  m.setSelectedPluginIndex(2);
  const auto first = m.WaveWriter();
  EXPECT_EQ(first->DefaultExtension(), QStringLiteral("mp3"));

  // The ripper opened a second time: no message, the first objects stay.
  EXPECT_TRUE(m.AddPlugin(kWavWriterProgId));
  EXPECT_TRUE(m.AddPlugin(kMp3ProgId));
  EXPECT_EQ(m.PluginCount(), 2);
  // The same pointer as before: adding a known ProgID again succeeds but does not replace the
  // object already handed out.
  EXPECT_EQ(m.WaveWriter(), first);
  // The list now reads WAV, MP3, WAV, MP3, so position 3 is the WAV writer and 5 is past the end,
  // although the manager still holds only two objects.
  EXPECT_EQ(m.PluginProgId(3), kWavWriterProgId);  // the ProgID list grew all the same
  EXPECT_THROW(m.PluginProgId(5), VbError);

  EXPECT_EQ(m.PluginInformationByIndex(1)->Information(QStringLiteral("en-us")),
            QStringLiteral("WAV File Writer (16 bit stereo PCM, 44.1 kHz)"));
  EXPECT_EQ(m.PluginInformation()->Information(QStringLiteral("en-us")),
            QStringLiteral("Stand-in MP3"));
  // Outside the range the information lookup gives null, while PluginProgId and WaveWriter throw.
  // Callers have to handle the two cases differently.
  EXPECT_EQ(m.PluginInformationByIndex(3), nullptr);
  EXPECT_EQ(m.PluginInformationByIndex(0), nullptr);
  EXPECT_NE(m.PluginConfigByIndex(1), nullptr);
  EXPECT_EQ(m.PluginConfig(), nullptr);  // the stand-in has no settings

  m.setSelectedPluginIndex(1);
  EXPECT_EQ(m.WaveWriter()->DefaultExtension(), QStringLiteral("wav"));
  // Selecting a position that has no plug-in is accepted without complaint; the error comes only
  // when the writer is asked for.
  m.setSelectedPluginIndex(3);
  EXPECT_THROW(m.WaveWriter(), VbError);

  m.setFile(QStringLiteral("/anywhere/plugins.ini"));  // Load: the objects go, the rest stays
  EXPECT_EQ(m.PluginCount(), 0);
  EXPECT_EQ(m.PluginProgId(1), kWavWriterProgId);
  // The selection is kept even though no object is left that it could refer to.
  EXPECT_EQ(m.SelectedPluginIndex(), 3);
}

TEST_F(PluginManagerTest, RefusesWhatItCannotUse) {
  cPluginManager m;
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK,
                       QStringLiteral("Could not create an instance of the object 'no.Such'\r\n\r\n"
                                      "The object may not be registered"));
  // No factory is registered under this name, so no object can be created at all. The answer to
  // the message is scripted before the call because the box appears during AddPlugin.
  EXPECT_FALSE(m.AddPlugin(QStringLiteral("no.Such")));
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKOnly + vbInformation);
  dialogs.answerMsgBox(
      vbOK, QStringLiteral("The specified object does not appear to be a valid plugin [does "
                           "not implement the IWaveDataWriter interface]"));
  // Here the object is created but lacks the writer interface, which gives a different message and
  // an exclamation icon instead of the information one.
  EXPECT_FALSE(m.AddPlugin(QStringLiteral("test.NotAWriter")));
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKOnly + vbExclamation);
  EXPECT_EQ(m.PluginCount(), 0);
  // Unlike a plug-in added twice, a refused one leaves no entry in the ProgID list.
  EXPECT_THROW(m.PluginProgId(1), VbError);
  EXPECT_EQ(&GetPluginManager(), &GetPluginManager());
}

// ---- WAV writer ---------------------------------------------------------------------------------

class WavWriterTest : public test::IntakeHome {};

TEST_F(WavWriterTest, WritesPcmBehindTheHeaderAndTagsAfterIt) {
  QDir().mkpath(path(QStringLiteral("Artist")));
  const QString target = path(QStringLiteral("Artist/Song#2001-Jan.wav"));
  QByteArray pcm(3 * 2352, '\0');
  // The pattern repeats every 256 bytes and a block is 2352 long, so the three blocks start with
  // different values, 0, 112 and 224. Blocks swapped or written twice would not compare equal.
  for (int i = 0; i < pcm.size(); ++i) pcm[i] = char((i * 13) & 0xff);

  cWavFileDataWriter w;
  EXPECT_EQ(w.DefaultExtension(), QStringLiteral("wav"));
  // The file is opened before the tags are set, the same order the rip window uses.
  ASSERT_TRUE(w.OpenFile(target)) << w.LastError().toStdString();
  w.setArtist(QStringLiteral("Ärtist"));
  w.setComment(QStringLiteral("ripped"));
  w.setTitle(QStringLiteral("Song"));
  w.setTrackNumber(QStringLiteral("3"));
  w.setYear(QStringLiteral("2001-Jan"));
  w.setAlbum(QStringLiteral("Odd"));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(w.WriteData(reinterpret_cast<const uint8_t*>(pcm.constData()) + i * 2352, 2352));
  // Nothing lies under the staged name until the file is complete.
  EXPECT_FALSE(QFile::exists(target));
  // Hidden files are not asked for here, so the list is empty although the writer is already
  // holding data in one.
  EXPECT_EQ(QDir(path(QStringLiteral("Artist"))).entryList(QDir::Files), QStringList());
  ASSERT_TRUE(w.CloseFile()) << w.LastError().toStdString();

  const QByteArray file = readFile(target);
  ASSERT_GT(file.size(), 44 + pcm.size());
  EXPECT_EQ(file.mid(0, 4), QByteArray("RIFF"));
  // The RIFF size leaves out the first 8 bytes, the mark and the size field itself, but covers the
  // tags at the end.
  EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
  EXPECT_EQ(file.mid(36, 4), QByteArray("data"));
  // The data size must count the PCM alone, 7056 bytes; with the tags included, players would
  // sound them as noise.
  EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 40), quint32(pcm.size()));
  EXPECT_EQ(file.mid(44, pcm.size()), pcm);
  const QByteArray tail = file.mid(44 + pcm.size());
  EXPECT_TRUE(tail.startsWith("LIST"));
  for (const char* tag : {"IART", "INAM", "ITRK", "ICRD", "IPRD", "ICMT"})
    EXPECT_TRUE(tail.contains(tag)) << tag;
  // The artist's first letter is not ASCII, so this also fixes the encoding of the tags as UTF-8.
  EXPECT_TRUE(tail.contains(QStringLiteral("Ärtist").toUtf8()));

  SF_INFO info{};
  SNDFILE* sf = sf_open(target.toUtf8().constData(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  // A frame is two 16 bit samples, 4 bytes, so 7056 bytes are 1764 frames. Reading the file with
  // libsndfile checks the header independently of the offsets above.
  EXPECT_EQ(info.frames, pcm.size() / 4);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  sf_close(sf);
}

TEST_F(WavWriterTest, NeverReplacesAFileAndLeavesNoHalfFile) {
  QDir().mkpath(path(QStringLiteral("A")));
  const QString target = path(QStringLiteral("A/Song.wav"));
  cWavFileDataWriter w;
  ASSERT_TRUE(w.OpenFile(target));
  const uint8_t block[4] = {1, 2, 3, 4};
  w.WriteData(block, 4);
  // The name was free when the file was opened, so the check has to be made again at the close.
  // The other file differs only in case and still counts as the same name.
  writeFile(path(QStringLiteral("A/SONG.WAV")), "someone else's");  // appeared meanwhile
  EXPECT_FALSE(w.CloseFile());
  EXPECT_FALSE(w.LastError().isEmpty());
  // With hidden files listed, this shows that the writer's own temporary file is gone too.
  EXPECT_EQ(QDir(path(QStringLiteral("A"))).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"SONG.WAV"}));
  EXPECT_EQ(readFile(path(QStringLiteral("A/SONG.WAV"))), QByteArray("someone else's"));

  // The same writer can be used again after a failed close. It does not create the folder, and the
  // message names the path that is missing.
  EXPECT_FALSE(w.OpenFile(path(QStringLiteral("missing/Song.wav"))));
  EXPECT_TRUE(w.LastError().contains(QStringLiteral("missing"))) << w.LastError().toStdString();
  // Nothing is open after the failed OpenFile, so the data is refused.
  EXPECT_FALSE(w.WriteData(block, 4));

  // A writer dropped in the middle of a track takes its hidden file with it.
  {
    cWavFileDataWriter dropped;
    ASSERT_TRUE(dropped.OpenFile(path(QStringLiteral("A/Other.wav"))));
    // The block ends without CloseFile, which leaves the destructor to remove the file.
    dropped.WriteData(block, 4);
  }
  EXPECT_EQ(QDir(path(QStringLiteral("A"))).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"SONG.WAV"}));

  // A disk that cannot flush the finished track: no track under its name, no hidden file left,
  // and the reason said.
  ASSERT_TRUE(w.OpenFile(path(QStringLiteral("A/Full.wav"))));
  w.WriteData(block, 4);
  // The fault hits the flush, after the data has been accepted, so CloseFile is the only call that
  // can still report it.
  FailNextSaveStep(SaveStep::Sync, ENOSPC);
  EXPECT_FALSE(w.CloseFile());
  // Cleared at once, so that the fault cannot reach a later save.
  ClearSaveFault();
  EXPECT_TRUE(w.LastError().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
      << w.LastError().toStdString();
  EXPECT_EQ(QDir(path(QStringLiteral("A"))).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"SONG.WAV"}));
}

}  // namespace
}  // namespace tarvo
