#pragma once

// The pass that keeps the track table and the track information files in step when a category,
// artist or album is renamed or deleted: every live track's list line of that kind, in the table
// and in the track's own file, has the name replaced or removed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "library/TrackTable.h"

namespace tarvo {

// The head of a kind's list line: "~ALL CATEGORIES", "~ALL ARTISTS" or "~ALL ALBUMS" ("" for the
// playlist categories, which have no line).
QString referenceHead(ReferenceKind kind);

// One list line with a reference renamed (newName given) or deleted (nullopt). An empty line
// becomes `head` first. The first element equal to `oldName` in upper case (elements are not
// trimmed) is replaced by the new name, or removed; the other elements keep their text and order.
// `matched`, when given, tells whether an element matched.
QString EditReferenceLine(const QString& line, const QString& head, const QString& oldName,
                          const std::optional<QString>& newName, bool* matched = nullptr);

// True when deleting `name` from an artist line would leave it without an artist: the line holds
// the head and that one artist only (fewer than three elements) and an element is the name.
bool LosesLastArtist(const QString& line, const QString& name);

// The live tracks whose artist line, in the table or in their own information file, would lose
// its last artist if `name` were deleted: their track names. Reads every live track's file.
QStringList TracksLosingLastArtist(const QString& name);

struct ReferencePassResult {
  int filesRewritten = 0;  // information files written (only those whose line changed)
  int tablesChanged = 0;   // table lines changed
  QStringList failures;    // one description per file that could not be read or written
};

// One information file the pass rewrites: its bytes now and after the pass.
struct ReferenceFileChange {
  QString path;
  QByteArray before;
  QByteArray after;
};

// What the pass will write, worked out before anything is written, so that a change can keep it
// in its journal: every live track's information file whose line changes (read as the pass reads
// it), with its new bytes; the files that could not be read are listed.
struct ReferencePassPlan {
  std::vector<ReferenceFileChange> files;
  QStringList failures;
};
ReferencePassPlan PlanReferencePass(ReferenceKind kind, const QString& oldName,
                                    const std::optional<QString>& newName,
                                    const std::function<void(int done, int total)>& progress = {});

// Runs the pass for `kind` (categories, artists or albums; playlist categories have no line and
// change nothing) over every live track: the table line and the line of the track's information
// file in the track information folder (gPaths element 4) are edited as EditReferenceLine does,
// and a file is written only when its own line changes. A file that fails is listed and the pass
// goes on; a track without an information file is passed over. `progress` gets (track id, tracks)
// about every 10 ms, after pending events have been processed. With `plan` (PlanReferencePass
// for the same names) the files are written as it says, without reading them again.
ReferencePassResult RunReferencePass(ReferenceKind kind, const QString& oldName,
                                     const std::optional<QString>& newName,
                                     const std::function<void(int done, int total)>& progress = {},
                                     const ReferencePassPlan* plan = nullptr);

}  // namespace tarvo
