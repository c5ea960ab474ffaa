#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "intake/EncodedRows.h"
#include "intake/ListedRows.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

class QFrame;

namespace tarvo {

class ListLabelEdit;

// One staged file of the transfer list.
struct StagedRow {
  QString label;   // "File Name": the track's file name with its extension
  QString artist;  // the artist folder's name, or as edited
  QString album;
  QString genre;
  QString date;  // "0000-xxx" for none
  qint64 size = 0;
  QString path;  // the staged file's full path
};

// What the DJ set on one staged file's row: a column edit or a file-name edit. Each value the DJ
// gave is held; the others come from the folder, the name and the tag at every fill.
struct StagedRowEdits {
  std::optional<QString> label;
  std::optional<QString> artist;
  std::optional<QString> album;
  std::optional<QString> genre;
  std::optional<QString> date;
};

// What the move does with a track that is already in the music folder.
enum class DuplicateChoice { Skip, Replace, Numbered };

// The transfer window "Track File Transfer": the road by which staged files (intake/StagedName.h)
// reach the library. It lists every staged file with the artist, album, genre and date taken from
// its folder, its name and its tag; the DJ corrects them and the file names, deletes unwanted
// files, hands WAV files to the encoder and moves the selected MP3 files into the library: each
// gets its reference folders, its place in the music folder, a track information file, an entry
// in the track table and a row in the library manager's list.
//
// The rows live in `rows()`; ListView1 shows them in the same order (intake/ListedRows.h). Every
// activation, and a move that leaves rows, refills them from the utility folder; what the DJ set
// on a row stays with its staged file through every refill until the file leaves the folder. A
// WAV row converted by the encoder hands what it holds to the MP3 file made from it.
class FrmTransfer : public Form, public EncodedRows {
  Q_OBJECT

 public:
  FrmTransfer();
  ~FrmTransfer() override;

  void Form_Initialize() override;
  void Form_Load() override;
  // Every activation refills the list from the utility folder (just after the activation), unless
  // the list is being filled, deleted from or moved, or the encoder is working on its rows.
  void Form_Activate() override;
  // Refused while the list is filled, or rows are deleted or moved.
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  void FillReferenceBoxes();
  void FillStagedList();
  void UpdateRowButtons();
  void Timer1_Timer() { ZOrder(0); }
  void CmdSelect_Click();
  void ListView1_ColumnClick(int column);
  void Command1_Click();
  void Form_Click();
  void ListView1_BeforeLabelEdit(int& cancel);
  void ListView1_AfterLabelEdit(int& cancel, QString& newString);
  void CmdDelete_Click();
  void CmdMp3_Click();
  void Command5_Click() { unload(*this); }
  // The encoder made `mp3Path` from the staged WAV file `wavPath`: the row shows the MP3 file, and
  // the MP3 file keeps, through every refill, all the row held (its file name with the MP3
  // extension, artist, album, genre and date), as if the DJ had set each on it.
  void rowConverted(const QString& wavPath, const QString& mp3Path) override;

  // ---- The move into the library ----
  void CmdMove_Click();
  void MoveSelectedTracks();
  // Asks the "File Duplication" question for a destination that exists.
  DuplicateChoice ResolveDuplicate(const QString& destination, const QString& label);
  // The first free numbered name "<track name>_<n>.<ext>" (proper case) in the music folder, n
  // from 1; nullopt when every number up to 32767 is taken.
  static std::optional<QString> NumberedFileName(const QString& trackName, const QString& ext);
  // Rewrites an existing track information file for a replaced track: line 12 "?", line 13 the
  // new length ("-1" when unmeasured), one comment "Track Was Replaced On <date>"; a file shorter
  // than 13 lines keeps its lines (line 12 changed when it has one). Atomic. Returns whether the
  // file had a line 13.
  static bool ReplaceTrackData(const QString& infoPath, std::optional<double> seconds);

  // How often, in milliseconds, the window is drawn during a move (tests change it). The list is
  // not drawn row by row: drawing it took longer than moving a file, and the progress bar and the
  // list's remaining rows read the same at this pace.
  static inline qint64 moveDrawEveryMs = 100;

  const std::vector<StagedRow>& rows() const { return list_->rows(); }
  bool isSelected(int index) const { return list_->isSelected(index); }
  void setSelected(int index, bool selected) { list_->setSelected(index, selected); }
  cProgressBar* progressBar() const { return progress_.get(); }
  cDshow* meter() const { return meter_.get(); }
  ListLabelEdit* labelEdit() const { return labelEdit_; }

  ListView* ListView1;
  Label* Label2;
  ComboBox* Combo1;
  ComboBox* Combo2;
  ComboBox* Combo3;
  ComboBox* Combo4;
  ComboBox* Combo5;
  std::vector<Label*> Label1;  // "Artists", "Albums", "Genre", "Years", "Months"
  CommandButton* CmdSelect;
  CommandButton* Command1;
  CommandButton* CmdDelete;
  CommandButton* CmdMp3;
  CommandButton* CmdMove;
  CommandButton* Command5;
  PictureBox* Picture1;
  VbTimer* Timer1;
  QFrame* Shape1;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // What one move shares across its rows (the lengths measured ahead, the batch made durable at
  // its end, the staged files deleted after that); set while the move runs.
  struct MoveBatch;

  static void showRow(ListItem& item, const StagedRow& row);
  // The staged files of the selected rows. A question remembers them when it is asked: the list
  // may be filled again while its box waits (the window activated anew), and its rows come back
  // unselected.
  QSet<QString> selectedPaths() const;
  // Selects the rows of these staged files and no others (a file that left the folder has no row
  // any more); returns how many are selected.
  int selectPaths(const QSet<QString>& paths);
  // Moves one selected row; false ends the move (too little space). Failures go to `failures`.
  bool moveRow(int index, QStringList& failures);
  // The move's pass over the selected rows, bottom up.
  void moveRows(QStringList& failures);
  // The end of a move: its files made durable, then the staged files of the moved rows deleted.
  void finishMove(MoveBatch& batch, QStringList& failures);
  static void deleteStagedFile(const QString& path, const QString& label, QStringList& failures);

  MoveBatch* moveBatch_ = nullptr;
  std::unique_ptr<ListedRows<StagedRow>> list_;
  std::unique_ptr<cProgressBar> progress_;
  std::unique_ptr<cDshow> meter_;
  // What the DJ set on the rows, by staged file path (see StagedRowEdits).
  QHash<QString, StagedRowEdits> edits_;
  ListLabelEdit* labelEdit_ = nullptr;
  QString editExtension_;  // the extension of the label being edited
  bool selectAllNext_ = true;
  // True while the list is filled or rows are deleted or moved: these yield to the event loop, and
  // an activation meanwhile must not refill the list under them.
  bool busy_ = false;
};

}  // namespace tarvo
