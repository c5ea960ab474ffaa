#pragma once

// The library manager: the window in which the library keeper edits the library beside the
// console. It lists the names of one reference kind (categories, artists or albums) with the
// tracks of the chosen name, and the files of one view (the music files or the jingles) with their
// size, loudness, tempo, date, chart position and reference counts; it edits the references of one
// or many tracks, previews a track, counts its tempo by tapping along, and hands rows and names to
// the editors and the intake windows. The console hides itself while it is open.
//
// It implements LibraryManagerLink for the editors it opens and points gLibraryManagerLink at
// itself while it is loaded. It hosts the loudness levelling (LevellingHost) when the program has
// one (gDmanLevelling), and keeps the information marks of its names up to date for the
// information form it opens (ReferenceInfoMarker).

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "datamanager/InfoForm.h"
#include "datamanager/LevellingControls.h"
#include "datamanager/LevellingHost.h"
#include "datamanager/ManagerRow.h"
#include "datamanager/ReferenceLineEdit.h"
#include "datamanager/TapTempo.h"
#include "library/LibraryManagerLink.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

class QAction;

namespace tarvo {

class LoudnessLevelling;
class MediaPlayer;
class cProgressBar;

// A row of the file list with its selected state, as the CD burner takes them.
struct ManagerListedFile {
  ManagerRow row;
  bool selected = false;
};

class frmdman : public Form,
                public LibraryManagerLink,
                public LevellingHost,
                public ReferenceInfoMarker {
  Q_OBJECT

 public:
  frmdman();
  ~frmdman() override;

  // ---- Form ----
  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

  // ---- The form as a whole ----
  void Command1_Click(int index);  // kind: 0 categories, 1 artists, 2 albums
  void Combo1_Click();             // letter jump in the file list
  void Combo2_Click();             // letter jump in the name list
  void Command7_Click();           // "Find" / "Show n Of m"
  void List1_Scroll();
  void List3_Scroll();
  void List3_Click();
  void List3_DblClick();
  void ListView1_ColumnClick(int column);  // 1-based
  void ListView1_DblClick();
  void Command17_Click();  // "Select All" / "Clear All" of the tracks of a name
  void Check1_Click();     // "Suspend File Refreshes"
  void Command28_Click();  // "Display  All"
  void Command18_Click();  // preview: play
  void Command19_Click();  // preview: stop
  void PlayTimer_Timer();
  void Slider1_Change();
  void MediaPlayer1_EndOfStream();
  void mnuRestrict_Click();  // "&PassWord Protect"
  void Command29_Click();    // "Show Info"
  void Command30_Click();    // "Start Playlist Manager"
  void Command11_Click();    // "BURN CD"
  void Command13_Click();    // "Add Tracks" / "Add Jingles"
  void Command20_Click();    // "REPORTS"
  void Command8_Click();     // "UNIFY VOLUME"

  // ---- Views and lists ----
  void Command3_Click(int index);  // view: 0 music files, 1 jingles
  void RefreshTrackList();
  // The last library load could not read the music folder, so the table holds no track: once the
  // folder can be read, the library is loaded again (the loader window shows it); until then the
  // DJ is told which folder cannot be read.
  void reloadMissedLibrary();
  void Command22_Click();  // "< Filter >"
  void ListReferenceNames();
  void List1_Click();
  void ListReferenceTracks();
  void List2_Click();
  void ListView1_ItemClick(ListItem* item);
  void Command14_Click();  // "Select All" / "Clear All" / "Clear Selected" of the file list
  void UpdateReferenceButtons();
  void ShowTrackReferences();

  // ---- Track references ----
  // Adds or removes `name` on the `kind` line ("Categories", "Artists" or "Albums", any case) of
  // the track `trackName` (its information file's name) whose table entry is `id` (0: none, the
  // file alone). Returns whether the line changed.
  bool EditTrackReference(const QString& trackName, const QString& kind, ReferenceEditMode mode,
                          const QString& name, int id);
  void BulkReferenceEdit(ReferenceEditMode mode);
  void Command12_Click();           // "Add Multiple"
  void Command15_Click();           // "Delete Multiple"
  void Command16_Click();           // "Delete" below the tracks of a name
  void Command21_Click();           // "Delete" below the categories of the clicked track
  void Command24_Click();           // ... artists
  void Command23_Click();           // ... albums
  void Command31_Click(int index);  // move up in LstCats, LstArts, LstAlbs
  void Command32_Click(int index);  // move down
  void StoreReferenceOrder(int kindIndex);

  // ---- Hand-offs and close ----
  void Command10_Click();  // "New"
  void Command9_Click();   // "Rename"
  void Command2_Click();   // "Delete"
  void Command5_Click();   // "Edit"
  void Cmdimport_Click();  // "FILE IMPORT"
  void Command4_Click();   // "ISO CD RIPPER"
  void Command6_Click();   // "Close"

  // ---- Tap-tempo counter ----
  void Command25_Click();  // "Count Bpm" / "See Result"
  void Form_KeyDown(int keyCode, int shift = 0);
  void ComputeBpm();
  void BeatTimer_Timer();
  void StopBeatFlash();
  void Command26_Click();  // "Save To Track"
  void SaveBpmToTrack();
  void Command27_Click();  // "OK" of the instructions

  // ---- LibraryManagerLink ----
  QString viewFolder() const override { return ViewFolder; }
  int selectedFileRow() const override;
  std::optional<ManagerFileRow> fileRow(int index) const override;
  void updateFileRow(int index, const ManagerFileRow& row) override;
  void addFileRow(const ManagerFileRow& row) override;
  void removeFileRow(int index) override;
  int fileRowCount() const override { return rowCount_; }
  void setFileRowCount(int count) override;
  void refreshFileList() override;
  ListView* fileListView() override { return ListView1; }
  QString referenceOperation() const override { return referenceOperation_; }
  QString referenceKindFolder() const override { return KindFolder; }
  QString selectedReferenceName() const override { return SelectedReference; }
  int selectedReferenceRow() const override;
  int referenceTrackCount() const override { return int(listedTrackIds_.size()); }
  void addReferenceRow(const QString& name) override;
  void renameReferenceRow(int row, const QString& name) override;
  void removeReferenceRow(int row) override;
  void refreshReferenceLists() override;
  void enableAndFocus() override;

  // ---- LevellingHost ----
  ListView& TrackList() override { return *ListView1; }
  cProgressBar& ProgressStrip() override { return *strip_; }
  void ShowProgressStrip(bool visible) override { showStrip(visible); }
  void SetLevellingControls(bool enable) override;
  void SetUnifyCaption(const QString& caption) override { Command8->setCaption(caption); }
  void SetUnifyDefault(bool isDefault) override { Command8->setDefault(isDefault); }
  void SetSelectCaption(const QString& caption) override;
  void ReleasePreview() override { releasePreview(); }
  void EnableForm() override { setEnabled(true); }
  bool IsMusicView() const override { return musicView(); }
  bool IsJingleView() const override { return !musicView(); }
  QString RowPath(const ListItem& row) const override;
  QString RowGainChange(const ListItem& row) const override;
  int RowTrackId(const ListItem& row) const override;
  void SetRowGain(ListItem& row, const QString& vol, const QString& change) override;

  // ---- ReferenceInfoMarker ----
  // The mark of the name at List3's current index ("Info File" or " - ").
  void SetInfoMarker(const QString& marker) override;

  // ---- State ----
  QString KindName;           // "Categories", "Artists" or "Albums"
  QString KindFolder;         // its data folder
  QString ViewName;           // "Music Files" or "Jingles"
  QString ViewFolder;         // its data folder
  QString SelectedReference;  // the chosen name; "None" after a fill, empty after a kind switch
  bool FirstActivation = true;
  QString LastFindText;
  int FindTotal = 0;
  int FindShown = 0;
  bool NameSelectAllRunning = false;
  double PreviewPosition = 0;
  bool CountingBeats = false;

  // The row last clicked or found: the preview plays it and the per-track edits work on it.
  const std::optional<ManagerRow>& clickedRow() const { return clickedRow_; }
  // The row shown by an item of the file list (nullptr for an item of no row).
  const ManagerRow* rowOf(const ListItem* item) const;
  ListItem* itemAt(int index) const;  // 1-based; nullptr outside the list
  bool musicView() const;
  // The names of List1, their marks in List3 and the track ids of List2, as listed.
  const QStringList& listedNames() const { return listedNames_; }
  const QStringList& nameMarks() const { return nameMarks_; }
  const std::vector<int>& listedTrackIds() const { return listedTrackIds_; }
  // The clicked track's names of a kind (0 categories, 1 artists, 2 albums), as listed.
  const QStringList& trackReferences(int kindIndex) const { return trackRefs_[size_t(kindIndex)]; }
  // Every row of the file list in list order with its selected state.
  std::vector<ManagerListedFile> listedFiles() const;
  // The entry the find is stepping through; the caption of Command7 follows it.
  bool findStepping() const { return findStepping_; }
  const TapTempo& taps() const { return taps_; }
  const BeatFlash& beatFlash() const { return flash_; }
  cProgressBar* progressStrip() const { return strip_.get(); }
  cProgressBar* previewBar() const { return previewBar_.get(); }
  cProgressBar* analysisBar() const { return &levellingControls_->AnalysisBar(); }
  // The loudness levelling; nullptr when the program has none. A run keeps its Busy set, and the
  // form refuses to close meanwhile.
  LoudnessLevelling* levelling() const { return levelling_.get(); }

  // ---- Controls ----
  std::array<CommandButton*, 3> Command1{};
  ListBox* List1;
  ListBox* List3;
  ListBox* List2;
  ComboBox* Combo2;
  CommandButton* Command29;
  CommandButton* Command10;
  CommandButton* Command9;
  CommandButton* Command2;
  CommandButton* Command17;
  std::array<CommandButton*, 3> Command3{};
  ListView* ListView1;
  ComboBox* Combo1;
  CommandButton* Command7;
  CommandButton* Command28;
  CheckBox* Check1;
  CommandButton* Command14;
  CommandButton* Command22;
  CommandButton* Command12;
  CommandButton* Command15;
  CommandButton* Command16;
  CommandButton* Command21;
  CommandButton* Command24;
  CommandButton* Command23;
  std::array<CommandButton*, 3> Command31{};
  std::array<CommandButton*, 3> Command32{};
  ListBox* LstCats;
  ListBox* LstArts;
  ListBox* LstAlbs;
  CommandButton* Command18;
  CommandButton* Command19;
  MediaPlayer* MediaPlayer1;
  Slider* Slider1;
  VbTimer* PlayTimer;
  PictureBox* Picture4;
  PictureBox* Picture2;
  CommandButton* Command25;
  TextBox* Text1;
  Label* Label27;
  CommandButton* Command26;
  QWidget* Shape16;
  PictureBox* Picture3;
  Label* Label15;
  CheckBox* Check2;
  CommandButton* Command27;
  VbTimer* BeatTimer;
  CommandButton* Command8;
  TextBox* txtTargetInt;
  Label* lblDecimal;
  TextBox* txtTargetDec;
  PictureBox* Picture1;
  PictureBox* Picture6;
  PictureBox* Picture7;
  Label* Label28;
  TextBox* txtProgWatch;
  CommandButton* Cmdimport;
  CommandButton* Command4;
  CommandButton* Command13;
  CommandButton* Command11;
  CommandButton* Command20;
  CommandButton* Command30;
  CommandButton* Command5;
  CommandButton* Command6;
  Label* Label1;   // the chosen name
  Label* Label2;   // the view's name
  Label* Label3;   // the text of the single selected row
  Label* Label4;   // the reference editor's operation
  Label* Label5;   // the kind's folder
  Label* Label8;   // tracks of the chosen name
  Label* Label10;  // the clicked row
  Label* Label14;  // the row's track id, for the file editor
  Label* Label16;  // kind " - " name
  Label* Label17;  // names listed
  Label* Label18;  // rows listed
  Label* Label20;  // the view's folder
  Label* Label21;  // the kind's name
  Label* Label26;  // length of the single selected track
  QAction* mnuRestrict;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class RowSelectCaption { SelectAll, ClearAll, ClearSelected };

  void buildControls();
  void setRowSelectCaption(RowSelectCaption caption);
  void setFindCaption();
  void setFindDisplay(bool hideSelection);
  void setCountingCaption();
  void setBusyLook(bool busy);
  void showStrip(bool visible);
  void stripProgress(int value, const QString& text);
  void reportError(const std::exception& e, const QString& tag = QString());
  void releasePreview();
  void updateLaunchers();

  // The file list model.
  ListItem* appendRow(const ManagerRow& row);
  void appendRows(std::vector<ManagerRow>& rows);
  void showRow(ListItem* item);
  void clearRows();
  ListItem* firstSelectedItem() const;
  int selectedRowCount(int stopAt) const;
  void selectAllRows(bool selected);
  ListItem* itemOfTrack(int id) const;
  void setRowCountLabel(int count);
  void addTableRows(const std::vector<int>& ids, bool music, const QString& progressText,
                    bool countEntries);

  // The clicked row and the lists of its references.
  void setClickedRow(const ManagerRow& row);
  void fillTrackReferenceList(int kindIndex, const QStringList& names);
  ListBox* trackReferenceList(int kindIndex) const;
  void deleteTrackReference(int kindIndex);
  void moveTrackReference(int kindIndex, int step);
  int resolvedId(const ManagerRow& row) const;
  void adjustCount(ListItem* item, int kindIndex, int delta);

  // The name lists.
  void setSelectedReference(const QString& name);
  void writeReferenceHeading();
  QString nameMark(const QString& name) const;

  // Opens a form of the registry by name with this form disabled.
  bool openDisabled(const QString& formName);
  int kindFolderIndex() const;  // element of gPaths of the listed kind: 5, 6 or 7
  bool askPassword(const QString& prompt, const QString& title, QString& answer);

  std::unique_ptr<cProgressBar> strip_;
  std::unique_ptr<cProgressBar> previewBar_;
  // The target boxes and the analysis panel; the levelling (declared after, so gone first)
  // connects to them.
  std::unique_ptr<LevellingControls> levellingControls_;
  std::unique_ptr<LoudnessLevelling> levelling_;

  // A row of the file list with the record it shows: every row of ListView1 is one.
  struct RowItem : ListItem {
    explicit RowItem(ManagerRow r) : row(std::move(r)) {}
    ManagerRow row;
  };
  ManagerRow* recordOf(ListItem* item);  // as rowOf, to change the record
  int rowCount_ = 0;                     // Label18
  std::optional<ManagerRow> clickedRow_;
  QString referenceOperation_;  // Label4
  QStringList listedNames_;
  QStringList nameMarks_;
  std::vector<int> listedTrackIds_;
  std::array<QStringList, 3> trackRefs_;
  RowSelectCaption rowSelectCaption_ = RowSelectCaption::SelectAll;
  bool findStepping_ = false;
  TapTempo taps_;
  BeatFlash flash_;
  bool keyPreview_ = false;
  bool soundOutput_ = true;
  bool settingSlider_ = false;  // the timer moves the slider: no seek
};

}  // namespace tarvo
