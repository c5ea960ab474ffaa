#pragma once

// What the track data editor (Playedit, the queue's Edit) and the track file editor (frmfileed,
// the library manager's Edit File) share: the release-date boxes, and the record of the saves of
// a track information file that the two hand to the writer, with the edits a failed one left.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/forms/StdControls.h"
#include "platform/fso/ChangedOnDisk.h"

class QAction;
class QMenu;
class QMenuBar;

namespace tarvo {

class Form;

// A failure an editor's handler caught, shown as the editors show one: its description alone, an
// OK button, the program's title.
void ShowEditorFailure(const std::exception& e);

// Makes an editor's menu bar along the top `width` twips of `form` (object name "menuBar") with
// its one menu `title` (object name `name`), and returns the menu.
QMenu* MakeEditorMenu(Form* form, QMenuBar*& bar, const QString& title, const QString& name,
                      int width);
// Adds an item `caption` (object name `name`) to an editor's menu; its click runs `click` as a
// handler.
QAction* AddEditorMenuItem(QMenu* menu, const QString& caption, const QString& name,
                           std::function<void()> click);

// Fills the year box with this year down to 1950 and chooses this year.
void fillYearBox(ComboBox* year);
// Fills the month box with "xxx" and "Jan" to "Dec" and chooses "xxx".
void fillMonthBox(ComboBox* month);
// Shows a line 4: the text before the first "-" as the year and the text after it (up to a further
// "-") as the month; a line without "-" is all year, with the month "xxx". Texts outside the lists
// are shown as they stand.
void showReleaseDate(const QString& line, ComboBox* year, ComboBox* month);

// What the release-date and number boxes of the two editors take, as the lines of the file hold
// them. Each gives "" for a text the file's line can hold, else the word the DJ is told.
// The year: four digits ("0000": none), or nothing (taken as "0000").
QString YearProblem(const QString& year);
// The month: "xxx" (none) or one of "Jan" to "Dec", as the month box lists them.
QString MonthProblem(const QString& month);
// A chart position or a tempo, named `what` ("Hi Pos", "BPM"): "?" (not set) or a number of
// digits, with a decimal part after a "." or ",".
QString TrackNumberProblem(const QString& what, const QString& text);

// ---- Saves of a track information file and the edits a failed one leaves ----
//
// The two editors hand a track information file's save to the writer and close at once; the save
// may fail later (a full disk, a file another program changed). The DJ's edits of a failed save
// are kept in memory, by file, until a save of the file is written or the DJ discards them: the
// next Edit of the file, in either editor, shows them over what the file then holds. Edits kept
// never stand over a later save of the same file: a save handed in after them supersedes them
// (the editor that made it showed them, or the DJ chose its values after), and a failed save with
// a later one still queued keeps nothing, the later one being what the DJ saved last. The end of
// the program learns of every file whose edits are kept (app/KeptEdits.h).

// The edits of a save, as lines of the file: as the editor would have written the file it showed
// when it opened (`shown`), and as it saved it (`edited`).
struct KeptFileEdits {
  QStringList shown;
  QStringList edited;
};

// A save of the information file `infoPath` handed to the writer; returns its number. Edits kept
// for the file are superseded by it.
quint64 NoteInfoSaveHandedIn(const QString& infoPath);

// How a save of an information file ended, for its report.
struct InfoSaveEnd {
  bool latest = false;  // no later save of the file was handed in: the disk shows its outcome
  bool kept = false;    // its edits are kept for the next Edit of the file
};
// Save `number` of the file was written: nothing is kept for the file any more.
InfoSaveEnd NoteInfoSaveWritten(const QString& infoPath, quint64 number);
// Save `number` of the file failed. With `edits` (nullopt: nothing can be kept, the track has
// gone) they are kept under `name` (the track's name, as the DJ knows it) when it was the file's
// latest save; a later save still queued supersedes them.
InfoSaveEnd NoteInfoSaveFailed(const QString& infoPath, quint64 number, const QString& name,
                               const std::optional<KeptFileEdits>& edits);

// The edits kept for the file, if any.
std::optional<KeptFileEdits> KeptInfoEdits(const QString& infoPath);
// The DJ discarded them, or they change nothing of the file as it is now.
void DiscardKeptInfoEdits(const QString& infoPath);

// Close of an editor that shows the kept edits of the file: asks the DJ whether to discard them
// (named by `name`; a No keeps them for `keptFor`, "The Track's Next Edit") and discards them on
// Yes. Nothing is asked when none are kept.
void OfferToDiscardKeptEdits(const QString& infoPath, const QString& name, const QString& keptFor);

// The kept edits over the file as it is now (`now`, the lines the editor would write for it): the
// lines the DJ changed (each of the 13 fixed lines alone, the comments as one) as the DJ saved
// them, the others as the file holds them now, so that a line another program changed meanwhile
// and the DJ did not stays as it is. With `now` empty (the file cannot be shown) the saved lines
// whole. nullopt when the result is `now` itself: the edits change nothing of the file.
std::optional<QStringList> MergedKeptEdits(const KeptFileEdits& kept, const QStringList& now);

// ---- What an editor reads when it opens on a track ----
//
// The disk that holds the information folder may take seconds to answer (a disk spinning up, a
// network share): an editor reads on a thread of its own and fills its fields when the read
// comes, so that the console's ticks, fades and talk-over never wait for it.

// A track's information file as an editor reads it.
struct TrackInfoRead {
  QString path;         // the file found (its spelling on the disk); empty when there is none
  FileContent content;  // what it holds; missing when none was found, unreadable with the reason
};

// Looks for the information file of `trackName` in `folder` and reads it, a save of it still
// queued read in its place. On any thread; raises nothing.
TrackInfoRead ReadTrackInfo(const QString& folder, const QString& trackName);

// Runs `work` on a thread of its own, then `then` on the event loop's thread as the "Read" handler
// of `target` (a form, or a control of one); `then` runs not at all when the target was deleted or
// its form unloaded meanwhile. `work` raises nothing.
void RunBesideTheEventLoop(QObject* target, std::function<void()> work, std::function<void()> then);

// RunBesideTheEventLoop with what `read` gives handed to `show`.
template <class Result>
void ReadBesideTheEventLoop(QObject* target, std::function<Result()> read,
                            std::function<void(const Result&)> show) {
  auto result = std::make_shared<Result>();
  RunBesideTheEventLoop(
      target, [read = std::move(read), result] { *result = read(); },
      [show = std::move(show), result] { show(*result); });
}

// For tests of what the program does while a read waits for the disk: every read
// RunBesideTheEventLoop starts first runs `hold` on its thread; an empty function takes it away.
void SetEditorReadHold(std::function<void()> hold);

}  // namespace tarvo
