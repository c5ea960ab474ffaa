#pragma once

// Audience requests: the three request lists beside the program (female names, male names,
// messages), the request text a queue row carries, the request row of the play queue and the
// request count shortcuts in the reserved playlist category "Most Requested".
//
// Request count shortcut: "<playlists folder>/Most Requested/<track text>.lnk", target the track's
// music file (set when it is made, never changed afterwards), arguments the number of requests as
// a decimal number. The requested-tracks panel of the playlist manager lists them.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/QueuedSave.h"

namespace tarvo {

class PlayQueue;
class TrackNameIndex;
struct RequestedTrack;

// ---- Request list files -------------------------------------------------------------------------

enum RequestListIndex : int { rlFemales = 0, rlMales = 1, rlMessages = 2 };

// "<program folder>/RequestFiles".
QString requestListFolder();
// "NamesFem.txt", "NamesMale.txt" or "Messages.txt" for list 0, 1, 2.
QString requestListFileName(int list);
// The entries of a list file, one per line (an empty line is an empty entry); a missing file
// gives no entries. Raises VbError when the file exists but cannot be read.
QStringList readRequestList(int list);
// Hands the rewrite of an existing list file (UTF-8, CR LF, atomically) with the entries to the
// writer of the queued saves (platform/fso/QueuedSave.h) and returns at once: readRequestList
// reads the entries meanwhile. False, writing nothing, when the file does not exist. `report`
// runs on the event loop once the save is over, with its error when the disk refused it (the file
// keeps its entries).
bool writeRequestList(int list, const QStringList& entries, BackgroundWriter::Report report);

// ---- The request text ---------------------------------------------------------------------------

// The line between two requests of one row: 26 dashes.
inline const QString kRequestSeparator = QString(26, u'-');

// "Request From: <from>" CR LF "To: <to>" CR LF "Message: <message>".
QString requestBlock(const QString& from, const QString& to, const QString& message);

// The request number of a comment "Request-<n>": the decimal number that begins at its 9th
// character (digits and an optional fraction, rounded half to even), 0 when there is none, capped
// at kMaxRequestNumber so that a damaged comment cannot overflow the next number.
inline constexpr int kMaxRequestNumber = 999999999;
int requestNumber(const QString& comment);

// The first line of the question before requested tracks replace a group playlist in the queue.
inline const QString kRequestGroupQuestion =
    QStringLiteral("You Can't Add Std Tracks To A Group Playlist !");

// ---- The request row ----------------------------------------------------------------------------

enum class RequestRowChange {
  Marked,    // a queued row of the track became "Request-1"
  Repeated,  // a request row of the track took one more request
  Added,     // a new request row was appended
};

struct RequestRowResult {
  RequestRowChange change = RequestRowChange::Added;
  int row = 0;  // the row of the request (1-based)
};

// Puts the request for the track into the queue: the first row (from the top) of the track id,
// whatever its comment or play state, becomes a request row ("Request-1", the block as its request
// text, yellow) or, when its comment begins with "Request", takes the next number and the block
// after a separator line; without such a row a new yellow request row is appended (the track text
// in proper case, the track table's date, chart position, BPM, path and main genre), which adds
// the track's whole seconds to the queue time. Raises VbError for an id outside the track table.
RequestRowResult putRequestInQueue(PlayQueue& queue, const RequestedTrack& track,
                                   const QString& block);

// ---- Request count shortcuts --------------------------------------------------------------------

// "<playlists root>/Most Requested", as the file system spells it when it exists; "" without a
// playlists root.
QString mostRequestedFolder(const QString& playlistsRoot);

// Why a track text cannot name a request count shortcut ("" when it can): a "/", a control
// character, an empty text or "." and "..".
QString requestShortcutNameProblem(const QString& trackText);

// Counts one request of the track: creates "Most Requested" when missing, then adds 1 to the
// count of the track's shortcut. An existing shortcut is found by its base name without regard to
// letter case and keeps its own file name and target (a damaged one, or one with no target, is
// given the track's music file); arguments that are no whole number count as 0. A new shortcut
// targets `musicFile` with the count 1. Returns the new count. Raises VbError when the folder or
// the shortcut cannot be written, and for a track text that requestShortcutNameProblem refuses.
long long countRequest(const QString& playlistsRoot, const QString& trackText,
                       const QString& musicFile);
// The same count as changes of the files, for the writer of the queued saves (QueueChanges): the
// folder made when missing, the shortcut rewritten from what it holds when the writer comes to
// it. Raises what countRequest raises before it writes.
QueuedChanges requestCountChanges(const QString& playlistsRoot, const QString& trackText,
                                  const QString& musicFile);

// One request count as the requested-tracks panel lists it.
struct RequestCountRow {
  QString trackName;  // the shortcut's base name
  QString requests;   // its arguments, as text
  QString path;       // the music file on this machine (the mapped target)
  int trackId = 0;    // the first track, letter case aside, named as the target's base name
  QString fileName;   // the shortcut's own file name, for the delete
};

// The request counts of the folder, in listing order. A file that is not a readable shortcut, or
// whose target names no track of the index, gives no row. `progress`, when given, is called after
// each row with the number of rows so far and the number of files of the folder.
std::vector<RequestCountRow> readRequestCounts(
    const QString& folder, const TrackNameIndex& names,
    const std::function<void(int rows, int files)>& progress = {});

}  // namespace tarvo
