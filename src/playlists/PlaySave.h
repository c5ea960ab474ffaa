#pragma once

// The playlist manager ("Playlist Manager"): the playlist categories (List1), the playlists of the
// selected category (List2), the name box (Text1) and the entry list of the selected playlist
// (File1, with its count in Label5). Its opener sets gPlaylistManagerMode before showing it:
//   -1 manage, 0 save library-manager rows (the library manager opens these two),
//    1 load into the play queue, 2 save the play queue (the console's tool form),
//    3 session rows as a group playlist, 4 session rows as a standard playlist (the session list).
// Save and Load act on the console's play queue (mode 2 and 1) and on the session rows the
// session list hands over (modes 3 and 4). The requested-tracks panel (Picture2, opened by
// Command2) lists the request counts of "Most Requested" and puts requested tracks into the play
// queue (mode 1). The Tools menu opens the playlist generator (frmcreatePlist) by its registered
// name. The category, playlist and entry upkeep and the repair ("&Repair Playlist Structure") are
// in PlaySaveUpkeep.cpp.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/cProgressBar.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "playlists/FileList.h"
#include "playlists/PlaylistWriter.h"
#include "playlists/Requests.h"
#include "playlists/SessionScripts.h"

namespace tarvo {

class PlayQueue;

inline const QString kPlaySaveForm = QStringLiteral("PlaySave");

class PlaySave : public Form {
  Q_OBJECT

 public:
  PlaySave();
  ~PlaySave() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

  void RefreshPlaylistLists();
  void EnableManagerControls(bool enable);
  void List1_Click();
  void List2_Click();
  void List2_DblClick();
  void Cmdsave_Click();
  void CmdLoad_Click();
  void Command1_Click();
  // "&Generate Play List": disables the form and its Timer1 and opens the generator.
  void genlist_Click();
  void Timer1_Timer();
  // The requested-tracks panel.
  void Command2_Click();
  void CompileRequestList();
  void CmdReqAdQu_Click();
  void CmdReqSel_Click();
  void Command3_Click();
  void CmdReqEx_Click();
  // The request counts the panel lists, one per row of ListView1, in row order.
  const std::vector<RequestCountRow>& requestRows() const { return requestRows_; }

  // Upkeep: new, rename and delete a category; rename and delete a playlist; delete one entry
  // and renumber the rest; repair the broken entries of every playlist.
  void CmdNgroup_Click();
  void CmdRenCat_Click();
  void CmdDelGroup_Click();
  void CmdRenPlist_Click();
  void CmdDelPlist_Click();
  void Command4_Click();
  void pstruct_Click();

  // The mode the form was loaded in.
  int mode() const { return mode_; }
  // The playlists folder as the form took it at load.
  QString playlistsRoot() const { return root_; }
  // The folder of the playlist selected in List2 ("" with none).
  QString selectedPlaylistFolder() const;
  // Set by a save that could not write everything.
  bool saveErrors() const { return saveErrors_; }
  // A repair (pstruct_Click) runs beside the console: the manager waits for it, disabled.
  bool Repairing() const { return repairing_; }

  // The play queue the save (mode 2) and the load (mode 1) act on; none set: the loaded
  // console's.
  static inline std::function<PlayQueue*()> playQueue;
  // Modes 3 and 4: the session rows to save, handed over by the session list (its selected load
  // rows with their "Arguments" filled in).
  void setSessionRows(SessionSelection rows) { sessionRows_ = std::move(rows); }
  // Mode 0: the library manager's selected rows (title and music file); set by the program's
  // start-up. (The library manager opens the form through openForm, which enables it again when
  // the form unloads.)
  static inline std::function<std::vector<PlaylistSaveRow>()> libraryRows;

  ListBox* List1 = nullptr;
  ListBox* List2 = nullptr;
  TextBox* Text1 = nullptr;
  FileList* File1 = nullptr;
  Label *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
        *Label5 = nullptr, *Label7 = nullptr;
  CommandButton *CmdNgroup = nullptr, *CmdRenCat = nullptr, *CmdDelGroup = nullptr,
                *CmdRenPlist = nullptr, *CmdDelPlist = nullptr, *Command4 = nullptr,
                *Cmdsave = nullptr, *CmdLoad = nullptr, *Command2 = nullptr, *Command1 = nullptr;
  // The requested-tracks panel and its controls.
  PictureBox* Picture2 = nullptr;
  Label *Label6 = nullptr, *Label8 = nullptr;
  ListView* ListView1 = nullptr;
  CommandButton *CmdReqAdQu = nullptr, *Command3 = nullptr, *CmdReqSel = nullptr,
                *CmdReqEx = nullptr;
  PictureBox* Picture1 = nullptr;
  VbTimer* Timer1 = nullptr;
  QMenu* tls = nullptr;
  QAction* pstruct = nullptr;
  QAction* genlist = nullptr;

  cProgressBar* progressBar() const { return bar_.get(); }

 protected:
  // A click on the manager's own surface closes the requested-tracks panel.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void buildRequestPanel();
  static PlayQueue* targetQueue();
  // The end of a save handed to the writer, on the event loop: the lists follow what the disk
  // holds, and a save that failed (or a row it refused) is said and logged. `self` is the form
  // that handed it in (gone when it has unloaded since). A save of the queue (`queueNameBefore`:
  // the name the queue had) that wrote nothing gives the queue that name back while it still
  // carries the playlist's.
  static void playlistWritten(const QPointer<PlaySave>& self, const QString& name,
                              const QString& folder, bool created, QStringList problems,
                              const PlaylistWriteResult& result, std::exception_ptr error,
                              const std::optional<QString>& queueNameBefore);
  std::vector<PlaylistSaveRow> rowsToSave(bool group, QStringList& problems) const;
  void disableWithTag(CommandButton* control);

  int mode_ = 0;
  QString root_;
  bool saveErrors_ = false;
  bool repairing_ = false;
  SessionSelection sessionRows_;
  std::unique_ptr<cProgressBar> bar_;
  std::vector<RequestCountRow> requestRows_;
};

}  // namespace tarvo
