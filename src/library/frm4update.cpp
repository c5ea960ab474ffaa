#include "library/frm4update.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/basHandleError.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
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

void stepDone() {
  if (gUpgradeStepHook) gUpgradeStepHook();
}

[[noreturn]] void raiseSystem(int err, const QString& path) {
  raiseFsError(std::error_code(err, std::system_category()), vbErrPathNotFound,
               src("ConvertInfoFiles"), path);
}

// The first name of `stem`, `stem`2, `stem`3 ... that nothing in `parent` uses (in any case).
QString freeName(const QString& parent, const QString& stem) {
  QString name = stem;
  for (int k = 2; gFso.FolderExists(gFso.BuildPath(parent, name)) ||
                  gFso.FileExists(gFso.BuildPath(parent, name));
       ++k) {
    name = stem + QString::number(k);
  }
  return gFso.BuildPath(parent, name);
}

// Hidden temporary names of the converted files while they are written.
constexpr char kTempPrefix[] = ".tvf-up-";

class FolderHandle {
 public:
  explicit FolderHandle(const QString& path)
      : path_(path),
        fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) raiseSystem(errno, path);
  }
  ~FolderHandle() { ::close(fd_); }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return fd_; }
  const QString& path() const { return path_; }

 private:
  QString path_;
  int fd_;
};

// The regular files of a folder by their names as the system gives them, hidden ones included
// except the upgrade's own temporary files.
std::vector<QByteArray> rawFileNames(const FolderHandle& folder) {
  std::vector<QByteArray> names;
  DIR* dir = ::fdopendir(::dup(folder.fd()));
  if (!dir) raiseSystem(errno, folder.path());
  ::rewinddir(dir);
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (std::strncmp(e->d_name, kTempPrefix, sizeof kTempPrefix - 1) == 0) continue;
    struct stat st;
    if (::fstatat(folder.fd(), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(dir);
  return names;
}

// Copies one file between two folders under the same name, as a new file.
void copyRaw(const FolderHandle& from, const FolderHandle& to, const QByteArray& name) {
  const QString shown = from.path() + u'/' + QFile::decodeName(name);
  const int in = ::openat(from.fd(), name.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) raiseSystem(errno, shown);
  const int out =
      ::openat(to.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    raiseSystem(err, to.path() + u'/' + QFile::decodeName(name));
  }
  char buffer[65536];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    if (!saveWriteAll(out, buffer, static_cast<size_t>(n))) {
      err = errno;
      break;
    }
  }
  ::close(in);
  if (saveClose(out) != 0 && err == 0) err = errno;
  if (err != 0) raiseSystem(err, to.path() + u'/' + QFile::decodeName(name));
}

// Flushes a folder's entries (names made, renamed or removed) to the disk.
void flushFolder(const FolderHandle& folder) {
  if (saveSync(folder.fd()) != 0) raiseSystem(errno, folder.path());
}

// Writes a converted file under `name` in one step: a hidden temporary file, every write, the
// flush to the disk and the close checked, then renamed into place, never over an existing file
// unless `replace` is set.
void writeConverted(const FolderHandle& folder, const QString& name, const QByteArray& bytes,
                    bool replace) {
  static unsigned counter = 0;
  const QByteArray temp = QByteArray(kTempPrefix) +
                          QByteArray::number(static_cast<qlonglong>(::getpid())) + '-' +
                          QByteArray::number(++counter);
  const QByteArray target = QFile::encodeName(name);
  const QString shown = folder.path() + u'/' + name;
  const int fd =
      ::openat(folder.fd(), temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) raiseSystem(errno, shown);
  int err = 0;
  if (!saveWriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())))
    err = errno;
  else if (saveSync(fd) != 0)
    err = errno;
  if (saveClose(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (replace) {
      if (::renameat(folder.fd(), temp.constData(), folder.fd(), target.constData()) != 0)
        err = errno;
    } else {
      const QByteArray at = QFile::encodeName(folder.path()) + '/';
      err = RenameNoReplace(at + temp, at + target);
    }
  }
  if (err != 0) {
    ::unlinkat(folder.fd(), temp.constData(), 0);
    if (err == EEXIST) {
      throw VbError(vbErrFileAlreadyExists, src("ConvertInfoFiles"),
                    QStringLiteral("File already exists: ") + shown);
    }
    raiseSystem(err, shown);
  }
}

// True when `current` is what the conversion makes of the old file `old` (whatever length it
// measured): an earlier attempt wrote it and was stopped before it removed the old file.
bool isConversionOf(const TrackInfoFile& current, const QStringList& old) {
  const std::optional<TrackInfoFile> made = TrackInfoFile::fromEarlierLayout(old, current.duration);
  return made && made->lines() == current.lines();
}

// True for a file the library loader wrote for a track without one and that nobody has edited
// since: it holds nothing of the user's, and the old file's data belongs in its place.
bool isUntouchedNewFile(const TrackInfoFile& f) {
  return f.categories == QLatin1String(kAllCategories) && f.albums == QLatin1String(kAllAlbums) &&
         f.releaseDate == QLatin1String("0000-xxx") && f.bpm == QLatin1String("?") &&
         f.hiPos == QLatin1String("?") && f.gain == QLatin1String("?") && f.comments.size() == 2 &&
         f.comments[0].startsWith(App::Title() + QStringLiteral(" Replaced This File On ")) &&
         f.comments[1] == QLatin1String("Please Re-Edit !");
}

QStringList readOldFile(const QString& path) {
  QStringList lines = TrackInfoFile::readLines(path);
  if (lines.size() < kOldFixedLines) {
    throw VbError(
        62, src("ConvertInfoFiles"),
        QStringLiteral("Input past end of file: ") + path +
            QStringLiteral(" holds %1 of the %2 lines").arg(lines.size()).arg(kOldFixedLines));
  }
  return lines;
}

// One old file and what becomes of it.
struct Conversion {
  QString name;    // the old file
  QString target;  // its ".tvf" name
  enum Kind {
    Convert,      // write the target, then remove the old file
    ReplaceNew,   // the same over a target the loader made and nobody edited
    AlreadyDone,  // the target is already its conversion: only remove the old file
  } kind = Convert;
};

// Plans the conversion of every old file of the folder. A target name taken by another file
// (another old file of the same track, or a ".tvf" file with data of its own) fails here, before
// anything is changed.
std::vector<Conversion> planConversions(const QString& info, const QStringList& files) {
  QHash<QString, QString> current;  // upper-cased ".tvf" name -> name on disk
  for (const QString& name : files) {
    if (extensionOf(name).toUpper() == QLatin1String("TVF")) current.insert(name.toUpper(), name);
  }
  QSet<QString> targets;
  std::vector<Conversion> plan;
  for (const QString& name : files) {
    if (extensionOf(name).toUpper() == QLatin1String("TVF")) continue;
    Conversion c;
    c.name = name;
    c.target = BaseNameOf(name) + u'.' + QLatin1String(kTrackInfoExtension);
    const QString upper = c.target.toUpper();
    const auto taken = [&] {
      throw VbError(
          vbErrFileAlreadyExists, src("ConvertInfoFiles"),
          QStringLiteral("File already exists: ") + info + u'/' + current.value(upper, c.target));
    };
    if (targets.contains(upper)) taken();
    targets.insert(upper);
    if (current.contains(upper)) {
      c.target = current.value(upper);
      const TrackInfoReadResult existing = TrackInfoFile::read(info + u'/' + c.target);
      if (!existing.ok()) taken();
      if (isConversionOf(existing.file, readOldFile(info + u'/' + name))) {
        c.kind = Conversion::AlreadyDone;
      } else if (isUntouchedNewFile(existing.file)) {
        c.kind = Conversion::ReplaceNew;
      } else {
        taken();
      }
    }
    plan.push_back(c);
  }
  return plan;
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
  singleShotHandler(0, this, "Activate", [this] {
    if (!tested_ && !converting_ && isFormLoaded()) Doup();
  });
}

void frm4update::Form_QueryUnload(int& cancel, int unloadMode) {
  // The close box never leaves the library half converted: the conversion runs to its end (or
  // takes itself back), then the window goes by itself.
  if (converting_ && unloadMode == vbFormControlMenu) cancel = 1;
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
    if (!HasFileWithOtherExtension(gPaths[4], QStringLiteral("tvf"))) {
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
    HandleError(QStringLiteral("Doup"), e);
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
  backup_.clear();
  // Set once the first old file has been rewritten or removed: from then on a failure must swap
  // the backup back in. A failure before (while planning or backing up) has changed nothing, and
  // swapping in a backup that is not complete would lose files.
  bool changed = false;
  const QString title = App::Title();
  try {
    const QString info = stripSlashes(ResolvePath(gPaths[4]));
    const QString parent = gFso.GetParentFolderName(info);
    const QStringList files = SortedFiles(info);
    const std::vector<Conversion> plan = planConversions(info, files);
    FolderHandle live(info);

    // The backup: every file, into a folder of this attempt's own. It is built under a working
    // name and named only when complete; a working folder left by a killed attempt is only ever
    // a partial copy and goes first.
    const QString backup = freeName(parent, QStringLiteral("V114Back"));
    const QString partial = gFso.BuildPath(parent, QStringLiteral("V114Back.part"));
    if (gFso.FolderExists(partial)) gFso.DeleteFolder(partial, true);
    gFso.CreateFolder(partial);
    const std::vector<QByteArray> all = rawFileNames(live);
    const int total = static_cast<int>(all.size());
    if (bar_) bar_->setMax(total);
    Label2->setCaption(QStringLiteral("Backing Up Existing Data."));
    appendText(QStringLiteral("\nBacking Up Existing Data Structure ! \n") + info +
               QStringLiteral(" To The Folder \n") + backup);
    {
      FolderHandle copy(gFso.ResolvePath(partial));
      int n = 0;
      for (const QByteArray& name : all) {
        copyRaw(live, copy, name);
        stepDone();
        if (bar_) {
          bar_->setValue(n);
          bar_->setText(QString::number(n) + QStringLiteral(" of ") + QString::number(total));
        }
        ++n;
        DoEvents();
      }
      // On disk before any file is changed.
      if (saveSyncFs(copy.fd()) != 0) raiseSystem(errno, partial);
    }
    if (const int err = RenameNoReplace(QFile::encodeName(gFso.ResolvePath(partial)),
                                        QFile::encodeName(backup)))
      raiseSystem(err, backup);
    // The backup's name on the disk too before any file is changed.
    flushFolder(FolderHandle(parent));
    backup_ = backup;
    stepDone();

    appendText(QStringLiteral("\nExisting Data Has Been Successfuly Backed Up \nIn The Unlikely "
                              "event that an error occures\nPlease rename the folder \n") +
               backup + QStringLiteral(" TO \n") + info);
    int n = 0;
    long long previousEstimate = 0;
    appendText(QStringLiteral("\nNow Re-Constructing Data !"));

    // The music files by their upper-cased names (the first in listing order for names differing
    // only in case), so that no file needs a search of its own.
    const QString musicFolder = stripSlashes(ResolvePath(gPaths[3]));
    QHash<QString, QString> musicFiles;
    for (const QString& name : SortedFiles(musicFolder)) {
      const QString upper = name.toUpper();
      if (!musicFiles.contains(upper)) musicFiles.insert(upper, name);
    }
    // The bar counts against every file of the folder, as the backup did.
    const int toConvert = static_cast<int>(files.size());
    if (bar_) bar_->setMax(toConvert);
    for (const Conversion& c : plan) {
      QElapsedTimer clock;
      clock.start();
      const QString path = info + u'/' + c.name;
      if (c.kind != Conversion::AlreadyDone) {
        const QStringList lines = readOldFile(path);
        const QString base = BaseNameOf(c.name);
        if (bar_) {
          bar_->setValue(n);
          bar_->setText(QStringLiteral("Rebuilding ") + QString::number(n) +
                        QStringLiteral(" of ") + QString::number(toConvert));
        }
        Label2->setCaption(base);

        // Line 13: the length of the track's MP3 file (".mp3" in any case); "-1" when there is
        // none or it cannot be measured.
        std::optional<double> seconds;
        const QString mp3 = musicFiles.value((base + QStringLiteral(".mp3")).toUpper());
        if (!mp3.isEmpty()) seconds = measureMusicLength(*meter_, musicFolder + u'/' + mp3);
        const std::optional<TrackInfoFile> file = TrackInfoFile::fromEarlierLayout(lines, seconds);
        if (!file) {
          throw VbError(vbErrTypeMismatch, src("ConvertInfoFiles"),
                        QStringLiteral("Type mismatch: ") + path);
        }
        QByteArray bytes;
        for (const QString& line : file->lines()) bytes += line.toUtf8() + "\r\n";
        changed = true;
        writeConverted(live, c.target, bytes, c.kind == Conversion::ReplaceNew);
        stepDone();
        ++n;

        const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
        const auto estimate =
            static_cast<long long>(std::nearbyint(elapsed * double(toConvert - n) / 60.0));
        if (estimate <= previousEstimate) {
          Label3->setCaption(previousEstimate < 2
                                 ? QStringLiteral("Less Than A Minute Remaining")
                                 : QStringLiteral("About ") + Format(double(estimate), "#0") +
                                       QStringLiteral(" Minutes Remaining"));
        }
        previousEstimate = estimate;
      } else {
        ++n;
      }
      DoEvents();
    }
    // Only once every converted file is in place, and its name is on the disk, do the old files
    // go.
    flushFolder(live);
    for (const Conversion& c : plan) {
      changed = true;
      if (::unlinkat(live.fd(), QFile::encodeName(c.name).constData(), 0) != 0)
        raiseSystem(errno, info + u'/' + c.name);
      stepDone();
      DoEvents();
    }
    flushFolder(live);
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
    Text1->setText(QStringLiteral("Rolling Back Data Base..."));
    repaint();
    if (backup_.isEmpty() || !gFso.FolderExists(backup_) || SortedFiles(backup_).isEmpty() ||
        !gFso.FolderExists(info)) {
      return;
    }
    // This attempt's backup takes the live folder's place; the partly converted folder is kept
    // aside under a name of its own, so no later attempt ever takes it for a backup.
    const QString aside = freeName(parent, QStringLiteral("V114Failed"));
    SwapInFolder(info, backup_, gFso.GetFileName(aside));
    backup_.clear();
    DoEvents();
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
}

}  // namespace tarvo
