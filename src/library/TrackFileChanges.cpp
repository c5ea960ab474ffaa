#include "library/TrackFileChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <filesystem>

#include "app/FsystemControl.h"
#include "app/GroupScript.h"
#include "app/PlaylistNames.h"
#include "app/ShortcutTarget.h"
#include "app/globals.h"
#include "library/LibraryJournal.h"
#include "library/NameIndex.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

bool isShortcutName(const QString& name) {
  return name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

bool isLinkedFolder(const QString& path) { return QFileInfo(path).isSymLink(); }

// True when `path` (a file as a shortcut's target reads on this machine) is `file`: the same
// spelling, or another letter case of it that the file system takes for the same file (a
// case-insensitive file system). Two files whose names differ only in case stay apart.
bool isSameFile(const QString& path, const QString& file) {
  if (path.isEmpty()) return false;
  const QString cleaned = QDir::cleanPath(path);
  if (cleaned == file) return true;
  if (cleaned.compare(file, Qt::CaseInsensitive) != 0) return false;
  std::error_code ec;
  return std::filesystem::equivalent(QFile::encodeName(cleaned).toStdString(),
                                     QFile::encodeName(file).toStdString(), ec) &&
         !ec;
}

QString baseOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

void beforeChange(const char* step, const QString& path) {
  if (gBeforeFileChange) gBeforeFileChange(QString::fromLatin1(step), path);
}

// What a change plans from: the file as the saves still queued leave it (a change waits for
// those before its first step, and then finds the disk so).
QByteArray readAll(const QString& path) {
  if (const std::optional<QueuedFile> queued = QueuedFileAt(path)) {
    if (!queued->exists)
      throw VbError(vbErrPathFileAccess, QStringLiteral("FileJournal"),
                    QStringLiteral("Path/File access error: ") + path);
    return queued->bytes;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw VbError(vbErrPathFileAccess, QStringLiteral("FileJournal"),
                  QStringLiteral("Path/File access error: ") + path);
  return f.readAll();
}

// True when `name` can be given to an entry of `folder` that is not `self`: no entry of that name,
// in any case spelling, exists there apart from `self`.
// The folder is read once, stopping at the first entry of that name: the music folder holds many
// thousands of files.
bool nameFree(const QString& folder, const QString& name, const QString& self) {
  const QString resolved = gFso.ResolvePath(folder);
  const QFileInfo exact(gFso.BuildPath(resolved, name));
  if (exact.exists() || exact.isSymLink()) return !self.isEmpty() && QFileInfo(self) == exact;
  const bool selfHere = !self.isEmpty() && QDir::cleanPath(gFso.GetParentFolderName(self)) ==
                                               QDir::cleanPath(resolved);
  return FindEntryIgnoringCase(resolved, name, selfHere ? gFso.GetFileName(self) : QString())
      .isEmpty();
}

// The names of the music folder and the track information folder. Each new name is looked up in
// its folder once, letter case aside (a file copied in since the last load is in no table), and
// checked against the track table's name index: a track whose file is gone still holds its name
// until the next load. A name is taken when an entry of that name in any letter case exists, or a
// track other than the renamed one has a file of that name in another letter case.
class TrackFolderNames {
 public:
  // `music` is the renamed music file (resolved).
  explicit TrackFolderNames(const QString& music) : music_(music) {
    const QString folder = gFso.GetParentFolderName(music);
    // A table with no track (never loaded) tells nothing: the lookup alone decides then.
    covered_ = trackCount() > 0 && !gPaths[3].isEmpty() &&
               QDir::cleanPath(gFso.ResolvePath(gPaths[3])) == QDir::cleanPath(folder);
    if (covered_) gNameIndex.syncTrackNames();
  }

  // The music file's new name (its extension included).
  bool musicNameFree(const QString& name) const {
    if (!nameFree(gFso.GetParentFolderName(music_), name, music_)) return false;
    if (!covered_) return true;
    for (const int id : gNameIndex.tracksWithName(baseOf(name))) {
      const QString& path = gTrackPath[size_t(id)];
      if (!isRenamed(path) && gFso.GetFileName(path).compare(name, Qt::CaseInsensitive) == 0)
        return false;
    }
    return true;
  }

  // The information file's new name "<base>.tvf" in `folder`, `self` being its file now.
  bool infoNameFree(const QString& folder, const QString& name, const QString& self) const {
    if (!nameFree(folder, name, self)) return false;
    if (!covered_) return true;
    for (const int id : gNameIndex.tracksWithName(baseOf(name)))
      if (!isRenamed(gTrackPath[size_t(id)])) return false;
    return true;
  }

 private:
  bool isRenamed(const QString& trackPath) const {
    return QDir::cleanPath(trackPath).compare(music_, Qt::CaseInsensitive) == 0;
  }

  QString music_;
  bool covered_ = false;
};

// The entries of the playlist folders a rename changes, each folder listed once however many of
// its entries are renamed: every entry (files, folders, names beginning with "."), by its name
// upper-cased as the file-system object matches names.
class FolderEntries {
 public:
  // True when `folder` holds an entry named `name` in any spelling other than `self`.
  bool taken(const QString& folder, const QString& name, const QString& self) {
    for (const QString& entry : spellings(folder, name))
      if (self.isEmpty() || QFileInfo(gFso.BuildPath(folder, entry)) != QFileInfo(self))
        return true;
    return false;
  }
  // The entry of `folder` named `name`, as a path: the exact spelling when there is one, else the
  // first in listing order; empty when there is none.
  QString find(const QString& folder, const QString& name) {
    const QStringList& found = spellings(folder, name);
    if (found.isEmpty()) return {};
    return gFso.BuildPath(folder, found.contains(name) ? name : found.front());
  }

 private:
  const QStringList& spellings(const QString& folder, const QString& name) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
      std::sort(entries.begin(), entries.end(), ListingLess);
      QHash<QString, QStringList> byName;
      for (const QString& entry : entries) byName[entry.toUpper()] << entry;
      it = folders_.insert(folder, byName);
    }
    static const QStringList none;
    const auto found = it->constFind(name.toUpper());
    return found == it->cend() ? none : *found;
  }

  QHash<QString, QHash<QString, QStringList>> folders_;
};

}  // namespace

std::vector<ShortcutRef> FindReferringShortcuts(const QString& playlistsRoot,
                                                const QString& musicPath,
                                                const ScanProgress& progress) {
  std::vector<ShortcutRef> found;
  if (playlistsRoot.isEmpty()) return found;
  // The playlist saves handed to the writer are on the disk first, so that the change takes
  // their shortcuts along too.
  WaitForQueuedSaves(playlistsRoot);
  const QString music = QDir::cleanPath(gFso.ResolvePath(musicPath));
  const QString musicName = gFso.GetFileName(music);
  QStringList categories;
  QString root;
  try {
    root = gFso.ResolvePath(playlistsRoot);
    categories = gFso.SubFolders(root);
  } catch (const std::exception&) {
    return found;
  }
  auto visitFolder = [&](const QString& folder, bool inCategory) {
    QStringList files;
    try {
      files = gFso.Files(folder);
    } catch (const std::exception&) {
      return;
    }
    for (const QString& name : files) {
      if (!isShortcutName(name)) continue;
      const QString path = gFso.BuildPath(folder, name);
      const std::optional<ShellLinkInfo> link = ReadShellLink(path);
      if (!link) continue;
      // Reading a target keeps its file name (letter case aside): a link naming another file is
      // passed over without looking anything up.
      const auto names = [&](const QString& target) {
        return targetFileName(target).compare(musicName, Qt::CaseInsensitive) == 0;
      };
      if (!names(link->targetPath) && !(link->targetFromRelativePath && names(link->relativePath)))
        continue;
      if (!isSameFile(MapEntryTarget(*link), music)) continue;
      found.push_back({path, folder, name, inCategory});
    }
  };
  const int total = static_cast<int>(categories.size());
  int done = 0;
  for (const QString& category : categories) {
    const QString folder = gFso.BuildPath(root, category);
    if (!isLinkedFolder(folder)) {
      visitFolder(folder, true);
      QStringList playlists;
      try {
        playlists = playlistFolderNames(folder);
      } catch (const std::exception&) {
      }
      for (const QString& playlist : playlists) {
        const QString inner = gFso.BuildPath(folder, playlist);
        if (!isLinkedFolder(inner)) visitFolder(inner, false);
      }
    }
    ++done;
    if (progress) progress(done, total);
  }
  return found;
}

// ---- Journal ----

void FileJournal::rename(const QString& path, const QString& newName, bool nameChecked) {
  const QString from = gFso.ResolvePath(path);
  beforeChange("rename", from);
  if (nameChecked)
    RenameExactly(from, newName);
  else
    gFso.Rename(from, newName);
  steps_.push_back(
      {Step::Rename, from, gFso.BuildPath(gFso.GetParentFolderName(from), newName), {}});
}

void FileJournal::rewrite(const QString& lnkPath, const QByteArray& bytes) {
  const QString path = gFso.ResolvePath(lnkPath);
  const QByteArray before = readAll(path);
  beforeChange("write", path);
  SaveBytesAtomic(path, bytes, QStringLiteral("FileJournal:rewrite"));
  steps_.push_back({Step::Rewrite, path, QString(), before});
}

QStringList FileJournal::undo() {
  QStringList left;
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    try {
      if (it->kind == Step::Rename) {
        // The old name was the file's own a moment ago; one that is taken again is not replaced.
        RenameExactly(it->to, gFso.GetFileName(it->from));
      } else {
        SaveBytesAtomic(it->from, it->before, QStringLiteral("FileJournal:undo"));
      }
    } catch (const std::exception&) {
      left << (it->kind == Step::Rename ? it->to : it->from);
    }
  }
  steps_.clear();
  return left;
}

// ---- Rename ----

TrackRenamePlanResult PlanTrackRename(const QString& musicPath, const QString& newFileName,
                                      const QString& infoFolder, const QString& playlistsRoot,
                                      const ScanProgress& progress) {
  TrackRenamePlanResult result;
  auto refuse = [&](const QString& why) {
    result.refusal = why;
    return result;
  };
  const QString music = gFso.ResolvePath(musicPath);
  if (!gFso.FileExists(music)) {
    result.missingFile = true;
    return refuse(QStringLiteral("Cant find file to Rename !"));
  }
  TrackRenamePlan plan;
  plan.musicPath = music;
  plan.newMusicName = newFileName;
  const QString folder = gFso.GetParentFolderName(music);
  plan.newMusicPath = gFso.BuildPath(folder, newFileName);
  const QString taken = QStringLiteral(
      "Can`t Rename As %1 . ( Name Already Exists )  - Please "
      "Choose Another Name !");
  QString problem = FileNameProblem(newFileName);
  if (!problem.isEmpty()) return refuse(problem);
  const TrackFolderNames names(music);
  if (!names.musicNameFree(newFileName)) return refuse(taken.arg(newFileName));

  const QString oldBase = baseOf(gFso.GetFileName(music));
  const QString newBase = baseOf(newFileName);
  if (!infoFolder.isEmpty()) plan.infoPath = findTrackInfoFile(infoFolder, oldBase);
  if (!plan.infoPath.isEmpty()) {
    plan.newInfoName = newBase + u'.' + QLatin1String(kTrackInfoExtension);
    problem = FileNameProblem(plan.newInfoName);
    if (!problem.isEmpty()) return refuse(problem);
    if (!names.infoNameFree(gFso.GetParentFolderName(plan.infoPath), plan.newInfoName,
                            plan.infoPath))
      return refuse(taken.arg(plan.newInfoName));
  }

  QSet<QString> claimed;  // new names per folder, upper-cased, so two never collide
  FolderEntries entries;
  auto claim = [&](const QString& dir, const QString& name, const QString& self) {
    const QString key = dir.toUpper() + u'/' + name.toUpper();
    if (claimed.contains(key) || entries.taken(dir, name, self)) return false;
    claimed.insert(key);
    return true;
  };
  for (const ShortcutRef& ref : FindReferringShortcuts(playlistsRoot, music, progress)) {
    QString prefix;
    if (!ref.inCategory) {
      const qsizetype tilde = ref.fileName.indexOf(u'~');
      if (tilde >= 0) prefix = ref.fileName.left(tilde + 1);
    }
    const QString newName = prefix + newBase + QStringLiteral(".lnk");
    problem = FileNameProblem(newName);
    if (!problem.isEmpty()) return refuse(problem);
    if (!claim(ref.folder, newName, ref.path)) return refuse(taken.arg(newName));
    plan.shortcuts.push_back({ref, newName});

    // A group playlist keeps the entry's script "<title><n>.txt" beside it.
    if (ref.inCategory) continue;
    const std::optional<EntryName> entry = parseEntryFileName(ref.fileName);
    if (!entry) continue;
    const QString script =
        entries.find(ref.folder, groupScriptFileName(entry->title, entry->number));
    if (script.isEmpty() || !QFileInfo(script).isFile()) continue;
    const QString newScript = groupScriptFileName(newBase, entry->number);
    problem = FileNameProblem(newScript);
    if (!problem.isEmpty()) return refuse(problem);
    if (!claim(ref.folder, newScript, script)) return refuse(taken.arg(newScript));
    plan.scripts.push_back({script, newScript});
  }
  result.plan = std::move(plan);
  return result;
}

namespace {

// A shortcut's bytes once it points at the renamed music file, keeping its other fields. Made
// before the rename, so they carry the music file's facts as it is now (a rename changes none).
QByteArray retargetedShortcut(const QString& lnkPath, const TrackRenamePlan& plan) {
  const std::optional<ShellLinkInfo> link = ReadShellLink(lnkPath);
  if (!link)
    throw VbError(vbErrPathFileAccess, QStringLiteral("FileJournal"),
                  QStringLiteral("Path/File access error: ") + lnkPath);
  ShellLinkLayout layout;
  layout.factsOf = plan.musicPath;
  return BuildShellLink({plan.newMusicPath, link->arguments, link->workingDirectory,
                         link->description, QString(), false},
                        layout);
}

// The rename's plan as its journal keeps it: the steps in the order RunTrackRename makes them;
// the change counts as made only once its last step is, so a rename cut short is taken back.
// `shortcuts` receives each shortcut's new bytes, which the rename writes.
JournalPlan renameJournal(const TrackRenamePlan& plan, std::vector<QByteArray>& shortcuts) {
  JournalPlan journal;
  journal.kind = kTrackRenameChange;
  const auto renameStep = [&](const QString& path, const QString& newName) {
    const QString from = JournalPath(gFso.ResolvePath(path));
    journal.steps.push_back(
        JournalStep::rename(from, gFso.BuildPath(gFso.GetParentFolderName(from), newName)));
  };
  renameStep(plan.musicPath, plan.newMusicName);
  if (!plan.infoPath.isEmpty()) renameStep(plan.infoPath, plan.newInfoName);
  for (const TrackRenamePlan::Shortcut& s : plan.shortcuts) {
    const QString path = JournalPath(gFso.ResolvePath(s.ref.path));
    shortcuts.push_back(retargetedShortcut(path, plan));
    journal.steps.push_back(JournalStep::save(path, readAll(path), shortcuts.back()));
    renameStep(path, s.newName);
  }
  for (const TrackRenamePlan::Script& s : plan.scripts) renameStep(s.path, s.newName);
  journal.commit = int(journal.steps.size()) - 1;
  return journal;
}

}  // namespace

TrackRenameResult RunTrackRename(const TrackRenamePlan& plan,
                                 const std::function<void(int done, int total)>& step) {
  TrackRenameResult result;
  FileJournal journal;
  const int total = 1 + (plan.infoPath.isEmpty() ? 0 : 1) +
                    2 * static_cast<int>(plan.shortcuts.size()) +
                    static_cast<int>(plan.scripts.size());
  int done = 0;
  auto stepDone = [&] {
    ++done;
    if (step) step(done, total);
  };
  // The plan goes to the journal on disk before the first step: a rename cut short (a kill, a
  // power cut) is taken back by the next library load. A journal that cannot be written stops
  // the rename before anything changes.
  std::optional<LibraryChange> change;
  std::vector<QByteArray> shortcutBytes;
  try {
    change.emplace(renameJournal(plan, shortcutBytes));
  } catch (const std::exception& e) {
    result.failure = describe(e);
    return result;
  }
  // Every file is still replaced or renamed whole, but the disk is flushed once, at the end of
  // the batch, not once per shortcut. The rename counts as done only once the flush confirms it;
  // when it cannot, the rename is taken back like a failing step.
  DurableBatch batch;
  const auto addFolders = [&] {
    batch.add(plan.musicPath);
    if (!plan.infoPath.isEmpty()) batch.add(plan.infoPath);
    for (const TrackRenamePlan::Shortcut& s : plan.shortcuts) batch.add(s.ref.folder);
  };
  try {
    addFolders();
    // The plan checked every new name in every spelling: no rename lists a folder again.
    journal.rename(plan.musicPath, plan.newMusicName, true);
    stepDone();
    if (!plan.infoPath.isEmpty()) {
      journal.rename(plan.infoPath, plan.newInfoName, true);
      stepDone();
    }
    for (size_t i = 0; i < plan.shortcuts.size(); ++i) {
      const TrackRenamePlan::Shortcut& s = plan.shortcuts[i];
      journal.rewrite(s.ref.path, shortcutBytes[i]);
      stepDone();
      journal.rename(s.ref.path, s.newName, true);
      stepDone();
    }
    for (const TrackRenamePlan::Script& s : plan.scripts) {
      journal.rename(s.path, s.newName, true);
      stepDone();
    }
    batch.commit();
  } catch (const std::exception& e) {
    result.failure = describe(e);
    result.begun = !journal.empty();
    result.leftBehind = journal.undo();
    addFolders();
    // The journal goes once the undo is on the disk; what could not be put back keeps it, and
    // the next load tries again.
    try {
      batch.commit();
      if (result.leftBehind.isEmpty()) change->finish();
    } catch (const std::exception&) {
    }
    return result;
  }
  change->finish();
  result.done = true;
  return result;
}

// ---- Delete ----

namespace {

// What a delete does to one group script: removes it (`after` empty) or writes it anew.
struct ScriptChange {
  QString path;
  QByteArray before;
  std::optional<QByteArray> after;
};

// The group scripts of a group playlist folder once some of its entry shortcuts are deleted
// (`deleted`, their file names; `left`, the files that stay): the script of each deleted entry
// goes with it, unless an entry left has the same script file (the names "<title><n>.txt" of two
// entries can meet). The scripts left keep their text; only a repeat element that a deleted script
// held moves to the script that ends last (withoutScriptElements). A script that cannot be read is
// left as it is.
std::vector<ScriptChange> planEntryScripts(const QString& folder, const QStringList& left,
                                           const QStringList& deleted) {
  struct Entry {
    EntryName name;
    bool deleted;
  };
  std::vector<Entry> entries;
  for (const QString& name : left)
    if (const auto entry = parseEntryFileName(name)) entries.push_back({*entry, false});
  for (const QString& name : deleted)
    if (const auto entry = parseEntryFileName(name)) entries.push_back({*entry, true});
  // Entry order: the script that ends last is the last entry's among equals.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name.number < b.name.number; });

  QStringList texts, paths;
  QList<QByteArray> bytes;
  std::vector<bool> dropped;
  QSet<QString> kept;
  for (const Entry& entry : entries) {
    const QString path = gFso.ResolvePath(
        gFso.BuildPath(folder, groupScriptFileName(entry.name.title, entry.name.number)));
    if (!gFso.FileExists(path)) continue;
    QByteArray raw;
    QString text;
    try {
      raw = readAll(path);
      text = DecodeLines(raw).value(0);
    } catch (const std::exception&) {
      if (!entry.deleted) continue;
    }
    if (!entry.deleted) kept.insert(path);
    texts << text;
    paths << path;
    bytes << raw;
    dropped.push_back(entry.deleted);
  }
  const std::vector<std::optional<QString>> scripts = withoutScriptElements(
      texts, [&dropped](int script, const QStringList&) { return dropped[size_t(script)]; });
  std::vector<ScriptChange> changes;
  QSet<QString> planned;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const std::optional<QString>& script = scripts[size_t(i)];
    if (planned.contains(paths[i])) continue;
    if (dropped[size_t(i)]) {
      if (!kept.contains(paths[i])) {
        changes.push_back({paths[i], bytes[i], std::nullopt});
        planned.insert(paths[i]);
      }
    } else if (script && *script != texts[i]) {
      // Written as every text file of the program is: UTF-8, the line ended by CR LF.
      changes.push_back({paths[i], bytes[i], (*script + QStringLiteral("\r\n")).toUtf8()});
      planned.insert(paths[i]);
    }
  }
  return changes;
}

// The scripts of every group playlist a delete of `shortcuts` touches, by folder.
QMap<QString, std::vector<ScriptChange>> planGroupScripts(const std::vector<ShortcutRef>& shortcuts,
                                                          QStringList& problems) {
  QMap<QString, QStringList> deleted;
  for (const ShortcutRef& ref : shortcuts)
    if (!ref.inCategory && isGroupPlaylistName(gFso.GetFileName(ref.folder)))
      deleted[ref.folder] << ref.fileName;
  QMap<QString, std::vector<ScriptChange>> plans;
  for (auto it = deleted.cbegin(); it != deleted.cend(); ++it) {
    QStringList left;
    try {
      left = gFso.Files(it.key());
    } catch (const std::exception& e) {
      problems << describe(e);
      continue;
    }
    for (const QString& name : it.value()) left.removeAll(name);
    plans.insert(it.key(), planEntryScripts(it.key(), left, it.value()));
  }
  return plans;
}

}  // namespace

TrackDeleteResult DeleteTrackFiles(const QString& musicPath, const QString& infoFolder,
                                   const std::vector<ShortcutRef>& shortcuts) {
  TrackDeleteResult result;
  const QString music = gFso.ResolvePath(musicPath);
  // Everything the delete removes or rewrites is known before the first step, and goes to the
  // journal on disk, each file with the bytes it holds. The music file first takes a hidden name
  // beside it, and goes last: once it is set aside the delete counts as made, and a delete cut
  // short (a kill, a power cut) is completed by the next library load, which removes each file
  // only while it holds what it held.
  QString info;
  if (!infoFolder.isEmpty()) info = findTrackInfoFile(infoFolder, baseOf(gFso.GetFileName(music)));
  QStringList planProblems;
  const QMap<QString, std::vector<ScriptChange>> scripts =
      planGroupScripts(shortcuts, planProblems);
  const QString aside = SetAsideName(music);
  JournalPlan plan;
  plan.kind = kTrackDeleteChange;
  plan.steps.push_back(JournalStep::rename(JournalPath(music), JournalPath(aside)));
  // A file that cannot be read now is left out of the journal: the delete still tries it. A file
  // a save still queued writes is planned with the bytes that save leaves: the change waits for
  // it before its first step.
  const auto removeStep = [&plan](const QString& path) {
    try {
      plan.steps.push_back(JournalStep::remove(JournalPath(path), readAll(path)));
    } catch (const std::exception&) {
    }
  };
  if (!info.isEmpty()) removeStep(info);
  for (const ShortcutRef& ref : shortcuts) removeStep(ref.path);
  for (const std::vector<ScriptChange>& changes : scripts)
    for (const ScriptChange& c : changes)
      plan.steps.push_back(c.after ? JournalStep::save(JournalPath(c.path), c.before, c.after)
                                   : JournalStep::remove(JournalPath(c.path), c.before));
  plan.steps.push_back(JournalStep::scratch(JournalPath(aside)));
  std::optional<LibraryChange> change;
  try {
    change.emplace(plan);
  } catch (const std::exception& e) {
    result.failure = describe(e);
    return result;
  }
  // The deletes and the rewrites of group scripts reach the disk with one flush at the end.
  DurableBatch batch;
  try {
    beforeChange("delete", music);
    RenameExactly(music, gFso.GetFileName(aside));
  } catch (const std::exception& e) {
    result.failure = describe(e);
    change->finish();
    return result;
  }
  result.problems << planProblems;
  batch.add(music);
  result.deleted = true;
  DoEvents();
  auto remove = [&](const QString& path) {
    bool removed = true;
    try {
      batch.add(path);
      beforeChange("delete", path);
      gFso.DeleteFile(path, true);
    } catch (const std::exception& e) {
      result.problems << describe(e);
      removed = false;
    }
    DoEvents();
    return removed;
  };
  if (!info.isEmpty()) remove(info);
  // The group playlists whose every deleted entry went take the planned scripts; one where an
  // entry could not be deleted has its scripts worked out again from what is left.
  QSet<QString> failedFolders;
  for (const ShortcutRef& ref : shortcuts)
    if (!remove(ref.path)) failedFolders.insert(ref.folder);
  for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
    std::vector<ScriptChange> changes = it.value();
    if (failedFolders.contains(it.key())) {
      QStringList deleted, left;
      for (const ShortcutRef& ref : shortcuts)
        if (ref.folder == it.key() && !QFileInfo::exists(ref.path)) deleted << ref.fileName;
      try {
        left = gFso.Files(it.key());
      } catch (const std::exception& e) {
        result.problems << describe(e);
        continue;
      }
      changes = planEntryScripts(it.key(), left, deleted);
    }
    for (const ScriptChange& c : changes) {
      if (!c.after) {
        remove(c.path);
        continue;
      }
      try {
        beforeChange("write", c.path);
        SaveBytesAtomic(c.path, *c.after, QStringLiteral("DeleteTrackFiles"));
      } catch (const std::exception& e) {
        result.problems << describe(e);
      }
    }
  }
  // The music file goes last. One that will not go keeps the journal: the next load removes it.
  const bool asideGone = remove(aside);
  try {
    batch.commit();
    if (asideGone) change->finish();
  } catch (const std::exception& e) {
    // Everything was removed, but the disk did not confirm it: the journal stays, and the next
    // load completes what the disk lost.
    result.problems << QStringLiteral("Not Confirmed On The Disk: ") + describe(e);
  }
  return result;
}

}  // namespace tarvo
