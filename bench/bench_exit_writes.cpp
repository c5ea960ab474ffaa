// Configuration's save and the end of the program on a slow disk: how long each takes, how many
// flushes to the disk it makes against the fewest it needs, and the longest time the event loop
// gave no answer meanwhile (the console's clock stands still for that long).
//
// Every flush to the disk first waits --delay ms (default 2000; the file layer's fault seam), as
// on a slow USB stick. The real program is started as a DJ starts it (ProgramBench.h), then:
//   Configuration, Save And Close, Yes - the settings it changes are one write of the settings
//     file: at fewest two flushes, the file's and its folder's;
//   the same while a setting the DJ moved on the console waits for the disk - the save takes its
//     turn behind it instead of waiting for it: the window answers at once, and the disk has both
//     writes once the earlier one is done;
//   the Session List closed - its place on the screen is one write of the settings file (two
//     flushes), which the close hands to a writer;
//   End Program, OK - the exit backup (at fewest three flushes: its copies, the mark that says it
//     is whole, its new name) and the console's settings (two).
// Options: --delay MS (per flush, default 2000), --tracks N (information files the exit backup
// copies, default 50).

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "ProgramBench.h"
#include "SaveFigures.h"
#include "StallWatch.h"
#include "app/TarvoConfig.h"
#include "app/ToolForms.h"
#include "console/Session.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"

using namespace tarvo;
using namespace tarvo::bench;

namespace {

// Says yes to the configuration's question and OK to quitting.
class YesDialogs : public AnsweringDialogs {
 public:
  int msgBox(const MsgBoxRequest& r) override {
    const int style = r.buttons & 7;
    if (style == vbYesNo) return vbYes;
    return AnsweringDialogs::msgBox(r);
  }
};

void print(const char* what, const SaveFigures& f, int fewest, int delay) {
  std::printf(
      "%-44s answer %7.1f s  on the disk %7.1f s  flushes %3ld (fewest %d: %5.1f s)"
      "  longest stall %7.1f s\n",
      what, f.answerMs / 1000.0, f.diskMs / 1000.0, f.flushes, fewest, fewest * delay / 1000.0,
      f.stallMs / 1000.0);
}

// Configuration opened from the console's menu, then Save And Close clicked and answered Yes;
// `first` (counted with it) just before the click.
SaveFigures configurationSave(frmCons& console, StallWatch& stalls,
                              const std::function<void()>& first = {}) {
  console.mnuconfig->trigger();
  if (!waitUntil([] { return isLoaded<TarvoConfig>() && form<TarvoConfig>().isEnabled(); },
                 60000)) {
    std::printf("Configuration did not open\n");
    return {};
  }
  TarvoConfig& config = form<TarvoConfig>();
  config.Slider1->setValue(config.Slider1->Value() == 3 ? 4 : 3);  // a change to save
  return measureSave(
      stalls,
      [&] {
        if (first) first();
        config.Command1->Click();
      },
      [] { return !isLoaded<TarvoConfig>() && nothingLeftToWrite(); });
}

// The Session List shown, then its Close clicked: its place on the screen is saved.
SaveFigures windowClosed(StallWatch& stalls) {
  Session& list = form<Session>();
  list.Show();
  return measureSave(
      stalls, [&list] { list.Command1->Click(); }, nothingLeftToWrite);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir screenConfig;
  giveOffscreenAScreen(screenConfig);
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int delay = intOption(args, QStringLiteral("--delay"), 2000);
  const int tracks = intOption(args, QStringLiteral("--tracks"), 50);
  QTemporaryDir dir;
  Server server;
  if (!server.ready) return 0;
  ProgramConsole program(dir.path(), 2, 5);
  if (!program.ok()) return 1;
  YesDialogs dialogs;
  setDialogDriver(&dialogs);
  for (int i = 1; i <= tracks; ++i)
    WriteLines(gPaths[4] + QStringLiteral("/generated artist - track %1.tvf").arg(i),
               {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977", "81", "3"});
  frmCons& console = program.console();
  std::printf("every flush to the disk waits %d ms; %d track information files\n", delay, tracks);
  StallWatch stalls(0);
  SetSaveSyncDelay(delay);

  print("Configuration, Save And Close", configurationSave(console, stalls), 2, delay);

  // The jingle volume moved: the console's writer saves it (two flushes) while Configuration's
  // save is asked for.
  print(
      "the same behind a setting's save",
      configurationSave(console, stalls,
                        [&console] {
                          console.SldJingVol->setValue(console.SldJingVol->Value() == 50 ? 60 : 50);
                          console.saveJingleSettings();
                        }),
      4, delay);

  print("the Session List closed", windowClosed(stalls), 2, delay);

  bool ended = false;
  setEndProgramHandler([&](int) { ended = true; });
  print("End Program, OK",
        measureSave(
            stalls, [&console] { console.mnuEnd->trigger(); }, [&] { return ended; }, 900000),
        5, delay);
  SetSaveSyncDelay(0);
  if (!ended) std::printf("the program did not end\n");
  return ended ? 0 : 1;
}
