#pragma once
// The play queue's content: its rows in queue order, its name and folder, the group flag and the
// group scripts. The console's queue list (ListView2), its group-script list (List3), its name box
// (Text5) and the tag of the queue panel (Picture1(4)) render this model; nothing reads a queue
// row back from a list column. PlayQueue is the one writer interface over it.
//
// Rows are numbered from 1 in queue order. Every row also keeps its position in the order of
// addition (1..n, the row's Tag in the list), which a sort by position restores. Lives on the
// user-interface thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <cstdint>
#include <optional>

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
  // red, "Passed Over ": automatic play could not load the row's track and went on with the row
  // after it. The row stays what it was otherwise (an unplayed request stays one).
  qmPassedOver = 6,
};

// Row colours that carry meaning. Yellow is the one the queue tests: an unplayed request.
inline constexpr VbColorValue kQueueRequestColor = vbYellow;
inline constexpr VbColorValue kQueueSoundBiteColor = vbWhite;
inline constexpr VbColorValue kQueueAutoPlayColor = vbCyan;

// One queue row.
struct QueueRow {
  QString text;                       // the row text: the track's title
  QString comment;                    // origin or status ("Play Me", "Now Playing 21:04", ...)
  QString date;                       // gTrackDate
  QString hiPos;                      // gTrackHiPos
  QString bpm;                        // gTrackBpm
  QString path;                       // the music (or sound-bite) file
  QString requestData;                // request details; emptied when the row goes on air
  int trackId = 0;                    // the track's id in the track table; 0 for a sound bite
  QString info;                       // main genre, or the length in the timings view
  int position = 0;                   // place in the order of addition, 1..n
  uint64_t serial = 0;                // names the row while it is in the queue; never given twice
  int32_t secondsAdded = 0;           // the whole seconds this row added to the queue time
  int mark = 0;                       // the last QueueMark written, 0 for none
  bool request = false;               // an unplayed request
  std::optional<VbColorValue> color;  // text colour; none: the list's normal colour

  // The text of a list column (0 the row text, then the QueueColumn numbers; column 5, "Plist
  // Data", is always empty).
  QString column(int column) const;
  // The colour the row is drawn in: the request colour for an unplayed request, else `color`.
  std::optional<VbColorValue> shownColor() const;
};

class QueueModel : public QObject {
  Q_OBJECT

 public:
  explicit QueueModel(QObject* parent = nullptr);

  int count() const { return int(rows_.size()); }
  // 1-based; a number outside 1..count() raises error 9 (subscript out of range).
  const QueueRow& row(int index) const;

  // Appends a row at the end; its position is the new count, its serial one no row of this model
  // had before (a clear does not start them again). Returns its index.
  int append(QueueRow row);
  // Removes a row; the positions after its own move down by one. Returns the removed row.
  QueueRow remove(int index);
  // Removes every row.
  void clear();
  // Moves a row to another index, the rows between closing up.
  void move(int from, int to);
  // Stable sort by a column's text, compared without regard to case.
  void sortByColumn(int column, bool descending);
  // Puts the rows back in the order of addition. A row whose position matches no place (only
  // when positions were broken) goes after the others, so that no row is lost or doubled.
  void restoreOrderOfAddition();
  // Changes a row through `edit` and reports the change.
  template <class F>
  void update(int index, F edit) {
    edit(at(index));
    emit rowChanged(index);
  }

  // The first row (from the top) of the track id, or 0.
  int findTrack(long long trackId) const;
  // The row of the serial, or 0 when it is no longer in the queue (0 names no row).
  int findSerial(uint64_t serial) const;
  // The first row (from the top) whose file is the path, or 0.
  int findPath(const QString& path) const;
  // True when the positions of the n rows are exactly 1 to n.
  bool positionsValid() const;

  QString listName() const { return name_; }
  void setListName(const QString& name);
  // The folder of the playlist last loaded.
  QString listFolder() const { return folder_; }
  void setListFolder(const QString& folder);
  // True while the queue holds a group playlist.
  bool groupPlaylist() const { return group_; }
  void setGroupPlaylist(bool group);
  // One group script line per entry of the group playlist in the queue, in entry order (a track
  // the playlist holds twice has one row and two lines).
  QStringList groupScripts() const { return scripts_; }
  void setGroupScripts(const QStringList& scripts);
  void appendGroupScript(const QString& script);

 signals:
  void rowInserted(int index);
  void rowRemoved(int index);
  void rowChanged(int index);
  // The rows now stand in a new order: order[i] is the former index of the row now at i + 1.
  void reordered(const QVector<int>& order);
  void cleared();
  void listNameChanged();
  void listFolderChanged();
  void groupPlaylistChanged();
  void groupScriptsChanged();

 private:
  QueueRow& at(int index);
  void applyOrder(const QVector<int>& order);
  std::vector<QueueRow> rows_;
  uint64_t lastSerial_ = 0;
  QString name_;
  QString folder_;
  bool group_ = false;
  QStringList scripts_;
};

}  // namespace tarvo
