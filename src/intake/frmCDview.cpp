/*
 * Builds the import window and runs the parts of it that come before and around a search or an
 * import: drive and folder choice, row selection, deleting chosen files, and the locking of
 * controls. Form_Initialize makes the progress bar that Form_Load then ties to Picture1, so they
 * must run in that order. The load fills the drive box and the pick lists, and a drive choice ends
 * in setCurrentFolder, which keeps Dir1 and the current folder in step. Handlers change rows
 * through `list_`, and `busy_` blocks closing, row clicks and form clicks while a long operation
 * lets events run.
 */
#include "intake/frmCDview.h"

#include <QAction>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>

#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "intake/IntakeHelpers.h"
#include "intake/ListLabelEdit.h"
#include "library/LibraryManagerLink.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/VbColor.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// Creates every control at a fixed place and ties it to its handler. The drive source and the
// mounter are set last and are first used by the load or a click, so a replacement put in between
// construction and load takes effect for the first fill.
frmCDview::frmCDview() {
  setObjectName(QStringLiteral("frmCDview"));
  setCaption(QStringLiteral("MP3 / Wav File Import"));
  setFixedSize(920, 640);

  MenuBar = new QMenuBar(this);
  MenuBar->setGeometry(0, 0, 920, 24);
  ImpOther = MenuBar->addMenu(QStringLiteral("&Merge External Data Bases"));
  ImpOther->setObjectName(QStringLiteral("ImpOther"));
  TarvoImp = ImpOther->addAction(QStringLiteral("&Tarvo 2000"));
  TarvoImp->setObjectName(QStringLiteral("TarvoImp"));
  ZelImp = ImpOther->addAction(QStringLiteral("&ZEL70 Pro"));
  ZelImp->setObjectName(QStringLiteral("ZelImp"));
  onMenuClick(TarvoImp, [this] { TarvoImp_Click(); });
  onMenuClick(ZelImp, [this] { ZelImp_Click(); });

  Combo1 = new ComboBox(this, QStringLiteral("Combo1"), vbComboDropdownList);
  Combo1->setGeometry(10, 32, 250, 24);
  Combo1->onClick = [this] { Combo1_Click(); };
  Command5 = makeButton(this, "Command5", QStringLiteral("Refresh"), 10, 60, 120);
  Command5->onClick = [this] { FillDriveList(); };
  Command12 = makeButton(this, "Command12", QStringLiteral("Map Network Drive"), 135, 60, 125);
  Command12->onClick = [this] { MapNetworkDrive(); };
  Dir1 = new DirListBox(this, QStringLiteral("Dir1"));
  Dir1->setGeometry(10, 90, 250, 300);
  Dir1->setToolTipText(QStringLiteral("Double Click An Item To Expand"));
  // Follows the user's moves in the folder tree. While setCurrentFolder moves Dir1 itself,
  // `followDir1_` is off, so the exact SourcePath it was given is not replaced by one rebuilt from
  // display text.
  Dir1->onChange = [this] {
    if (followDir1_) currentFolder_ = SourcePath::fromDisplay(Dir1->Path());
  };

  Check1 = new CheckBox(this, QStringLiteral("Check1"));
  // The caption takes two lines of the box, as the box's height has room for.
  Check1->setCaption(QStringLiteral("Delete Source Files After\nSuccessful Import "));
  Check1->setGeometry(10, 396, 250, 40);
  Check1->onClick = [this] { Check1_Click(); };
  Command11 = makeButton(this, "Command11", QStringLiteral("Search"), 10, 440, 120, 30);
  Command11->onClick = [this] { Command11_Click(); };
  Command1 = makeButton(this, "Command1", QStringLiteral("IMPORT"), 135, 440, 125, 30);
  Command1->onClick = [this] { Command1_Click(); };
  // Nothing is selected at the start; UpdateImportButton turns IMPORT on once a row is chosen.
  Command1->setEnabled(false);
  Command3 = makeButton(this, "Command3", QStringLiteral("Select All"), 10, 474, 120);
  Command3->onClick = [this] { Command3_Click(); };
  Command2 = makeButton(this, "Command2", QStringLiteral("Delete"), 135, 474, 125);
  Command2->onClick = [this] { Command2_Click(); };

  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(270, 32, 640, 400);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  // The play queue's dark background, on which the cyan, yellow, red and grey rows read.
  {
    QPalette p = ListView1->palette();
    // All three colour groups are set, because the form is disabled during loads and loses focus
    // to other windows; with one group alone the rows would change colour then.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      p.setColor(group, QPalette::Base, toQColor(kQueueBackColor));
      p.setColor(group, QPalette::AlternateBase, toQColor(kQueueBackColor));
      p.setColor(group, QPalette::Text, toQColor(kImportListText));
    }
    ListView1->setPalette(p);
  }
  const struct {
    const char* heading;
    int twips;
  } columns[] = {{"Track Title", 2850}, {"Artist", 1500},      {"Date", 900},
                 {"Comments", 1200},    {"From Folder", 1350}, {"Path", 1500}};
  // The columns share the list's width, so "From Folder" and "Path" show without scrolling; a
  // long path ends in an ellipsis.
  for (const auto& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.heading), c.twips);
  // Every date shows whole; the comments column gives up the room the dates take.
  if (const int added = fitColumnToTexts(ListView1, 2, libraryDateSamples()))
    ListView1->header()->resizeSection(3,
                                       std::max(40, ListView1->header()->sectionSize(3) - added));
  // showRow fills the cells by position, so the order of the headings added above and the order of
  // its texts must stay the same.
  list_ = std::make_unique<ListedRows<ImportRow>>(ListView1, &frmCDview::showRow);
  ListView1->onItemClick = [this](ListItem* item) { ListView1_ItemClick(item); };
  ListView1->onColumnClick = [this](int column) { ListView1_ColumnClick(column); };
  // A selection made with the keyboard changes what IMPORT can do just as a click does.
  connectHandler(ListView1, &QTreeWidget::itemSelectionChanged, ListView1, "SelectionChange",
                 [this] {
                   // An import deselects each row it has dealt with, which also arrives here.
                   // Without the test, UpdateImportButton would enable IMPORT again in the middle
                   // of the run that SetBusy disabled it for.
                   if (!busy_) UpdateImportButton();
                 });
  labelEdit_ = new ListLabelEdit(ListView1);
  labelEdit_->beforeLabelEdit = [this](ListItem*, int& cancel) {
    ListView1_BeforeLabelEdit(cancel);
  };
  labelEdit_->afterLabelEdit = [this](ListItem*, int& cancel, QString& text) {
    ListView1_AfterLabelEdit(cancel, text);
  };

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setGeometry(270, 436, 520, 20);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setGeometry(800, 436, 110, 20);
  Label3->setAlignment(vbRightJustify);
  Label3->setCaption(QStringLiteral("0"));
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(270, 460, 640, 22);
  Picture1->setVisible(false);

  Command7 = makeButton(this, "Command7", QStringLiteral(">> Extract Artist From File Name >>"),
                        270, 490, 210);
  Command7->onClick = [this] { ExtractArtist(); };
  Command9 = makeButton(this, "Command9", QStringLiteral(" << Rename As Artist - File Name <<"),
                        485, 490, 215);
  Command9->onClick = [this] { RenameAsArtistTitle(); };
  Command6 = makeButton(this, "Command6", QStringLiteral("<< Get Artist From Folder Name <<"), 705,
                        490, 205);
  Command6->onClick = [this] { ArtistFromFolder(); };
  Command10 = makeButton(this, "Command10", QStringLiteral("Rename Title"), 270, 522, 120);
  Command10->onClick = [this] { Command10_Click(); };
  Command8 = makeButton(this, "Command8", QStringLiteral("Change Separator"), 395, 522, 130);
  Command8->onClick = [this] { ChangeSeparator(); };
  // The three naming buttons' captions fit their widths in a smaller font.
  for (CommandButton* b : {Command7, Command9, Command6}) scaleFont(b, 0.85);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("Artist"));
  Label1->setGeometry(270, 556, 200, 18);
  Combo2 = new ComboBox(this, QStringLiteral("Combo2"));
  Combo2->setGeometry(270, 576, 250, 24);
  // Index 0 heads Combo3 (years) and index 1 heads Combo4 (months).
  Label6 = {new Label(this, QStringLiteral("Label6_0")),
            new Label(this, QStringLiteral("Label6_1"))};
  Label6[0]->setCaption(QStringLiteral("Year"));
  Label6[0]->setGeometry(530, 556, 90, 18);
  Label6[1]->setCaption(QStringLiteral("Month"));
  Label6[1]->setGeometry(625, 556, 90, 18);
  Combo3 = new ComboBox(this, QStringLiteral("Combo3"));
  Combo3->setGeometry(530, 576, 90, 24);
  Combo4 = new ComboBox(this, QStringLiteral("Combo4"));
  Combo4->setGeometry(625, 576, 90, 24);

  Command4 = makeButton(this, "Command4", QStringLiteral("Close"), 810, 600, 100, 30);
  Command4->onClick = [this] { Command4_Click(); };

  driveSource_ = [] { return listDrives(); };
  mounter_ = makeGioMounter();
}

frmCDview::~frmCDview() = default;

void frmCDview::Form_Initialize() {
  // Must exist before Form_Load, which uses `progress_` without testing it.
  progress_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*progress_, nullptr);  // drawn into Picture1 from the load on
}

void frmCDview::Form_Load() {
  try {
    progress_->setDrawObject(Picture1);
    ZOrder(0);
    separator_ = QStringLiteral("-");
    setEnabled(false);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    FillDriveList();
    FillPickLists();
    repaint();
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Text, toQColor(kImportListText));
    ListView1->setPalette(palette);
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  }
}

// A running search or import sits further up the call stack, inside a click handler that is
// letting events run. Closing now would take the form away beneath it, so the request is
// cancelled; Form_Unload makes the same test for itself.
void frmCDview::Form_QueryUnload(int& cancel, int) {
  if (busy_) cancel = 1;
}

void frmCDview::Form_Unload(int& cancel) {
  if (busy_) {
    cancel = 1;
    return;
  }
  // The bar lets go of Picture1 before the form is given up. The pointer is tested because it is
  // null until Form_Initialize has run.
  if (progress_) progress_->setDrawObject(nullptr);
  if (gLibraryManagerLink) gLibraryManagerLink->enableAndFocus();
  ToolFormClosed(*this);
}

// ---- Rows ---------------------------------------------------------------------------------------

void frmCDview::showRow(ListItem& item, const ImportRow& row) {
  // Column 0 is the item's own text and sub-items 1 to 5 are the columns after it. The path cell
  // holds display text only; code that touches the file uses `row.source`.
  item.setText(row.displayName);
  item.setSubItems(1, row.artist);
  item.setSubItems(2, row.date);
  item.setSubItems(3, row.comment);
  item.setSubItems(4, row.fromFolder);
  item.setSubItems(5, row.source.display());
  paintRow(&item, row.color);
}

void frmCDview::showRowCount() { Label3->setCaption(QString::number(list_->size())); }

// Sets both the tree and the current folder. `currentFolder_` is assigned from the argument, not
// read back from Dir1, since a path's display form may not lead back to the same file name bytes.
void frmCDview::setCurrentFolder(const SourcePath& folder) {
  followDir1_ = false;
  Dir1->setPath(folder.display());
  followDir1_ = true;
  currentFolder_ = folder;
}

// ---- The window ---------------------------------------------------------------------------------

void frmCDview::FillDriveList() {
  try {
    setEnabled(false);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    fillingDrives_ = true;
    Combo1->Clear();
    // `drives_` and Combo1 must hold the same entries in the same order, since Combo1_Click uses
    // the list index directly as an index into `drives_`.
    drives_.clear();
    for (DriveEntry& drive : driveSource_()) {
      DoEvents();
      // The caption is read before the entry is moved into `drives_` on the next line; afterwards
      // `drive` may be empty.
      Combo1->AddItem(drive.caption);
      drives_.push_back(std::move(drive));
    }
    fillingDrives_ = false;
    // With no drives found, the current folder stays as it was.
    if (!drives_.empty()) {
      Combo1->setListIndex(0);
      setCurrentFolder(SourcePath::fromDisplay(drives_.front().path));
    }
  } catch (const std::exception& e) {
    fillingDrives_ = false;
    MsgBox(errorDescription(e));
  }
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

void frmCDview::Combo1_Click() {
  // Filling the box must not count as the user's choice: `drives_` is still incomplete at that
  // point.
  if (fillingDrives_) return;
  try {
    const int index = Combo1->ListIndex();
    if (index < 0 || index >= static_cast<int>(drives_.size())) return;
    const QString path = drives_[static_cast<size_t>(index)].path;
    // The drive may have gone since the list was filled. The error is thrown so that the handler
    // below shows it and fills the list afresh, which puts the window back on the first drive.
    if (!QFileInfo(path).isDir())
      throw VbError(71, QStringLiteral("Combo1"), QStringLiteral("Disk not ready: ") + path);
    setCurrentFolder(SourcePath::fromDisplay(path));
    DoEvents();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    setEnabled(true);
    FillDriveList();
  }
}

void frmCDview::MapNetworkDrive() {
  const QString title = QStringLiteral("Map Network Drive");
  const auto path =
      InputBoxOrCancel(QStringLiteral("Please Enter The Network Path") + kCrLf +
                           QStringLiteral("Eg: \\\\Remote Computer Name\\Remote Path"),
                       title);
  // An empty result means Cancel, and a blank path is treated the same way; nothing has been
  // disabled yet, so returning is enough. The path is trimmed before mounting, while the password
  // is passed on exactly as typed.
  if (!path || Trim(*path).isEmpty()) return;
  auto password =
      InputBoxOrCancel(QStringLiteral("Please Enter Network Password"), title, QString(), true);
  if (!password || Trim(*password).isEmpty()) return;  // no mapping without a password
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  const MountOutcome outcome = mounter_->mount(Trim(*path), *password);
  // Overwritten straight after the mount attempt, before any message box can keep this function
  // waiting with the password still in the variable.
  password->fill(QLatin1Char('\0'));
  if (outcome.mounted) {
    FillDriveList();
    // Has to follow FillDriveList, which moves the window to the first drive; the other way round
    // the new share would be left again at once.
    if (!outcome.localPath.isEmpty() && QFileInfo(outcome.localPath).isDir())
      setCurrentFolder(SourcePath::fromDisplay(outcome.localPath));
  } else {
    MsgBox(App::Title() + QStringLiteral(" Was Unable to Map the Specified Network Drive.") +
           kCrLf + QStringLiteral("Please Select Map Network Drive From Windows Explorer"));
  }
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
}

void frmCDview::FillPickLists() {
  try {
    Combo2->Clear();
    // Starts at 1, so entry 0 is never offered, and names beginning with "~" are left out. An
    // empty `gArtistNames` simply gives an empty list.
    for (size_t i = 1; i < gArtistNames.size(); ++i)
      if (!gArtistNames[i].startsWith(QLatin1Char('~'))) Combo2->AddItem(gArtistNames[i]);
    if (Combo2->ListCount() > 0) Combo2->setListIndex(0);
    fillYearsAndMonths(Combo3, Combo4);
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    setEnabled(true);
  }
}

// The argument is the state of the controls, so `busy_` is its opposite: SetBusy(false) starts an
// operation and SetBusy(true) ends it. Each path out of a long operation has to reach the second
// call, or the window can't be closed.
void frmCDview::SetBusy(bool enabled) {
  try {
    // Buttons are found by object name, so renaming one drops it from the lock. The loop stops at
    // 10 because Command11 has to stay live as "Stop"; Command12 is handled by itself below.
    for (int i = 1; i <= 10; ++i)
      if (auto* b = findChild<CommandButton*>(QStringLiteral("Command") + QString::number(i)))
        b->setEnabled(enabled);
    Command12->setEnabled(enabled);
    Dir1->setEnabled(enabled);
    for (ComboBox* c : {Combo1, Combo2, Combo3, Combo4}) c->setEnabled(enabled);
    Check1->setEnabled(enabled);
    ImpOther->menuAction()->setEnabled(enabled);
    busy_ = !enabled;
    Picture1->setVisible(busy_);
    Command11->setCaption(busy_ ? QStringLiteral("Stop") : QStringLiteral("Search"));
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
  }
}

void frmCDview::UpdateImportButton() {
  Command1->setEnabled(list_->anySelected());
  ListView1->Refresh();
}

void frmCDview::ListView1_ItemClick(ListItem* item) {
  if (busy_ || !item) return;
  // Index() counts from 1 and the rows from 0, so the first item, Index 1, is row 0.
  const int index = item->Index() - 1;
  if (index < 0 || index >= list_->size()) return;
  const QString path = (*list_)[index].source.display();
  // The last four characters, dot included: "song.mp3" gives ".mp3". KeepExtension relies on this
  // when a title is edited.
  rememberedExtension_ = path.right(4);
  Label2->setCaption(path);
  UpdateImportButton();
}

void frmCDview::Command3_Click() {
  if (list_->empty()) return;
  list_->selectAll(selectAllNext_);
  // The flag follows this button alone, not the selection: after "Select All" the next click
  // clears, even if the user has changed the selection by mouse meanwhile.
  selectAllNext_ = !selectAllNext_;
  Command3->setCaption(selectAllNext_ ? QStringLiteral("Select All") : QStringLiteral("Clear All"));
  ListView1->SetFocus();
  UpdateImportButton();
}

void frmCDview::Command4_Click() {
  DoEvents();
  unload(*this);
}

void frmCDview::Check1_Click() {
  // Only ticking asks. Unticking, including the reset after a Cancel below, ends here.
  if (Check1->Value() != vbChecked) return;
  const int answer = MsgBox(
      QStringLiteral("Caution ! Automatic file deletion may cause some programs which rely "
                     "on the files to mal function !") +
          kCrLf +
          QStringLiteral("Only Enable if you know that deletions will not effect such programs !"),
      vbOKCancel + vbExclamation);
  if (answer == vbCancel) Check1->setValue(vbUnchecked);
}

namespace {

// System folders and the program's own folders are never deleted from.
bool isKeptFromDeletion(const SourcePath& file) {
  return isSystemPath(file) || isInsideDataFolder(file);
}

}  // namespace

void frmCDview::Command2_Click() {
  try {
    if (list_->empty()) return;
    // Files are remembered by path, not by row number, because rows can move or vanish while the
    // question is open. Protected files are passed over without a message.
    std::vector<SourcePath> doomed;
    for (int i = 0; i < list_->size(); ++i)
      if (list_->isSelected(i) && !isKeptFromDeletion((*list_)[i].source))
        doomed.push_back((*list_)[i].source);
    if (doomed.empty()) return;
    // Every Delete asks, naming how many files and where: an answer covers the files it named,
    // and a Cancel is never taken for consent to a later Delete.
    const int answer = MsgBox(
        permanentDeleteQuestion(QStringLiteral("Continue Only if you KNOW that deleting a file "
                                               "will not effect such programs !"),
                                doomed),
        vbOKCancel + vbExclamation);
    if (answer != vbOK) return;
    // A row the DJ cleared or a new search removed meanwhile keeps its file.
    UndeletedFiles undeleted = deleteChosenFiles(
        doomed,
        [this](const SourcePath& file) {
          // Looks the file up afresh, as each removal shifts the rows below it: once row 2 is
          // gone, the former row 5 is row 4. The result -1 stands for a row that is missing or no
          // longer selected.
          const int row = list_->indexWhere([&](const ImportRow& r) { return r.source == file; });
          return row >= 0 && list_->isSelected(row) ? row : -1;
        },
        {}, [this](int row) { list_->remove(row); });
    showRowCount();
    undeleted.tell();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    setEnabled(true);
  }
  // Reached after success and after a failure alike, since some rows may be gone in both cases.
  // The early returns above skip it, having removed nothing.
  UpdateImportButton();
}

void frmCDview::TarvoImp_Click() {
  MsgBox(QStringLiteral("Work In Progress !"), vbOKOnly,
         QStringLiteral("Merge External Tarvo 2007 Data Base"));
  gMergeSource = QStringLiteral("Tarvo");
}

void frmCDview::ZelImp_Click() {
  MsgBox(QStringLiteral("Work In Progress !"), vbOKOnly,
         QStringLiteral("Merge A ZEL70-Pro Data Base"));
  gMergeSource = QStringLiteral("Zel");
}

void frmCDview::mouseReleaseEvent(QMouseEvent* e) {
  Form::mouseReleaseEvent(e);
  // Left clicks that no control takes arrive here and start Rename Title through Form_Click. They
  // are ignored while busy, when the row list is in use by the running operation.
  if (e->button() == Qt::LeftButton && !busy_) runHandler(this, "Click", [this] { Form_Click(); });
}

}  // namespace tarvo
