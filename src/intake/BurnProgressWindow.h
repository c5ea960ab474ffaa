#pragma once

// The burn window: shown while a disc is written, it names the recorder and shows what the drive
// is doing and how far the write has come. It stands where a system's own burn window would: it
// is no form of the program, so its coming and going activates no form. It cannot be closed by
// the user while the write runs; the burner closes it when the write is over.

#include <QWidget>
#include <memory>

#include "app/cProgressBar.h"
#include "platform/burn/DiscBurner.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class BurnProgressWindow : public QWidget {
  Q_OBJECT

 public:
  explicit BurnProgressWindow(const QString& address);
  ~BurnProgressWindow() override;

  // Shows the drive's state and the part written.
  void showProgress(const BurnProgress& progress);
  // Lets the window close (the write is over).
  void setFinished() { finished_ = true; }

  Label* Label1;  // "Burning to <address>"
  Label* Label2;  // what the drive does now
  PictureBox* Picture1;
  cProgressBar* progressBar() const { return bar_.get(); }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::unique_ptr<cProgressBar> bar_;
  bool finished_ = false;
};

}  // namespace tarvo
