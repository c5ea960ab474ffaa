/*
 * Keeps audience requests in text lists, in rows of the play queue and in one shortcut per
 * requested track. The running number lives in text both times, in a row's comment or a shortcut's
 * arguments, so each further request parses the old text, caps the number and writes it back one
 * higher. A shortcut's count is worked out inside an edit function that is given the file's
 * current bytes; countRequest makes that edit at once, while other callers can queue it.
 * readRequestCounts goes the other way, from shortcuts back to tracks of the table.
 */
#include "playlists/Requests.h"

#include <QDir>
#include <cmath>
#include <limits>

#include "app/WshShell.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/RequestSource.h"
#include "library/TrackTable.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

const QString kCrLfText = QStringLiteral("\r\n");
const QString kLinkExtension = QStringLiteral(".lnk");

// The whole number a shortcut's arguments hold: a decimal number (an optional sign, digits and an
// optional fraction, rounded half to even); anything else counts as 0. Held within 0 and the
// largest count that can still grow by one.
long long storedCount(const QString& arguments) {
  // Whole numbers are parsed as integers first, because a double is exact only up to 2^53 and a
  // larger count would change on the way through it.
  const QString text = arguments.trimmed();
  bool ok = false;
  const long long whole = text.toLongLong(&ok);
  // The upper bound stays one below the type's maximum so that the caller's + 1 cannot overflow. A
  // negative count such as "-4" becomes 0.
  if (ok) return std::clamp(whole, 0LL, std::numeric_limits<long long>::max() - 1);
  for (QChar c : text) {
    if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+')) return 0;  // no "1e9", no "&H"
  }
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 0;
  // nearbyint rounds halves to even in the default rounding mode: "2.5" gives 2 and "3.5" gives 4.
  return std::clamp(SaturatingCast<long long>(std::nearbyint(value)), 0LL,
                    std::numeric_limits<long long>::max() - 1);
}

}  // namespace

// ---- Request list files -------------------------------------------------------------------------

QString requestListFolder() { return gFso.BuildPath(App::Path(), QStringLiteral("RequestFiles")); }

QString requestListFileName(int list) {
  switch (list) {
    case rlFemales:
      return QStringLiteral("NamesFem.txt");
    case rlMales:
      return QStringLiteral("NamesMale.txt");
    default:
      return QStringLiteral("Messages.txt");
  }
}

QStringList readRequestList(int list) {
  const QString path = gFso.BuildPath(requestListFolder(), requestListFileName(list));
  if (!gFso.FileExists(path)) return {};
  return ReadLines(path);
}

bool writeRequestList(int list, const QStringList& entries, BackgroundWriter::Report report) {
  const QString path = gFso.BuildPath(requestListFolder(), requestListFileName(list));
  // A missing file is not created. On this path `report` is dropped without being called, so the
  // caller has to act on the false itself.
  if (!gFso.FileExists(path)) return false;
  QueueSave(gFso.ResolvePath(path), EncodeLines(entries), QStringLiteral("writeRequestList"),
            std::move(report));
  return true;
}

// ---- The request text ---------------------------------------------------------------------------

QString requestBlock(const QString& from, const QString& to, const QString& message) {
  return QStringLiteral("Request From: ") + from + kCrLfText + QStringLiteral("To: ") + to +
         kCrLfText + QStringLiteral("Message: ") + message;
}

// Skips blanks, then reads digits and an optional fraction by hand and stops at the first other
// character, so text after the number does no harm: "Request-12 x" gives 12. "Request-2.5" gives
// 2.
int requestNumber(const QString& comment) {
  // The number begins at the 9th character ("Request-" takes eight).
  const QString text = comment.mid(8);
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  double value = 0;
  bool any = false;
  for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
    any = true;
    // Held at one above the cap on every digit, so a run of digits of any length cannot grow the
    // value beyond what the final int conversion can take.
    value = std::min(value * 10 + (text[i].unicode() - u'0'), double(kMaxRequestNumber) + 1);
  }
  if (i < text.size() && text[i] == u'.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
      any = true;
      value += (text[i].unicode() - u'0') * scale;
      scale /= 10;
    }
  }
  // Without a single digit, as in "Request-" or "Request-.", there is no number.
  if (!any) return 0;
  return int(std::min(Round(value), double(kMaxRequestNumber)));
}

// ---- The request row ----------------------------------------------------------------------------

RequestRowResult putRequestInQueue(PlayQueue& queue, const RequestedTrack& track,
                                   const QString& block) {
  // Checked before the queue is searched or changed, so a bad id leaves the queue as it was.
  if (!isValidTrackId(track.trackId))
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  if (ListItem* item = queue.findTrack(track.trackId)) {
    const int index = item->Index();
    const QueueRow& row = queue.entry(index);
    // Only the beginning of the comment decides: any other comment is overwritten with
    // "Request-1", and the row's earlier request text is replaced, not extended.
    if (!row.comment.startsWith(QStringLiteral("Request"))) {
      queue.model().update(index, [&](QueueRow& r) {
        r.comment = QStringLiteral("Request-1");
        r.requestData = block;
      });
      PlayQueue::setRowColor(queue.row(index), kQueueRequestColor, {1, 2, 3, 4, 5});
      return {RequestRowChange::Marked, index};
    }
    // The number is taken from the row before update rewrites its comment. "Request-4" becomes 5,
    // a bare "Request" counts as 0 and becomes 1, and a row already at kMaxRequestNumber stays
    // there.
    const int next = std::min(requestNumber(row.comment), kMaxRequestNumber - 1) + 1;
    queue.model().update(index, [&](QueueRow& r) {
      r.comment = QStringLiteral("Request-") + QString::number(next);
      // Earlier requests are kept: the new block follows them after a separator line of its own.
      r.requestData += kCrLfText + kRequestSeparator + kCrLfText + block;
    });
    return {RequestRowChange::Repeated, index};
  }
  QueueEntry entry =
      QueueEntry::forTrack(track.trackId, ProperCase(track.text), QStringLiteral("Request-1"));
  entry.requestData = block;
  entry.color = kQueueRequestColor;
  entry.request = true;
  ListItem* added = queue.appendRow(entry);
  if (!added)
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  return {RequestRowChange::Added, added->Index()};
}

// ---- Request count shortcuts --------------------------------------------------------------------

QString mostRequestedFolder(const QString& playlistsRoot) {
  // An empty root must not reach BuildPath; the empty result tells callers that there is no folder
  // to use.
  if (playlistsRoot.isEmpty()) return {};
  return gFso.ResolvePath(gFso.BuildPath(playlistsRoot, kMostRequested));
}

QString requestShortcutNameProblem(const QString& trackText) {
  if (trackText.isEmpty() || trackText == u'.' || trackText == QStringLiteral(".."))
    return QStringLiteral("The Track Has No Name That Can Be Counted !");
  for (QChar c : trackText) {
    if (c == u'/' || c.unicode() < 32 || c.unicode() == 127)
      return QStringLiteral("The Track Name ") + QString(trackText).replace(u'\n', u' ') +
             QStringLiteral(" Cannot Name A Request Count !");
  }
  return QString();
}

// Both checks throw before any change is put together, so a refused request leaves nothing half
// made. The edit captures folder and musicFile by value because it may run long after this call
// has returned.
QueuedChanges requestCountChanges(const QString& playlistsRoot, const QString& trackText,
                                  const QString& musicFile) {
  const QString problem = requestShortcutNameProblem(trackText);
  if (!problem.isEmpty())
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("CountRequest"), problem);
  const QString folder = mostRequestedFolder(playlistsRoot);
  if (folder.isEmpty())
    throw VbError(vbErrPathNotFound, QStringLiteral("CountRequest"),
                  QStringLiteral("Path not found"));
  // The shortcut already made for the track is found by its name whatever its letter case (a
  // second spelling would split the count), as every lookup of the file layer finds it, and keeps
  // its own name, target and texts; a damaged one, or one with no target, takes the track's file.
  const auto counted =
      [folder, musicFile](const std::optional<QByteArray>& bytes) -> std::optional<QByteArray> {
    ShellLinkInfo link;
    long long count = 1;
    // Without a file, or with bytes that do not parse, the link stays empty and the count stays 1.
    if (const std::optional<ShellLinkInfo> found = bytes ? ParseShellLink(*bytes) : std::nullopt) {
      link.targetPath = found->targetPath;
      if (found->targetFromRelativePath) {
        // Only a relative path: it starts at the shortcut's own folder.
        QString relative = found->relativePath;
        // Backslashes become "/" so that cleanPath can resolve the steps upward: in "/p/Most
        // Requested", the relative path "..\Music\a.mp3" leads to "/p/Music/a.mp3".
        relative.replace(u'\\', u'/');
        if (!QDir::isAbsolutePath(relative))
          link.targetPath = ResolvePath(QDir::cleanPath(folder + u'/' + relative));
      }
      link.workingDirectory = found->workingDirectory;
      link.description = found->description;
      count = storedCount(found->arguments) + 1;
    }
    // Only the target is filled in here; a count already read goes on. A shortcut with no target
    // and the arguments "7" gets the music file and "8".
    if (link.targetPath.isEmpty()) link.targetPath = musicFile;
    link.arguments = QString::number(count);
    return BuildShellLink(link);
  };
  // The folder comes first in the list, as the shortcut is written into it.
  return QueuedChanges().makeFolder(folder).edit(gFso.BuildPath(folder, trackText + kLinkExtension),
                                                 counted);
}

long long countRequest(const QString& playlistsRoot, const QString& trackText,
                       const QString& musicFile) {
  // Makes the changes now instead of queueing them, so the read below finds the new count.
  MakeChanges(requestCountChanges(playlistsRoot, trackText, musicFile),
              QStringLiteral("CountRequest"));
  const std::optional<ShellLinkInfo> link =
      ReadShellLink(gFso.BuildPath(mostRequestedFolder(playlistsRoot), trackText + kLinkExtension));
  return link ? link->arguments.toLongLong() : 0;  // the count just written
}

std::vector<RequestCountRow> readRequestCounts(
    const QString& folder, const TrackNameIndex& names,
    const std::function<void(int rows, int files)>& progress) {
  std::vector<RequestCountRow> rows;
  if (folder.isEmpty() || !gFso.FolderExists(folder)) return rows;
  const QStringList files = gFso.Files(folder);
  for (const QString& name : files) {
    // Other files in the folder give no row, yet they are part of the file total handed to
    // `progress`, so the row number may end below it.
    if (!name.endsWith(kLinkExtension, Qt::CaseInsensitive)) continue;
    const std::optional<ShellLinkInfo> link = ReadShellLink(gFso.BuildPath(folder, name));
    if (!link) continue;
    // When the target cannot be mapped, the track is looked up by the stored target's base name
    // and the row takes its path from the track table instead.
    const QString mapped = MapEntryTarget(*link);
    const int id = names.find(targetBaseName(mapped.isEmpty() ? link->targetPath : mapped));
    // 0 means that no track has this name, and it must not be used as an index into gTrackPath.
    if (id == 0) continue;
    rows.push_back({name.left(name.size() - kLinkExtension.size()), link->arguments,
                    mapped.isEmpty() ? gTrackPath[size_t(id)] : mapped, id, name});
    if (progress) progress(int(rows.size()), int(files.size()));
  }
  return rows;
}

}  // namespace tarvo
