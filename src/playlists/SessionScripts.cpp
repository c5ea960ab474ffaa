/*
 * Works on copies of session list rows: copies them, checks the selection and derives the
 * arguments of each load row. Both builders return one slot per copied row, in the same order, and
 * leave a slot without a value where they have nothing to say. A group script gathers the later
 * events of the loaded track, while a standard save takes only the values of a fade. Cell texts
 * that are no whole number read as 0 for code and track id, so damaged rows do not throw here.
 */
#include "playlists/SessionScripts.h"

#include "app/GroupScript.h"
#include "console/Session.h"
#include "console/SessionEvents.h"
#include "platform/forms/ListView.h"

namespace tarvo {

namespace {

std::optional<long long> number(const QString& text) {
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<long long>(value) : std::nullopt;
}

// The element of a session row with its running number, checked by the codec.
std::optional<GroupScriptElement> elementOf(const SessionRowValues& row, int elementNumber) {
  // The cells are joined into one script line and parsed back, so a session row has to meet the
  // same rules as a script read from elsewhere. Anything but exactly one element is refused.
  const QString line = QString::number(elementNumber) + u',' + row.column(scTime) + u',' +
                       row.column(scTrackId) + u',' + sessionDeckOfText(row.column(scDeck)) + u',' +
                       row.column(scFade) + u',' + row.column(scSpeed) + u',' + row.column(scCode) +
                       u',' + row.column(scPos) + u',' + row.column(scLength);
  const GroupScriptParse parse = parseGroupScript(line);
  if (!parse.ok() || parse.elements.size() != 1) return std::nullopt;
  return parse.elements.front();
}

}  // namespace

// A number outside the range of int counts as 0 instead of being cut down to some other, valid
// looking code.
int SessionRowValues::code() const {
  const auto value = number(column(scCode));
  return value && *value >= INT_MIN && *value <= INT_MAX ? int(*value) : 0;
}

long long SessionRowValues::trackId() const { return number(column(scTrackId)).value_or(0); }

// listIndex keeps the 1-based position in the list, which the gap check and the write back into
// the list both need. The row text goes in first and the cells follow in column order, because
// columns is read by the same sc constants as the list.
SessionSelection copySessionRows(ListView& list, bool selectedOnly) {
  SessionSelection rows;
  const int count = list.ListItems().Count();
  for (int i = 1; i <= count; ++i) {
    const ListItem* item = list.ListItems().Item(i);
    if (selectedOnly && !item->Selected()) continue;
    SessionRowValues row;
    row.listIndex = i;
    row.columns << item->Text();
    for (int c = scTime; c <= scLength; ++c) row.columns << item->SubItems(c);
    rows.push_back(std::move(row));
  }
  return rows;
}

SessionSelectionProblem checkSessionSelection(const SessionSelection& rows, bool group) {
  if (rows.size() < 3) return SessionSelectionProblem::TooFew;
  if (!group) return SessionSelectionProblem::None;
  if (rows.front().code() != seLoad) return SessionSelectionProblem::FirstNotLoad;
  // Selected rows 4, 5 and 7 fail here because 7 is not 5 + 1; rows 4, 5 and 6 pass. This relies
  // on the copy being in list order.
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    if (rows[k + 1].listIndex != rows[k].listIndex + 1) return SessionSelectionProblem::Gaps;
  }
  return SessionSelectionProblem::None;
}

QString sessionSelectionMessage(SessionSelectionProblem problem) {
  switch (problem) {
    case SessionSelectionProblem::None:
      return {};
    case SessionSelectionProblem::TooFew:
      return QStringLiteral("A Minimum Of 3 Tracks Are Required to Create A Playlist !");
    case SessionSelectionProblem::FirstNotLoad:
      return QStringLiteral("The First Element of Your Selections Must be LOAD Track !");
    case SessionSelectionProblem::Gaps:
      return QStringLiteral("Group Playlists Can Only Be Saved In Consecutive Blocks") +
             QStringLiteral("\r\n") +
             QStringLiteral(" Please Reselect, Ensuring There are No Gaps in your Selections !");
  }
  return {};
}

// Each load row of a library track opens a script, which takes the later rows with the same track
// id up to that track's next load. Loads and events of other tracks in between are passed over, so
// overlapping tracks each get their own rows.
SessionScripts buildGroupScripts(const SessionSelection& rows) {
  SessionScripts result;
  result.arguments.resize(rows.size());
  // Runs on through all scripts and is not reset per load. With load 12, load 30 and a fade of 12,
  // the script of track 12 holds elements 1 and 2, and that of track 30 begins at 3.
  int elementNumber = 1;
  const size_t m = rows.size();
  for (size_t k = 0; k < m; ++k) {
    if (rows[k].code() != seLoad) continue;
    const long long id = rows[k].trackId();
    // A sound bite's load (track id 0) makes no script: a group replay plays library tracks, and
    // the save leaves the bite out. Its other rows belong to no script either.
    if (id < 1) continue;
    std::vector<GroupScriptElement> script;
    bool bad = false;
    auto add = [&](size_t j) {
      const auto element = elementOf(rows[j], elementNumber++);
      if (!element) {
        bad = true;
        // Only the first invalid row is reported, though later loads are still built.
        if (result.error.isEmpty()) {
          result.error =
              QStringLiteral("Session row %1 holds no valid event").arg(rows[j].listIndex);
        }
        return;
      }
      script.push_back(*element);
    };
    add(k);
    for (size_t j = k + 1; j < m && !bad; ++j) {
      if (rows[j].trackId() != id) continue;
      // The id test above comes first, so only a new load of the same track ends the script.
      if (rows[j].code() == seLoad) break;
      add(j);
    }
    // One invalid row empties the whole script, so a script with an event left out is never passed
    // on.
    result.arguments[k] = bad ? QString() : formatGroupScript(script);
  }
  return result;
}

// A load followed by a fade of its track with fade 2 and speed 5 gets "2,5,3" when defaultDelta is
// 3. A load without such a fade keeps no value, which the caller takes as leaving its arguments
// alone.
std::vector<std::optional<QString>> buildTransitionArguments(const SessionSelection& rows,
                                                             int defaultDelta) {
  std::vector<std::optional<QString>> arguments(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].code() != seLoad) continue;
    const long long id = rows[k].trackId();
    for (size_t j = k + 1; j < rows.size(); ++j) {
      if (rows[j].trackId() == id && rows[j].code() == seFadeStarted) {
        arguments[k] = rows[j].column(scFade) + u',' + rows[j].column(scSpeed) + u',' +
                       QString::number(defaultDelta);
        break;
      }
    }
  }
  return arguments;
}

}  // namespace tarvo
