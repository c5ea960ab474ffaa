#pragma once

// The play queue: the console's ordered list of tracks to play next. It lives in controls of the
// console (the queue list ListView2, the group-script list List3, the list name Text5 and the tag
// of the queue panel Picture1(4) as the group flag); every writer of queue rows (the console's
// own commands, the library browser, the track search, requests, the playlist manager and the
// sound bites) goes through this one class, so that the row layout, the row positions and the
// queue time gQueueSeconds stay right whoever writes.

#include <QPointer>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

// Columns of the queue list (the row text is column 0; these are SubItems indexes).
enum QueueColumn : int {
  qcComment = 1,    // origin or status text
  qcDate = 2,       // gTrackDate
  qcHi = 3,         // gTrackHiPos
  qcBpm = 4,        // gTrackBpm
  qcPlistData = 5,  // always empty
  qcPath = 6,       // full path of the music (or sound-bite) file
  qcReqData = 7,    // request details of a request row
  qcMref = 8,       // track id as decimal text; "0" for a sound bite
  qcGenre = 9,      // main genre, or the timings/genres view
};

// The marks MarkQueueRow writes.
enum QueueMark : int {
  qmFaded = 2,       // white, "Faded- "
  qmNowPlaying = 3,  // magenta, "Now Playing "
  qmStopped = 4,     // green, "Stopped "
  qmPlayed = 5,      // green, "Played- "
};

// Row colours that carry meaning. Yellow is the one the queue tests: an unplayed request.
inline constexpr VbColorValue kQueueRequestColor = vbYellow;
inline constexpr VbColorValue kQueueSoundBiteColor = vbWhite;
inline constexpr VbColorValue kQueueAutoPlayColor = vbCyan;

inline const QString kEmptyQueueName = QStringLiteral("(No Name)");
inline const QString kQueueHeaderStart = QStringLiteral("Tracks (By Position Or Contents)");
inline const QString kQueueHeaderByContents = QStringLiteral("Tracks ( By List Contents )");
inline const QString kQueueHeaderByPosition = QStringLiteral("Tracks ( By List Position )");
// The first line of the question before standard tracks replace a group playlist.
inline const QString kGroupQuestionQueue =
    QStringLiteral("You Cant Add Std Tracks To A Group Playlist !");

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
  std::optional<VbColorValue> color;

  // A track row with the track table's date, chart position, BPM, path and main genre
  // ("UnDefined" when the track has none). The id must be valid (isValidTrackId).
  static QueueEntry forTrack(long long trackId, const QString& text, const QString& comment);
};

class PlayQueue {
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
    std::function<bool()> fadeRunning;                    // FadeRunning
    std::function<bool()> previewMode;                    // PreviewMode
    std::function<QString(int deck)> deckTrackIdCaption;  // the deck's track id label (2 or 3)
    std::function<int(int deck)> deckState;               // the deck's state label as a number
    // Opens the group playlist editor (true) or the track data editor (false) as a tool form.
    std::function<void(bool groupEditor)> openEditor;
    // The wall-clock time of day the marks carry.
    std::function<QTime()> timeOfDay;
  };

  // A queue that owns all its controls.
  PlayQueue();
  PlayQueue(Controls controls, Host host);
  ~PlayQueue();
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;

  Host& host() { return host_; }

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

  // A row's position in the order of addition (its Tag, read by numeric value).
  static int position(const ListItem* item);
  // The track id of column 8, when it names a track of the track table; nullopt otherwise
  // (a sound bite, or a track a library reload removed).
  static std::optional<int> trackIdOf(const ListItem* item);
  // The text colour of the row; nullopt for the list's normal colour.
  static std::optional<VbColorValue> rowColor(const ListItem* item);
  // Paints the row text and the given columns in a colour.
  static void setRowColor(ListItem* item, VbColorValue color, std::initializer_list<int> columns);
  static bool isRequestRow(const ListItem* item);

  // Appends a row: position = its index; a track row (trackId not 0) must name a track of the
  // track table and adds the whole seconds of its length to gQueueSeconds. Returns the new row,
  // or nullptr when the track id is refused. Selection and scrolling are the caller's.
  ListItem* appendRow(const QueueEntry& entry);
  // Appends a sound bite: "Sound Bite", white, "N/A" columns, track id "0", no queue time.
  ListItem* appendSoundBite(const QString& name, const QString& path);
  // The first row from the top whose column 8 has the numeric value of the track id.
  ListItem* findTrack(long long trackId) const;
  // The first row from the top whose column 6 is the path.
  ListItem* findPath(const QString& path) const;
  // Removes a row as the cut command does: queue time lowered by the whole seconds the row
  // added, later positions lowered by one. The selection is left to the caller.
  void removeRow(int index);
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
  void CmdClEdit_Click();
  void CmdQueCut_Click();
  void CmdQueClear_Click();
  void CmdQueUp_Click();
  void CmdQueDown_Click();

  void FillQueueInfoColumn(const QString& mode);
  bool CanEditQueueRow() const;
  bool QueueHasRequests() const;
  void MarkQueueRow(long long trackId, int mark);
  bool IsRecentlyPlayed(int deck) const;

 private:
  void setupColumns();
  void restoreOrderOfAddition();
  void moveSelected(int offset);
  void repaint();
  bool fadeRunning() const { return host_.fadeRunning && host_.fadeRunning(); }
  bool previewMode() const { return host_.previewMode && host_.previewMode(); }
  void lowerQueueSeconds(const ListItem* item);

  Host host_;
  std::vector<std::unique_ptr<QWidget>> owned_;
  QPointer<ListView> list_;
  QPointer<ListBox> scripts_;
  QPointer<TextBox> name_;
  QPointer<PictureBox> panel_;
  QPointer<Label> lastLabel_;
  QPointer<CommandButton> infoButton_;
};

}  // namespace tarvo
