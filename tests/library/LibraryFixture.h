#pragma once

// A library on disk for the loader and upgrade tests: the eight data folders in a temporary folder,
// gPaths pointing at them, message boxes answered by a script and the program's end observed
// instead of happening.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/EndProgram.h"
#include "app/StartupForms.h"
#include "app/globals.h"
#include "library/FrmMap.h"
#include "library/LengthMeter.h"
#include "library/LibraryJournal.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo::test {

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QString::fromStdString(dir_.path());
    const char* endings[] = {"_Playlists",  "_Jingles", "_Music files", "_Extra",
                             "_Categories", "_Artists", "_Albums",      "_Utility"};
    for (int k = 1; k <= 8; ++k) {
      gPaths[k] = root_ + QStringLiteral("/Tarvo2007") + QLatin1String(endings[k - 1]);
      ASSERT_TRUE(QDir().mkpath(gPaths[k]));
    }
    gLibraryJournalFolder = root_ + QStringLiteral("/Journal");
    clearLibraryTables();
    gUtilityFileCount = 0;
    gLibraryChanged = true;
    gRefillEditorLists = false;
    gRefillCategoryList = false;
    gStopRequested = true;
    gLengthMeasurement = nullptr;
    gLibraryLoaderHooks = {};
    gLibraryLoaderHooks.handBackToConsole = [this] { ++handBacks_; };
    setEndProgramHandler([this](int code) { endCodes_.push_back(code); });
    gShowSplashHook = [this] { ++splashes_; };
  }

  void TearDown() override {
    written();  // nothing handed to the writer is left for a folder that goes
    setEndProgramHandler(nullptr);
    gShowSplashHook = nullptr;
    gLibraryLoaderHooks = {};
    gLengthMeasurement = nullptr;
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    for (int k = 1; k <= 8; ++k) gPaths[k].clear();
    gLibraryJournalFolder.clear();
  }

  // Waits until every save handed to the writer of the queued saves is made (or failed), then
  // runs their reports.
  static void written() {
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }

  QString music(const QString& name) const { return gPaths[3] + u'/' + name; }
  QString info(const QString& trackName) const { return gPaths[4] + u'/' + trackName + ".tvf"; }

  static void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  static QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QStringList lines(const QString& path) { return ReadLines(path); }

  // A complete information file with the given tempo and length, CR LF ended.
  static QByteArray infoBytes(const QByteArray& bpm = "120", const QByteArray& seconds = "200.5",
                              const QByteArray& artists = "~ALL ARTISTS,Someone") {
    return "~ALL CATEGORIES,Pop\r\n" + artists + "\r\n~ALL ALBUMS,Hits\r\n1999-Mar\r\n" + bpm +
           "\r\n4\r\n1,3,2\r\n5\r\n30\r\n0\r\n1\r\n-3.2,1.5\r\n" + seconds + "\r\nA comment\r\n";
  }
  // The first `count` lines of a complete file: a damaged file when count < 13.
  static QByteArray truncatedInfo(int count) {
    const QList<QByteArray> all = infoBytes().split('\n');
    QByteArray out;
    for (int k = 0; k < count; ++k) out += all[k] + '\n';
    return out;
  }

  // Leaves a rename of track `from` to `to` as a kill leaves it after its first step: the music
  // file renamed, the information file not yet, and the change's journal on the disk. The load
  // that settles it takes it back.
  void leaveRenameCutShort(const QString& from, const QString& to) {
    const JournalPlan plan{kTrackRenameChange,
                           {},
                           {JournalStep::rename(music(from + ".mp3"), music(to + ".mp3")),
                            JournalStep::rename(info(from), info(to))},
                           1};
    ChangeJournal journal(gLibraryJournalFolder, plan);
    ASSERT_TRUE(QFile::rename(music(from + ".mp3"), music(to + ".mp3")));
  }
  QStringList journals() const { return QDir(gLibraryJournalFolder).entryList(QDir::Files); }

  // Runs a whole load as the console's activation does and returns the window when it is still
  // open (nullptr once it has unloaded).
  FrmMap* runLoad() {
    FrmMap& f = form<FrmMap>();
    f.LoadLibrary();
    return isLoaded<FrmMap>() ? &form<FrmMap>() : nullptr;
  }

  TempDir dir_;
  QString root_;
  ScriptedDialogs dialogs_;
  int handBacks_ = 0;
  int splashes_ = 0;
  std::vector<int> endCodes_;
};

}  // namespace tarvo::test
