// What stands in a track file's place, as the console's look-up finds it without waiting: a music
// file, a file missing in its folder, a folder gone, something that is no regular file (never
// opened, so no open waits for a writer), and a disk that answers a read with an input/output
// error (out of reach, not a bad file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <atomic>

#include "console/TrackFileReach.h"
#include "support/OtherWriters.h"
#include "support/TempDir.h"

namespace tarvo::test {
namespace {

TEST(TrackFileReachTest, WhatStandsInATracksPlace) {
  TempDir tmp;
  const QString folder = QString::fromStdString(tmp.path());
  const QString music = folder + "/artist - song.mp3", pipe = folder + "/artist - pipe.mp3";
  {
    QFile f(music);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  struct Case {
    const char* what;
    QString path;
    FileReach state;
    const char* part;
  };
  const Case cases[] = {
      {"a file", music, FileReach::Readable, ""},
      {"its name in another case", folder + "/ARTIST - SONG.MP3", FileReach::Readable, ""},
      {"a file missing in its folder", folder + "/gone.mp3", FileReach::Missing, "is not there"},
      {"its folder gone", folder + "/gone/artist - song.mp3", FileReach::OutOfReach,
       "cannot be reached"},
      {"a FIFO", pipe, FileReach::Unreadable, "is no music file (a pipe stands in its place)"},
      {"a device", "/dev/null", FileReach::Unreadable,
       "is no music file (a device stands in its place)"},
      // A regular file whose first read fails with EIO, as a disk that has gone answers.
      {"an input/output error", "/proc/self/mem", FileReach::OutOfReach,
       "cannot be reached (Input/output error)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::atomic<int> opened{0};
    TrackFileReach reach;
    if (k.path == pipe) {
      ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
      // A reader's open of the FIFO that waits for a writer gets one, and the case fails.
      PipeFeeder writer(pipe, QByteArray(), [&] { ++opened; });
      reach = trackFileReach(k.path);
    } else {
      reach = trackFileReach(k.path);
    }
    EXPECT_EQ(opened, 0) << "the FIFO was opened";
    EXPECT_EQ(int(reach.state), int(k.state)) << reach.part.toStdString();
    EXPECT_TRUE(reach.part.contains(QString::fromLatin1(k.part))) << reach.part.toStdString();
  }
}

}  // namespace
}  // namespace tarvo::test
