#pragma once

// The play queue: the console's ordered list of tracks to play next. Its content is a QueueModel
// (rows, name, folder, group flag, group scripts); the console's controls render it (the queue
// list ListView2, the group-script list List3, the list name Text5 and the tag of the queue panel
// Picture1(4) as the group flag). Every writer of queue rows (the console's own commands, the
// library browser, the track search, requests, the playlist manager and the sound bites) goes
// through this one class, so that the row layout, the row positions and the queue time
// gQueueSeconds stay right whoever writes.
//
// The ListItem* a method hands out is the row as the list shows it, for selecting and showing;
// a writer changes a row through this class (or model().update), never through the ListItem:
// the list is redrawn from the model.

#include <QPointer>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/ConsoleServices.h"
#include "console/QueueModel.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

class DeckModel;
class TrackIdMap;
struct QueueEditCheck;

inline const QString kEmptyQueueName = QStringLiteral("(No Name)");
inline const QString kQueueHeaderStart = QStringLiteral("Tracks (By Position Or Contents)");
inline const QString kQueueHeaderByContents = QStringLiteral("Tracks ( By List Contents )");
inline const QString kQueueHeaderByPosition = QStringLiteral("Tracks ( By List Position )");
// The first line of the question before standard tracks replace a group playlist.
inline const QString kGroupQuestionQueue =
    QStringLiteral("You Cant Add Std Tracks To A Group Playlist !");

// The queue list's look. The row colours that carry meaning (white, yellow, cyan, green, magenta)
// are bright, so the list is dark, rows without a mark are drawn in a calm light colour apart from
// all of them, and the selected row is a band behind its text that keeps the row's own colour, in
// focus and out of it.
inline constexpr VbColorValue kQueueBackColor = vbRgb(0, 0, 0);
inline constexpr VbColorValue kQueueTextColor = vbRgb(176, 196, 222);
inline constexpr VbColorValue kQueueSelectionColor = vbRgb(0, 0, 128);
// Gives a list the queue's look (lists that show the queue's background use it too).
void applyQueueListLook(ListView& list);

// The main genre of a track's category line: the first element after the head (element 0) that
// does not begin with "~"; "" when there is none.
QString MainGenre(const QString& categories);

// One queue row as a writer hands it over. Columns 5 ("Plist Data") and the position are the
// queue's own business.
struct QueueEntry {
  QString text;           // row text
  QString comment;        // column 1
  QString date;           // column 2
  QString hiPos;          // column 3
  QString bpm;            // column 4
  QString path;           // column 6
  QString requestData;    // column 7
  long long trackId = 0;  // column 8; 0 for a sound bite (no queue time)
  QString mainGenre;      // column 9
  // The text colour of the row and of its columns 1 to 4 and 9; none: the list's normal colour.
  // kQueueRequestColor makes the row an unplayed request, as `request` does.
  std::optional<VbColorValue> color;
  bool request = false;  // an unplayed request (drawn in kQueueRequestColor)

  // A track row with the track table's date, chart position, BPM, path and main genre
  // ("UnDefined" when the track has none). The id must be valid (isValidTrackId).
  static QueueEntry forTrack(long long trackId, const QString& text, const QString& comment);
};

class PlayQueue : public QueueMarks {
 public:
  // The queue's controls. A control left null is created and owned by the queue (tests, and a
  // console that has not laid out its panels yet); given controls stay owned by their form.
  struct Controls {
    ListView* ListView2 = nullptr;       // the queue list
    ListBox* List3 = nullptr;            // group scripts, one per row of a group playlist
    TextBox* Text5 = nullptr;            // the list name
    PictureBox* Picture1_4 = nullptr;    // the queue panel; its Tag is the group flag
    Label* LblLastQue = nullptr;         // the last clicked or edited row, as text
    CommandButton* Command11 = nullptr;  // "Timings" / "Genres"
  };

  // What the queue reads of the rest of the console.
  struct Host {
    std::function<bool()> fadeRunning;  // FadeRunning
    std::function<bool()> previewMode;  // PreviewMode
    // The decks (loaded track and status), read by IsRecentlyPlayed; none: never recently played.
    const DeckModel* decks = nullptr;
    // Opens the group playlist editor (true) or the track data editor (false) as a tool form.
    std::function<void(bool groupEditor)> openEditor;
    // The wall-clock time of day the marks carry.
    std::function<QTime()> timeOfDay;
  };

  // A queue that owns all its controls.
  PlayQueue();
  PlayQueue(Controls controls, Host host);
  ~PlayQueue() override;
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;

  Host& host() { return host_; }

  // The queue's content. Rows changed through model().update are redrawn at once.
  QueueModel& model() { return model_; }
  const QueueModel& model() const { return model_; }
  // Row `index` (1-based) of the model; raises error 9 outside 1..count().
  const QueueRow& entry(int index) const { return model_.row(index); }

  ListView& ListView2() const { return *list_; }
  ListBox& List3() const { return *scripts_; }
  TextBox& Text5() const { return *name_; }
  PictureBox& Picture1_4() const { return *panel_; }
  Label& LblLastQue() const { return *lastLabel_; }
  CommandButton& Command11() const { return *infoButton_; }

  // ---- The state every writer reads and writes --------------------------------------------

  int count() const;
  ListItem* row(int index) const;  // 1-based; nullptr outside 1..count()
  ListItem* selectedRow() const;

  QString listName() const;
  void setListName(const QString& name);
  // The folder of the playlist last loaded (the queue list's Tag).
  QString listFolder() const;
  void setListFolder(const QString& folder);
  // The group flag: "1" while the queue holds a group playlist; read by its numeric value.
  double groupFlagValue() const;
  bool holdsGroupPlaylist() const { return groupFlagValue() == 1; }
  void setGroupFlag(bool group);
  // The group scripts of a group playlist in the queue (List3 shows them).
  QStringList groupScripts() const { return model_.groupScripts(); }
  void setGroupScripts(const QStringList& scripts) { model_.setGroupScripts(scripts); }
  void appendGroupScript(const QString& script) { model_.appendGroupScript(script); }
  // The last clicked or edited row: gLastQueueIndex, shown in LblLastQue.
  void setLastQueueIndex(int index);
  // Marks a row as an unplayed request or not (drawn in kQueueRequestColor while it is one).
  void setRequest(int index, bool request);

  // The row of a queue list item, as the queue's model holds it, follow. An item of no queue's
  // list gives 0, nullopt or false.
  // A row's position in the order of addition.
  static int position(const ListItem* item);
  // The row's track id, when it names a track of the track table; nullopt otherwise (a sound
  // bite, or a track a library reload removed).
  static std::optional<int> trackIdOf(const ListItem* item);
  // The text colour of the row; nullopt for the list's normal colour.
  static std::optional<VbColorValue> rowColor(const ListItem* item);
  // Colours the row (its text and the shown columns); kQueueRequestColor makes it an unplayed
  // request, any other colour ends that. The columns are those the queue colours.
  static void setRowColor(ListItem* item, VbColorValue color, std::initializer_list<int> columns);
  static bool isRequestRow(const ListItem* item);
  // The queue whose list shows the item; nullptr for another list's item.
  static PlayQueue* queueOf(const ListItem* item);

  // Appends a row: position = its index; a track row (trackId not 0) must name a track of the
  // track table and adds the whole seconds of its length to gQueueSeconds. Returns the new row,
  // or nullptr when the track id is refused. Selection and scrolling are the caller's.
  ListItem* appendRow(const QueueEntry& entry);
  // Appends a sound bite: "Sound Bite", white, "N/A" columns, track id "0", no queue time.
  ListItem* appendSoundBite(const QString& name, const QString& path);
  // The first row from the top of the track id.
  ListItem* findTrack(long long trackId) const;
  // The first row from the top whose file is the path.
  ListItem* findPath(const QString& path) const;
  // Removes a row as the cut command does: queue time lowered by the whole seconds the row
  // added, later positions lowered by one. The selection is left to the caller.
  void removeRow(int index);
  // A track's file renamed: the rows of the track (`trackId` when not 0, or the old file) take the
  // new file, and its track rows the new text. Returns the number of rows changed.
  int followTrackRename(long long trackId, const QString& oldPath, const QString& newPath,
                        const QString& newText);
  // A track's values in the track table changed (its song data saved): the rows of the track
  // (`trackId` when not 0, or the file `path`) show the table's date, chart position, BPM and, in
  // the last column, its main genre or length as that column shows. Returns the rows changed.
  int followTrackValues(long long trackId, const QString& path);
  // A track's file deleted: the rows of the track (`trackId` when not 0, or the file) are removed
  // as removeRow removes one, and the elements of those tracks leave the group scripts (a script
  // left empty goes; see withoutScriptElements). Returns the number of rows removed.
  int removeTrackRows(long long trackId, const QString& path);
  // The track ids, as the group scripts write them, that a delete of the track takes out of the
  // scripts: `trackId` (when not 0) and the ids of the track rows of the file `path`.
  QStringList scriptIdsOfTrack(long long trackId, const QString& path) const;
  // A library load has numbered the tracks anew: every row's track id and every track id of the
  // group scripts is passed through `map`. A row whose track is gone keeps its file and text with
  // track id 0, as a file of no library track; a gone track's elements leave the group scripts
  // (see withTrackIdsChanged).
  void followTrackIds(const TrackIdMap& map);
  // Removes every row and sets the queue time to 0 (name, flag, List3 untouched).
  void removeAllRows();
  // Empties the queue for a new standard list: name "(No Name)", no rows, queue time 0, group
  // flag "0". List3 and gLastQueueIndex stay.
  void clearForNewList();
  // Full clear: as clearForNewList, and gLastQueueIndex = -1 (shown in LblLastQue).
  void clearQueue();
  // Before standard tracks are added to a queue that holds a group playlist: asks (Yes, No,
  // information icon) with firstLine, a line break, "Clear Group Playlist ", the list name and
  // " ?". Yes empties it (clearForNewList) and gives true; No gives false. A queue without a
  // group playlist gives true without asking.
  bool confirmReplaceGroupPlaylist(const QString& firstLine = kGroupQuestionQueue);

  // True when positions of the n rows are exactly 1 to n.
  bool positionsValid() const;

  // ---- The console's own queue commands ----------------------------------------------------

  // "Add To Queue": copies the selected rows of the library track list (text; columns 1 date,
  // 2 Hi, 3 BPM, 4 path, 5 track id, 6 main genre) into the queue. Command30, when given, is
  // set back to "Select All".
  void Command31_Click(ListView& libraryList, CommandButton* Command30 = nullptr);
  // Sort by the clicked column (1-based); the first column alternates between contents and
  // order of addition.
  void ListView2_ColumnClick(int column);
  void ListView2_ItemClick(ListItem* item);
  void ListView2_GotFocus();
  void Command11_Click();
  // Edit: the row's files are looked at beside the event loop (the disk may take seconds to
  // answer), and what they show is acted on once they have been: the editor opens, or the DJ is
  // told why it does not. A later Edit, or a row that is no longer the one selected, drops it.
  void CmdClEdit_Click();
  // True while what an Edit looks at of a row's files has not come back.
  bool editChecking() const { return editChecksOut_ > 0; }
  void CmdQueCut_Click();
  void CmdQueClear_Click();
  void CmdQueUp_Click();
  void CmdQueDown_Click();

  void FillQueueInfoColumn(const QString& mode);
  bool CanEditQueueRow() const;
  bool QueueHasRequests() const;
  // Marks the row of the serial (the row a deck was loaded from); a row no longer in the queue
  // is not marked.
  void MarkQueueRow(uint64_t queueRow, int mark);
  void markQueueRow(uint64_t queueRow, int mark) override { MarkQueueRow(queueRow, mark); }
  // True when the row the deck was loaded from is marked "Played- " and the deck is stopped.
  bool IsRecentlyPlayed(int deck) const;

 private:
  void setupColumns();
  void bindControls();
  void renderRow(int index);
  void renderAll();
  void renderReorder(const QVector<int>& order);
  void moveSelected(int offset);
  void repaint();
  void setSortHeader(const QString& text);
  void actOnEditCheck(const QueueEditCheck& check);
  bool fadeRunning() const { return host_.fadeRunning && host_.fadeRunning(); }
  bool previewMode() const { return host_.previewMode && host_.previewMode(); }

  Host host_;
  QueueModel model_;
  QString sortHeader_;  // the first column's title: how the rows were last sorted
  QString nextInfo_;    // what Command11 shows next: "Timings" or "Genres"
  std::vector<std::unique_ptr<QWidget>> owned_;
  QPointer<ListView> list_;
  QPointer<ListBox> scripts_;
  QPointer<TextBox> name_;
  QPointer<PictureBox> panel_;
  QPointer<Label> lastLabel_;
  QPointer<CommandButton> infoButton_;
  uint64_t editChecks_ = 0;  // the Edits clicked; the last one's look at the files counts
  int editChecksOut_ = 0;    // the looks at the files that have not come back
  // Lives as long as the queue: what comes back from beside the event loop after it is gone
  // reaches nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tarvo
