// Where the intake takes music from: volume kinds, folder listings (order, hidden names, links,
// names that are not UTF-8), the walk through a link loop, the data-folder and system-path tests,
// the verified copy, the move by renaming, and the tag readers over files made with TagLib.

#include <gtest/gtest.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "IntakeFixture.h"
#include "app/Mp3TagRead.h"
#include "intake/NetworkMounter.h"
#include "intake/SourceFolders.h"
#include "intake/TagReaderA.h"
#include "intake/TagReaderB.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

using test::makeMp3;
using test::readBytes;
using test::TagSpec;
using test::writeFile;

class SourceFoldersTest : public test::IntakeFixture {};

TEST(SourceFolders, VolumeKinds) {
  const struct {
    const char* type;
    const char* device;
    bool removable;
    bool ready;
    DriveKind kind;
  } cases[] = {
      {"ext4", "/dev/sda1", false, true, DriveKind::Fixed},
      {"ext4", "/dev/sda1", false, false, DriveKind::Fixed},  // listed even when not ready
      {"overlay", "overlay", false, true, DriveKind::Fixed},
      {"vfat", "/dev/sdb1", true, true, DriveKind::Removable},
      {"vfat", "/dev/sdb1", true, false, DriveKind::Skipped},  // a card reader without a card
      {"iso9660", "/dev/sr0", false, true, DriveKind::Removable},
      {"udf", "/dev/sr0", false, false, DriveKind::Skipped},  // a CD drive without a disc
      {"nfs4", "server:/music", false, true, DriveKind::Network},
      {"cifs", "//server/music", false, true, DriveKind::Network},
      {"fuse.sshfs", "dj@host:", false, true, DriveKind::Network},
      {"fuse.gvfsd-fuse", "gvfsd-fuse", false, true, DriveKind::Network},
      {"tmpfs", "tmpfs", false, true, DriveKind::Skipped},  // a RAM disk
      {"proc", "proc", false, true, DriveKind::Skipped},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classifyVolume(c.type, c.device, c.removable, c.ready), c.kind)
        << c.type << " " << c.device;
  EXPECT_EQ(driveCaption(DriveKind::Network, "/mnt/share"), "Network Drive (/mnt/share )");
  for (const DriveEntry& d : listDrives()) EXPECT_NE(d.kind, DriveKind::Skipped);
}

TEST(SourceFolders, NetworkLocations) {
  EXPECT_EQ(networkLocationUri("\\\\server\\music\\new tracks"), "smb://server/music/new%20tracks");
  EXPECT_EQ(networkLocationUri(" smb://server/music "), "smb://server/music");
  EXPECT_EQ(networkLocationUri("sftp://dj@host/home"), "sftp://dj@host/home");
  EXPECT_EQ(networkLocationUri("server music"), "");
  EXPECT_EQ(networkLocationUri("\\\\"), "");
}

TEST_F(SourceFoldersTest, ListingsAreSortedSkipHiddenNamesAndNeverFollowFolderLinks) {
  const QString top = root_ + "/L";
  for (const char* f : {"b.mp3", "A.mp3", "_c.mp3", ".hidden.mp3"}) writeFile(top + "/" + f, "x");
  for (const char* d : {"zz", "Yy", ".git"}) QDir().mkpath(top + "/" + d);
  ASSERT_EQ(::symlink("zz", QFile::encodeName(top + "/loop").constData()), 0);
  ASSERT_EQ(::symlink("A.mp3", QFile::encodeName(top + "/link.mp3").constData()), 0);
  const QByteArray latin1 = QFile::encodeName(top) + "/Caf\xe9.mp3";
  writeFile(root_ + "/tmp.mp3", "y");
  ASSERT_EQ(::rename(QFile::encodeName(root_ + "/tmp.mp3").constData(), latin1.constData()), 0);

  QStringList names;
  for (const SourcePath& p : listFiles(SourcePath::fromDisplay(top))) names << p.name();
  EXPECT_EQ(names, QStringList({"A.mp3", "b.mp3", QString::fromUtf8("Caf\xc3\xa9.mp3"), "link.mp3",
                                "_c.mp3"}));
  names.clear();
  for (const SourcePath& p : listSubfolders(SourcePath::fromDisplay(top))) names << p.name();
  EXPECT_EQ(names, QStringList({"Yy", "zz"}));
  // The file whose name is not UTF-8 is reached by its bytes.
  const SourcePath odd(latin1);
  EXPECT_EQ(sourceFileSize(odd), 1);
  EXPECT_EQ(odd.extension(), "mp3");
  deleteSourceFile(odd);
  EXPECT_EQ(sourceFileSize(odd), -1);
  EXPECT_THROW(listFiles(SourcePath::fromDisplay(top + "/missing")), VbError);

  // A walk through a link loop ends; a folder below is visited once, after its parent.
  ASSERT_EQ(::symlink("../..", QFile::encodeName(top + "/zz/up").constData()), 0);
  QDir().mkpath(top + "/zz/deep/er");
  QStringList visited;
  walkSubfolders(
      SourcePath::fromDisplay(top),
      [&](const SourcePath& p) {
        visited << p.display().mid(top.size() + 1);
        return WalkStep::Descend;
      },
      nullptr);
  EXPECT_EQ(visited, QStringList({"Yy", "zz", "zz/deep", "zz/deep/er"}));
}

// A search started at "/" (one wrong click in the folder tree) never enters the system's virtual
// file systems, and neither does a search started in one of them.
TEST_F(SourceFoldersTest, WalksLeaveTheVirtualSystemFoldersOut) {
  QStringList visited;
  walkSubfolders(
      SourcePath("/"),
      [&](const SourcePath& p) {
        visited << p.display();
        return WalkStep::SkipBelow;
      },
      nullptr);
  EXPECT_TRUE(visited.contains("/usr")) << visited.join(' ').toStdString();
  for (const char* p : {"/proc", "/sys", "/dev", "/run"}) EXPECT_FALSE(visited.contains(p)) << p;
  EXPECT_TRUE(isLeftOutOfSearches(SourcePath("/proc")));
  EXPECT_TRUE(isLeftOutOfSearches(SourcePath("/sys/class")));
  EXPECT_FALSE(isLeftOutOfSearches(SourcePath::fromDisplay(root_)));
  EXPECT_TRUE(isLeftOutOfSearches(SourcePath::fromDisplay(gPaths[3] + "/sub")));
}

TEST_F(SourceFoldersTest, DataFoldersAndSystemPaths) {
  gPaths[3] = root_ + "/srv/music";
  QDir().mkpath(gPaths[3] + "/sub");
  QDir().mkpath(root_ + "/srv/music2");
  ASSERT_EQ(::symlink(QFile::encodeName(gPaths[3]).constData(),
                      QFile::encodeName(root_ + "/alias").constData()),
            0);
  const struct {
    QString path;
    bool inside;
  } cases[] = {
      {root_ + "/srv/music", true},
      {root_ + "/srv/music/", true},
      {root_ + "/srv/MUSIC/sub", true},  // case does not count
      {root_ + "/srv/music/sub/../sub", true},
      {root_ + "/alias/sub", true},    // through a link
      {root_ + "/srv/music2", false},  // a sibling that merely begins alike
      {root_ + "/srv", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isInsideDataFolder(c.path), c.inside) << c.path.toStdString();
  gPaths[3].clear();
  EXPECT_FALSE(isInsideDataFolder(root_ + "/srv/music"));  // an unset folder holds nothing

  for (const char* p : {"/usr/share/a.mp3", "/etc/x.wav", "/lib/y.mp3", "/dev/null",
                        "/home/dj/Windows/a.mp3", "/mnt/c/WINDOWS/Media/chord.wav"})
    EXPECT_TRUE(isSystemPath(SourcePath::fromDisplay(p))) << p;
  for (const char* p : {"/home/dj/usr/a.mp3", "/srv/music/a.mp3", "/library/a.mp3"})
    EXPECT_FALSE(isSystemPath(SourcePath::fromDisplay(p))) << p;
}

TEST_F(SourceFoldersTest, VerifiedCopyNeverOverwritesUnlessAskedAndLeavesNoTemporaryFile) {
  const QString from = root_ + "/from.mp3";
  writeFile(from, "new bytes");
  const QString folder = root_ + "/to";
  writeFile(folder + "/Song.MP3", "old");
  // A name there in another case spelling counts as there.
  EXPECT_THROW(
      {
        try {
          CopyFileVerified(from, folder + "/song.mp3");
        } catch (const VbError& e) {
          EXPECT_EQ(e.number(), vbErrFileAlreadyExists);
          throw;
        }
      },
      VbError);
  EXPECT_EQ(readBytes(folder + "/Song.MP3"), "old");
  // Replacing keeps the old file's spelling.
  EXPECT_EQ(CopyFileVerified(from, folder + "/song.mp3", true), folder + "/Song.MP3");
  EXPECT_EQ(readBytes(folder + "/Song.MP3"), "new bytes");
  EXPECT_EQ(CopyFileVerified(from, folder + "/Other.mp3"), folder + "/Other.mp3");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({"Other.mp3", "Song.MP3"}));
  try {
    CopyFileVerified(root_ + "/missing.mp3", folder + "/x.mp3");
    ADD_FAILURE() << "copied a missing file";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrFileNotFound);
  }
  try {
    CopyFileVerified(from, root_ + "/no such folder/x.mp3");
    ADD_FAILURE() << "copied into a missing folder";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrPathNotFound);
  }
}

// A copy whose flush to the disk or close fails (a full disk) is no copy: the destination is not
// made, nothing is left beside it, and the caller, which deletes the source after a copy, is told.
TEST_F(SourceFoldersTest, ACopyTheDiskCannotFlushIsNotMade) {
  const QString folder = root_ + "/to";
  QDir().mkpath(folder);
  const QString from = root_ + "/from.mp3";
  writeFile(from, "new bytes");
  for (const SaveStep step : {SaveStep::Sync, SaveStep::Close}) {
    SCOPED_TRACE(step == SaveStep::Sync ? "flush" : "close");
    FailNextSaveStep(step, ENOSPC);
    try {
      CopyFileVerified(from, folder + "/Song.mp3");
      ADD_FAILURE() << "a copy the disk did not take was reported as made";
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), vbErrDiskFull);
    }
    ClearSaveFault();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(readBytes(from), "new bytes");
  }
}

TEST_F(SourceFoldersTest, MoveWithinOneFileSystemRenamesAndOtherwiseLeavesTheFileToCopy) {
  const auto errorOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const VbError& e) {
      return e.number();
    }
    return 0;
  };
  const QString folder = root_ + "/to";
  writeFile(folder + "/Song.MP3", "old");
  const QString from = root_ + "/from.mp3";
  writeFile(from, "new bytes");
  const QDateTime stamp = QFileInfo(from).lastModified();

  // A name there in another case spelling counts as there: both files stay as they are.
  EXPECT_EQ(errorOf([&] { MoveFileWithin(from, folder + "/song.mp3"); }), vbErrFileAlreadyExists);
  EXPECT_EQ(readBytes(folder + "/Song.MP3"), "old");
  EXPECT_EQ(readBytes(from), "new bytes");
  // The file itself changes its name: same bytes, same time, the source name gone.
  EXPECT_EQ(MoveFileWithin(from, folder + "/Other.mp3"), folder + "/Other.mp3");
  EXPECT_FALSE(QFile::exists(from));
  EXPECT_EQ(readBytes(folder + "/Other.mp3"), "new bytes");
  EXPECT_EQ(QFileInfo(folder + "/Other.mp3").lastModified(), stamp);
  // Replacing keeps the old file's spelling.
  writeFile(from, "newer");
  EXPECT_EQ(MoveFileWithin(from, folder + "/song.mp3", true), folder + "/Song.MP3");
  EXPECT_EQ(readBytes(folder + "/Song.MP3"), "newer");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({"Other.mp3", "Song.MP3"}));
  EXPECT_EQ(errorOf([&] { MoveFileWithin(root_ + "/missing.mp3", folder + "/x.mp3"); }),
            vbErrFileNotFound);
  writeFile(from, "bytes");

  // Left to a copy, untouched: a missing folder (the copy names it), a symbolic link, a file with
  // a second name, another file system.
  EXPECT_EQ(MoveFileWithin(from, root_ + "/no such folder/x.mp3"), std::nullopt);
  const QString link = root_ + "/link.mp3";
  ASSERT_TRUE(QFile::link(from, link));
  const QString linked = root_ + "/linked.mp3";
  writeFile(linked, "shared");
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                   QFile::encodeName(root_ + "/second name.mp3").constData()),
            0);
  for (const QString& source : {link, linked})
    EXPECT_EQ(MoveFileWithin(source, folder + "/y.mp3"), std::nullopt) << source.toStdString();
  test::SmallDisk other(root_ + "/other disk", 64);
  if (other.mounted()) {
    EXPECT_EQ(MoveFileWithin(from, root_ + "/other disk/z.mp3"), std::nullopt);
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readBytes(linked), "shared");
  EXPECT_EQ(readBytes(from), "bytes");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({"Other.mp3", "Song.MP3"}));
}

TEST_F(SourceFoldersTest, TagReaders) {
  makeMp3(root_ + "/v2.mp3", TagSpec{"Band\r\nA", "Best Of", 1999, "Nice", "(17)", false, 255});
  makeMp3(root_ + "/v1.mp3", TagSpec{"Old Band", "Oldies", 1985, "c", "", true, 13});
  makeMp3(root_ + "/year0.mp3", TagSpec{"X", "", 0, "", "electronic", false, 255});
  makeMp3(root_ + "/free.mp3", TagSpec{"X", "", 0, "", "My Own Genre", false, 255});
  makeMp3(root_ + "/none.mp3");
  test::writeToneWav(root_ + "/info.wav", 8000);
  {
    TagLib::RIFF::WAV::File wav(QFile::encodeName(root_ + "/info.wav").constData(), false);
    wav.InfoTag()->setArtist("Wave Band");
    wav.InfoTag()->setYear(2004);
    wav.InfoTag()->setGenre("Rock");
    ASSERT_TRUE(wav.save());
  }

  TagReaderA a;
  TagReaderB b;
  a.setFile(root_ + "/v2.mp3");
  ASSERT_TRUE(a.HasTag());
  EXPECT_EQ(a.Artist(), "Band  A");  // control characters become blanks
  EXPECT_EQ(a.Album(), "Best Of");
  EXPECT_EQ(a.Year(), "1999");
  EXPECT_EQ(a.Comment(), "Nice");
  EXPECT_EQ(a.Genre(), 17);
  EXPECT_EQ(a.GenreName(), "Rock");
  b.setFile(root_ + "/v2.mp3");
  EXPECT_FALSE(b.HasTag());

  a.setFile(root_ + "/v1.mp3");
  EXPECT_FALSE(a.HasTag());
  b.setFile(root_ + "/v1.mp3");
  ASSERT_TRUE(b.HasTag());
  EXPECT_EQ(b.Artist(), "Old Band");
  EXPECT_EQ(b.Year(), "1985");
  EXPECT_EQ(b.Genre(), 13);

  a.setFile(root_ + "/year0.mp3");
  EXPECT_EQ(a.Year(), "");
  EXPECT_EQ(a.GenreName(), "Electronic");  // a table name in any case gives its index
  a.setFile(root_ + "/free.mp3");
  EXPECT_EQ(a.Genre(), -1);
  EXPECT_EQ(a.GenreName(), "My Own Genre");
  a.setFile(root_ + "/none.mp3");
  EXPECT_FALSE(a.HasTag());
  EXPECT_EQ(a.Artist(), "");
  a.setFile(root_ + "/missing.mp3");
  EXPECT_FALSE(a.HasTag());
  a.setFile(root_ + "/info.wav");
  ASSERT_TRUE(a.HasTag());
  EXPECT_EQ(a.Artist(), "Wave Band");
  EXPECT_EQ(a.Year(), "2004");
  EXPECT_EQ(a.GenreName(), "Rock");
  b.setFile(root_ + "/info.wav");
  EXPECT_FALSE(b.HasTag());

  TagValues v;
  parseGenre("(255)", v);
  EXPECT_EQ(v.genreNumber, 255);
  EXPECT_EQ(GetGenreName(v.genreNumber), "Unknown");  // outside the table
  TagValues cover;
  parseGenre("CR", cover);
  EXPECT_EQ(cover.genreText, "Cover");
}

TEST_F(SourceFoldersTest, TagTextsWrittenInWindows1252ReadAsMeant) {
  // 0x92 and 0x93/0x94 are quotes, 0x96 a dash, 0x85 an ellipsis, 0x80 the euro sign; 0x81 has
  // no character and must not come through as a control character either.
  makeMp3(root_ + "/v1.mp3");
  QFile v1(root_ + "/v1.mp3");
  ASSERT_TRUE(v1.open(QIODevice::Append));
  v1.write(test::rawId3v1("Guns \x92n\x92 Roses", "\x93Live\x94 \x96 1999\x85", "\x80 5\x81odd"));
  v1.close();
  makeMp3(root_ + "/v2.mp3");
  writeFile(root_ + "/v2.mp3", test::rawId3v2Latin1("Sin\xe9"
                                                    "ad \x93The Voice\x94",
                                                    "Best \x96 Of\x85", "\x80 5\x81odd") +
                                   readBytes(root_ + "/v2.mp3"));
  TagReaderB v1Reader;
  TagReaderA v2Reader;
  const struct {
    TagReader& reader;
    const char* file;
    const char* artist;
    const char* album;
  } cases[] = {
      {v1Reader, "/v1.mp3", "Guns \u2019n\u2019 Roses", "\u201cLive\u201d \u2013 1999\u2026"},
      {v2Reader, "/v2.mp3", "Sin\u00e9ad \u201cThe Voice\u201d", "Best \u2013 Of\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    c.reader.setFile(root_ + c.file);
    ASSERT_TRUE(c.reader.HasTag());
    EXPECT_EQ(c.reader.Artist(), QString::fromUtf8(c.artist));
    EXPECT_EQ(c.reader.Album(), QString::fromUtf8(c.album));
    EXPECT_EQ(c.reader.Comment(), QString::fromUtf8("\u20ac 5 odd"));
  }
}

}  // namespace
}  // namespace tarvo
