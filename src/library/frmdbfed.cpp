/*
 * Creates, renames or deletes one reference folder and keeps the name table, the manager's lists
 * and the track information files in step with it. Form_Load takes the operation, kind folder,
 * name and track count from gLibraryManagerLink; Command2_Click checks the typed name, stores it
 * in typedName_ and starts the operation. Rename and delete first build a journal plan, whose
 * track part stays in passPlan_, and change the folder once that plan is handed to LibraryChange.
 * UpdFold then updates the table and lists, and has ChTabbs rewrite the track files from
 * passPlan_. The batch must be committed before the change is finished.
 */
#include "library/frmdbfed.h"

#include <QDir>
#include <exception>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/LibraryJournal.h"
#include "library/LibraryManagerLink.h"
#include "library/OnScreenKeys.h"
#include "library/ReferencePass.h"
#include "library/TrackFileChanges.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// A VbError gives its own description; the text of any other exception is bytes in the local 8-bit
// encoding and is decoded as such.
QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// Gives paths one spelling so that they can be compared with ==. cleanPath turns "a/b/../c/" into
// "a/c", so a caller can append a single slash. An empty path comes back empty without passing
// through ResolvePath.
QString cleanFolder(const QString& folder) {
  if (folder.isEmpty()) return folder;
  return QDir::cleanPath(gFso.ResolvePath(folder));
}

// The kind of a reference folder: which data folder it is.
std::optional<ReferenceKind> kindOfFolder(const QString& folder) {
  const QString clean = cleanFolder(folder);
  // The numbers are indexes into gPaths. A new kind of reference needs its pair here, or Form_Load
  // refuses its folder.
  const std::pair<int, ReferenceKind> kinds[] = {{5, ReferenceKind::Categories},
                                                 {6, ReferenceKind::Artists},
                                                 {7, ReferenceKind::Albums},
                                                 {1, ReferenceKind::PlaylistCategories}};
  // An unset data folder is skipped, because its empty path would otherwise equal an empty folder
  // argument and give it a kind.
  for (const auto& [index, kind] : kinds)
    if (!gPaths[index].isEmpty() && cleanFolder(gPaths[index]) == clean) return kind;
  return std::nullopt;
}

// The files beside a reference's folder contents that carry its name: its text and picture, found
// by the information forms under the reference's name.
constexpr const char* kCompanionExtensions[] = {".txt", ".bmp", ".jpg", ".gif", ".tvf"};

// The typed name is upper-cased but the constants are not, so they have to be written in capitals
// for the test to match.
bool isReservedName(const QString& name) {
  const QString upper = name.toUpper();
  return upper == QLatin1String(kAllCategories) || upper == QLatin1String(kAllAlbums) ||
         upper == QLatin1String(kAllArtists);
}

}  // namespace

frmdbfed::frmdbfed() {
  setObjectName(QStringLiteral("frmdbfed"));
  Move(0, 0, 8100, 3900);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->Move(120, 120, 5000, 285);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(120, 420, 7800, 285);
  Label2 = new Label(this, QStringLiteral("Label2"));
  // Stays hidden; Form_Load puts the operation code into its caption.
  Label2->hide();
  Text1 = new TextBox(this, QStringLiteral("Text1"));
  Text1->Move(120, 750, 5600, 330);
  Text1->setSelectsDefault(true);  // the reference's current name, to type the new one over
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Apply"));
  Command2->Move(5880, 750, 1000, 330);
  Command4 = new CommandButton(this, QStringLiteral("Command4"));
  Command4->setCaption(QStringLiteral("Exit"));
  Command4->Move(6960, 750, 1000, 330);
  // Made before the on-screen keys because makeOnScreenKeys takes it as an argument.
  Command3 = new CommandButton(this, QStringLiteral("Command3"));
  Command3->setCaption(QStringLiteral("\u2190"));
  Command1 = makeOnScreenKeys(this, 120, 1260, 540, 420, Command3);
  // The index is captured by value, so each handler keeps its own key number after the loop has
  // moved on.
  for (int i = 0; i < kOnScreenKeyCount; ++i)
    Command1[static_cast<size_t>(i)]->onClick = [this, i] { Command1_Click(i); };
  Command3->onClick = [this] { Command3_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command4->onClick = [this] { Command4_Click(); };
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(120, 2640, 7800, 360);
  // Shown by planTrackFiles and ChTabbs while they work through the track files, and hidden again
  // by UpdFold.
  Picture1->hide();
}

// Defined here because destroying bar_ needs the complete cProgressBar type, which this file
// includes.
frmdbfed::~frmdbfed() = default;

void frmdbfed::setVisible(bool visible) {
  // An editor that refused to open closes without being shown.
  if (visible && closing_) return;
  Form::setVisible(visible);
}

void frmdbfed::Form_Initialize() {
  bar_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*bar_, Picture1);
}

// Sets closing_ so that the show following the load is dropped by setVisible. The unload is queued
// with a zero delay, so it runs after Form_Load has returned and not in the middle of it.
void frmdbfed::refuseOpening(const QString& message) {
  MsgBox(message, vbOKOnly, App::Title());
  closing_ = true;
  singleShotHandler(0, this, "Load", [this] { unload(*this); });
}

void frmdbfed::Form_Load() {
  LibraryManagerLink* link = gLibraryManagerLink;
  if (!link) {
    refuseOpening(QStringLiteral("The Library Manager Is Not Open !"));
    return;
  }
  // One of "Ren", "New" or "Del"; Form_Load and Command2_Click both branch on these exact strings.
  operation_ = link->referenceOperation();
  Label2->setCaption(operation_);
  const QString folder = cleanFolder(link->referenceKindFolder());
  // Ends with a slash, so that the operations can append a name directly.
  kindFolder_ = folder + u'/';
  canDelete_ = true;
  // The kind comes from the data folder the kind folder is; a folder that is none of them, or is
  // missing, is refused before anything changes.
  kind_ = kindOfFolder(folder);
  if (!kind_ || !gFso.FolderExists(folder)) {
    refuseOpening(QStringLiteral("Path not found: ") + link->referenceKindFolder());
    return;
  }
  const QString name = link->selectedReferenceName();
  if (operation_ == QLatin1String("Ren")) {
    setCaption(QStringLiteral("Rename Reference"));
    currentName_ = name;
    Label1->setCaption(name);
    Text1->setText(name);
    Label3->setCaption(QStringLiteral("Rename Reference As !"));
  } else if (operation_ == QLatin1String("New")) {
    // The title takes the last part of the folder path: a folder ending in "/Artists" gives
    // "Create New Artists Reference".
    setCaption(QStringLiteral("Create New ") + gFso.GetFileName(folder) +
               QStringLiteral(" Reference"));
    Label3->setCaption(QStringLiteral("New Reference Name !"));
    Text1->setText(QString());
  } else if (operation_ == QLatin1String("Del")) {
    setCaption(QStringLiteral("Delete Reference"));
    Label3->setCaption(QStringLiteral("Rename Reference As !"));
    currentName_ = name;
    Label1->setCaption(name);
    Text1->setText(name);
    // The name is shown for confirmation and cannot be typed over. The on-screen keys set the text
    // from code, so they are disabled as well. DeleteReference works from currentName_, not from
    // this box.
    Text1->setLocked(true);
    for (CommandButton* key : Command1) key->setEnabled(false);
    Command3->setEnabled(false);
  }
  // Zero means that no track file is planned or rewritten: planTrackFiles and ChTabbs both return
  // at once.
  trackCount_ = link->referenceTrackCount();
}

void frmdbfed::Form_Unload(int& cancel) {
  // Pending events are handled while the progress bar still exists; the progress callbacks test
  // bar_ because it is gone after the next line.
  DoEvents();
  bar_.reset();
  if (LibraryManagerLink* link = gLibraryManagerLink) link->enableAndFocus();
}

// ---- Typing ----

void frmdbfed::properCaseText() { Text1->setText(ProperCase(Text1->Text())); }

// The key's text goes to the end of the name, wherever the cursor is, and the whole name is then
// put in proper case again.
void frmdbfed::Command1_Click(int index) {
  Text1->setText(Text1->Text() + onScreenKeyText(index));
  properCaseText();
}

void frmdbfed::Command3_Click() {
  QString text = Text1->Text();
  if (!text.isEmpty()) text.chop(1);
  Text1->setText(text);
  properCaseText();
}

void frmdbfed::Command4_Click() { unload(*this); }

// Keeps a second operation from starting while one runs. UpdFold enables the form again before the
// operation has ended, but controls disabled here one by one stay disabled.
void frmdbfed::DisableEditing() {
  for (CommandButton* key : Command1) key->setEnabled(false);
  Command2->setEnabled(false);
  Command3->setEnabled(false);
}

// A reserved, invalid or unchanged name returns early and leaves the window open for another try.
// Once an operation has been called the window closes, whether it succeeded, failed or was
// declined at its question.
void frmdbfed::Command2_Click() {
  properCaseText();
  const QString candidate = Trim(Text1->Text());
  if (isReservedName(candidate)) {
    Text1->setText(QString());
    MsgBox(QStringLiteral("Reserved Name !"), vbExclamation);
    return;
  }
  if (!ValidateFileName(candidate)) return;
  if (operation_ == QLatin1String("Ren") && candidate == currentName_) return;
  typedName_ = candidate;
  try {
    if (operation_ == QLatin1String("Ren"))
      RenameReference();
    else if (operation_ == QLatin1String("New"))
      CreateReference();
    else if (operation_ == QLatin1String("Del"))
      DeleteReference();
  } catch (const std::exception& e) {
    // planTrackFiles may have left the form disabled and the hourglass showing when the exception
    // came, so both are put back before the message.
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
  unload(*this);
}

QString frmdbfed::alreadyExistsMessage(const QString& folder) const {
  return QStringLiteral("Folder ") + folder + QStringLiteral(" Already Exists ! \r\n") +
         QStringLiteral("Please Choose Another Name !");
}

// ---- Operations ----

void frmdbfed::CreateReference() {
  if (MsgBox(QStringLiteral("Create Reference \r\n") + kindFolder_ + typedName_,
             vbYesNo + vbQuestion, App::Title()) != vbYes)
    return;
  const QString folder = kindFolder_ + typedName_;
  // A plain file of that name is refused too, since it would stand in the way of the folder.
  if (gFso.FolderExists(folder) || gFso.FileExists(folder)) {
    MsgBox(alreadyExistsMessage(gFso.ResolvePath(folder)), vbOKOnly);
    return;
  }
  DisableEditing();
  // Comes before UpdFold, so a folder that cannot be created throws before its name enters the
  // table.
  gFso.CreateFolder(folder);
  UpdFold(0);
  repaint();
}

void frmdbfed::RenameReference() {
  const QString oldFolder = gFso.ResolvePath(kindFolder_ + currentName_);
  // With an empty name the path would be the kind folder itself, which exists; the first test
  // keeps that folder from being renamed.
  if (currentName_.isEmpty() || !gFso.FolderExists(oldFolder)) {
    MsgBox(QStringLiteral("Not found"), vbOKOnly);
    return;
  }
  if (MsgBox(QStringLiteral("Rename Reference ") + currentName_ + QStringLiteral(" To \r\n") +
                 typedName_,
             vbYesNo + vbQuestion, App::Title()) != vbYes)
    return;
  const QString newFolder = kindFolder_ + typedName_;
  if (gFso.FolderExists(newFolder) || gFso.FileExists(newFolder)) {
    MsgBox(alreadyExistsMessage(gFso.ResolvePath(newFolder)), vbOKOnly);
    return;
  }
  DisableEditing();
  // The folder, its companion files and every track information file naming the reference change
  // together: the plan goes to the journal on disk first, so that a rename cut short (a kill, a
  // power cut) is completed by the next library load. The folder's rename is the step that makes
  // the change: after it the rest is made again from the plan.
  const QString oldName = gFso.GetFileName(oldFolder);
  // The later steps use the folder's new path, because they follow its rename. Renaming "Rock" to
  // "Pop" gives first the step Rock to Pop, then Pop/Rock.txt to Pop/Pop.txt. The companion files
  // are still looked up in the old folder, where they lie while the plan is made.
  const QString renamed =
      JournalPath(gFso.BuildPath(gFso.GetParentFolderName(oldFolder), typedName_));
  JournalPlan plan;
  plan.kind = kReferenceRenameChange;
  plan.steps.push_back(JournalStep::rename(JournalPath(oldFolder), renamed));
  for (const auto& [from, to] : companionRenames(oldFolder, oldName, typedName_))
    plan.steps.push_back(JournalStep::rename(gFso.BuildPath(renamed, from),
                                             gFso.BuildPath(renamed, to)));
  planTrackFiles(typedName_, plan);
  LibraryChange change(plan);
  // Every information file the pass rewrites reaches the disk with one flush at the end.
  DurableBatch batch;
  // The folder's rename changes an entry of the kind folder, so that folder belongs to the batch.
  batch.add(kindFolder_);
  try {
    // The hook is inside the try, so an exception it throws is treated like a failed rename.
    if (gBeforeFileChange) gBeforeFileChange(QStringLiteral("rename"), oldFolder);
    gFso.Rename(oldFolder, typedName_);
  } catch (const std::exception&) {
    change.finish();  // nothing was changed
    throw;
  }
  // The folder already has its new name here, while the files in it still carry the old one.
  renameCompanionFiles(kindFolder_ + typedName_, oldName, typedName_);
  UpdFold(1);
  // The rewritten files must be on the disk before finish ends the journalled change; the other
  // way round, a power cut between the two could lose writes with no plan left to repeat them.
  batch.commit();
  change.finish();
  repaint();
}

// A missing newName means that the name is taken out of the tracks. The form is left disabled with
// the hourglass on: UpdFold restores both, or Command2_Click when an exception ends the operation.
void frmdbfed::planTrackFiles(const std::optional<QString>& newName, JournalPlan& plan) {
  // Drops any earlier plan first, so that an early return cannot leave ChTabbs with the plan of
  // another change.
  passPlan_.reset();
  // The files the track pass will rewrite (UpdFold runs it for a name of the table with tracks),
  // read now with their new bytes, so that the journal can finish the pass.
  if (trackCount_ == 0 || !kind_ || findReferenceName(*kind_, currentName_) <= 0) return;
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  Picture1->show();
  const QString text = newName ? QStringLiteral("Renaming Track Entries ")
                               : QStringLiteral("Deleting Track Entries ");
  passPlan_ = PlanReferencePass(*kind_, currentName_, newName, [this, &text](int done, int total) {
    if (!bar_ || total < 1) return;
    bar_->setMax(total);
    bar_->setValue(done);
    bar_->setText(text + u'(' + Format(bar_->Percent(), QStringLiteral("#0")) +
                  QStringLiteral("%)"));
  });
  // Each step holds the file's bytes before and after the change.
  for (const ReferenceFileChange& file : passPlan_->files)
    plan.steps.push_back(JournalStep::save(JournalPath(file.path), file.before, file.after));
}

// Returns pairs of bare file names, without a path, for the companion files that exist. With
// "Rock.txt" and "Rock.jpg" in the folder, renaming "Rock" to "Pop" gives (Rock.txt, Pop.txt) and
// (Rock.jpg, Pop.jpg).
std::vector<std::pair<QString, QString>> frmdbfed::companionRenames(const QString& folder,
                                                                    const QString& oldName,
                                                                    const QString& newName) {
  std::vector<std::pair<QString, QString>> renames;
  for (const char* extension : kCompanionExtensions) {
    const QString from =
        gFso.ResolvePath(gFso.BuildPath(folder, oldName + QLatin1String(extension)));
    if (!gFso.FileExists(from)) continue;
    // The extension is read from the resolved path, not from the table, so it keeps the spelling
    // found there. It comes without its dot, which is added here.
    renames.emplace_back(gFso.GetFileName(from), newName + u'.' + gFso.GetExtensionName(from));
  }
  return renames;
}

// A file that cannot be renamed does not stop the others; the failures are gathered and shown in
// one message, and the reference's rename goes on.
void frmdbfed::renameCompanionFiles(const QString& folder, const QString& oldName,
                                    const QString& newName) {
  // The information forms find the reference's text and picture by the reference's name.
  QStringList failed;
  for (const auto& [from, to] : companionRenames(folder, oldName, newName)) {
    try {
      gFso.Rename(gFso.BuildPath(folder, from), to);
    } catch (const std::exception& e) {
      failed << describe(e);
    }
  }
  if (!failed.isEmpty()) MsgBox(failed.join(QStringLiteral("\r\n")), vbOKOnly, App::Title());
}

void frmdbfed::DeleteReference() {
  const QString name = currentName_;
  const QString prompt =
      trackCount_ < 1
          ? QStringLiteral("Delete Reference \r\n") + kindFolder_ + name + QStringLiteral(" !")
          : QStringLiteral("The Reference ") + name + QStringLiteral(" Has ") +
                QString::number(trackCount_) +
                QStringLiteral(" Track Entries Defined\r\nContinue with Delete ?");
  if (MsgBox(prompt, vbYesNo + (trackCount_ < 1 ? vbQuestion : vbExclamation), App::Title()) !=
      vbYes)
    return;
  // A track keeps at least one artist: the delete is refused before anything changes.
  if (kind_ == ReferenceKind::Artists) {
    // The search for tracks may take time, so the form takes no input until it ends.
    setEnabled(false);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    const QStringList needing = TracksLosingLastArtist(name);
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    if (!needing.isEmpty()) {
      canDelete_ = false;
      MsgBox(QStringLiteral("Could not delete.. Reference is Required by 1 or more Tracks!"),
             vbOKOnly);
      return;
    }
  }
  DisableEditing();
  // The folder goes first, to a hidden name beside it: when it cannot, no track has changed. Once
  // it is set aside the delete counts as made, and the journal on disk lets the next library load
  // finish taking the name out of every information file when the delete is cut short. The folder
  // itself goes at the end.
  const QString folder = gFso.ResolvePath(kindFolder_ + name);
  const QString aside = SetAsideName(folder);
  JournalPlan plan;
  plan.kind = kReferenceDeleteChange;
  plan.steps.push_back(JournalStep::rename(JournalPath(folder), JournalPath(aside)));
  planTrackFiles(std::nullopt, plan);
  // Comes after the track file steps, so the folder set aside is cleared away last.
  plan.steps.push_back(JournalStep::scratch(JournalPath(aside)));
  LibraryChange change(plan);
  DurableBatch batch;
  batch.add(kindFolder_);
  try {
    if (gBeforeFileChange) gBeforeFileChange(QStringLiteral("delete"), folder);
    // An empty name would make the path the kind folder itself, which must not be set aside. When
    // the folder is already missing the step is skipped, and the name is still taken out of the
    // table and the tracks.
    if (!name.isEmpty() && gFso.FolderExists(folder))
      RenameExactly(folder, gFso.GetFileName(aside));
  } catch (const std::exception&) {
    change.finish();  // nothing was changed
    throw;
  }
  UpdFold(2);
  bool asideGone = true;
  try {
    if (gBeforeFileChange) gBeforeFileChange(QStringLiteral("delete"), aside);
    // The second argument forces the removal of read-only contents. If no folder was set aside,
    // asideGone stays true and the change can finish.
    if (gFso.FolderExists(aside)) gFso.DeleteFolder(aside, true);
  } catch (const std::exception& e) {
    // The name is out of the library; the next load removes the folder.
    asideGone = false;
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
  batch.commit();
  // When the folder is still there the change is left unfinished, which keeps its scratch step for
  // the next load.
  if (asideGone) change.finish();
  currentName_.clear();
  Label1->setCaption(QString());
  repaint();
}

// Code 0 adds typedName_, 1 renames currentName_ to typedName_, and any other value removes
// currentName_. The disk folder has already been dealt with by the caller.
void frmdbfed::UpdFold(int code) {
  LibraryManagerLink* link = gLibraryManagerLink;
  try {
    gLibraryChanged = true;
    if (!kind_)
      throw VbError(vbErrPathNotFound, QStringLiteral("frmdbfed:UpdFold"),
                    QStringLiteral("Path not found: ") + kindFolder_);
    if (code == 0) {
      addReferenceName(*kind_, typedName_);
      if (link) link->addReferenceRow(typedName_);
      Text1->setText(typedName_ + QStringLiteral(" Created"));
    } else {
      setEnabled(false);
      ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
      // Read before the lists change, so that it still means the row of the reference being worked
      // on.
      const int row = link ? link->selectedReferenceRow() : -1;
      const QString oldName = currentName_;
      const int index = findReferenceName(*kind_, oldName);
      // Table positions count from 1; zero or less means the name is not in the table, and neither
      // table nor tracks are touched. planTrackFiles makes the same test, so the plan and the pass
      // agree.
      if (index > 0) {
        if (code == 1) {
          renameReferenceName(*kind_, index, typedName_);
          ChTabbs(1, typedName_, oldName);
          currentName_ = typedName_;
          Label1->setCaption(typedName_);
          Text1->setText(QStringLiteral("Renamed to ") + typedName_);
          if (link) link->renameReferenceRow(row, typedName_);
        } else {
          // The tracks are rewritten while the name is still in the table, and the entry goes
          // afterwards.
          ChTabbs(2, QString(), oldName);
          removeReferenceName(*kind_, index);
          if (link) link->removeReferenceRow(row);
          Text1->setText(oldName + QStringLiteral(" Deleted !"));
        }
      }
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("UpdFold"), e);
  }
  // Runs after an error too, so the lists are refreshed whatever was reached.
  if (link) link->refreshReferenceLists();
  Picture1->hide();
  // ChTabbs enables the form as well, but not when it returns early for a reference without
  // tracks.
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

void frmdbfed::ChTabbs(int code, const QString& newName, const QString& oldName) {
  if (trackCount_ == 0 || !kind_) return;
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  Picture1->show();
  const QString text = code == 1 ? QStringLiteral("Renaming Track Entries ")
                                 : QStringLiteral("Deleting Track Entries ");
  if (bar_) {
    bar_->setValue(0);
    // A starting value; the callback replaces it with the total that the pass reports.
    bar_->setMax(trackCount());
  }
  // The files are written as planned before the change began (the plan its journal keeps).
  const ReferencePassResult result = RunReferencePass(
      *kind_, oldName, code == 1 ? std::optional<QString>(newName) : std::nullopt,
      [this, &text](int done, int total) {
        if (!bar_ || total < 1) return;
        bar_->setMax(total);
        bar_->setValue(done);
        bar_->setText(text + u'(' + Format(bar_->Percent(), QStringLiteral("#0")) +
                      QStringLiteral("%)"));
      },
      passPlan_ ? &*passPlan_ : nullptr);
  // Dropped after the pass has returned, because the pass works through a pointer to it.
  passPlan_.reset();
  // Files that could not be changed are reported together after the pass and do not throw, so
  // UpdFold carries on with the table and lists.
  if (!result.failures.isEmpty()) {
    MsgBox(QStringLiteral("These Track Information Files Could Not Be Changed :\r\n") +
               result.failures.join(QStringLiteral("\r\n")),
           vbOKOnly, App::Title());
  }
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

}  // namespace tarvo
