#include "library/FrmMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "app/EndProgram.h"
#include "app/PlaylistNames.h"
#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/frmMsgbox.h"
#include "app/globals.h"
#include "library/LevellingLeftovers.h"
#include "library/LibraryFolders.h"
#include "library/LibraryJournal.h"
#include "library/NameIndex.h"
#include "library/TrackHolders.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Progress redraws and message processing at most this often during a long step; a user cannot
// tell the difference and a load of many thousands of tracks is not slowed down by them.
constexpr int kRedrawEveryMs = 10;

class Throttle {
 public:
  // True when the last redraw is long enough ago (and for the very first call).
  bool due() {
    if (timer_.isValid() && timer_.elapsed() < kRedrawEveryMs) return false;
    timer_.start();
    return true;
  }

 private:
  QElapsedTimer timer_;
};

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

QString stripSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

QString nowText() { return Format(Now(), QStringLiteral("General Date")); }

// True for a failure to write that says the folder (or disk) refuses writing, not that a file is
// damaged: permission denied (a read-only folder or file system) or no space left.
bool cannotWrite(const std::exception& e) {
  const auto* vb = dynamic_cast<const VbError*>(&e);
  return vb && (vb->number() == vbErrPermissionDenied || vb->number() == vbErrDiskFull);
}

QString countText(int32_t n, const char* one, const char* many) {
  return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

// The bar's value and its text: the step's text, the percentage as a whole number and "%)".
void showProgress(cProgressBar* bar, int value, const QString& text) {
  if (!bar) return;
  bar->setValue(value);
  QString percent;
  try {
    percent = Format(bar->Percent(), QStringLiteral("#0"));
  } catch (const VbError&) {
    percent = QStringLiteral("0");
  }
  bar->setText(text + percent + QStringLiteral("%)"));
}

Throttle gThrottle;

// Lets pending window messages be processed, at most every kRedrawEveryMs.
void pumpEvents(bool force = false) {
  if (force || gThrottle.due()) DoEvents();
}

// What a repair writes for a track whose information file `infoPath` is damaged: every line of it
// that can still be read, the rest as a new file has it; the music file is measured only when the
// file holds no length. A file that cannot be read at all gives the values of a new file.
TrackInfoFile repairedInfoFile(const QString& infoPath, const QString& musicPath, cDshow& meter) {
  QStringList damaged;
  try {
    if (!infoPath.isEmpty()) damaged = TrackInfoFile::readLines(infoPath);
  } catch (const std::exception&) {
    // Nothing of it can be read.
  }
  return TrackInfoFile::makeRepaired(
      damaged, [&] { return measureMusicLength(meter, musicPath); }, currentTrackInfoDefaults());
}

}  // namespace

FrmMap::FrmMap() {
  setObjectName(QStringLiteral("FrmMap"));
  setCaption(QStringLiteral("Initialising System, Please Wait...."));
  Move(0, 0, 6600, 2200);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(240, 120, 6000, 360);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(240, 600, 6000, 420);
  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  Picture2->Move(240, 1200, 6000, 420);
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

FrmMap::~FrmMap() = default;

void FrmMap::Form_Initialize() {
  bar1_ = std::make_unique<cProgressBar>();
  bar2_ = std::make_unique<cProgressBar>();
  meter_ = std::make_unique<cDshow>();
  SetUpWindowColoursBar(*bar1_, Picture1);
  SetUpWindowColoursBar(*bar2_, Picture2);
}

void FrmMap::Form_Load() {
  Label1->setCaption(App::Title() + u':' + QString::number(App::Major()) + u'.' +
                     QString::number(App::Minor()) + u'.' + QString::number(App::Revision()));
}

void FrmMap::Form_Activate() {
  // The load runs once per window, at its first activation.
  if (loadStarted_) return;
  loadStarted_ = true;
  LoadLibrary();
}

void FrmMap::showEvent(QShowEvent* e) {
  Form::showEvent(e);
  singleShotHandler(0, this, "Activate", [this] {
    if (!loadStarted_ && isFormLoaded()) Form_Activate();
  });
}

void FrmMap::Timer1_Timer() { ZOrder(0); }

void FrmMap::Form_QueryUnload(int& cancel, int unloadMode) {
  // Before the load has begun too: a window closed then would hand the console an empty library
  // with nothing said, and the next load would only come with the next change.
  if ((loading_ || !loadRan_) && unloadMode != vbFormCode) cancel = 1;
}

void FrmMap::Form_Unload(int& cancel) {
  bar1_.reset();
  bar2_.reset();
  meter_.reset();
  gStopRequested = false;
  gRefillCategoryList = true;
  gLibraryChanged = false;
  if (gLibraryLoaderHooks.handBackToConsole) gLibraryLoaderHooks.handBackToConsole();
}

void FrmMap::LoadLibrary() {
  loadStarted_ = true;
  const LoadOutcome outcome = Getdb();
  loadRan_ = true;
  if (outcome == LoadOutcome::ProgramEnded) return;
  if (outcome == LoadOutcome::RestoreFailed) {
    setEnabled(true);
    return;
  }
  try {
    gRefillEditorLists = true;
    Label1->setCaption(QStringLiteral("Almost Finished Setting Up - Please Wait....."));
    DoEvents();
    if (gLibraryLoaderHooks.loadTrackEditor) gLibraryLoaderHooks.loadTrackEditor();
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, App::Title());
    setEnabled(true);
    return;
  }
  unload(*this);
}

namespace {

// The track paths the track holders' ids name while the table does not hold them (after a load
// that could not list the music folder); none while the holders are in step with the table.
std::optional<std::vector<QString>>& untoldTrackPaths() {
  static std::optional<std::vector<QString>> paths;
  return paths;
}

}  // namespace

bool LastLoadMissedMusicFolder() { return untoldTrackPaths().has_value(); }

QString MusicFolderUnreadMessage(const QString& folder, const QString& detail) {
  const QFileInfo info(folder);
  QString why;
  if (!info.exists())
    why = QStringLiteral(
        "The Folder Is Not There ( Its Drive May Not Be Connected, Or The Folder "
        "Was Moved Or Renamed ).");
  else if (!info.isDir())
    why = QStringLiteral("It Is A File, Not A Folder.");
  else
    why = QStringLiteral("It Cannot Be Read ( ") + detail + QStringLiteral(" ).");
  return QStringLiteral("The Music Folder Cannot Be Read :\r\n") +
         QDir::toNativeSeparators(folder) + QStringLiteral("\r\n") + why +
         QStringLiteral(
             "\r\n\r\nNo Tracks Are Loaded Until It Can Be Read. Once It Is Back, "
             "Press \"Display  All\" In The Library Manager To Load The Library Again.");
}

LoadOutcome FrmMap::Getdb() {
  DoEvents();
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  setEnabled(false);
  failures_ = 0;
  repairedThisLoad_.clear();
  repairErrors_.clear();
  unwritable_.clear();
  unreadableWhy_.clear();
  notWritten_ = notRepaired_ = unreadable_ = heldBack_ = waitingForUpgrade_ = 0;
  heldBackNames_.clear();
  waitingForUpgradeNames_.clear();
  outcome_ = LoadOutcome::Completed;
  loading_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{loading_};
  // The tracks as everything that holds a track id knows them; the load numbers them anew. After
  // a load that could not list the music folder the holders were told nothing: their ids still
  // name the tracks of the load before that one.
  std::vector<QString> before;
  if (untoldTrackPaths()) {
    before = std::move(*untoldTrackPaths());
    untoldTrackPaths().reset();
  } else {
    before = gTrackPath;
    for (size_t id = 1; id < before.size(); ++id)
      if (!isLiveTrack(static_cast<long long>(id))) before[id].clear();
  }
  // The saves handed to the writer (a track's data, a playlist) reach the disk first: the load
  // reads the folders themselves, and a playlist save under way has its journal open.
  WaitForQueuedSaves();
  // A change of several files that a kill or a power cut left half made is completed or taken
  // back before any folder is read, so the load sees the library as before it or as after it;
  // the DJ is told what was done.
  if (const QString settled = SettleUnfinishedLibraryChanges(); !settled.isEmpty())
    MsgBox(settled, vbOKOnly + vbInformation, App::Title());
  // What the journals left after the settling still name: no track's file is made anew there.
  keptJournalNames_.clear();
  for (const QString& path : PathsNamedByLibraryJournals())
    keptJournalNames_.insert(QFileInfo(path).fileName().toUpper());
  clearLibraryTables();
  musicListed_ = false;
  // Told once the tables stand, whether the load completed or ended early with fewer tracks. A
  // load that never listed the music folder (a folder that cannot be read, a drive not there)
  // tells nothing: the tracks are not gone, and the next load that lists them maps the ids.
  const auto tellTrackHolders = [&before, this] {
    if (!musicListed_) {
      untoldTrackPaths() = std::move(before);
      return;
    }
    if (gTrackHolders) gTrackHolders->trackIdsChanged(TrackIdMap(before, gTrackPath));
  };

  settleForeignNames();
  try {
    loadNameTable(gPaths[5], gCategoryNames, QStringLiteral("Loading Genres ("), true);
    loadNameTable(gPaths[7], gAlbumNames, QStringLiteral("Loading Albums ("), true);
    loadNameTable(gPaths[6], gArtistNames, QStringLiteral("Loading Artists ("), true);
    loadNameTable(gPaths[1], gPlaylistCategories, QStringLiteral("Loading Playlists ("), false);
    if (bar1_) bar1_->setText(QStringLiteral("Done ") + nowText());
    loadSoundBites();
  } catch (const std::exception& e) {
    tellTrackHolders();
    HandleError(QStringLiteral("Getdb"), e);
    return outcome_;
  }

  clearLeftoverPlaylistFolders();
  cleanUtilityFolder();

  outcome_ = loadTracks();
  gNameIndex.rebuild();
  if (outcome_ != LoadOutcome::ProgramEnded) tellTrackHolders();
  if (outcome_ == LoadOutcome::Completed && bar2_) {
    bar2_->setText(QStringLiteral("Done ") + nowText());
  }
  return outcome_;
}

void FrmMap::loadNameTable(const QString& folder, std::vector<QString>& table, const QString& text,
                           bool cleanShortcuts) {
  const QString base = stripSlashes(ResolvePath(folder));
  // Names that are not UTF-8 are left out: settleForeignNames has named them.
  const QStringList names = SortedSubFolders(base);
  if (bar1_) bar1_->setMax(static_cast<int>(names.size()));
  table.reserve(static_cast<size_t>(names.size()) + 1);
  int count = 0;
  for (const QString& name : names) {
    ++count;
    const bool redraw = gThrottle.due();
    if (redraw || count == names.size()) showProgress(bar1_.get(), count, text);
    table.push_back(name);
    if (cleanShortcuts) DeleteShortcutFiles(base + u'/' + name);
    if (redraw) DoEvents();
  }
}

void FrmMap::DeleteShortcutFiles(const QString& folder) {
  QStringList files;
  try {
    files = SortedFiles(folder);
  } catch (const std::exception&) {
    return;
  }
  const QString base = stripSlashes(ResolvePath(folder));
  for (const QString& name : files) {
    if (!IsShortcutFileName(name)) continue;
    try {
      gFso.DeleteFile(base + u'/' + name, true);
    } catch (const std::exception&) {
      // Left where it is; the next load tries again.
    }
    pumpEvents();
  }
}

void FrmMap::clearLeftoverPlaylistFolders() {
  if (gPaths[1].isEmpty()) return;
  const QString base = stripSlashes(ResolvePath(gPaths[1]));
  for (size_t k = 1; k < gPlaylistCategories.size(); ++k) {
    for (const QString& removed :
         removeLeftoverNewPlaylists(base + u'/' + gPlaylistCategories[k], keptJournalNames_))
      LogError(QStringLiteral("Library load: removed the hidden folder a playlist save cut short "
                              "before its journal left: ") +
               removed);
    pumpEvents();
  }
}

void FrmMap::loadSoundBites() {
  const QString base = stripSlashes(ResolvePath(gPaths[2]));
  const QStringList files = SortedFiles(base);
  if (bar2_) bar2_->setMax(static_cast<int>(files.size()));
  gJingleName.reserve(static_cast<size_t>(files.size()) + 1);
  gJinglePath.reserve(static_cast<size_t>(files.size()) + 1);
  int count = 0;
  for (const QString& name : files) {
    ++count;
    gJingleName.push_back(BaseNameOf(name));
    gJinglePath.push_back(base + u'/' + name);
    if (gThrottle.due() || count == files.size()) {
      showProgress(bar2_.get(), count, QStringLiteral("Loading Sound Bites ("));
    }
  }
  DoEvents();
}

void FrmMap::cleanUtilityFolder() {
  gUtilityFileCount = 0;
  QStringList subfolders;
  QString base;
  try {
    base = stripSlashes(ResolvePath(gPaths[8]));
    subfolders = SortedSubFolders(base);
  } catch (const std::exception&) {
    return;
  }
  for (const QString& name : subfolders) {
    pumpEvents();
    try {
      const QString path = base + u'/' + name;
      const auto files = static_cast<int32_t>(SortedFiles(path).size());
      if (files != 0) {
        gUtilityFileCount += files;
      } else {
        // Only a folder that is really empty goes: one holding hidden files or folders of its
        // own keeps them.
        QDir().rmdir(path);
      }
    } catch (const std::exception&) {
      // Ignored: the next subfolder is taken.
    }
  }
}

LoadOutcome FrmMap::loadTracks() {
  QString musicFolder;
  QStringList files;
  try {
    musicFolder = stripSlashes(ResolvePath(gPaths[3]));
    // A levelling cut short (a kill, a power cut) is put right before the folder is listed, so
    // no track is left without its music file and no work file of the gain tool becomes a track.
    for (const QString& line : PutRightLevellingLeftovers(musicFolder))
      LogError(QStringLiteral("Library load: ") + line);
    files = SortedFiles(musicFolder);
    musicListed_ = true;
  } catch (const std::exception& e) {
    MsgBox(MusicFolderUnreadMessage(gPaths[3], describe(e)), vbOKOnly + vbExclamation,
           App::Title());
    return LoadOutcome::Completed;
  }
  // A music file whose name is not UTF-8 would become a track whose path names no file: it is
  // left out (settleForeignNames has named it).
  const int total = static_cast<int>(files.size());
  if (bar2_) {
    bar2_->setValue(0);
    bar2_->setMax(total);
    if (total < 1) bar2_->setText(QStringLiteral("Please Add Some Music To the Data Base"));
  }
  const size_t capacity = static_cast<size_t>(total) + 1;
  for (auto* column : {&gTrackName, &gTrackPath, &gTrackCategories, &gTrackArtists, &gTrackAlbums,
                       &gTrackDate, &gTrackBpm, &gTrackHiPos, &gTrackStyles, &gTrackGain}) {
    column->reserve(capacity);
  }
  gTrackDuration.reserve(capacity);

  bool whole = true;
  {
    // The track information folder is open (for the names read in it) only while the tracks are
    // read: no box below waits with it open, so the library's disk can be unmounted meanwhile.
    TrackInfoFolder infoFolder(gPaths[4]);
    findEarlierLayoutFiles(infoFolder.path());
    const QString text = QStringLiteral("Extracting Track Data.. (");
    QString prefix = musicFolder + u'/';
    // The files are read on threads of their own while this loop fills the table; it ends before
    // anything can move the folder (the restore below).
    TrackInfoReadAhead readAhead(infoFolder, files);
    for (int id = 1; id <= total; ++id) {
      // Read only (never detached): the read-ahead threads read the same list.
      const QString& name = std::as_const(files)[id - 1];
      gTrackName.push_back(BaseNameOf(name));
      gTrackPath.push_back(prefix + name);
      const bool redraw = gThrottle.due();
      if (redraw || id == total) showProgress(bar2_.get(), id, text);
      const std::optional<TrackInfoFile> read = readAhead.take(id - 1, infoFolder);
      if (!loadTrack(id, infoFolder, read ? &*read : nullptr)) {
        whole = false;
        break;
      }
      if (redraw) DoEvents();
    }
  }
  // Nor does the length meter keep the last music file it measured open.
  meter_.reset();
  for (const QString& error : std::exchange(repairErrors_, {}))
    MsgBox(error, vbOKOnly, App::Title());
  if (!whole) return restoreBackupAndEnd();
  reportAccessProblems();
  reportHeldBack();
  reportWaitingForUpgrade();
  return LoadOutcome::Completed;
}

namespace {

// The lines a box shows at most; the rest are counted (and are in the error log).
constexpr int kNamesShown = 25;

QStringList shownLines(const QStringList& lines) {
  QStringList shown = lines.mid(0, kNamesShown);
  if (lines.size() > kNamesShown)
    shown << QStringLiteral("... And ") + QString::number(lines.size() - kNamesShown) +
                 QStringLiteral(" More (All Are Written In The Error Log)");
  return shown;
}

// A short mark of a line, kept in the settings in place of the line itself.
QString markOf(const QString& line) {
  return QString::fromLatin1(
      QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// The renames the user answered No to in this run of the program: not asked about again until
// the program starts again.
QSet<QString>& declinedRenames() {
  static QSet<QString> declined;
  return declined;
}

// Where the names told as unusable are remembered (markOf each line, joined by ","), so that each
// is told once: not at every load, nor at every start.
const QString kLibrarySection = QStringLiteral("Library");
const QString kUnusableNamesKey = QStringLiteral("UnusableNamesTold");

}  // namespace

void FrmMap::settleForeignNames() {
  LibraryNameFolders where;
  where.nameFolders = {gPaths[5], gPaths[7], gPaths[6]};
  where.playlists = gPaths[1];
  where.fileFolders = {gPaths[2]};
  where.music = gPaths[3];
  where.info = gPaths[4];
  const ForeignNames found = FindForeignNames(where);
  QStringList unusable = found.unusable;
  std::vector<LibraryRename> asked;
  QStringList lines;   // one a name (a track with its information file), as the DJ reads them
  QStringList logged;  // every rename, as the error log spells it
  for (const LibraryRename& rename : found.renames) {
    const QString line = rename.shown + QStringLiteral("  ->  ") + rename.to;
    if (declinedRenames().contains(line)) continue;
    asked.push_back(rename);
    // A music file's information file is renamed with it, and logged before it.
    if (!rename.infoFrom.isEmpty())
      logged << rename.infoShown + QStringLiteral("  ->  ") + rename.infoTo;
    logged << line;
    lines << rename.read + (rename.infoFrom.isEmpty()
                                ? QString()
                                : QStringLiteral(" (With Its Information File)"));
  }
  if (!asked.empty()) {
    const QString question =
        countText(static_cast<int32_t>(lines.size()), "Name In The Library Is",
                  "Names In The Library Are") +
        QStringLiteral(" Written In Windows Characters, Which This System Cannot Use:\n") +
        shownLines(lines).join(u'\n') +
        QStringLiteral(
            "\n\nRename Them As Shown?\nYes Renames Them On The Disk (Each Rename Is Written In "
            "The Error Log). No Leaves Them As They Are, Out Of The Library, Until The Program "
            "Is Started Again.");
    if (MsgBox(question, vbYesNo + vbQuestion, App::Title()) == vbYes) {
      QStringList done;
      unusable << RenameForeignNames(asked, &done);
      for (const QString& line : done) LogError(QStringLiteral("Library load: renamed ") + line);
    } else {
      for (const LibraryRename& rename : asked)
        declinedRenames().insert(rename.shown + QStringLiteral("  ->  ") + rename.to);
      for (const QString& line : logged)
        LogError(QStringLiteral("Library load: not renamed, so left out: ") + line);
    }
  }
  tellUnusableNames(unusable);
}

void FrmMap::tellUnusableNames(const QStringList& lines) {
  const QString stored = GetSetting(kLibrarySection, kUnusableNamesKey, QString());
  const QStringList toldMarks = stored.split(u',', Qt::SkipEmptyParts);
  const QSet<QString> told(toldMarks.begin(), toldMarks.end());
  QStringList marks;
  QStringList untold;
  for (const QString& line : lines) {
    marks << markOf(line);
    if (!told.contains(marks.last())) untold << line;
  }
  // Only the names still unusable are remembered: one that comes back is told again.
  if (marks.join(u',') != stored) {
    try {
      SaveSetting(kLibrarySection, kUnusableNamesKey, marks.join(u','));
    } catch (const std::exception&) {
      // Not remembered: the names are told again at the next load.
    }
  }
  if (untold.isEmpty()) return;
  for (const QString& line : untold) LogError(QStringLiteral("Library load: left out ") + line);
  const QString text =
      countText(static_cast<int32_t>(untold.size()), "Name In The Library Cannot Be Used",
                "Names In The Library Cannot Be Used") +
      QStringLiteral(", So What They Name Is Left Out Of The Library:\n") +
      shownLines(untold).join(u'\n') +
      QStringLiteral(
          "\n\nRename Each One In UTF-8 Where It Can Be Written (Or Remove What Has Its Name), "
          "Then Load The Library Again To Add It. This Is Said Once; The Error Log Keeps It.");
  MsgBox(text, vbOKOnly + vbExclamation, App::Title());
}

bool FrmMap::namedByKeptJournal(int id) const {
  if (keptJournalNames_.isEmpty()) return false;
  const auto i = static_cast<size_t>(id);
  return keptJournalNames_.contains((gTrackName[i] + QStringLiteral(".tvf")).toUpper()) ||
         keptJournalNames_.contains(QFileInfo(gTrackPath[i]).fileName().toUpper());
}

void FrmMap::reportHeldBack() {
  if (heldBackNames_.isEmpty()) return;
  for (const QString& name : heldBackNames_)
    LogError(QStringLiteral("Library load: listed with default track data, its information file "
                            "not written, as a change cut short names it: ") +
             name);
  MsgBox(countText(heldBack_, "Track Named By A Change Cut Short That Is Not Settled Yet Has",
                   "Tracks Named By A Change Cut Short That Is Not Settled Yet Have") +
             QStringLiteral(" No Sound Track Information File:\n") +
             shownLines(heldBackNames_).join(u'\n') +
             QStringLiteral(
                 "\n\nThey Are Listed With Default Track Data Until The Change Is Settled. No "
                 "Track Information File Is Written For Them Meanwhile: Their Track Data May Be In "
                 "The Files The Change Left, Which Its Settling Puts Back. The Error Log Names The "
                 "Change And Its Journal."),
         vbOKOnly + vbExclamation, App::Title());
}

void FrmMap::findEarlierLayoutFiles(const QString& infoFolder) {
  earlierLayoutFiles_.clear();
  try {
    // One pass over the folder's entries finds none in a library that was upgraded.
    if (!HasFileWithOtherExtension(infoFolder, QLatin1String(kTrackInfoExtension))) return;
    for (const QString& name : SortedFiles(infoFolder)) {
      const QString base = BaseNameOf(name);
      if (name.size() > base.size() &&
          name.mid(base.size() + 1)
                  .compare(QLatin1String(kTrackInfoExtension), Qt::CaseInsensitive) == 0)
        continue;
      const QString key = base.toUpper();
      if (!earlierLayoutFiles_.contains(key))
        earlierLayoutFiles_.insert(key, infoFolder + u'/' + name);
    }
  } catch (const std::exception&) {
    // The folder cannot be listed: the tracks are read as they are; reading them says the rest.
  }
}

TrackInfoFile FrmMap::waitingForUpgrade(int id, const TrackInfoReadResult& read,
                                        TrackInfoFolder& infoFolder, cDshow& meter,
                                        bool& fromFile) {
  const auto i = static_cast<size_t>(id);
  const QString& name = gTrackName[i];
  const std::optional<double> seconds = measureMusicLength(meter, gTrackPath[i]);
  std::optional<TrackInfoFile> earlier;
  try {
    earlier = TrackInfoFile::fromEarlierLayout(
        TrackInfoFile::readLines(earlierLayoutFiles_.value(name.toUpper())), seconds);
  } catch (const std::exception&) {
    // Unreadable: listed as below; the upgrade says what is wrong with it.
  }
  waitingForUpgradeNames_ << (earlier ? name
                                      : name + QStringLiteral(" ( Its File Cannot Be Read: Listed "
                                                              "With Default Track Data )"));
  fromFile = earlier.has_value();
  if (earlier) return *earlier;
  if (read.status == TrackInfoStatus::Missing)
    return TrackInfoFile::makeNew(name, seconds, currentTrackInfoDefaults());
  return repairedInfoFile(infoFolder.existingFileFor(name), gTrackPath[i], meter);
}

void FrmMap::reportWaitingForUpgrade() {
  if (waitingForUpgradeNames_.isEmpty()) return;
  // Said once in a run of the program: the upgrade is offered again at the next start.
  static QSet<QString> told;
  QStringList untold;
  for (const QString& name : waitingForUpgradeNames_)
    if (!told.contains(name.toUpper())) untold << name;
  if (untold.isEmpty()) return;
  for (const QString& name : untold) told.insert(name.toUpper());
  // One entry for the run, as one box: a library waiting for the upgrade may hold thousands.
  LogError(QStringLiteral("Library load: ") +
           countText(static_cast<int32_t>(untold.size()), "track listed", "tracks listed") +
           QStringLiteral(" from track information files of an earlier layout, no file written, "
                          "as they wait for the one-time upgrade: ") +
           untold.join(QStringLiteral("; ")));
  MsgBox(countText(static_cast<int32_t>(untold.size()), "Track Waits For The One-Time Data Upgrade",
                   "Tracks Wait For The One-Time Data Upgrade") +
             QStringLiteral(": Their Track Information Files Still Have The Layout Of An Earlier "
                            "Version:\n") +
             shownLines(untold).join(u'\n') +
             QStringLiteral(
                 "\n\nThey Are Listed With What Those Files Hold. No Track Information File Is "
                 "Written For Them Until The Upgrade Has Converted Them, So Nothing Of Theirs Is "
                 "Lost. The Upgrade Is Offered At The Next Start."),
         vbOKOnly + vbExclamation, App::Title());
}

void FrmMap::listInMemory(int id, const TrackInfoFile& info, int32_t& count) {
  fillTrackRow(id, info, UnsetNumbers::AsZero);
  ++count;
}

void FrmMap::noteUnwritable(const QString& reason) {
  if (unwritable_.isEmpty()) unwritable_ = reason;
}

namespace {

// The library's folders (the seven data folders) that cannot be written, each with the reason
// ("<folder> - Read-only file system"): a disk mounted read-only, a share or a folder that is not
// the DJ's. A folder that is not there is the load's to say.
QStringList unwritableLibraryFolders() {
  QStringList lines;
  for (int k = 1; k <= 7; ++k) {
    if (gPaths[size_t(k)].isEmpty()) continue;
    const QString folder = stripSlashes(ResolvePath(gPaths[size_t(k)]));
    const int err =
        ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0
            ? 0
            : errno;
    if (err == 0 || err == ENOENT || err == ENOTDIR) continue;
    lines << QDir::toNativeSeparators(folder) + QStringLiteral(" - ") +
                 QString::fromLocal8Bit(std::strerror(err));
  }
  return lines;
}

// The folders last said to be unwritable in this run of the program, so that it is said once.
QStringList& toldUnwritable() {
  static QStringList told;
  return told;
}

}  // namespace

void FrmMap::reportAccessProblems() {
  // A library that cannot be written is said once, at a load, so that the DJ knows it before a
  // change is refused; a load while music is on air leaves it to the next load.
  QStringList library;
  const QStringList readOnly = unwritableLibraryFolders();
  if (readOnly.isEmpty()) {
    toldUnwritable().clear();
  } else if (readOnly != toldUnwritable() &&
             !(gLibraryLoaderHooks.musicOnAir && gLibraryLoaderHooks.musicOnAir())) {
    toldUnwritable() = readOnly;
    library << QStringLiteral("The Library Cannot Be Written:") << readOnly
            << QStringLiteral(
                   "Its Tracks Load And Play, But Nothing In These Folders Can Be Changed Until "
                   "They Can Be Written: A Rename, A Delete, Track Data, A Playlist, An Import Or "
                   "A Levelling There Is Refused.");
  }
  QStringList lines;
  if (!unwritable_.isEmpty()) {
    lines << QStringLiteral("The Track Information Folder ") + stripSlashes(gPaths[4]) +
                 QStringLiteral(" Cannot Be Written:")
          << unwritable_;
    if (notWritten_ > 0) {
      lines << countText(notWritten_, "New Track Is", "New Tracks Are") +
                   QStringLiteral(" Listed Without Saving Their Track Information.");
    }
    if (notRepaired_ > 0) {
      lines << countText(notRepaired_, "Damaged Track Information File Was",
                         "Damaged Track Information Files Were") +
                   QStringLiteral(" Not Repaired And Are Left As They Are.");
    }
  }
  if (unreadable_ > 0) {
    lines << countText(unreadable_, "Track Information File Cannot",
                       "Track Information Files Cannot") +
                 QStringLiteral(" Be Read And Are Left As They Are:")
          << unreadableWhy_;
  }
  if (!lines.isEmpty())
    lines << QStringLiteral(
        "These Tracks Are Listed With What Can Be Known; Once The Folder Can Be "
        "Used The Next Load Completes Them.");
  lines = library + lines;
  if (lines.isEmpty()) return;
  for (const QString& line : lines) LogError(QStringLiteral("Library load: ") + line);
  MsgBox(lines.join(u'\n'), vbOKOnly + vbExclamation, App::Title());
}

bool FrmMap::loadTrack(int id, TrackInfoFolder& infoFolder, const TrackInfoFile* readAhead) {
  const auto i = static_cast<size_t>(id);
  if (readAhead) {
    fillTrackRow(id, *readAhead, UnsetNumbers::AsStored);
    return true;
  }
  cDshow& meter = meter_ ? *meter_ : *(meter_ = std::make_unique<cDshow>());
  for (;;) {
    growTrackTable(id);
    const QString& name = gTrackName[i];
    TrackInfoReadResult read = infoFolder.readFixedLines(name);
    if (read.ok()) {
      fillTrackRow(id, read.file, UnsetNumbers::AsStored);
      return true;
    }
    if (!read.accessDenied && namedByKeptJournal(id)) {
      // Missing or damaged, but named by a change cut short that is not settled (running in
      // another program, waiting for its folders, set aside): the file that change left may hold
      // the track's data, or the change may still need the name. Listed as a new file or a repair
      // would give it; nothing is written.
      listInMemory(id,
                   read.status == TrackInfoStatus::Missing
                       ? TrackInfoFile::makeNew(name, measureMusicLength(meter, gTrackPath[i]),
                                                currentTrackInfoDefaults())
                       : repairedInfoFile(infoFolder.existingFileFor(name), gTrackPath[i], meter),
                   heldBack_);
      heldBackNames_ << name;
      return true;
    }
    if (!read.accessDenied && earlierLayoutFiles_.contains(name.toUpper())) {
      // The track's information waits for the one-time upgrade in a file of the earlier layout
      // (the upgrade declined, or closed before it began). A new file written now would list the
      // track without its data and, once edited, keep the upgrade from converting it: the track
      // is listed from that file, and nothing is written.
      // Listed as the file holds it: a tempo or chart position it leaves open ("?") stays open,
      // as the upgraded file will have it.
      bool fromFile = false;
      const TrackInfoFile info = waitingForUpgrade(id, read, infoFolder, meter, fromFile);
      fillTrackRow(id, info, fromFile ? UnsetNumbers::AsStored : UnsetNumbers::AsZero);
      ++waitingForUpgrade_;
      return true;
    }
    if (read.status == TrackInfoStatus::Missing) {
      try {
        // A music file whose length cannot be measured (a picture, a broken file) still gets its
        // file, with "-1" as the length.
        const std::optional<double> seconds = measureMusicLength(meter, gTrackPath[i]);
        const TrackInfoFile info =
            TrackInfoFile::makeNew(name, seconds, currentTrackInfoDefaults());
        if (!unwritable_.isEmpty()) {
          listInMemory(id, info, notWritten_);
          return true;
        }
        try {
          infoFolder.writeNew(name, info);
        } catch (const std::exception& e) {
          // A folder that cannot be written is no damaged library: the track is listed with what
          // is known, and the folder is never swapped for it.
          if (!cannotWrite(e)) throw;
          noteUnwritable(describe(e));
          listInMemory(id, info, notWritten_);
          return true;
        }
        fillTrackRow(id, info, UnsetNumbers::AsZero);
        return true;
      } catch (const std::exception&) {
        // The information file cannot be written: a failure like a damaged file.
      }
    } else if (read.accessDenied) {
      // The file may hold good data that cannot be read here: never replaced by a repair.
      if (unreadableWhy_.isEmpty()) unreadableWhy_ = read.message;
      listInMemory(id,
                   TrackInfoFile::makeNew(name, measureMusicLength(meter, gTrackPath[i]),
                                          currentTrackInfoDefaults()),
                   unreadable_);
      return true;
    } else if (!unwritable_.isEmpty()) {
      // Damaged, and the folder cannot be written: listed as a repair would give it, the file
      // left as it is.
      listInMemory(id, repairedInfoFile(infoFolder.existingFileFor(name), gTrackPath[i], meter),
                   notRepaired_);
      return true;
    }
    ++failures_;
    if (failures_ > 3) return false;
    try {
      RepairInfoFileOrThrow(id);
      // Repaired, but what the file held is lost: a restore takes the backup's copy instead.
      const QString repaired = infoFolder.existingFileFor(name);
      if (!repaired.isEmpty()) repairedThisLoad_.insert(QFileInfo(repaired).fileName().toUpper());
    } catch (const std::exception& e) {
      if (cannotWrite(e)) {
        // Not counted: the file is damaged, but an unwritable folder is no reason to restore.
        --failures_;
        noteUnwritable(describe(e));
        continue;
      }
      // Said once the folder is closed (loadTracks).
      repairErrors_ << describe(e);
    }
  }
}

LoadOutcome FrmMap::restoreBackupAndEnd() {
  const QString title = App::Title();
  try {
    const QString live = stripSlashes(ResolvePath(gPaths[4]));
    const QString parent = gFso.GetParentFolderName(live);
    const QString backup =
        gFso.BuildPath(parent, App::FileDescription() + QStringLiteral("_Extra_bk"));
    // The backup folder, or the whole backup that a backup cut short while it took the folder's
    // place left beside it.
    const QString whole = frmMsgbox::WholeBackup(backup);
    if (!whole.isEmpty()) {
      restoreDamagedFiles(live, stripSlashes(ResolvePath(whole)));
    } else if (gFso.FolderExists(backup)) {
      // A backup cut short holds a mix of old and new copies, or misses files: never taken.
      LogError(QStringLiteral("Library load: the track data backup ") + backup +
               QStringLiteral(" is not whole (the backup at the program's end was cut short) "
                              "and was not used"));
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, title);
    setEnabled(true);
    return LoadOutcome::RestoreFailed;
  }
  MsgBox(title +
             QStringLiteral("Has Encountered Unstable File/s and has to Close\nPlease Restart ") +
             title + QStringLiteral("\nRecent Changes May Need To be Repeated !"),
         vbOKOnly, title);
  EndProgram(0);
  return LoadOutcome::ProgramEnded;
}

void FrmMap::restoreDamagedFiles(const QString& live, const QString& backup) {
  // Each copy is written under a temporary name, checked and renamed over the damaged file; the
  // disk is flushed once for all of them before the program ends.
  DurableBatch batch;
  for (const QString& name : SortedFiles(live)) {
    if (BaseNameOf(name).size() == name.size() ||
        name.mid(BaseNameOf(name).size() + 1).toUpper() != QLatin1String("TVF"))
      continue;
    const QString path = live + u'/' + name;
    if (!repairedThisLoad_.contains(name.toUpper())) {
      const TrackInfoReadResult read = TrackInfoFile::read(path);
      // A sound file, or one that may be sound but cannot be read here, is never replaced.
      if (read.ok() || read.accessDenied || read.status == TrackInfoStatus::Missing) continue;
    }
    const QString copy = ResolvePath(backup + u'/' + name);
    if (!QFileInfo(copy).isFile() || !TrackInfoFile::read(copy).ok()) continue;
    CopyFileVerified(copy, path, true);
    LogError(QStringLiteral("Library load: restored ") + path + QStringLiteral(" from ") + copy);
    pumpEvents();
  }
  batch.commit();
}

void RepairInfoFileOrThrow(int32_t trackId) {
  if (!isValidTrackId(trackId)) {
    throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("FsystemControl:RepairInfoFile"),
                  QStringLiteral("Subscript out of range"));
  }
  const auto i = static_cast<size_t>(trackId);
  const QString path = findTrackInfoFile(gPaths[4], gTrackName[i]);
  if (!path.isEmpty()) {
    cDshow meter;  // its own length meter, released at the end of the call
    repairedInfoFile(path, gTrackPath[i], meter).write(path);
  }
  DoEvents();
}

void RepairInfoFile(int32_t trackId) {
  try {
    RepairInfoFileOrThrow(trackId);
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
}

}  // namespace tarvo
