// The playlist manager's upkeep commands: categories ("New", "Rename", "Delete" under List1),
// playlists ("Rename", "Delete" under List2), one entry ("Delete Play List Item") and the repair
// of broken entries ("&Repair Playlist Structure" in the "&Tools" menu). Every command but "New"
// is disabled while the access lock is on. An unexpected error (a folder in use or read-only)
// shows its description and ends the command; the form stays usable.

#include <QElapsedTimer>
#include <QScopeGuard>
#include <optional>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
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
  try {
    if (MsgBox(QStringLiteral("This Function Repairs Broken Links to the Tracks Data Base\r\n If "
                              "Even After the Repair, A link Still Cannot be Established (Track "
                              "Is Missing Etc.)\r\nThe Playlist Entry will be Deleted ! \r\n "
                              "Continue with Repair ?"),
               vbYesNo | vbInformation) != vbYes) {
      return;
    }
    WaitForQueuedSaves(root_);  // the playlist saves handed to the writer are made first
    Picture1->setVisible(true);
    setEnabled(false);
    // Whatever ends the repair, the form comes back usable and the entry list shows what is left.
    const auto restore = qScopeGuard([this] {
      bar_->setValue(0);
      Picture1->setVisible(false);
      setEnabled(true);
      relistEntries(*this);
    });
    std::optional<MusicFolderIndex> music;
    try {
      music.emplace(gPaths[3]);
    } catch (const VbError& e) {
      MsgBox(musicFolderRefusal(e), vbExclamation);
      return;
    }

    // The repair does not yield; the bar is painted at once, at most every 10 ms.
    QElapsedTimer sinceDrawn;
    sinceDrawn.start();
    QString scanning;
    PlaylistRepairProgress progress;
    progress.folder = [&](const QString& folder, int fileCount) {
      scanning = QStringLiteral("Scanning ") + folder;
      bar_->setMax(fileCount);
      bar_->setValue(0);
      bar_->setText(scanning);
      Picture1->repaint();
      sinceDrawn.restart();
    };
    progress.scanning = [&](int k) {
      if (sinceDrawn.elapsed() < 10) return;
      bar_->setValue(k);
      bar_->setText(scanning);
      Picture1->repaint();
      sinceDrawn.restart();
    };
    progress.repairing = [&](const QString& shortcutName) {
      if (sinceDrawn.elapsed() < 10) return;
      bar_->setText(QStringLiteral("Repairing ") + shortcutName);
      Picture1->repaint();
      sinceDrawn.restart();
    };
    const PlaylistRepairCounts counts = repairPlaylists(root_, *music, progress);
    MsgBox(QStringLiteral("Total Files Scanned  : ") + QString::number(counts.scanned) +
               QStringLiteral("\r\nTotal Files Repaired : ") + QString::number(counts.repaired) +
               QStringLiteral("\r\nTotal Files Deleted  : ") + QString::number(counts.deleted),
           vbOKOnly | vbInformation);
  } catch (const std::exception& e) {
    MsgBox(QString::fromUtf8(e.what()));
  }
}

}  // namespace tarvo
