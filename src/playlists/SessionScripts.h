#pragma once

// What the session list's save makes of the selected session rows: the group script of every
// selected load row (a group save), or the transition values of every selected load row (a
// standard save). Rows are plain copies of the session list's columns, taken before anything
// yields, so a row the console logs meanwhile cannot shift them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tarvo {

// One session row as the session list holds it: columns 0 to 10 (see SessionColumn).
struct SessionRowValues {
  QStringList columns;  // always 11 entries
  int listIndex = 0;    // the row's index in the session list when it was copied (1-based)

  QString column(int index) const { return index < columns.size() ? columns[index] : QString(); }
  // The event code and the track id as numbers (0 when the text is no number).
  int code() const;
  long long trackId() const;
};

// The copy of the session list's selected rows, in list order.
using SessionSelection = std::vector<SessionRowValues>;

class ListView;

// A copy of the session list's rows (only the selected ones with `selectedOnly`), in list order.
SessionSelection copySessionRows(ListView& list, bool selectedOnly);

// Why a selection cannot be saved.
enum class SessionSelectionProblem {
  None,
  TooFew,        // fewer than 3 rows
  FirstNotLoad,  // group save: the first row is no load row
  Gaps,          // group save: the rows are not one consecutive block
};
SessionSelectionProblem checkSessionSelection(const SessionSelection& rows, bool group);

// The message of a problem ("" for None).
QString sessionSelectionMessage(SessionSelectionProblem problem);
// Help context of the consecutive-blocks message.
inline constexpr int kConsecutiveBlocksHelpContext = 23100;

// Group scripts of a selection: for every load row (code 1), the script of its load and of the
// later selected events of the same track up to that track's next selected load; element numbers
// run on over all scripts. Events of a track whose load is not selected belong to no script, and
// a sound bite's load (track id 0) makes none.
// Every element goes through the group script codec, so a script always reads back; `error` says
// which row's values do not form an element (that row's script is then left empty).
struct SessionScripts {
  std::vector<std::optional<QString>> arguments;  // per row: the new "Arguments" text, or none
  QString error;
};
SessionScripts buildGroupScripts(const SessionSelection& rows);

// Transition values of a standard save: for every load row, the "fade" and "Speed" of the first
// later selected "Fade Started" (code 9) of the same track, and the default delta, joined by ",";
// none when there is no such row.
std::vector<std::optional<QString>> buildTransitionArguments(const SessionSelection& rows,
                                                             int defaultDelta);

}  // namespace tarvo
