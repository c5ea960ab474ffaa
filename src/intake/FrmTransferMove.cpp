// The transfer window's move into the library, and what it does with tracks the library has
// already.
//
// Each selected MP3 row goes in this order: its reference folders, its length measured on the
// staged file, the move into the music folder, the track information file (written atomically),
// then the track table and the library manager's row. A staged file on the music folder's file
// system is renamed into it (nothing is copied); any other is copied (a temporary file renamed
// into place, its size checked). A row whose staged file the engine cannot play (its length cannot
// be measured) is not moved at all. A row that fails on the way (move, copy, check or information
// file) keeps its staged file and its row, loses any music file it had newly made, and is named in
// one message at the end; the move goes on with the next row.
//
// The lengths are measured ahead, on a thread per core, while the rows are moved. The move's
// files are made durable together, with one flush of the disk once every row is done; only then
// are the staged files of the copied rows deleted, so a crash at any moment leaves every track
// either staged or safely in the library (a renamed file is always under one of its two names).

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <memory>
#include <optional>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/globals.h"
#include "intake/FrmTransfer.h"
#include "intake/IntakeHelpers.h"
#include "intake/StagedName.h"
#include "library/LengthMeter.h"
#include "library/LibraryFolders.h"
#include "library/LibraryJournal.h"
#include "library/LibraryManagerLink.h"
#include "library/NameIndex.h"
#include "library/TrackFileChanges.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/TextFile.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Room kept in a library file name for a "_<number>" suffix.
constexpr int kNumberRoom = 6;
constexpr int kHighestNumber = 32767;

QString shortDate() { return Format(QDate::currentDate(), QStringLiteral("Short Date")); }

// The reference folder of a name (created when missing) and the name as that folder spells it,
// so that the information file and the folder agree. A new folder's name joins the name table.
QString referenceName(const QString& name, int pathIndex, ReferenceKind kind) {
  const QString folder = gFso.BuildPath(gPaths[pathIndex], name);
  if (gFso.FolderExists(folder)) return gFso.GetFileName(gFso.ResolvePath(folder));
  try {
    gFso.CreateFolder(folder);
    DoEvents();
    addReferenceName(kind, name);
  } catch (const std::exception&) {
    // Left as it is: the track still names it, as a later reference edit can mend.
  }
  return name;
}

bool isMp3Label(const QString& label) {
  const qsizetype dot = label.lastIndexOf(u'.');
  const QString ext = dot < 0 ? QString() : label.mid(dot + 1);
  return ext.compare(QLatin1String("MP3"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void FrmTransfer::CmdMove_Click() {
  try {
    if (list_->empty()) return;
    // The rows selected at the click are the ones the answer moves: they are selected again
    // after it, as the list may have been filled again while the box waited. A row whose file
    // left the folder meanwhile has gone from the list.
    const QSet<QString> chosen = selectedPaths();
    // The question counts the rows that move: a WAV row stays (it reaches the library through
    // the encoder).
    int moving = 0;
    for (int i = 0; i < list_->size(); ++i)
      if (chosen.contains((*list_)[i].path) && isMp3Label((*list_)[i].label)) ++moving;
    if (MsgBox(QStringLiteral("Move ") + QString::number(moving) +
                   QStringLiteral(" Files To Data Base ?"),
               vbYesNo + vbQuestion) == vbNo)
      return;
    if (selectPaths(chosen) == 0) return;
    gDmanRefreshTracks = true;
    gLibraryChanged = true;
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    return;
  }
  MoveSelectedTracks();
  if (list_->empty()) unload(*this);
}

void FrmTransfer::MoveSelectedTracks() {
  if (!requireDataFolder(3, QStringLiteral("Music Folder")) ||
      !requireDataFolder(4, QStringLiteral("Track Information Folder")))
    return;
  QStringList failures;
  {
    const QScopedValueRollback busy(busy_, true);
    moveRows(failures);
  }
  if (!failures.isEmpty())
    MsgBox(QStringLiteral("These Files Were Not Moved Into The Data Base And Stay In The Utility "
                          "Folder :") +
               kCrLf + kCrLf + failures.join(kCrLf),
           vbExclamation + vbOKOnly);
  if (!list_->empty()) FillStagedList();
}

struct FrmTransfer::MoveBatch {
  MoveBatch(cDshow& meter, const QStringList& paths) : lengths(meter, paths) {}
  LengthBatch lengths;
  DurableBatch durable;
  struct Staged {
    QString path;
    QString label;
  };
  std::vector<Staged> moved;     // the staged files of the rows copied, deleted at the end
  std::vector<QString> renamed;  // the labels of the rows whose staged file was renamed
  // The journals of the rows moved, finished once the move's flush has put them on the disk.
  std::vector<std::unique_ptr<LibraryChange>> journals;
};

void FrmTransfer::moveRows(QStringList& failures) {
  Picture1->setVisible(true);
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  progress_->setMax(list_->size());
  // The files to measure, in the order the rows are taken.
  QStringList toMeasure;
  for (int i = list_->size() - 1; i >= 0; --i)
    if (list_->isSelected(i) && isMp3Label((*list_)[i].label)) toMeasure << (*list_)[i].path;
  MoveBatch batch(*meter_, toMeasure);
  moveBatch_ = &batch;
  struct Unset {
    MoveBatch*& batch;
    ~Unset() { batch = nullptr; }
  } unset{moveBatch_};
  // The list draws nothing between two of the move's drawings (see moveDrawEveryMs).
  ListView1->setUpdatesEnabled(false);
  struct DrawAgain {
    ListView* list;
    ~DrawAgain() { list->setUpdatesEnabled(true); }
  } drawAgain{ListView1};
  QElapsedTimer sinceDrawn;
  sinceDrawn.start();
  int handled = 0;
  for (int i = list_->size() - 1; i >= 0; --i) {
    progress_->setValue(handled);
    bool goOn = true;
    if (list_->isSelected(i)) {
      const QString label = (*list_)[i].label;
      try {
        goOn = moveRow(i, failures);
      } catch (const std::exception& e) {
        failures.append(label + QStringLiteral(" (") + errorDescription(e) + u')');
      }
    }
    if (!goOn) break;
    ++handled;
    if (sinceDrawn.elapsed() >= moveDrawEveryMs) {
      ListView1->setUpdatesEnabled(true);
      repaint();
      ListView1->setUpdatesEnabled(false);
      sinceDrawn.restart();
    }
  }
  finishMove(batch, failures);
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  Picture1->setVisible(false);
}

bool FrmTransfer::moveRow(int index, QStringList& failures) {
  const StagedRow row = (*list_)[index];
  // The label as the library's names take it (a file staged before they were kept out of staged
  // names): a control character becomes "_", a format character is left out.
  const QString label = CleanHiddenCharacters(row.label, u'_');
  // A label without a title before its extension (".mp3") would make a hidden library file that
  // no listing shows: the row keeps its staged file and is named in the message.
  const QString title = Trim(BaseNameOf(label));
  if (title.isEmpty() || title.startsWith(u'.')) {
    failures.append(row.label + QStringLiteral(" (the name has no title)"));
    return true;
  }
  // Nothing enters the library that the engine cannot play: a staged file whose length the meter
  // cannot measure (empty, cut short, not MPEG audio at all) keeps its row and its place in the
  // utility folder, leaves no trace in the library, and is named with the reason in the message.
  const bool mp3 = isMp3Label(label);
  double duration = 0;
  if (mp3) {
    const MusicLength length =
        moveBatch_ ? moveBatch_->lengths.lengthOf(row.path) : measureMusicFile(*meter_, row.path);
    if (!length.seconds) {
      failures.append(row.label + QStringLiteral(" (cannot be played: ") + length.problem + u')');
      return true;
    }
    duration = *length.seconds;
  }
  const QString artist = cleanFolderName(row.artist);
  const QString album = cleanFolderName(row.album);
  const QString genre = cleanFolderName(row.genre);
  QString date = CleanName(row.date);
  if (date.isEmpty()) date = QString::fromLatin1(kNoDate);

  QString categoriesLine = QString::fromLatin1(kAllCategories);
  QString artistsLine = QString::fromLatin1(kAllArtists);
  QString albumsLine = QString::fromLatin1(kAllAlbums);
  if (!artist.isEmpty()) artistsLine += u',' + referenceName(artist, 6, ReferenceKind::Artists);
  if (!album.isEmpty()) albumsLine += u',' + referenceName(album, 7, ReferenceKind::Albums);
  if (!genre.isEmpty()) categoriesLine += u',' + referenceName(genre, 5, ReferenceKind::Categories);

  qint64 size = 0;
  try {
    size = gFso.FileSize(row.path);
  } catch (const std::exception& e) {
    failures.append(row.label + QStringLiteral(" (") + errorDescription(e) + u')');
    return true;
  }
  if (!FDSpace(static_cast<double>(size), gPaths[3])) {
    MsgBox(QStringLiteral("Cannot Continue...Free Disc Space Is Seriously low!"));
    return false;
  }

  if (!mp3) {
    list_->setSelected(index, false);  // WAV files reach the library through the encoder
    return true;
  }

  // One spelling for the music file, its information file and its table entry: the label in
  // proper case (the file name only), cut to fit the file system.
  const QString musicFolder = gFso.ResolvePath(gPaths[3]);
  QString fileName = fitFileName(ProperCase(label), kNumberRoom);
  QString destination = gFso.BuildPath(musicFolder, fileName);
  bool replace = false;
  if (gFso.FileExists(destination)) {
    switch (ResolveDuplicate(destination, row.label)) {
      case DuplicateChoice::Skip:
        return true;
      case DuplicateChoice::Replace:
        // The library's file is replaced under its own spelling.
        replace = true;
        destination = gFso.ResolvePath(destination);
        fileName = gFso.GetFileName(destination);
        gFso.SetReadOnly(destination, false);
        break;
      case DuplicateChoice::Numbered: {
        const auto numbered =
            NumberedFileName(BaseNameOf(fileName), gFso.GetExtensionName(fileName));
        if (!numbered) {
          failures.append(row.label + QStringLiteral(" (no free numbered name)"));
          return true;
        }
        fileName = *numbered;
        destination = gFso.BuildPath(musicFolder, fileName);
        break;
      }
    }
  }
  const QString trackName = BaseNameOf(fileName);

  try {
    gFso.SetReadOnly(row.path, false);
  } catch (const std::exception&) {
    // A staged file that cannot be made writable is still copied; its deletion reports it.
  }
  DoEvents();
  progress_->setText(QStringLiteral("Moving ") + trackName + QStringLiteral(" Into Database !"));

  // A new track's two files, its music file and its information file, go to the journal on disk
  // before the first of them is made: a move cut short (a kill, a power cut) once the music file is
  // in the library has its information file written by the next library load, with the data of
  // the staged name, so that no track comes up with a blank one. The information file's bytes are
  // made here, and written as they are.
  const QString existingInfo = findTrackInfoFile(gPaths[4], trackName);
  TrackInfoFile info;
  QByteArray infoBytes;
  const QString newInfoPath = trackInfoFileName(gPaths[4], trackName);
  if (existingInfo.isEmpty()) {
    const TrackInfoDefaults defaults = currentTrackInfoDefaults();
    info.categories = categoriesLine;
    info.artists = artistsLine;
    info.albums = albumsLine;
    info.releaseDate = date;
    info.bpm = QStringLiteral("0");
    info.hiPos = QStringLiteral("0");
    info.mixLine = QString::number(defaults.fade) + QStringLiteral(",1,1");
    info.positionsLine = QString::number(defaults.delta);
    info.speedsLine =
        QString::number(defaults.fadeSpeed) + u',' + QString::number(defaults.fadeSpeed);
    info.startStyle = QString::number(defaults.startStyle);
    info.endStyle = QString::number(defaults.endStyle);
    info.gain = QStringLiteral("?");
    info.duration = duration;
    info.comments = {QStringLiteral("Track Added On ") + shortDate()};
    // As every text file of the program is written: UTF-8, each line ended by CR LF.
    infoBytes = (info.lines().join(kCrLf) + kCrLf).toUtf8();
  }
  std::unique_ptr<LibraryChange> journal;
  if (existingInfo.isEmpty() && !replace) {
    try {
      journal = std::make_unique<LibraryChange>(JournalPlan{
          kLibraryMoveChange,
          {},
          {JournalStep::save(JournalPath(destination), std::nullopt),
           JournalStep::save(JournalPath(newInfoPath), std::nullopt, infoBytes)},
          0});
    } catch (const std::exception& e) {
      failures.append(row.label + QStringLiteral(" (") + errorDescription(e) + u')');
      return true;
    }
  }

  QString written;
  bool renamed = false;
  try {
    written = runAside([&] {
      // The copy joins the move's batch, which flushes every copy at once at its end.
      std::optional<DurableBatch> joined;
      if (moveBatch_) joined.emplace(moveBatch_->durable);
      // A replacement is copied, so that a row failing later still has its staged file.
      if (!replace) {
        if (std::optional<QString> moved = MoveFileWithin(row.path, destination)) {
          renamed = true;
          return *moved;
        }
      }
      return CopyFileVerified(row.path, destination, replace);
    });
  } catch (const std::exception& e) {
    if (journal) journal->finish();  // nothing was made
    failures.append(row.label + QStringLiteral(" (") + errorDescription(e) + u')');
    return true;
  }
  if (moveBatch_) moveBatch_->durable.add(written);

  // The information file: a new one, or the existing one's data replaced.
  bool hadDuration = false;
  try {
    if (existingInfo.isEmpty()) {
      if (gBeforeFileChange) gBeforeFileChange(QStringLiteral("write"), newInfoPath);
      SaveBytesAtomic(newInfoPath, infoBytes, QStringLiteral("FrmTransfer:Move"));
    } else {
      hadDuration = ReplaceTrackData(existingInfo, duration);
    }
  } catch (const std::exception& e) {
    QString reason = errorDescription(e);
    if (renamed) {
      // The staged file goes back to the utility folder.
      bool back = false;
      try {
        back = MoveFileWithin(written, row.path).has_value();
      } catch (const std::exception&) {
      }
      if (!back) reason += QStringLiteral("; the music file stays in the library as ") + written;
    } else if (!replace) {
      KillFile(written);  // the music file this row made goes with the failure
    }
    // The row is as before it; what could not be put back keeps the journal, and the next load
    // writes the information file for the music file left in the library.
    if (journal && !QFileInfo::exists(destination)) journal->finish();
    failures.append(row.label + QStringLiteral(" (") + reason + u')');
    return true;
  }
  if (journal) {
    if (moveBatch_)
      moveBatch_->journals.push_back(std::move(journal));
    else
      journal->finish();
  }

  // The tables.
  int id = 0;
  if (existingInfo.isEmpty()) {
    id = trackCount() + 1;
    growTrackTable(id);
    fillTrackRow(id, info, UnsetNumbers::AsZero);
    gTrackName[static_cast<size_t>(id)] = trackName;
    gTrackPath[static_cast<size_t>(id)] = written;
    gNameIndex.trackChanged(id);
  } else {
    for (int t = 1; t <= trackCount(); ++t) {
      if (!isLiveTrack(t) ||
          gTrackName[static_cast<size_t>(t)].compare(trackName, Qt::CaseInsensitive) != 0)
        continue;
      id = t;
      if (hadDuration) gTrackDuration[static_cast<size_t>(t)] = duration;
      break;
    }
  }
  --gUtilityFileCount;

  if (LibraryManagerLink* manager = gLibraryManagerLink) {
    manager->refreshFileList();
    const int count = manager->fileRowCount() + 1;
    ManagerFileRow added;
    added.text = fileName;
    added.path = written;
    added.bpm = QStringLiteral("?");
    added.date = date;
    added.hiPos = QStringLiteral("0");
    added.ref = QString::number(id);
    manager->addFileRow(added);
    manager->setFileRowCount(count);
  }

  list_->remove(index);
  edits_.remove(row.path);
  if (renamed) {
    if (moveBatch_) moveBatch_->renamed.push_back(row.label);
  } else if (moveBatch_) {
    moveBatch_->moved.push_back({row.path, row.label});
  } else {
    deleteStagedFile(row.path, row.label, failures);
  }
  return true;
}

void FrmTransfer::deleteStagedFile(const QString& path, const QString& label,
                                   QStringList& failures) {
  try {
    gFso.DeleteFile(path, true);
  } catch (const std::exception& e) {
    failures.append(label + QStringLiteral(" (moved, but the staged file could not be deleted: ") +
                    errorDescription(e) + u')');
  }
}

void FrmTransfer::finishMove(MoveBatch& batch, QStringList& failures) {
  try {
    batch.durable.commit();
  } catch (const std::exception& e) {
    // The library's new files may not all be on the disk: every staged file left stays.
    for (const MoveBatch::Staged& staged : batch.moved)
      failures.append(staged.label +
                      QStringLiteral(" (moved, but the disk could not confirm the library's files, "
                                     "so the staged file stays: ") +
                      errorDescription(e) + u')');
    for (const QString& label : batch.renamed)
      failures.append(
          label + QStringLiteral(" (moved, but the disk could not confirm the library's files: ") +
          errorDescription(e) + u')');
    return;
  }
  for (const std::unique_ptr<LibraryChange>& journal : batch.journals) journal->finish();
  for (const MoveBatch::Staged& staged : batch.moved)
    deleteStagedFile(staged.path, staged.label, failures);
}

DuplicateChoice FrmTransfer::ResolveDuplicate(const QString& destination, const QString& label) {
  const QString question =
      QStringLiteral("The File ") + destination + kCrLf +
      QStringLiteral("Already Exists On The Data Base ! ") + kCrLf + kCrLf +
      QStringLiteral("Do You Wish To Replace the Existing Track ") + label + kCrLf + kCrLf +
      QStringLiteral("Click NO To Append This track name with a number (Eg '_1') before Copying") +
      kCrLf + kCrLf +
      QStringLiteral(
          "Click CANCEL To Cancel The Move and Proceed to the Next Track In the List (If Any)");
  switch (MsgBox(question, vbYesNoCancel + vbExclamation, QStringLiteral("File Duplication"))) {
    case vbYes:
      return DuplicateChoice::Replace;
    case vbNo:
      return DuplicateChoice::Numbered;
    default:
      return DuplicateChoice::Skip;
  }
}

std::optional<QString> FrmTransfer::NumberedFileName(const QString& trackName, const QString& ext) {
  const QString musicFolder = gFso.ResolvePath(gPaths[3]);
  for (int number = 1; number <= kHighestNumber; ++number) {
    const QString name = ProperCase(trackName + u'_' + QString::number(number) + u'.' + ext);
    if (!gFso.FileExists(gFso.BuildPath(musicFolder, name))) return name;
  }
  return std::nullopt;
}

bool FrmTransfer::ReplaceTrackData(const QString& infoPath, std::optional<double> seconds) {
  QStringList lines = ReadLines(infoPath);
  if (lines.size() >= 12) lines[11] = QStringLiteral("?");
  const bool hasDuration = lines.size() >= 13;
  if (hasDuration) lines[12] = trackInfoNumberText(seconds.value_or(TrackInfoFile::kNoDuration));
  lines.append(QStringLiteral("Track Was Replaced On ") + shortDate());
  WriteLines(infoPath, lines);
  return hasDuration;
}

}  // namespace tarvo
