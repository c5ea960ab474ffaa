#pragma once

// The rip window and the engine behind it: it rips the queued CD tracks one after another into
// the output folder through the writer plug-in, shows the progress of the current track and of
// the whole rip, and marks every ripped track. One window per rip: the ripper sets Writer,
// OutputDir and RipTOC, calls AddTrack for each chosen row, and RipSelected, which starts the rip
// and returns; the window unloads itself when the rip is over and then emits RipOver.
//
// The blocks of a track are read and written on a worker thread; progress comes back to the
// window through queued calls, and Cancel raises a flag the worker looks at after every block.
// Messages, marks and gUtilityFileCount stay on the user-interface thread.

#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/cProgressBar.h"
#include "intake/IWaveDataWriter.h"
#include "intake/cDiscToc.h"
#include "intake/cTrack.h"
#include "intake/cTrackReader.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class RipTrackMarks;

class frmRipDialog : public Form {
  Q_OBJECT

 public:
  frmRipDialog();
  ~frmRipDialog() override;

  void Form_Load() override;
  void Form_Activate() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  void setWriter(std::shared_ptr<IWaveDataWriter> writer) { writer_ = std::move(writer); }
  // Keeps the folder with a "/" at its end.
  void setOutputDir(const QString& folder);
  void setRipTOC(std::shared_ptr<cDiscToc> toc) { toc_ = std::move(toc); }
  void AddTrack(const cTrack& track) { queue_.push_back(track); }
  // Where ripped tracks are marked (not owned; may be nullptr).
  void setTrackMarks(RipTrackMarks* marks) { marks_ = marks; }
  // Starts ripping the queue and returns; RipOver follows when the rip is over.
  void RipSelected();

  void CmdCancel_Click();
  void Command1_Click();
  void Timer1_Timer();

  // Asks the rip to stop after the block being read (any thread).
  void requestCancel() { cancel_ = true; }
  bool isRipping() const { return ripping_; }
  const QString& outputDir() const { return outputDir_; }

  Label* Label1;  // "Current Track"
  Label* Label2;  // "Overall Progress"
  Label* lblInfo;
  PictureBox* picSelected;
  PictureBox* picTrack;
  CommandButton* Command1;   // "Minimize"
  CommandButton* CmdCancel;  // "Cancel"
  VbTimer* Timer1;
  cProgressBar* overallBar() const { return overall_.get(); }
  cProgressBar* trackBar() const { return track_.get(); }

 signals:
  // The rip is over (every track handled, or cancelled); the window has unloaded.
  void RipOver();

 private:
  // Runs the steps of one track up to its reading; true when the worker is reading it.
  bool RipTrack(const cTrack& track);
  void nextTrack();
  void onProgress(int percent);
  void trackRead(const QString& error);
  void endTrack(const QString& error);
  void finish();
  void joinWorker();

  std::shared_ptr<IWaveDataWriter> writer_;
  QString outputDir_;
  std::shared_ptr<cDiscToc> toc_;
  std::vector<cTrack> queue_;
  RipTrackMarks* marks_ = nullptr;
  std::unique_ptr<cProgressBar> overall_;
  std::unique_ptr<cProgressBar> track_;

  bool ripping_ = false;
  std::atomic<bool> cancel_{false};
  int overallBase_ = 0;
  int currentIndex_ = 0;
  bool finished_ = false;

  // The track being read.
  QString outputPath_;
  int entryNumber_ = 0;
  std::unique_ptr<cTrackReader> reader_;
  std::thread worker_;
};

}  // namespace tarvo
