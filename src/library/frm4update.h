#pragma once

// The one-time data upgrade: converts a library whose track information files still have the old
// layout (no duration line, a one- or two-value line 7, another extension than "tvf"). It backs the
// whole information folder up into a new folder beside it ("V114Back", or "V114Back2" and on when
// an earlier attempt left one), rewrites every old file in the current layout with the track's
// measured length under the extension "tvf", and removes the old file. A failure swaps this
// attempt's backup back in. The window always hands over to the splash when it closes.
//
// Every state a killed program can leave loses nothing and is taken up by the next attempt: the
// backup is made under "V114Back.part" and gets its name only when complete (a leftover ".part"
// folder is only ever a partial copy and is removed); each old file is converted by writing its
// ".tvf" file in one step (flushed to the disk before it takes its name), and the old files are
// removed only once every converted file and its name are on the disk, so an old file whose ".tvf"
// file is already its converted copy is simply removed; and the upgrade is offered while any old
// file is left in the folder. Every write, flush and close is checked: one that fails fails the
// upgrade, which swaps its backup back in.

#include <QString>
#include <functional>
#include <memory>

#include "library/LengthMeter.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class cDshow;
class cProgressBar;

// Called after every step of the upgrade that changes the disk (each file copied into the backup,
// the backup named, each converted file written, each old file removed). Tests stop the upgrade
// there as a killed program would stop. Empty: nothing is called.
inline std::function<void()> gUpgradeStepHook;

class frm4update : public Form {
  Q_OBJECT

 public:
  frm4update();
  ~frm4update() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;
  void Command1_Click();
  void Timer1_Timer();

  TextBox* Text1;           // the message area
  CommandButton* Command1;  // "Start"
  Label* Label2;            // the current step, then the file being converted
  Label* Label3;            // the time remaining
  Label* Label4;            // set by the start-up routine
  PictureBox* Picture1;     // the progress bar's surface
  VbTimer* Timer1;          // brings the window to the front every 2 seconds

  cProgressBar* progressBar() const { return bar_.get(); }

  // The test run at every activation: unloads the window when the information folder holds no
  // file of the old layout (any file without the extension "tvf"), otherwise explains the
  // conversion and enables Start.
  void Doup();

  // The backup folder of the last attempt (empty before one started).
  const QString& backupFolder() const { return backup_; }

 protected:
  // The test also runs once the window is shown when the window system does not activate it.
  void showEvent(QShowEvent* e) override;

 private:
  void StartUpgrade();
  // Returns false when it failed (after the roll back and the unload).
  bool ConvertInfoFiles();
  void SetBusy(bool done);
  void RollBackUpgrade();
  void appendText(const QString& text);

  std::unique_ptr<cDshow> meter_;  // the length meter
  QString backup_;                 // this attempt's backup folder
  std::unique_ptr<cProgressBar> bar_;
  bool converting_ = false;
  bool tested_ = false;
};

}  // namespace tarvo
