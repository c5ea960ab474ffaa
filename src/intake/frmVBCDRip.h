#pragma once

// The CD ripper window: lists the audio tracks of the disc in the chosen drive, lets the user tick
// tracks and give each a name, an artist and a date, takes one album for all of them and hands the
// ticked tracks to a rip window (frmRipDialog), which writes them through the MP3 writer plug-in
// into the utility folder under their staged names.
//
// The grid's rows are the tracks, in disc order; a row's tick state is the item datum of its
// first cell (-1 ticked, 0 not), shown as a tick mark and a tint over the whole row. The duplicate
// check paints rows yellow (a file of that name is in the music folder) or red (a staged file of
// that title waits in the utility folder; the row loses its tick); a ripped row loses its tick and
// turns green.
//
// Openers: the console (gRipperCaller 1; the window hides during a rip and comes back at its end,
// in the place of any tool form the console opened meanwhile) and the library manager
// (gRipperCaller 2, which it re-enables through the form registry when the window unloads).

#include <QAction>
#include <QMenuBar>
#include <QString>
#include <memory>

#include "intake/IPluginConfig.h"
#include "intake/RipTrackMarks.h"
#include "intake/cDiscToc.h"
#include "intake/cDriveList.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class frmRipDialog;

class frmVBCDRip : public Form, public RipTrackMarks {
  Q_OBJECT

 public:
  // Grid columns.
  enum Column : int {
    kColSelected = 1,
    kColName = 2,
    kColArtist = 3,
    kColYear = 4,
    kColTrack = 5,
    kColStart = 6,
    kColLength = 7,
    kColSize = 8
  };
  // Row colours of the duplicate check and of a ripped track.
  static constexpr int64_t kYellow = 0x00FFFF;
  static constexpr int64_t kRed = 0x0000FF;
  static constexpr int64_t kGreen = 0x00FF00;
  // The tick drawn in the first column of a ticked row.
  static const QString kTick;

  frmVBCDRip();
  ~frmVBCDRip() override;

  void Form_Load() override;
  void Form_Resize() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  void LoadDrives();
  void RefreshTrackList();
  void SetRowSelected(int row, bool selected);
  void SetRowBackColor(int64_t color, int row);
  void SetControlsEnabled(bool enabled);
  bool isRowSelected(int row) const;
  // The selection tint of a ticked row.
  static VbColorValue selectionTint();

  // Track entry and checks.
  void FillEntryLists();
  void chkCompilation_Click();
  void grdTracks_ColumnClick(int column);
  void grdTracks_RequestEdit(int row, int column, int keyAscii, bool& cancel);
  void grdTracks_PreCancelEdit(int row, int column);
  void grdTracks_CancelEdit();
  void Command5_Click();
  bool TrackNamesConventional();
  void ValidateSelection(bool& goOn);
  void RipDbCheck(bool& goOn);

  // Rip start.
  void Command1_Click();
  void Rip();

  void Command2_Click();
  void Command4_Click();
  void mnuEdit_Click(int index);
  void mnuFile_Click(int index);
  void Timer1_Timer();

  // RipTrackMarks: the row of the CD track loses its tick and turns green.
  void markRipped(int cdTrackNumber) override;

  // The album text the last Rip button press took.
  const QString& albumText() const { return albumText_; }
  const std::shared_ptr<cDiscToc>& toc() const { return toc_; }
  // The rip window of the rip in progress (nullptr when none runs).
  frmRipDialog* ripWindow() const { return ripWindow_; }

  QWidget* pnlMain;
  QMenuBar* menuBar;  // the form's own menu bar
  QMenu* mnuFileTOP;
  QMenu* mnuEditTop;
  QAction* mnuFile[5] = {};  // 0 "&Rip...", 1 "-", 2 unused, 3 "-", 4 "E&xit"
  QAction* mnuEdit[2] = {};  // 0 "&Select All", 1 "&Invert Selection"
  Label* lblDrives;
  ComboBox* cboDrives;
  CommandButton* cmdRefresh;
  CommandButton* Command4;  // "Eject CD"
  Label* Label3;
  Label* lblArtist;
  ComboBox* cboArtist;
  CheckBox* chkCompilation;
  Label* Label1;
  ComboBox* cboAlbum;
  Label* Label2;
  ComboBox* cboYear;
  ComboBox* Combo1;
  Grid* grdTracks;
  TextBox* txtEdit;
  Label* lblCDDBQuery;
  TextBox* txtCDDBQuery;
  CommandButton* Command2;  // "Select All" / "Invert"
  CommandButton* Command5;  // "<Format Track Name As Artist - Track Name"
  CommandButton* Command1;  // "Rip"
  CommandButton* Command3;  // "Exit"
  VbTimer* Timer1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetupGrid();
  void layoutPanel();
  void txtEdit_KeyPress(int& keyAscii);
  // The end of a rip: the steps after the rip window reported it over.
  void ripOver();
  // Brings the window back after a rip (or a rip that found nothing to do).
  void returnAfterRip();
  int chosenDrive() const { return cboDrives->ListIndex() + 1; }

  std::unique_ptr<cDriveList> drives_;
  std::shared_ptr<cDiscToc> toc_;
  std::shared_ptr<IPluginConfig> config_;
  QString albumText_;
  frmRipDialog* ripWindow_ = nullptr;
};

}  // namespace tarvo
