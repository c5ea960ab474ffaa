// The playlist manager's upkeep commands: categories ("New", "Rename", "Delete" under List1),
// playlists ("Rename", "Delete" under List2), one entry ("Delete Play List Item") and the repair
// of broken entries ("&Repair Playlist Structure" in the "&Tools" menu). Every command but "New"
// is disabled while the access lock is on. An unexpected error (a folder in use or read-only)
// shows its description and ends the command; the form stays usable.

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <memory>
#include <mutex>
#include <optional>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistRepair.h"
#include "playlists/PlaylistUpkeep.h"

namespace tarvo {

namespace {

// A file or a folder of that name, letter case aside.
bool nameTaken(const QString& path) { return gFso.FolderExists(path) || gFso.FileExists(path); }

// A list item that can stand for a folder below the root: never "", "." or "..", which would
// name the root or its parent.
bool isFolderName(const QString& name) {
  return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/');
}

QString reservedMessage(const QString& name) {
  return name + QStringLiteral(" Is a Reserved name - Please Choose Another Name !");
}

// A change of the playlist store the writer makes behind the saves still queued there (nothing
// waits for the disk): a failure is said when the writer meets it.
BackgroundWriter::Report sayIfNotMade(const QString& what) {
  return [what](std::exception_ptr error) {
    if (error)
      NoticeAndLog(what + QStringLiteral(" could not be made.\r\n") + describeError(error));
  };
}

// The entry list and its count as the folder holds them now.
void relistEntries(PlaySave& f) {
  f.File1->Refresh();
  f.Label5->setCaption(QString::number(f.File1->ListCount()));
}

const QString kCategoryTooLong = QStringLiteral("Group Names Cannot Be Longer Than 20 Characters");

// How far a repair running on the writer has come, for the manager's bar; written by the repair,
// read by the manager's timer.
struct RepairState {
  std::mutex mutex;
  QString text;  // "Scanning <folder>" or "Repairing <shortcut>"
  int fileCount = 0;
  int scanned = 0;  // files of the current folder
  bool changed = false;
  // The outcome, read once the job is over.
  std::optional<PlaylistRepairCounts> counts;
  QString refusal;  // the music folder cannot be used: nothing was changed
};

QString countsText(const PlaylistRepairCounts& counts) {
  return QStringLiteral("Total Files Scanned  : ") + QString::number(counts.scanned) +
         QStringLiteral("\r\nTotal Files Repaired : ") + QString::number(counts.repaired) +
         QStringLiteral("\r\nTotal Files Deleted  : ") + QString::number(counts.deleted);
}

}  // namespace

void PlaySave::CmdNgroup_Click() {
  try {
    if (root_.isEmpty()) return;
    for (;;) {
      const QString name = Trim(InputBox(QStringLiteral("Please Enter New Playlist Category"),
                                         QStringLiteral("New Category")));
      if (name.isEmpty()) return;
      if (isReservedCategoryName(name)) {
        MsgBox(reservedMessage(name));
        return;
      }
      if (name.size() > kMaxCategoryNameLength) {
        MsgBox(kCategoryTooLong);
        return;
      }
      if (!ValidateFileName(name)) return;
      if (!nameTaken(root_ + u'/' + name)) {
        const QString proper = ProperCase(name);
        gFso.CreateFolder(root_ + u'/' + proper);
        addPlaylistCategory(proper);
        DoEvents();
        RefreshPlaylistLists();
        return;
      }
      MsgBox(QStringLiteral("Playlist Category ") + name +
             QStringLiteral(" Already Exists\r\nPlease Choose Another Name !"));
    }
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::CmdRenCat_Click() {
  try {
    if (List1->ListCount() == 0 || List1->ListIndex() < 0) return;
    const QString oldName = List1->List(List1->ListIndex());
    const QString folder = root_ + u'/' + oldName;
    if (!isFolderName(oldName) || !gFso.FolderExists(folder)) return;
    const QString folderName = gFso.GetFileName(gFso.ResolvePath(folder));
    const std::optional<QString> answer = InputBoxOrCancel(
        QStringLiteral("Please Enter New Name For Group ") + folderName, QString(), folderName);
    if (!answer) return;
    const QString name = Trim(*answer);
    if (name.size() > kMaxCategoryNameLength) {
      MsgBox(kCategoryTooLong);
      return;
    }
    if (!ValidateFileName(name)) return;
    if (isReservedCategoryName(name)) {
      MsgBox(reservedMessage(name));
      return;
    }
    if (nameTaken(root_ + u'/' + name)) {
      MsgBox(QStringLiteral("Group Name ") + name + QStringLiteral(" Already Exists !"));
      return;
    }
    // A playlist save into the category still queued is made first, under the old name: the
    // rename takes its turn behind it.
    const QString from = gFso.ResolvePath(folder);
    ChangeNowOrQueue(QueuedChanges().rename(from, gFso.GetParentFolderName(from) + u'/' + name),
                     QStringLiteral("PlaySave:CmdRenCat"),
                     sayIfNotMade(QStringLiteral("The rename of the category ") + oldName));
    DoEvents();
    renamePlaylistCategory(oldName, ProperCase(name));
    RefreshPlaylistLists();
  } catch (const std::exception& e) {
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::CmdDelGroup_Click() {
  try {
    if (List1->ListCount() == 0 || List1->ListIndex() < 0) return;
    const QString name = List1->List(List1->ListIndex());
    if (!isFolderName(name)) return;
    const QString folder = root_ + u'/' + name;
    const qsizetype playlists = playlistFolderNames(folder).size();
    if (playlists > 0 &&
        MsgBox(QStringLiteral("The Category ") + name + QStringLiteral(" Contains ") +
                   QString::number(playlists) +
                   QStringLiteral(" Playlists.\r\nAre You Sure You Want To Delete The Category ?"),
               vbYesNo | vbQuestion) != vbYes) {
      return;
    }
    // A playlist save into the category still queued is made first: the delete takes its turn
    // behind it, so nothing comes back.
    ChangeNowOrQueue(QueuedChanges().remove(gFso.ResolvePath(folder)),
                     QStringLiteral("PlaySave:CmdDelGroup"),
                     sayIfNotMade(QStringLiteral("The delete of the category ") + name));
    DoEvents();
    removePlaylistCategory(name);
    RefreshPlaylistLists();
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::CmdRenPlist_Click() {
  try {
    if (List2->ListIndex() < 0 || List1->ListIndex() < 0) return;
    const QString folder = selectedPlaylistFolder();
    if (!isFolderName(List2->List(List2->ListIndex())) || !gFso.FolderExists(folder)) return;
    const QString folderName = gFso.GetFileName(gFso.ResolvePath(folder));
    const bool wasGroup = isGroupPlaylistName(folderName);
    QString name = Trim(
        InputBox(QStringLiteral("Please Enter New Name for ") + folderName, QString(), folderName));
    if (name.isEmpty()) return;
    if (wasGroup) name = withGroupMark(name);
    // A standard playlist has no group scripts: marked as a group playlist it could never load.
    if (!wasGroup && isGroupPlaylistName(name)) {
      MsgBox(QStringLiteral("The Playlist ") + folderName +
             QStringLiteral(" Is Not A Group Playlist\r\n(Grp) Cannot Be Added To Its Name !"));
      return;
    }
    if (name.size() > kMaxPlaylistNameLength) {
      MsgBox(QStringLiteral("Playlist Names Cannot Be Longer Than 30 Characters"));
      return;
    }
    if (!ValidateFileName(name)) return;
    const QString category = root_ + u'/' + List1->List(List1->ListIndex());
    if (nameTaken(category + u'/' + name) || !existingPlaylistName(category, name).isEmpty()) {
      MsgBox(QStringLiteral("Playlist Name ") + name + QStringLiteral(" Already Exists !"));
      return;
    }
    // A save of the playlist still queued is made first, under the old name: the rename takes
    // its turn behind it.
    const QString from = gFso.ResolvePath(folder);
    ChangeNowOrQueue(QueuedChanges().rename(from, gFso.GetParentFolderName(from) + u'/' + name),
                     QStringLiteral("PlaySave:CmdRenPlist"),
                     sayIfNotMade(QStringLiteral("The rename of the playlist ") + folderName));
    DoEvents();
    RefreshPlaylistLists();
  } catch (const std::exception& e) {
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::CmdDelPlist_Click() {
  // After a delete, or one that failed half way, the entry list shows what is left.
  const auto relist = qScopeGuard([this] { relistEntries(*this); });
  try {
    const int index = List2->ListIndex();
    if (index < 0 || List1->ListIndex() < 0) return;
    const QString playlist = List2->List(index);
    const QString folder = selectedPlaylistFolder();
    if (!isFolderName(playlist) || !gFso.FolderExists(folder)) return;
    if (MsgBox(QStringLiteral("Delete Playlist ") + playlist + QStringLiteral(" From ") +
                   List1->List(List1->ListIndex()) + QStringLiteral(" ?"),
               vbOKCancel | vbExclamation) != vbOK) {
      return;
    }
    // A save of the playlist still queued is made first: the delete takes its turn behind it, so
    // nothing of it comes back.
    ChangeNowOrQueue(QueuedChanges().remove(gFso.ResolvePath(folder)),
                     QStringLiteral("PlaySave:CmdDelPlist"),
                     sayIfNotMade(QStringLiteral("The delete of the playlist ") + playlist));
    List2->RemoveItem(index);
    Text1->setText(QString());
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::Command4_Click() {
  const auto relist = qScopeGuard([this] { relistEntries(*this); });
  try {
    if (File1->ListIndex() < 0) return;
    const QString folder = File1->Path();
    const QString fileName = File1->List(File1->ListIndex());
    const QString typed = Text1->Text();
    // The entries of a group playlist are never deleted one by one (their scripts would be left
    // behind): the name box and the folder the entry lies in must both be standard.
    const QString folderName = gFso.GetFileName(folder);
    if (isGroupPlaylistName(typed) || isGroupPlaylistName(folderName)) {
      MsgBox(QStringLiteral("The Playlist ") + (isGroupPlaylistName(typed) ? typed : folderName) +
             QStringLiteral(" Is A Group Playlist\r\nCannot Delete Tracks !"));
      return;
    }
    if (MsgBox(QStringLiteral("Delete Entry ") + fileName + QStringLiteral("\r\n From Playlist ") +
                   typed + QStringLiteral(" ?"),
               vbOKCancel | vbQuestion) != vbOK) {
      return;
    }
    // A save of the playlist still queued is made first: the delete and the renumbering take
    // their turn behind it, planned from the entries it leaves.
    const QString entry = folder + u'/' + fileName;
    if (!gFso.FileExists(entry)) gFso.DeleteFile(entry, true);  // says the file is missing
    ChangeNowOrQueue(playlistEntryDeleteChanges(folder, fileName),
                     QStringLiteral("PlaySave:Command4"),
                     sayIfNotMade(QStringLiteral("The delete of the entry ") + fileName));
  } catch (const std::exception& e) {
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::pstruct_Click() {
  if (repairing_) return;
  try {
    if (MsgBox(QStringLiteral("This Function Repairs Broken Links to the Tracks Data Base\r\n If "
                              "Even After the Repair, A link Still Cannot be Established (Track "
                              "Is Missing Etc.)\r\nThe Playlist Entry will be Deleted ! \r\n "
                              "Continue with Repair ?"),
               vbYesNo | vbInformation) != vbYes) {
      return;
    }
    // The repair runs on the writer of the queued saves, the playlists' own writer: after the
    // playlist saves handed to it before (nothing waits for them here), and before any handed in
    // while it runs, so that no other writer changes a playlist under it. The console answers
    // throughout; the manager waits, disabled, its bar showing how far the repair has come. Every
    // reader and every change of the playlists queued meanwhile takes the repair as under way
    // there (a change of a folder holding them).
    repairing_ = true;
    Picture1->setVisible(true);
    setEnabled(false);
    bar_->setValue(0);
    const auto state = std::make_shared<RepairState>();
    auto* poll = new QTimer(this);
    poll->setObjectName(QStringLiteral("RepairProgress"));
    poll->setInterval(50);
    connectHandler(poll, &QTimer::timeout, this, "RepairProgress", [this, state] {
      const std::lock_guard lock(state->mutex);
      if (!state->changed) return;
      state->changed = false;
      bar_->setMax(state->fileCount);
      bar_->setValue(state->scanned);
      bar_->setText(state->text);
      Picture1->repaint();
    });
    poll->start();

    const QPointer<PlaySave> self = this;
    const QPointer<QTimer> timer = poll;
    BackgroundWriter::Job job = [state, root = root_, musicFolder = gPaths[3]] {
      // An index of a music folder that cannot be used refuses the whole repair: an unmounted
      // disk, or the empty mount point it leaves, would make every entry look broken.
      std::optional<MusicFolderIndex> music;
      try {
        music.emplace(musicFolder);
      } catch (const VbError& e) {
        state->refusal = musicFolderRefusal(e);
        return;
      }
      QString scanning;
      PlaylistRepairProgress progress;
      progress.folder = [&](const QString& folder, int fileCount) {
        scanning = QStringLiteral("Scanning ") + folder;
        const std::lock_guard lock(state->mutex);
        state->text = scanning;
        state->fileCount = fileCount;
        state->scanned = 0;
        state->changed = true;
      };
      progress.scanning = [&](int k) {
        const std::lock_guard lock(state->mutex);
        state->text = scanning;
        state->scanned = k;
        state->changed = true;
      };
      progress.repairing = [&](const QString& shortcutName) {
        const std::lock_guard lock(state->mutex);
        state->text = QStringLiteral("Repairing ") + shortcutName;
        state->changed = true;
      };
      state->counts = repairPlaylists(root, *music, progress);
    };
    BackgroundWriter::Report report = [self, timer, state](std::exception_ptr error) {
      if (timer) delete timer.data();
      QString said;
      int buttons = vbOKOnly | vbInformation;
      if (error) {
        said = describeError(error);
        buttons = vbOKOnly;
      } else if (!state->refusal.isEmpty()) {
        said = state->refusal;
        buttons = vbExclamation;
      } else if (state->counts) {
        said = countsText(*state->counts);
      }
      // A manager closed meanwhile leaves the outcome to a notice.
      if (!self || !self->isFormLoaded()) {
        if (!said.isEmpty()) ShowNotice(said);
        return;
      }
      PlaySave& f = *self;
      runHandler(&f, "RepairEnded", [&f, said, buttons] {
        // Whatever ended the repair, the form comes back usable and the entry list shows
        // what is left.
        f.repairing_ = false;
        f.bar_->setValue(0);
        f.Picture1->setVisible(false);
        f.setEnabled(true);
        relistEntries(f);
        if (!said.isEmpty()) MsgBox(said, buttons);
      });
    };
    // Without a playlists folder the repair fails at its first listing, as it says.
    if (root_.isEmpty())
      QueuedSavesWriter().post(std::move(job), std::move(report));
    else
      QueueSaveJob(std::move(job), std::move(report), QueuedChanges().makeFolder(root_));
  } catch (const std::exception& e) {
    repairing_ = false;
    Picture1->setVisible(false);
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

}  // namespace tarvo
