#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/cProgressBar.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/system/MemoryStatus.h"

namespace tarvo {

// The memory status window, a tool form of the console: three drawn bars show how much of the
// machine's physical memory, of its commit limit (the page file) and of the program's address
// space is free, refreshed every second. The window closes itself on its sixth refresh, or when
// OK is pressed; while the console keeps it hidden behind another tool form its timer goes on.
class FrmMemStat : public Form {
  Q_OBJECT

 public:
  FrmMemStat();

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();
  void Command1_Click();

  // Bars 0 physical, 1 page file, 2 virtual; null after the unload.
  cProgressBar* bar(int index) const { return bars_[size_t(index)].get(); }
  int ticks() const { return ticks_; }

  // Where each refresh reads the figures (the machine's memory status; tests put a fixed one).
  std::function<MemoryStatus()> memoryStatus = [] { return readMemoryStatus(); };

  std::array<PictureBox*, 3> Picture1{};
  std::array<Label*, 3> Label1{};
  CommandButton* Command1 = nullptr;
  VbTimer* Timer1 = nullptr;

 private:
  std::array<std::unique_ptr<cProgressBar>, 3> bars_;
  int ticks_ = 0;
};

}  // namespace tarvo
