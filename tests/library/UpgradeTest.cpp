#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "app/cProgressBar.h"
#include "library/TrackInfoFile.h"
#include "library/frm4update.h"

namespace tarvo {
namespace {

class UpgradeTest : public test::LibraryFixture {
 protected:
  // An old information file: 12 lines with the given line 7, then the comment lines.
  QByteArray oldFile(const QByteArray& line7, const QByteArrayList& comments = {}) {
    QByteArray out =
        "~ALL CATEGORIES,Pop\r\n~ALL ARTISTS,Someone\r\n~ALL ALBUMS\r\n1999-Mar\r\n"
        "120\r\n4\r\n" +
        line7 + "\r\n5\r\n30\r\n1\r\n0\r\n?\r\n";
    for (const QByteArray& c : comments) out += c + "\r\n";
    return out;
  }
  QString infoDir() const { return gPaths[4]; }
  QString backup() const { return root_ + "/V114Back"; }
  QStringList infoFiles() const { return QDir(infoDir()).entryList(QDir::Files, QDir::Name); }

  frm4update& window() {
    frm4update& w = form<frm4update>();
    w.Doup();
    return w;
  }
};

TEST_F(UpgradeTest, FirstFileDecidesWhetherToOffer) {
  // A ".tvf" file first: nothing is offered, even though an old file follows.
  writeBytes(infoDir() + "/a.tvf", infoBytes());
  writeBytes(infoDir() + "/b.txt", oldFile("0"));
  window();
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_GE(splashes_, 1);
  EXPECT_TRUE(QFile::exists(infoDir() + "/b.txt"));

  // An old file first: the text and Start wait for the user.
  QFile::rename(infoDir() + "/a.tvf", infoDir() + "/c.tvf");
  frm4update& w = window();
  ASSERT_TRUE(isLoaded<frm4update>());
  EXPECT_EQ(w.Caption(), QStringLiteral("Version Convertion 1.1.4"));
  EXPECT_TRUE(w.Command1->isEnabled());
  EXPECT_TRUE(w.Text1->Text().startsWith(
      QStringLiteral("TARVO 2007 Has Detected that You Have a Pre Version 1.1.4")));
  EXPECT_TRUE(w.Text1->Text().endsWith(
      QStringLiteral("( This Proceedure must complete before Tarvo 2007 1.1.4 can be used )")));
}

TEST_F(UpgradeTest, EmptyFolderOffersNothing) {
  window();
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_GE(splashes_, 1);
}

TEST_F(UpgradeTest, ConversionCompletesLineSevenAddsLengthAndRenames) {
  test::writeToneMp3(music("mode.MP3"), 44100);  // 1 second, extension in another case
  writeBytes(infoDir() + "/mode.txt", oldFile("0", {"first note", "1", "second note"}));
  writeBytes(infoDir() + "/pair.dat", oldFile("1,2"));
  writeBytes(infoDir() + "/three.old", oldFile("1,2,3"));
  writeBytes(music("three.wav"), "");  // only MP3 files are measured
  writeBytes(infoDir() + "/zz.tvf", infoBytes());
  writeBytes(music("pair.mp3"), QByteArray(3000, 'x'));  // broken: no length, no failure

  frm4update& w = window();
  ASSERT_TRUE(w.Command1->isEnabled());
  w.Command1->Click();

  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(splashes_, 1);
  EXPECT_EQ(infoFiles(), (QStringList{"mode.tvf", "pair.tvf", "three.tvf", "zz.tvf"}));

  const QStringList mode = lines(infoDir() + "/mode.tvf");
  ASSERT_EQ(mode.size(), 15);
  EXPECT_EQ(mode[6], QStringLiteral("0,1,1"));
  EXPECT_EQ(mode[12], QStringLiteral("1"));
  // The comment reading exactly like the new line 13 is dropped, the others kept in order.
  EXPECT_EQ(mode.mid(13), (QStringList{"first note", "second note"}));

  const QStringList pair = lines(infoDir() + "/pair.tvf");
  EXPECT_EQ(pair[6], QStringLiteral("1,2,1"));
  EXPECT_EQ(pair[12], QStringLiteral("-1"));
  const QStringList three = lines(infoDir() + "/three.tvf");
  EXPECT_EQ(three[6], QStringLiteral("1,2,3"));
  EXPECT_EQ(three[12], QStringLiteral("-1"));
  EXPECT_EQ(three.size(), 13);

  // Every converted file is a complete current file.
  for (const QString& name : infoFiles()) {
    EXPECT_TRUE(TrackInfoFile::read(infoDir() + '/' + name).ok()) << name.toStdString();
  }
  // The backup holds every file as it was before.
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files, QDir::Name),
            (QStringList{"mode.txt", "pair.dat", "three.old", "zz.tvf"}));
  EXPECT_EQ(readBytes(backup() + "/pair.dat"), oldFile("1,2"));
}

TEST_F(UpgradeTest, ShortOldFileRollsBackTheWholeFolder) {
  writeBytes(infoDir() + "/a.txt", oldFile("0"));
  QByteArray eleven = oldFile("0");
  eleven.chop(eleven.size() - eleven.lastIndexOf("?\r\n"));  // drop line 12
  writeBytes(infoDir() + "/b.txt", eleven);
  writeBytes(infoDir() + "/c.txt", oldFile("0"));
  ASSERT_TRUE(QDir().mkpath(root_ + "/tmp"));  // a leftover name does not stop the swap
  writeBytes(root_ + "/tmp/mine", "x");

  frm4update& w = window();
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Will Undo any Data Base Changes, then Close !!"));
  w.Command1->Click();

  EXPECT_TRUE(dialogs_.prompts().first().startsWith(QStringLiteral("TARVO 2007Input past end")));
  EXPECT_FALSE(isLoaded<frm4update>());
  EXPECT_EQ(splashes_, 1);
  // The old files are back in place; the partly converted folder is the one kept aside.
  EXPECT_EQ(infoFiles(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(readBytes(infoDir() + "/a.txt"), oldFile("0"));
  EXPECT_EQ(QDir(backup()).entryList(QDir::Files, QDir::Name),
            (QStringList{"a.tvf", "b.txt", "c.txt"}));
  EXPECT_TRUE(QFile::exists(root_ + "/tmp/mine"));
}

TEST_F(UpgradeTest, NameAlreadyTakenFailsBeforeAnythingChanges) {
  writeBytes(infoDir() + "/a.dat", oldFile("0"));
  writeBytes(infoDir() + "/a.tvf", infoBytes());
  frm4update& w = window();
  ASSERT_TRUE(w.Command1->isEnabled());
  dialogs_.answerMsgBox(vbOK, QStringLiteral("already exists"));
  w.Command1->Click();
  EXPECT_EQ(infoFiles(), (QStringList{"a.dat", "a.tvf"}));
  EXPECT_EQ(readBytes(infoDir() + "/a.dat"), oldFile("0"));
  EXPECT_FALSE(isLoaded<frm4update>());
}

}  // namespace
}  // namespace tarvo
