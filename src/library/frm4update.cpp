#include "library/frm4update.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

constexpr int kOldFixedLines = 12;

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

QString stripSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString src(const char* member) { return QStringLiteral("frm4update:") + QLatin1String(member); }

// Copies a file to an exact destination path, replacing a file of that name, atomically (the copy
// is written beside it and renamed into place). Raises VbError.
void copyFileTo(const QString& from, const QString& to) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    throw VbError(
        vbErrPermissionDenied, src("ConvertInfoFiles"),
        QStringLiteral("Permission denied: ") + from + QStringLiteral(" ") + in.errorString());
  }
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    throw VbError(vbErrPathFileAccess, src("ConvertInfoFiles"),
                  QStringLiteral("Path/File access error: ") + from);
  }
  QSaveFile out(to);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    throw VbError(
        vbErrPathFileAccess, src("ConvertInfoFiles"),
        QStringLiteral("Path/File access error: ") + to + QStringLiteral(" ") + out.errorString());
  }
}

// Renames a file in its folder without replacing anything there. Raises VbError 58 when the new
// name is taken.
void renameNoReplace(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  int rc =
      ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: check first, then rename.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0) {
      errno = EEXIST;
    } else {
      rc = ::rename(source.constData(), target.constData());
    }
  }
  if (rc != 0) {
    const int err = errno;
    throw VbError(err == EEXIST ? vbErrFileAlreadyExists : vbErrPathFileAccess,
                  src("ConvertInfoFiles"),
                  (err == EEXIST ? QStringLiteral("File already exists: ")
                                 : QStringLiteral("Path/File access error: ")) +
                      to + QStringLiteral(" ") + QString::fromLocal8Bit(std::strerror(err)));
  }
}

}  // namespace

frm4update::frm4update() {
  setObjectName(QStringLiteral("frm4update"));
  setCaption(QStringLiteral("Version Convertion 1.1.4"));
  Move(0, 0, 7200, 6000);
  Text1 = new TextBox(this, QStringLiteral("Text1"), true);
  Text1->Move(240, 120, 6600, 3000);
  Text1->setLocked(true);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->Move(240, 3240, 6600, 300);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->Move(240, 3600, 6600, 300);
  Label4 = new Label(this, QStringLiteral("Label4"));
  Label4->Move(240, 3960, 1200, 300);
  Label4->setVisible(false);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(240, 4380, 6600, 420);
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Start"));
  Command1->Move(2880, 5000, 1440, 480);
  Command1->setEnabled(false);
  Command1->onClick = [this] { Command1_Click(); };
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

frm4update::~frm4update() = default;

void frm4update::Form_Initialize() {
  meter_ = std::make_unique<cDshow>();
  bar_ = std::make_unique<cProgressBar>();
  bar_->setDrawObject(Picture1);
  bar_->setBackColor(vbInfoBackground);
  bar_->setForeColor(vbWindowText);
  bar_->setBarColor(vbBlue);
  bar_->setBarForeColor(vbHighlightText);
  bar_->setShowText(true);
}

void frm4update::Form_Load() { Show(); }

void frm4update::Form_Activate() {
  // A conversion under way is never interrupted by a later activation.
  if (converting_) return;
  Doup();
}

void frm4update::showEvent(QShowEvent* e) {
  Form::showEvent(e);
  QTimer::singleShot(0, this, [this] {
    if (!tested_ && !converting_ && isFormLoaded()) Doup();
  });
}

void frm4update::Form_Unload(int& cancel) {
  meter_.reset();
  bar_.reset();
  showSplash();
}

void frm4update::Timer1_Timer() { ZOrder(0); }

void frm4update::Command1_Click() {
  if (converting_ || !Command1->isEnabled()) return;
  StartUpgrade();
}

void frm4update::Doup() {
  tested_ = true;
  try {
    const QStringList files = SortedFiles(gPaths[4]);
    if (files.isEmpty() || extensionOf(files.first()).toUpper() == QLatin1String("TVF")) {
      unload(*this);
      return;
    }
    const QString title = App::Title();
    Text1->setText(title +
                   QStringLiteral(" Has Detected that You Have a Pre Version 1.1.4 Of The Program "
                                  "Installed.\nSo That The New Features in Version 1.1.4 can be "
                                  "used, Some data Changes need to be made To the existing data "
                                  "Base.\nThis Proceedure Needs only to be performed Once..\n\n "
                                  "Please Press Start to Begin The Convertion.\n( This Proceedure "
                                  "must complete before Tarvo 2007 1.1.4 can be used )"));
    Command1->setEnabled(true);
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" Doup"), vbOKOnly, App::Title());
  }
}

void frm4update::StartUpgrade() {
  Text1->setText(QStringLiteral(
      "Please Wait While the Changes Are Made. This May Take Several Minutes To Complete..."));
  if (ConvertInfoFiles()) unload(*this);
}

void frm4update::SetBusy(bool done) {
  ScreenPointer::setMousePointer(done ? ScreenPointer::kDefault : ScreenPointer::kHourglass);
}

void frm4update::appendText(const QString& text) { Text1->setText(Text1->Text() + text); }

bool frm4update::ConvertInfoFiles() {
  SetBusy(false);
  Command1->setEnabled(false);
  converting_ = true;
  // Set once the first old file has been rewritten: from then on a failure must swap the backup
  // back in. A failure before (while backing up) has changed nothing, and swapping in a backup
  // that is not complete would lose files.
  bool changed = false;
  const QString title = App::Title();
  try {
    const QString info = stripSlashes(ResolvePath(gPaths[4]));
    const QString parent = gFso.GetParentFolderName(info);
    const QString backup = gFso.BuildPath(parent, QStringLiteral("V114Back"));
    if (!gFso.FolderExists(backup)) gFso.CreateFolder(backup);

    const QStringList files = SortedFiles(info);
    const int total = static_cast<int>(files.size());
    if (bar_) bar_->setMax(total);
    int n = 0;
    Label2->setCaption(QStringLiteral("Backing Up Existing Data."));
    appendText(QStringLiteral("\nBacking Up Existing Data Structure ! \n") + info +
               QStringLiteral(" To The Folder \n") + backup);

    for (const QString& name : files) {
      copyFileTo(info + u'/' + name, backup + u'/' + name);
      if (bar_) {
        bar_->setValue(n);
        bar_->setText(QString::number(n) + QStringLiteral(" of ") + QString::number(total));
      }
      ++n;
      DoEvents();
    }

    appendText(QStringLiteral("\nExisting Data Has Been Successfuly Backed Up \nIn The Unlikely "
                              "event that an error occures\nPlease rename the folder \n") +
               backup + QStringLiteral(" TO \n") + info);
    n = 0;
    long long previousEstimate = 0;
    appendText(QStringLiteral("\nNow Re-Constructing Data !"));

    // One listing of each folder, so that no file needs a search of its own: the music files by
    // their upper-cased names (the first in listing order for names differing only in case), and
    // the names taken in the information folder.
    const QString musicFolder = stripSlashes(ResolvePath(gPaths[3]));
    QHash<QString, QString> musicFiles;
    for (const QString& name : SortedFiles(musicFolder)) {
      const QString upper = name.toUpper();
      if (!musicFiles.contains(upper)) musicFiles.insert(upper, name);
    }
    QSet<QString> taken;
    for (const QString& name : files) taken.insert(name.toUpper());
    for (const QString& name : files) {
      QElapsedTimer clock;
      clock.start();
      if (extensionOf(name).toUpper() == QLatin1String("TVF")) continue;
      const QString path = info + u'/' + name;

      QStringList lines = ReadLines(path);
      if (lines.size() < kOldFixedLines) {
        throw VbError(
            62, src("ConvertInfoFiles"),
            QStringLiteral("Input past end of file: ") + path +
                QStringLiteral(" holds %1 of the %2 lines").arg(lines.size()).arg(kOldFixedLines));
      }
      // Line 7 gets its kinds: "m" becomes "m,1,1" and "m,k" becomes "m,k,1".
      TrackInfoFile mix;
      mix.mixLine = lines[6];
      lines[6] = mix.completedMixLine();

      const QString base = BaseNameOf(name);
      if (bar_) {
        bar_->setValue(n);
        bar_->setText(QStringLiteral("Rebuilding ") + QString::number(n) + QStringLiteral(" of ") +
                      QString::number(total));
      }
      Label2->setCaption(base);

      // Line 13: the length of the track's MP3 file (".mp3" in any case); "-1" when there is
      // none or it cannot be measured.
      std::optional<double> seconds;
      const QString mp3 = musicFiles.value((base + QStringLiteral(".mp3")).toUpper());
      if (!mp3.isEmpty()) seconds = measureMusicLength(*meter_, musicFolder + u'/' + mp3);
      const QString line13 =
          trackInfoNumberText(seconds && *seconds >= 0 ? *seconds : TrackInfoFile::kNoDuration);

      QStringList converted = lines.mid(0, kOldFixedLines);
      converted << line13;
      for (qsizetype k = kOldFixedLines; k < lines.size(); ++k) {
        if (lines[k] != line13) converted << lines[k];
      }
      std::optional<TrackInfoFile> file = TrackInfoFile::fromLines(converted);
      if (!file) {
        throw VbError(vbErrTypeMismatch, src("ConvertInfoFiles"),
                      QStringLiteral("Type mismatch: ") + path);
      }

      const QString newName = base + u'.' + QLatin1String(kTrackInfoExtension);
      if (taken.contains(newName.toUpper())) {
        throw VbError(vbErrFileAlreadyExists, src("ConvertInfoFiles"),
                      QStringLiteral("File already exists: ") + info + u'/' + newName);
      }
      changed = true;
      file->write(path);
      ++n;

      const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
      const auto estimate =
          static_cast<long long>(std::nearbyint(elapsed * double(total - n) / 60.0));
      if (estimate <= previousEstimate) {
        Label3->setCaption(previousEstimate < 2
                               ? QStringLiteral("Less Than A Minute Remaining")
                               : QStringLiteral("About ") + Format(double(estimate), "#0") +
                                     QStringLiteral(" Minutes Remaining"));
      }
      previousEstimate = estimate;

      renameNoReplace(path, info + u'/' + newName);
      taken.remove(name.toUpper());
      taken.insert(newName.toUpper());
      DoEvents();
    }
    SetBusy(true);
    converting_ = false;
    return true;
  } catch (const std::exception& e) {
    SetBusy(true);
    MsgBox(title + describe(e) + u'\n' + title +
               QStringLiteral("Will Undo any Data Base Changes, then Close !!"),
           vbOKOnly, title);
    if (changed) RollBackUpgrade();
    converting_ = false;
    unload(*this);
    return false;
  }
}

void frm4update::RollBackUpgrade() {
  try {
    const QString info = stripSlashes(ResolvePath(gPaths[4]));
    const QString parent = gFso.GetParentFolderName(info);
    const QString backup = gFso.BuildPath(parent, QStringLiteral("V114Back"));
    Text1->setText(QStringLiteral("Rolling Back Data Base..."));
    repaint();
    if (!gFso.FolderExists(backup) || SortedFiles(backup).isEmpty() || !gFso.FolderExists(info)) {
      return;
    }
    // The live folder and the backup change places through a name that is free.
    QString aside = QStringLiteral("tmp");
    for (int k = 1; gFso.FolderExists(gFso.BuildPath(parent, aside)) ||
                    gFso.FileExists(gFso.BuildPath(parent, aside));
         ++k) {
      aside = QStringLiteral("tmp") + QString::number(k);
    }
    const QString asidePath = SwapInFolder(info, backup, aside);
    gFso.Rename(asidePath, QStringLiteral("V114Back"));
    DoEvents();
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
}

}  // namespace tarvo
