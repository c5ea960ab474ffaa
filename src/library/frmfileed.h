#pragma once

// The track file editor: works on one file of the library manager's current view, a music file or
// a jingle. For a music file it shows and saves the release date, tempo, chart position, start and
// end style and comments of the track information file; for any file it renames or deletes the
// file together with everything that refers to it, and it can hand the manager's file list to the
// WAV-to-MP3 encoder. An on-screen keyboard types into its text boxes.
//
// The library manager opens it for the selected row of its file list (LibraryManagerLink) and
// stays disabled until the editor unloads.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "library/EditorFields.h"
#include "library/TrackInfoFile.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/fso/ChangedOnDisk.h"

class QAction;
class QMenu;
class QMenuBar;

namespace tarvo {

class cProgressBar;

class frmfileed : public Form {
  Q_OBJECT

 public:
  frmfileed();
  ~frmfileed() override;

  void setVisible(bool visible) override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();

  // ---- Handlers ----
  // The checks that run when the focus leaves the chart-position or tempo box: true (Cancel) when
  // the box does not hold a number; the message is shown and the box keeps the focus.
  bool Text3_Validate();
  bool Text4_Validate();
  void Command1_Click(int index);  // an on-screen key
  void Command4_Click();           // backspace
  void Command5_Click();           // "Rename As >"
  void Command2_Click();           // "Delete This File"
  void Cmp3_Click();               // "Convert to Mp3"
  void Command6_Click();           // "Save And Close"
  void Cmdclose_Click();           // "Close"

  // ---- Procedures ----
  void PrepareFields();
  void LoadInfoFields();
  // Hands the save of the fields to the writer of the queued saves and brings the manager's row
  // and the track table in step; false when it could not be handed in (the DJ was told). The
  // writer writes only over what the editor read (or what the program itself wrote there
  // since); a save it does not make is said then, the row and the table show the disk again, and
  // the fields typed come back at the next opening of the editor on the file.
  bool SaveInfoFields();
  void SetFileEditorReady(bool ready);
  // Completes a typed name with the file's extension (the rename box shows the result).
  QString CompleteNewName(const QString& name);
  void RenameTrackFile();
  void DeleteTrackFile();

  // ---- State ----
  const QString& ViewFolder() const { return viewFolder_; }
  const QString& FileName() const { return fileName_; }
  const QString& FileExtension() const { return fileExtension_; }
  const QString& NewFileName() const { return newFileName_; }
  // The file the editor works on: the row's path, resolved.
  const QString& filePath() const { return filePath_; }
  const QString& InfoFileBase() const { return infoFileBase_; }
  bool FileDeleted() const { return fileDeleted_; }
  bool EncodeRequested() const { return encodeRequested_; }
  TextBox* TargetBox() const { return targetBox_; }
  bool musicView() const { return musicView_; }
  // True while the fields show what an earlier save that was not made kept.
  bool showingKeptEdits() const { return showingKept_; }
  // True from the opening until the information file has been read: the fields wait.
  bool reading() const { return reading_; }
  cProgressBar* progressBar() const { return bar_.get(); }

  // ---- Controls ----
  Label* Label1;            // the file name
  TextBox* Text1;           // rename box
  CommandButton* Command5;  // "Rename As >"
  CommandButton* Command2;  // "Delete This File"
  Label* Label3;
  ComboBox* Combo1;  // year
  ComboBox* Combo2;  // month
  TextBox* Text3;    // chart position
  TextBox* Text4;    // tempo
  Label* Label2;
  PictureBox* Picture2;
  OptionButton* Option1;  // starts strong
  OptionButton* Option2;  // starts soft
  PictureBox* Picture3;
  OptionButton* Option3;                 // ends strong
  OptionButton* Option4;                 // ends soft
  TextBox* Text2;                        // comments
  std::vector<CommandButton*> Command1;  // on-screen keys 0..37
  CommandButton* Command4;               // backspace
  CommandButton* Command6;               // "Save And Close"
  CommandButton* Cmdclose;               // "Close"
  PictureBox* Picture1;                  // progress bar surface
  VbTimer* Timer1;
  QMenuBar* menuBar;
  QMenu* ftool;   // "Tools"
  QAction* Cmp3;  // "Convert to Mp3"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void close();
  void showProgress(int value, int max, const QString& text);
  void showProgressText(const QString& text);
  bool validateNumber(TextBox* box, const QString& message);
  // Runs the check of the box that has the focus (a button takes none); false when it failed.
  bool validateFocusBox();
  void refuseOpening(const QString& message);
  void applyRename();
  int tableId() const;
  // The information file as the fields make it (boxes left empty as a save writes them).
  TrackInfoFile editedInfo() const;
  void showInfo(const TrackInfoFile& info);
  // The fields while the information file is read: they wait, and only Close acts.
  void showReading(bool reading);
  // Shows what the read of the information file found.
  void showInfoRead(const TrackInfoRead& found);

  QString viewFolder_;
  QString fileName_;
  QString fileExtension_;
  QString newFileName_;
  QString filePath_;
  QString infoFileBase_;
  int rowIndex_ = 0;         // the manager's row (1-based)
  QString rowRef_;           // the row's column 11
  TrackInfoFile info_;       // the information file as read
  FileContent read_;         // its bytes as read
  TrackInfoFile shownInfo_;  // the file as the fields made it right after the opening
  bool infoLoaded_ = false;
  bool reading_ = false;
  bool showingKept_ = false;
  bool fileDeleted_ = false;
  bool encodeRequested_ = false;
  bool musicView_ = false;
  bool closing_ = false;
  QPointer<TextBox> targetBox_;
  std::unique_ptr<cProgressBar> bar_;
  YieldPacer progressPacer_;  // paces the progress bar's redraws and yields
};

}  // namespace tarvo
