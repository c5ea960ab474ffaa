#include "app/frmMsgbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSource = QStringLiteral("frmMsgbox:RunBackup");

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// True when the backup holds no copy of the file, or a copy that is older or of another size.
// Copies keep the modification time of their source, so an unchanged file always matches its
// copy and is left alone, whatever day it was last changed.
bool needsBackup(const QString& source, const QString& copy) {
  if (!gFso.FileExists(copy)) return true;
  if (gFso.FileSize(source) != gFso.FileSize(copy)) return true;
  return gFso.DateLastModified(source) > gFso.DateLastModified(copy);
}

// Flushes the folder's entries (names added, replaced or removed) to the disk; VbError when the
// disk cannot confirm them.
void flushFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0 && saveSync(fd) != 0) err = errno;
  if (fd >= 0) ::close(fd);
  if (err != 0)
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound, kSource, folder);
}

// Runs `flush` (a wait for the disk) on a thread of its own while the event loop turns, so that
// the window keeps drawing and, once the wait lasts, the notice says that the program is writing
// to the disk; its error is raised here.
void flushShowingTheWait(const std::function<void()>& flush) {
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      flush();
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true);
  });
  struct Joined {
    std::thread& worker;
    ~Joined() { worker.join(); }
  } joined{worker};
  waitShowingWrites([&done] { return done.load(); });
  // The wait returns early only when the program is ending; the flush still ends first.
  while (!done.load()) std::this_thread::yield();
  if (error) std::rethrow_exception(error);
}

bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

// Renames a folder to a name that must be free; VbError when it cannot.
void renameFolder(const QString& from, const QString& to) {
  if (const int err = RenameNoReplace(QFile::encodeName(from), QFile::encodeName(to)))
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound, kSource, to);
}

// Removes a folder with everything in it; false when it cannot (it is removed at the next
// backup).
bool removeFolder(const QString& folder) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
  if (ec)
    LogError(QStringLiteral("Track data backup: cannot remove ") + folder + QStringLiteral(": ") +
             QString::fromLocal8Bit(ec.message().c_str()));
  return !ec;
}

// Puts the copy `kept` of the earlier backup into the new one as `to`: a second name of the same
// file, where the file system has them (nothing is copied, and no backup ever writes into a copy:
// each one is made whole under a new name), otherwise a copy keeping its time.
void keepCopy(const QString& kept, const QString& to) {
  if (::link(QFile::encodeName(kept).constData(), QFile::encodeName(to).constData()) == 0) return;
  gFso.CopyFile(kept, to, true);
}

// What a backup that a kill or a power cut stopped while it took the earlier one's place left
// beside the backup folder is put right: without the backup folder, the new backup takes its
// place when it is whole, else the earlier one does again; what is left beside it then goes.
void settleInterruptedBackup(const QString& backup) {
  const QString fresh = frmMsgbox::SiblingPath(backup, frmMsgbox::kNewSuffix);
  const QString old = frmMsgbox::SiblingPath(backup, frmMsgbox::kOldSuffix);
  if (!QFileInfo::exists(backup)) {
    const QString back = frmMsgbox::IsWholeBackup(fresh) ? fresh : isFolder(old) ? old : QString();
    if (!back.isEmpty()) {
      renameFolder(back, backup);
      flushFolder(gFso.GetParentFolderName(backup));
    }
  }
  if (isFolder(backup) && QFileInfo::exists(old)) removeFolder(old);
  if (QFileInfo::exists(fresh)) removeFolder(fresh);
}

}  // namespace

QString frmMsgbox::WholeMarkPath(const QString& backup) {
  return gFso.BuildPath(backup, QStringLiteral(".backup-is-whole"));
}

bool frmMsgbox::IsWholeBackup(const QString& backup) {
  return QFileInfo(WholeMarkPath(gFso.ResolvePath(backup))).isFile();
}

QString frmMsgbox::SiblingPath(const QString& backup, const QString& suffix) {
  return gFso.BuildPath(gFso.GetParentFolderName(backup), u'.' + gFso.GetFileName(backup) + suffix);
}

QString frmMsgbox::WholeBackup(const QString& backup) {
  const QString folder = gFso.ResolvePath(backup);
  for (const QString& candidate :
       {folder, SiblingPath(folder, kNewSuffix), SiblingPath(folder, kOldSuffix)}) {
    if (IsWholeBackup(candidate)) return candidate;
  }
  return QString();
}

frmMsgbox::frmMsgbox() {
  setObjectName(QStringLiteral("frmMsgbox"));
  setCaption(QStringLiteral("Ending Program Please Wait . . . . "));
  setFixedSize(360, 110);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("I'm Missing You Already !"));
  Label1->setGeometry(12, 10, 336, 24);
  Label1->setAlignment(vbCenter);

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(12, 44, 336, 26);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(200);
}

void frmMsgbox::Form_Load() {
  bar_ = std::make_unique<cProgressBar>();
  bar_->setBackColor(0x80000005u);
  bar_->setForeColor(0x80000008u);
  bar_->setBarColor(0x8000000Du);
  bar_->setBarForeColor(0x8000000Eu);
  bar_->setShowText(true);
  bar_->setValue(0);
  bar_->setMax(0);
  bar_->setDrawObject(Picture1);
}

void frmMsgbox::Form_Activate() {
  // Once: the window stays on the screen until the console it hands back to has closed, and an
  // activation meanwhile (the window system giving it the keyboard again) finds the backup made
  // and its bar gone.
  if (activated_) return;
  activated_ = true;
  RunBackup();
  unload(*this);
}

void frmMsgbox::showEvent(QShowEvent* e) {
  Form::showEvent(e);
  singleShotHandler(0, this, "Activate", [this] {
    if (isFormLoaded()) Form_Activate();
  });
}

QString frmMsgbox::BackupFolder() {
  return gFso.BuildPath(gFso.GetParentFolderName(gPaths[4]),
                        App::FileDescription() + QStringLiteral("_Extra_bk"));
}

void frmMsgbox::RunBackup() {
  const QString backup = gFso.ResolvePath(BackupFolder());
  const QString fresh = SiblingPath(backup, kNewSuffix);
  const QString old = SiblingPath(backup, kOldSuffix);
  bool hadWhole = false;
  bool madeFresh = false;
  bool inPlace = false;  // the new backup has taken the backup folder's name
  try {
    setEnabled(false);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);

    const QString source = gPaths[4];
    // The track data handed to the writer of the queued saves reaches the disk first: the backup
    // copies what the DJ saved last.
    WaitForQueuedSaves(source);
    // Something other than a folder under the backup's name is refused before anything is made.
    if (QFileInfo::exists(backup) && !isFolder(backup)) gFso.CreateFolder(backup);
    hadWhole = !WholeBackup(backup).isEmpty();
    settleInterruptedBackup(backup);
    // The new backup is made whole beside the earlier one, which stays as it is until the new one
    // takes its place.
    gFso.CreateFolder(fresh);
    madeFresh = true;
    DoEvents();

    // Redraw about twenty times over a library, or after every file for a small one.
    const long long step = std::max<long long>(LibraryTracks / 20, 1);

    const QStringList files = gFso.Files(source);
    bar_->setMax(static_cast<int>(files.size()));
    long long handled = 0;
    long long sinceUpdate = 0;
    {
      // Every copy is written whole under a temporary name and renamed into place; the disk is
      // flushed once for all of them at the end.
      DurableBatch batch;
      for (const QString& name : files) {
        const QString from = gFso.BuildPath(source, name);
        const QString kept = gFso.ResolvePath(gFso.BuildPath(backup, name));
        const QString to = gFso.BuildPath(fresh, name);
        if (needsBackup(from, kept)) {
          gFso.CopyFile(from, to, true);
          DoEvents();
        } else {
          keepCopy(kept, to);
        }
        if (sinceUpdate >= step) {
          bar_->setValue(static_cast<int>(handled));
          bar_->setText(QStringLiteral("Backing Up Track Data (") +
                        Format(bar_->Percent(), QStringLiteral("#0")) + QStringLiteral(" %)"));
          sinceUpdate = 0;
          DoEvents();
        }
        ++handled;
        ++sinceUpdate;
      }
      // The backup holds what the library holds: a copy of a file gone from the track
      // information folder (a track renamed or deleted) is not taken into the new backup, and
      // goes with the earlier one once the new one has taken its place.
      batch.add(fresh);
      flushShowingTheWait([&batch] { batch.commit(); });
    }
    // Whole: marked last, once every copy is on the disk. The mark and its name reach the disk
    // with one flush.
    flushShowingTheWait([&fresh] {
      DurableBatch mark;
      SaveBytesAtomic(WholeMarkPath(fresh), QByteArrayLiteral("whole\r\n"), kSource);
      mark.commit();
    });

    // The new backup takes the earlier one's place: the earlier one is moved aside, the new one
    // renamed into place. A kill between the two leaves both beside the folder, and the restore
    // and the next backup take the new one (settleInterruptedBackup).
    const QString parent = gFso.GetParentFolderName(backup);
    const bool hadBackup = isFolder(backup);
    if (hadBackup) renameFolder(backup, old);
    try {
      renameFolder(fresh, backup);
    } catch (const VbError&) {
      if (hadBackup) renameFolder(old, backup);
      throw;
    }
    inPlace = true;
    flushShowingTheWait([&parent] { flushFolder(parent); });
    // The earlier backup's removal needs no flush of its own: should it not reach the disk, the
    // next backup finds it beside the whole one and removes it.
    if (hadBackup) removeFolder(old);
    bar_->setText(QStringLiteral("Bye Bye"));
  } catch (const std::exception& e) {
    QString text = describe(e);
    if (!inPlace) {
      // What was made of the new backup goes (never a whole one without the backup folder: the
      // restore and the next backup take it); the earlier one is as it was.
      if (madeFresh && (isFolder(backup) || !IsWholeBackup(fresh))) removeFolder(fresh);
      text += hadWhole ? QStringLiteral("\nThe Earlier Backup Of The Track Data Is Kept.")
                       : QStringLiteral("\nNo Backup Of The Track Data Was Made.");
    }
    MsgBox(text);
  }
}

void frmMsgbox::Timer1_Timer() { ZOrder(0); }

void frmMsgbox::Form_Unload(int& cancel) {
  Timer1->setEnabled(false);
  if (bar_) bar_->setDrawObject(nullptr);
  bar_.reset();
  if (gReturnToConsoleHook) gReturnToConsoleHook();
}

}  // namespace tarvo
