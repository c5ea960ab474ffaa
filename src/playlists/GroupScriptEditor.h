#pragma once

// What the group playlist editor (Spedit) edits: every element of the group scripts in the play
// queue as one list in time order, the edit panel of one element, and the scripts rebuilt from the
// list when the DJ saves. The form only shows this state and passes the clicks on.
//
// Times are whole seconds from the start of the performance (the first element is at 0). Each
// click of the time spinner moves the edited element by one second; an element stays at least one
// second after the element before it. Apply moves every later element by the same number of
// seconds, so the intervals between them stay as recorded.
//
// The scripts are rebuilt per load element: a load and the later elements of its track up to the
// next load of that track. The k-th load of a track is the track's k-th entry of the playlist, so
// a track the playlist holds twice keeps two scripts (storeGroupScripts writes each to its own
// entry's script file).

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/GroupScript.h"

namespace tarvo {

inline const QString kGroupEditorLoadError = QStringLiteral("Could Not Load Play list !");

// The columns of the element list: 0 to 13.
enum SpeditColumn : int {
  ecIndex = 0,       // "Ind": the element number (hidden)
  ecTime = 1,        // "Time"
  ecCommand = 2,     // "Command Details"
  ecTrack = 3,       // "Track": the track id
  ecDeck = 4,        // "Deck"
  ecFade = 5,        // "Fade": "Dub", "Part", "Pan" or "-"
  ecSpeed = 6,       // "Speed": the speed when above 0, else "-"
  ecKindRaw = 7,     // "fade(lg)" (hidden)
  ecCodeRaw = 8,     // "Op(lg)" (hidden)
  ecLength = 9,      // "Length": the length of a load, else "-"
  ecPosition = 10,   // "Pos": the position when above -1, else "-"
  ecLengthRaw = 11,  // "Len(lg)" (hidden)
  ecSpeedRaw = 12,   // "spd(lg)" (hidden)
  ecPositionRaw = 13,
};
inline constexpr int kSpeditColumnCount = 14;

// The event text of the list ("Load <track name>", "Start Track", ...); "" for another code.
QString groupEventText(const GroupScriptElement& element);

// One row of the element list.
struct SpeditRow {
  GroupScriptElement element;
  // The fade text Apply writes for a fade ("Pfade" or "Pan"); empty: the text of the kind.
  QString fadeText;

  QString column(int column) const;
};

// The transition kinds of the panel's options.
enum SpeditKind : int { skNone = 0, skDub = 1, skPartFade = 2, skPanFade = 3 };

class GroupScriptEditor {
 public:
  // The edit panel of one element.
  struct Panel {
    bool open = false;
    int row = 0;         // the edited row, from 1
    SpeditRow values;    // what Apply writes into it
    int lowerBound = 0;  // the time of the row before
    int oldTime = 0;     // the row's time when Edit was pressed
    int time1 = 0;       // start of the span (the time of the row before)
    int time2 = 0;       // the row's new time
    int option = skNone;
    bool dubOptionEnabled = false;
    bool fadeOptionsEnabled = false;  // "PFade" and "Pan"
    bool timeSpinner = false;
    bool speedSpinner = false;
    bool positionSpinner = false;
    bool manVisible = false;
    int positionMax = 0;

    int span() const { return time2 - time1; }
  };

  enum class EditOutcome {
    Opened,    // the panel is open
    Nothing,   // no row chosen, or a row outside the list
    FirstRow,  // the first element cannot be moved: "Can't Edit First item"
    NoPanel,   // a "Repeat Play List" element: nothing to edit
  };

  // A rebuilt script: the load of the occurrence-th entry of the track (from 1) and its elements.
  struct Script {
    int trackId = 0;
    int occurrence = 1;
    QString line;
  };

  // Reads the script lines of the queue, sorts their elements by time and shifts them so the
  // first one is at 00:00:00. A line the codec refuses is left out; the reasons come back, one
  // per refused line ("Line <n>: <reason>"), and the editor counts as incomplete.
  QStringList load(const QStringList& lines);
  // True when every line was read (only then can the scripts be rebuilt without losing one).
  bool complete() const { return complete_; }

  int count() const { return static_cast<int>(rows_.size()); }
  // 1-based; raises error 9 outside 1..count().
  const SpeditRow& row(int index) const;
  // True when an element is "Repeat Play List".
  bool hasRepeat() const;

  // Edit on a row (Command4).
  EditOutcome edit(int row);
  const Panel& panel() const { return panel_; }
  // The time spinner: one second later (up) or earlier (down, only while the element stays at
  // least one second after the row before). False when nothing moved.
  bool timeStep(bool up);
  // The kind options "PFade" (2) and "Pan" (3).
  void chooseKind(int kind);
  // The speed spinner (1 to 49) and the position spinner (0 to the length).
  void speedStep(bool up);
  void positionStep(bool up);
  // The DJ agreed to set fade times by hand ("Man"): from now on a fade end keeps the time the
  // spinner gives it, for the rest of the editor's life.
  void setManual();
  bool manual() const { return manual_; }
  // Apply: writes the panel into its row (and a fade end's speed and kind into its fade start),
  // moves every later row by the change of time and closes the panel.
  void apply();
  // Cancel: closes the panel; nothing changes.
  void cancel();

  // "Repeat Play List" on: adds a repeat element after the last row unless one is there; off:
  // removes every repeat element.
  void setRepeat(bool on);
  // The scripts of the list, one per load row in list order.
  std::vector<Script> scripts() const;

 private:
  void refreshPanel();
  void spinnerStep(bool enabled, int& value, int low, int high, bool up);
  std::vector<SpeditRow> rows_;
  Panel panel_;
  bool manual_ = false;
  bool complete_ = true;
};

// Hands each script's save to the writer of the queued saves (platform/fso/QueuedSave.h) and
// returns at once: the script file of its entry in the playlist folder, the entries whose shortcut
// leads to the script's track (as the playlist load reads them) taken in entry-number order, the
// occurrence-th of them. Each file is replaced atomically, and read back as saved meanwhile.
// Returns one problem per script whose track has no such entry. `done` runs on the event loop
// once every save handed in is over (at once when none was), with one problem per script file the
// disk did not take, naming the file and the reason.
QStringList storeGroupScripts(const QString& folder,
                              const std::vector<GroupScriptEditor::Script>& scripts,
                              const std::function<void(const QStringList& failed)>& done);

}  // namespace tarvo
