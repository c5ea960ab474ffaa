#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <random>

#include "platform/fso/TextFile.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

QString at(const test::TempDir& dir, const char* name) {
  return QString::fromStdString(dir.file(name));
}

const ShellLinkInfo kCases[] = {
    {"/home/dj/Music/track one.mp3", "", "", "", ""},
    {QString::fromUtf8("/home/dj/M\xC3\xBAsica/caf\xC3\xA9 \xE2\x80\x99n \xE4\xB8\xAD.mp3"),
     QString::fromUtf8("-play \"/home/dj/a b.mp3\", -deck 2, \xC3\xA9"), "/home/dj/work dir",
     QString::fromUtf8("Jingle \xE2\x82\xAC"), ""},
    {"C:\\Music\\a.mp3", "a,b , c", "C:\\Music", "From Windows", "..\\Music\\a.mp3"},
};

TEST(ShellLinkTest, WrittenLinksReadBack) {
  test::TempDir dir;
  for (const auto& info : kCases) {
    WriteShellLink(at(dir, "t.lnk"), info);
    auto back = ReadShellLink(at(dir, "T.LNK"));  // looked up case-insensitively
    ASSERT_TRUE(back.has_value()) << info.targetPath.toStdString();
    EXPECT_EQ(back->targetPath, info.targetPath);
    EXPECT_EQ(back->arguments, info.arguments);
    EXPECT_EQ(back->workingDirectory, info.workingDirectory);
    EXPECT_EQ(back->description, info.description);
    EXPECT_EQ(back->relativePath, info.relativePath);
  }
  EXPECT_FALSE(ReadShellLink(at(dir, "missing.lnk")).has_value());
  QFile junk(at(dir, "junk.lnk"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a shortcut at all");
  junk.close();
  EXPECT_FALSE(ReadShellLink(at(dir, "junk.lnk")).has_value());
  try {
    WriteShellLink(at(dir, "no/folder.lnk"), kCases[0]);
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrPathNotFound);
  }
}

// The header tells the target's kind, times and size as the file information of Qt gives them:
// whole milliseconds (also before 1970), the creation time or else the last write, a link
// followed, the target found letter case aside, nothing for a missing target.
TEST(ShellLinkTest, TheHeaderCarriesTheTargetsTimesAndSize) {
  test::TempDir dir;
  QFile file(at(dir, "Song.mp3"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1234, 'x'));
  file.close();
  QDir().mkpath(at(dir, "folder"));
  ASSERT_EQ(::symlink("Song.mp3", QFile::encodeName(at(dir, "link.mp3")).constData()), 0);

  const auto fileTimeOf = [](const QDateTime& when) -> uint64_t {
    if (!when.isValid()) return 0;
    const qint64 shifted = when.toMSecsSinceEpoch() + 11644473600000LL;
    return shifted > 0 ? uint64_t(shifted) * 10000ULL : 0;
  };
  const auto u32 = [](const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(b[at + k]);
    return v;
  };
  const auto u64 = [&](const QByteArray& b, int at) {
    return uint64_t(u32(b, at)) | uint64_t(u32(b, at + 4)) << 32;
  };
  struct Case {
    const char* target;      // as the shortcut names it
    const char* real;        // the file whose facts the header carries; nullptr: none
    timespec access, write;  // set on `real` first
  };
  const Case cases[] = {
      {"Song.mp3", "Song.mp3", {1234567890, 987654321}, {1600000000, 999999}},
      {"SONG.MP3", "Song.mp3", {-86399, 500000000}, {-1, 1000000}},
      {"link.mp3", "Song.mp3", {1, 0}, {0, 0}},
      {"folder", "folder", {1700000000, 123456789}, {1700000001, 0}},
      {"missing.mp3", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.real) {
      const timespec times[2] = {c.access, c.write};
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at(dir, c.real)).constData(), times, 0), 0);
    }
    const QByteArray bytes = BuildShellLink({at(dir, c.target), {}, {}, {}, {}});
    ASSERT_GE(bytes.size(), 0x4C);
    if (!c.real) {
      EXPECT_EQ(u32(bytes, 0x18), 0x20u);
      for (const int field : {0x1C, 0x24, 0x2C}) EXPECT_EQ(u64(bytes, field), 0u);
      EXPECT_EQ(u32(bytes, 0x34), 0u);
      continue;
    }
    const QFileInfo real(at(dir, c.real));
    EXPECT_EQ(u32(bytes, 0x18), real.isDir() ? 0x10u : 0x20u);
    EXPECT_EQ(u64(bytes, 0x1C),
              fileTimeOf(real.birthTime().isValid() ? real.birthTime() : real.lastModified()));
    EXPECT_EQ(u64(bytes, 0x24), fileTimeOf(real.lastRead()));
    EXPECT_EQ(u64(bytes, 0x2C), fileTimeOf(real.lastModified()));
    EXPECT_EQ(u32(bytes, 0x34), real.isFile() ? uint32_t(real.size()) : 0u);
  }
}

// The outside reader of the format agrees with what we wrote.
TEST(ShellLinkTest, LnkinfoReadsOurLinks) {
  const QString tool = QStandardPaths::findExecutable("lnkinfo");
  if (tool.isEmpty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  test::TempDir dir;
  for (const auto& info : kCases) {
    WriteShellLink(at(dir, "t.lnk"), info);
    QProcess p;
    p.start(tool, {at(dir, "t.lnk")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString path, arguments;
    bool sawArguments = false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
      const qsizetype colon = line.indexOf(QLatin1String(": "));
      if (colon < 0) continue;
      const QString key = line.left(colon).trimmed();
      const QString value = line.mid(colon + 2);
      if (key == QLatin1String("Local path")) path = value;
      if (key == QLatin1String("Command line arguments")) {
        arguments = value;
        sawArguments = true;
      }
    }
    EXPECT_EQ(path, info.targetPath);
    EXPECT_EQ(sawArguments, !info.arguments.isEmpty());
    EXPECT_EQ(arguments, info.arguments);
  }
}

// ---- links as Windows writes them ------------------------------------------------------------

void put16(QByteArray& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
void put32(QByteArray& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
QByteArray header(uint32_t flags) {
  QByteArray b;
  put32(b, 0x4C);
  b += QByteArray::fromHex("0114020000000000C000000000000046");
  put32(b, flags);
  b += QByteArray(76 - b.size(), '\0');
  return b;
}
void counted(QByteArray& b, const QString& s, bool unicode) {
  put16(b, s.size());
  if (unicode) {
    for (QChar c : s) put16(b, c.unicode());
  } else {
    b += EncodeWindows1252(s);
  }
}

// An ID list, then only a relative path and arguments, in Unicode.
QByteArray relativeOnlyLink() {
  QByteArray b = header(0x1 | 0x8 | 0x20 | 0x80);
  put16(b, 20);                 // IDListSize
  put16(b, 18);                 // one item of 18 bytes
  b += QByteArray(16, '\x1F');  // its data
  put16(b, 0);                  // TerminalID
  counted(b, "..\\Music\\a.mp3", true);
  counted(b, "/deck 1", true);
  put32(b, 0);
  return b;
}

// An ID list and an ANSI LinkInfo (header size 0x1C) with base path and common path suffix, ANSI
// strings, an icon location and an extra-data block.
QByteArray ansiLinkInfoLink() {
  QByteArray b = header(0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40);
  put16(b, 4);
  b += QByteArray("\x02\x00\x00\x00", 4);  // an ID list of one empty item
  QByteArray volume;
  put32(volume, 0x14);
  put32(volume, 3);
  put32(volume, 0x1234);
  put32(volume, 0x10);
  volume += QByteArray("DJ\0\0", 4);
  const QByteArray base = QByteArray("C:\\M\xFAsica\\") + '\0';
  const QByteArray suffix = QByteArray("caf\xE9 \x92.mp3") + '\0';
  QByteArray li;
  const uint32_t volOff = 0x1C, baseOff = volOff + volume.size(), sufOff = baseOff + base.size();
  put32(li, sufOff + suffix.size());
  put32(li, 0x1C);
  put32(li, 1);
  put32(li, volOff);
  put32(li, baseOff);
  put32(li, 0);
  put32(li, sufOff);
  li += volume + base + suffix;
  b += li;
  counted(b, "desc", false);
  counted(b, QString::fromLatin1("C:\\M\xFAsica"), false);
  counted(b, "a, b", false);
  counted(b, "C:\\icon.ico", false);
  put32(b, 12);  // an extra-data block we do not read
  put32(b, 0xA0000001);
  put32(b, 0);
  put32(b, 0);
  return b;
}

TEST(ShellLinkTest, ReadsWindowsStyleLinks) {
  auto rel = ParseShellLink(relativeOnlyLink());
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(rel->targetPath, "..\\Music\\a.mp3");
  EXPECT_EQ(rel->arguments, "/deck 1");

  auto ansi = ParseShellLink(ansiLinkInfoLink());
  ASSERT_TRUE(ansi.has_value());
  EXPECT_EQ(ansi->targetPath, QString::fromUtf8("C:\\M\xC3\xBAsica\\caf\xC3\xA9 \xE2\x80\x99.mp3"));
  EXPECT_EQ(ansi->description, "desc");
  EXPECT_EQ(ansi->workingDirectory, QString::fromUtf8("C:\\M\xC3\xBAsica"));
  EXPECT_EQ(ansi->arguments, "a, b");
}

// ---- code pages and item lists --------------------------------------------------------------

// Windows-1251 for the letters these tests use (ASCII, А..я, Ё, ё).
QByteArray windows1251(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80)
      out += char(u);
    else if (u >= 0x410 && u <= 0x44F)
      out += char(0xC0 + (u - 0x410));
    else if (u == 0x401)
      out += char(0xA8);
    else if (u == 0x451)
      out += char(0xB8);
    else
      out += '?';
  }
  return out;
}

const QString kWestern = QString::fromUtf8("C:\\M\xC3\xBAsica\\Caf\xC3\xA9 \xC3\x91o\xC3\xB1o.mp3");
const QString kCyrillic = QString::fromUtf8(
    "C:"
    "\\\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0\\\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F "
    "\xD1\x91.mp3");
const QString kCjk = QString::fromUtf8("C:\\M\xC3\xBAsica\\\xE6\x97\xA5\xE6\x9C\xAC.mp3");

struct LayoutCase {
  const char* what;
  QString target;
  ShellLinkLayout layout;
  const char* codePage;  // for lnkinfo; nullptr: lnkinfo cannot decode the code-page path
};

// Links as Windows machines write them: the code-page path alone or with the item list, on a
// Western, a Russian and a UTF-8 machine, and links with the item list alone.
const LayoutCase kLayouts[] = {
    {"western, code page only", kWestern, {false, true, false, {}}, "windows-1252"},
    {"western with items", kWestern, {true, true, false, {}}, "windows-1252"},
    {"cyrillic with items", kCyrillic, {true, true, false, windows1251(kCyrillic)}, "windows-1251"},
    {"utf-8 machine", kCjk, {false, true, false, kCjk.toUtf8()}, nullptr},
    {"utf-8 machine with items", kCjk, {true, true, false, kCjk.toUtf8()}, nullptr},
    {"items only, cyrillic", kCyrillic, {true, false, false, {}}, nullptr},
    {"items only, one folder deep", "C:\\a.mp3", {true, false, false, {}}, nullptr},
    {"items and unicode path", kCjk, {true, true, true, {}}, "windows-1252"},
};

// The value lnkinfo prints for a key ("" when it prints none).
QString lnkinfoValue(const QString& output, const QString& wanted) {
  for (const QString& line : output.split(u'\n')) {
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon >= 0 && line.left(colon).trimmed() == wanted) return line.mid(colon + 2);
  }
  return QString();
}

TEST(ShellLinkTest, TargetOfEveryWindowsLayout) {
  const QString tool = QStandardPaths::findExecutable("lnkinfo");
  test::TempDir dir;
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = BuildShellLink({c.target, "/deck 2", "", "", ""}, c.layout);
    auto back = ParseShellLink(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->targetPath, c.target);
    EXPECT_EQ(back->arguments, "/deck 2");
    if (tool.isEmpty()) continue;
    // The outside reader takes the file as a shortcut and finds the same path where it can
    // decode it.
    QFile file(at(dir, "w.lnk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QProcess p;
    QStringList args;
    if (c.codePage) args << "-c" << c.codePage;
    p.start(tool, args << at(dir, "w.lnk"));
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (c.layout.linkInfo && c.codePage) {
      EXPECT_EQ(lnkinfoValue(out, "Local path"), c.target) << out.toStdString();
    }
    if (c.layout.itemList) {
      // It reads the drive and the long name of every folder and file item.
      QStringList spelled{lnkinfoValue(out, "Volume name").chopped(1)};
      for (const QString& line : out.split(u'\n'))
        if (line.trimmed().startsWith(QLatin1String("Long name")))
          spelled << line.mid(line.indexOf(QLatin1String(": ")) + 2);
      EXPECT_EQ(spelled.join(u'\\'), c.target) << out.toStdString();
    }
    EXPECT_EQ(lnkinfoValue(out, "Command line arguments"), "/deck 2");
  }
}

// Bytes of a machine's code page that no item list explains: UTF-8 when they are valid UTF-8,
// else Windows-1252.
TEST(ShellLinkTest, CodePagePathWithoutItems) {
  const ShellLinkLayout ansi{false, true, false, {}};
  struct Case {
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"C:\\Music\\plain.mp3", "C:\\Music\\plain.mp3"},
      {kCjk.toUtf8(), kCjk},
      {EncodeWindows1252(kWestern), kWestern},
      {"C:\\\xE4\xF6\xFC\\\x80.mp3",
       QString::fromUtf8("C:\\\xC3\xA4\xC3\xB6\xC3\xBC\\\xE2\x82\xAC.mp3")},
  };
  for (const Case& c : cases) {
    ShellLinkLayout layout = ansi;
    layout.codePagePath = c.bytes;
    auto back = ParseShellLink(BuildShellLink({"ignored", "", "", "", ""}, layout));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->targetPath, c.expected);
  }
  // An ASCII code-page path is taken as it stands even beside an item list naming another path.
  ShellLinkLayout items{true, true, false, "C:\\OLD\\TRACK~1.MP3"};
  auto back = ParseShellLink(BuildShellLink({kWestern, "", "", "", ""}, items));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->targetPath, "C:\\OLD\\TRACK~1.MP3");
}

// A link with only a relative path names the file from the shortcut's own folder.
TEST(ShellLinkTest, RelativePathStartsAtTheShortcutsFolder) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(at(dir, "Music")));
  ASSERT_TRUE(QDir().mkpath(at(dir, "Playlists/Rock")));
  QFile music(at(dir, "Music/Song.mp3"));
  ASSERT_TRUE(music.open(QIODevice::WriteOnly));
  music.close();
  ShellLinkInfo info{"", "", "", "", "..\\..\\MUSIC\\song.mp3"};
  QFile link(at(dir, "Playlists/Rock/s.lnk"));
  ASSERT_TRUE(link.open(QIODevice::WriteOnly));
  link.write(BuildShellLink(info, {false, false, false, {}}));
  link.close();
  auto back = ReadShellLink(at(dir, "Playlists/Rock/s.lnk"));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->targetPath, at(dir, "Music/Song.mp3"));
  EXPECT_EQ(back->relativePath, "..\\..\\MUSIC\\song.mp3");
  // With a full path beside it, the full path is the target.
  info.targetPath = "C:\\Music\\song.mp3";
  WriteShellLink(at(dir, "Playlists/Rock/s.lnk"), info);
  EXPECT_EQ(ReadShellLink(at(dir, "Playlists/Rock/s.lnk"))->targetPath, "C:\\Music\\song.mp3");
}

// Cut and garbled copies never crash (the sanitizers watch every read); a copy cut before the
// last string is always refused.
TEST(ShellLinkTest, DamagedLinksAreRefusedSafely) {
  const QByteArray samples[] = {
      BuildShellLink(kCases[1]), relativeOnlyLink(), ansiLinkInfoLink(),
      BuildShellLink({kCyrillic, "-a", "", "", ""}, {true, true, false, windows1251(kCyrillic)})};
  const qsizetype trailer[] = {4, 4, 12 + 4, 4};  // bytes after the last string
  std::mt19937 random(20070101);
  for (int s = 0; s < 4; ++s) {
    const QByteArray& full = samples[s];
    ASSERT_TRUE(ParseShellLink(full).has_value());
    for (qsizetype len = 0; len < full.size() - trailer[s]; ++len)
      EXPECT_FALSE(ParseShellLink(full.left(len)).has_value()) << "sample " << s << " cut " << len;
    for (int round = 0; round < 3000; ++round) {
      QByteArray copy = full;
      const int flips = 1 + int(random() % 8);
      for (int k = 0; k < flips; ++k) {
        // Mostly the size and offset fields near the start, sometimes anywhere.
        const qsizetype limit =
            (random() % 2) ? std::min<qsizetype>(copy.size(), 140) : copy.size();
        copy[qsizetype(random() % limit)] = char(random() & 0xFF);
      }
      if (random() % 4 == 0) copy.truncate(qsizetype(random() % copy.size()));
      auto result = ParseShellLink(copy);
      if (result) {
        EXPECT_LE(result->targetPath.size() + result->arguments.size(), copy.size());
      }
    }
  }
}

TEST(KnownFoldersTest, DocumentsFolderIsCreated) {
  test::TempDir dir;
  const QString docs = at(dir, "My Docs");
  qputenv("XDG_DOCUMENTS_DIR", docs.toUtf8());
  EXPECT_EQ(MyDocumentsFolder(), docs);
  EXPECT_TRUE(QFileInfo(docs).isDir());
  qunsetenv("XDG_DOCUMENTS_DIR");
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", dir.path().c_str());
  qputenv("XDG_CONFIG_HOME", dir.file("config").c_str());
  const QString fallback = MyDocumentsFolder();
  qputenv("HOME", home);
  qputenv("XDG_CONFIG_HOME", config);
  EXPECT_EQ(fallback, at(dir, "Documents"));
  EXPECT_TRUE(QFileInfo(fallback).isDir());
}

}  // namespace
}  // namespace tarvo
