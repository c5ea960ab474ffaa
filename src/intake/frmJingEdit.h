#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/DirListBox.h"
#include "app/cProgressBar.h"
#include "intake/ListedRows.h"
#include "intake/SourceFolders.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

// One found MP3 or WAV file of the jingle import list.
struct JingleRow {
  QString fileName;  // the file name with its extension
  qint64 bytes = 0;
  SourcePath source;      // the file itself ("path")
  bool imported = false;  // copied into the jingles folder (the row's check mark)
};

// The window "Jingles / Sound Effects Add": the DJ picks a drive and a folder, searches it and the
// folders below it (the program's data folders left out) for MP3 and WAV files, and copies the
// chosen ones into the jingles folder (data folder 2), where the sound-bite player finds them.
// Found files can also be deleted from the disk for good.
//
// The library manager opens it from its jingles view and stays disabled while it is open. The
// drive list, the folder walk and the tests that keep the data folders and the system's folders
// out are the file import's (intake/SourceFolders.h), and so is the check that keeps out a file
// the engine cannot play (intake/PlayableCheck.h). The search and the import run in the click
// handlers and let the event loop run between files, so "STOP" and the progress bar stay live;
// while they run the window is busy and cannot be closed.
class frmJingEdit : public Form {
  Q_OBJECT

 public:
  frmJingEdit();
  ~frmJingEdit() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  void ListDrives();
  // enabled: false at the start of a search or an import (busy), true at its end.
  void EnableControls(bool enabled);
  void Combo1_Click();
  void Command1_Click() { ListDrives(); }
  void Command2_Click();  // Select All / Clear
  void Command3_Click() { ImportSelected(); }
  void Command4_Click();  // Close
  void Command5_Click();  // Delete
  void Command6_Click();  // Search / STOP

  void Search();
  // The files lying directly in the search folder. With `onlyNew`, a file whose path is listed
  // already is not added again. Returns false when the folder could not be read (it is named when
  // the search ends).
  bool SearchFiles(bool onlyNew = false);
  void SearchSubfolders(const SourcePath& folder);
  void ImportSelected();
  // Appends a file of the jingles folder to the jingle tables (gJingleName, gJinglePath).
  static void AddJingle(const QString& path);
  // The name a source file takes in the jingles folder: cleaned as the file import cleans a
  // display name (CleanName: no format or control character, none of " * , / : < > ? \ | #),
  // its title trimmed, never hidden nor empty ("Untitled"), and short enough for the file system.
  static QString JingleFileName(const QString& sourceName);

  // ---- State ----
  const std::vector<JingleRow>& rows() const { return list_->rows(); }
  bool busy() const { return busy_; }
  const SourcePath& currentFolder() const { return currentFolder_; }
  const SourcePath& searchFolder() const { return searchFolder_; }
  // Moves Dir1 to the folder and makes it the current folder.
  void setCurrentFolder(const SourcePath& folder);
  const std::vector<DriveEntry>& drives() const { return drives_; }
  cProgressBar* progressBar() const { return progress_.get(); }
  // The drive list (system volumes unless a test put another in).
  void setDriveSource(std::function<std::vector<DriveEntry>()> source) {
    driveSource_ = std::move(source);
  }

  // The caption of a drive entry: "Removable ( <mount point> )" for a removable volume, "Fixed (
  // <mount point> )" for any other.
  static QString DriveCaption(const DriveEntry& drive);

  // Controls.
  ComboBox* Combo1;
  DirListBox* Dir1;
  CommandButton* Command1;
  CommandButton* Command2;
  CommandButton* Command3;
  CommandButton* Command4;
  CommandButton* Command5;
  CommandButton* Command6;
  ListView* Lstjing;
  Label* Label1;
  Label* Label2;
  PictureBox* Picture1;

 private:
  static void showRow(ListItem& item, const JingleRow& row);
  void showRowCount();
  void sortRows();
  bool isListed(const SourcePath& file) const;
  // The row of a file, or -1 when it is not listed.
  int rowOf(const SourcePath& file) const;
  struct ImportCounts;
  QString importReport(const ImportCounts& c) const;
  static QString unconfirmedText(const ImportCounts& c);

  std::unique_ptr<ListedRows<JingleRow>> list_;
  std::vector<DriveEntry> drives_;
  std::function<std::vector<DriveEntry>()> driveSource_;
  std::unique_ptr<cProgressBar> progress_;
  SourcePath currentFolder_;
  SourcePath searchFolder_;
  UnreadableFolders unreadable_;  // the folders the running search could not read
  bool busy_ = false;
  bool selectAllNext_ = true;  // Command2 reads "Select All"
  bool followDir1_ = true;     // Dir1's changes move the current folder
  bool fillingDrives_ = false;
  bool importedAny_ = false;  // a jingle was copied in this window's life
};

}  // namespace tarvo
