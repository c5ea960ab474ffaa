// The file import's IMPORT: the selected rows' files copied into the utility folder under staged
// names, after the names are cleaned and tracks already in the library or already staged are
// refused; a file that the engine cannot play is not staged and is named in the report, and so is
// a WAV file that the MP3 encoder cannot take (a WAV file reaches the library only through the
// encoder, so it would wait in the utility folder for good); with Check1 ticked each source file
// is deleted once its copy is verified and on the disk. The copies are flushed to the disk
// together, once, at the end of the copy pass, before any source is deleted.

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "intake/IntakeHelpers.h"
#include "intake/PlayableCheck.h"
#include "intake/StagedName.h"
#include "intake/cWavReader.h"
#include "intake/frmCDview.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

struct frmCDview::ImportCounters {
  int selected = 0;
  int unconventional = 0;
  int processed = 0;
  int copied = 0;
  int inLibrary = 0;
  int staged = 0;
  bool space = true;
  std::vector<int> toDelete;  // rows whose sources go once the copies are on the disk
  QString unconfirmed;        // why the disk did not confirm the copies ("" when it did)
  QStringList notDeleted;  // sources that could not be deleted after their copy
  QStringList unplayable;  // "<display name> (<why>)" of the files the engine cannot play
  // "<display name> (<why>)" of the WAV files the MP3 encoder cannot take
  QStringList unconvertible;
};

namespace {

bool isWav(const SourcePath& file) {
  return file.extension().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
}

// Why the MP3 encoder cannot take the WAV file at `path` ("" when it can), found on a worker
// thread: the file may lie on a slow share.
QString whyNotConvertible(const QString& path) {
  return runAside([&path] { return cWavReader::WhyRefused(path); });
}

}  // namespace

void frmCDview::ImportSelected() {
  ListView1->SetFocus();
  if (list_->empty()) return;

  ImportCounters c;
  for (int i = 0; i < list_->size(); ++i) {
    if (!list_->isSelected(i)) continue;
    ImportRow& row = (*list_)[i];
    if (Trim(row.artist).isEmpty()) {
      row.artist = QStringLiteral("Unknown");
      list_->refresh(i);
    }
    const QString artist = Trim(row.artist);
    if (Trim(row.displayName).left(artist.size()).compare(artist, Qt::CaseInsensitive) != 0)
      ++c.unconventional;
    ++c.selected;
  }
  progress_->setValue(0);
  progress_->setMax(c.selected);
  progress_->setText(QString());
  if (c.selected == 0) return;

  if (c.unconventional > 0) {
    const QString question =
        QString::number(c.unconventional) +
        QStringLiteral(" Track Name/s Are UnConventional !(Artist Name - Track Title)") + kCrLf +
        QStringLiteral("Some ") + App::Title() +
        QStringLiteral(" Search Functions Require This Format To Work Properly !") + kCrLf +
        QStringLiteral("Continue With Import ?");
    if (MsgBox(question, vbYesNo + vbQuestion) == vbNo) return;
  }
  if (Check1->Value() == vbChecked) {
    // The question names how many files, and where, the import may delete.
    std::vector<SourcePath> chosen;
    for (int i = 0; i < list_->size(); ++i)
      if (list_->isSelected(i)) chosen.push_back((*list_)[i].source);
    const QString question =
        QStringLiteral("Are You Sure You want To Delete Source Files After Import ?") + kCrLf +
        QStringLiteral("(This function Dousn't use the Recycle Bin !)") + kCrLf +
        QStringLiteral("Deleted Once Copied : ") + filesAndFolderText(chosen);
    if (MsgBox(question, vbYesNo + vbQuestion) == vbNo) Check1->setValue(vbUnchecked);
  }
  if (!requireDataFolder(8, QStringLiteral("Utility Folder")) ||
      !requireDataFolder(3, QStringLiteral("Music Folder")))
    return;

  SetBusy(false);
  // Every copy of the import joins one batch, flushed to the disk once at the end of the copy
  // pass: only then are sources deleted.
  DurableBatch copies;
  importCopies_ = &copies;
  struct Unset {
    DurableBatch*& batch;
    ~Unset() { batch = nullptr; }
  } unset{importCopies_};
  try {
    // Cleaning pass: the names as they will stand in the staged file's name.
    for (int i = 0; i < list_->size(); ++i) {
      DoEvents();
      if (stopRequested_) break;
      if (!list_->isSelected(i)) continue;
      ImportRow& row = (*list_)[i];
      row.displayName = CleanName(row.displayName);
      row.artist = CleanName(row.artist);
      row.date = Trim(row.date).isEmpty() ? QString::fromLatin1(kNoDate) : CleanName(row.date);
      list_->refresh(i);
    }
    ListView1->repaint();

    // Copy pass. The lengths of the chosen files are measured ahead while they are copied.
    std::vector<SourcePath> chosen;
    for (int i = 0; i < list_->size(); ++i)
      if (list_->isSelected(i)) chosen.push_back((*list_)[i].source);
    PlayableCheck playable(chosen, c.unplayable);
    for (int i = 0; i < list_->size(); ++i) {
      DoEvents();
      if (stopRequested_) break;
      if (!list_->isSelected(i)) continue;
      if (!copyRow(i, c, playable)) break;
    }
    finishCopies(copies, c);

    // Rows whose sources are gone leave the list.
    for (int i = list_->size() - 1; i >= 0; --i) {
      if ((*list_)[i].color != kImportRemoved) continue;
      list_->remove(i);
      ListView1->repaint();
    }
    showRowCount();
    SetBusy(true);
  } catch (const std::exception& e) {
    // What was copied before the failure is made safe, and its sources deleted, as at the end.
    finishCopies(copies, c);
    MsgBox(QString::number(errorNumber(e)) + QStringLiteral(":") + errorDescription(e) +
           QStringLiteral(" ImpFile"));
    stopRequested_ = false;
    SetBusy(true);
    return;
  }
  MsgBox(importReport(c), vbInformation + vbOKOnly, QStringLiteral("File Import"));
}

bool frmCDview::copyRow(int index, ImportCounters& c, PlayableCheck& playable) {
  ++c.processed;
  progress_->setValue(c.processed);

  ImportRow& row = (*list_)[index];
  const ImportStagedName staged =
      importStagedName(row.artist, row.displayName, row.date, row.source.extension());
  const QString artistFolder = gFso.BuildPath(gFso.ResolvePath(gPaths[8]), staged.artistFolder);
  if (!gFso.FolderExists(artistFolder)) gFso.CreateFolder(artistFolder);
  DoEvents();

  const qint64 size = sourceFileSize(row.source);
  if (size < 0)
    throw VbError(vbErrFileNotFound, QStringLiteral("ImportSelected"),
                  QStringLiteral("File not found: ") + row.source.display());
  if (!FDSpace(static_cast<double>(size), artistFolder)) {
    c.space = false;
    return false;
  }
  if (!isUsableMusicFile(row.source)) return true;  // skipped without a message

  // A track the library holds under this name.
  if (row.color != kImportInLibrary &&
      gFso.FileExists(gFso.BuildPath(gPaths[3], row.displayName))) {
    ++c.inLibrary;
    row.color = kImportInLibrary;
    list_->refresh(index);
    list_->setSelected(index, false);
  }
  // A track staged already under this title.
  if (isStagedDuplicate(gFso.Files(artistFolder), staged.titleField)) {
    ++c.staged;
    row.color = kImportStaged;
    list_->refresh(index);
    list_->setSelected(index, false);
  }
  if (!list_->isSelected(index)) return true;

  // Nothing is staged that the engine cannot play: a file without a length is not copied (a copy
  // made to be measured goes again); its source stays untouched (also with Check1 ticked) and its
  // row still chosen.
  if (!playable.beforeCopy(row.source, row.displayName)) return true;
  // Nor a WAV file that the encoder cannot take (a name without text is tried on its copy).
  if (isWav(row.source) && row.source.isTextPath()) {
    const QString why = whyNotConvertible(row.source.display());
    if (!why.isEmpty()) {
      c.unconvertible.append(row.displayName + QStringLiteral(" (") + why + u')');
      return true;
    }
  }

  progress_->setText(QStringLiteral("Copying ") + row.displayName +
                     QStringLiteral(" To Utilities Folder"));
  QString written;
  try {
    const QByteArray from = row.source.native();
    const QString to = gFso.BuildPath(artistFolder, staged.fileName);
    DurableBatch& copies = *importCopies_;
    written = runAside([&from, &to, &copies] {
      const DurableBatch joined(copies);  // flushed with the others at the end of the pass
      return CopyFileVerified(from, to, false);
    });
  } catch (const VbError& e) {
    if (e.number() != vbErrFileAlreadyExists) throw;
    // A name that is there already (in any spelling) is never overwritten: it counts as staged.
    ++c.staged;
    row.color = kImportStaged;
    list_->refresh(index);
    list_->setSelected(index, false);
    return true;
  }
  if (!playable.afterCopy(row.source, written, row.displayName)) return true;
  if (isWav(row.source) && !row.source.isTextPath()) {
    const QString why = whyNotConvertible(written);
    if (!why.isEmpty()) {
      KillFile(written);
      c.unconvertible.append(row.displayName + QStringLiteral(" (") + why + u')');
      return true;
    }
  }
  ++c.copied;
  ++gUtilityFileCount;
  DoEvents();
  // Only a verified copy lets its source go, once the disk has it (finishCopies).
  if (Check1->Value() == vbChecked) c.toDelete.push_back(index);
  list_->setSelected(index, false);
  return true;
}

void frmCDview::finishCopies(DurableBatch& copies, ImportCounters& c) {
  std::vector<int> rows;
  rows.swap(c.toDelete);
  try {
    copies.commit();
  } catch (const std::exception& e) {
    c.unconfirmed = errorDescription(e);
    for (const int index : rows) c.notDeleted.append((*list_)[index].source.display());
    return;
  }
  for (const int index : rows) {
    ImportRow& row = (*list_)[index];
    try {
      deleteSourceFile(row.source);
      row.color = kImportRemoved;
      list_->refresh(index);
    } catch (const std::exception&) {
      c.notDeleted.append(row.source.display());
    }
  }
}

QString frmCDview::importReport(const ImportCounters& c) {
  QString report;
  if (stopRequested_) {
    stopRequested_ = false;
    report += QStringLiteral("Interupted By User!") + kCrLf + kCrLf;
  }
  report += QString::number(c.copied) + QStringLiteral(" Tracks Copied Successfully") + kCrLf;
  if (c.inLibrary > 0)
    report += QString::number(c.inLibrary) +
              QStringLiteral(
                  " Track/s Were Not Copied, Which Already Existed In The Main Data "
                  "Base (Highlighted In Yellow)") +
              kCrLf +
              QStringLiteral(
                  "If You wish to replace The data base file/s, Please Reselect and "
                  "Click Import Again !") +
              kCrLf;
  if (c.staged > 0)
    report += QString::number(c.staged) +
              QStringLiteral(
                  " Track/s Not Copied Which Already Existed In The Utilities Folder "
                  "(Highlighted In Red)") +
              kCrLf + QStringLiteral("These Tracks Cannot Be imported without First Re-Naming") +
              kCrLf;
  if (!c.unplayable.isEmpty()) {
    report += QString::number(c.unplayable.size()) +
              QStringLiteral(" Track/s Were Not Copied, Which Cannot Be Played :") + kCrLf;
    for (const QString& line : c.unplayable) report += line + kCrLf;
  }
  if (!c.unconvertible.isEmpty()) {
    report += QString::number(c.unconvertible.size()) +
              QStringLiteral(" Track/s Were Not Copied, Which Cannot Be Converted To Mp3 :") +
              kCrLf;
    for (const QString& line : c.unconvertible) report += line + kCrLf;
  }
  if (!c.space)
    report += QStringLiteral(
                  "The Copy Operation Did Not Fully Complete Due To Insufficiant Disc Space !") +
              kCrLf;
  if (!c.unconfirmed.isEmpty())
    report += QStringLiteral(
                  "The Disk Did Not Confirm That The Copies Are Written, So No Source "
                  "File Was Deleted : ") +
              c.unconfirmed + kCrLf;
  if (!c.notDeleted.isEmpty()) {
    report += QString::number(c.notDeleted.size()) +
              QStringLiteral(" Source File/s Could Not Be Deleted :") + kCrLf;
    for (const QString& path : c.notDeleted) report += path + kCrLf;
  }
  return report;
}

}  // namespace tarvo
