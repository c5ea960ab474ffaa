// The MP3 writer: creating and emptying the file, the buffer rules, and failed writes.

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "WavBytes.h"
#include "intake/cMp3Writer.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using test::TempDir;

// A file that cannot be opened gives "<missing>", so a comparison with "" passes only for a file
// that is there and empty.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(Mp3Writer, WritesBlocksFromTheStartOfTheBuffer) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("out.mp3"));
  cMp3Writer w;
  EXPECT_EQ(w.BufferSize(), 8192);
  w.setFileName(path);
  ASSERT_EQ(w.cMp3Error(), 0);
  ASSERT_NE(w.BufferPointer(), nullptr);
  std::memcpy(w.BufferPointer(), "abcdef", 6);
  // A write takes the given count from the start of the buffer, not from where the last one ended.
  // "abc" goes out and "def" never does; the next copy covers "abc", and two of its bytes go out
  // as "XY".
  EXPECT_EQ(w.WriteBufferToFile(3), 3);
  std::memcpy(w.BufferPointer(), "XYZ", 3);
  EXPECT_EQ(w.WriteBufferToFile(2), 2);
  // Zero bytes is no error, yet failures return 0 as well; only cMp3Error tells the two apart.
  EXPECT_EQ(w.WriteBufferToFile(0), 0);
  w.CloseMp3File();
  EXPECT_EQ(contents(path), "abcXY");
  EXPECT_EQ(w.cMp3Error(), 0);
}

TEST(Mp3Writer, AnExistingFileIsEmptiedAtOnce) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("old.mp3"));
  ASSERT_TRUE(test::writeBytes(path, "previous contents"));
  cMp3Writer w;
  w.setFileName(path);
  // The file is read while the writer is still open and has written nothing, so setFileName itself
  // did the emptying.
  EXPECT_EQ(contents(path), "");
}

TEST(Mp3Writer, AFolderThatDoesNotExist) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("no/such/folder/out.mp3"));
  cMp3Writer w;
  w.setFileName(path);
  EXPECT_EQ(w.cMp3Error(), 2);
  EXPECT_EQ(w.cMp3ErrorMsg(), "Unable to open file for writing");
  // The name is kept although the open failed. The write that follows replaces error 2 with error
  // 4.
  EXPECT_EQ(w.FileName(), path);
  EXPECT_EQ(w.WriteBufferToFile(1), 0);
  EXPECT_EQ(w.cMp3Error(), 4);
  EXPECT_EQ(w.cMp3ErrorMsg(), "File not open for writing");
}

TEST(Mp3Writer, MoreThanTheBufferHoldsWritesNothing) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("out.mp3"));
  cMp3Writer w;
  w.setFileName(path);
  // One byte over the 8192 the buffer holds. The request is refused whole rather than cut to fit,
  // so the file stays empty.
  EXPECT_EQ(w.WriteBufferToFile(8193), 0);
  EXPECT_EQ(w.cMp3Error(), 3);
  EXPECT_EQ(w.cMp3ErrorMsg(), "Cannot write more data than is available in the buffer");
  w.CloseMp3File();
  EXPECT_EQ(contents(path), "");
}

TEST(Mp3Writer, ANewBufferSizeKeepsTheFileOpen) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("out.mp3"));
  cMp3Writer w;
  w.setFileName(path);
  w.setBufferSize(16);
  EXPECT_EQ(w.BufferSize(), 16);
  std::memset(w.BufferPointer(), 'q', 16);
  // Exactly the new size still goes through; 17 is one too many and adds nothing to the file.
  EXPECT_EQ(w.WriteBufferToFile(16), 16);
  EXPECT_EQ(w.WriteBufferToFile(17), 0);
  EXPECT_EQ(w.cMp3Error(), 3);
  w.CloseMp3File();
  EXPECT_EQ(contents(path), QByteArray(16, 'q'));

  // A size that cannot be allocated leaves no buffer and a size of 0.
  w.setBufferSize(-1);
  EXPECT_EQ(w.cMp3Error(), 1);
  EXPECT_EQ(w.cMp3ErrorMsg(), "Unable to allocate output buffer for writing");
  EXPECT_EQ(w.BufferSize(), 0);
  EXPECT_EQ(w.BufferPointer(), nullptr);
}

TEST(Mp3Writer, AFullDiskIsError5) {
  // Every write to /dev/full fails with "no space left on device".
  cMp3Writer w;
  w.setFileName(QStringLiteral("/dev/full"));
  // Opening the device succeeds, so the failure has to come out of the write itself and not wait
  // for the close.
  ASSERT_EQ(w.cMp3Error(), 0);
  std::memset(w.BufferPointer(), 1, 100);
  EXPECT_EQ(w.WriteBufferToFile(100), 0);
  EXPECT_EQ(w.cMp3Error(), 5);
  EXPECT_EQ(w.cMp3ErrorMsg(), "Failed to write buffer to file");
}

}  // namespace
}  // namespace tarvo
