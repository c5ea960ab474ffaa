// The track file editor's rename and delete reach every playlist shortcut that the playlist load
// reads as the track's file: its own path in any letter case, and the shortcuts written on Windows
// (a drive letter or a server share, with "\" or "/", in any letter case, or only a relative path)
// that the load finds by their file name in the music folder. Shortcuts of other files stay.

#include <gtest/gtest.h>

#include <QTest>

#include "app/PlaylistNames.h"
#include "app/cProgressBar.h"
#include "console/PlayQueue.h"
#include "library/EditorFixture.h"
#include "library/frmfileed.h"
#include "platform/shell/ShellLink.h"
#include "playlists/PlaylistLoader.h"

namespace tarvo::test {
namespace {

class TrackShortcutsTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    other_ = addTrack(QStringLiteral("Other.mp3"));
    song_ = addTrack(QStringLiteral("Old Song.mp3"));
    set_ = gPaths[1] + "/Windows/Set";
    group_ = gPaths[1] + "/Windows/Night(Grp)";
    // Entries 1 to 7 of a standard playlist: the song by every form the load reads, then another
    // track by a Windows path.
    const QString song = music("Old Song.mp3");
    const QStringList songTargets = {song,
                                     song.toUpper(),
                                     "D:\\DJ\\Music\\Old Song.mp3",
                                     "d:/dj/music/OLD SONG.MP3",
                                     "\\\\Server\\Share\\old song.mp3",
                                     "//SERVER/Share/Old Song.mp3"};
    for (int n = 1; n <= songTargets.size(); ++n)
      link(set_ + '/' + entryFileName(n, "Old Song"), songTargets[n - 1], "Std");
    relativeLink(set_ + "/7~Old Song.lnk", "..\\..\\..\\Elsewhere\\OLD SONG.mp3");
    link(set_ + "/8~Other.lnk", "D:\\DJ\\Music\\Other.mp3", "Std");
    // A group playlist: the song twice by Windows paths, the other track between.
    const QStringList groupTitles = {"Old Song", "Other", "Old Song"};
    const QStringList groupTargets = {"\\\\Server\\Share\\Old Song.mp3", "D:\\Music\\Other.mp3",
                                      "d:\\music\\old song.mp3"};
    const QList<int> groupIds = {song_, other_, song_};
    for (int n = 1; n <= 3; ++n) {
      link(group_ + '/' + entryFileName(n, groupTitles[n - 1]), groupTargets[n - 1], "");
      WriteLines(group_ + '/' + groupScriptFileName(groupTitles[n - 1], n),
                 {QString("%1,00:0%1:00,%2,2,0,-1,1,-1,200").arg(n).arg(groupIds[n - 1])});
    }
    link(gPaths[1] + "/Most Requested/Old Song.lnk", "C:\\Tracks\\Old Song.mp3", "3");
    // Not the song's file: a path of this machine that is gone, and a file elsewhere of another
    // name.
    link(gPaths[1] + "/Windows/Others/1~Old Song.lnk", "/gone/Old Song.mp3", "Std");
    link(gPaths[1] + "/Windows/Others/2~Old Song.lnk", "D:\\Music\\Old Song (Live).mp3", "Std");
  }

  static void link(const QString& path, const QString& target, const QString& arguments) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    WriteShellLink(path, {target, arguments, {}, {}, {}});
  }
  // A link that holds only a relative path, as Windows may leave one.
  static void relativeLink(const QString& path, const QString& relative) {
    ShellLinkLayout bare;
    bare.linkInfo = false;
    bare.unicodeBasePath = false;
    ShellLinkInfo info;
    info.relativePath = relative;
    info.arguments = QStringLiteral("Std");
    writeBytes(path, BuildShellLink(info, bare));
  }
  static QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // The editor on the song's row of the music view, shown.
  frmfileed& openSong() {
    manager.folder = gPaths[3];
    manager.rows = {{"Other.mp3", music("Other.mp3"), "", "", "", QString::number(other_)},
                    {"Old Song.mp3", music("Old Song.mp3"), "", "", "", QString::number(song_)}};
    manager.selected = 2;
    manager.count = 2;
    frmfileed& editor = form<frmfileed>();
    editor.Show();
    // The editor reads the song's information beside the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.reading(); }, 20000));
    return editor;
  }

  // The playlist as the load puts it into a play queue: "<row text> <track id>" per row. Any
  // question of the load (a missing file) fails the test.
  static QStringList loaded(const QString& folder) {
    PlayQueue queue;
    EXPECT_EQ(loadPlaylist(queue, folder, QFileInfo(folder).fileName()).outcome,
              PlaylistLoadOutcome::Complete);
    QStringList rows;
    for (int i = 1; i <= queue.count(); ++i)
      rows << queue.entry(i).text + ' ' + QString::number(queue.entry(i).trackId);
    return rows;
  }

  int other_ = 0;
  int song_ = 0;
  QString set_, group_;
};

TEST_F(TrackShortcutsTest, ADeleteRemovesEveryEntryTheLoadReadsAsTheTrack) {
  const QByteArray others1 = readBytes(gPaths[1] + "/Windows/Others/1~Old Song.lnk");
  frmfileed& editor = openSong();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Delete The file\r\nOld Song.mp3"));
  QTest::mouseClick(editor.Command2, Qt::LeftButton);
  EXPECT_EQ(editor.progressBar()->Text(), "File Deleted");

  EXPECT_EQ(files(set_), QStringList{"8~Other.lnk"});
  EXPECT_EQ(files(group_), QStringList({"2~Other.lnk", "Other2.txt"}));
  EXPECT_FALSE(QFile::exists(gPaths[1] + "/Most Requested/Old Song.lnk"));
  EXPECT_EQ(readBytes(gPaths[1] + "/Windows/Others/1~Old Song.lnk"), others1);
  EXPECT_TRUE(QFile::exists(gPaths[1] + "/Windows/Others/2~Old Song.lnk"));
  // What is left loads without a question.
  EXPECT_EQ(loaded(set_), QStringList{"Other " + QString::number(other_)});
  EXPECT_EQ(loaded(group_), QStringList{"Other " + QString::number(other_)});
}

TEST_F(TrackShortcutsTest, ARenameRewritesEveryEntryTheLoadReadsAsTheTrack) {
  frmfileed& editor = openSong();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  editor.Text1->lineEdit()->selectAll();
  QTest::keyClicks(editor.Text1->lineEdit(), QStringLiteral("New Song"));
  QTest::mouseClick(editor.Command5, Qt::LeftButton);
  EXPECT_EQ(editor.progressBar()->Text(), "File Rename Was Successful");

  const QString newSong = music("New Song.mp3");
  QStringList expected;
  for (int n = 1; n <= 7; ++n) expected << entryFileName(n, "New Song");
  expected << "8~Other.lnk";
  EXPECT_EQ(files(set_), expected);
  for (int n = 1; n <= 7; ++n)
    EXPECT_EQ(ReadShellLink(set_ + '/' + entryFileName(n, "New Song"))->targetPath, newSong) << n;
  EXPECT_EQ(ReadShellLink(set_ + "/1~New Song.lnk")->arguments, "Std");
  EXPECT_EQ(ReadShellLink(set_ + "/8~Other.lnk")->targetPath, "D:\\DJ\\Music\\Other.mp3");
  EXPECT_EQ(files(group_), QStringList({"1~New Song.lnk", "2~Other.lnk", "3~New Song.lnk",
                                        "New Song1.txt", "New Song3.txt", "Other2.txt"}));
  EXPECT_EQ(ReadShellLink(gPaths[1] + "/Most Requested/New Song.lnk")->targetPath, newSong);
  EXPECT_EQ(files(gPaths[1] + "/Windows/Others"),
            QStringList({"1~Old Song.lnk", "2~Old Song.lnk"}));

  // The next load finds every entry, without offering to skip one.
  const QString song = "New Song " + QString::number(song_);
  EXPECT_EQ(loaded(set_), QStringList({song, song, song, song, song, song, song,
                                       "Other " + QString::number(other_)}));
  EXPECT_EQ(loaded(group_), QStringList({song, "Other " + QString::number(other_)}));
}

}  // namespace
}  // namespace tarvo::test
