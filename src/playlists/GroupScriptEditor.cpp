/*
 * Edits a playlist's group scripts as one timetable and turns it back into script lines. load
 * merges the lines into rows_ in time order; edit copies one row into panel_, the step and choose
 * methods change only that copy, and apply writes it back and moves the later rows by the same
 * amount. scripts then splits rows_ into one line for each load element, and storeGroupScripts
 * pairs those lines with the folder's entries by track and occurrence and queues the files. Row
 * numbers passed in count from 1, while rows_ counts from 0.
 */
#include "playlists/GroupScriptEditor.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <memory>

#include "app/FsystemControl.h"
#include "console/SessionLog.h"
#include "library/TrackTable.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

// The speed spinner stays within these bounds, so 50 - speed, which refreshPanel hands to Gfade,
// runs from 49 down to 1.
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 49;

QString dashUnless(bool shown, int value) {
  return shown ? QString::number(value) : QStringLiteral("-");
}

// The session list's kind text, with "-" for no transition.
QString kindText(int kind) {
  return kind >= skDub && kind <= skPanFade ? TransitionKindText(kind) : QStringLiteral("-");
}

}  // namespace

// An invalid track id leaves "Load " without a name, because the id indexes gTrackName directly;
// an unknown code gives an empty text.
QString groupEventText(const GroupScriptElement& e) {
  switch (e.code) {
    case 1:
      return QStringLiteral("Load ") +
             (isValidTrackId(e.trackId) ? gTrackName[e.trackId] : QString());
    case 3:
      return QStringLiteral("Start Track");
    case 5:
      return QStringLiteral("Start Dub");
    case 7:
      return QStringLiteral("End Dub");
    case 9:
      return QStringLiteral("Start Fade");
    case 11:
      return QStringLiteral("End Fade");
    case 13:
      return QStringLiteral("Stop Track");
    case 15:
    case 17:
      return QStringLiteral("Change Track Position");
    case 19:
      return QStringLiteral("Play Track Until");
    case 21:
      return QStringLiteral("Repeat Play List");
    default:
      return QString();
  }
}

// The raw columns give the plain number where their display twins may give "-": a speed of 0 reads
// "-" in ecSpeed but "0" in ecSpeedRaw. Position 0 is a real position, so only values below it are
// dashed.
QString SpeditRow::column(int column) const {
  const GroupScriptElement& e = element;
  switch (column) {
    case ecIndex:
      return e.repeat ? QStringLiteral("Repeat") : QString::number(e.number);
    case ecTime:
      return clockText(e.seconds);
    case ecCommand:
      return groupEventText(e);
    case ecTrack:
      return QString::number(e.trackId);
    case ecDeck:
      return QString::number(e.deck);
    case ecFade:
      // fadeText, set by apply on both ends of an edited fade, takes precedence over the text of
      // the kind.
      return fadeText.isEmpty() ? kindText(e.kind) : fadeText;
    case ecSpeed:
      return dashUnless(e.speed > 0, e.speed);
    case ecKindRaw:
      return QString::number(e.kind);
    case ecCodeRaw:
      return QString::number(e.code);
    case ecLength:
      return dashUnless(e.code == 1, e.length);
    case ecPosition:
      return dashUnless(e.position > -1, e.position);
    case ecLengthRaw:
      return QString::number(e.length);
    case ecSpeedRaw:
      return QString::number(e.speed);
    case ecPositionRaw:
      return QString::number(e.position);
    default:
      return QString();
  }
}

QStringList GroupScriptEditor::load(const QStringList& lines) {
  rows_.clear();
  panel_ = Panel{};
  complete_ = true;
  QStringList problems;
  QStringList accepted;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const GroupScriptParse parse = parseGroupScript(lines[i]);
    if (!parse.ok()) {
      // A bad line is reported by its number counted from 1 and clears complete_, but the
      // remaining lines still load.
      problems << QStringLiteral("Line %1: %2").arg(i + 1).arg(parse.error);
      complete_ = false;
      continue;
    }
    accepted << formatGroupScript(parse.elements);
  }
  // The shared sort of the group replay: by time, one track's elements of the same second in
  // element order, then the first element shifted to 00:00:00.
  EventRows table = groupScriptRows(accepted);
  Sort(table);
  rows_.reserve(table.size());
  // Table rows and fields are both read from 1. The fields are joined with commas and parsed again
  // to get a typed element back from the sorted text, and a row is taken only if it yields exactly
  // one element.
  for (size_t r = 1; r < table.size(); ++r) {
    QStringList fields;
    for (int c = 1; c <= kGroupScriptFields; ++c) fields << table[r][static_cast<size_t>(c)];
    const GroupScriptParse element = parseGroupScript(fields.join(u','));
    if (element.ok() && element.elements.size() == 1) rows_.push_back({element.elements[0], {}});
  }
  return problems;
}

const SpeditRow& GroupScriptEditor::row(int index) const {
  if (index < 1 || index > count())
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  return rows_[static_cast<size_t>(index - 1)];
}

bool GroupScriptEditor::hasRepeat() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const SpeditRow& r) { return r.element.code == 21; });
}

// Builds the panel in a local copy and assigns panel_ only on the way to Opened, so any other
// outcome leaves the current panel as it was. The element's code decides which spinners and
// options are enabled.
GroupScriptEditor::EditOutcome GroupScriptEditor::edit(int s) {
  if (s < 1 || s > count()) return EditOutcome::Nothing;
  Panel p;
  p.row = s;
  p.values = row(s);
  // The first row has no row before it to give a lower bound; row(0) would throw.
  if (s == 1) return EditOutcome::FirstRow;
  const GroupScriptElement& e = p.values.element;
  if (e.code == 21) return EditOutcome::NoPanel;
  p.lowerBound = row(s - 1).element.seconds;
  p.oldTime = e.seconds;
  switch (e.code) {
    case 1:
    case 3:
    case 9:
    case 13:
    case 19:
      p.timeSpinner = true;
      break;
    case 5:
    case 7:
      p.timeSpinner = true;
      p.option = skDub;
      break;
    case 11:
      if (e.kind == skPartFade || e.kind == skPanFade) p.option = e.kind;
      p.fadeOptionsEnabled = true;
      p.speedSpinner = true;
      p.manVisible = true;
      // The end of a fade follows from its start, kind and speed; only "Man" frees the time
      // spinner, for the fade end being edited then (a later one keeps its time).
      p.timeSpinner = false;
      break;
    case 15:
    case 17:
      p.timeSpinner = true;
      p.positionSpinner = true;
      // A negative length means no usable limit, so the position may then run up to the longest
      // script time.
      p.positionMax = e.length >= 0 ? e.length : kMaxScriptSeconds;
      break;
    default:
      break;
  }
  p.time1 = p.lowerBound;
  p.time2 = e.seconds;
  p.open = true;
  panel_ = p;
  refreshPanel();
  return EditOutcome::Opened;
}

// Recomputes the end time of a part or pan fade from time1, the time of the row before, plus the
// Gfade length. Speed 20 asks for Gfade(30, mode). Once manual_ is set the time is left alone,
// otherwise each step by hand would be overwritten here.
void GroupScriptEditor::refreshPanel() {
  if (!manual_ && (panel_.option == skPartFade || panel_.option == skPanFade)) {
    const int mode = panel_.option;
    panel_.time2 = panel_.time1 + Gfade(50 - panel_.values.element.speed, mode);
  }
}

bool GroupScriptEditor::timeStep(bool up) {
  if (!panel_.open || !panel_.timeSpinner) return false;
  if (up) {
    if (panel_.time2 >= kMaxScriptSeconds) return false;
    ++panel_.time2;
  } else {
    // Stepping down keeps the row at least one second after the one before: with a lower bound of
    // 10, a time of 12 steps to 11 and then stops.
    if (panel_.time2 - panel_.lowerBound <= 1) return false;
    --panel_.time2;
  }
  refreshPanel();
  return true;
}

// The choice is stored in the panel's copy of the element too, from where apply passes it to the
// row and to its fade start.
void GroupScriptEditor::chooseKind(int kind) {
  if (!panel_.open || !panel_.fadeOptionsEnabled) return;
  if (kind != skPartFade && kind != skPanFade) return;
  panel_.option = kind;
  // The kind follows the option even when the fade time is set by hand.
  panel_.values.element.kind = kind;
  refreshPanel();
}

// value refers to a field inside panel_, so refreshPanel already works with the new number. With
// the range 1 to 49, a speed of 0 steps up to 2 and one of 60 steps down to 48.
void GroupScriptEditor::spinnerStep(bool enabled, int& value, int low, int high, bool up) {
  if (!panel_.open || !enabled) return;
  // A spinner shows a value outside its range at the nearest end, and steps from there.
  value = std::clamp(std::clamp(value, low, high) + (up ? 1 : -1), low, high);
  refreshPanel();
}

void GroupScriptEditor::speedStep(bool up) {
  spinnerStep(panel_.speedSpinner, panel_.values.element.speed, kMinSpeed, kMaxSpeed, up);
}

void GroupScriptEditor::positionStep(bool up) {
  spinnerStep(panel_.positionSpinner, panel_.values.element.position, 0, panel_.positionMax, up);
}

// manual_ outlives the panel, since apply and cancel reset only panel_; fade ends opened
// afterwards are no longer recomputed.
void GroupScriptEditor::setManual() {
  manual_ = true;
  if (panel_.open) panel_.timeSpinner = true;
}

// Commits the panel: the edited row is replaced, a fade end hands its speed and kind to its fade
// start, and the later rows follow the change of time. Does nothing without an open panel.
void GroupScriptEditor::apply() {
  if (!panel_.open) return;
  const int s = panel_.row;
  // Measured against the time the row had when the panel opened, and in long long so that the sums
  // below cannot overflow before they are clamped.
  const long long delta = static_cast<long long>(panel_.time2) - panel_.oldTime;
  SpeditRow& edited = rows_[static_cast<size_t>(s - 1)];
  edited = panel_.values;
  edited.element.seconds = panel_.time2;
  if (edited.element.code == 11) {
    const GroupScriptElement& end = edited.element;
    const QString fade = end.kind == skPartFade  ? QStringLiteral("Pfade")
                         : end.kind == skPanFade ? QStringLiteral("Pan")
                                                 : QString();
    // The fade start is the nearest earlier "Start Fade" of the same track on the same deck;
    // the rows between may belong to the other deck's track.
    for (int r = s - 1; r >= 1; --r) {
      SpeditRow& start = rows_[static_cast<size_t>(r - 1)];
      if (start.element.code != 9 || start.element.trackId != end.trackId ||
          start.element.deck != end.deck) {
        continue;
      }
      start.element.speed = end.speed;
      start.element.kind = end.kind;
      if (!fade.isEmpty()) start.fadeText = fade;
      break;
    }
    if (!fade.isEmpty()) edited.fadeText = fade;
  }
  // s counts from 1, so as an index into rows_ it already names the row after the edited one.
  // Moving row 3 from 40 to 45 takes a row 4 at 60 to 65. The equal shift keeps the later rows in
  // order.
  for (size_t r = static_cast<size_t>(s); r < rows_.size(); ++r) {
    const long long t = rows_[r].element.seconds + delta;
    rows_[r].element.seconds = static_cast<int>(std::clamp<long long>(t, 0, kMaxScriptSeconds));
  }
  panel_ = Panel{};
}

// Dropping the panel is enough, as rows_ is not touched before apply.
void GroupScriptEditor::cancel() { panel_ = Panel{}; }

// Keeps at most one repeat row when switching on, and removes every row with code 21 when
// switching off. An empty timetable gets none, as there is no last row to copy.
void GroupScriptEditor::setRepeat(bool on) {
  if (!on) {
    std::erase_if(rows_, [](const SpeditRow& r) { return r.element.code == 21; });
    return;
  }
  if (rows_.empty() || hasRepeat()) return;
  // The copy keeps the last row's time, track and deck, so scripts puts the repeat into that
  // track's script.
  SpeditRow repeat = rows_.back();
  repeat.element.repeat = true;
  repeat.element.number = 0;
  repeat.element.code = 21;
  repeat.fadeText.clear();
  rows_.push_back(repeat);
}

// Each load element starts a script that takes the later elements of its track up to that track's
// next load; rows of other tracks between them are skipped. Loads of tracks 7, 9 and 7 give
// occurrences 1, 1 and 2, which storeGroupScripts uses to tell repeated entries apart.
std::vector<GroupScriptEditor::Script> GroupScriptEditor::scripts() const {
  std::vector<Script> out;
  std::map<int, int> loadsSeen;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const GroupScriptElement& load = rows_[i].element;
    if (load.code != 1) continue;
    std::vector<GroupScriptElement> elements{load};
    for (size_t j = i + 1; j < rows_.size(); ++j) {
      const GroupScriptElement& e = rows_[j].element;
      if (e.trackId != load.trackId) continue;
      if (e.code == 1) break;
      elements.push_back(e);
    }
    out.push_back({load.trackId, ++loadsSeen[load.trackId], formatGroupScript(elements)});
  }
  return out;
}

// Returns the scripts that have no matching entry at once; files that fail to be written are
// reported later through done.
QStringList storeGroupScripts(const QString& folder,
                              const std::vector<GroupScriptEditor::Script>& scripts,
                              const std::function<void(const QStringList& failed)>& done) {
  QStringList problems;
  // The entries of each track in entry-number order, found as the load finds them.
  QHash<int, std::vector<PlaylistEntryFile>> entries;
  const TrackNameIndex names;
  for (const PlaylistEntryFile& file : orderedPlaylistEntries(folder)) {
    const QString path = folder + u'/' + file.fileName;
    if (!path.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) continue;
    const auto link = ReadShellLink(path);
    if (!link) continue;
    const QString target = MapEntryTarget(*link);
    if (target.isEmpty()) continue;
    // An id of 0 means that no track has this name, and the entry is left out.
    if (const int id = names.find(targetBaseName(target))) entries[id].push_back(file);
  }
  std::vector<std::pair<QString, QString>> saves;  // script file name, line
  for (const GroupScriptEditor::Script& script : scripts) {
    const std::vector<PlaylistEntryFile>& mine = entries.value(script.trackId);
    // The second script of a track needs a second entry of that track; with only one entry it is
    // reported instead of overwriting the first one's file.
    if (script.occurrence > static_cast<int>(mine.size())) {
      const QString track = isValidTrackId(script.trackId) ? gTrackName[script.trackId]
                                                           : QString::number(script.trackId);
      problems << track + QStringLiteral(": no entry of this track in the playlist");
      continue;
    }
    const PlaylistEntryFile& entry = mine[static_cast<size_t>(script.occurrence - 1)];
    saves.emplace_back(groupScriptFileName(entry.title, entry.number), script.line);
  }
  // The saves still to end and the files the disk refused, for `done` once the last has ended.
  struct Stored {
    int left = 0;
    QStringList failed;
    std::function<void(const QStringList&)> done;
  };
  // The callbacks share this state, which lives until the last of them is released. left holds the
  // full number before the first save is queued, so an early callback cannot bring it to 0 too
  // soon.
  auto stored = std::make_shared<Stored>(Stored{int(saves.size()), {}, done});
  // With nothing to save no callback would run, so done is called here, before the function
  // returns.
  if (saves.empty() && done) done({});
  for (const auto& [name, line] : saves) {
    QueueSave(folder + u'/' + name, EncodeLines({line}), QStringLiteral("storeGroupScripts"),
              [stored, name = name](std::exception_ptr error) {
                // A failed save counts as ended too, so done still runs once, after the last one,
                // with the names of all failed files.
                if (error) stored->failed << name + QStringLiteral(": ") + describeError(error);
                if (--stored->left == 0 && stored->done) stored->done(stored->failed);
              });
  }
  return problems;
}

}  // namespace tarvo
