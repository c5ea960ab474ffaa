#pragma once

#include <QDateTime>
#include <functional>

#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/UpDown.h"

namespace tarvo {

// "Auto Play Timer": arms a clock time of today at which the console starts automatic play by
// itself (the display tick compares gAutoPlayHour and gAutoPlayMinute with the clock). The hour
// and minute step with wrap-around and never show a time before now; "Timer Set" arms and
// disarms. A tool form of the console, which stays enabled while it is open.
class FrmTimer : public Form {
  Q_OBJECT

 public:
  FrmTimer();

  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Check1_Click();
  void UpDown1_DownClick();
  void UpDown1_UpClick();
  void UpDown2_DownClick();
  void UpDown2_UpClick();
  // Keeps the shown time from lying before the current time of the day.
  void ClampTimerToNow();
  void Command1_Click();

  // The current time (tests give their own).
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  UpDown* UpDown1 = nullptr;  // hour, -1..24 (a step past an end wraps)
  UpDown* UpDown2 = nullptr;  // minute, -1..60
  Label* Label1 = nullptr;    // the hour
  Label* Label2 = nullptr;    // the minute
  Label* Label3 = nullptr;    // "Hour"
  Label* Label4 = nullptr;    // "Min"
  CheckBox* Check1 = nullptr;
  CommandButton* Command1 = nullptr;

 private:
  void showValues();
};

}  // namespace tarvo
