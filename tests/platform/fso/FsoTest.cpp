#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/fso/VirtualFolders.h"
#include "platform/vb/VbError.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// While it lives, writes past 4 KiB fail the way a full disk does, also for root (the file-size
// limit, with its signal ignored).
class FullDisk {
 public:
  FullDisk() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  struct sigaction previous_ {};
  rlimit saved_{};
};

class FsoTest : public ::testing::Test {
 protected:
  QString root() const { return QString::fromStdString(tmp_.path()); }
  QString at(const QString& rel) const { return root() + "/" + rel; }
  void makeFile(const QString& rel, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(at(rel)).path());
    QFile f(at(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray bytesOf(const QString& rel) {
    QFile f(at(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The error number a call raises, or 0 when it raises none.
  static int errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const VbError& e) {
      EXPECT_FALSE(e.description().isEmpty());
      return e.number();
    }
    return 0;
  }

  // The devices of the test's folder and of `other`, when `other` is on another file system.
  std::optional<std::pair<dev_t, dev_t>> twoFileSystems(const QTemporaryDir& other) const {
    struct stat here {
    }, there{};
    if (!other.isValid() || ::stat(QFile::encodeName(root()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev)
      return std::nullopt;
    return std::pair{here.st_dev, there.st_dev};
  }

  void failedSavesKeepTheOldFile();

  test::TempDir tmp_;
  FileSystemObject fso_;
};

TEST_F(FsoTest, ListingsSortUpperCasedOrdinalAndSkipDotNames) {
  for (const char* name : {"zeta.mp3", "Alpha.mp3", "_under.mp3", "beta.mp3", ".dot.mp3",
                           "alpha2.mp3", "Beta_.mp3", "BETAA.mp3"})
    makeFile(name);
  QDir(root()).mkdir("sub_b");
  QDir(root()).mkdir("Sub");
  QDir(root()).mkdir("subA");
  QDir(root()).mkdir(".git");
  // Upper-cased: "_" (0x5F) sorts after every letter, "." before digits and letters.
  EXPECT_EQ(fso_.Files(root()), (QStringList{"Alpha.mp3", "alpha2.mp3", "beta.mp3", "BETAA.mp3",
                                             "Beta_.mp3", "zeta.mp3", "_under.mp3"}));
  EXPECT_EQ(fso_.SubFolders(root()), (QStringList{"Sub", "subA", "sub_b"}));
  EXPECT_EQ(errorOf([&] { fso_.Files(at("nothing")); }), vbErrPathNotFound);
}

// A name that is not UTF-8 (copied from an old Windows disk) cannot be spelt back to the system:
// listings leave it out, and it can be named in a log.
TEST_F(FsoTest, ListingsLeaveOutNamesThatAreNotUtf8) {
  makeFile("good.mp3");
  makeFile(QString::fromUtf8("caf\xC3\xA9.mp3"));
  const QByteArray root8 = QFile::encodeName(root());
  ASSERT_EQ(::close(::open((root8 + "/caf\xE9.wav").constData(), O_CREAT | O_WRONLY, 0644)), 0);
  ASSERT_EQ(::mkdir((root8 + "/b\xFF").constData(), 0755), 0);
  EXPECT_EQ(fso_.Files(root()), (QStringList{QString::fromUtf8("caf\xC3\xA9.mp3"), "good.mp3"}));
  EXPECT_TRUE(fso_.SubFolders(root()).isEmpty());
  EXPECT_FALSE(HasFileWithOtherExtension(root(), "MP3"));
  makeFile("notes.txt");
  EXPECT_TRUE(HasFileWithOtherExtension(root(), "mp3"));

  EXPECT_TRUE(IsUsableFileName("caf\xC3\xA9"));
  EXPECT_FALSE(IsUsableFileName("caf\xE9"));
  EXPECT_EQ(DescribeFileName("caf\xE9 a\\b"), QStringLiteral("caf\\xE9 a\\x5Cb"));
}

// The look-up of one name in any letter case: any entry spelt so is found, the one excepted
// (the file being renamed) is not, and names beyond ASCII compare as every look-up compares them.
// A name that is not UTF-8 stands for its Windows-1252 reading only where it reads as a name of a
// Western language; a name another code page wrote (Cyrillic, Greek) or a byte Windows-1252 leaves
// undefined gives none, so nothing is ever garbled for good. Shown names follow the same rule.
TEST_F(FsoTest, NamesInWindowsBytesReadAsWindows1252OnlyWhereThatIsText) {
  struct Case {
    const char* raw;
    const char* windows;  // UTF-8; nullptr: no name
  };
  const Case cases[] = {
      {"Andr\xE9 Artist - Caf\xE9 Tone.mp3", "Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone.mp3"},
      {"\xC9t\xE9 \xE0 Paris", "\xC3\x89t\xC3\xA9 \xC3\xA0 Paris"},
      {"CHANSON FRAN\xC7"
       "AISE",
       "CHANSON FRAN\xC3\x87"
       "AISE"},
      {"Don\x92t Stop \x96 Live", "Don\xE2\x80\x99t Stop \xE2\x80\x93 Live"},
      {"Bad\x81Name", nullptr},                   // undefined in Windows-1252
      {"\xCF\xF0\xE8\xE2\xE5\xF2", nullptr},      // Cyrillic written by Windows-1251
      {"DJ \xD1\xEC\xFD\xF8 - Moscow", nullptr},  // a Cyrillic word among Latin ones
      {"\xC1\xE8\xDE\xED\xE1", nullptr},          // Greek written by Windows-1253
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DescribeFileName(c.raw).toStdString());
    const std::optional<QString> name = WindowsNameOf(c.raw);
    if (!c.windows) {
      EXPECT_FALSE(name.has_value()) << name->toStdString();
      EXPECT_EQ(DisplayFileName(c.raw), QString::fromUtf8(c.raw));  // U+FFFD for each odd byte
      continue;
    }
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, QString::fromUtf8(c.windows));
    EXPECT_EQ(DisplayFileName(c.raw), *name);
  }
  EXPECT_EQ(DisplayFileName("Caf\xC3\xA9"), QString::fromUtf8("Caf\xC3\xA9"));  // UTF-8 as it is
}

TEST_F(FsoTest, FindEntryIgnoringCaseFindsEveryOtherSpelling) {
  makeFile("Song.mp3");
  makeFile(
      QString::fromUtf8("\xC3\x89"
                        "cole.mp3"));
  makeFile(".hidden");
  QDir(root()).mkdir("Folder");
  const QByteArray root8 = QFile::encodeName(root());
  ASSERT_EQ(::close(::open((root8 + "/caf\xE9.wav").constData(), O_CREAT | O_WRONLY, 0644)), 0);
  const struct {
    const char* name;
    const char* except;
    const char* found;
  } cases[] = {
      {"song.MP3", "", "Song.mp3"},
      {"Song.mp3", "", "Song.mp3"},
      {"SONG.MP3", "Song.mp3", ""},
      {"song.mp3", "song.mp3", "Song.mp3"},  // an exception in another spelling is another entry
      {"\xC3\xA9"
       "COLE.MP3",
       "",
       "\xC3\x89"
       "cole.mp3"},
      {"ECOLE.MP3", "", ""},
      {"folder", "", "Folder"},
      {".HIDDEN", "", ".hidden"},
      {"Song.mp", "", ""},
      {"Song.mp3x", "", ""},
      {"caf\xEF\xBF\xBD.wav", "", ""},  // a name that is not UTF-8 names nothing
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindEntryIgnoringCase(root(), QString::fromUtf8(c.name), QString::fromUtf8(c.except)),
              QString::fromUtf8(c.found))
        << c.name;
  }
  EXPECT_EQ(FindEntryIgnoringCase(at("nothing"), "song.mp3"), QString());
}

TEST_F(FsoTest, LookupIgnoresCaseAfterTheExactPath) {
  makeFile("Music/Rock/Song.MP3");
  EXPECT_TRUE(fso_.FileExists(at("music/ROCK/song.mp3")));
  EXPECT_TRUE(fso_.FolderExists(at("MUSIC/rock")));
  EXPECT_FALSE(fso_.FolderExists(at("music/rock/song.mp3")));
  EXPECT_FALSE(fso_.FileExists(at("music/rock")));
  EXPECT_EQ(ResolvePath(at("music/ROCK/song.mp3")), at("Music/Rock/Song.MP3"));
  // The unmatched tail is kept as given, the matched head takes the disk's spelling.
  EXPECT_EQ(ResolvePath(at("MUSIC/New/a.mp3")), at("Music/New/a.mp3"));
  // Two spellings on disk: the exact one wins.
  makeFile("Music/Rock/song.mp3", "lower");
  EXPECT_EQ(ResolvePath(at("Music/Rock/song.mp3")), at("Music/Rock/song.mp3"));
  // Folders matched case-insensitively, then the exact file name inside them.
  EXPECT_EQ(fso_.FileSize(at("MUSIC/rock/song.mp3")), 5);
}

TEST_F(FsoTest, CreateFolderRefusesACaseVariantAndAMissingParent) {
  fso_.CreateFolder(at("Jingles"));
  EXPECT_TRUE(QFileInfo(at("Jingles")).isDir());
  EXPECT_EQ(errorOf([&] { fso_.CreateFolder(at("JINGLES")); }), vbErrFileAlreadyExists);
  makeFile("notes.txt");
  EXPECT_EQ(errorOf([&] { fso_.CreateFolder(at("Notes.TXT")); }), vbErrFileAlreadyExists);
  EXPECT_EQ(errorOf([&] { fso_.CreateFolder(at("missing/child")); }), vbErrPathNotFound);
  // The parent found case-insensitively.
  fso_.CreateFolder(at("jingles/Sub"));
  EXPECT_TRUE(QFileInfo(at("Jingles/Sub")).isDir());
}

TEST_F(FsoTest, DeleteFileNeedsForceForAReadOnlyFile) {
  makeFile("locked.tvf");
  fso_.SetReadOnly(at("locked.tvf"), true);
  EXPECT_EQ(fso_.GetAttributes(at("locked.tvf")) & faReadOnly, faReadOnly);
  EXPECT_EQ(errorOf([&] { fso_.DeleteFile(at("locked.tvf")); }), vbErrPermissionDenied);
  EXPECT_TRUE(QFile::exists(at("locked.tvf")));
  fso_.DeleteFile(at("LOCKED.tvf"), true);
  EXPECT_FALSE(QFile::exists(at("locked.tvf")));
  EXPECT_EQ(errorOf([&] { fso_.DeleteFile(at("locked.tvf"), true); }), vbErrFileNotFound);
}

TEST_F(FsoTest, DeleteFolderWithoutForceDeletesNothingWhenAFileIsReadOnly) {
  makeFile("tree/a.txt");
  makeFile("tree/deep/b.txt");
  fso_.SetReadOnly(at("tree/deep/b.txt"), true);
  EXPECT_EQ(errorOf([&] { fso_.DeleteFolder(at("tree")); }), vbErrPermissionDenied);
  EXPECT_TRUE(QFile::exists(at("tree/a.txt")));
  fso_.SetReadOnly(at("tree/deep"), true);
  fso_.DeleteFolder(at("TREE"), true);
  EXPECT_FALSE(QFileInfo::exists(at("tree")));
  EXPECT_EQ(errorOf([&] { fso_.DeleteFolder(at("tree")); }), vbErrPathNotFound);
}

TEST_F(FsoTest, CopyMoveAndRename) {
  makeFile("a/song.mp3", "12345");
  QDir(root()).mkdir("b");
  fso_.CopyFile(at("A/Song.mp3"), at("b/"));
  EXPECT_EQ(bytesOf("b/song.mp3"), "12345");
  EXPECT_EQ(fso_.DateLastModified(at("b/song.mp3")), fso_.DateLastModified(at("a/song.mp3")));
  makeFile("b/song.mp3", "old");
  EXPECT_EQ(errorOf([&] { fso_.CopyFile(at("a/song.mp3"), at("b/SONG.mp3"), false); }),
            vbErrFileAlreadyExists);
  EXPECT_EQ(bytesOf("b/song.mp3"), "old");
  fso_.CopyFile(at("a/song.mp3"), at("b/SONG.mp3"));  // overwrites the one spelling on disk
  EXPECT_EQ(fso_.Files(at("b")), QStringList{"song.mp3"});
  EXPECT_EQ(bytesOf("b/song.mp3"), "12345");

  EXPECT_EQ(errorOf([&] { fso_.MoveFile(at("a/song.mp3"), at("b/Song.MP3")); }),
            vbErrFileAlreadyExists);
  fso_.Rename(at("b/song.mp3"), "Song.mp3");  // a change of case only
  EXPECT_EQ(fso_.Files(at("b")), QStringList{"Song.mp3"});
  fso_.MoveFile(at("a/song.mp3"), at("b/other.mp3"));
  EXPECT_EQ(fso_.Files(at("a")), QStringList{});
  EXPECT_EQ(fso_.Files(at("b")), (QStringList{"other.mp3", "Song.mp3"}));

  fso_.CopyFolder(at("b"), at("c"));
  EXPECT_EQ(fso_.Files(at("c")), (QStringList{"other.mp3", "Song.mp3"}));
  EXPECT_EQ(fso_.FolderSize(at("c")), 10);
  EXPECT_EQ(errorOf([&] { fso_.CopyFolder(at("c"), at("c/inner")); }), vbErrPermissionDenied);
  fso_.MoveFolder(at("c"), at("d"));
  EXPECT_FALSE(fso_.FolderExists(at("c")));
  EXPECT_EQ(fso_.Files(at("D")), (QStringList{"other.mp3", "Song.mp3"}));
  EXPECT_EQ(errorOf([&] { fso_.MoveFolder(at("d"), at("B")); }), vbErrFileAlreadyExists);
}

// A rename to a name the caller has checked in every spelling: the exact name only is looked at,
// and an entry of exactly that name is never replaced.
TEST_F(FsoTest, RenameExactlyNeverReplaces) {
  makeFile("m/song.mp3", "song");
  makeFile("m/Taken.mp3", "taken");
  EXPECT_EQ(errorOf([&] { RenameExactly(at("m/song.mp3"), "Taken.mp3"); }), vbErrFileAlreadyExists);
  EXPECT_EQ(errorOf([&] { RenameExactly(at("m/gone.mp3"), "x.mp3"); }), vbErrFileNotFound);
  EXPECT_EQ(errorOf([&] { RenameExactly(at("m/song.mp3"), "a/b"); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(bytesOf("m/Taken.mp3"), "taken");
  RenameExactly(at("m/song.mp3"), "New Song.mp3");
  EXPECT_EQ(fso_.Files(at("m")), (QStringList{"New Song.mp3", "Taken.mp3"}));
  EXPECT_EQ(bytesOf("m/New Song.mp3"), "song");
}

// The rename that may never replace anything, where the file system has it and where it answers
// as NFS does (EINVAL) or as an old kernel does (ENOSYS): a file or a folder takes a free name and
// leaves nothing else behind, and a name that is there (a file, an empty folder, which a plain
// rename of a folder replaces) stays as it was.
TEST_F(FsoTest, TheNoReplaceRenameNeverReplacesAlsoWhereTheFileSystemLacksIt) {
  for (const int unsupported : {0, EINVAL, ENOSYS}) {
    for (const bool folder : {false, true}) {
      SCOPED_TRACE(std::string(folder ? "folder" : "file") + ", rename answers " +
                   std::to_string(unsupported));
      const QString base = QStringLiteral("r%1-%2/").arg(unsupported).arg(folder);
      makeFile(base + (folder ? "from/inside.txt" : "from"), "moved");
      makeFile(base + "taken", "taken");
      ASSERT_TRUE(QDir().mkpath(at(base + "empty")));
      const auto rename = [&](const char* to) {
        if (unsupported != 0) FailNextSaveStep(SaveStep::NoReplaceRename, unsupported);
        const int err =
            RenameNoReplace(QFile::encodeName(at(base + "from")), QFile::encodeName(at(base + to)));
        ClearSaveFault();
        return err;
      };
      EXPECT_EQ(rename("taken"), EEXIST);
      EXPECT_EQ(rename("empty"), EEXIST);
      EXPECT_EQ(bytesOf(base + "taken"), "taken");
      EXPECT_TRUE(QDir(at(base + "empty")).isEmpty());
      EXPECT_EQ(bytesOf(base + (folder ? "from/inside.txt" : "from")), "moved");

      EXPECT_EQ(rename("new"), 0);
      EXPECT_EQ(bytesOf(base + (folder ? "new/inside.txt" : "new")), "moved");
      EXPECT_EQ(QDir(at(base)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                         QDir::Name),
                (QStringList{"empty", "new", "taken"}));
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(at(base + "new")).constData(), &st), 0);
      if (!folder) {
        EXPECT_EQ(st.st_nlink, 1u);
      }
    }
  }
}

TEST_F(FsoTest, ErrorNumbers) {
  makeFile("f.txt");
  struct Case {
    const char* what;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"copy missing", [&] { fso_.CopyFile(at("none.mp3"), at("x.mp3")); }, vbErrFileNotFound},
      {"copy into missing folder", [&] { fso_.CopyFile(at("f.txt"), at("no/x")); },
       vbErrPathNotFound},
      {"copy onto itself", [&] { fso_.CopyFile(at("f.txt"), at("F.txt")); }, vbErrPermissionDenied},
      {"move missing", [&] { fso_.MoveFile(at("none"), at("x")); }, vbErrFileNotFound},
      {"size missing", [&] { fso_.FileSize(at("none")); }, vbErrFileNotFound},
      {"date missing", [&] { fso_.DateCreated(at("none")); }, vbErrFileNotFound},
      {"folder size missing", [&] { fso_.FolderSize(at("none")); }, vbErrPathNotFound},
      {"free space missing", [&] { fso_.FreeSpace(at("none/x")); }, vbErrPathNotFound},
      {"rename to ..", [&] { fso_.Rename(at("f.txt"), ".."); }, vbErrInvalidProcedureCall},
      {"rename with /", [&] { fso_.Rename(at("f.txt"), "a/b"); }, vbErrInvalidProcedureCall},
      {"rename empty", [&] { fso_.Rename(at("f.txt"), ""); }, vbErrInvalidProcedureCall},
      {"read missing", [&] { ReadTextFile(at("none.txt")); }, vbErrFileNotFound},
      {"read in missing folder", [&] { ReadTextFile(at("no/none.txt")); }, vbErrPathNotFound},
      {"write in missing folder", [&] { WriteLines(at("no/x.txt"), {"a"}); }, vbErrPathNotFound},
      {"append in missing folder", [&] { AppendLine(at("no/x.txt"), "a"); }, vbErrPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.call), c.number) << c.what;
}

TEST_F(FsoTest, NameParts) {
  EXPECT_EQ(fso_.GetBaseName("/music/a.b.mp3"), "a.b");
  EXPECT_EQ(fso_.GetExtensionName("/music/a.b.mp3"), "mp3");
  EXPECT_EQ(fso_.GetExtensionName("/music.d/readme"), "");
  EXPECT_EQ(fso_.GetFileName("/music/sub/"), "sub");
  EXPECT_EQ(fso_.GetParentFolderName("/music/sub/"), "/music");
  EXPECT_EQ(fso_.GetParentFolderName("/music"), "/");
  EXPECT_EQ(fso_.BuildPath("/music/", "a.mp3"), "/music/a.mp3");
  EXPECT_EQ(fso_.BuildPath("/music", "a.mp3"), "/music/a.mp3");
  EXPECT_EQ(fso_.GetAbsolutePathName("/music/x/../a.mp3"), "/music/a.mp3");
  EXPECT_GT(fso_.FreeSpace(root()), 0);
  EXPECT_FALSE(fso_.GetDriveName(root()).isEmpty());
}

// ---- text files -------------------------------------------------------------------------------

// The kernel's own file systems and the system's run-time folders hold no music and, walked,
// hundreds of folders that cannot be read: no folder walk enters them.
TEST_F(FsoTest, VirtualSystemFoldersByPlaceAndFileSystem) {
  constexpr unsigned long kExt4 = 0xEF53, kVfat = 0x4d44;
  const struct {
    const char* path;
    unsigned long type;
    bool mountedApart;  // on a volume of its own, apart from the system folder above it
    bool isVirtual;
  } cases[] = {
      {"/proc", PROC_SUPER_MAGIC, false, true},
      {"/proc/1/task", PROC_SUPER_MAGIC, false, true},
      {"/sys/class", SYSFS_MAGIC, false, true},
      {"/dev", TMPFS_MAGIC, false, true},
      {"/dev/pts", DEVPTS_SUPER_MAGIC, true, true},
      {"/run", TMPFS_MAGIC, false, true},
      {"/run/user/1000", TMPFS_MAGIC, true, true},
      {"/run/lock", kExt4, false, true},            // a /run on the system's own disk (containers)
      {"/run/media/dj/STICK", kVfat, true, false},  // a removable drive mounted there is a drive
      {"/srv/chroot/proc", PROC_SUPER_MAGIC, true, true},  // kernel file systems anywhere
      {"/srv/chroot/sys/fs/cgroup", CGROUP2_SUPER_MAGIC, true, true},
      {"/tmp/music", TMPFS_MAGIC, true, false},  // a RAM disk elsewhere may hold music
      {"/", kExt4, false, false},
      {"/home/dj/run", kExt4, false, false},
      {"/processed", kExt4, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsVirtualFileSystem(QString::fromLatin1(c.path), c.type, c.mountedApart), c.isVirtual)
        << c.path;

  // The real folders: by their links resolved, and by what the system says they are.
  for (const char* p : {"/proc", "/proc/self", "/proc/self/task", "/sys", "/dev", "/run"})
    if (QFileInfo::exists(QString::fromLatin1(p))) {
      EXPECT_TRUE(IsVirtualSystemFolder(p)) << p;
    }
  EXPECT_FALSE(IsVirtualSystemFolder("/"));
  EXPECT_FALSE(IsVirtualSystemFolder(QFile::encodeName(root())));
  EXPECT_FALSE(IsVirtualSystemFolder(QFile::encodeName(at("missing"))));
  QDir().mkpath(at("chroot/proc"));
  const QByteArray proc = QFile::encodeName(at("chroot/proc"));
  if (::mount("proc", proc.constData(), "proc", 0, nullptr) == 0) {
    EXPECT_TRUE(IsVirtualSystemFolder(proc));
    ::umount2(proc.constData(), MNT_DETACH);
  }
}

TEST_F(FsoTest, ReadsUtf8AndWindows1252) {
  const QString expected = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99");  // café € ’
  struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99"},
      {"utf-8 with BOM",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99"},
      {"windows-1252", "caf\xE9 \x80 \x92"},
  };
  for (const auto& c : cases) {
    makeFile("t.txt", c.bytes);
    EXPECT_EQ(ReadTextFile(at("T.TXT")), expected) << c.what;
  }
  EXPECT_EQ(DecodeWindows1252("\x81\x9F\xFF"), QString::fromUtf8("\xC2\x81\xC5\xB8\xC3\xBF"));
  EXPECT_EQ(EncodeWindows1252(expected + QChar(0x4E2D)), QByteArray("caf\xE9 \x80 \x92?"));
  // Overlong and surrogate encodings are not UTF-8.
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));
}

TEST_F(FsoTest, LinesEndAtCrLfLfOrALoneCr) {
  struct Case {
    QString text;
    QStringList lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"", {}},
      {"\r\n", {""}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\rb\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r", {"a"}},
      {"a\r\r\n", {"a", ""}},
      {"\r\r", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
      // Byte-order marks at the start of a line are dropped, elsewhere kept.
      {QString::fromUtf8("\xEF\xBB\xBF"
                         "a\n\xEF\xBB\xBF\xEF\xBB\xBF"
                         "b\xEF\xBB\xBF"),
       {"a", QString::fromUtf8("b\xEF\xBB\xBF")}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
}

// Every reader of text files reads the same bytes as the same lines: the whole-file reader, the
// reader that stops after some lines, and the text as one string split afterwards.
TEST_F(FsoTest, ReadersAgreeOnLineEndsEncodingsAndByteOrderMarks) {
  const QString cafe = QString::fromUtf8("caf\xC3\xA9");
  struct Case {
    const char* what;
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {"lone CR", "one\rtwo\rthree", {"one", "two", "three"}},
      {"mixed ends", "one\r\ntwo\rthree\n", {"one", "two", "three"}},
      {"BOM at the start of a later line",
       "\xEF\xBB\xBFone\r\n\xEF\xBB\xBFtwo\r\n",
       {"one", "two"}},
      {"BOM on a Windows-1252 line",
       "one\n\xEF\xBB\xBF"
       "caf\xE9\n",
       {"one", cafe}},
      // Lines added in UTF-8 to a Windows file read right line by line.
      {"mixed encodings", "caf\xE9\r\ncaf\xC3\xA9\r\n", {cafe, cafe}},
      // Found by fuzz_text_file: a last line of nothing but a byte-order mark.
      {"a byte-order mark as the last line",
       "o\xC8"
       "e\xFD\r\xEF\xBB\xBF",
       {QString::fromUtf8("o\xC3\x88"
                          "e\xC3\xBD"),
        ""}},
      {"nothing but a byte-order mark", "\xEF\xBB\xBF", {}},
      {"UTF-16 with a CR-only line", QByteArrayLiteral("\xFF\xFEo\0n\0\r\0t\0w\0"), {"on", "tw"}},
      // Found by fuzz_text_file: a UTF-16 file one byte short was read as Windows-1252, while a
      // reader of its first lines took them as UTF-16.
      {"UTF-16 cut short by a byte",
       QByteArrayLiteral("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0\xE3"),
       {"one", "two"}},
  };
  for (const auto& c : cases) {
    makeFile("t.txt", c.bytes);
    EXPECT_EQ(ReadLines(at("t.txt")), c.lines) << c.what;
    EXPECT_EQ(SplitLines(ReadTextFile(at("t.txt"))), c.lines) << c.what;
    EXPECT_EQ(DecodeLines(c.bytes), c.lines) << c.what;
    for (qsizetype n = 0; n <= c.lines.size(); ++n) {
      qsizetype used = -1;
      EXPECT_EQ(DecodeLines(c.bytes, n, &used), c.lines.mid(0, n)) << c.what << " " << n;
      if (!c.bytes.startsWith("\xFF\xFE")) {
        // The bytes counted for n lines decode to those lines and nothing more.
        const qsizetype counted = BytesOfLines(c.bytes, n);
        if (counted >= 0) {
          EXPECT_EQ(DecodeLines(c.bytes.first(counted)), c.lines.mid(0, n));
        }
        EXPECT_LE(used, c.bytes.size());
      }
    }
  }
  // A CR as the last byte may be half of a CR LF: more bytes are needed before the next line.
  EXPECT_EQ(BytesOfLines("a\r", 2), -1);
  EXPECT_EQ(BytesOfLines("a\rb\r", 2), 4);
  EXPECT_EQ(BytesOfLines("a\r\nb", 1), 3);
  EXPECT_EQ(BytesOfLines("a\nb", 2), -1);  // the last line has no end yet
}

TEST_F(FsoTest, WritesUtf8WithCrLfAndNoBom) {
  WriteLines(at("w.txt"), {QString::fromUtf8("\xC3\xA9"), "x"});
  EXPECT_EQ(bytesOf("w.txt"), "\xC3\xA9\r\nx\r\n");
  WriteTextFile(at("W.txt"), "a\nb\r\nc\rd");  // rewrites the same file under its spelling
  EXPECT_EQ(bytesOf("w.txt"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(fso_.Files(root()), QStringList{"w.txt"});
  EXPECT_EQ(ReadLines(at("w.txt")), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(FsoTest, AppendConvertsAWindowsFileOnceThenAppends) {
  AppendLine(at("log.txt"), "one");
  AppendLine(at("log.txt"), "two");
  EXPECT_EQ(bytesOf("log.txt"), "one\r\ntwo\r\n");
  makeFile("old.txt", "caf\xE9");
  AppendLine(at("old.txt"), QString::fromUtf8("\xE2\x82\xAC"));
  EXPECT_EQ(bytesOf("old.txt"), "caf\xC3\xA9\r\n\xE2\x82\xAC\r\n");
}

TEST_F(FsoTest, AppendNeverJoinsTheLastLineOfAFile) {
  struct Case {
    QByteArray before, after;
  } cases[] = {
      {"last", "last\r\nnew\r\n"},
      {"last\r\n", "last\r\nnew\r\n"},
      {"last\n", "last\nnew\r\n"},
      {"last\r", "last\rnew\r\n"},
      {"", "new\r\n"},
  };
  for (const auto& c : cases) {
    makeFile("log.txt", c.before);
    AppendLine(at("log.txt"), "new");
    EXPECT_EQ(bytesOf("log.txt"), c.after) << c.before.toStdString();
    EXPECT_EQ(ReadLines(at("log.txt")).last(), QStringLiteral("new"));
  }
}

TEST_F(FsoTest, AFailedSaveKeepsTheOldFile) {
  // Alone, and inside a batch that leaves the flush to its end.
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "in a batch" : "alone");
    std::optional<DurableBatch> batch;
    if (batched) batch.emplace();
    failedSavesKeepTheOldFile();
  }
}

void FsoTest::failedSavesKeepTheOldFile() {
  makeFile("data/track.tvf", "old content");
  makeFile("data/dest.mp3", "old music");
  makeFile("big.mp3", QByteArray(100000, 'y'));
  int saveNumber = 0, copyNumber = 0;
  {
    FullDisk full;
    saveNumber = errorOf([&] { WriteTextFile(at("data/track.tvf"), QString(100000, u'x')); });
    copyNumber = errorOf([&] { fso_.CopyFile(at("big.mp3"), at("data/dest.mp3")); });
  }

  EXPECT_EQ(saveNumber, vbErrDiskFull);
  EXPECT_EQ(copyNumber, vbErrDiskFull);
  EXPECT_EQ(bytesOf("data/track.tvf"), "old content");
  EXPECT_EQ(bytesOf("data/dest.mp3"), "old music");
  // No temporary file is left behind.
  EXPECT_EQ(QDir(at("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"dest.mp3", "track.tvf"}));

  // A read-only file is not replaced.
  FileSystemObject().SetReadOnly(at("data/track.tvf"), true);
  EXPECT_EQ(errorOf([&] { WriteLines(at("data/track.tvf"), {"new"}); }), vbErrPermissionDenied);
  EXPECT_EQ(errorOf([&] { AppendLine(at("data/track.tvf"), "new"); }), vbErrPermissionDenied);
  EXPECT_EQ(bytesOf("data/track.tvf"), "old content");
  FileSystemObject().SetReadOnly(at("data/track.tvf"), false);

  if (geteuid() != 0) {
    // A folder that cannot be written: the temporary file cannot be made.
    QFile::setPermissions(at("data"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(errorOf([&] { WriteLines(at("data/track.tvf"), {"new"}); }), vbErrPermissionDenied);
    QFile::setPermissions(at("data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(bytesOf("data/track.tvf"), "old content");
  }
}

// A full disk met at any step of a save, an append or a copy (a write, a write after a short one,
// the flush to the disk, the close): the old file stays byte for byte, nothing is left beside it,
// and the error is "Disk full" naming the file and the drive to free space on. In a batch the flush
// is the batch's, so its commit fails instead and the saved file stands.
TEST_F(FsoTest, AFullDiskAtAnyStepKeepsTheOldFileAndNamesIt) {
  const QByteArray old = QByteArray(181, 'o');
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  struct Writer {
    const char* name;
    std::function<void()> call;
    QByteArray kept;  // what the file holds after the failure
  };
  const std::vector<Writer> writers = {
      {"WriteLines",
       [this] {
         WriteLines(at("data/file.lnk"), {"new", "lines"});
       },
       old},
      {"SaveBytesAtomic",
       [this] { SaveBytesAtomic(at("data/file.lnk"), QByteArray(181, 'n'), "Test"); }, old},
      {"CopyFile", [this] { fso_.CopyFile(at("source.mp3"), at("data/file.lnk"), true); }, old},
      {"AppendLines",
       [this] {
         AppendLines(at("data/file.lnk"), {"more", "lines"});
       },
       old},
  };
  makeFile("source.mp3", QByteArray(3000, 's'));
  for (const bool batched : {false, true}) {
    for (const SaveStep step :
         {SaveStep::Write, SaveStep::ShortWrite, SaveStep::Sync, SaveStep::Close}) {
      for (const Writer& w : writers) {
        SCOPED_TRACE(std::string(w.name) + " step " + std::to_string(int(step)) +
                     (batched ? " in a batch" : ""));
        makeFile("data/file.lnk", old);
        std::optional<DurableBatch> batch;
        if (batched) batch.emplace();
        FailNextSaveStep(step);
        QString message;
        int number = 0;
        try {
          w.call();
        } catch (const VbError& e) {
          number = e.number();
          message = e.description();
        }
        if (batched && step == SaveStep::Sync) {
          // Written whole, but the disk does not confirm it: the batch says so.
          EXPECT_EQ(number, 0);
          EXPECT_NE(bytesOf("data/file.lnk"), old);
          EXPECT_EQ(errorOf([&] { batch->commit(); }), vbErrDiskFull);
          continue;
        }
        ClearSaveFault();
        EXPECT_EQ(number, vbErrDiskFull);
        EXPECT_TRUE(message.contains(at("data/file.lnk"))) << message.toStdString();
        // "Disk full" is the reason, said once, with what to do.
        EXPECT_FALSE(message.contains(reason)) << message.toStdString();
        EXPECT_TRUE(message.contains("free space on the drive at /")) << message.toStdString();
        EXPECT_EQ(bytesOf("data/file.lnk"), w.kept);
        EXPECT_EQ(QDir(at("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList{"file.lnk"});
      }
    }
  }
  // An append that fails on a new file leaves no file.
  FailNextSaveStep(SaveStep::ShortWrite);
  EXPECT_EQ(errorOf([&] { AppendLines(at("data/log.txt"), {"one line"}); }), vbErrDiskFull);
  EXPECT_FALSE(QFileInfo::exists(at("data/log.txt")));
}

// A fault asked for one folder is met by the next save of a file in it only: a save elsewhere
// (another writer of the program, on its own thread) passes, and the fault waits for its folder.
TEST_F(FsoTest, AFaultAskedForAFolderIsMetOnlyByASaveInIt) {
  makeFile("data/file.lnk", "old");
  makeFile("database/other.lnk", "old");  // a folder whose name starts as the faulty one's does
  const std::string data = QFileInfo(at("data")).canonicalFilePath().toStdString();
  ASSERT_FALSE(data.empty());
  for (const SaveStep step : {SaveStep::Write, SaveStep::Sync, SaveStep::Close}) {
    SCOPED_TRACE("step " + std::to_string(int(step)));
    FailNextSaveStepIn(data, step);
    EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("database/other.lnk"), "elsewhere", "Test"); }), 0);
    EXPECT_EQ(bytesOf("database/other.lnk"), "elsewhere");
    EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("data/file.lnk"), "new", "Test"); }), vbErrDiskFull);
    EXPECT_EQ(bytesOf("data/file.lnk"), "old");
    // Used up: the next save in the folder works.
    EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("data/file.lnk"), "new", "Test"); }), 0);
    makeFile("data/file.lnk", "old");
  }
}

// A save or a copy outside a batch is done only once its new name is on the disk too: the folder
// is flushed after the rename, and a disk that fails that flush fails the save (the file already
// holds the new content). In a batch neither flushes by itself: the batch's one flush does.
TEST_F(FsoTest, ASaveIsDoneOnlyWhenItsNewNameIsOnTheDisk) {
  makeFile("data/set.ini", "old");
  makeFile("song.mp3", "music");
  const auto save = [&] { SaveBytesAtomic(at("data/set.ini"), "new", "Test"); };
  const auto copy = [&] { CopyFileVerified(at("song.mp3"), at("data/copy.mp3"), true); };
  for (const auto& [what, write] : {std::pair{"save", std::function<void()>(save)},
                                    std::pair{"copy", std::function<void()>(copy)}}) {
    SCOPED_TRACE(what);
    // The first flush is the file's, the second its folder's.
    FailNextSaveStep(SaveStep::Sync, EIO, 1);
    const int number = errorOf(write);
    ClearSaveFault();
    EXPECT_EQ(number, vbErrPathFileAccess);
  }
  EXPECT_EQ(bytesOf("data/set.ini"), "new");
  EXPECT_EQ(bytesOf("data/copy.mp3"), "music");
  EXPECT_EQ(QDir(at("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"copy.mp3", "set.ini"}));

  DurableBatch batch;
  FailNextSaveStep(SaveStep::Sync, EIO);
  EXPECT_EQ(errorOf(save), 0);
  EXPECT_EQ(errorOf(copy), 0);
  EXPECT_EQ(errorOf([&] { batch.commit(); }), vbErrPathFileAccess);
}

// What a write cut short leaves (a save killed before its rename, a copy, the settings file's
// save, a conversion to MP3) is removed, down to the depth asked, and nothing else: not a name of
// another pattern, not a folder or a link of that pattern, not another program's file where only
// one file's count.
TEST_F(FsoTest, LeftoversOfWritesCutShortAreRemovedAndNothingElse) {
  makeFile("info/Artist A - Tone A.tvf", "old");
  // A save killed after writing, before its rename.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SaveAtomic(
        at("info/Artist A - Tone A.tvf"),
        [](SaveStream& out) {
          out.write("half of the new");
          ::_exit(0);
          return true;
        },
        "Test");
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QStringList afterKill = QDir(at("info")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(afterKill.size(), 2) << afterKill.join(u' ').toStdString();

  const QStringList leftovers = {".tarvo-copy-1a2b3c4d.tmp", "sub/.Song.mp3.0.tmp",
                                 "sub/deeper/.1~A.lnk.ffffffff.tmp", "sub/.Song.mp3.part"};
  const QStringList kept = {".notes.txt",          ".foo.tmp",
                            "x.deda4c86.tmp",      ".a.DEDA4C86.tmp",
                            ".a.123456789.tmp",    ".tarvo-copy-xyz.tmp",
                            ".Song.mp3.level.tmp", "sub/deeper/too deep/.b.1.tmp",
                            "Song.mp3.part",       ".mp3.part",
                            ".Song.wav.part"};
  for (const QString& name : leftovers + kept) makeFile("info/" + name, "x");
  ASSERT_TRUE(QDir().mkpath(at("info/.c.1234abcd.tmp")));
  ASSERT_EQ(::symlink("../song.mp3", QFile::encodeName(at("info/.d.1234abcd.tmp")).constData()), 0);
  makeFile("config/.TARVO 2007.ini.750803fc.tmp", "x");
  makeFile("config/.other.conf.1234abcd.tmp", "x");
  makeFile("config/.TARVO 2007.ini.bak.1234abcd.tmp", "x");

  QStringList removed = RemoveLeftoverTemporaryFiles(at("info"), 2);
  removed << RemoveLeftoverTemporaryFiles(at("config"), 0, "TARVO 2007.ini");
  removed.sort();
  QStringList expected = {at("config/.TARVO 2007.ini.750803fc.tmp"), at("info/") + afterKill[0]};
  for (const QString& name : leftovers) expected << at("info/" + name);
  expected.sort();
  EXPECT_EQ(removed, expected);
  EXPECT_TRUE(afterKill[0].startsWith(".Artist A - Tone A.tvf.")) << afterKill[0].toStdString();
  EXPECT_EQ(bytesOf("info/Artist A - Tone A.tvf"), "old");
  for (const QString& name : kept) EXPECT_EQ(bytesOf("info/" + name), "x") << name.toStdString();
  EXPECT_TRUE(QFileInfo(at("info/.c.1234abcd.tmp")).isDir());
  EXPECT_TRUE(QFileInfo(at("info/.d.1234abcd.tmp")).isSymLink());
  EXPECT_EQ(QDir(at("config")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".TARVO 2007.ini.bak.1234abcd.tmp", ".other.conf.1234abcd.tmp"}));
}

// What a failed save or append says: the file, the system's reason once (none beside a standard
// text that says it already), what the failure kept, and for a full disk the drive to free.
TEST_F(FsoTest, AFailedSaveSaysTheReasonOnceAndWhatItKept) {
  struct Case {
    const char* name;
    SaveStep step;
    int error;
    bool existing;
    const char* expected;  // after "<path>"
  } cases[] = {
      {"refused", SaveStep::Write, EPERM, true, " (the file is kept as it was)"},
      {"refused, new file", SaveStep::Write, EACCES, false, " (no file was made)"},
      {"input/output", SaveStep::Sync, EIO, true,
       " (Input/output error; the file is kept as it was)"},
      {"full, new file", SaveStep::Close, ENOSPC, false,
       " (no file was made; free space on the drive at /"},
  };
  for (const Case& k : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (append ? " append" : " save"));
      QFile::remove(at("data/list.txt"));
      if (k.existing) makeFile("data/list.txt", "old\r\n");
      FailNextSaveStep(k.step, k.error);
      QString message;
      try {
        if (append)
          AppendLines(at("data/list.txt"), {"new"});
        else
          WriteLines(at("data/list.txt"), {"new"});
      } catch (const VbError& e) {
        message = e.description();
      }
      ClearSaveFault();
      const QString head = message.section(at("data/list.txt"), 0, 0);
      EXPECT_TRUE(head == "Permission denied: " || head == "Path/File access error: " ||
                  head == "Disk full: ")
          << message.toStdString();
      EXPECT_TRUE(message.section(at("data/list.txt"), 1).startsWith(k.expected))
          << message.toStdString();
      EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(EPERM))));
      EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
  }
}

// The same on a real full disk, where one can be mounted: a small file is refused, not emptied.
TEST_F(FsoTest, ASmallSaveOnARealFullDiskKeepsTheOldFile) {
  const test::SmallDisk disk(at("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
  makeFile("disk/1~Track.lnk", QByteArray(181, 'o'));
  disk.fill();
  EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("disk/1~Track.lnk"), QByteArray(181, 'n'), "T"); }),
            vbErrDiskFull);
  EXPECT_EQ(errorOf([&] { AppendLines(at("disk/1~Track.lnk"), {QString(5000, u'a')}); }),
            vbErrDiskFull);
  EXPECT_EQ(bytesOf("disk/1~Track.lnk"), QByteArray(181, 'o'));
}

TEST_F(FsoTest, ABatchSaveWritesWhatASaveWrites) {
  // The same files saved alone and in a batch: a new file, a file with its own permissions, a
  // file reached through a link, and a file saved twice in the batch.
  struct stat st {};
  for (const char* kind : {"alone", "batch"}) {
    const QString folder = QString::fromLatin1(kind);
    makeFile(folder + "/kept.tvf", "old");
    ::chmod(QFile::encodeName(at(folder + "/kept.tvf")).constData(), 0640);
    makeFile(folder + "/real.tvf", "old");
    ASSERT_EQ(::symlink("real.tvf", QFile::encodeName(at(folder + "/link.tvf")).constData()), 0);
    std::optional<DurableBatch> batch;
    if (folder == "batch") batch.emplace();
    WriteLines(at(folder + "/new.tvf"), {"one", "two"});
    WriteLines(at(folder + "/kept.tvf"), {"new"});
    WriteLines(at(folder + "/link.tvf"), {"through the link"});
    WriteLines(at(folder + "/twice.tvf"), {"first"});
    WriteLines(at(folder + "/twice.tvf"), {"second"});
    {
      DurableBatch inner;  // joins the outer batch
      WriteLines(at(folder + "/inner.tvf"), {"inner"});
      inner.commit();
    }
    if (batch) {
      EXPECT_EQ(DurableBatch::current(), &*batch);
      batch->commit();
    }
  }
  EXPECT_EQ(DurableBatch::current(), nullptr);
  const QStringList names =
      QDir(at("alone")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  EXPECT_EQ(names,
            (QStringList{"inner.tvf", "kept.tvf", "link.tvf", "new.tvf", "real.tvf", "twice.tvf"}));
  EXPECT_EQ(QDir(at("batch")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            names);
  for (const QString& name : names) {
    EXPECT_EQ(bytesOf("batch/" + name), bytesOf("alone/" + name)) << name.toStdString();
    struct stat alone {};
    ASSERT_EQ(::lstat(QFile::encodeName(at("alone/" + name)).constData(), &alone), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(at("batch/" + name)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode, alone.st_mode) << name.toStdString();
  }
  EXPECT_EQ(bytesOf("batch/real.tvf"), "through the link\r\n");
  ASSERT_EQ(::lstat(QFile::encodeName(at("batch/link.tvf")).constData(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(QFile::encodeName(at("batch/kept.tvf")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save of a path that must name the file itself (a journal's step) writes that path alone: a
// link there is refused, its target untouched, and no other letter case of it is looked for.
TEST_F(FsoTest, AnExactSaveNeverWritesThroughALinkOrAnotherSpelling) {
  makeFile("set/real.tvf", "old");
  makeFile("set/plain.tvf", "old");
  ASSERT_EQ(::symlink("real.tvf", QFile::encodeName(at("set/link.tvf")).constData()), 0);
  EXPECT_EQ(errorOf([&] { SaveBytesAtomicExactly(at("set/link.tvf"), "new", "Test"); }),
            vbErrPermissionDenied);
  EXPECT_EQ(bytesOf("set/real.tvf"), "old");
  EXPECT_EQ(errorOf([&] { SaveBytesAtomicExactly(at("SET/plain.tvf"), "new", "Test"); }),
            vbErrPathNotFound);
  SaveBytesAtomicExactly(at("set/plain.tvf"), "new", "Test");
  EXPECT_EQ(bytesOf("set/plain.tvf"), "new");
  EXPECT_EQ(QDir(at("set")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            (QStringList{"link.tvf", "plain.tvf", "real.tvf"}));
}

// Saves in a batch: every file is replaced whole, keeps its permissions, and a save that fails
// keeps the old file and leaves nothing behind; the batch ends with one flush.
TEST_F(FsoTest, BatchSavesReplaceWholeFilesAndEndWithOneSync) {
  DurableBatch batch;
  makeFile("set/1~A.lnk", "old A");
  makeFile("set/2~B.lnk", "old B");
  QFile::setPermissions(at("set/2~B.lnk"), QFile::ReadOwner | QFile::WriteOwner);
  SaveBytesAtomic(at("set/1~A.lnk"), "new A", "Test");
  SaveBytesAtomic(at("SET/2~b.lnk"), "new B", "Test");  // found letter case aside
  SaveBytesAtomic(at("set/3~C.lnk"), "", "Test");
  EXPECT_EQ(bytesOf("set/1~A.lnk"), "new A");
  EXPECT_EQ(bytesOf("set/2~B.lnk"), "new B");
  EXPECT_EQ(bytesOf("set/3~C.lnk"), "");
  EXPECT_EQ(QFile::permissions(at("set/2~B.lnk")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  batch.add(at("set"));
  EXPECT_EQ(errorOf([&] { batch.commit(); }), 0);

  // Failures: a missing folder, a folder in the file's place, a read-only file, a full disk.
  makeFile("set/4~D.lnk", "old D");
  FileSystemObject().SetReadOnly(at("set/4~D.lnk"), true);
  QDir().mkpath(at("set/5~E.lnk"));
  EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("gone/1~A.lnk"), "x", "Test"); }), vbErrPathNotFound);
  EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("set/5~E.lnk"), "x", "Test"); }),
            vbErrPermissionDenied);
  EXPECT_EQ(errorOf([&] { SaveBytesAtomic(at("set/4~D.lnk"), "x", "Test"); }),
            vbErrPermissionDenied);
  int fullNumber = 0;
  {
    FullDisk full;
    fullNumber = errorOf([&] { SaveBytesAtomic(at("set/1~A.lnk"), QByteArray(100000, 'z'), "T"); });
  }
  EXPECT_EQ(fullNumber, vbErrDiskFull);
  EXPECT_EQ(bytesOf("set/1~A.lnk"), "new A");
  EXPECT_EQ(bytesOf("set/4~D.lnk"), "old D");
  EXPECT_EQ(QDir(at("set")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"1~A.lnk", "2~B.lnk", "3~C.lnk", "4~D.lnk"}));
}

// A batch over two file systems flushes each of them once: every save and every added file counts
// its own file system (a link by what it points at), however many files land on it.
TEST_F(FsoTest, ABatchOverTwoFileSystemsFlushesEach) {
  QTemporaryDir other(QStringLiteral("/dev/shm/tarvo-fso-XXXXXX"));
  const std::optional<std::pair<dev_t, dev_t>> devices = twoFileSystems(other);
  if (!devices) GTEST_SKIP() << "no second file system to write to";
  const auto [here, there] = *devices;
  makeFile("set/old.lnk", "old");
  QFile copied(other.path() + "/copied.mp3");
  ASSERT_TRUE(copied.open(QIODevice::WriteOnly));
  copied.close();
  ASSERT_EQ(::symlink(QFile::encodeName(copied.fileName()).constData(),
                      QFile::encodeName(at("linked.mp3")).constData()),
            0);

  // Files on this disk only: one file system, however many saves.
  {
    DurableBatch batch;
    for (int k = 0; k < 3; ++k) SaveBytesAtomic(at("set/old.lnk"), "again", "Test");
    SaveBytesAtomic(at("set/new.lnk"), "new", "Test");
    EXPECT_EQ(batch.devices(), std::vector<dev_t>{here});
    // A link to a file of the other disk counts that disk.
    batch.add(at("linked.mp3"));
    EXPECT_EQ(batch.devices(), (std::vector<dev_t>{here, there}));
    EXPECT_EQ(errorOf([&] { batch.commit(); }), 0);
    EXPECT_TRUE(batch.devices().empty());
  }
  // Both disks saved to, each side twice, in and through an inner batch.
  DurableBatch batch;
  SaveBytesAtomic(other.path() + "/a.lnk", "A", "Test");
  SaveBytesAtomic(at("set/old.lnk"), "B", "Test");
  {
    DurableBatch inner;
    SaveBytesAtomic(other.path() + "/a.lnk", "AA", "Test");
    batch.add(at("set/new.lnk"));
  }
  EXPECT_EQ(batch.devices(), (std::vector<dev_t>{there, here}));
  EXPECT_EQ(errorOf([&] { batch.commit(); }), 0);
  EXPECT_EQ(bytesOf("set/old.lnk"), "B");
  QFile a(other.path() + "/a.lnk");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), "AA");
  EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"a.lnk", "copied.mp3"}));
}

// Saves on another thread join the batch they are given while the joining object lives: the batch
// flushes their file system too, and the thread's own batch (none here) is back afterwards.
TEST_F(FsoTest, SavesOnAnotherThreadJoinTheBatchTheyAreGiven) {
  QTemporaryDir other(QStringLiteral("/dev/shm/tarvo-fso-XXXXXX"));
  const std::optional<std::pair<dev_t, dev_t>> devices = twoFileSystems(other);
  if (!devices) GTEST_SKIP() << "no second file system to write to";
  const auto [here, there] = *devices;
  DurableBatch batch;
  SaveBytesAtomic(at("mine.lnk"), "mine", "Test");
  const DurableBatch* seenJoined = nullptr;
  const DurableBatch* seenAfter = &batch;
  std::thread worker([&] {
    {
      const DurableBatch joined(batch);
      seenJoined = DurableBatch::current();
      SaveBytesAtomic(other.path() + "/theirs.lnk", "theirs", "Test");
    }
    seenAfter = DurableBatch::current();
  });
  worker.join();
  EXPECT_EQ(seenJoined, &batch);
  EXPECT_EQ(seenAfter, nullptr);
  EXPECT_EQ(DurableBatch::current(), &batch);
  EXPECT_EQ(batch.devices(), (std::vector<dev_t>{here, there}));
  EXPECT_EQ(errorOf([&] { batch.commit(); }), 0);
  QFile theirs(other.path() + "/theirs.lnk");
  ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
  EXPECT_EQ(theirs.readAll(), "theirs");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// A move keeps the source until the file is on the disk under its new name: a flush the disk
// refuses, at any step of a move on one disk or to another, raises and leaves the source as it
// was.
TEST_F(FsoTest, AMoveTheDiskCannotConfirmKeepsTheSource) {
  const test::SmallDisk disk(at("other"));
  const struct {
    const char* name;
    QString to;
    int flushes;  // the flushes a move of this kind makes before the source goes
  } moves[] = {
      {"on one disk", at("b/moved.mp3"), 1},
      {"to another disk", at("other/moved.mp3"), 4},
  };
  for (const auto& m : moves) {
    if (m.to.contains("other") && !disk.mounted()) continue;
    for (int skip = 0; skip < m.flushes; ++skip) {
      SCOPED_TRACE(std::string(m.name) + " flush " + std::to_string(skip));
      makeFile("a/song.mp3", "the music");
      QDir().mkpath(at("b"));
      QFile::remove(m.to);
      FailNextSaveStep(SaveStep::Sync, EIO, skip);
      EXPECT_NE(errorOf([&] { fso_.MoveFile(at("a/song.mp3"), m.to); }), 0);
      ClearSaveFault();
      EXPECT_EQ(bytesOf("a/song.mp3"), "the music");
    }
    // With no failure the file moves.
    QFile::remove(m.to);
    fso_.MoveFile(at("a/song.mp3"), m.to);
    EXPECT_FALSE(QFileInfo::exists(at("a/song.mp3")));
    QFile f(m.to);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the music");
  }
}

}  // namespace
}  // namespace tarvo
