// Rename and delete of the track file editor: the file and everything that refers to it by name
// (its track information file, playlist shortcuts and group scripts), then the tables and the
// library manager's row.

#include <QFile>
#include <exception>
#include <filesystem>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/EditorFields.h"
#include "library/LibraryManagerLink.h"
#include "library/TrackFileChanges.h"
#include "library/TrackHolders.h"
#include "library/TrackTable.h"
#include "library/frmfileed.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// True when both paths name one and the same file: on a drive that does not tell letter cases
// apart, two spellings of a name.
bool namesOneFile(const QString& a, const QString& b) {
  std::error_code ec;
  return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                     QFile::encodeName(b).toStdString(), ec) &&
         !ec;
}

QString baseOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

}  // namespace

void frmfileed::Command5_Click() {
  if (reading_) return;  // the fields wait for their read: Close alone acts
  if (!validateFocusBox()) return;
  repaint();
  try {
    const QString typed = Trim(Text1->Text());
    Text1->setText(typed);
    if (typed.isEmpty()) {
      MsgBox(QStringLiteral("Please Enter New File Name In Rename Box !"), vbExclamation);
      return;
    }
    const QString completed = CompleteNewName(typed);
    if (!ValidateFileName(completed)) return;
    newFileName_ = Trim(completed);
    RenameTrackFile();
  } catch (const std::exception& e) {
    SetFileEditorReady(true);
    ShowEditorFailure(e);
  }
}

QString frmfileed::CompleteNewName(const QString& name) {
  QString n = Trim(name);
  if (!fileExtension_.isEmpty() &&
      n.right(fileExtension_.size()).toUpper() == fileExtension_.toUpper())
    return n;
  // "New Song." means "New Song" with the file's own extension.
  while (n.endsWith(u'.')) n.chop(1);
  Text1->setText(n + fileExtension_);
  return Trim(Text1->Text());
}

void frmfileed::RenameTrackFile() {
  // The name box shows the name in proper case, whatever its spelling on disk: a name that differs
  // from the file's own only in letter case is a rename too.
  const QString onDisk = gFso.GetFileName(filePath_);
  if (onDisk == newFileName_) return;
  if (MsgBox(QStringLiteral("Rename The file\r\n") + fileName_ + QStringLiteral("\r\nTo :\r\n") +
                 newFileName_ + QStringLiteral("\r\n\r\nContinue With Rename ?"),
             vbYesNo + vbExclamation) != vbYes)
    return;
  if (onDisk.compare(newFileName_, Qt::CaseInsensitive) == 0 &&
      namesOneFile(filePath_, gFso.BuildPath(gFso.GetParentFolderName(filePath_), newFileName_))) {
    MsgBox(QStringLiteral("Can`t Rename As ") + newFileName_ +
               QStringLiteral(" . ( Only The Letter Case Differs, And The Drive Of This Folder "
                              "Does Not Tell Upper And Lower Case Apart )"),
           vbOKOnly);
    return;
  }
  // The plan refuses a name that is taken ("Can`t Rename As ...") before it changes anything.
  SetFileEditorReady(false);
  const TrackRenamePlanResult planned =
      PlanTrackRename(filePath_, newFileName_, musicView_ ? gPaths[4] : QString(),
                      musicView_ ? gPaths[1] : QString(), [this](int done, int total) {
                        showProgress(done, total, QStringLiteral("ReNaming Playlist Entries "));
                      });
  if (!planned.plan) {
    if (planned.missingFile)
      showProgressText(planned.refusal);
    else
      MsgBox(planned.refusal, vbOKOnly);
    SetFileEditorReady(true);
    return;
  }
  const TrackRenameResult result = RunTrackRename(*planned.plan, [this](int done, int total) {
    showProgress(done, total, QStringLiteral("ReNaming Playlist Entries "));
  });
  if (!result.done) {
    // The reason, and what was kept when the rename could be undone whole (or was never begun:
    // its first step failed, as in a library that cannot be written).
    QString kept;
    if (!result.begun)
      kept = QStringLiteral("\r\nNothing was changed: the track keeps its old name.");
    else if (result.leftBehind.isEmpty())
      kept = QStringLiteral("\r\nThe rename was undone: the track keeps its old name.");
    MsgBox(result.failure + kept, vbOKOnly);
    if (!result.leftBehind.isEmpty()) {
      // What could not be put back now differs from the tables: the console reloads.
      MsgBox(QStringLiteral("The Rename Could Not Be Undone For :\r\n") +
                 result.leftBehind.join(QStringLiteral("\r\n")),
             vbOKOnly);
      gLibraryChanged = true;
    }
    showProgressText(QString());
    SetFileEditorReady(true);
    return;
  }
  applyRename();
  SetFileEditorReady(true);
}

void frmfileed::applyRename() {
  const QString newPath = gFso.BuildPath(gFso.GetParentFolderName(filePath_), newFileName_);
  const QString newBase = baseOf(newFileName_);
  // The entry is found before the path changes: by the row's id, else by the old path.
  if (musicView_) {
    const int id = tableId();
    if (id > 0) renameTrackEntry(id, newBase, newPath);
    infoFileBase_ = gFso.BuildPath(gPaths[4], newBase);
    // Queued rows of the track would otherwise load the old file as a bad one.
    if (TrackHolders* holders = gTrackHolders)
      holders->trackRenamed({std::max(id, 0), filePath_, newPath, newBase});
  } else {
    bool ok = false;
    const long long index = rowRef_.trimmed().toLongLong(&ok);
    const int jingle = resolveJingleIndex(ok ? index : 0, filePath_);
    if (jingle > 0) renameJingleEntry(jingle, newBase, newPath);
  }
  if (LibraryManagerLink* link = gLibraryManagerLink) {
    if (std::optional<ManagerFileRow> row = link->fileRow(rowIndex_)) {
      row->text = newFileName_;
      row->path = newPath;
      link->updateFileRow(rowIndex_, *row);
    }
    link->refreshFileList();
  }
  fileName_ = newFileName_;
  filePath_ = newPath;
  Label1->setCaption(fileName_);
  Text1->setText(fileName_);
  showProgressText(QStringLiteral("File Rename Was Successful"));
  gLibraryChanged = true;
}

void frmfileed::Command2_Click() {
  if (reading_) return;  // the fields wait for their read: Close alone acts
  if (!validateFocusBox()) return;
  repaint();
  DeleteTrackFile();
}

void frmfileed::DeleteTrackFile() {
  try {
    if (MsgBox(QStringLiteral("Delete The file\r\n") + fileName_ +
                   QStringLiteral("\r\n\r\nContinue With Delete ?"),
               vbYesNo + vbExclamation) != vbYes)
      return;
    SetFileEditorReady(false);
    fileDeleted_ = true;
    if (!gFso.FileExists(filePath_)) {
      MsgBox(QStringLiteral(" Could Not Locate File To Remove !"), vbOKOnly);
      SetFileEditorReady(true);
      return;
    }
    std::vector<ShortcutRef> shortcuts;
    if (musicView_) {
      shortcuts = FindReferringShortcuts(gPaths[1], filePath_, [this](int done, int total) {
        showProgress(done, total, QStringLiteral("Checking Playlists "));
      });
    }
    // The entries are found while the file is still there to be matched by path.
    const int id = musicView_ ? tableId() : 0;
    bool ok = false;
    const long long ref = rowRef_.trimmed().toLongLong(&ok);
    const int jingle = musicView_ ? 0 : resolveJingleIndex(ok ? ref : 0, filePath_);

    const TrackDeleteResult result =
        DeleteTrackFiles(filePath_, musicView_ ? gPaths[4] : QString(), shortcuts);
    if (!result.deleted) {
      MsgBox(result.failure, vbOKOnly);
      SetFileEditorReady(true);
      return;
    }
    gLibraryChanged = true;
    if (!result.problems.isEmpty()) {
      MsgBox(QStringLiteral("The File Was Deleted, But These Could Not Be Removed :\r\n") +
                 result.problems.join(QStringLiteral("\r\n")),
             vbOKOnly);
    }
    if (musicView_) {
      // The entry keeps its place until the next load, so the ids the queue and the manager hold
      // for later tracks stay right; the queue's rows of this track go.
      blankTrackEntry(id);
      const int removed = gTrackHolders ? gTrackHolders->trackDeleted(id, filePath_) : 0;
      showProgressText(removed == 0 ? QStringLiteral("File Deleted")
                                    : QStringLiteral("File Deleted - %1 Play Queue Row%2 Removed")
                                          .arg(removed)
                                          .arg(removed == 1 ? QString() : QStringLiteral("s")));
      gDmanRefreshReferences = true;
      Command2->setEnabled(false);
      Command5->setEnabled(false);
    } else {
      blankJingleEntry(jingle);
    }
    if (LibraryManagerLink* link = gLibraryManagerLink) {
      const int count = link->fileRowCount();
      link->removeFileRow(rowIndex_);
      link->refreshFileList();
      link->setFileRowCount(count - 1);
    }
    Label1->setCaption(Label1->Caption() + QStringLiteral(" - Removed"));
    Text1->setText(QString());
    SetFileEditorReady(true);
  } catch (const std::exception& e) {
    SetFileEditorReady(true);
    HandleError(QStringLiteral("RemF"), e);
  }
}

}  // namespace tarvo
