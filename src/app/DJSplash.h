#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/OSInfo.h"
#include "app/cSysMetrics.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

// The splash window of every start: it shows the program's identity, then checks the operating
// system, the display and the sound output devices (which decide whether pre-fade listen is
// available), prepares the quiz media folders, the request list files and the Info Bank folder
// in the program folder, and ten seconds later hands over to the console, or ends the program
// when no sound device was found.
class DJSplash : public Form {
  Q_OBJECT

 public:
  DJSplash();

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();

  // True once the sound check found no output device (or could not count them, or the sound
  // server did not answer).
  bool noMixer() const { return noMixer_; }

  Label* lblProductName;
  Label* lblPlatform;
  Label* Label1;
  Label* lblCompany;
  Label* lblDisclaimer;
  Label* Label3;  // the status text
  VbTimer* Timer1;

  // Where the checks read the system. Tests put in a version record and a metric source; empty
  // functions read the running system.
  static void setSystemSources(std::function<OSVersionRecord()> osRecord,
                               cSysMetrics::MetricSource metrics);

  // Default entries of the request list files, by file name ("NamesMale.txt", "NamesFem.txt",
  // "Messages.txt"), one entry per line.
  static QStringList defaultRequestEntries(const QString& fileName);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The check sequence (B to H), once, when the splash is first activated or shown.
  void RunChecks();
  // Each returns false when the program was ended and nothing more may run.
  bool CheckOperatingSystem();
  bool CheckDisplay();
  void CheckSound();
  void PrepareQuizMedia();
  void PrepareRequestFiles();

  bool noMixer_ = false;
  bool sequenceRan_ = false;
  bool ended_ = false;
};

}  // namespace tarvo
