#pragma once

// The one-time data upgrade: converts a library whose track information files still have the old
// layout (no duration line, a one- or two-value line 7, another extension than "tvf"). It backs the
// whole information folder up into the folder "V114Back" beside it, rewrites every old file in the
// current layout with the track's measured length, and gives it the extension "tvf". A failure
// swaps the backup back in. The window always hands over to the splash when it closes.

#include <QString>
#include <memory>

#include "library/LengthMeter.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class cDshow;
class cProgressBar;

class frm4update : public Form {
  Q_OBJECT

 public:
  frm4update();
  ~frm4update() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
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

  // The test run at every activation: unloads the window when the first file of the information
  // folder is a ".tvf" file (or there is none), otherwise explains the conversion and enables
  // Start.
  void Doup();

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
  std::unique_ptr<cProgressBar> bar_;
  bool converting_ = false;
  bool tested_ = false;
};

}  // namespace tarvo
