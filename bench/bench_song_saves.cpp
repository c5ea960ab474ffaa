// The saves a DJ makes from the console on a slow disk: the track data editor's Save And Close
// (the queue's Edit) and the queue's Save as a playlist. For each: how long the click took to
// return, how long until nothing was left to write, the flushes to the disk it made, and the
// longest time the event loop gave no answer meanwhile (the console's clock, its fades and the
// talk-over stand still for that long).
//
// Every flush to the disk first waits --delay ms (default 2000; the file layer's fault seam), as
// on a slow USB stick. The real program is started as a DJ starts it (ProgramBench.h), with
// --tracks N tracks in the queue (default 7), each with its information file.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "ProgramBench.h"
#include "SaveFigures.h"
#include "StallWatch.h"
#include "app/ToolForms.h"
#include "library/Playedit.h"
#include "platform/forms/StdControls.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "playlists/PlaySave.h"

using namespace tarvo;
using namespace tarvo::bench;

namespace {

void print(const char* what, const SaveFigures& f) {
  std::printf("%-36s answer %7.1f s  on the disk %7.1f s  flushes %3ld  longest stall %7.1f s\n",
              what, f.answerMs / 1000.0, f.diskMs / 1000.0, f.flushes, f.stallMs / 1000.0);
}

// Clicks `button`, measured until nothing is left to write.
SaveFigures measure(StallWatch& stalls, CommandButton* button) {
  return measureSave(
      stalls, [button] { button->Click(); }, nothingLeftToWrite);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir screenConfig;
  giveOffscreenAScreen(screenConfig);
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int delay = intOption(args, QStringLiteral("--delay"), 2000);
  const int tracks = intOption(args, QStringLiteral("--tracks"), 7);
  QTemporaryDir dir;
  Server server;
  if (!server.ready) return 0;
  ProgramConsole program(dir.path(), tracks, 5);
  if (!program.ok()) return 1;
  for (int id = 1; id <= trackCount(); ++id)
    WriteLines(gPaths[4] + QLatin1Char('/') + gTrackName[size_t(id)] + QStringLiteral(".tvf"),
               {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977-Oct", "120", "3", "0,1,1",
                "3,3", "25,25", "1", "0", "?", "5", "a comment"});
  QDir().mkpath(gPaths[1] + QStringLiteral("/Bench"));
  gPlaylistCategories.push_back(QStringLiteral("Bench"));
  frmCons& console = program.console();
  std::printf("every flush to the disk waits %d ms; %d tracks in the queue\n", delay, tracks);
  StallWatch stalls(0);

  // The queue's Edit on its first row, the tempo changed, then Save And Close.
  console.CmdClEdit->Click();
  auto* editor = qobject_cast<Playedit*>(loadedToolForm(QStringLiteral("Playedit")));
  if (!editor || !waitUntil([editor] { return !editor->loadRequested(); }, 10000)) {
    std::printf("the track data editor did not open\n");
    return 1;
  }
  editor->Combo3->setText(QStringLiteral("96"));
  SetSaveSyncDelay(delay);
  print("track data, Save And Close", measure(stalls, editor->Command1));
  SetSaveSyncDelay(0);

  // The queue's Save: the playlist manager, a category and a name, then Save.
  console.Command13->Click();
  auto* manager = qobject_cast<PlaySave*>(loadedToolForm(kPlaySaveForm));
  if (!manager) {
    std::printf("the playlist manager did not open\n");
    return 1;
  }
  for (int i = 0; i < manager->List1->ListCount(); ++i)
    if (manager->List1->List(i) == QStringLiteral("Bench")) manager->List1->setListIndex(i);
  manager->List1_Click();
  manager->Text1->setText(QStringLiteral("Bench Set"));
  SetSaveSyncDelay(delay);
  print("the queue as a playlist, Save", measure(stalls, manager->Cmdsave));
  SetSaveSyncDelay(0);
  const int saved =
      int(QDir(gPaths[1] + QStringLiteral("/Bench/Bench Set")).entryList(QDir::Files).size());
  std::printf("the playlist holds %d of %d entries\n", saved, tracks);
  return saved == tracks ? 0 : 1;
}
