/*
 * Fills the play queue from a playlist folder after asking what to do with the rows already there.
 * loadPlaylist settles the questions, empties the script list, then passes the numbered entries
 * one by one to loadEntry, which goes from shortcut to target to track id and appends a row, a
 * script line or both. The EntryOutcome it returns decides whether the loop counts a row, goes on
 * or ends. There is no rollback: what was appended before a Stop stays in the queue.
 */
#include "playlists/PlaylistLoader.h"

#include "app/GroupScript.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

// The questions before a load; false when the DJ cancels.
bool confirmClear(PlayQueue& queue, const QString& name, bool group) {
  if (queue.count() == 0) return true;
  if (group) {
    if (MsgBox(
            name + QStringLiteral(" Is A Group Playlist\r\nThe Play Queue will be Cleared First !"),
            vbOKCancel | vbInformation) == vbCancel) {
      return false;
    }
    queue.clearForNewList();
    return true;
  }
  if (!queue.holdsGroupPlaylist()) {
    const int answer =
        MsgBox(QStringLiteral("Clear The Play Queue First ?"), vbYesNoCancel | vbInformation);
    if (answer == vbCancel) return false;
    // On No the rows stay in place and the new entries are appended after them.
    if (answer == vbYes) queue.clearForNewList();
    return true;
  }
  return queue.confirmReplaceGroupPlaylist();
}

// ScriptOnly marks a group entry whose track already has a row: its script line was added but no
// second row, so rowsAdded does not grow.
enum class EntryOutcome { Skipped, Added, ScriptOnly, Stop };

struct EntryLoad {
  PlayQueue& queue;
  const QString& folder;
  bool group;
  const TrackNameIndex& tracks;
};

EntryOutcome loadEntry(EntryLoad& load, const PlaylistEntryFile& file) {
  const QString path = load.folder + u'/' + file.fileName;
  if (!path.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) return EntryOutcome::Skipped;
  const auto link = ReadShellLink(path);
  if (!link) return EntryOutcome::Skipped;
  const QString target = MapEntryTarget(*link);
  if (target.isEmpty()) {
    const int answer =
        MsgBox(link->targetPath +
                   QStringLiteral(" File Or Track Not Found\r\nDo You Want To Cancel Playlist "
                                  "Load ? (Press No To Just Skip this Track)"),
               vbYesNo | vbInformation);
    return answer == vbYes ? EntryOutcome::Stop : EntryOutcome::Skipped;
  }
  const int id = load.tracks.find(targetBaseName(target));
  if (id == 0) return EntryOutcome::Skipped;

  if (load.group) {
    // Looked up before a row is appended, and decides below whether this entry adds one. The
    // script checks still run for a repeated track, so a missing script stops the load there too.
    const bool already = load.queue.model().findTrack(id) != 0;
    const QString scriptName = groupScriptFileName(file.title, file.number);
    const QString scriptPath = load.folder + u'/' + scriptName;
    if (!gFso.FileExists(scriptPath)) {
      MsgBox(kGroupLoadError + QStringLiteral("\r\n") + scriptName + QStringLiteral(" is missing"));
      return EntryOutcome::Stop;
    }
    QString line;
    try {
      const QStringList lines = ReadLines(scriptPath);
      line = lines.isEmpty() ? QString() : lines.front();
    } catch (const VbError& error) {
      MsgBox(kGroupLoadError + QStringLiteral("\r\n") + scriptName + QStringLiteral(": ") +
             error.description());
      return EntryOutcome::Stop;
    }
    GroupScriptParse parse = parseGroupScript(line);
    if (!parse.ok()) {
      MsgBox(kGroupLoadError + QStringLiteral("\r\n") + scriptName + QStringLiteral(": ") +
             parse.error);
      return EntryOutcome::Stop;
    }
    // Ids go stale when the library is reloaded: the script follows the entry's track.
    for (GroupScriptElement& element : parse.elements) element.trackId = id;
    load.queue.appendGroupScript(formatGroupScript(parse.elements));
    if (already) return EntryOutcome::ScriptOnly;
  }

  QueueEntry entry = QueueEntry::forTrack(id, ProperCase(file.title),
                                          load.group ? QStringLiteral("Grp") : link->arguments);
  entry.path = target;
  if (!load.queue.appendRow(entry)) return EntryOutcome::Skipped;
  return EntryOutcome::Added;
}

}  // namespace

PlaylistLoadResult loadPlaylist(PlayQueue& queue, const QString& folder, const QString& name,
                                const PlaylistLoadOptions& options) {
  PlaylistLoadResult result;
  // Tested before any question, so a folder without entry files never clears the queue. Files
  // without a number pass this test too: a folder holding nothing but those gives Complete with 0
  // rows.
  if (playlistEntryList(folder).isEmpty()) return result;
  const bool group = isGroupPlaylistName(name);
  if (!confirmClear(queue, name, group)) {
    result.outcome = PlaylistLoadOutcome::Refused;
    return result;
  }
  // Comes after the questions, so a refusal returns before it, and before the loop, which appends
  // to this list.
  queue.setGroupScripts({});
  const TrackNameIndex tracks;
  EntryLoad load{queue, folder, group, tracks};
  // The entries are listed once before the loop starts, so files that appear while yield runs are
  // not picked up.
  for (const PlaylistEntryFile& file : orderedPlaylistEntries(folder)) {
    if (options.yield) options.yield();
    const EntryOutcome outcome = loadEntry(load, file);
    if (outcome == EntryOutcome::Stop) {
      result.outcome = PlaylistLoadOutcome::Stopped;
      return result;
    }
    if (outcome == EntryOutcome::Added) ++result.rowsAdded;
  }
  // Set after the loop, so a Stop returns before the queue takes this playlist's name.
  queue.setListName(name);
  queue.setListFolder(folder);
  queue.setGroupFlag(group);
  result.outcome = PlaylistLoadOutcome::Complete;
  return result;
}

}  // namespace tarvo
