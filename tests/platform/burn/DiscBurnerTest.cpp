// The libburn service on stdio pseudo-drives: sessions written into image files and read back
// with the outside tools xorriso and isoinfo; media states; the recorder scan.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include "platform/burn/DiscBurner.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Test sessions are burned through burnSystem() into an image file in a temporary folder, and the
// file is then examined with xorriso, isoinfo or a byte comparison. The fixture supplies the
// steps: makeFile() writes source files, burn() takes a session from prepare to finish, and
// listing() shows what the image holds. The image file carries the state from one drive object to
// the next, so a second burn on the same address meets the first one's result. The recorder scan
// at the end runs outside the fixture and looks at real hardware.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return QStringLiteral("<did not finish>");
  return QString::fromUtf8(p.readAll());
}

// The same size and seed give the same bytes on each run, while different seeds keep files from
// being mistaken for one another. The bound 256 is exclusive, so the values run from 0 to 255.
QByteArray randomBytes(int size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray bytes(size, '\0');
  for (char& c : bytes) c = char(gen.bounded(256));
  return bytes;
}

// A file that can't be opened gives a marker text instead of empty bytes, so a failed extraction
// doesn't pass for an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

class DiscBurnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() returns before the source folder is made, and the test body doesn't run.
    if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
      GTEST_SKIP() << "xorriso is not installed (scripts/setup installs it)";
    QDir().mkpath(src());
  }

  QString src() const { return QString::fromStdString(dir.file("src")); }
  QString image() const { return QString::fromStdString(dir.file("disc.iso")); }
  QString address() const { return QStringLiteral("stdio:") + image(); }

  // The file is closed when f goes out of scope, so the bytes are on disk before a caller uses the
  // path. The open is checked with EXPECT because ASSERT can't be used in a function that returns
  // a value.
  QString makeFile(const QString& name, int size, quint32 seed) {
    const QString path = src() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(randomBytes(size, seed));
    return path;
  }

  // Writes one session of the files and returns the size the session was announced with.
  qint64 burn(const QStringList& files) {
    auto drive = burnSystem().open(address());
    const qint64 bytes = drive->prepare(files, QStringLiteral("TARVO 2007"));
    drive->startWrite();
    // Polls until the drive reports done; finishWrite() comes only after that. The loop has no
    // time limit of its own.
    BurnProgress p;
    while (!(p = drive->progress()).done) QThread::msleep(10);
    drive->finishWrite();
    return bytes;
  }

  // lsdl prints each path in single quotes. Tests search for the quotes too, so a longer name that
  // merely contains the wanted one doesn't match.
  QString listing() {
    return run(QStringLiteral("xorriso"),
               {QStringLiteral("-indev"), address(), QStringLiteral("-find"), QStringLiteral("/"),
                QStringLiteral("-exec"), QStringLiteral("lsdl")});
  }

  test::TempDir dir;
};

TEST_F(DiscBurnerTest, SessionsReadBackWithTheirNamesAndBytes) {
  // 83 characters with umlauts, past the 64 that the Joliet specification allows, so finding it
  // whole below shows that longer names are written.
  const QString longName = QStringLiteral(
      "Ärger über Größe - A very long track title that runs past sixty-four characters.mp3");
  // No size is a multiple of the 2048-byte sector: 70000 is 34 sectors and 368 bytes, for example.
  // Each file therefore ends in a partly filled sector, which the byte comparison covers.
  const QStringList first = {makeFile(QStringLiteral("One.mp3"), 70000, 1),
                             makeFile(longName, 123457, 2),
                             makeFile(QStringLiteral("three.mp3"), 1, 3)};
  {
    auto drive = burnSystem().open(address());
    const DiscMedia blank = drive->media();
    EXPECT_EQ(blank.state, DiscState::Blank);
    EXPECT_EQ(blank.profile, QStringLiteral("stdio file"));
    EXPECT_GT(blank.freeBytes, 1000000);
  }
  const qint64 announced = burn(first);
  EXPECT_GT(announced, 70000 + 123457);
  // The allowance is 64 sectors, or 131072 bytes, above the announced size.
  EXPECT_LE(QFile(image()).size(), announced + 64 * 2048);  // the image is the session, no more

  const QString list = listing();
  for (const QString& f : first)
    EXPECT_TRUE(list.contains(QStringLiteral("'/") + QFileInfo(f).fileName() + QLatin1Char('\'')))
        << list.toStdString();

  const QString out = QString::fromStdString(dir.file("out"));
  // The root is extracted as the folder out, so the files lie directly in it under their own
  // names.
  run(QStringLiteral("xorriso"),
      {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), address(),
       QStringLiteral("-extract"), QStringLiteral("/"), out});
  for (const QString& f : first)
    EXPECT_EQ(readAll(out + QLatin1Char('/') + QFileInfo(f).fileName()), readAll(f))
        << f.toStdString();

  // Joliet keeps the long name with its letters (isoinfo prints Joliet names in Latin-1).
  QProcess isoinfo;
  isoinfo.start(QStringLiteral("isoinfo"),
                {QStringLiteral("-J"), QStringLiteral("-j"), QStringLiteral("iso8859-1"),
                 QStringLiteral("-l"), QStringLiteral("-i"), image()});
  ASSERT_TRUE(isoinfo.waitForFinished(60000));
  const QString joliet = QString::fromLatin1(isoinfo.readAllStandardOutput());
  EXPECT_TRUE(joliet.contains(longName)) << joliet.toStdString();
  EXPECT_TRUE(joliet.contains(QStringLiteral("One.mp3")));

  // A second session keeps the first one's files; a name of another case replaces its file.
  {
    auto drive = burnSystem().open(address());
    EXPECT_EQ(drive->media().state, DiscState::Appendable);
  }
  // The first session's source files are deleted, so the names found after the second burn can
  // only come from the image. The comparisons with those sources have to stand before this step.
  QDir(src()).removeRecursively();
  QDir().mkpath(src());
  const QString four = makeFile(QStringLiteral("Four.mp3"), 5000, 4);
  const QString replaced = makeFile(QStringLiteral("ONE.MP3"), 321, 5);
  burn({four, replaced});
  const QString second = listing();
  EXPECT_TRUE(second.contains(QStringLiteral("'/Four.mp3'")));
  EXPECT_TRUE(second.contains(QStringLiteral("'/three.mp3'")));
  EXPECT_TRUE(second.contains(QStringLiteral("'/") + longName + QLatin1Char('\'')));
  EXPECT_TRUE(second.contains(QStringLiteral("'/ONE.MP3'")));
  // The search is case-sensitive, so ONE.MP3 doesn't count as One.mp3.
  EXPECT_FALSE(second.contains(QStringLiteral("'/One.mp3'")));
  const QString toc =
      run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), address(), QStringLiteral("-toc")});
  // The table has one such line per session; two lines show that the second burn was appended and
  // didn't start the image afresh.
  EXPECT_EQ(toc.count(QStringLiteral("ISO session  :")), 2) << toc.toStdString();
  const QString out2 = QString::fromStdString(dir.file("out2"));
  // A single file is extracted here, so out2 is the file itself and not a folder.
  run(QStringLiteral("xorriso"),
      {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), address(),
       QStringLiteral("-extract"), QStringLiteral("/ONE.MP3"), out2});
  EXPECT_EQ(readAll(out2), readAll(replaced));
}

TEST_F(DiscBurnerTest, JolietShortensOverlongNamesWhileRockRidgeKeepsThem) {
  const QString name = QString(120, QLatin1Char('x')) + QStringLiteral(".mp3");
  burn({makeFile(name, 100, 7)});
  EXPECT_TRUE(listing().contains(QStringLiteral("'/") + name + QLatin1Char('\'')));
  QProcess isoinfo;
  isoinfo.start(QStringLiteral("isoinfo"),
                {QStringLiteral("-J"), QStringLiteral("-l"), QStringLiteral("-i"), image()});
  ASSERT_TRUE(isoinfo.waitForFinished(60000));
  const QString joliet = QString::fromLatin1(isoinfo.readAllStandardOutput());
  EXPECT_FALSE(joliet.contains(name));
  // The full name has 124 characters. Joliet has to shorten it but must keep at least the first
  // 90, so a much harsher cut fails here.
  EXPECT_TRUE(joliet.contains(QString(90, QLatin1Char('x'))));
}

TEST_F(DiscBurnerTest, MediaStatesAndDrivesThatCannotBeOpened) {
  // Data that is no ISO image counts as a closed disc: nothing may be appended to it.
  {
    // The inner scope closes the file, so all 8192 bytes are written before the drive looks at it.
    QFile junk(image());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(randomBytes(8192, 9));
  }
  {
    auto drive = burnSystem().open(address());
    const DiscMedia m = drive->media();
    EXPECT_EQ(m.state, DiscState::Closed);
    EXPECT_EQ(m.freeBytes, 0);
  }
  try {
    burnSystem().open(QStringLiteral("stdio:/no/such/folder/disc.iso"));
    FAIL() << "a drive in a missing folder opened";
  } catch (const BurnFailure& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("stdio:/no/such/folder/disc.iso: ")));
    // The address with its colon and blank takes 32 characters, so a length above 40 demands at
    // least 9 more that give the reason.
    EXPECT_GT(e.message().size(), 40);
  }
}

TEST_F(DiscBurnerTest, CancelledSessionWritesNothing) {
  {
    auto drive = burnSystem().open(address());
    EXPECT_GT(
        drive->prepare({makeFile(QStringLiteral("a.mp3"), 4000, 3)}, QStringLiteral("TARVO 2007")),
        4000);
    drive->cancelPrepared();
  }
  // Checked after the drive object is gone, so a file created while it was being released would be
  // noticed too.
  EXPECT_FALSE(QFile::exists(image()));
}

TEST(RecorderScan, ListsTheRecordersOfThisMachine) {
  const QStringList found = burnSystem().recorders();
  // An empty list is a valid answer on a machine without a recorder, so the test is skipped and
  // doesn't fail.
  if (found.isEmpty()) GTEST_SKIP() << "no CD recorder on this machine";
  for (const QString& adr : found) {
    EXPECT_TRUE(adr.startsWith(QStringLiteral("/dev/"))) << adr.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
