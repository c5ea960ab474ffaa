#pragma once

// The CD player: plays an audio CD through the CD audio device (alias "cd", TMSF time format) on
// the main output. It shows the track count and total time, the current track with its minute
// and second and the track's length, and offers play, pause, stop, fast forward, rewind, next and
// previous track and the tray. Timer1 reads the device every second; Timer2 checks the drives
// every two seconds, so a disc can be changed while the window is open.

#include <QString>
#include <QStringList>

#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class frmCdPlayer : public Form {
  Q_OBJECT

 public:
  frmCdPlayer();

  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& cancel) override;

  void InitCdPlayer();
  void UpdateCdStatus();
  // Sends one command; true when the device took it.
  bool SendMciCommand(const QString& command);
  // Asks for a new fast-forward step in seconds.
  void AskSeekStep();

  void play_Click();
  void pause_Click();
  void stopbtn_Click();
  void eject_Click();
  void ff_Click();
  void rew_Click();
  void ftrack_Click();
  void btrack_Click();
  void Timer1_Timer();
  void Timer2_Timer();

  CommandButton* play;
  CommandButton* pause;
  CommandButton* stopbtn;
  CommandButton* ff;
  CommandButton* rew;
  CommandButton* ftrack;
  CommandButton* btrack;
  CommandButton* eject;
  TextBox* timeWindow;
  Label* tracktime;
  Label* totalplay;
  VbTimer* Timer1;
  VbTimer* Timer2;

  int seekStep() const { return seekStep_; }
  bool playing() const { return playing_; }
  bool discReady() const { return discReady_; }
  const QString& lastCommand() const { return lastCommand_; }

 private:
  // A status query's answer ("" when the device refused it).
  QString Query(const QString& command);
  void EnableButtons(bool enabled);
  void Seek(int direction);
  void GoToTrack(int target);

  int seekStep_ = 0;
  bool playing_ = false;
  bool discReady_ = false;
  bool deviceOpen_ = false;
  bool settingUp_ = false;  // the set-up runs (it lets events in while it opens the device)
  int trackCount_ = 0;
  QStringList trackLengths_;  // element n: the length of track n; element 0 unused
  int currentTrack_ = 0;
  int currentMinute_ = 0;
  int currentSecond_ = 0;
  QString lastCommand_;
};

}  // namespace tarvo
