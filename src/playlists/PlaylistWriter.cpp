#include "playlists/PlaylistWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <optional>

#include "app/globals.h"
#include "library/LibraryJournal.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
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

// One row as the save writes it: its entry number and files.
struct PlannedEntry {
  int row = 0;
  QString shortcutPath;
  QString scriptPath;  // group playlists
  bool transition = false;  // the row's transition values go to its track's information file
};

// Works out which rows are written into `folder` under which names, numbering from `next`, as the
// writing will do it; refused rows are reported in `result`. A row whose entry file is already
// there takes no number and is passed over.
std::vector<PlannedEntry> planRows(const QString& folder, const std::vector<PlaylistSaveRow>& rows,
                                   const PlaylistWriteOptions& options, int next,
                                   PlaylistWriteResult& result) {
  std::vector<PlannedEntry> planned;
  QSet<QString> taken;  // the names planned so far, upper-cased as lookups compare them
  const auto there = [&](const QString& path) {
    return taken.contains(path.toUpper()) || gFso.FileExists(path);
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
    PlannedEntry entry;
    entry.row = i;
    entry.shortcutPath = folder + u'/' + entryFileName(next, row.title);
    if (there(entry.shortcutPath)) continue;  // already there: the row takes no number
    if (options.group) {
      entry.scriptPath = folder + u'/' + groupScriptFileName(row.title, next);
      if (there(entry.scriptPath)) {
        result.problems << rowLabel(i, row.title) +
                               QStringLiteral(": the script file %1 belongs to another entry")
                                   .arg(groupScriptFileName(row.title, next));
        result.failed = true;
        continue;
      }
      taken.insert(entry.scriptPath.toUpper());
    } else if (options.applyTransitions && !transitionsDone.contains(row.title)) {
      transitionsDone.insert(row.title);
      entry.transition = true;
    }
    taken.insert(entry.shortcutPath.toUpper());
    planned.push_back(entry);
    ++next;
  }
  return planned;
}

// Writes the planned entries; the first write that fails raises, naming its file.
void writeRows(const std::vector<PlaylistSaveRow>& rows, const std::vector<PlannedEntry>& planned,
               const PlaylistWriteOptions& options, PlaylistWriteResult& result) {
  for (const PlannedEntry& entry : planned) {
    if (options.progress) options.progress(entry.row, int(rows.size()));
    const PlaylistSaveRow& row = rows[size_t(entry.row)];
    WshShortcut shortcut = gWsh.CreateShortcut(entry.shortcutPath);
    shortcut.TargetPath = row.target;
    // A write that fails names its file.
    auto writing = [](const QString& path, auto&& write) {
      try {
        write();
      } catch (const VbError& e) {
        throw VbError(e.number(), e.source(),
                      QFileInfo(path).fileName() + QStringLiteral(": ") + e.description());
      }
    };
    if (options.group) {
      shortcut.Arguments.clear();
      writing(entry.scriptPath, [&] { WriteLines(entry.scriptPath, {row.script}); });
    } else {
      shortcut.Arguments = kStandardEntryArguments;
      if (entry.transition) {
        const QString why = ApplySessionTransition(row.title, row.transition);
        if (!why.isEmpty()) {
          result.problems << rowLabel(entry.row, row.title) + QStringLiteral(": ") + why;
          result.failed = true;
        }
      }
    }
    writing(entry.shortcutPath, [&] { shortcut.Save(); });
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

PlaylistWriteResult writePlaylistEntries(const QString& folder,
                                         const std::vector<PlaylistSaveRow>& rows,
                                         const PlaylistWriteOptions& options) {
  PlaylistWriteResult result;
  if (rows.empty()) {
    // Nothing to write: neither an append nor a replace changes the playlist.
    result.problems << QStringLiteral("There is no entry to write: the playlist is kept as it was");
    result.failed = true;
    return result;
  }
  // A new playlist and a replace are written into a hidden sibling, which takes the playlist's
  // name only once all of it is written (app/PlaylistNames.h says how a replace cut short is
  // settled); an append adds its files beside the entries there. The siblings are named after the
  // folder as it is spelt on disk.
  const QString playlist = gFso.ResolvePath(folder);
  const bool existed = gFso.FolderExists(playlist);
  const bool append = existed && !options.replace;
  const QString fresh = replaceSiblingPath(playlist, kReplacingSuffix);
  const QString old = replaceSiblingPath(playlist, kReplacedSuffix);
  const QString target = append ? playlist : fresh;
  // A sibling left by a save that ended before it wrote its journal holds nothing to keep: every
  // listing settles a replace cut short before the manager offers a save.
  if (!append) {
    removeFolder(fresh);
    if (existed) removeFolder(old);
  }
  const std::vector<PlannedEntry> planned =
      planRows(target, rows, options, append ? nextEntryNumber(playlist) : 1, result);
  if (planned.empty() && !append) {
    // Every row was refused: an empty playlist would lose the old one, or list nothing new.
    result.problems << (existed ? QStringLiteral(
                                      "No entry could be written: the playlist is kept as it was")
                                : QStringLiteral("No entry could be written: nothing was saved"));
    result.failed = true;
    return result;
  }
  if (planned.empty()) return result;

  // The save's plan, to the journal on disk before the first step: the information files the
  // session's transitions rewrite (their bytes now, to put back) and the playlist's own files.
  // The change is made once the playlist holds the new entries under its name; a save cut short
  // before that is taken back whole by the next library load.
  JournalPlan plan;
  plan.kind = kPlaylistSaveChange;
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
    if (!append) plan.steps.push_back(JournalStep::scratch(JournalPath(fresh)));
    for (const PlannedEntry& entry : planned) {
      if (!entry.transition) continue;
      const QString info = sessionTransitionFile(rows[size_t(entry.row)].title);
      if (!info.isEmpty())
        plan.steps.push_back(JournalStep::save(JournalPath(info), fileBytes(info)));
    }
    if (append) {
      for (const PlannedEntry& entry : planned) {
        if (!entry.scriptPath.isEmpty())
          plan.steps.push_back(JournalStep::save(JournalPath(entry.scriptPath), std::nullopt));
        plan.steps.push_back(JournalStep::save(JournalPath(entry.shortcutPath), std::nullopt));
      }
      plan.commit = int(plan.steps.size()) - 1;
    } else {
      if (existed) plan.steps.push_back(JournalStep::rename(JournalPath(playlist), JournalPath(old)));
      plan.steps.push_back(JournalStep::rename(JournalPath(fresh), JournalPath(playlist)));
      plan.commit = int(plan.steps.size()) - 1;
      if (existed) plan.steps.push_back(JournalStep::remove(JournalPath(old)));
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
    change.emplace(plan);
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
      writeRows(rows, planned, options, result);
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

QString ApplySessionTransition(const QString& trackName, const QString& arguments) {
  const QStringList values = arguments.split(u',');
  if (values.size() < 3) return {};
  auto kind = numberOf(values[0]), speed = numberOf(values[1]), delta = numberOf(values[2]);
  if (!kind || !speed || !delta) return {};
  const QString path = sessionTransitionFile(trackName);
  if (path.isEmpty()) return {};
  const TrackInfoReadResult read = TrackInfoFile::read(path);
  if (!read.ok()) return read.message;
  if (*kind < 1) kind = 1;
  if (*speed > 0 && *speed < 5) speed = 5;
  if (*delta < 3) delta = 3;
  const TrackInfoFile& file = read.file;
  const QString mix =
      file.mixLine.split(u',').size() < 2
          ? QStringLiteral("1,1,") + trackInfoNumberText(*kind)
          : QStringLiteral("1,") + valueAt(file.mixLine, 1) + u',' + trackInfoNumberText(*kind);
  const QString positions = valueAt(file.positionsLine, 0) + u',' + trackInfoNumberText(*delta);
  const QString speeds = valueAt(file.speedsLine, 0) + u',' + trackInfoNumberText(*speed);
  try {
    TrackInfoFile::rewriteMixLines(path, mix, positions, speeds);
  } catch (const VbError& error) {
    return error.description();
  }
  return {};
}

}  // namespace tarvo
