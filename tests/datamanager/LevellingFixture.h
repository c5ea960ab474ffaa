#pragma once

// The loudness levelling's test bench: a stand-in for the library manager (a plain window holding
// a ListView with the library manager's track-list columns, a progress strip and the levelling's
// own controls), a small library of tracks with their information files, and a fake gain tool: a
// shell script that logs its arguments and answers from canned files per mode and file name.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "DataManagerHome.h"
#include "FakeGainTool.h"
#include "LevellingStandInHost.h"
#include "app/cProgressBar.h"
#include "datamanager/LevellingControls.h"
#include "datamanager/LevellingHost.h"
#include "datamanager/LoudnessLevelling.h"
#include "datamanager/Mp3GainTool.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "support/SettingsWritten.h"

namespace tarvo::test {

// A library of tracks for the levelling: a music file and an information file per track, and the
// track table filled for them.
class LevellingTest : public DataManagerHome {
 protected:
  void SetUp() override {
    DataManagerHome::SetUp();
    host = std::make_unique<StandInHost>();
    levelling = std::make_unique<LoudnessLevelling>(*host, *host->controls);
  }
  void TearDown() override {
    levelling.reset();
    host.reset();
    DataManagerHome::TearDown();
  }

  // Adds track `name` (file "<name>.<ext>") with its information file and its row; returns the id.
  int addTrack(const QString& name, const QString& ext = QStringLiteral("mp3"),
               const QString& vol = QStringLiteral("?"),
               const QString& change = QStringLiteral("?")) {
    const QString path = gPaths[3] + QLatin1Char('/') + name + QLatin1Char('.') + ext;
    writeBytes(path, QByteArray(64, 'x'));
    TrackInfoFile info = TrackInfoFile::makeNew(name, 180.0, TrackInfoDefaults{});
    info.comments = {QStringLiteral("Comment: with a colon")};
    info.gain = vol == QLatin1String("?") ? QStringLiteral("?") : vol + QLatin1Char(',') + change;
    info.write(trackInfoFileName(gPaths[4], name));
    const int id = trackCount() + 1;
    growTrackTable(id);
    gTrackName[size_t(id)] = name;
    gTrackPath[size_t(id)] = path;
    gTrackGain[size_t(id)] = info.gain;
    host->addRow(path, id, vol, change);
    return id;
  }
  QString pathOf(int id) const { return gTrackPath[size_t(id)]; }
  QString fileOf(int id) const { return QFileInfo(pathOf(id)).fileName(); }
  ListItem& row(int id) const { return *host->list->ListItems().Item(id); }
  QStringList infoLines(int id) const {
    return ReadLines(trackInfoFileName(gPaths[4], gTrackName[size_t(id)]));
  }
  // "Vol" and "+/-" of the track's row.
  QString cells(int id) const {
    return row(id).SubItems(2) + QLatin1Char(',') + row(id).SubItems(3);
  }

  // A stored target, loaded as the library manager's load does (no question above 89).
  void useTarget(const QString& whole, const QString& tenth) {
    SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainInt"), whole);
    SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainDec"), tenth);
    // On the disk before the levelling's own flushes are counted.
    settingsWritten();
    levelling->LoadTarget();
  }

  std::unique_ptr<StandInHost> host;
  std::unique_ptr<LoudnessLevelling> levelling;
};

}  // namespace tarvo::test
