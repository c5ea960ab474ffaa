#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <random>

#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/KnownFolders.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

QString at(const test::TempDir& dir, const char* name) {
  return QString::fromStdString(dir.file(name));
}

const ShellLinkInfo kCases[] = {
    {"/home/dj/Music/track one.mp3", "", "", ""},
    {QString::fromUtf8("/home/dj/M\xC3\xBAsica/caf\xC3\xA9 \xE2\x80\x99n \xE4\xB8\xAD.mp3"),
     QString::fromUtf8("-play \"/home/dj/a b.mp3\", -deck 2, \xC3\xA9"), "/home/dj/work dir",
     QString::fromUtf8("Jingle \xE2\x82\xAC")},
    {"C:\\Music\\a.mp3", "a,b , c", "C:\\Music", "From Windows"},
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

// Cut and garbled copies never crash (the sanitizers watch every read); a copy cut before the
// last string is always refused.
TEST(ShellLinkTest, DamagedLinksAreRefusedSafely) {
  const QByteArray samples[] = {BuildShellLink(kCases[1]), relativeOnlyLink(), ansiLinkInfoLink()};
  const qsizetype trailer[] = {4, 4, 12 + 4};  // bytes after the last string
  std::mt19937 random(20070101);
  for (int s = 0; s < 3; ++s) {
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
