#pragma once

#include <memory>

#include "app/cProgressBar.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

// The library manager's own controls of the loudness levelling, made as children of the window
// that hosts them (which places them):
// - the target level: txtTargetInt (whole decibels, 75 to 105), lblDecimal (the decimal point)
//   and txtTargetDec (one decimal digit);
// - the analysis panel Picture6, hidden until a full analysis runs: the analysis bar drawn into
//   Picture7 (maximum 100), the name of the file in Label28, and txtProgWatch, which shows the
//   part of the tool's progress text not read yet.
// LoudnessLevelling connects their handlers.
class LevellingControls {
 public:
  explicit LevellingControls(QWidget* host);
  LevellingControls(const LevellingControls&) = delete;
  LevellingControls& operator=(const LevellingControls&) = delete;
  ~LevellingControls();

  cProgressBar& AnalysisBar() { return *analysisBar_; }

  TextBox* txtTargetInt = nullptr;
  Label* lblDecimal = nullptr;
  TextBox* txtTargetDec = nullptr;
  PictureBox* Picture6 = nullptr;
  PictureBox* Picture7 = nullptr;
  Label* Label28 = nullptr;
  TextBox* txtProgWatch = nullptr;

 private:
  std::unique_ptr<cProgressBar> analysisBar_;
};

}  // namespace tarvo
