/*
 * Drives the CD ripping window from reading a disc to starting the rip. Choosing a drive reads the
 * disc's contents into toc_ and one grid row per track; the user then names and ticks rows, and
 * the Rip button checks the ticked ones, warns about duplicates and passes them to a frmRipDialog.
 * That window works on while the event loop runs, marks finished tracks through markRipped and
 * ends in ripOver. A row counts as ticked when the item data of its first column is -1, while
 * ripWindow_ and gRipping tell the other handlers that a rip is under way.
 */
#include "intake/frmVBCDRip.h"

#include <QDate>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <exception>

#include "app/DeclairStart.h"
#include "app/EncoderPresets.h"
#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "intake/Api.h"
#include "intake/StagedName.h"
#include "intake/cMp3FileDataWriter.h"
#include "intake/cPluginManager.h"
#include "intake/cTrack.h"
#include "intake/cWavFileDataWriter.h"
#include "intake/frmRipDialog.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kUnknown = QStringLiteral("Unknown");
// At 15 twips to the pixel these limits are 667 by 377 pixels.
constexpr int kMinWidth = 10005;    // twips
constexpr int kMinHeight = 5655;    // twips
// The value is a sum of DrawText flags: 2 (right) + 4 (vertically centred) + 32 (single line) =
// 38.
constexpr int kCellTextFlags = 38;  // right, vertically centred, single line
constexpr int64_t kGrey = 0x808080;

}  // namespace

// The check mark is for the eye only; isRowSelected looks at the cell's item data and not at this
// text.
const QString frmVBCDRip::kTick = QString(QChar(0x2713));

frmVBCDRip::frmVBCDRip() {
  setObjectName(QStringLiteral("frmVBCDRip"));
  Move(0, 0, 12750, 7200);

  menuBar = MenuBar();
  mnuFileTOP = menuBar->addMenu(QStringLiteral("&File"));
  mnuFileTOP->setObjectName(QStringLiteral("mnuFileTOP"));
  // Indexes 0, 1, 3 and 4 are filled and index 2 is not set here, so code that goes through these
  // entries names the indexes it wants, as the loop below and SetControlsEnabled do.
  mnuFile[0] = mnuFileTOP->addAction(QStringLiteral("&Rip..."));
  mnuFile[1] = mnuFileTOP->addSeparator();
  mnuFile[3] = mnuFileTOP->addSeparator();
  mnuFile[4] = mnuFileTOP->addAction(QStringLiteral("E&xit"));
  mnuEditTop = menuBar->addMenu(QStringLiteral("&Edit"));
  mnuEditTop->setObjectName(QStringLiteral("mnuEditTop"));
  mnuEdit[0] = mnuEditTop->addAction(QStringLiteral("&Select All"));
  mnuEdit[1] = mnuEditTop->addAction(QStringLiteral("&Invert Selection"));
  for (int i : {0, 4}) onMenuClick(mnuFile[i], [this, i] { mnuFile_Click(i); });
  for (int i : {0, 1}) onMenuClick(mnuEdit[i], [this, i] { mnuEdit_Click(i); });

  // The controls are children of this panel, which layoutPanel puts below the menu bar, so their
  // coordinates never have to allow for the bar's height.
  pnlMain = new QWidget(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));

  auto label = [this](const char* name, const QString& caption) {
    auto* l = new Label(pnlMain, QLatin1String(name));
    l->setCaption(caption);
    return l;
  };
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new CommandButton(pnlMain, QLatin1String(name));
    b->setCaption(caption);
    return b;
  };
  lblDrives = label("lblDrives", QStringLiteral("&Drive:"));
  cboDrives = new ComboBox(pnlMain, QStringLiteral("cboDrives"), vbComboDropdownList);
  lblDrives->setBuddy(cboDrives);
  cmdRefresh = button("cmdRefresh", QStringLiteral("&Refresh"));
  Command4 = button("Command4", QStringLiteral("Eject CD"));
  Label3 = label("Label3", QString());
  Label3->setFont(QFont(QStringLiteral("Arial"), 7));  // eight lines fit the label's height
  Label3->setAlignment(vbLeftJustify);
  lblArtist = label("lblArtist", QStringLiteral("Artist:"));
  cboArtist = new ComboBox(pnlMain, QStringLiteral("cboArtist"));
  chkCompilation = new CheckBox(pnlMain, QStringLiteral("chkCompilation"));
  chkCompilation->setCaption(QStringLiteral("&Compilation"));
  Label1 = label("Label1", QStringLiteral("Album"));
  cboAlbum = new ComboBox(pnlMain, QStringLiteral("cboAlbum"));
  Label2 = label("Label2", QStringLiteral("Year / Month"));
  cboYear = new ComboBox(pnlMain, QStringLiteral("cboYear"));
  Combo1 = new ComboBox(pnlMain, QStringLiteral("Combo1"));
  grdTracks = new Grid(pnlMain, QStringLiteral("grdTracks"));
  txtEdit = new TextBox(pnlMain, QStringLiteral("txtEdit"));
  // One text box serves as the editor for all grid cells: grdTracks_RequestEdit lays it over the
  // cell and shows it, grdTracks_CancelEdit hides it again.
  txtEdit->hide();
  // Enter, Escape and the loss of focus reach the form through eventFilter; without this line an
  // edit could not be ended from inside the box.
  txtEdit->lineEdit()->installEventFilter(this);
  lblCDDBQuery = label("lblCDDBQuery", QStringLiteral("CDDB &Query:"));
  txtCDDBQuery = new TextBox(pnlMain, QStringLiteral("txtCDDBQuery"));
  // RefreshTrackList compares this text with the disc's query to recognise a disc it has already
  // listed. The placeholder stands until the first refresh replaces it.
  txtCDDBQuery->setText(QStringLiteral("WAITING"));
  lblCDDBQuery->setBuddy(txtCDDBQuery->lineEdit());
  Command2 = button("Command2", QStringLiteral("Select All"));
  Command5 = button("Command5", QStringLiteral("<Format Track Name As Artist - Track Name"));
  Command1 = button("Command1", QStringLiteral("Rip"));
  Command3 = button("Command3", QStringLiteral("Exit"));
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });

  // Fixed places (pixels inside the panel); layoutPanel stretches the rest.
  lblDrives->setGeometry(8, 10, 56, 20);
  cboDrives->setGeometry(70, 8, 300, 24);
  lblArtist->setGeometry(8, 42, 56, 20);
  cboArtist->setGeometry(70, 40, 300, 24);
  Label1->setGeometry(8, 74, 56, 20);
  cboAlbum->setGeometry(70, 72, 300, 24);
  Label2->setGeometry(8, 106, 80, 20);
  cboYear->setGeometry(90, 104, 70, 24);
  Combo1->setGeometry(164, 104, 60, 24);
  chkCompilation->setGeometry(232, 104, 110, 24);
  Command2->setGeometry(350, 104, 90, 26);
  Command5->setGeometry(446, 104, 290, 26);
  Label3->setWordWrap(false);
  // Only the size is set here for these four buttons; layoutPanel places them, since their left
  // edge depends on the window's width.
  cmdRefresh->resize(90, 26);
  Command1->resize(90, 26);
  Command4->resize(90, 26);
  Command3->resize(90, 26);
  // The 8 is also the margin of the whole layout: layoutPanel reads it back from the grid's x, so
  // moving the grid sideways shifts the other parts too.
  grdTracks->move(8, 138);
  lblCDDBQuery->resize(90, 20);
  txtCDDBQuery->resize(300, 24);

  cboDrives->onClick = [this] { RefreshTrackList(); };
  cmdRefresh->onClick = [this] { RefreshTrackList(); };
  Command4->onClick = [this] { Command4_Click(); };
  chkCompilation->onClick = [this] { chkCompilation_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command5->onClick = [this] { Command5_Click(); };
  Command1->onClick = [this] { Command1_Click(); };
  Command3->onClick = [this] { unload(*this); };
  grdTracks->onColumnClick = [this](int column) { grdTracks_ColumnClick(column); };
  grdTracks->onRequestEdit = [this](int row, int column, int key, bool& cancel) {
    grdTracks_RequestEdit(row, column, key, cancel);
  };
  // An edit ends in two steps: this handler copies the box's text into the cell, the next one
  // hides the box and hands the focus back.
  grdTracks->onEditEnding = [this](int row, int column) { grdTracks_PreCancelEdit(row, column); };
  grdTracks->onEditEnded = [this](int, int) { grdTracks_CancelEdit(); };
}

frmVBCDRip::~frmVBCDRip() = default;

// Blends the same two colours as the grid's highlight in SetupGrid, but with 32 in place of 96, so
// a ticked row can be told from the highlighted one.
VbColorValue frmVBCDRip::selectionTint() { return BlendColor(vbHighlight, vbWindowBackground, 32); }

// ---- Load, layout, unload -----------------------------------------------------------------------

void frmVBCDRip::Form_Load() {
  // An exception in any step below is shown in a message and ends the loading there; the form
  // stays open with what was set up before it.
  try {
    // Form_Unload stores Left and Top under these same two keys; without stored values the window
    // opens at 0, 0.
    Move(GetSetting(QStringLiteral("Startup"), QStringLiteral("CDRPosx"), QStringLiteral("0"))
             .toDouble(),
         GetSetting(QStringLiteral("Startup"), QStringLiteral("CDRPosy"), QStringLiteral("0"))
             .toDouble());
    setCaption(App::Title() +
               QStringLiteral(" CD Backup.  (WARNING - IN SOME COUNTRIES, COPYING A CD's MAY BE "
                              "ILEGAL)"));
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    PrepareCdAudio();
    DoEvents();
    SetupGrid();
    FillEntryLists();
    // Shown and painted before the writers and the drives are set up, so the user sees the window
    // while the disc is being read.
    Show();
    repaint();

    cPluginManager& manager = GetPluginManager();
    // The order of these two calls gives the MP3 writer index 2, and the uses of 2 below depend on
    // that. Another writer added before it would shift the number.
    manager.AddPlugin(kWavWriterProgId);
    manager.AddPlugin(kMp3WriterProgId);
    manager.setSelectedPluginIndex(2);

    // The encoder settings go to the MP3 writer the rip will use.
    const EncoderPresetValues presets =
        parsePresets(GetSetting(kPresetsSection, kPresetsKey, kDefaultPresets));
    config_ = manager.PluginConfigByIndex(2);
    if (config_) {
      // The order in this array is the writer's item numbering: the loop passes array index 0 as
      // item 1 (the preset) up to index 4 as item 5 (VBR on or off). Presets without a bit rate
      // send 128, without a sample rate 44100.
      const int32_t items[] = {presets.preset, presets.bitRate.value_or(128),
                               presets.sampleRate.value_or(44100), presets.vbrQuality,
                               presets.vbrEnabled};
      for (int i = 0; i < 5; ++i) config_->SetItem(i + 1, items[i], QStringLiteral("en-us"));
    }

    QString name;
    if (auto info = manager.PluginInformationByIndex(2)) {
      name = info->Information(QStringLiteral("en-us"));
      // An empty name given by the writer shows as "(none)"; when there is no information object
      // at all, the name stays empty.
      if (name.isEmpty()) name = QStringLiteral("(none)");
    }
    Label3->setCaption(u' ' + name + kCrLf + describePresets(presets, QStringLiteral(" (Preset)")));

    // Comes last because choosing the first drive reads its disc straight into the grid, which
    // needs the columns from SetupGrid.
    LoadDrives();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
  // Stands outside the try block, so the timer runs even after a failed load.
  Timer1->setEnabled(true);
}

// Column order matters here: grdTracks_RequestEdit treats the columns up to Date as editable, so a
// new read-only column belongs after it.
void frmVBCDRip::SetupGrid() {
  grdTracks->AddColumn(QStringLiteral("Selected"), QString(), 0, 20);
  grdTracks->AddColumn(QStringLiteral("Name"), QStringLiteral("Track Name"), 0, 170);
  grdTracks->AddColumn(QStringLiteral("Artist"), QStringLiteral("Artist"), 0, 150);
  grdTracks->AddColumn(QStringLiteral("Year"), QStringLiteral("Date"), 0, 70);
  // The format has to yield plain digits, because markRipped, RipDbCheck and Rip read the track
  // number back from the cell's text with toInt(); a text like "No. 4" would turn into 0.
  grdTracks->AddColumn(QStringLiteral("Track"), QStringLiteral("Track"), 1, -1,
                       QStringLiteral("#0"));
  grdTracks->AddColumn(QStringLiteral("StartTime"), QStringLiteral("Start Time"), 1);
  grdTracks->AddColumn(QStringLiteral("Length"), QStringLiteral("Length"), 1);
  // RefreshTrackList stores a plain number in this column and the format makes the text, so 31.5
  // shows as 31.50MB.
  grdTracks->AddColumn(QStringLiteral("Size"), QStringLiteral("Size (Mb)"), 1, -1,
                       QStringLiteral("#0.00MB"));
  // One click on the tick column raises an edit request, which grdTracks_RequestEdit answers by
  // toggling the row and cancelling the edit.
  grdTracks->setClickToEdit(kColSelected, true);
  const VbColorValue highlight = BlendColor(vbHighlight, vbWindowBackground, 96);
  grdTracks->setHighlightColors(highlight, highlight);
  chkCompilation_Click();
}

void frmVBCDRip::Form_Resize() {
  // A minimized or maximized window has its size from the system, so the minimum size is not
  // forced on it and only the panel is laid out.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
    layoutPanel();
    return;
  }
  if (Height() < kMinHeight) setHeight(kMinHeight);
  if (Width() < kMinWidth) setWidth(kMinWidth);
  // Takes down the hourglass that Form_Load puts up, as that method has no reset of its own.
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  layoutPanel();
}

// Stretches the controls to the panel's present size. The fixed positions from the constructor
// serve as anchors, so it can run any number of times without drifting.
void frmVBCDRip::layoutPanel() {
  const int top = menuBarOffset(pnlMain);
  pnlMain->setGeometry(0, top, width(), height() - top);
  const int panelWidth = pnlMain->width(), panelHeight = pnlMain->height();
  const int margin = grdTracks->x();
  constexpr int gap = 7;  // 100 twips
  constexpr int labelWidth = 300;
  // The combos get what the fixed parts leave over. In a panel 900 pixels wide that is 900 - 8 -
  // 70 - 90 - 300 - 14 - 8 = 410; the label then starts at 487 and the buttons at 794, ending at
  // 884. In a narrow panel the width stops at 80.
  const int comboWidth = std::max(80, panelWidth - margin - cboDrives->x() - cmdRefresh->width() -
                                          labelWidth - 2 * gap - margin);
  cboDrives->resize(comboWidth, cboDrives->height());
  cboArtist->resize(comboWidth, cboArtist->height());
  cboAlbum->resize(comboWidth, cboAlbum->height());
  // The writer and its presets: eight lines between the top and the button row below.
  Label3->setGeometry(cboDrives->x() + comboWidth + gap, 2, labelWidth, 102);
  cmdRefresh->move(Label3->x() + labelWidth + gap, 8);
  Command1->move(cmdRefresh->x(), 40);
  Command4->move(cmdRefresh->x(), 72);

  // Leaves room below the grid for the query row. With a panel 450 high the grid gets 450 - 138 -
  // 24 - 10 - 8 = 270, and the query box runs from 413 to 437. The grid never gets lower than 40.
  const int gridHeight =
      std::max(40, panelHeight - grdTracks->y() - txtCDDBQuery->height() - 10 - 8);
  grdTracks->resize(panelWidth - 2 * margin, gridHeight);
  const int queryTop = grdTracks->y() + gridHeight + 5;
  lblCDDBQuery->move(margin, queryTop + 2);
  txtCDDBQuery->setGeometry(lblCDDBQuery->x() + lblCDDBQuery->width(), queryTop,
                            cmdRefresh->x() - gap - lblCDDBQuery->x() - lblCDDBQuery->width(),
                            txtCDDBQuery->height());
  Command3->move(cmdRefresh->x(), queryTop);
  Command5->resize(std::max(160, panelWidth - margin - Command5->x()), Command5->height());
}

void frmVBCDRip::Form_QueryUnload(int& cancel, int unloadMode) {
  // Only closing from the window's own control menu is refused during a rip. An unload asked for
  // by code goes through, and Form_Unload then cancels the rip.
  if (gRipping && unloadMode == vbFormControlMenu) {
    MsgBox(QStringLiteral("Please Cancel From Rip Progress First !"));
    cancel = 1;
  }
}

void frmVBCDRip::Form_Unload(int&) {
  Timer1->setEnabled(false);
  try {
    SaveSettings(QStringLiteral("Startup"), {{QStringLiteral("CDRPosx"), QString::number(Left())},
                                             {QStringLiteral("CDRPosy"), QString::number(Top())}});
  } catch (const std::exception&) {
    // The position is only a convenience.
  }
  if (ripWindow_) {  // a rip going on reports to nothing any more
    // The rip window holds a plain pointer to this form for its track marks and may live on after
    // it. The pointer is taken away before the cancel, so no late mark reaches a form that is
    // gone.
    ripWindow_->setTrackMarks(nullptr);
    ripWindow_->requestCancel();
    ripWindow_ = nullptr;
  }
  config_.reset();
  drives_.reset();
  toc_.reset();
  // The library manager (caller 2) is enabled again by the form registry that opened this form.
  if (gRipperCaller != 2) {
    // Frees the tool form slot and, if a hook is set, goes back to the console.
    gToolFormOpen = false;
    if (gReturnToConsoleHook) gReturnToConsoleHook();
  }
  // Cleared only after the test above, which still needs to know who opened the form.
  gRipperCaller = 0;
  ToolFormClosed(*this);
}

// ---- Drives and the track list ------------------------------------------------------------------

void frmVBCDRip::LoadDrives() {
  try {
    drives_ = std::make_unique<cDriveList>();
    drives_->Initialise(App::Path() + QStringLiteral("/cdrip.ini"));
    // Drives count from 1 and combo entries from 0, so entry 0 is drive 1.
    for (int i = 1; i <= drives_->DriveCount(); ++i) cboDrives->AddItem(drives_->Drive(i).Name());
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    return;
  }
  // With no drive listed there is no click to start a refresh, so it is called directly; it then
  // shows "No CD Selected" and leaves Refresh and Exit usable.
  if (cboDrives->ListCount() == 0)
    RefreshTrackList();
  else
    cboDrives->setListIndex(0);  // its click reads the disc
}

// Rebuilds the grid from the chosen drive, or leaves it alone if the same disc is still in. It
// runs in three steps: read the disc, fill the rows or a one-line message, then enable the
// controls to match.
void frmVBCDRip::RefreshTrackList() {
  // An edit still open belongs to a row that may be cleared below, so it is ended first.
  if (grdTracks->isEditing()) grdTracks->CancelEdit();
  const int drive = drives_ ? chosenDrive() : 0;
  std::shared_ptr<cDiscToc> toc;
  QString query;
  bool present = false;
  if (drive >= 1 && drive <= drives_->DriveCount()) {
    cCdDrive& d = drives_->Drive(drive);
    present = d.DiscPresent();
    if (present) toc = d.Contents();
    // A disc whose contents can't be had, or that lists no tracks, is treated like an empty drive.
    present = present && toc && toc->TrackCount() > 0;
    if (present) query = toc->QueryText();
  }

  bool filled = false;
  // The query text serves as the disc's identity. Pressing Refresh with the same disc in keeps the
  // names already typed, while a changed text in the query box makes the rows be built anew.
  if (!query.isEmpty() && query == txtCDDBQuery->Text()) {
    filled = true;  // the same disc: entries and ticks stay
  } else {
    grdTracks->Clear();
    SetControlsEnabled(false);
    // Emptied together with toc_, so a disc that is taken out and put back after a refresh in
    // between is read again from scratch.
    txtCDDBQuery->setText(QString());
    toc_.reset();
    if (drive < 1 || drive > (drives_ ? drives_->DriveCount() : 0)) {
      // This row only carries a message. As filled stays false, the grid and the Rip button stay
      // disabled and the row can't be ticked.
      grdTracks->AddRow();
      grdTracks->setCellText(1, kColName, QStringLiteral("No CD Selected"));
    } else if (!present) {
      grdTracks->AddRow();
      grdTracks->setCellText(1, kColName, QStringLiteral("No CD In Drive"));
    } else {
      // Kept for Rip, which shares the same contents with the rip window and refuses to start
      // without them.
      toc_ = toc;
      txtCDDBQuery->setText(query);
      grdTracks->setRedraw(false);
      for (int n = 1; n <= toc_->TrackCount(); ++n) {
        const cTocEntry& entry = toc_->Entry(n);
        grdTracks->AddRow();
        grdTracks->setCellDetails(n, kColSelected, kTick, std::nullopt, std::nullopt,
                                  QFont(QStringLiteral("Sans"), 10), -1);
        // The number is padded to two digits, so track 3 becomes "Track 03" and track 12 "Track
        // 12".
        grdTracks->setCellText(
            n, kColName,
            QStringLiteral("Track %1").arg(entry.TrackNumber(), 2, 10, QLatin1Char('0')));
        grdTracks->setCellText(n, kColArtist, QString());
        grdTracks->setCellText(n, kColYear, QString());
        const std::pair<int, QString> texts[] = {{kColStart, entry.StartTime()},
                                                 {kColLength, entry.Length()}};
        grdTracks->setCellDetails(n, kColTrack, QString(), kCellTextFlags, kGrey);
        grdTracks->setCellValue(n, kColTrack, entry.TrackNumber());
        for (const auto& [column, text] : texts)
          grdTracks->setCellDetails(n, column, text, kCellTextFlags, kGrey);
        grdTracks->setCellDetails(n, kColSize, QString(), kCellTextFlags, kGrey);
        // Bytes to megabytes: 52428800 / 1048576 gives 50, shown as 50.00MB.
        grdTracks->setCellValue(n, kColSize, double(entry.Size()) / 1048576.0);
        // Every track starts out unticked: this sets the item data to 0, and removes the tick text
        // and the tint, after the row's cells have been written.
        SetRowSelected(n, false);
      }
      grdTracks->setRedraw(true);
      filled = toc_->TrackCount() >= 1;
    }
  }

  SetControlsEnabled(filled);
  if (filled && grdTracks->Rows() > 0) grdTracks->setSelectedCell(1, kColName);
  // SetControlsEnabled(false) has just switched off the whole form. The drive list, Refresh and
  // Exit come back, so the user can insert a disc, pick another drive or leave.
  if (!filled) {
    pnlMain->setEnabled(true);
    cboDrives->setEnabled(true);
    cboDrives->setBackColor(vbWindowBackground);
    cmdRefresh->setEnabled(true);
    Command3->setEnabled(true);
  }
  repaint();
}

bool frmVBCDRip::isRowSelected(int row) const {
  return grdTracks->CellItemData(row, kColSelected) == -1;
}

// Changes the three signs of a ticked row together: item data, tick text and tint. Writing only
// one of them would let the grid show something other than what Rip takes.
void frmVBCDRip::SetRowSelected(int row, bool selected) {
  grdTracks->setRedraw(false);
  grdTracks->setCellItemData(row, kColSelected, selected ? -1 : 0);
  grdTracks->setCellText(row, kColSelected, selected ? kTick : QString());
  // The wider type leaves room for -1 beside the colours. An unticked row gets -1, which also
  // wipes a yellow, red or green mark left by an earlier check or rip.
  const int64_t tint = selected ? int64_t(selectionTint()) : -1;
  for (int c = 1; c <= grdTracks->Columns(); ++c) grdTracks->setCellBackColor(row, c, tint);
  grdTracks->setRedraw(true);
}

// Colours a row without touching its tick. Where both change, it has to run after SetRowSelected,
// which would otherwise overwrite the colour.
void frmVBCDRip::SetRowBackColor(int64_t color, int row) {
  grdTracks->setRedraw(false);
  for (int c = 1; c <= grdTracks->Columns(); ++c) grdTracks->setCellBackColor(row, c, color);
  grdTracks->setRedraw(true);
}

void frmVBCDRip::SetControlsEnabled(bool enabled) {
  const VbColorValue back = enabled ? vbWindowBackground : vbButtonFace;
  for (ComboBox* c : {cboDrives, cboArtist, cboAlbum, cboYear, Combo1}) {
    c->setEnabled(enabled);
    c->setBackColor(back);
  }
  for (TextBox* t : {txtEdit, txtCDDBQuery}) {
    t->setEnabled(enabled);
    t->setBackColor(back);
  }
  // Every menu entry but the File menu's title and the separators.
  mnuEditTop->menuAction()->setEnabled(enabled);
  for (QAction* a : {mnuFile[0], mnuFile[4], mnuEdit[0], mnuEdit[1]}) a->setEnabled(enabled);
  grdTracks->setEnabled(enabled);
  // Exit is among these buttons, so while a rip has the controls disabled the form can't be closed
  // with it.
  for (CommandButton* b : {Command1, Command2, Command3, Command4, Command5, cmdRefresh})
    b->setEnabled(enabled);
  chkCompilation->setEnabled(enabled);
  if (enabled) chkCompilation_Click();
}

void frmVBCDRip::Command2_Click() {
  // The caption is the button's only state, so it must match the text set in the constructor. The
  // first press ticks all rows and the next inverts them: if nothing was changed in between, that
  // unticks them all.
  if (Command2->Caption() == u"Select All") {
    mnuEdit_Click(0);
    Command2->setCaption(QStringLiteral("Invert"));
  } else {
    mnuEdit_Click(1);
    Command2->setCaption(QStringLiteral("Select All"));
  }
}

void frmVBCDRip::mnuEdit_Click(int index) {
  for (int r = 1; r <= grdTracks->Rows(); ++r)
    SetRowSelected(r, index == 0 ? true : !isRowSelected(r));
}

void frmVBCDRip::mnuFile_Click(int index) {
  if (index == 0) Command1_Click();  // the same checks as the Rip button
  if (index == 4) unload(*this);
}

void frmVBCDRip::Command4_Click() {
  const int drive = drives_ ? chosenDrive() : 0;
  if (drive < 1 || drive > drives_->DriveCount()) return;
  try {
    // The flag records what this program last did with the tray; the drive itself is not asked. It
    // changes only after the drive call has returned, so a failed call leaves flag and caption as
    // they were.
    if (gCdDoorOpen) {
      drives_->Drive(drive).CloseTray();
      gCdDoorOpen = false;
      // The disc may have been changed while the tray was open. If it is the same one,
      // RefreshTrackList keeps the entries.
      RefreshTrackList();
      Command4->setCaption(QStringLiteral("EJect CD"));
    } else {
      drives_->Drive(drive).OpenTray();
      gCdDoorOpen = true;
      Command4->setCaption(QStringLiteral("Close Tray"));
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void frmVBCDRip::Timer1_Timer() {
  // While a rip runs its window stays on top (it has no owner window to stay above).
  if (ripWindow_) return;
  // Brings the window to the front at each tick, unless it is hidden, minimized or maximized.
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && isVisible()) ZOrder(0);
}

// Looks the row up by the CD's track number, which is what the rip knows, and not by its position
// in the grid. Rip has already passed on the ticked rows, so unticking one here affects only the
// next rip.
void frmVBCDRip::markRipped(int cdTrackNumber) {
  for (int r = 1; r <= grdTracks->Rows(); ++r) {
    if (grdTracks->CellText(r, kColTrack).toInt() != cdTrackNumber) continue;
    grdTracks->setCellItemData(r, kColSelected, 0);
    grdTracks->setCellText(r, kColSelected, QString());
    SetRowBackColor(kGreen, r);
  }
}

// ---- Entry boxes, editing, checks ---------------------------------------------------------------

void frmVBCDRip::FillEntryLists() {
  // A filled artist list means the lists were set up before; filling them again would double the
  // entries.
  if (cboArtist->ListCount() > 0) return;
  // The names start at index 1 and entry 0 is skipped; entries beginning with "~ALL" are not
  // offered as artists.
  for (size_t i = 1; i < gArtistNames.size(); ++i)
    if (!gArtistNames[i].startsWith(QStringLiteral("~ALL"))) cboArtist->AddItem(gArtistNames[i]);
  if (cboArtist->ListCount() > 0) cboArtist->setListIndex(0);
  for (size_t i = 1; i < gAlbumNames.size(); ++i)
    if (!gAlbumNames[i].startsWith(QStringLiteral("~ALL"))) cboAlbum->AddItem(gAlbumNames[i]);
  // Command1_Click looks for exactly this text to ask whether the rip should go on without an
  // album.
  cboAlbum->setText(kUnknown);
  // Counts down, so that entry 0, chosen below, is the current year.
  for (int year = QDate::currentDate().year(); year >= 1950; --year)
    cboYear->AddItem(QString::number(year));
  cboYear->setListIndex(0);
  // The first entry, "xxx", stands for no month, as in the default date 0000-xxx.
  for (const QString& month :
       QStringLiteral("xxx,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec").split(u','))
    Combo1->AddItem(month);
  Combo1->setListIndex(0);
}

void frmVBCDRip::chkCompilation_Click() {
  if (chkCompilation->Value() != vbUnchecked) {
    // Applied again at every enabling: the "??" shown already is not the artist to keep.
    if (cboArtist->Text() != u"??") cboArtist->setTag(cboArtist->Text());
    cboArtist->setText(QStringLiteral("??"));
  } else {
    cboArtist->setText(cboArtist->Tag());
  }
}

// A click on the Artist or Date heading copies the entry boxes' value down that column; other
// headings do nothing.
void frmVBCDRip::grdTracks_ColumnClick(int column) {
  QString value;
  if (column == kColArtist) {
    if (cboArtist->Text() == u"??" || cboArtist->Text().isEmpty()) {
      MsgBox(QStringLiteral("Please Select Or Enter a Valid Artist Name"));
      return;
    }
    value = cboArtist->Text().trimmed();
  } else if (column == kColYear) {
    // Joins year and month into one text, such as 1998-Mar, or 1998-xxx without a month.
    value = cboYear->Text().trimmed() + u'-' + Combo1->Text().trimmed();
  } else {
    return;
  }
  // For a compilation only the cells highlighted in the grid are filled. CellSelected means that
  // highlight and has nothing to do with the ticks.
  const bool onlySelected = chkCompilation->Value() != vbUnchecked;
  for (int r = 1; r <= grdTracks->Rows(); ++r)
    if (!onlySelected || grdTracks->CellSelected(r, column))
      grdTracks->setCellText(r, column, value);
}

void frmVBCDRip::grdTracks_RequestEdit(int row, int column, int keyAscii, bool& cancel) {
  // The tick column has no text to edit: the request toggles the row, and cancel keeps the grid
  // from starting an edit.
  if (column == kColSelected) {
    SetRowSelected(row, !isRowSelected(row));
    cancel = true;
    return;
  }
  // The columns after Date come from the disc and can't be edited.
  if (column > kColYear) {
    cancel = true;
    return;
  }
  const QRect cell = grdTracks->cellBoundary(row, column);
  // The cell's rectangle is relative to the grid, but the box is a child of the panel, so the
  // grid's own position is added.
  txtEdit->setGeometry(grdTracks->x() + cell.left() + 1, grdTracks->y() + cell.top() + 2,
                       cell.width(), cell.height());
  // A code below 32 is no printable character, so the cell's old text is opened with all of it
  // selected. A printable key replaces the text: B (66) opens the box with "B" and the cursor
  // behind it.
  if (keyAscii < 32) {
    txtEdit->setText(grdTracks->CellText(row, column));
    txtEdit->lineEdit()->selectAll();
  } else {
    txtEdit->setText(QString(QChar(keyAscii)));
    txtEdit->lineEdit()->setCursorPosition(1);
  }
  txtEdit->show();
  txtEdit->raise();
  txtEdit->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void frmVBCDRip::grdTracks_PreCancelEdit(int row, int column) {
  grdTracks->setCellText(row, column, txtEdit->Text());
}

void frmVBCDRip::grdTracks_CancelEdit() {
  // Read before hiding, since a hidden box loses the focus. If the user has already clicked on
  // another control, the focus stays there and is not pulled back to the grid.
  const bool hadFocus = txtEdit->lineEdit()->hasFocus();
  txtEdit->hide();
  if (hadFocus) grdTracks->setFocus(Qt::OtherFocusReason);
}

bool frmVBCDRip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtEdit->lineEdit()) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Only Enter and Escape are turned into their character codes, 13 and 27, and kept from the
      // line edit; other keys give 0 and go on as normal typing.
      int ascii = key == Qt::Key_Return || key == Qt::Key_Enter ? 13
                  : key == Qt::Key_Escape                       ? 27
                                                                : 0;
      if (ascii) {
        runHandler(txtEdit, "KeyPress", [this, &ascii] { txtEdit_KeyPress(ascii); });
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      runHandler(txtEdit, "LostFocus", [this] {
        // The focus can also leave when no edit is open any more, hence the test.
        if (grdTracks->isEditing()) grdTracks->CancelEdit();
      });
    }
  }
  return Form::eventFilter(watched, event);
}

void frmVBCDRip::txtEdit_KeyPress(int& keyAscii) {
  if (keyAscii == 13) {
    keyAscii = 0;
    // The edit is closed first, so the text is stored before the selection moves to another cell.
    grdTracks->EndEdit();
    const int row = grdTracks->SelectedRow(), column = grdTracks->SelectedCol();
    if (row < 1) return;
    // Enter leads through the cells to be typed. In a compilation it goes from the name in row 3
    // to the artist in row 3 and then to the name in row 4; otherwise it goes down the names. On
    // the last row the selection stays where it is.
    if (chkCompilation->Value() == vbChecked && column == kColName)
      grdTracks->setSelectedCell(row, kColArtist);
    else if (row < grdTracks->Rows())
      grdTracks->setSelectedCell(row + 1, kColName);
  } else if (keyAscii == 27) {
    grdTracks->CancelEdit();
    keyAscii = 0;
  }
}

void frmVBCDRip::Command5_Click() {
  for (int r = 1; r <= grdTracks->Rows(); ++r) {
    if (!isRowSelected(r)) continue;
    const QString artist = grdTracks->CellText(r, kColArtist);
    if (artist.isEmpty()) continue;
    const QString name = grdTracks->CellText(r, kColName);
    // A name that already starts with the artist is left alone, so a second press adds nothing:
    // "Rain" by "Kite" becomes "Kite - Rain" and stays so. The comparison heeds upper and lower
    // case.
    if (!name.startsWith(artist))
      grdTracks->setCellText(r, kColName, artist + QStringLiteral(" - ") + name);
  }
}

// Applies the same test as Command5_Click to the ticked rows, so names that button has formatted
// pass. Rows without an artist are not judged.
bool frmVBCDRip::TrackNamesConventional() {
  for (int r = 1; r <= grdTracks->Rows(); ++r) {
    if (!isRowSelected(r)) continue;
    const QString artist = grdTracks->CellText(r, kColArtist);
    if (!artist.isEmpty() && !grdTracks->CellText(r, kColName).startsWith(artist)) return false;
  }
  return true;
}

// Expects goOn to be true on entry: when all rows pass it is left as it was, and only refusals and
// the answer about defaults change it.
void frmVBCDRip::ValidateSelection(bool& goOn) {
  bool artistEmpty = false, anySelected = false;
  try {
    if (cboYear->Text().trimmed().isEmpty()) cboYear->setText(QStringLiteral("0000"));
    if (Combo1->Text().trimmed().isEmpty()) Combo1->setText(QStringLiteral("xxx"));
    auto refuse = [&goOn](int row, const char* column) {
      MsgBox(QStringLiteral("The Error Is In Row ") + QString::number(row) + QLatin1String(column));
      goOn = false;
    };
    for (int r = 1; r <= grdTracks->Rows(); ++r) {
      if (!isRowSelected(r)) continue;
      anySelected = true;
      // An empty name passes: the file is then named after the track number.
      const QString name = grdTracks->CellText(r, kColName).trimmed();
      if (!name.isEmpty() && !ValidateName(name)) {
        refuse(r, " Of Track Name Column");
        return;
      }
      const QString artist = grdTracks->CellText(r, kColArtist).trimmed();
      if (artist.isEmpty()) {
        // An empty artist is no refusal yet. Leaving the loop leads to the question below, where
        // the user can have defaults filled in.
        goOn = false;
        artistEmpty = true;
        break;
      }
      if (!ValidateName(artist)) {
        refuse(r, " Of Artist Name Column");
        return;
      }
      const QString date = grdTracks->CellText(r, kColYear).trimmed();
      if (date.isEmpty()) {
        goOn = false;
        break;
      }
      const bool dateOk = ValidateDate(date);
      const bool nameOk = ValidateName(date);
      if (!(dateOk && nameOk)) {
        refuse(r, " Of Date Column");
        return;
      }
    }
    if (!anySelected) {
      MsgBox(QStringLiteral("Please Select Some Tracks To Rip !"));
      goOn = false;
      return;
    }
    if (goOn) return;
    // The text names the first kind of gap found, but a Yes fills both empty artists and empty
    // dates in all ticked rows.
    const QString question =
        (artistEmpty ? QStringLiteral("1 or more Entries in Artist Columns are Empty ! (Default "
                                      "Artist = Unknown)")
                     : QStringLiteral("1 Or More Entries In Year Columns are Empty ! (Default "
                                      "Date = 0000-xxx)")) +
        kCrLf + kCrLf + QStringLiteral("Would You Like ") + App::Title() +
        QStringLiteral(" To Insert Defaults into Empty Rows ?");
    // Any answer but Yes leaves goOn false, and the rip does not start.
    if (MsgBox(question, vbYesNo + vbQuestion) != vbYes) return;
    for (int r = 1; r <= grdTracks->Rows(); ++r) {
      if (!isRowSelected(r)) continue;
      // A cell of blanks only counts as empty too: a blank artist would stage the file loose.
      if (grdTracks->CellText(r, kColArtist).trimmed().isEmpty())
        grdTracks->setCellText(r, kColArtist, kUnknown);
      if (grdTracks->CellText(r, kColYear).trimmed().isEmpty())
        grdTracks->setCellText(r, kColYear, QLatin1String(kNoDate));
    }
    goOn = true;
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

// Looks for each ticked row in the library folder, gPaths[3], and in the artist folders of
// gPaths[8]. Library matches turn yellow and stay ticked; matches in the artist folders turn red
// and are unticked. Unlike ValidateSelection it sets goOn itself.
void frmVBCDRip::RipDbCheck(bool& goOn) {
  goOn = true;
  int libraryDuplicates = 0, utilityDuplicates = 0;
  // DoEvents below lets input through during the check; with the form disabled the user can't
  // change rows that are being compared. Both ways out have to enable it again.
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  try {
    for (int r = 1; r <= grdTracks->Rows(); ++r) {
      if (!isRowSelected(r)) continue;
      const QString name = grdTracks->CellText(r, kColName);
      // The file layer's lookups ignore case, so ".mp3" also finds ".MP3".
      const QString base = gFso.BuildPath(gPaths[3], name.trimmed());
      if (gFso.FileExists(base + QStringLiteral(".mp3"))) {
        ++libraryDuplicates;
        SetRowBackColor(kYellow, r);
      }
      // The title the rip would stage, as well as the name as typed.
      cTrack staged;
      staged.Init(grdTracks->CellText(r, kColTrack).toInt(), name, QString(), QString(), QString(),
                  QString(), QString(), 0);
      const QString typedKey = name.toUpper();
      // The extension is added so that the key is built from a full file name, like the keys of
      // the files found in the folders.
      const QString stagedTitle =
          stagedDuplicateKey(staged.FileName() + QStringLiteral(".mp3")).toUpper();
      const QStringList folders = gFso.SubFolders(gPaths[8]);
      DoEvents();
      for (const QString& folder : folders) {
        for (const QString& file : gFso.Files(gFso.BuildPath(gPaths[8], folder))) {
          const QString key = stagedDuplicateKey(file).toUpper();
          if (key != typedKey && key != stagedTitle) continue;
          // Counts matches, one at most per artist folder. For a row that is in the library and in
          // two folders, the first match takes the library count from 1 to 0 and turns the row
          // red; at the second the row is no longer yellow, so only this count rises, to 2.
          ++utilityDuplicates;
          // Read before the row is deselected, which clears its colour: a row found in both
          // places counts as a utility duplicate only.
          if (grdTracks->CellBackColor(r, kColName) == kYellow) --libraryDuplicates;
          SetRowSelected(r, false);
          SetRowBackColor(kRed, r);
          break;  // on with the next artist folder
        }
      }
    }
  } catch (const std::exception& e) {
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    // The rows are marked as far as the check got: the user decides whether that is enough. The
    // box gives the reason; the error log keeps where it came from.
    LogError(QStringLiteral("RipDbCheck: ") + describeError(e));
    if (MsgBox(describeError(e) + kCrLf + QStringLiteral("Continue With Rip ?"),
               vbOKCancel + vbExclamation) == vbCancel)
      goOn = false;
    return;
  }
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);

  QString message;
  if (libraryDuplicates > 0)
    message +=
        QString::number(libraryDuplicates) +
        QStringLiteral(" File/s  Already Exist In The Main Data Base") + kCrLf +
        QStringLiteral("These File/s Have Been Highlighted In Yellow") + kCrLf +
        QStringLiteral("If It Is Your Intention to Replace the Data base File/s, Click O.K.") +
        kCrLf + kCrLf;
  if (utilityDuplicates > 0)
    message +=
        QString::number(utilityDuplicates) +
        QStringLiteral(" File/s Already Existed In The Utilities Folder And Can Not Be Copied") +
        kCrLf + QStringLiteral("Without first Re-Naming Them !") + kCrLf +
        QStringLiteral("These File/s Have Been Deselected And Highlighted In Red") + kCrLf + kCrLf;
  if (libraryDuplicates > 0 || utilityDuplicates > 0) {
    // On OK the yellow rows are still ticked and will be ripped, while the red ones are already
    // unticked and left out by Rip.
    if (MsgBox(message + kCrLf + QStringLiteral("Continue With Rip ?"), vbOKCancel + vbInformation,
               QStringLiteral("Track Ripper")) == vbCancel)
      goOn = false;
  }
}

// ---- Rip start ----------------------------------------------------------------------------------

void frmVBCDRip::Command1_Click() {
  // Stops a second rip from being started while one is running.
  if (gRipping) return;
  bool goOn = true;
  ValidateSelection(goOn);
  if (!goOn) return;
  // Asked after ValidateSelection, which may have filled in artists, so the names are compared
  // with the artists the rip will use.
  if (!TrackNamesConventional() &&
      MsgBox(QStringLiteral("1 or More Track Names Are UnConventional !(Not Artist Name - Track "
                            "Title)") +
                 kCrLf + QStringLiteral("Continue With Track Rip ?"),
             vbYesNo + vbQuestion) == vbNo)
    return;
  RipDbCheck(goOn);
  if (!goOn) return;
  if (cboAlbum->Text().trimmed().isEmpty()) cboAlbum->setText(kUnknown);
  // Fixed here once; Rip gives this same album to each track.
  albumText_ = cboAlbum->Text().trimmed();
  if (albumText_ == kUnknown &&
      MsgBox(QStringLiteral("You Have not Specified An Album For Your Selections !") + kCrLf +
                 QStringLiteral("Continue With Track Rip ?"),
             vbYesNo + vbQuestion) == vbNo)
    return;
  // For this caller the form disappears during the rip, and returnAfterRip shows it again.
  if (gRipperCaller == 1) Hide();
  Rip();
}

void frmVBCDRip::Rip() {
  frmRipDialog* window = nullptr;
  try {
    // The disc may have been taken out since it was listed, so drive, disc and contents are
    // checked again. returnAfterRip then brings back a form that Command1_Click has hidden.
    const int drive = drives_ ? chosenDrive() : 0;
    if (drive < 1 || drive > drives_->DriveCount() || !drives_->Drive(drive).DiscPresent() ||
        !toc_) {
      returnAfterRip();
      return;
    }
    window = newForm<frmRipDialog>();
    window->setWriter(GetPluginManager().WaveWriter());
    window->setOutputDir(gPaths[8]);
    window->setRipTOC(toc_);
    window->setTrackMarks(this);
    const QString comment = App::Title() + u' ' + QString::number(App::Major()) + u'.' +
                            QString::number(App::Minor()) + u'.' +
                            QString::number(App::Revision()) + u'.';
    for (int r = 1; r <= grdTracks->Rows(); ++r) {
      // Takes the ticked rows in grid order, with names, artists and dates as they stand in the
      // cells.
      if (grdTracks->CellItemData(r, kColSelected) == 0) continue;
      cTrack track;
      track.Init(grdTracks->CellText(r, kColTrack).toInt(), grdTracks->CellText(r, kColName),
                 grdTracks->CellText(r, kColArtist), grdTracks->CellText(r, kColTrack),
                 grdTracks->CellText(r, kColYear), comment, albumText_, 0);
      window->AddTrack(track);
    }
    // Set before DoEvents, which may deliver another click on Rip; Command1_Click then turns it
    // away.
    gRipping = true;
    SetControlsEnabled(false);
    repaint();
    DoEvents();
  } catch (const std::exception& e) {
    if (window) unload(*window);
    HandleError(QStringLiteral("Rip"), e);
    setEnabled(true);
    return;
  }
  // The rip runs on while the event loop does; its end comes back through RipOver.
  ripWindow_ = window;
  connectHandler(window, &frmRipDialog::RipOver, this, "RipOver", [this] { ripOver(); });
  try {
    window->RipSelected();
  } catch (const std::exception& e) {
    // If RipOver was handled before the exception, the pointer is already null and the window is
    // left alone. Otherwise it is cleared first and the window unloaded.
    if (ripWindow_) {
      ripWindow_ = nullptr;
      unload(*window);
    }
    MsgBox(QStringLiteral("An Error Occurred During Ripping: ") + describeError(e),
           vbOKOnly + vbExclamation);
    // Ends the running state after a failure too. If ripOver has run already, a second call sets
    // the same values again.
    ripOver();
  }
}

// gRipping falls before the controls come back, so a click on Rip is accepted as soon as the
// button is usable.
void frmVBCDRip::ripOver() {
  ripWindow_ = nullptr;
  gRipping = false;
  SetControlsEnabled(true);
  returnAfterRip();
}

void frmVBCDRip::returnAfterRip() {
  // Only for caller 1 was the form hidden, so otherwise there is nothing to bring back.
  if (gRipperCaller != 1) return;
  Form* other = gActiveToolForm.data();
  // While this form was hidden the user may have opened another tool form, which now holds the
  // slot.
  if (other && other != this) {
    MsgBox(App::Title() + QStringLiteral(" Has Completed Ripping your Selections ") + kCrLf +
           QStringLiteral("The Task you Are Currently Working on Needs to be closed !") + kCrLf +
           QStringLiteral("To Resume working with ") +
           (toolFormName(*other).isEmpty() ? other->objectName() : toolFormName(*other)) +
           QStringLiteral(", Please Exit the Ripper and Re-Select !"));
    // The other form is only hidden, not unloaded, and this one takes its place as the active tool
    // form.
    other->Hide();
    gActiveToolForm = this;
  }
  Show();
}

}  // namespace tarvo
