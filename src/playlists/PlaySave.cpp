#include "playlists/PlaySave.h"

#include <QMenuBar>
#include <QPointer>
#include <exception>
#include <memory>

#include "app/FsystemControl.h"
#include "app/GroupScript.h"
#include "app/ToolForms.h"
#include "app/WindowSettings.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"
#include "playlists/frmcreatePlist.h"

namespace tarvo {

namespace {

const QString kStartup = QStringLiteral("Startup");

int settingNumber(const QString& key) {
  bool ok = false;
  const int value = GetSetting(kStartup, key, QStringLiteral("0")).trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

PlaySave::PlaySave() {
  setObjectName(kPlaySaveForm);
  setCaption(QStringLiteral("Playlist Manager"));
  setFixedSize(560, 430);
  // The bar comes first: the controls below are placed in window pixels, under it.
  MenuBar();

  auto label = [this](const char* name, const char* caption, int x, int y, int w) {
    auto* l = new Label(this, QString::fromLatin1(name));
    l->setCaption(QString::fromLatin1(caption));
    l->setGeometry(x, y, w, 20);
    return l;
  };
  auto button = [this](const char* name, const char* caption, int x, int y, int w) {
    auto* b = new CommandButton(this, QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(x, y, w, 26);
    return b;
  };
  Label2 = label("Label2", "Categories", 12, 32, 160);
  Label1 = label("Label1", "Playlists", 188, 32, 160);
  Label4 = label("Label4", "Playlists", 376, 32, 60);
  Label3 = label("Label3", "Playlist Name", 12, 300, 160);
  Label7 = label("Label7", "", 480, 32, 68);
  Label5 = label("Label5", "0", 436, 32, 40);

  List1 = new ListBox(this, QStringLiteral("List1"));
  List1->setGeometry(12, 54, 164, 200);
  List1->onClick = [this] { List1_Click(); };
  List2 = new ListBox(this, QStringLiteral("List2"));
  List2->setGeometry(188, 54, 176, 200);
  List2->onClick = [this] { List2_Click(); };
  List2->onDblClick = [this] { List2_DblClick(); };
  File1 = new FileList(this, QStringLiteral("File1"));
  File1->setGeometry(376, 54, 172, 200);
  File1->setPattern(kPlaylistEntryPattern);
  Text1 = new TextBox(this, QStringLiteral("Text1"));
  Text1->setGeometry(12, 322, 352, 24);
  Text1->setSelectsDefault(true);  // the queue's or the clicked playlist's name

  CmdNgroup = button("CmdNgroup", "New", 12, 260, 52);
  CmdRenCat = button("CmdRenCat", "Rename", 68, 260, 54);
  CmdDelGroup = button("CmdDelGroup", "Delete", 126, 260, 50);
  CmdRenPlist = button("CmdRenPlist", "Rename", 188, 260, 84);
  CmdDelPlist = button("CmdDelPlist", "Delete", 280, 260, 84);
  Command4 = button("Command4", "Delete Play List Item", 376, 260, 172);
  Cmdsave = button("Cmdsave", "Save", 376, 320, 84);
  CmdLoad = button("CmdLoad", "Load", 464, 320, 84);
  Command2 = button("Command2", "View Requested Tracks List", 12, 390, 220);
  Command1 = button("Command1", "Exit", 464, 390, 84);
  Cmdsave->onClick = [this] { Cmdsave_Click(); };
  CmdLoad->onClick = [this] { CmdLoad_Click(); };
  Command1->onClick = [this] { Command1_Click(); };
  CmdNgroup->onClick = [this] { CmdNgroup_Click(); };
  CmdRenCat->onClick = [this] { CmdRenCat_Click(); };
  CmdDelGroup->onClick = [this] { CmdDelGroup_Click(); };
  CmdRenPlist->onClick = [this] { CmdRenPlist_Click(); };
  CmdDelPlist->onClick = [this] { CmdDelPlist_Click(); };
  Command4->onClick = [this] { Command4_Click(); };

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(12, 356, 536, 24);
  Picture1->setVisible(false);

  buildRequestPanel();

  tls = MenuBar()->addMenu(QStringLiteral("&Tools"));
  pstruct = tls->addAction(QStringLiteral("&Repair Playlist Structure"));
  genlist = tls->addAction(QStringLiteral("&Generate Play List"));
  onMenuClick(pstruct, [this] { pstruct_Click(); });

  // The generator is opened by its registered name.
  enableLauncher(genlist, kCreatePlistForm);
  onMenuClick(genlist, [this] { genlist_Click(); });

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

PlaySave::~PlaySave() = default;

void PlaySave::Form_Initialize() {
  bar_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*bar_, Picture1);
}

void PlaySave::Form_Load() {
  try {
    mode_ = gPlaylistManagerMode;
    const bool fromLibraryManager = mode_ == -1 || mode_ == 0;
    const QString prefix = fromLibraryManager ? QStringLiteral("D") : QString();
    Move(settingNumber(prefix + QStringLiteral("PlaySavePosx")),
         settingNumber(prefix + QStringLiteral("PlaySavePosy")));

    root_ = gPaths[1].isEmpty() ? QString() : gFso.ResolvePath(gPaths[1]);
    DoEvents();
    if (!gDmanAccess) {
      for (CommandButton* b :
           {CmdDelGroup, CmdDelPlist, CmdRenPlist, CmdRenCat, Command4, Command3}) {
        disableWithTag(b);
      }
      pstruct->setEnabled(false);  // the repair deletes entries
    }
    switch (mode_) {
      case -1:
        disableWithTag(CmdLoad);
        disableWithTag(Cmdsave);
        disableWithTag(CmdReqAdQu);
        Label7->setCaption(QStringLiteral("Edit"));
        break;
      case 0:
        disableWithTag(CmdLoad);
        disableWithTag(Command2);
        disableWithTag(CmdReqAdQu);
        Label7->setCaption(QStringLiteral("SAVE"));
        break;
      case 1:
        disableWithTag(Cmdsave);
        Label7->setCaption(QStringLiteral("LOAD"));
        Text1->setLocked(true);
        break;
      default:  // 2, 3, 4
        disableWithTag(CmdLoad);
        disableWithTag(Command2);
        Label7->setCaption(QStringLiteral("SAVE"));
        break;
    }
    RefreshPlaylistLists();
    if (mode_ == 2) {
      const PlayQueue* q = targetQueue();
      const QString name = q ? q->listName() : QString();
      Text1->setText(name.isEmpty() ? QStringLiteral("(No Name)") : name);
    }
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::Form_Activate() {
  setEnabled(true);
  Timer1->setEnabled(true);
}

void PlaySave::Form_Unload(int& cancel) {
  (void)cancel;
  sessionRows_.clear();
  const bool fromLibraryManager = mode_ == -1 || mode_ == 0;
  const QString prefix = fromLibraryManager ? QStringLiteral("D") : QString();
  // Settings the disk refuses are said once; the manager closes all the same.
  SaveWindowSettings(QStringLiteral("Playlist Manager"), kStartup,
                     {{prefix + QStringLiteral("PlaySavePosx"), CStr(Left())},
                      {prefix + QStringLiteral("PlaySavePosy"), CStr(Top())}});
  if (!fromLibraryManager) ToolFormClosed(*this);
}

void PlaySave::disableWithTag(CommandButton* control) {
  control->setEnabled(false);
  control->setTag(QStringLiteral("F"));
}

PlayQueue* PlaySave::targetQueue() {
  if (playQueue) return playQueue();
  if (isLoaded<frmCons>()) return form<frmCons>().Queue.get();
  return nullptr;
}

void PlaySave::RefreshPlaylistLists() {
  try {
    Text1->setText(QString());
    List1->Clear();
    List2->Clear();
    for (size_t i = 1; i < gPlaylistCategories.size(); ++i) {
      if (gPlaylistCategories[i] != kMostRequested) List1->AddItem(gPlaylistCategories[i]);
    }
    DoEvents();
    File1->setPath(root_);
    Label5->setCaption(QString::number(File1->ListCount()));
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::EnableManagerControls(bool enable) {
  Picture2->setVisible(!enable);
  for (CommandButton* b : {CmdNgroup, CmdRenCat, CmdDelGroup, CmdLoad, Cmdsave, CmdRenPlist,
                           CmdDelPlist, Command4, Command2}) {
    b->setEnabled(b->Tag() != QStringLiteral("F") && enable);
  }
  Command1->setEnabled(enable);
  tls->setEnabled(enable);
  DoEvents();
}

void PlaySave::List1_Click() {
  if (List1->ListIndex() < 0) return;
  List2->Clear();
  File1->setPath(root_);
  Label5->setCaption(QString::number(File1->ListCount()));
  if (mode_ == 1) Text1->setText(QString());
  const QString category = root_ + u'/' + List1->List(List1->ListIndex());
  if (!gFso.FolderExists(category)) return;
  try {
    for (const QString& name : playlistFolderNames(category)) List2->AddItem(name);
  } catch (const VbError&) {
  }
}

QString PlaySave::selectedPlaylistFolder() const {
  if (List1->ListIndex() < 0 || List2->ListIndex() < 0) return {};
  return root_ + u'/' + List1->List(List1->ListIndex()) + u'/' + List2->List(List2->ListIndex());
}

void PlaySave::List2_Click() {
  if (List2->ListIndex() < 0) return;
  Text1->setText(List2->List(List2->ListIndex()));
  File1->setPath(selectedPlaylistFolder());
  Label5->setCaption(QString::number(File1->ListCount()));
}

void PlaySave::List2_DblClick() {
  if (CmdLoad->isEnabled()) CmdLoad_Click();
}

void PlaySave::CmdLoad_Click() {
  try {
    if (List2->ListIndex() < 0) return;
    // The entries as the playlist holds them now: a save of it still queued is loaded from what
    // it writes (the file layer's readers see it), without waiting for the disk.
    File1->setPath(selectedPlaylistFolder());
    Label5->setCaption(QString::number(File1->ListCount()));
    if (File1->ListCount() == 0) return;
    PlayQueue* q = targetQueue();
    if (!q) return;
    PlaylistLoadOptions options;
    options.yield = [this] {
      setEnabled(true);
      DoEvents();
      setEnabled(false);
    };
    setEnabled(false);
    const PlaylistLoadResult result =
        loadPlaylist(*q, selectedPlaylistFolder(), List2->List(List2->ListIndex()), options);
    setEnabled(true);
    if (result.outcome == PlaylistLoadOutcome::Complete) unload(*this);
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

std::vector<PlaylistSaveRow> PlaySave::rowsToSave(bool group, QStringList& problems) const {
  std::vector<PlaylistSaveRow> rows;
  switch (mode_) {
    case 0:
      if (libraryRows) rows = libraryRows();
      break;
    case 2: {
      const PlayQueue* q = targetQueue();
      if (!q) break;
      if (!group) {
        for (int i = 1; i <= q->count(); ++i) {
          rows.push_back({q->entry(i).text, q->entry(i).path, {}, {}});
        }
        break;
      }
      // One entry per script line, titled and targeted from the queue row of the script's track.
      for (const QString& script : q->groupScripts()) {
        const GroupScriptParse parse = parseGroupScript(script);
        const int row = parse.ok() ? q->model().findTrack(parse.elements.front().trackId) : 0;
        if (row == 0) {
          problems << QStringLiteral("No queue row for the script ") + script.left(60);
          continue;
        }
        rows.push_back({q->entry(row).text, q->entry(row).path, script, {}});
      }
      break;
    }
    case 3:
    case 4:
      for (const SessionRowValues& r : sessionRows_) {
        // A playlist entry points at a track of the library: the load of a sound bite (id 0) or
        // of a track removed from the library since has none and is left out, as the playlist
        // load passes over an entry that names no library track.
        const long long id = r.trackId();
        if (!isLiveTrack(id)) continue;
        rows.push_back(
            {r.column(0), gTrackPath[size_t(id)], r.column(scArguments), r.column(scArguments)});
      }
      break;
    default:
      break;
  }
  return rows;
}

void PlaySave::Cmdsave_Click() {
  try {
    saveErrors_ = false;
    const QString typed = Text1->Text();
    if (typed.toUpper() == QStringLiteral("(NO NAME)") || typed.trimmed().isEmpty()) {
      MsgBox(QStringLiteral("Please Enter a Play List Name !"));
      Text1->setText(QString());
      Text1->SetFocus();
      return;
    }
    Text1->setText(ProperCase(typed));
    if (!ValidateFileName(Text1->Text())) return;
    if (List1->ListCount() == 0) {
      MsgBox(QStringLiteral("Please Create A Category To Save Playlist\r\n") + Text1->Text() +
             QStringLiteral(" !"));
      return;
    }
    if (List1->ListIndex() < 0) {
      MsgBox(QStringLiteral("Please Select A Category To Save Playlist\r\n") + Text1->Text() +
             QStringLiteral(" !"));
      return;
    }
    bool group = false;
    if (mode_ == 2) {
      const PlayQueue* q = targetQueue();
      if (q && q->count() > 0 && q->holdsGroupPlaylist() &&
          MsgBox(QStringLiteral("The Playlist Contains Group Information\r\nSave As A Group "
                                "Playlist ?"),
                 vbYesNo | vbInformation) == vbYes) {
        group = true;
      }
    } else if (mode_ == 3) {
      group = true;
    }
    // The load takes every name holding the group mark, in any case, for a group playlist: a
    // standard playlist so named could never be loaded.
    if (!group && isGroupPlaylistName(Text1->Text())) {
      MsgBox(QStringLiteral("The Playlist ") + Text1->Text() +
             QStringLiteral(" Is Not A Group Playlist\r\n(Grp) Cannot Be Used In Its Name !"));
      Text1->SetFocus();
      return;
    }
    QString name = savedPlaylistName(Text1->Text(), group);
    const QString category = List1->List(List1->ListIndex());
    // Whether the playlist exists is asked of the category as a listing shows it; a playlist whose
    // name differs only in letter case or in the blanks around the group mark is this one, and
    // the save goes to it under its own name.
    const QString onDisk = existingPlaylistName(root_ + u'/' + category, name);
    if (!onDisk.isEmpty()) name = onDisk;
    Text1->setText(name);
    const QString folder = root_ + u'/' + category + u'/' + name;
    // A save of this playlist handed to the writer before and not made yet is read as made: what
    // this one asks, counts and numbers is what that one leaves, and it is queued behind it.

    // Rows that name no library track (a sound bite's, a removed track's) are left out; with none
    // left the save says so before it asks anything or touches the disk.
    QStringList problems;
    const std::vector<PlaylistSaveRow> rows = rowsToSave(group, problems);
    if (rows.empty()) {
      problems.prepend(QStringLiteral("There Are No Library Tracks To Save In Playlist ") + name +
                       QStringLiteral(" !\r\nNothing Has Been Saved"));
      MsgBox(problems.join(QStringLiteral("\r\n")));
      return;
    }

    bool replace = false;
    bool created = false;
    if (gFso.FolderExists(folder)) {
      const QString exists = QStringLiteral("The Playlist Name ") + name +
                             QStringLiteral(" Already Exists In Category ") + category;
      if (!gDmanAccess) {
        MsgBox(exists + QStringLiteral("\r\nPlease Choose Another Name !"));
        return;
      }
      const int answer = MsgBox(
          exists + QStringLiteral(" !\r\nClick Yes To Replace The Existing Tracks\r\nClick No To "
                                  "Append Tracks To The PlayList \r\nClick CANCEL to Cancel Save"),
          vbYesNoCancel | vbExclamation, QStringLiteral("Playlist Exists"));
      if (answer == vbCancel) return;
      replace = answer == vbYes;
    } else {
      // A new playlist is written beside, hidden, and takes its name only once it is whole.
      created = true;
    }

    const int existing = replace ? 0 : folderFileCount(folder);
    const QString tooMany = playlistSizeProblem(existing, int(rows.size()), !created);
    if (!tooMany.isEmpty()) {
      MsgBox(tooMany);
      return;
    }

    // The whole save, its journal first, is made by the writer of the queued saves: the manager
    // and the console answer at once whatever the disk takes, and the playlist is listed
    // meanwhile. A failure is said when the writer meets it.
    PlaylistWriteOptions options;
    options.replace = replace;
    options.group = group;
    options.applyTransitions = mode_ == 4;
    // The save is worked out now, from the playlist as the file layer shows it, so that what it
    // writes (the playlist's entries, and the transitions a standard session save puts into the
    // tracks' information files) is what every reader sees of those files until it has run.
    const PlaylistSavePlan plan = planPlaylistSave(folder, rows, options);
    auto result = std::make_shared<PlaylistWriteResult>();
    // The queue carries the playlist's name at once; a save that writes nothing gives it back.
    PlayQueue* queue = mode_ == 2 ? targetQueue() : nullptr;
    const std::optional<QString> queueNameBefore =
        queue ? std::optional<QString>(queue->listName()) : std::nullopt;
    QueueSaveJob([plan, result] { *result = writePlaylistSave(plan); },
                 [self = QPointer<PlaySave>(this), name, folder, created, problems, result,
                  queueNameBefore](std::exception_ptr error) {
                   playlistWritten(self, name, folder, created, problems, *result, error,
                                   queueNameBefore);
                 },
                 playlistSaveChanges(plan));

    // The entry list shows the playlist as the save leaves it.
    File1->setPath(folder);
    Label5->setCaption(QString::number(File1->ListCount()));
    if (queue) queue->setListName(name);
    if (created) List2->AddItem(name);
  } catch (const std::exception& e) {
    setEnabled(true);
    MsgBox(QString::fromUtf8(e.what()));
  }
}

void PlaySave::playlistWritten(const QPointer<PlaySave>& self, const QString& name,
                               const QString& folder, bool created, QStringList problems,
                               const PlaylistWriteResult& result, std::exception_ptr error,
                               const std::optional<QString>& queueNameBefore) {
  problems << result.problems;
  // Nothing of the queue reached the playlist: the queue is not that playlist.
  if (queueNameBefore && (error || (result.failed && result.written == 0))) {
    if (PlayQueue* q = targetQueue(); q && q->listName() == name) q->setListName(*queueNameBefore);
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      problems << QString::fromUtf8(e.what());
    } catch (...) {
      problems << QStringLiteral("The playlist could not be saved");
    }
  }
  const bool failed = result.failed || error || !problems.isEmpty();
  if (self && self->isFormLoaded()) {
    PlaySave& f = *self;
    f.saveErrors_ = f.saveErrors_ || failed;
    // While the category shown is the playlist's, a new playlist the disk did not take is no
    // longer listed; the entry list shows what was written unless another folder was chosen for
    // it meanwhile.
    const bool shown = f.List1->ListIndex() >= 0 &&
                       f.root_ + u'/' + f.List1->List(f.List1->ListIndex()) + u'/' + name == folder;
    const bool listed = gFso.FolderExists(folder);
    if (shown && created && !listed) {
      for (int row = f.List2->ListCount() - 1; row >= 0; --row)
        if (f.List2->List(row) == name) f.List2->RemoveItem(row);
    }
    if (f.File1->Path() == folder) {
      f.File1->Refresh();
      f.Label5->setCaption(QString::number(f.File1->ListCount()));
    }
  }
  if (!failed) return;
  const QString told = QStringLiteral("Errors Ocurred While Creating/Updating Playlist ") + name +
                       QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n"));
  NoticeAndLog(told);
}

void PlaySave::Command1_Click() { unload(*this); }

void PlaySave::genlist_Click() {
  setEnabled(false);
  Timer1->setEnabled(false);
  // The generator enables this form again when it closes, and Timer1 runs again.
  Form* generator = openForm(kCreatePlistForm, this);
  if (!generator) {
    setEnabled(true);
    Timer1->setEnabled(true);
    return;
  }
  connect(
      generator, &Form::formUnloaded, this, [this] { Timer1->setEnabled(true); },
      Qt::SingleShotConnection);
}

void PlaySave::Timer1_Timer() { ZOrder(0); }

}  // namespace tarvo
