#pragma once

// Group scripts: the recorded deck actions of one entry of a group playlist. A script is one line
// of text: one or more elements joined by "#", each element nine fields joined by "," with no
// quoting:
//
//   1 element number ("Repeat" for the repeat element the group editor adds)
//   2 time: the session clock at the event, "HH:mm:ss" (hours not wrapped at 24)
//   3 track id   4 deck (2 = deck 1, 3 = deck 2)   5 transition kind (0..3)
//   6 speed (-1, or the fade speed as the session list logs it)   7 session event code (odd, 1..21)
//   8 position in whole seconds (-1 when none)   9 length of the track in whole seconds
//
// Script files are user-editable, so the reader is strict and total: any text gives either the
// elements or a reason, in time linear in the text and memory bounded by kMaxGroupScriptElements.
// Whatever it accepts formats back to a line it accepts with the same elements.
//
// Times are read as "H+:mm:ss" (any number of hour digits) and, for scripts written by a 12-hour
// clock, "h:mm:ss AM/PM"; they are always written "HH:mm:ss".

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// Event rows of a recorded group playlist: rows[row][col], rows 1..n, columns 1..9 (the fields
// above, as text); row 0 and column 0 are present but unused and never touched. Every row used
// has at least 10 entries (0..9).
using EventRows = std::vector<std::vector<QString>>;

inline constexpr int kGroupScriptFields = 9;
// More elements than this in one script are refused (a script holds the actions on one track).
inline constexpr int kMaxGroupScriptElements = 100000;
// Times beyond this many seconds (about 68 years) are refused, so every time fits an int.
inline constexpr int kMaxScriptSeconds = 2147483647;

struct GroupScriptElement {
  bool repeat = false;  // field 1 is "Repeat" (number is then 0)
  int number = 1;       // field 1: running element number, 1 upward
  int seconds = 0;      // field 2: session time in whole seconds
  int trackId = 1;      // field 3: 1 upward
  int deck = 2;         // field 4: 2 or 3
  int kind = 0;         // field 5: 0 none, 1 dub, 2 part fade, 3 pan fade
  int speed = -1;       // field 6: -1, or 0..50
  int code = 1;         // field 7: 1, 3, ..., 21
  int position = -1;    // field 8: -1 or whole seconds
  int length = 0;       // field 9: whole seconds; -1 for a track of unknown length

  bool operator==(const GroupScriptElement&) const = default;
};

struct GroupScriptParse {
  std::vector<GroupScriptElement> elements;  // empty when refused
  QString error;                             // why the line was refused; empty when accepted
  bool ok() const { return error.isEmpty(); }
};

// Reads one script line (without its line end). Blanks and tabs around a field are allowed.
GroupScriptParse parseGroupScript(QStringView line);

// One element as its nine fields joined by ","; a script as its elements joined by "#".
QString formatGroupScriptElement(const GroupScriptElement& element);
QString formatGroupScript(const std::vector<GroupScriptElement>& elements);

// A session event code that a script may hold: 1, 3, 5, ..., 21.
bool isGroupScriptEventCode(int code);

// Seconds of a script time: "H+:mm:ss" with any number of hour digits, or "h:mm:ss AM/PM" (h 1 to
// 12, blanks before AM/PM optional, any letter case); blanks around the text are allowed. nullopt
// for anything else, minutes or seconds above 59, or more than kMaxScriptSeconds.
std::optional<int> readScriptTime(QStringView text);

// Whole seconds as "HH:mm:ss": at least two hour digits, never wrapped at 24 hours (25 hours and
// 1 second is "25:00:01"). A negative count gives "00:00:00".
QString clockText(long long seconds);

// Rows of the event table the group replay builds from the script lines of the play queue:
// each line split at "#", each element at "," (fields beyond the ninth dropped, missing ones
// empty), one row per element in line order. An empty line gives one empty row.
EventRows groupScriptRows(const QStringList& lines);

// The number of rows groupScriptRows gives: per line, the number of "#" plus one.
int groupScriptRowCount(const QStringList& lines);

// Says whether an element of a group playlist's scripts goes: the index of its script and its
// fields (the element split at ",", as groupScriptRows splits it; field 3 is fields[2]).
using ScriptElementDrop = std::function<bool(int script, const QStringList& fields)>;

// A group playlist's scripts (one per entry, in entry order) with the elements `drop` picks taken
// out, as when a track leaves the library. Every other element keeps its text and its place. A
// script left without elements goes whole: nullopt in its place; the others are given as they are
// now. When a repeat element (event code 21) goes and no element left repeats, the repeat moves
// to the end of the script whose latest time is the latest (the last of equals), with that time
// and that script's track id (of its first element), so that the replay still starts again at the
// end of what is left, and the group editor keeps it with that track. A script whose first element
// has no track id takes no repeat; with no script to take it, the repeat goes.
std::vector<std::optional<QString>> withoutScriptElements(const QStringList& scripts,
                                                          const ScriptElementDrop& drop);

// The scripts with their track ids (field 3) numbered anew, as after a library load: each id of 1
// or more becomes `newId` of it, and the elements of a track `newId` gives 0 for (a track the
// library no longer holds) are taken out as withoutScriptElements takes them. A field 3 that is
// no whole number of 1 or more is left as it is, and so is the text of every other field.
std::vector<std::optional<QString>> withTrackIdsChanged(
    const QStringList& scripts, const std::function<long long(long long)>& newId);

// The track id a field 3 holds: a whole number of 1 or more, blanks around it allowed; nullopt
// for anything else.
std::optional<long long> scriptTrackId(QStringView field);

}  // namespace tarvo
