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

  // The backup as the activation runs it (without the unload that follows). The new backup is
  // made whole in a hidden folder beside the backup folder (SiblingPath with kNewSuffix): the
  // copies the earlier backup holds of unchanged files are kept (a second name of the same file,
  // where the file system has them), every file of the track information folder that it lacks or
  // holds in an older or different form is copied, nothing else is taken (a file gone from the
  // folder has no copy in the new backup), and every copy is flushed to the disk before
  // the new backup is marked whole. Only then does it take the backup folder's name, the earlier
  // backup moved aside (kOldSuffix) and removed afterwards. A failure is shown and ends the
  // backup; the new backup is removed and the earlier one is kept as it was, which the message
  // says.
  //
  // A backup counts only once it is whole (WholeMarkPath). Whatever stops a backup (a full disk,
  // a kill, a power cut), one whole backup is left when there was one: WholeBackup finds it, and
  // the next backup first puts it back under the backup folder's name.
  void RunBackup();

  // The mark of a whole backup in the backup folder `backup`: a hidden file, so no listing of
  // the folder shows it.
  static QString WholeMarkPath(const QString& backup);
  // True when the backup folder `backup` holds a whole backup.
  static bool IsWholeBackup(const QString& backup);
  // The hidden folder beside `backup` a backup is made in (kNewSuffix) or moved aside to
  // (kOldSuffix): ".<name><suffix>".
  static QString SiblingPath(const QString& backup, const QString& suffix);
  static inline const QString kNewSuffix = QStringLiteral(".new");
  static inline const QString kOldSuffix = QStringLiteral(".old");
  // The whole backup to restore from for the backup folder `backup`: the folder itself when it
  // is whole, else the whole one a backup stopped while it took the folder's place left beside
  // it; empty when there is none.
  static QString WholeBackup(const QString& backup);

 protected:
  // The backup starts at the window's first activation, or once the event loop gets there after
  // the window is shown, whichever comes first: the window system may never make the window
  // active (or only once the DJ clicks it), and the end of the program must not wait for that.
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<cProgressBar> bar_;
  bool activated_ = false;  // the backup has begun
};

}  // namespace tarvo
