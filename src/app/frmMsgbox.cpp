#include "app/frmMsgbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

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
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound,
                 QStringLiteral("frmMsgbox:RunBackup"), folder);
}

}  // namespace

QString frmMsgbox::WholeMarkPath(const QString& backup) {
  return gFso.BuildPath(backup, QStringLiteral(".backup-is-whole"));
}

bool frmMsgbox::IsWholeBackup(const QString& backup) {
  return QFileInfo(WholeMarkPath(gFso.ResolvePath(backup))).isFile();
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
  RunBackup();
  unload(*this);
}

QString frmMsgbox::BackupFolder() {
  return gFso.BuildPath(gFso.GetParentFolderName(gPaths[4]),
                        App::FileDescription() + QStringLiteral("_Extra_bk"));
}

void frmMsgbox::RunBackup() {
  try {
    setEnabled(false);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);

    const QString source = gPaths[4];
    const QString backup = gFso.ResolvePath(BackupFolder());
    if (!gFso.FolderExists(backup)) gFso.CreateFolder(backup);
    // Not whole from here on until the last step, whatever stops the backup.
    const QString mark = WholeMarkPath(backup);
    if (QFileInfo::exists(mark)) {
      if (!QFile::remove(mark))
        raiseFsError(vbErrPermissionDenied, QStringLiteral("frmMsgbox:RunBackup"), mark);
      flushFolder(backup);
    }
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
        const QString to = gFso.BuildPath(backup, name);
        if (needsBackup(from, to)) {
          gFso.CopyFile(from, to, true);
          DoEvents();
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
      batch.add(backup);
      batch.commit();
    }
    // Whole: marked last, once every copy is on the disk.
    SaveBytesAtomic(mark, QByteArrayLiteral("whole\r\n"), QStringLiteral("frmMsgbox:RunBackup"));
    flushFolder(backup);
    bar_->setText(QStringLiteral("Bye Bye"));
  } catch (const VbError& e) {
    MsgBox(e.description());
  } catch (const std::exception& e) {
    MsgBox(QString::fromLocal8Bit(e.what()));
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
