/*
 * Takes files to a data disc in two steps: rows selected in the opening window are listed on the
 * left, copied into a staging folder listed on the right, and then burnt. Activation runs SetUp,
 * which fills the left list, creates the burner, learns the staging folder from it and lists what
 * the folder holds. burnRows_ and staged_ mirror the two list views row for row, so a view and its
 * mirror must change together. View rows count from 1 and the mirrors from 0. A set-up that finds
 * no usable burner raises closeFlag_, and the form then unloads.
 */
#include "intake/frmCDBurner.h"

#include <algorithm>
#include <exception>

#include "app/globals.h"
#include "intake/BurnListHost.h"
#include "intake/cSimpleCDBurner.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

bool hasSelectedRow(ListView* view) {
  // Rows count from 1, so the loop includes Count() itself.
  ListItemCollection items = view->ListItems();
  for (int i = 1; i <= items.Count(); ++i)
    if (items.Item(i)->Selected()) return true;
  return false;
}

// A name a copy in the staging folder can have: it must land in that folder.
bool isPlainName(const QString& name) {
  // A name like "../a" would make the joined path leave the folder, and "." or ".." names a
  // folder, not a file.
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
         !name.contains(QChar(0));
}

}  // namespace

frmCDBurner::frmCDBurner() {
  setObjectName(QStringLiteral("frmCDBurner"));
  Move(0, 0, 11400, 6900);

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("Files To Be Added  to the Burn List"));
  Label2->Move(240, 120, 5000, 300);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->Move(240, 420, 5000, 4200);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("Name"), 2400);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("Size"), 800);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("Path"), 3600);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);

  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setCaption(QStringLiteral("Files Staged And Ready To  Burn."));
  Label3->Move(6120, 120, 5000, 300);
  ListView2 = new ListView(this, QStringLiteral("ListView2"));
  ListView2->Move(6120, 420, 5000, 4200);
  ListView2->ColumnHeaders().Add(0, QString(), QStringLiteral("Name"), 4800);
  ListView2->setMultiSelect(true);
  ListView2->setFullRowSelect(true);
  ListView2->setHideSelection(false);

  const char* addCaptions[] = {">", ">>"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new CommandButton(this, QStringLiteral("CmdAdd"));
    b->setCaption(QLatin1String(addCaptions[i]));
    b->Move(5400, 1500 + i * 600, 540, 420);
    // The index is captured by value: 0 stages the selected rows, 1 stages the whole list.
    b->onClick = [this, i] { CmdAdd_Click(i); };
    CmdAdd.push_back(b);
  }

  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Delete"));
  Command2->Move(240, 4740, 1200, 420);
  Command2->onClick = [this] { Command2_Click(); };
  Command4 = new CommandButton(this, QStringLiteral("Command4"));
  Command4->setCaption(QStringLiteral("Delete"));
  Command4->Move(6120, 4740, 1200, 420);
  Command4->onClick = [this] { Command4_Click(); };
  Command3 = new CommandButton(this, QStringLiteral("Command3"));
  Command3->setCaption(QStringLiteral("Clear Staging Area"));
  Command3->Move(7440, 4740, 2000, 420);
  Command3->onClick = [this] { Command3_Click(); };

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("Burn To"));
  Label1->Move(240, 5400, 900, 300);
  TxtDrive = new TextBox(this, QStringLiteral("TxtDrive"));
  TxtDrive->Move(1200, 5340, 4000, 360);
  TxtDrive->setLocked(true);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(240, 5880, 7200, 420);

  CmdBurn = new CommandButton(this, QStringLiteral("CmdBurn"));
  CmdBurn->setCaption(QStringLiteral("Burn"));
  CmdBurn->Move(7680, 5880, 1500, 420);
  CmdBurn->onClick = [this] { CmdBurn_Click(); };
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Cancel"));
  Command1->Move(9360, 5880, 1500, 420);
  Command1->onClick = [this] { Command1_Click(); };
}

frmCDBurner::~frmCDBurner() {
  // Detaches the bar from its drawing surface before the members are destroyed. After Form_Unload
  // bar_ is already null, hence the check.
  if (bar_) bar_->setDrawObject(nullptr);
}

void frmCDBurner::Form_Initialize() {
  // The staging and delete handlers use bar_ without a null check, so it must exist before a
  // button can be clicked.
  bar_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*bar_, Picture1);
}

void frmCDBurner::Form_Load() {
  setCaption(App::Title() + QStringLiteral(" CD Data Burner"));
  Show();
}

void frmCDBurner::Form_Activate() {
  SetUp();
  DoEvents();
  // Set-up just raises the flag; the unload waits until SetUp has returned, because Form_Unload
  // frees the burner and the bar.
  if (closeFlag_) unload(*this);
}

void frmCDBurner::Form_Unload(int& cancel) {
  if (bar_) bar_->setDrawObject(nullptr);
  bar_.reset();
  burner_.reset();
  // The opener comes back; the form registry enables and focuses it.
  if (gBurnListHost)
    if (QWidget* host = gBurnListHost->hostWindow()) host->show();
}

void frmCDBurner::ShowError(const std::exception& e) {
  MsgBox(describeError(e), vbOKOnly);
  // A handler that disabled the form and then threw has skipped its own setEnabled(true), so the
  // form is enabled again here. For handlers that never disabled it this changes nothing.
  setEnabled(true);
}

// ---- Set-up -------------------------------------------------------------------------------------

void frmCDBurner::SetUp() {
  // Cleared at the start, so that the outcome of an earlier set-up does not close the form this
  // time.
  closeFlag_ = false;
  LoadBurnList();
  SetUpBurner();
  DoEvents();
  // With the flag raised, this set-up has no recorder to work with and the form is about to close,
  // so the folder is not listed.
  if (!closeFlag_) ListStagingArea();
}

void frmCDBurner::LoadBurnList() {
  try {
    const QList<BurnSourceRow> rows =
        gBurnListHost ? gBurnListHost->burnSourceRows() : QList<BurnSourceRow>();
    const bool anySelected =
        std::any_of(rows.begin(), rows.end(), [](const BurnSourceRow& r) { return r.selected; });
    if (!anySelected) {
      MsgBox(QStringLiteral("No Files Selected To Burn ! "), vbOKOnly);
      // Returns before the lists are cleared, so rows from an earlier activation stay as they are.
      return;
    }
    ListView1->ListItems().Clear();
    burnRows_.clear();
    for (const BurnSourceRow& r : rows) {
      if (!r.selected) continue;
      ListItem* item = ListView1->ListItems().Add(r.name);
      item->setSubItems(1, r.size);
      item->setSubItems(2, r.path);
      // Pushed in the same order as the view's rows: view row i is burnRows_[i - 1]. Skipped
      // source rows enter neither list.
      burnRows_.push_back(r);
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void frmCDBurner::SetUpBurner() {
  try {
    burner_ = std::make_unique<cSimpleCDBurner>();
    burner_->Initialise(this);
    if (burner_->HasRecordableDrive()) {
      TxtDrive->setText(burner_->RecorderDriveLetter());
      // May be empty; RequireStagingFolder reports that when the folder is first needed.
      staging_ = burner_->BurnStagingAreaFolder();
    } else {
      // A configured recorder that cannot be opened is named, so the user sees which one.
      const QString configured = burner_->RecorderDriveLetter();
      TxtDrive->setText(configured.isEmpty() ? QStringLiteral("No Recordable Drive Found On System")
                                             : configured);
      MsgBox(QStringLiteral("No Recordable Drive Found On Your System."), vbExclamation);
      closeFlag_ = true;
    }
  } catch (const std::exception&) {
    TxtDrive->setText(QStringLiteral("CD Burner Interface not initialised"));
    MsgBox(QStringLiteral("Failed to initialise the CD Burner"), vbExclamation);
    // Failing to create or initialise the burner ends like finding no drive: a message, then the
    // form closes.
    closeFlag_ = true;
  }
}

// Guards the actions that work in the staging folder. With an empty staging_ it tells the user and
// gives false, and the caller stops before touching a file.
bool frmCDBurner::RequireStagingFolder() {
  if (!staging_.isEmpty()) return true;
  MsgBox(QStringLiteral("The CD Burning Staging Folder Could Not be Made in ") + App::Path(),
         vbExclamation);
  return false;
}

void frmCDBurner::ListStagingArea() {
  if (!RequireStagingFolder()) return;
  try {
    setEnabled(false);
    ListView2->ListItems().Clear();
    staged_.clear();
    // The list is rebuilt from the folder's contents, so files left there earlier show up as
    // staged too.
    for (const QString& name : gFso.Files(staging_)) AddStagedRow(name);
    setEnabled(true);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// ---- Staging ------------------------------------------------------------------------------------

void frmCDBurner::RemoveBurnRow(int i) {
  ListView1->ListItems().Remove(i);
  // The view's row 3 is element 2 here. Removing from one side alone would make later rows stage
  // the wrong file.
  burnRows_.erase(burnRows_.begin() + (i - 1));
}

void frmCDBurner::AddStagedRow(const QString& name) {
  ListView2->ListItems().Add(name);
  staged_.append(name);
}

void frmCDBurner::RemoveStagedRow(int i) {
  ListView2->ListItems().Remove(i);
  staged_.removeAt(i - 1);
}

// Copies row i of the burn list into the staging folder and takes it off the list. n is the row
// count before the caller's loop began and serves the progress value. A row with an unusable name
// or a missing source file is reported and stays listed.
void frmCDBurner::StageRow(int i, int n) {
  const QString name = burnRows_[size_t(i - 1)].name;
  const QString path = burnRows_[size_t(i - 1)].path;
  if (!isPlainName(name)) {
    MsgBox(QStringLiteral("Cannot Stage \"") + name +
               QStringLiteral("\" : It is Not a Name a File Can Have."),
           vbExclamation);
    return;
  }
  const QString target = gFso.BuildPath(staging_, name);
  // Case-insensitive: the disc never gets two names that differ only in case.
  if (!gFso.FileExists(target)) {
    if (!gFso.FileExists(path)) {
      MsgBox(QStringLiteral("Cannot Find the File ") + path +
                 QStringLiteral(" , It Stays in the Burn List."),
             vbExclamation);
      return;
    }
    gFso.CopyFile(path, target, true);
    // The callers count i down, so this counts up: with n = 5, row 5 gives 1 and row 1 gives 5.
    bar_->setValue(n - i + 1);
    bar_->setText(name + QStringLiteral(" Staged"));
    // Follows the copy, so a copy that throws adds no staged row and leaves the burn row in place.
    AddStagedRow(name);
    ListView2->Refresh();
  }
  // Also reached when the target already exists: nothing is copied then, and the row just leaves
  // the burn list.
  RemoveBurnRow(i);
}

void frmCDBurner::CmdAdd_Click(int index) {
  if (!RequireStagingFolder()) return;
  const int n = ListView1->ListItems().Count();
  try {
    if (index == 0) {
      // Runs from the last row down, because StageRow may remove row i. That shifts just the rows
      // below it in the view, which have already been handled.
      for (int i = n; i >= 1; --i) {
        // Ends the loop early once the selection is used up. A row that StageRow refused stays
        // selected, so the loop then runs on to row 1.
        if (!hasSelectedRow(ListView1)) break;
        if (ListView1->ListItems().Item(i)->Selected()) StageRow(i, n);
      }
      bar_->setValue(n);
    } else {
      if (n > 0) {
        // Keeps clicks from changing the lists while the loop walks them.
        setEnabled(false);
        bar_->setMax(n);
        for (int i = n; i >= 1; --i) StageRow(i, n);
        setEnabled(true);
      }
      bar_->setValue(n);
      bar_->setText(QStringLiteral("Done Staging "));
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void frmCDBurner::Command2_Click() {
  try {
    if (!hasSelectedRow(ListView1)) return;
    // Counts down for the same reason as in CmdAdd_Click. The source files stay on disk; just the
    // list entries go.
    for (int i = ListView1->ListItems().Count(); i >= 1; --i)
      if (ListView1->ListItems().Item(i)->Selected()) RemoveBurnRow(i);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// ---- Staged files -------------------------------------------------------------------------------

void frmCDBurner::DeleteStagedRow(int i, int n) {
  const QString name = staged_[i - 1];
  const QString path = gFso.BuildPath(staging_, name);
  // A file that is already gone is no error: its row is still removed below.
  if (isPlainName(name) && gFso.FileExists(path)) gFso.DeleteFile(path, true);
  bar_->setValue(n - i + 1);
  bar_->setText(QStringLiteral("Deleting: ") + name);
  // Comes after the deletion, so if DeleteFile throws, the row stays in the list along with its
  // file.
  RemoveStagedRow(i);
}

void frmCDBurner::Command4_Click() {
  if (!hasSelectedRow(ListView2)) return;
  if (!RequireStagingFolder()) return;
  try {
    const int n = ListView2->ListItems().Count();
    // The maximum is the count of all rows, not of the selected ones, because DeleteStagedRow
    // derives progress from the row's position. With 10 rows, deleting row 4 shows 7.
    bar_->setMax(n);
    for (int i = n; i >= 1; --i)
      if (ListView2->ListItems().Item(i)->Selected()) DeleteStagedRow(i, n);
    bar_->setText(QStringLiteral("Delete Done !"));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void frmCDBurner::Command3_Click() {
  const int n = ListView2->ListItems().Count();
  // Checked before the folder, so an empty list gets this text and no message box.
  if (n == 0) {
    bar_->setText(QStringLiteral("Nothing to Clear!"));
    return;
  }
  if (!RequireStagingFolder()) return;
  try {
    setEnabled(false);
    bar_->setMax(n);
    // Only what the staging list shows is deleted.
    for (int i = n; i >= 1; --i) DeleteStagedRow(i, n);
    setEnabled(true);
    bar_->setText(QStringLiteral("Staging Area Cleared !"));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// ---- Burn and close -----------------------------------------------------------------------------

void frmCDBurner::CmdBurn_Click() {
  // Nothing staged or no burner object: the click is ignored without a message.
  if (ListView2->ListItems().Count() == 0 || !burner_) return;
  try {
    burner_->Burn();
    bar_->setText(QStringLiteral("Burn Complete !"));
  } catch (const std::exception& e) {
    // A failed burn closes the form, unlike errors in staging or deleting, which go through
    // ShowError and leave it open for another try.
    closeFlag_ = true;
    MsgBox(QStringLiteral("An Error Occurred Whilst Trying to Burn the Files.") +
               QStringLiteral("\r\n\r\n") + describeError(e),
           vbExclamation);
    unload(*this);
  }
}

void frmCDBurner::Command1_Click() { unload(*this); }

}  // namespace tarvo
