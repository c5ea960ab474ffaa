#pragma once

// A small library on disk for the playlist tests: the playlists, music and track information
// folders in a temporary folder, music files for the tracks of the track table, and helpers that
// write entry shortcuts and read them back with the outside reader lnkinfo.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "app/globals.h"
#include "library/LibraryJournal.h"
#include "library/TrackTable.h"
#include "platform/fso/QueuedSave.h"
#include "platform/shell/ShellLink.h"
#include "support/TempDir.h"

namespace tarvo::test {

class PlaylistFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = QString::fromStdString(dir.path());
    for (const char* sub : {"playlists", "music", "info"}) QDir(root).mkpath(sub);
    savedPaths = gPaths;
    gPaths[1] = root + "/playlists";
    gPaths[3] = root + "/music";
    gPaths[4] = root + "/info";
    gLibraryJournalFolder = root + "/journal";
    clearTrackTable();
  }
  void TearDown() override {
    written();  // nothing handed to the writer is left for a folder that goes
    gPaths = savedPaths;
    gLibraryJournalFolder.clear();
    clearTrackTable();
  }

  // Waits until every save handed to the writer of the queued saves is made (or failed), then
  // runs their reports.
  static void written() {
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }

  // Adds a track of the table with its music file; returns its id.
  int addTrack(const QString& name, double seconds = 200, const QString& categories = {}) {
    const int id = trackCount() + 1;
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = gPaths[3] + "/" + name + ".mp3";
    gTrackCategories[id] =
        categories.isEmpty() ? QStringLiteral("~ALL CATEGORIES,House") : categories;
    gTrackArtists[id] = "~ALL ARTISTS";
    gTrackAlbums[id] = "~ALL ALBUMS";
    gTrackDate[id] = "2005-Dec";
    gTrackBpm[id] = "128";
    gTrackHiPos[id] = "3";
    gTrackDuration[id] = seconds;
    touch(gTrackPath[id]);
    return id;
  }

  static void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }

  // A playlist folder under a category, created.
  QString playlistFolder(const QString& category, const QString& name) {
    const QString path = gPaths[1] + "/" + category + "/" + name;
    QDir().mkpath(path);
    return path;
  }

  static void writeLink(const QString& path, const QString& target, const QString& arguments,
                        const ShellLinkLayout& layout = {}) {
    touch(path, BuildShellLink({target, arguments, {}, {}, {}}, layout));
  }

  // lnkinfo's report of a shortcut: its local path (or network path) and its arguments. The tool
  // is installed by scripts/setup; a missing tool fails the test.
  struct LnkInfo {
    QString target;
    QString arguments;
  };
  static LnkInfo lnkinfo(const QString& path) {
    const QString tool = QStandardPaths::findExecutable("lnkinfo");
    EXPECT_FALSE(tool.isEmpty()) << "lnkinfo (liblnk-utils, scripts/setup) is not installed";
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {path});
    EXPECT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    LnkInfo info;
    for (const QString& line : out.split(u'\n')) {
      const qsizetype colon = line.indexOf(QLatin1String(": "));
      if (colon < 0) continue;
      const QString key = line.left(colon).trimmed();
      if (key == "Local path" || key == "Network path") info.target = line.mid(colon + 2);
      if (key == "Command line arguments") info.arguments = line.mid(colon + 2);
    }
    return info;
  }

  TempDir dir;
  QString root;
  std::array<QString, 10> savedPaths;
};

}  // namespace tarvo::test
