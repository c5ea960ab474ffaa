#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "app/DirListBox.h"
#include "app/cProgressBar.h"
#include "intake/ListedRows.h"
#include "intake/NetworkMounter.h"
#include "intake/SourceFolders.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

class QAction;
class QMenu;
class QMenuBar;

namespace tarvo {

class DurableBatch;

class ListLabelEdit;
class PlayableCheck;

// Row text colours of the import list (BGR values).
inline constexpr VbColorValue kImportListText = 0xFFFF00;   // cyan: a found file
inline constexpr VbColorValue kImportInLibrary = 0x00FFFF;  // yellow: the library has it
inline constexpr VbColorValue kImportStaged = 0x0000FF;     // red: already staged
inline constexpr VbColorValue kImportRemoved = 0x808080;    // grey: copied, source deleted

// One found audio file of the import list.
struct ImportRow {
  QString displayName;  // "Track Title": the file name with its extension, "_" shown as blank
  QString artist;
  QString date;  // "YYYY-mmm"
  QString comment;
  QString fromFolder;  // the name of the folder the file lies in, "_" shown as blank
  SourcePath source;   // the file itself ("Path")
  VbColorValue color = kImportListText;
};

// The file import window "MP3 / Wav File Import": the DJ picks a drive and a folder (or mounts a
// network share), searches it and the folders below it for MP3 and WAV files, reading artist,
// year and comment from their tags, corrects names, artists and dates in the list, and copies the
// chosen files into the utility folder under staged names (intake/StagedName.h), from where the
// transfer window moves them into the library.
//
// The rows live in `rows()`; ListView1 shows them in the same order (intake/ListedRows.h). Which
// rows are chosen is the list's selection. The search and the import run in the
// click handlers and let the event loop run between files, so Stop, the progress bar and
// repainting stay live; while they run the window is busy: most controls are disabled and the
// window cannot be closed.
class frmCDview : public Form {
  Q_OBJECT

 public:
  frmCDview();
  ~frmCDview() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  // ---- The window (drives, folders, selection, deleting sources) ----
  void FillDriveList();
  void FillPickLists();
  void MapNetworkDrive();
  // enabled: false at the start of a long operation, true at its end.
  void SetBusy(bool enabled);
  void UpdateImportButton();
  void Combo1_Click();
  void Command2_Click();  // Delete
  void Command3_Click();  // Select All / Clear All
  void Command4_Click();  // Close
  void Check1_Click();
  void ListView1_ItemClick(ListItem* item);
  void ListView1_ColumnClick(int column);
  void TarvoImp_Click();
  void ZelImp_Click();

  // ---- Search ----
  void Command11_Click();  // Search / Stop
  void SearchFolder();
  void SearchSubfolders(const SourcePath& folder);

  // ---- Import ----
  void Command1_Click() { ImportSelected(); }
  void ImportSelected();

  // ---- Naming tools ----
  void Command10_Click();  // Rename Title
  void Form_Click() { Command10_Click(); }
  void ListView1_BeforeLabelEdit(int& cancel);
  void ListView1_AfterLabelEdit(int& cancel, QString& newString);
  // The edited display name with the remembered extension kept.
  QString KeepExtension(const QString& text) const;
  void FillArtistColumn();
  void FillDateColumn();
  void ExtractArtist();        // Command7
  void RenameAsArtistTitle();  // Command9
  void ArtistFromFolder();     // Command6
  void ChangeSeparator();      // Command8

  // ---- State ----
  const std::vector<ImportRow>& rows() const { return list_->rows(); }
  bool busy() const { return busy_; }
  bool stopRequested() const { return stopRequested_; }
  const SourcePath& currentFolder() const { return currentFolder_; }
  // Moves Dir1 to the folder and makes it the current folder.
  void setCurrentFolder(const SourcePath& folder);
  const QString& separator() const { return separator_; }
  const QString& rememberedExtension() const { return rememberedExtension_; }
  const std::vector<DriveEntry>& drives() const { return drives_; }
  cProgressBar* progressBar() const { return progress_.get(); }
  ListLabelEdit* labelEdit() const { return labelEdit_; }
  // The network mounter (GIO unless a test put another in).
  void setNetworkMounter(std::unique_ptr<NetworkMounter> mounter) { mounter_ = std::move(mounter); }
  // The drive list (system volumes unless a test put another in).
  void setDriveSource(std::function<std::vector<DriveEntry>()> source) {
    driveSource_ = std::move(source);
  }

  // Controls.
  QMenuBar* MenuBar;
  QMenu* ImpOther;
  QAction* TarvoImp;
  QAction* ZelImp;
  ComboBox* Combo1;
  DirListBox* Dir1;
  CommandButton* Command1;
  CommandButton* Command2;
  CommandButton* Command3;
  CommandButton* Command4;
  CommandButton* Command5;
  CommandButton* Command6;
  CommandButton* Command7;
  CommandButton* Command8;
  CommandButton* Command9;
  CommandButton* Command10;
  CommandButton* Command11;
  CommandButton* Command12;
  ListView* ListView1;
  CheckBox* Check1;
  ComboBox* Combo2;
  ComboBox* Combo3;
  ComboBox* Combo4;
  std::vector<Label*> Label6;  // "Year", "Month"
  Label* Label1;
  Label* Label2;
  Label* Label3;
  PictureBox* Picture1;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Shows a row in its list item (texts and colour).
  static void showRow(ListItem& item, const ImportRow& row);
  void showRowCount();
  void search();
  bool readTags(ImportRow& row);
  // The copy of one selected row; false ends the copy pass (too little space).
  struct ImportCounters;
  bool copyRow(int index, ImportCounters& c, PlayableCheck& playable);
  // The end of the copy pass: every copy flushed to the disk at once, then the sources to delete
  // deleted, only when the disk confirmed the copies.
  void finishCopies(DurableBatch& copies, ImportCounters& c);
  QString importReport(const ImportCounters& c);
  DurableBatch* importCopies_ = nullptr;  // the batch the running import's copies join

  std::unique_ptr<ListedRows<ImportRow>> list_;
  std::vector<DriveEntry> drives_;
  std::function<std::vector<DriveEntry>()> driveSource_;
  std::unique_ptr<NetworkMounter> mounter_;
  std::unique_ptr<cProgressBar> progress_;
  ListLabelEdit* labelEdit_ = nullptr;
  SourcePath currentFolder_;
  SourcePath searchFolder_;
  UnreadableFolders unreadable_;  // the folders the running search could not read
  QString separator_ = QStringLiteral("-");
  QString rememberedExtension_;
  bool busy_ = false;
  bool stopRequested_ = false;
  bool selectAllNext_ = true;  // Command3 reads "Select All"
  bool followDir1_ = true;     // Dir1's changes move the current folder
  bool fillingDrives_ = false;
};

}  // namespace tarvo
