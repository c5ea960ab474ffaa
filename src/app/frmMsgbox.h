#pragma once

#include <QString>
#include <memory>

#include "app/cProgressBar.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

// The exit backup window: as soon as it becomes active it copies the track information files
// into the track data backup folder, showing the progress on a drawn bar, then unloads itself and
// hands the focus back to the console. It stays above the console while it works.
class frmMsgbox : public Form {
  Q_OBJECT

 public:
  frmMsgbox();

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();

  // The backup folder: beside the track information folder, named after the program's file
  // description followed by "_Extra_bk".
  static QString BackupFolder();

  Label* Label1;
  PictureBox* Picture1;
  VbTimer* Timer1;
  cProgressBar* progressBar() const { return bar_.get(); }

  // The number of tracks in the library, which paces the progress redraws (about twenty over the
  // library). The one who shows the window sets it; the window knows nothing of the track table.
  long long LibraryTracks = 0;

  // The backup as the activation runs it (without the unload that follows). Copies every file
  // of the track information folder that the backup lacks or holds in an older or different
  // form; a failure is shown and ends the backup, keeping what was copied.
  //
  // A backup counts only once it is whole: its mark (WholeMarkPath) is taken away, on the disk,
  // before the first file changes, and written again last, once every copy is flushed to the
  // disk. A backup cut short (a full disk, a kill, a power cut) has no mark, and no restore takes
  // it.
  void RunBackup();

  // The mark of a whole backup in the backup folder `backup`: a hidden file, so no listing of
  // the folder shows it.
  static QString WholeMarkPath(const QString& backup);
  // True when the backup folder `backup` holds a whole backup.
  static bool IsWholeBackup(const QString& backup);

 private:
  std::unique_ptr<cProgressBar> bar_;
};

}  // namespace tarvo
