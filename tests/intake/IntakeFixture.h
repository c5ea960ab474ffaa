#pragma once

// A library on disk and music to bring into it, for the file import and transfer tests: the eight
// data folders in a temporary folder with gPaths pointing at them, tagged MP3 files made with
// libmp3lame and TagLib, message boxes answered by a script and a library manager that records
// what the intake windows hand it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "WavBytes.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "library/LengthMeter.h"
#include "library/LibraryManagerLink.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/fso/TextFile.h"
#include "support/FileViewManager.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace tarvo::test {

// A chain of nested folders whose full path grows past the system's path limit, so that the
// deepest one cannot be opened by its path (even by the superuser). Removed by removeChain.
inline void makeLongChain(const QString& base, int levels) {
  int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const QByteArray name(200, 'd');
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
    const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

inline void removeChain(int parent, const char* name, int depth) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    if (depth > 0) removeChain(fd, QByteArray(200, 'd').constData(), depth - 1);
    ::close(fd);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// What a test writes into an MP3 file's tags.
struct TagSpec {
  QString artist;
  QString album;
  unsigned year = 0;
  QString comment;
  QString genre;       // the ID3v2 genre text as stored ("(17)", "Rock", "My Own Genre")
  bool id3v1 = false;  // an ID3v1 tag instead of ID3v2
  int v1Genre = 255;
};

inline TagLib::String tagString(const QString& s) {
  return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

// Writes the tag into an existing MP3 file.
inline void writeTag(const QString& path, const TagSpec& t) {
  TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
  ASSERT_TRUE(file.isValid()) << path.toStdString();
  if (t.id3v1) {
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag(true);
    tag->setArtist(tagString(t.artist));
    tag->setAlbum(tagString(t.album));
    tag->setYear(t.year);
    tag->setComment(tagString(t.comment));
    tag->setGenreNumber(static_cast<unsigned>(t.v1Genre));
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers));
    return;
  }
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  tag->setArtist(tagString(t.artist));
  tag->setAlbum(tagString(t.album));
  tag->setYear(t.year);
  tag->setComment(tagString(t.comment));
  if (!t.genre.isEmpty()) {
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::UTF8);
    frame->setText(tagString(t.genre));
    tag->addFrame(frame);
  }
  ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers));
}

// A short MP3 (a tenth of a second) with an optional tag.
inline void makeMp3(const QString& path, const std::optional<TagSpec>& tag = std::nullopt,
                    int64_t frames = 4410) {
  QDir().mkpath(QFileInfo(path).path());
  writeToneMp3(path, frames, 2, 44100, 440.0);
  if (tag) writeTag(path, *tag);
}

// Tags as Windows tools wrote them, byte by byte: texts in Windows-1252 (quotes, dashes and the
// euro sign in 0x80..0x9F) where the formats promise Latin-1.
// An ID3v1 tag (128 bytes) with the given artist, album and comment bytes.
inline QByteArray rawId3v1(const QByteArray& artist, const QByteArray& album,
                           const QByteArray& comment) {
  auto field = [](const QByteArray& text, int size) {
    return text.left(size) + QByteArray(size - std::min<int>(size, text.size()), '\0');
  };
  return "TAG" + field("Title", 30) + field(artist, 30) + field(album, 30) + "1999" +
         field(comment, 30) + QByteArray(1, char(255));
}

// An ID3v2.3 tag with Latin-1 (encoding 0) artist, album and comment frames.
inline QByteArray rawId3v2Latin1(const QByteArray& artist, const QByteArray& album,
                                 const QByteArray& comment) {
  auto frame = [](const char* id, const QByteArray& body) {
    QByteArray f(id, 4);
    for (int shift : {24, 16, 8, 0}) f.append(char((body.size() >> shift) & 0xFF));
    return f + QByteArray(2, '\0') + body;
  };
  const QByteArray frames = frame("TPE1", '\0' + artist) + frame("TALB", '\0' + album) +
                            frame("COMM", QByteArray("\0eng\0", 5) + comment);
  QByteArray tag("ID3\x03\0\0", 6);
  for (int shift : {21, 14, 7, 0}) tag.append(char((frames.size() >> shift) & 0x7F));
  return tag + frames;
}

// Bytes that look like nothing in particular (a picture's, a damaged file's), the same for a seed.
inline QByteArray noiseBytes(int size, unsigned seed) {
  std::mt19937 rng(seed);
  QByteArray bytes(size, '\0');
  for (char& b : bytes) b = char(rng() & 0xFF);
  return bytes;
}

// A WAV file's bytes as a recording tool writes them: a tone whose last bit is noise (dither).
// Such sound data holds MPEG frame headers here and there by chance.
inline QByteArray ditheredWav(const QString& scratch, int64_t frames) {
  std::vector<int16_t> samples = sineTone(frames, 2, 44100, 660.0);
  std::mt19937 rng(1);
  for (int16_t& s : samples) s = int16_t(std::clamp(int(s) + int(rng() % 3) - 1, -32768, 32767));
  writeWav(scratch, samples, 2, 44100);
  QFile f(scratch);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ID3v2.3 tag holding a cover picture of `pictureBytes` bytes.
inline QByteArray id3v2WithPicture(int pictureBytes) {
  const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + noiseBytes(pictureBytes, 7);
  QByteArray frame("APIC");
  for (int shift : {24, 16, 8, 0}) frame.append(char((body.size() >> shift) & 0xFF));
  frame += QByteArray(2, '\0') + body;
  QByteArray tag("ID3\x03\0\0", 6);
  for (int shift : {21, 14, 7, 0}) tag.append(char((frame.size() >> shift) & 0x7F));
  return tag + frame;
}

// An ID3v2.4 tag with a footer, holding a cover picture of `pictureBytes` bytes, as taggers that
// add their tag at the end of a file write it.
inline QByteArray id3v24WithFooter(int pictureBytes) {
  auto syncsafe = [](int v) {
    QByteArray out;
    for (int shift : {21, 14, 7, 0}) out.append(char((v >> shift) & 0x7F));
    return out;
  };
  const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + noiseBytes(pictureBytes, 8);
  const QByteArray frame = "APIC" + syncsafe(int(body.size())) + QByteArray(2, '\0') + body;
  return QByteArray("ID3\x04\0\x10", 6) + syncsafe(int(frame.size())) + frame +
         QByteArray("3DI\x04\0\x10", 6) + syncsafe(int(frame.size()));
}

// An APEv2 tag (header, one binary item holding a cover picture of `pictureBytes` bytes, footer),
// as some players write at the end of an MP3.
inline QByteArray apeTagWithPicture(int pictureBytes) {
  auto le = [](quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    return out;
  };
  const QByteArray item = le(quint32(pictureBytes)) + le(2) +
                          QByteArray("Cover Art (Front)\0", 18) + noiseBytes(pictureBytes, 9);
  const quint32 size = quint32(item.size() + 32);  // the items and the footer
  auto edge = [&](quint32 flags) {
    return QByteArray("APETAGEX") + le(2000) + le(size) + le(1) + le(flags) + QByteArray(8, '\0');
  };
  return edge(0xA0000000u) + item + edge(0x80000000u);
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small file system of its own (a tmpfs of `kib` KiB) mounted on a folder for as long as the
// object lives, where the system lets the tests mount one; mounted() tells.
class SmallDisk {
 public:
  SmallDisk(const QString& folder, int kib) : folder_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  QByteArray folder_;
  bool mounted_ = false;
};

// The library manager as the intake windows see it: rows and count recorded.
class FakeManager : public FileViewManager {
 public:
  std::vector<ManagerFileRow> rows;
  int count = 0;
  int refreshes = 0;
  int enables = 0;
  QString viewFolder() const override { return gPaths[3]; }
  int selectedFileRow() const override { return 0; }
  std::optional<ManagerFileRow> fileRow(int index) const override {
    if (index < 1 || index > static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<size_t>(index - 1)];
  }
  void updateFileRow(int index, const ManagerFileRow& row) override {
    rows[static_cast<size_t>(index - 1)] = row;
  }
  void addFileRow(const ManagerFileRow& row) override { rows.push_back(row); }
  void removeFileRow(int index) override { rows.erase(rows.begin() + (index - 1)); }
  int fileRowCount() const override { return count; }
  void setFileRowCount(int c) override { count = c; }
  void refreshFileList() override { ++refreshes; }
  void enableAndFocus() override { ++enables; }
};

// The DJ at work while a message box waits for its answer: `meanwhile` runs with each message
// box's prompt, and then the driver that was installed before (the fixture's script) answers it.
class WhileBoxWaits final : public DialogDriver {
 public:
  explicit WhileBoxWaits(std::function<void(const QString& prompt)> meanwhile)
      : meanwhile_(std::move(meanwhile)), next_(&dialogDriver()) {
    setDialogDriver(this);
  }
  ~WhileBoxWaits() override { setDialogDriver(next_); }
  WhileBoxWaits(const WhileBoxWaits&) = delete;
  WhileBoxWaits& operator=(const WhileBoxWaits&) = delete;

  int msgBox(const MsgBoxRequest& request) override {
    meanwhile_(request.prompt);
    return next_->msgBox(request);
  }
  std::optional<QString> inputBox(const InputBoxRequest& request) override {
    return next_->inputBox(request);
  }
  FileDialogAnswer fileDialog(const FileDialogRequest& request) override {
    return next_->fileDialog(request);
  }
  std::optional<uint32_t> colorDialog(uint32_t initial) override {
    return next_->colorDialog(initial);
  }
  std::optional<FontChoice> fontDialog(const FontChoice& initial) override {
    return next_->fontDialog(initial);
  }
  PrintDialogAnswer printDialog(const PrintDialogRequest& request) override {
    return next_->printDialog(request);
  }
  PageSetupAnswer pageSetupDialog(const PageSetupRequest& request) override {
    return next_->pageSetupDialog(request);
  }

 private:
  std::function<void(const QString& prompt)> meanwhile_;
  DialogDriver* next_;
};

class IntakeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QString::fromStdString(dir_.path());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      savedEnv_.append(qEnvironmentVariable(name));
      QDir(root_).mkpath(QString::fromLatin1(name));
      qputenv(name, (root_ + u'/' + QString::fromLatin1(name)).toUtf8());
    }
    const char* endings[] = {"_Playlists",  "_Jingles", "_Music files", "_Extra",
                             "_Categories", "_Artists", "_Albums",      "_Utility"};
    gPaths = {};
    for (int k = 1; k <= 8; ++k) {
      gPaths[k] = root_ + QStringLiteral("/Tarvo2007") + QLatin1String(endings[k - 1]);
      ASSERT_TRUE(QDir().mkpath(gPaths[k]));
    }
    sources_ = root_ + QStringLiteral("/Sources");
    QDir().mkpath(sources_);
    clearLibraryTables();
    gUtilityFileCount = 0;
    gLibraryChanged = false;
    gDmanRefreshTracks = false;
    gLengthMeasurement = nullptr;
    gLibraryManagerLink = &manager_;
  }

  void TearDown() override {
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    gLibraryManagerLink = nullptr;
    gLengthMeasurement = nullptr;
    gEncodeSource = nullptr;
    gEncodeFolder.clear();
    clearLibraryTables();
    gUtilityFileCount = 0;
    gPaths = {};
    unregisterToolForms();  // each case registers the forms it opens
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    for (int i = 0; i < 3; ++i) qputenv(names[i], savedEnv_[i].toUtf8());
  }

  QString music(const QString& name) const { return gPaths[3] + u'/' + name; }
  QString info(const QString& trackName) const { return gPaths[4] + u'/' + trackName + ".tvf"; }
  QString staged(const QString& artist, const QString& name) const {
    return gPaths[8] + u'/' + artist + u'/' + name;
  }
  QString source(const QString& relative) const { return sources_ + u'/' + relative; }
  static QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  TempDir dir_;
  QString root_;
  QString sources_;
  QStringList savedEnv_;
  ScriptedDialogs dialogs_;
  FakeManager manager_;
};

}  // namespace tarvo::test
