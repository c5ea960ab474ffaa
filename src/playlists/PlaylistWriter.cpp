#include "playlists/PlaylistWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <optional>

#include "app/globals.h"
#include "library/LibraryJournal.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

// The longest file name the file systems we write to take, in UTF-8 bytes.
constexpr qsizetype kMaxFileNameBytes = 255;

QString rowLabel(int row, const QString& title) {
  return QStringLiteral("Row %1 ( %2 )").arg(row + 1).arg(title);
}

std::optional<double> numberOf(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

QString valueAt(const QString& line, int index) {
  const QStringList values = line.split(u',');
  return index < values.size() ? values[index].trimmed() : QString();
}

// Works out which rows are written into the playlist under which names, numbering from `next`;
// refused rows are reported in `result`. In an append, a row whose entry file is already there
// takes no number and is passed over (a new playlist and a replace start from an empty folder).
std::vector<PlaylistSavePlan::Entry> planRows(const QString& playlist, bool append,
                                              const std::vector<PlaylistSaveRow>& rows,
                                              const PlaylistWriteOptions& options, int next,
                                              PlaylistWriteResult& result) {
  std::vector<PlaylistSavePlan::Entry> planned;
  QSet<QString> taken;  // the names planned so far, upper-cased as lookups compare them
  const auto there = [&](const QString& name) {
    return taken.contains(name.toUpper()) || (append && gFso.FileExists(playlist + u'/' + name));
  };
  QSet<QString> transitionsDone;
  for (int i = 0; i < int(rows.size()); ++i) {
    const PlaylistSaveRow& row = rows[size_t(i)];
    const QString problem = entryTitleProblem(row.title, next, options.group);
    if (!problem.isEmpty()) {
      result.problems << rowLabel(i, row.title) + QStringLiteral(": ") + problem;
      result.failed = true;
      continue;
    }
    PlaylistSavePlan::Entry entry;
    entry.row = i;
    entry.title = row.title;
    entry.shortcutName = entryFileName(next, row.title);
    if (there(entry.shortcutName)) continue;  // already there: the row takes no number
    if (options.group) {
      entry.scriptName = groupScriptFileName(row.title, next);
      if (there(entry.scriptName)) {
        result.problems << rowLabel(i, row.title) +
                               QStringLiteral(": the script file %1 belongs to another entry")
                                   .arg(entry.scriptName);
        result.failed = true;
        continue;
      }
      taken.insert(entry.scriptName.toUpper());
    } else if (options.applyTransitions && !transitionsDone.contains(row.title)) {
      transitionsDone.insert(row.title);
      entry.transitionFile = sessionTransitionFile(row.title);
      entry.transition = row.transition;
    }
    taken.insert(entry.shortcutName.toUpper());
    planned.push_back(entry);
    ++next;
  }
  return planned;
}

// The bytes of a file on the disk (nullopt: none there).
std::optional<QByteArray> diskFile(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw VbError(vbErrPathFileAccess, QStringLiteral("PlaylistWriter"),
                  QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") +
                      file.errorString() + u')');
  return file.readAll();
}

// Writes the planned entries into `target`; the first write that fails raises, naming its file.
void writeRows(const PlaylistSavePlan& plan, const QString& target,
               const std::function<void(int row, int rows)>& progress,
               PlaylistWriteResult& result) {
  for (const PlaylistSavePlan::Entry& entry : plan.entries) {
    if (progress) progress(entry.row, plan.rows);
    // A write that fails names its file.
    auto writing = [](const QString& name, auto&& write) {
      try {
        write();
      } catch (const VbError& e) {
        throw VbError(e.number(), e.source(), name + QStringLiteral(": ") + e.description());
      }
    };
    if (!entry.scriptName.isEmpty()) {
      writing(entry.scriptName, [&] {
        SaveBytesAtomic(target + u'/' + entry.scriptName, entry.script,
                        QStringLiteral("TextFile:WriteLines"));
      });
    }
    if (!entry.transitionFile.isEmpty()) {
      // The session's transition goes into the track's file; a file that cannot take it is said
      // and the entry is written all the same.
      try {
        const std::optional<QByteArray> before = diskFile(entry.transitionFile);
        const std::optional<QByteArray> after =
            SessionTransitionEdit(entry.transitionFile, entry.transition)(before);
        if (after && after != before)
          SaveBytesAtomic(entry.transitionFile, *after, QStringLiteral("TrackInfoFile:write"));
      } catch (const VbError& error) {
        result.problems << rowLabel(entry.row, entry.title) + QStringLiteral(": ") +
                               error.description();
        result.failed = true;
      }
    }
    writing(entry.shortcutName, [&] {
      if (!entry.shortcutError.isEmpty())
        throw VbError(entry.shortcutErrorNumber, QStringLiteral("ShellLink"), entry.shortcutError);
      SaveBytesAtomic(target + u'/' + entry.shortcutName, entry.shortcut,
                      QStringLiteral("ShellLink:WriteShellLink"));
    });
    ++result.written;
  }
}

// The bytes of a file, for the journal to put it back; VbError when it cannot be read.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw VbError(vbErrPathFileAccess, QStringLiteral("PlaylistWriter"),
                  QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") +
                      file.errorString() + u')');
  return file.readAll();
}

void removeFolder(const QString& path) {
  if (!gFso.FolderExists(path)) return;
  try {
    gFso.DeleteFolder(path, true);
  } catch (const VbError&) {
  }
}

}  // namespace

QString savedPlaylistName(const QString& typed, bool group) {
  // Trimmed before the mark is appended, so that no blank stands before it.
  QString name = ProperCase(typed).trimmed();
  return group ? withGroupMark(name) : name;
}

QString entryTitleProblem(const QString& title, int number, bool group) {
  if (title.trimmed().isEmpty() || title == u'.' || title == QStringLiteral("..")) {
    return QStringLiteral("a title is needed to name the entry");
  }
  for (const QChar c : title) {
    if (c == u'/') return QStringLiteral("Character ( / ) Not Allowed in Names !");
    if (c.unicode() < 32 || c.unicode() == 127) {
      return QStringLiteral("the title holds a control character");
    }
  }
  qsizetype bytes = entryFileName(number, title).toUtf8().size();
  if (group) bytes = std::max(bytes, groupScriptFileName(title, number).toUtf8().size());
  if (bytes > kMaxFileNameBytes) {
    return QStringLiteral("the title is too long for a file name (at most %1 bytes)")
        .arg(kMaxFileNameBytes - 10);
  }
  return {};
}

QString playlistSizeProblem(int existing, int additions, bool folderExisted) {
  const int over = existing + additions - kMaxPlaylistEntries;
  if (over <= 0) return {};
  if (folderExisted) {
    return QStringLiteral("Playlists Cannot Contain More than 50 Tracks !") +
           QStringLiteral("\r\nTracks Already In The Playlist= ") + QString::number(existing) +
           QStringLiteral("\r\n Requested Additions= ") + QString::number(additions) +
           QStringLiteral("\r\n\r\nPlease Reduce By ") + QString::number(over);
  }
  return QStringLiteral("Playlists Cannot Contain More Than 50 Tracks, Please Reduce By ") +
         QString::number(over) + QStringLiteral(" ! ");
}

PlaylistSavePlan planPlaylistSave(const QString& folder, const std::vector<PlaylistSaveRow>& rows,
                                  const PlaylistWriteOptions& options) {
  PlaylistSavePlan plan;
  plan.rows = int(rows.size());
  if (rows.empty()) {
    // Nothing to write: neither an append nor a replace changes the playlist.
    plan.refused.problems << QStringLiteral(
        "There is no entry to write: the playlist is kept as it was");
    plan.refused.failed = true;
    plan.writesNothing = true;
    return plan;
  }
  // The siblings of a new playlist and of a replace are named after the folder as it is spelt.
  plan.playlist = gFso.ResolvePath(folder);
  plan.existed = gFso.FolderExists(plan.playlist);
  plan.append = plan.existed && !options.replace;
  plan.entries = planRows(plan.playlist, plan.append, rows, options,
                          plan.append ? nextEntryNumber(plan.playlist) : 1, plan.refused);
  if (plan.entries.empty() && !plan.append) {
    // Every row was refused: an empty playlist would lose the old one, or list nothing new.
    plan.refused.problems << (plan.existed
                                  ? QStringLiteral(
                                        "No entry could be written: the playlist is kept as it was")
                                  : QStringLiteral("No entry could be written: nothing was saved"));
    plan.refused.failed = true;
    plan.writesNothing = true;
    return plan;
  }
  for (PlaylistSavePlan::Entry& entry : plan.entries) {
    const PlaylistSaveRow& row = rows[size_t(entry.row)];
    if (options.group) entry.script = EncodeLines({row.script});
    ShellLinkInfo info;
    info.targetPath = row.target;
    info.arguments = options.group ? QString() : kStandardEntryArguments;
    try {
      entry.shortcut = BuildShellLink(info);
    } catch (const VbError& e) {
      entry.shortcutError = e.description();
      entry.shortcutErrorNumber = e.number();
    }
  }
  return plan;
}

QueuedChanges playlistSaveChanges(const PlaylistSavePlan& plan) {
  QueuedChanges changes;
  if (plan.writesNothing || plan.entries.empty()) return changes;
  if (!plan.append) {
    // A replace puts a folder of the new entries alone in the playlist's place.
    if (plan.existed) changes.remove(plan.playlist);
    changes.makeFolder(plan.playlist);
  }
  for (const PlaylistSavePlan::Entry& entry : plan.entries) {
    if (!entry.scriptName.isEmpty())
      changes.write(plan.playlist + u'/' + entry.scriptName, entry.script);
    if (!entry.transitionFile.isEmpty())
      changes.edit(entry.transitionFile,
                   SessionTransitionEdit(entry.transitionFile, entry.transition));
    if (entry.shortcutError.isEmpty())
      changes.write(plan.playlist + u'/' + entry.shortcutName, entry.shortcut);
  }
  return changes;
}

PlaylistWriteResult writePlaylistEntries(const QString& folder,
                                         const std::vector<PlaylistSaveRow>& rows,
                                         const PlaylistWriteOptions& options) {
  return writePlaylistSave(planPlaylistSave(folder, rows, options), options.progress);
}

PlaylistWriteResult writePlaylistSave(const PlaylistSavePlan& plan,
                                      const std::function<void(int row, int rows)>& progress) {
  PlaylistWriteResult result = plan.refused;
  if (plan.writesNothing || plan.entries.empty()) return result;
  // A new playlist and a replace are written into a hidden sibling, which takes the playlist's
  // name only once all of it is written (app/PlaylistNames.h says how a replace cut short is
  // settled); an append adds its files beside the entries there.
  const QString& playlist = plan.playlist;
  const bool existed = plan.existed;
  const bool append = plan.append;
  const QString fresh = replaceSiblingPath(playlist, kReplacingSuffix);
  const QString old = replaceSiblingPath(playlist, kReplacedSuffix);
  const QString target = append ? playlist : fresh;
  // A sibling left by a save that ended before it wrote its journal holds nothing to keep: every
  // listing settles a replace cut short before the manager offers a save.
  if (!append) {
    removeFolder(fresh);
    if (existed) removeFolder(old);
  }

  // The save's plan, to the journal on disk before the first step: the information files the
  // session's transitions rewrite (their bytes now, to put back) and the playlist's own files.
  // The change is made once the playlist holds the new entries under its name; a save cut short
  // before that is taken back whole by the next library load.
  JournalPlan journal;
  journal.kind = kPlaylistSaveChange;
  // A failure that leaves the playlist as it was, said as the DJ knows the playlist: its own
  // folder, not the hidden one it is written in.
  const auto refused = [&](const VbError& error) {
    result.problems << QString(error.description()).replace(fresh, playlist) +
                           (existed ? QStringLiteral("\r\nThe playlist is kept as it was.")
                                    : QString());
    result.failed = true;
    result.written = 0;
  };
  try {
    if (!append) journal.steps.push_back(JournalStep::scratch(JournalPath(fresh)));
    for (const PlaylistSavePlan::Entry& entry : plan.entries) {
      if (!entry.transitionFile.isEmpty())
        journal.steps.push_back(
            JournalStep::save(JournalPath(entry.transitionFile), fileBytes(entry.transitionFile)));
    }
    if (append) {
      for (const PlaylistSavePlan::Entry& entry : plan.entries) {
        if (!entry.scriptName.isEmpty())
          journal.steps.push_back(
              JournalStep::save(JournalPath(playlist + u'/' + entry.scriptName), std::nullopt));
        journal.steps.push_back(
            JournalStep::save(JournalPath(playlist + u'/' + entry.shortcutName), std::nullopt));
      }
      journal.commit = int(journal.steps.size()) - 1;
    } else {
      if (existed)
        journal.steps.push_back(JournalStep::rename(JournalPath(playlist), JournalPath(old)));
      journal.steps.push_back(JournalStep::rename(JournalPath(fresh), JournalPath(playlist)));
      journal.commit = int(journal.steps.size()) - 1;
      if (existed) journal.steps.push_back(JournalStep::remove(JournalPath(old)));
    }
  } catch (const VbError& error) {
    refused(error);
    return result;
  }
  // The hidden folder is there before the journal: a settling that finds the journal reads the
  // change as not made as long as that folder holds the new entries.
  std::optional<LibraryChange> change;
  try {
    if (!append) gFso.CreateFolder(fresh);
    change.emplace(journal);
  } catch (const VbError& error) {
    if (!append) removeFolder(fresh);
    refused(error);
    return result;
  }
  // Opened once the entries are flushed: a batch open around theirs would take their flush in.
  std::optional<DurableBatch> batch;
  bool oldLeft = false;
  try {
    {
      // Every new entry is on the disk, with one flush for them all, before the playlist's name
      // takes them.
      DurableBatch entries;
      writeRows(plan, target, progress, result);
      entries.commit();
    }
    // The playlist's name takes the new entries, and that reaches the disk before the journal
    // goes.
    batch.emplace();
    batch->add(gFso.GetParentFolderName(playlist));
    if (!append) {
      if (existed) {
        RenameExactly(playlist, gFso.GetFileName(old));
        try {
          RenameExactly(fresh, gFso.GetFileName(playlist));
        } catch (const VbError&) {
          RenameExactly(old, gFso.GetFileName(playlist));  // put the old playlist back
          throw;
        }
        // The change is made; an old playlist the disk does not let go of now is removed by the
        // next library load, which finds the journal still there.
        try {
          removeFolder(old);
        } catch (const VbError&) {
          oldLeft = true;
        }
      } else {
        RenameExactly(fresh, gFso.GetFileName(playlist));
      }
    }
  } catch (const VbError& error) {
    // Whatever was written goes, and the information files get their bytes back: the playlist
    // and the tracks are as they were. What cannot be put back now is put back by the next load.
    refused(error);
    const QStringList left = change->takeBack();
    if (left.isEmpty()) change->finish();
    result.problems << left;
    return result;
  }
  try {
    batch->commit();
  } catch (const VbError& error) {
    // The change is made: the playlist holds the new entries under its name, each of them on the
    // disk; only the disk's word that the name is written too did not come.
    result.problems << QString(error.description()).replace(fresh, playlist) +
                           QStringLiteral("\r\nThe playlist holds the new entries, but the disk "
                                          "did not confirm that all of it is written.");
    result.failed = true;
  }
  if (!oldLeft) change->finish();
  return result;
}

QString sessionTransitionFile(const QString& trackName) {
  return findTrackInfoFile(gPaths[4], trackName);
}

QueuedChanges::Edit SessionTransitionEdit(const QString& path, const QString& arguments) {
  const QStringList values = arguments.split(u',');
  std::optional<double> kind, speed, delta;
  if (values.size() >= 3) {
    kind = numberOf(values[0]);
    speed = numberOf(values[1]);
    delta = numberOf(values[2]);
  }
  if (!kind || !speed || !delta)
    return [](const std::optional<QByteArray>&) { return std::nullopt; };
  if (*kind < 1) kind = 1;
  if (*speed > 0 && *speed < 5) speed = 5;
  if (*delta < 3) delta = 3;
  // Made again on its own result it gives that result: the out values it keeps are its own.
  return [path, kind = *kind, speed = *speed,
          delta = *delta](const std::optional<QByteArray>& bytes) -> std::optional<QByteArray> {
    if (!bytes) return std::nullopt;
    if (bytes->size() > kMaxTrackInfoBytes)
      throw VbError(vbErrPathFileAccess, QStringLiteral("PlaylistWriter"),
                    QStringLiteral("Path/File access error: ") + path +
                        QStringLiteral(" is larger than a track information file can be (%1 "
                                       "bytes)")
                            .arg(kMaxTrackInfoBytes));
    QStringList lines = DecodeLines(*bytes);
    QString why;
    const std::optional<TrackInfoFile> file = TrackInfoFile::fromLines(lines, &why);
    if (!file)
      throw VbError(vbErrPathFileAccess, QStringLiteral("PlaylistWriter"),
                    QStringLiteral("Damaged track information file: %1 %2").arg(path, why));
    lines[6] =
        file->mixLine.split(u',').size() < 2
            ? QStringLiteral("1,1,") + trackInfoNumberText(kind)
            : QStringLiteral("1,") + valueAt(file->mixLine, 1) + u',' + trackInfoNumberText(kind);
    lines[7] = valueAt(file->positionsLine, 0) + u',' + trackInfoNumberText(delta);
    lines[8] = valueAt(file->speedsLine, 0) + u',' + trackInfoNumberText(speed);
    return EncodeLines(lines);
  };
}

QString ApplySessionTransition(const QString& trackName, const QString& arguments) {
  const QString path = sessionTransitionFile(trackName);
  if (path.isEmpty()) return {};
  try {
    const QByteArray before = ReadFileBytes(path);
    const std::optional<QByteArray> after = SessionTransitionEdit(path, arguments)(before);
    if (after && *after != before)
      SaveBytesAtomic(path, *after, QStringLiteral("TrackInfoFile:write"));
  } catch (const VbError& error) {
    return error.description();
  }
  return {};
}

}  // namespace tarvo
