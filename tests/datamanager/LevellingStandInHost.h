#pragma once

// A stand-in for the library manager as far as the loudness levelling touches it: a plain window
// holding a ListView with the library manager's track-list columns, a progress strip and the
// levelling's own controls. Used by the levelling tests and the levelling benchmark.

#include <QFileInfo>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/cProgressBar.h"
#include "datamanager/LevellingControls.h"
#include "datamanager/LevellingHost.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/vb/Vb.h"

namespace tarvo::test {

// The library manager's side as far as the levelling touches it.
class StandInHost : public LevellingHost {
 public:
  StandInHost() : window(std::make_unique<QWidget>()) {
    window->resize(900, 500);
    list = new ListView(window.get(), QStringLiteral("ListView1"));
    list->setGeometry(0, 100, 900, 300);
    list->setMultiSelect(true);
    const char* const headers[] = {"File Name",  "Mb's", "Vol", "+/-", "path", "BPM",
                                   "Year - Mth", "Hi",   "G",   "AR",  "AL",   "mref"};
    for (const char* h : headers) list->ColumnHeaders().Add(0, QString(), QString::fromLatin1(h));
    picture1 = new PictureBox(window.get(), QStringLiteral("Picture1"));
    picture1->setGeometry(0, 410, 600, 22);
    picture1->hide();
    strip.setShowText(true);
    strip.setMax(0);
    strip.setDrawObject(picture1);
    controls = std::make_unique<LevellingControls>(window.get());
  }
  ~StandInHost() override { strip.setDrawObject(nullptr); }

  ListView& TrackList() override { return *list; }
  cProgressBar& ProgressStrip() override { return strip; }
  void ShowProgressStrip(bool visible) override { picture1->setVisible(visible); }
  void SetLevellingControls(bool enable) override { controlsEnabled = enable; }
  void SetUnifyCaption(const QString& caption) override { unifyCaption = caption; }
  void SetUnifyDefault(bool isDefault) override { unifyDefault = isDefault; }
  void SetSelectCaption(const QString& caption) override {
    selectCaption = caption;
    if (caption == QLatin1String("Clear All")) {
      ++rowsStarted;
      if (onRowStarted) onRowStarted(rowsStarted);
    }
  }
  void ReleasePreview() override { ++previewReleases; }
  void EnableForm() override { ++formEnables; }
  bool IsMusicView() const override { return !jingles; }
  bool IsJingleView() const override { return jingles; }

  // A row as the library manager lists it: the file name in proper case, "Vol", "+/-", the path
  // and the track id.
  ListItem* addRow(const QString& path, int id, const QString& vol = QStringLiteral("?"),
                   const QString& change = QStringLiteral("?")) {
    ListItem* row = list->ListItems().Add(ProperCase(QFileInfo(path).fileName()));
    row->setSubItems(1, QStringLiteral("0.01"));
    row->setSubItems(2, vol);
    row->setSubItems(3, change);
    row->setSubItems(4, path);
    row->setSubItems(11, QString::number(id));
    return row;
  }

  std::unique_ptr<QWidget> window;
  ListView* list = nullptr;
  PictureBox* picture1 = nullptr;
  cProgressBar strip;
  std::unique_ptr<LevellingControls> controls;
  bool controlsEnabled = true;
  QString unifyCaption = QStringLiteral("UNIFY VOLUME");
  bool unifyDefault = false;
  QString selectCaption;
  int rowsStarted = 0;
  int previewReleases = 0;
  int formEnables = 0;
  bool jingles = false;
  // Runs when the run starts reading a row (1 for the first row it reads).
  std::function<void(int)> onRowStarted;
};

}  // namespace tarvo::test
