#include "library/TrackFileChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "library/TrackInfoFile.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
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

QString baseOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

void beforeChange(const char* step, const QString& path) {
  if (gBeforeFileChange) gBeforeFileChange(QString::fromLatin1(step), path);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw VbError(vbErrPathFileAccess, QStringLiteral("FileJournal"),
                  QStringLiteral("Path/File access error: ") + path);
  return f.readAll();
}

// True when `name` can be given to an entry of `folder` that is not `self`: no entry of that name,
// in any case spelling, exists there apart from `self`.
bool nameFree(const QString& folder, const QString& name, const QString& self) {
  const QString target = gFso.ResolvePath(gFso.BuildPath(folder, name));
  QFileInfo info(target);
  if (!info.exists() && !info.isSymLink()) return true;
  return !self.isEmpty() && QFileInfo(self) == info;
}

}  // namespace

std::vector<ShortcutRef> FindReferringShortcuts(const QString& playlistsRoot,
                                                const QString& musicPath,
                                                const ScanProgress& progress) {
  std::vector<ShortcutRef> found;
  if (playlistsRoot.isEmpty()) return found;
  const QString target = QDir::cleanPath(musicPath);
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
      const WshShortcut link = gWsh.CreateShortcut(path);
      if (QDir::cleanPath(link.TargetPath).compare(target, Qt::CaseInsensitive) != 0) continue;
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
        playlists = gFso.SubFolders(folder);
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

void FileJournal::rename(const QString& path, const QString& newName) {
  const QString from = gFso.ResolvePath(path);
  beforeChange("rename", from);
  gFso.Rename(from, newName);
  steps_.push_back(
      {Step::Rename, from, gFso.BuildPath(gFso.GetParentFolderName(from), newName), {}});
}

void FileJournal::retarget(const QString& lnkPath, const QString& newTarget) {
  const QString path = gFso.ResolvePath(lnkPath);
  const QByteArray before = readAll(path);
  beforeChange("write", path);
  WshShortcut link = gWsh.CreateShortcut(path);
  link.TargetPath = newTarget;
  link.Save();
  steps_.push_back({Step::Rewrite, path, QString(), before});
}

QStringList FileJournal::undo() {
  QStringList left;
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    try {
      if (it->kind == Step::Rename) {
        gFso.Rename(it->to, gFso.GetFileName(it->from));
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
  if (!nameFree(folder, newFileName, music)) return refuse(taken.arg(newFileName));

  const QString oldBase = baseOf(gFso.GetFileName(music));
  const QString newBase = baseOf(newFileName);
  if (!infoFolder.isEmpty()) plan.infoPath = findTrackInfoFile(infoFolder, oldBase);
  if (!plan.infoPath.isEmpty()) {
    plan.newInfoName = newBase + u'.' + QLatin1String(kTrackInfoExtension);
    problem = FileNameProblem(plan.newInfoName);
    if (!problem.isEmpty()) return refuse(problem);
    if (!nameFree(gFso.GetParentFolderName(plan.infoPath), plan.newInfoName, plan.infoPath))
      return refuse(taken.arg(plan.newInfoName));
  }

  QSet<QString> claimed;  // new names per folder, upper-cased, so two never collide
  auto claim = [&](const QString& dir, const QString& name, const QString& self) {
    const QString key = dir.toUpper() + u'/' + name.toUpper();
    if (claimed.contains(key) || !nameFree(dir, name, self)) return false;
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
    if (ref.inCategory || prefix.isEmpty()) continue;
    const QString number = prefix.left(prefix.size() - 1);
    const QString title = baseOf(ref.fileName.mid(prefix.size()));
    const QString script =
        gFso.ResolvePath(gFso.BuildPath(ref.folder, title + number + QStringLiteral(".txt")));
    if (!gFso.FileExists(script)) continue;
    const QString newScript = newBase + number + QStringLiteral(".txt");
    problem = FileNameProblem(newScript);
    if (!problem.isEmpty()) return refuse(problem);
    if (!claim(ref.folder, newScript, script)) return refuse(taken.arg(newScript));
    plan.scripts.push_back({script, newScript});
  }
  result.plan = std::move(plan);
  return result;
}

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
  try {
    journal.rename(plan.musicPath, plan.newMusicName);
    stepDone();
    if (!plan.infoPath.isEmpty()) {
      journal.rename(plan.infoPath, plan.newInfoName);
      stepDone();
    }
    for (const TrackRenamePlan::Shortcut& s : plan.shortcuts) {
      journal.retarget(s.ref.path, plan.newMusicPath);
      stepDone();
      journal.rename(s.ref.path, s.newName);
      stepDone();
    }
    for (const TrackRenamePlan::Script& s : plan.scripts) {
      journal.rename(s.path, s.newName);
      stepDone();
    }
  } catch (const std::exception& e) {
    result.failure = describe(e);
    result.leftBehind = journal.undo();
    return result;
  }
  result.done = true;
  return result;
}

// ---- Delete ----

TrackDeleteResult DeleteTrackFiles(const QString& musicPath, const QString& infoFolder,
                                   const std::vector<ShortcutRef>& shortcuts) {
  TrackDeleteResult result;
  const QString music = gFso.ResolvePath(musicPath);
  try {
    beforeChange("delete", music);
    gFso.DeleteFile(music, true);
  } catch (const std::exception& e) {
    result.failure = describe(e);
    return result;
  }
  result.deleted = true;
  DoEvents();
  auto remove = [&](const QString& path) {
    try {
      beforeChange("delete", path);
      gFso.DeleteFile(path, true);
    } catch (const std::exception& e) {
      result.problems << describe(e);
    }
    DoEvents();
  };
  if (!infoFolder.isEmpty()) {
    const QString info = findTrackInfoFile(infoFolder, baseOf(gFso.GetFileName(music)));
    if (!info.isEmpty()) remove(info);
  }
  for (const ShortcutRef& ref : shortcuts) remove(ref.path);
  return result;
}

}  // namespace tarvo
