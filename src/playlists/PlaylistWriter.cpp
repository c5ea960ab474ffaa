#include "playlists/PlaylistWriter.h"

#include <QFileInfo>
#include <QSet>

#include "app/globals.h"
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

// Writes the rows into `folder` (which exists), numbering from `next`.
void writeRows(const QString& folder, const std::vector<PlaylistSaveRow>& rows,
               const PlaylistWriteOptions& options, int next, PlaylistWriteResult& result) {
  QSet<QString> transitionsDone;
  for (int i = 0; i < int(rows.size()); ++i) {
    if (options.progress) options.progress(i, int(rows.size()));
    const PlaylistSaveRow& row = rows[size_t(i)];
    const QString problem = entryTitleProblem(row.title, next, options.group);
    if (!problem.isEmpty()) {
      result.problems << rowLabel(i, row.title) + QStringLiteral(": ") + problem;
      result.failed = true;
      continue;
    }
    const QString shortcutPath = folder + u'/' + entryFileName(next, row.title);
    const QString scriptPath = folder + u'/' + groupScriptFileName(row.title, next);
    if (gFso.FileExists(shortcutPath)) continue;  // already there: the row takes no number
    if (options.group && gFso.FileExists(scriptPath)) {
      result.problems << rowLabel(i, row.title) +
                             QStringLiteral(": the script file %1 belongs to another entry")
                                 .arg(groupScriptFileName(row.title, next));
      result.failed = true;
      continue;
    }
    WshShortcut shortcut = gWsh.CreateShortcut(shortcutPath);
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
      writing(scriptPath, [&] { WriteLines(scriptPath, {row.script}); });
    } else {
      shortcut.Arguments = kStandardEntryArguments;
      if (options.applyTransitions && !transitionsDone.contains(row.title)) {
        transitionsDone.insert(row.title);
        const QString why = ApplySessionTransition(row.title, row.transition);
        if (!why.isEmpty()) {
          result.problems << rowLabel(i, row.title) + QStringLiteral(": ") + why;
          result.failed = true;
        }
      }
    }
    writing(shortcutPath, [&] { shortcut.Save(); });
    ++result.written;
    ++next;
  }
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
  if (!options.replace) {
    try {
      // One flush of the disk for all the entries, not one per entry.
      DurableBatch batch;
      writeRows(folder, rows, options, nextEntryNumber(folder), result);
      batch.commit();
    } catch (const VbError& error) {
      result.problems << error.description();
      result.failed = true;
    }
    return result;
  }
  // Replace: the new entries go into a hidden sibling, which takes the old folder's place only
  // once all of it is written (app/PlaylistNames.h says how a replace cut short is settled).
  // The siblings are named after the folder as it is spelt on disk.
  const QString playlist = gFso.ResolvePath(folder);
  const QString fresh = replaceSiblingPath(playlist, kReplacingSuffix);
  const QString old = replaceSiblingPath(playlist, kReplacedSuffix);
  try {
    removeFolder(fresh);
    gFso.CreateFolder(fresh);
    DurableBatch batch;
    writeRows(fresh, rows, options, 1, result);
    // Every new entry is on the disk, with one flush for them all, before the new playlist
    // takes the old one's place.
    batch.commit();
    if (result.written == 0) {
      // Every row was refused: an empty playlist in the old one's place would lose it.
      removeFolder(fresh);
      result.problems << QStringLiteral(
          "No entry could be written: the playlist is kept as it was");
      result.failed = true;
      return result;
    }
    if (ExchangePaths(fresh, playlist)) {
      // The name holds the new playlist; the sibling the old one, which goes.
      removeFolder(fresh);
      return result;
    }
    // No swap on this file system: the old playlist steps aside for a moment.
    removeFolder(old);
    gFso.MoveFolder(playlist, old);
    try {
      gFso.MoveFolder(fresh, playlist);
    } catch (const VbError&) {
      gFso.MoveFolder(old, playlist);  // put the old playlist back
      throw;
    }
    removeFolder(old);
  } catch (const VbError& error) {
    removeFolder(fresh);
    // Named as the DJ knows it: the playlist's own folder, not the hidden one it was written in.
    result.problems << QString(error.description()).replace(fresh, playlist) +
                           QStringLiteral("\r\nThe playlist is kept as it was.");
    result.failed = true;
    result.written = 0;
  }
  return result;
}

QString ApplySessionTransition(const QString& trackName, const QString& arguments) {
  const QStringList values = arguments.split(u',');
  if (values.size() < 3) return {};
  auto kind = numberOf(values[0]), speed = numberOf(values[1]), delta = numberOf(values[2]);
  if (!kind || !speed || !delta) return {};
  const QString path = findTrackInfoFile(gPaths[4], trackName);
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
