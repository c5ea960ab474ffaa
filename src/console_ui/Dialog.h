#pragma once

// The track search ("Track Search"): one of the console's tool forms. It walks the whole track
// table and lists every track whose title, artists, albums or categories contain a search text
// and whose year, chart position and BPM equal the values given (console_ui/TrackSearch.h). From
// the result list the DJ adds tracks to the play queue, through the console's PlayQueue, or hands
// one track to the request form. An on-screen keyboard types into the search box the DJ left for
// it.
//
// The walk yields to the event loop about every 10 ms and shows each yield's new rows in one batch,
// so results appear while it goes on; the search button then reads "CANCEL" and interrupts it.
// Closing the dialog during a walk ends the walk.

#include <QPointer>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "console/RequestSource.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class PlayQueue;
class TrackIdMap;

class Dialog : public Form, public RequestSource {
  Q_OBJECT

 public:
  Dialog();
  ~Dialog() override;

  // ---- Controls (objectName = the name) ----
  TextBox *Text1, *Text2, *Text3, *Text4;  // search text, chart position, BPM, year
  Label *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
  PictureBox *Picture1, *Picture2;  // the "Containing" and "Search For" option groups
  OptionButton *Option1, *Option2, *Option3, *Option6;  // title, artist, album, genre
  OptionButton *Option4, *Option5;                      // any part, the whole search string
  CheckBox* Check1;                                     // "Display By Track Title - Artist"
  CommandButton *OKButton, *CmdAdd, *Command5, *Command4, *Command2, *Command3;
  std::array<CommandButton*, 39> Command1{};  // the keys, indexes 1 to 38
  ListView* ListView1;                        // the search results
  VbTimer* Timer1;                            // keeps the dialog in front

  // ---- Where it writes and what it hands back to ----
  // The play queue Add To Queue writes into, the console the dialog enables at its unload and the
  // console's library track list that then gets the focus. At load they are taken from the
  // console's default instance when it is loaded.
  PlayQueue* playQueue = nullptr;
  QPointer<QWidget> console;
  QPointer<QWidget> consoleTrackList;

  // ---- State ----
  int SearchKind = 1;
  QString SearchText;
  QString YearCriterion, HiCriterion, BpmCriterion;
  bool StopSearch = false;
  QPointer<TextBox> TargetBox;  // the search box the keys type into
  int DisplayOrder = 0;         // 0 the names as stored, 1 "Title - Artist"
  bool searching() const { return searching_; }
  // The track a result row shows; nullopt for a row of no track.
  static std::optional<int> trackIdOf(const ListItem* row);

  // ---- Procedures ----
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
  void OKButton_Click();
  void getit();
  void SetSearchControlsEnabled(bool enabled);
  void SwapDisplayOrder(int order);
  void Check1_Click();
  void CmdAdd_Click();
  void Command5_Click();
  void Command4_Click();
  void Command2_Click();
  void Command1_Click(int index);
  void Command3_Click();
  // A search box lost the focus to a key: the keys type into it from now on.
  void Text1_Validate() { TargetBox = Text1; }
  void Text2_Validate() { TargetBox = Text2; }
  void Text3_Validate() { TargetBox = Text3; }
  void Text4_Validate() { TargetBox = Text4; }
  void ListView1_ColumnClick(int column);  // 1-based, as the header reports it
  void ListView1_DblClick() { CmdAdd_Click(); }
  void Timer1_Timer();

  // A library load numbered the tracks anew: each result row takes its track's new id, and the
  // rows of a track that is gone leave the list. A search still walking stops, as the table it
  // walked was replaced.
  void followTrackIds(const TrackIdMap& map);
  // A track was renamed (the track table holds its new name already): its rows show the new name
  // and file.
  void followTrackRename(long long trackId);
  // A track was deleted: its rows (by id, or by file for an id below 1) go.
  void followTrackDelete(long long trackId, const QString& path);

  // ---- The request hand-over (Add As Request) ----
  std::optional<RequestedTrack> requestedTrack() const override;
  void requestFormClosed() override;

  // The least time between two yields of the walk (10 ms by default; 0 yields at every track).
  static void setYieldIntervalMs(int ms);
  // Called with each track id before its result row is made (none by default). Tests raise an
  // error from it to stand for a failure inside the walk.
  static void setRowProbe(std::function<void(int id)> probe);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void buildControls();
  ListItem* newRow(int id) const;
  // Makes the rows of the first `count` tracks of `ids` (a track a library change blanked since
  // the walk found it gets none) and appends them to `made`; those ids leave `ids`, also when
  // making a row fails (the id whose row failed leaves with them; the rows made before it stay in
  // `made`).
  void makeRows(std::vector<int>& ids, size_t count, QList<ListItem*>& made) const;
  // Adds the rows made to the result list as one batch and shows the last of them; `made` is
  // left empty.
  void addRows(QList<ListItem*>& made);
  void typeIntoTarget(const std::function<QString(const QString&)>& edit);
  bool isSearchBox(const QObject* w) const;
  bool searching_ = false;
  // The last search's rows, out of the list already; the next walk deletes them a step at a
  // time once it has nothing else to do, and the rest when it ends.
  QList<QTreeWidgetItem*> oldRows_;
  bool selectAllNext_ = true;  // what Command4 does next: select all (true) or clear all
};

// Caption of a key of the on-screen keyboard ("" for the blank key 27 and indexes outside 1..38).
QString SearchKeyCaption(int index);

}  // namespace tarvo
