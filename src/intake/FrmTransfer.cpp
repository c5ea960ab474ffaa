/*
 * Builds the transfer window and runs everything it does up to the move into the library: filling,
 * selecting, editing, deleting and handing rows to the encoder. An activation schedules
 * FillStagedList, which throws the rows away and makes them again from disk, so an edit is written
 * twice: to its row for display, and to edits_ under the staged path to outlast the refill. Work
 * that yields to the event loop runs with busy_ set, and gEncodeSource marks the time the encoder
 * holds the rows; either one holds a refill back. Handlers that ask a question remember paths, not
 * row numbers, because the list may be rebuilt before the answer comes.
 */
#include "intake/FrmTransfer.h"

#include <QDate>
#include <QFrame>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSet>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "intake/IntakeHelpers.h"
#include "intake/ListLabelEdit.h"
#include "intake/StagedName.h"
#include "intake/TagReaderA.h"
#include "intake/TagReaderB.h"
#include "library/LibraryFolders.h"
#include "library/LibraryManagerLink.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Column numbers (1-based, as ColumnClick gives them).
enum Column { kFileName = 1, kArtist, kAlbum, kGenre, kDate, kMb, kPath };

// Size in mebibytes as the list shows it ("#0.00", "." as decimal point in every locale).
QString megabytes(qint64 size) { return Format(static_cast<double>(size) / 1048576.0, "#0.00"); }

// Reads album and genre from the first reader with a tag; every failure leaves them as they were.
void readTag(const QString& path, QString& album, QString& genre) {
  // One try covers both readers, so a first reader that throws also ends the search and the second
  // is not asked. A first reader that has a tag settles the matter even when its album or genre is
  // empty.
  try {
    TagReaderA first;
    first.setFile(path);
    if (first.HasTag()) {
      album = first.Album();
      genre = first.GenreName();
      return;
    }
    TagReaderB second;
    second.setFile(path);
    if (second.HasTag()) {
      album = second.Album();
      genre = second.GenreName();
    }
  } catch (...) {
    // The tag is a help, never a reason to leave a file out.
  }
}

}  // namespace

// Makes the controls and wires their handlers, no more. The progress bar and the meter come in
// Form_Initialize and the box contents in Form_Load, so nothing here may fill or measure.
FrmTransfer::FrmTransfer() {
  setObjectName(QStringLiteral("FrmTransfer"));
  setCaption(QStringLiteral("Track File Transfer"));
  setFixedSize(900, 600);

  Shape1 = new QFrame(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setGeometry(6, 6, 888, 588);

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("Utility Folder Contents"));
  Label2->setGeometry(14, 12, 300, 20);

  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(14, 34, 872, 380);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  const struct {
    const char* heading;
    double twips;
  } columns[] = {{"File Name", 4600}, {"Artist", 2200}, {"Album", 2200}, {"Genre", 1500},
                 {"Date", 1100},      {"MB", 800},      {"Path", 0}};
  // The path column carries each row's file for the moves; it is not shown.
  for (const auto& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.heading), c.twips);
  // From here on rows are added and removed through list_, which keeps the row data and the items
  // of ListView1 in step; showRow is its way to draw one row.
  list_ = std::make_unique<ListedRows<StagedRow>>(ListView1, &FrmTransfer::showRow);
  ListView1->onItemClick = [this](ListItem*) { UpdateRowButtons(); };
  ListView1->onColumnClick = [this](int column) { ListView1_ColumnClick(column); };
  // The click handler alone would miss a selection changed by the keyboard or by code; this signal
  // covers those too.
  connectHandler(ListView1, &QTreeWidget::itemSelectionChanged, ListView1, "SelectionChange",
                 [this] { UpdateRowButtons(); });
  labelEdit_ = new ListLabelEdit(ListView1);
  labelEdit_->beforeLabelEdit = [this](ListItem*, int& cancel) {
    ListView1_BeforeLabelEdit(cancel);
  };
  labelEdit_->afterLabelEdit = [this](ListItem*, int& cancel, QString& text) {
    ListView1_AfterLabelEdit(cancel, text);
  };

  // These three arrays and boxes[] below run in parallel: entry i gives the caption, left edge and
  // width of one label and of the combo box under it.
  const char* captions[] = {"Artists", "Albums", "Genre", "Years", "Months"};
  const int lefts[] = {14, 214, 414, 614, 724};
  const int widths[] = {195, 195, 195, 105, 100};
  for (int i = 0; i < 5; ++i) {
    auto* label = new Label(this, QStringLiteral("Label1_%1").arg(i));
    label->setCaption(QString::fromLatin1(captions[i]));
    label->setGeometry(lefts[i], 420, widths[i], 18);
    Label1.push_back(label);
  }
  Combo1 = new ComboBox(this, QStringLiteral("Combo1"));
  Combo2 = new ComboBox(this, QStringLiteral("Combo2"));
  Combo3 = new ComboBox(this, QStringLiteral("Combo3"));
  Combo4 = new ComboBox(this, QStringLiteral("Combo4"));
  Combo5 = new ComboBox(this, QStringLiteral("Combo5"));
  ComboBox* boxes[] = {Combo1, Combo2, Combo3, Combo4, Combo5};
  for (int i = 0; i < 5; ++i) boxes[i]->setGeometry(lefts[i], 440, widths[i], 24);
  // Years and months are left unsorted, so they stay in the order in which fillYearsAndMonths adds
  // them.
  for (ComboBox* sorted : {Combo1, Combo2, Combo3}) sorted->setSorted(true);

  CmdSelect = makeButton(this, "CmdSelect", QStringLiteral("Select All"), 14, 480, 120, 28);
  CmdSelect->onClick = [this] { CmdSelect_Click(); };
  Command1 = makeButton(this, "Command1", QStringLiteral("Edit File Name"), 140, 480, 120, 28);
  Command1->onClick = [this] { Command1_Click(); };
  CmdDelete = makeButton(this, "CmdDelete", QStringLiteral("Delete"), 266, 480, 110, 28);
  CmdDelete->onClick = [this] { CmdDelete_Click(); };
  CmdMp3 = makeButton(this, "CmdMp3", QStringLiteral("Convert To Mp3"), 382, 480, 130, 28);
  CmdMp3->onClick = [this] { CmdMp3_Click(); };
  CmdMove = makeButton(this, "CmdMove", QStringLiteral("Move To Data Base"), 518, 480, 150, 28);
  CmdMove->onClick = [this] { CmdMove_Click(); };
  Command5 = makeButton(this, "Command5", QStringLiteral("Exit"), 776, 480, 110, 28);
  Command5->onClick = [this] { Command5_Click(); };
  // These three act on selected rows and there are none yet; UpdateRowButtons turns them on with
  // the first selection.
  for (CommandButton* b : {CmdDelete, CmdMp3, CmdMove}) b->setEnabled(false);

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(14, 520, 872, 24);
  Picture1->setVisible(false);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  // Every two seconds the window brings itself to the front. CmdMp3_Click stops the timer before
  // it opens the encoder, and the next activation starts it again.
  Timer1->setInterval(2000);
}

FrmTransfer::~FrmTransfer() = default;

// Must run before Form_Load, whose FillReferenceBoxes uses progress_ without checking it.
void FrmTransfer::Form_Initialize() {
  progress_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*progress_, Picture1);
  meter_ = std::make_unique<cDshow>();
}

void FrmTransfer::Form_Load() {
  // The encoder is a window of its own issue; without it the button stays off.
  if (!isRegistered(QStringLiteral("frmMp3"))) enableLauncher(CmdMp3, QStringLiteral("frmMp3"));
  // The window is shown and painted before the boxes fill, so that the progress bar can be seen
  // while they do.
  Show();
  DoEvents();
  FillReferenceBoxes();
}

void FrmTransfer::Form_Activate() {
  // The refill lets the event loop run and disables the window: it runs right after the
  // activation has been dealt with, never inside it.
  singleShotHandler(0, this, "Activate", [this] {
    Timer1->setEnabled(true);
    // The running fill, delete or move leaves the list current. The encoder works on the list's
    // rows until it closes (the DJ may click this window meanwhile); its closing activates the
    // window again.
    const auto leaveList = [this] { return busy_ || gEncodeSource == ListView1; };
    // Asked twice on purpose: DoEvents may itself start a delete or a move or hand the rows to the
    // encoder, so the answer from before it no longer counts after it.
    if (leaveList()) return;
    DoEvents();
    if (!leaveList()) FillStagedList();
  });
}

void FrmTransfer::Form_QueryUnload(int& cancel, int) {
  // A close while busy_ is set would take the list away under a loop that is still walking it.
  if (busy_) cancel = 1;
}

void FrmTransfer::Form_Unload(int& cancel) {
  if (busy_) {
    cancel = 1;
    return;
  }
  Timer1->setEnabled(false);
  // The bar draws on Picture1, so it lets go of it before the window's controls are gone. The
  // check covers a window whose Form_Initialize has not run.
  if (progress_) progress_->setDrawObject(nullptr);
  if (gLibraryManagerLink) gLibraryManagerLink->enableAndFocus();
  ToolFormClosed(*this);
}

// ---- Rows ---------------------------------------------------------------------------------------

void FrmTransfer::showRow(ListItem& item, const StagedRow& row) {
  // The file name is the item's own text, so the sub-items start at the second column: sub-item 1
  // is the artist (kArtist is 2) and sub-item 6 the hidden path.
  item.setText(row.label);
  item.setSubItems(1, row.artist);
  item.setSubItems(2, row.album);
  item.setSubItems(3, row.genre);
  item.setSubItems(4, row.date);
  item.setSubItems(5, megabytes(row.size));
  item.setSubItems(6, row.path);
}

QSet<QString> FrmTransfer::selectedPaths() const {
  QSet<QString> paths;
  for (int i = 0; i < list_->size(); ++i)
    if (list_->isSelected(i)) paths.insert((*list_)[i].path);
  return paths;
}

int FrmTransfer::selectPaths(const QSet<QString>& paths) {
  int selected = 0;
  for (int i = 0; i < list_->size(); ++i) {
    const bool chosen = paths.contains((*list_)[i].path);
    list_->setSelected(i, chosen);
    selected += chosen ? 1 : 0;
  }
  return selected;
}

void FrmTransfer::UpdateRowButtons() {
  const bool any = list_->anySelected();
  CmdDelete->setEnabled(any);
  CmdMove->setEnabled(any);
  // The registration is asked again here, since a selection alone would otherwise turn on the
  // button that Form_Load had switched off.
  CmdMp3->setEnabled(any && isRegistered(QStringLiteral("frmMp3")));
}

// ---- Filling ------------------------------------------------------------------------------------

void FrmTransfer::FillReferenceBoxes() {
  try {
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    setEnabled(false);
    Picture1->setVisible(true);
    const struct {
      const std::vector<QString>* names;
      ComboBox* box;
      const char* text;
    } tables[] = {{&gArtistNames, Combo1, "Extracting Artist Names "},
                  {&gAlbumNames, Combo2, "Extracting Album Names "},
                  {&gCategoryNames, Combo3, "Extracting Genre Names "}};
    for (const auto& t : tables) {
      // Entry 0 of the name tables is not a name. A table of size 4 gives last = 3 and the loop
      // takes entries 1 to 3; an empty table gives -1 and the loop does not run.
      const int last = static_cast<int>(t.names->size()) - 1;
      progress_->setValue(0);
      progress_->setMax(last);
      t.box->Clear();
      int counter = 0;
      for (int i = 1; i <= last; ++i) {
        const QString& name = (*t.names)[static_cast<size_t>(i)];
        // Names that start with "~" are kept out of the box but still counted below, so the bar
        // reaches its maximum all the same.
        if (!name.startsWith(QLatin1Char('~'))) t.box->AddItem(name);
        progress_->setValue(++counter);
        progress_->setText(QString::fromLatin1(t.text) + QStringLiteral("(") +
                           percentText(*progress_) + QStringLiteral("%)"));
        DoEvents();
      }
      // The first name is chosen so that a click on a column heading has something to propose.
      if (t.box->ListCount() > 0) t.box->setListIndex(0);
      t.box->Refresh();
    }
    fillYearsAndMonths(Combo4, Combo5);
    DoEvents();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
  }
  // Reached after a failure as well, so the window does not stay disabled under an hourglass.
  Picture1->setVisible(false);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
}

void FrmTransfer::FillStagedList() {
  if (busy_) return;
  // Put back on every way out, exceptions included. The DoEvents in the loop below can deliver an
  // activation, and this flag keeps it from starting a second fill.
  const QScopedValueRollback busy(busy_, true);
  Picture1->setVisible(true);
  progress_->setValue(0);
  // The number of files is not known yet, so the bar is scaled by the count left from before; the
  // count itself then starts again from zero and grows with each row.
  progress_->setMax(gUtilityFileCount);
  gUtilityFileCount = 0;
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  list_->clear();
  try {
    if (gPaths[8].isEmpty() || !gFso.FolderExists(gPaths[8])) {
      MsgBox(QStringLiteral("Cannot Find The Utility Folder : ") + gPaths[8],
             vbCritical + vbOKOnly);
    } else {
      int listed = 0;
      // The list is drawn after every 50 rows, not after each.
      ListView1->viewport()->setUpdatesEnabled(false);
      // The edits still in use are gathered apart and replace edits_ only after the whole pass. If
      // the folder is missing or the fill fails halfway, edits_ is untouched and the next refill
      // can still apply it.
      QHash<QString, StagedRowEdits> kept;
      for (const StagedFile& file : listStagedFiles(gPaths[8])) {
        const StagedFields fields = readStagedName(file.artistFolder, file.fileName);
        progress_->setValue(listed);
        progress_->setText(QStringLiteral("Please Wait...Populating Import List ") +
                           QStringLiteral("(") + percentText(*progress_) + QStringLiteral("%)"));
        // For the third file the bar shows 2, the files done before it, and listed becomes 3,
        // which is also the 1-based number of its list item further down.
        gUtilityFileCount = ++listed;

        StagedRow row;
        row.label = fields.displayName;
        row.artist = fields.artist;
        QString tagAlbum;
        readTag(file.path, tagAlbum, row.genre);
        // The tag's album wins unless it is blank or "Unknown". A tag saying "Unknown" on a file
        // whose name gives "Blue" yields "Blue". The genre has no such fallback: without a tag it
        // stays empty.
        const QString album = (Trim(tagAlbum).isEmpty() || tagAlbum == QLatin1String("Unknown"))
                                  ? fields.album
                                  : tagAlbum;
        row.album = CleanName(album);
        row.date = fields.date;
        row.path = file.path;
        try {
          row.size = gFso.FileSize(file.path);
        } catch (const std::exception&) {
          // A file whose size cannot be read is still listed, with 0.00 in the size column.
          row.size = 0;
        }
        // What the DJ set on this file's row before the refill stays.
        if (const auto edits = edits_.constFind(file.path); edits != edits_.cend()) {
          // The test is whether a value is held, not whether it has text: a column the DJ emptied
          // holds an empty string, which overrides the tag too.
          if (edits->label) row.label = *edits->label;
          if (edits->artist) row.artist = *edits->artist;
          if (edits->album) row.album = *edits->album;
          if (edits->genre) row.genre = *edits->genre;
          if (edits->date) row.date = *edits->date;
          kept.insert(file.path, *edits);
        }
        list_->add(std::move(row));
        ListItem* item = ListView1->ListItems().Item(listed);
        item->setSelected(false);
        // Scrolls along with the fill, so the newest row is in view at each drawing.
        item->EnsureVisible();
        DoEvents();
        if (listed % 50 == 0) {
          // Drawing has to be on for repaint to show anything; it goes off again at once for the
          // next 50 rows.
          ListView1->viewport()->setUpdatesEnabled(true);
          ListView1->viewport()->repaint();
          ListView1->viewport()->setUpdatesEnabled(false);
        }
      }
      // The edits of files that left the folder go with them.
      edits_ = std::move(kept);
    }
  } catch (const std::exception& e) {
    // Drawing comes back before the message box, because the line after the catch runs only once
    // the box is answered and the list would stay undrawn behind it.
    ListView1->viewport()->setUpdatesEnabled(true);
    MsgBox(errorDescription(e) + QStringLiteral(" Pop"));
  }
  ListView1->viewport()->setUpdatesEnabled(true);
  Picture1->setVisible(false);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
  CmdDelete->setEnabled(false);
  // The new rows come unselected, so the button starts again with its selecting half.
  CmdSelect->setCaption(QStringLiteral("Select All"));
  selectAllNext_ = true;
  UpdateRowButtons();
}

// ---- Selection and edits ------------------------------------------------------------------------

void FrmTransfer::CmdSelect_Click() {
  if (list_->empty()) return;
  // The button alternates by its own flag, not by what is selected: one click selects all and
  // turns the caption to "Clear All", the next clears.
  const bool select = selectAllNext_;
  list_->selectAll(select);
  selectAllNext_ = !select;
  CmdSelect->setCaption(select ? QStringLiteral("Clear All") : QStringLiteral("Select All"));
  UpdateRowButtons();
  ListView1->SetFocus();
}

void FrmTransfer::ListView1_ColumnClick(int column) {
  // Only artist, album, genre and date can be set for many rows at once. File name, size and path
  // belong to a single file.
  if (column < kArtist || column > kDate) return;
  try {
    // The rows selected at the click take the answer.
    const QSet<QString> chosen = selectedPaths();
    const ComboBox* boxes[] = {Combo1, Combo2, Combo3, Combo4};
    // The arrays here and below are in column order from kArtist on, so a click on Genre (column
    // 4) gives index 2: Combo3, row.genre and edits.genre.
    QString proposed = Trim(boxes[column - kArtist]->Text());
    // A date is proposed from two boxes: "2004" in Combo4 and "Mar" in Combo5 give "2004-Mar".
    if (column == kDate) proposed += QStringLiteral("-") + Trim(Combo5->Text());
    const auto answer = InputBoxOrCancel(QStringLiteral("Insert Into Selected Rows in Column ") +
                                             ListView1->ColumnHeaders().Item(column).Text(),
                                         QString(), proposed);
    if (!answer) return;  // Cancel changes nothing
    const QString value = Trim(*answer);
    // An empty answer empties the column (a date must still have its form). Artist, album and
    // genre become folder and file names in the library.
    bool ok = value.isEmpty() || (column == kDate ? ValidateName(value) : ValidateFileName(value));
    // ValidateDate stands first so that it runs whatever ok holds. It is also what decides on an
    // empty date, which the line above lets through.
    if (column == kDate) ok = ValidateDate(value) && ok;
    if (!ok) return;
    for (int i = 0; i < list_->size(); ++i) {
      StagedRow& row = (*list_)[i];
      // Rows are matched by path because the list may have been refilled while the input box
      // waited, which would leave row numbers pointing at other files.
      if (!chosen.contains(row.path)) continue;
      QString* fields[] = {&row.artist, &row.album, &row.genre, &row.date};
      *fields[column - kArtist] = value;
      // Makes the entry on a file's first edit; the columns not edited stay unset in it and go on
      // coming from the file.
      StagedRowEdits& edits = edits_[row.path];
      std::optional<QString>* held[] = {&edits.artist, &edits.album, &edits.genre, &edits.date};
      *held[column - kArtist] = value;
      list_->refresh(i);
    }
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    setEnabled(true);
  }
}

void FrmTransfer::Command1_Click() {
  ListView1->SetFocus();
  Form_Click();
}

void FrmTransfer::Form_Click() {
  // With no current row there is nothing to edit and the click does nothing.
  if (ListItem* row = ListView1->SelectedItem()) labelEdit_->StartLabelEdit(row);
}

void FrmTransfer::mouseReleaseEvent(QMouseEvent* e) {
  Form::mouseReleaseEvent(e);
  // A left click that reaches the window itself, not one of its controls, starts the same edit as
  // Command1.
  if (e->button() == Qt::LeftButton && isEnabled())
    runHandler(this, "Click", [this] { Form_Click(); });
}

void FrmTransfer::ListView1_BeforeLabelEdit(int& cancel) {
  ListItem* row = ListView1->SelectedItem();
  if (!row) {
    cancel = 1;
    return;
  }
  // Remembers the extension before typing begins: "Song.mp3" leaves ".mp3".
  // ListView1_AfterLabelEdit needs it to keep the file's type. Item indexes count from 1 and rows
  // from 0, hence the -1.
  editExtension_ = (*list_)[row->Index() - 1].label.right(4);
}

void FrmTransfer::ListView1_AfterLabelEdit(int& cancel, QString& newString) {
  try {
    // The row under edit comes first, as the selection may have moved to another row by the time
    // the edit ends.
    ListItem* row = labelEdit_->editingRow() ? labelEdit_->editingRow() : ListView1->SelectedItem();
    if (!row) {
      cancel = 1;
      return;
    }
    const QString name = KeepExtensionOf(Trim(newString), editExtension_);
    if (!ValidateFileName(name)) {
      cancel = 1;
      return;
    }
    // Handed back through the reference, so the list shows the name as it is stored, extension and
    // all, not as it was typed.
    newString = name;
    StagedRow& edited = (*list_)[row->Index() - 1];
    // Only the label changes. The staged file keeps its name on disk, so its path still finds it
    // and its edits; the new name takes effect when the row is moved into the library.
    edited.label = name;
    edits_[edited.path].label = name;
  } catch (const std::exception& e) {
    cancel = 1;
    MsgBox(errorDescription(e));
    setEnabled(true);
  }
}

// ---- Delete and the encoder ---------------------------------------------------------------------

void FrmTransfer::CmdDelete_Click() {
  if (list_->empty()) return;
  // The rows selected at the click are the ones the answer deletes (see selectedPaths); a file
  // that left the folder meanwhile has gone from the list with its row.
  const QSet<QString> chosen = selectedPaths();
  const QString question =
      QStringLiteral("This Action Will Delete All Selected Files in The List !") + kCrLf +
      QStringLiteral("Continue With Delete ?");
  if (MsgBox(question, vbYesNo + vbExclamation) == vbNo) return;
  const QScopedValueRollback busy(busy_, true);
  setEnabled(false);
  try {
    // Bottom up, so that removing row i leaves the numbers of the rows still to come as they were.
    for (int i = list_->size() - 1; i >= 0; --i) {
      // A copy, not a reference: the row is gone by the time edits_ is cleared with this path.
      const QString path = (*list_)[i].path;
      if (!chosen.contains(path)) continue;
      if (gFso.FileExists(path)) gFso.SetReadOnly(path, false);
      repaint();
      // The file goes before its row. A failure here throws past the removal, so that row and the
      // chosen ones above it stay listed, and the loop ends with one message.
      gFso.DeleteFile(path, true);
      list_->remove(i);
      edits_.remove(path);
      DoEvents();
      --gUtilityFileCount;
    }
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
  }
  setEnabled(true);
  UpdateRowButtons();
}

void FrmTransfer::CmdMp3_Click() {
  if (!list_->anySelected()) {
    MsgBox(QStringLiteral("Please Select Some Files to encode!"));
    return;
  }
  if (!isRegistered(QStringLiteral("frmMp3"))) return;
  Timer1->setEnabled(false);
  setEnabled(false);
  // From here until this no longer points at ListView1, Form_Activate leaves the rows alone, so
  // the encoder does not lose them to a refill.
  gEncodeSource = ListView1;
  gEncodeFolder = gPaths[8];
  openForm(QStringLiteral("frmMp3"), this);
}

void FrmTransfer::rowConverted(const QString& wavPath, const QString& mp3Path) {
  const int index = list_->indexWhere([&](const StagedRow& row) { return row.path == wavPath; });
  // A file that has no row in the list is passed over, and no edits are made for its MP3 file.
  if (index < 0) return;
  StagedRow& row = (*list_)[index];
  // The MP3 file lies beside the WAV file under the same staged name, so the refill would give it
  // the folder's artist and the name's date and album again, and no genre (it has no tag): what
  // the row shows goes with it instead, the DJ's edits and all.
  StagedRowEdits carried;
  // "Song.wav" becomes "Song.mp3", taken from the label shown, so a name the DJ typed is carried
  // over.
  carried.label = BaseNameOf(row.label) + QStringLiteral(".mp3");
  carried.artist = row.artist;
  carried.album = row.album;
  carried.genre = row.genre;
  carried.date = row.date;
  // All five values are set, so a refill takes none of them from the MP3 file itself. The entry
  // under wavPath is left: it serves the WAV file if that stays, and the next refill drops it if
  // not.
  edits_[mp3Path] = carried;
  // The row stands for the MP3 file until the next refill lists both (the WAV file stays unless
  // the DJ asked the encoder to delete it).
  row.label = *carried.label;
  row.path = mp3Path;
  try {
    row.size = gFso.FileSize(mp3Path);
  } catch (const std::exception&) {
    row.size = 0;
  }
  // The row was changed in place through its reference, which the list does not notice by itself.
  list_->refresh(index);
}

}  // namespace tarvo
