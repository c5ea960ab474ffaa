#include "CompositionRoot.h"

#include "app/Aboutzel.h"
#include "app/DJSplash.h"
#include "app/DeclairStart.h"
#include "app/EndProgram.h"
#include "app/FrmMemStat.h"
#include "app/FrmTimer.h"
#include "app/StartupForms.h"
#include "app/TarvoConfig.h"
#include "app/ToolForms.h"
#include "app/WindowSettings.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/ColourScheme.h"
#include "console/ConsoleServices.h"
#include "console/ConsoleTrackHolders.h"
#include "console/PflPanel.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/SessionLog.h"
#include "console/SoundBitePanel.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/Dialog.h"
#include "console_ui/LibraryBrowser.h"
#include "datamanager/AlbInfo.h"
#include "datamanager/ArtProf.h"
#include "datamanager/DmanHooks.h"
#include "datamanager/GenInfo.h"
#include "datamanager/InfoCentre.h"
#include "datamanager/LoudnessLevelling.h"
#include "datamanager/frmPrint.h"
#include "datamanager/frmdman.h"
#include "intake/Api.h"
#include "intake/BurnListHost.h"
#include "intake/FrmTransfer.h"
#include "intake/frmCDBurner.h"
#include "intake/frmCDview.h"
#include "intake/frmCdPlayer.h"
#include "intake/frmJingEdit.h"
#include "intake/frmMp3.h"
#include "intake/frmUtil.h"
#include "intake/frmVBCDRip.h"
#include "library/FrmMap.h"
#include "library/ImportSpecial.h"
#include "library/Playedit.h"
#include "library/frm4update.h"
#include "library/frmdbfed.h"
#include "library/frmfileed.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/QueuedSave.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "playlists/FrmRequest.h"
#include "playlists/PlaySave.h"
#include "playlists/SessionSave.h"
#include "playlists/Spedit.h"
#include "playlists/frmcreatePlist.h"
#include "quiz/frmPopQuiz.h"

namespace tarvo {
namespace {

// The console's CD drives: the drive scan and the CD audio commands of the CD module.
class IntakeCdDrives : public CdDrives {
 public:
  QString driveStatus() override { return GetCdDriveStatus(); }
  void closeAllDevices() override { CloseAllMciDevices(); }
};

}  // namespace

// The program's composition root: owns the long-lived services, built once here, and hands them
// to the forms. Every subsystem reaches another through these services (or the tool-form registry,
// app/ToolForms.h), never by including a later folder's header.
//
// A later part of the program that brings one of the console's services implements its interface
// (console/ConsoleServices.h), becomes a member here and takes its slot in consoleServices() in
// place of notBuilt_.
class CompositionRoot {
 public:
  CompositionRoot() {
    // An error a handler leaves unhandled is shown and logged as the program's error handler does.
    setHandlerErrorReporter(&ProgramErrorReporter());
    // A wait for the background writer on the event loop's thread keeps the event loop turning
    // and says what it waits for.
    installWriteWaits();
    // A change of the settings that took its turn behind an earlier save of the file is said and
    // logged when its write fails.
    setSettingsSaveFailedReport(SayQueuedSettingsNotSaved);
    // A save that took its turn behind the queued saves of its file is said and logged when the
    // writer cannot make it.
    SetQueuedSaveFailedReport([](const QString& description) {
      NoticeAndLog(QStringLiteral("A file could not be saved.\r\n") + description);
    });
    // SIGTERM, SIGHUP and SIGINT end the program as End Program does, without its questions: the
    // console's settings are saved and what is queued is written, within a bounded time.
    installEndSignals([] {
      if (isLoaded<frmCons>()) form<frmCons>().EndWithoutQuestions();
    });
    installConsoleServices(consoleServices());
    wireStartupForms();
    registerToolForms();
    wireTrackEditors();
    gTrackHolders = &trackHolders_;
    gDmanBurnerLaunch = &managerBurner_;
    gDmanLevelling = &managerLevelling_;
  }
  ~CompositionRoot() {
    if (gTrackHolders == &trackHolders_) gTrackHolders = nullptr;
  }

 private:
  ConsoleServices consoleServices() {
    ConsoleServices s;
    s.sessionEvents = &sessionLog_;
    s.queueMarks = nullptr;  // the console's own play queue
    s.windows = &windows_;
    s.extensions = &consoleUi_;
    s.colourScheme = &colourScheme_;
    s.soundBites = &soundBites_;
    s.pfl = &pflDisplay_;
    // Transitions, talk-over and automatic play: the console's own (the standard slots).
    s.mixClock = &mixClock_;
    s.clocks = &clocks_;
    s.cdDrives = &cdDrives_;
    s.writer = &playWriter_;
    return s;
  }

  // The start-up routine's hand-overs to the windows in the folders it may not depend on, and
  // the hand-back of the windows the console hands over to.
  static void wireStartupForms() {
    gShowSplashHook = [] { form<DJSplash>().Show(); };
    gShowUpgradeFormHook = [](const QString& label4) {
      frm4update& upgrade = form<frm4update>();
      upgrade.Show();
      upgrade.Label4->setCaption(label4);
    };
    gShowConsoleHook = [] { form<frmCons>().Show(); };
    auto handBack = [] {
      if (isLoaded<frmCons>()) form<frmCons>().HandBack();
    };
    gReturnToConsoleHook = handBack;
    gLibraryLoaderHooks.handBackToConsole = handBack;
    gLibraryLoaderHooks.musicOnAir = [] {
      if (!isLoaded<frmCons>()) return false;
      const frmCons& console = form<frmCons>();
      for (const MediaPlayer* player :
           {console.MediaPlayer1, console.MediaPlayer2, console.MediaPlayer3})
        if (player && player->PlayState() == MediaPlayer::mpPlaying) return true;
      return false;
    };
  }

  // The tool forms the console's launchers and menus open by name.
  static void registerToolForms() {
    registerToolForm<TarvoConfig>(QStringLiteral("TarvoConfig"));
    registerToolForm<FrmMemStat>(QStringLiteral("FrmMemStat"));
    registerToolForm<Aboutzel>(QStringLiteral("Aboutzel"));
    registerToolForm<FrmTimer>(QStringLiteral("FrmTimer"));
    registerToolForm<frmMp3>(QStringLiteral("frmMp3"));
    registerToolForm<frmCDBurner>(QStringLiteral("frmCDBurner"));
    registerToolForm<frmCdPlayer>(QStringLiteral("frmCdPlayer"));
    registerToolForm<frmVBCDRip>(QStringLiteral("frmVBCDRip"));
    registerToolForm<Playedit>(QStringLiteral("Playedit"));
    registerToolForm<frmfileed>(QStringLiteral("frmfileed"));
    registerToolForm<frmdbfed>(QStringLiteral("frmdbfed"));
    registerToolForm<ImportSpecial>(QStringLiteral("ImportSpecial"));
    registerToolForm<frmdman>(QStringLiteral("frmdman"));
    registerToolForm<GenInfo>(QStringLiteral("GenInfo"));
    registerToolForm<ArtProf>(QStringLiteral("ArtProf"));
    registerToolForm<AlbInfo>(QStringLiteral("AlbInfo"));
    registerToolForm<InfoCentre>(QStringLiteral("InfoCentre"));
    registerToolForm<frmPrint>(QStringLiteral("frmPrint"));
    registerToolForm<frmCDview>(QStringLiteral("frmCDview"));
    registerToolForm<FrmTransfer>(QStringLiteral("FrmTransfer"));
    registerToolForm<frmJingEdit>(QStringLiteral("frmJingEdit"));
    registerToolForm<frmUtil>(QStringLiteral("frmUtil"));
    registerToolForm<Dialog>(QStringLiteral("Dialog"));
    registerToolForm<PlaySave>(kPlaySaveForm);
    registerToolForm<FrmRequest>(kRequestForm);
    registerToolForm<frmcreatePlist>(kCreatePlistForm);
    registerToolForm<Session>(QStringLiteral("Session"));
    registerToolForm<Spedit>(kGroupEditorForm);
    registerToolForm<frmPopQuiz>(QStringLiteral("frmPopQuiz"));
    // The session list's save goes to the playlist manager.
    Session::saveRowsHook = [](Session& session, bool group) { SaveSessionRows(session, group); };
    // Mode 0 of the playlist manager saves the library manager's selected files (text and path).
    PlaySave::libraryRows = [] {
      std::vector<PlaylistSaveRow> rows;
      if (!isLoaded<frmdman>()) return rows;
      ListItemCollection items = form<frmdman>().ListView1->ListItems();
      for (int i = 1; i <= items.Count(); ++i) {
        const ListItem* item = items.Item(i);
        if (item->Selected()) rows.push_back({item->Text(), item->SubItems(4), {}, {}});
      }
      return rows;
    };
  }

  // The console's queue of the loaded console, nullptr when none is loaded.
  static PlayQueue* consoleQueue() {
    return isLoaded<frmCons>() ? form<frmCons>().Queue.get() : nullptr;
  }

  // The track data editor: loaded hidden at the end of every library load, and connected to the
  // console's queue, window and browser lists.
  static void wireTrackEditors() {
    gLibraryLoaderHooks.loadTrackEditor = [] {
      if (Form* editor = toolForm(QStringLiteral("Playedit"))) editor->Hide();
    };
    TrackEditorConsole& c = gTrackEditorConsole;
    c.queueRowCount = [] {
      PlayQueue* q = consoleQueue();
      return q ? q->count() : 0;
    };
    c.selectedQueueRow = [] {
      PlayQueue* q = consoleQueue();
      ListItem* row = q ? q->selectedRow() : nullptr;
      return row ? row->Index() : 0;
    };
    c.queueRow = [](int index) -> std::optional<QueueRowInfo> {
      PlayQueue* q = consoleQueue();
      if (!q || index < 1 || index > q->count()) return std::nullopt;
      const QueueRow& row = q->entry(index);
      return QueueRowInfo{row.path, row.trackId};
    };
    c.selectQueueRow = [](int index) {
      if (PlayQueue* q = consoleQueue()) q->ListView2().setSelectedItem(q->row(index));
    };
    c.consoleEnabled = [] { return isLoaded<frmCons>() && form<frmCons>().isEnabled(); };
    c.focusConsole = [] {
      if (!isLoaded<frmCons>()) return;
      frmCons& console = form<frmCons>();
      console.activateWindow();
      console.setFocus();
    };
    c.appendBrowserName = [](ReferenceKind kind, const QString& upperName) {
      if (!isLoaded<frmCons>()) return;
      LibraryBrowser* browser = libraryBrowserOf(form<frmCons>());
      if (!browser) return;
      BrowserList* list = kind == ReferenceKind::Categories ? browser->Lstcatname
                          : kind == ReferenceKind::Artists  ? browser->Lstartname
                                                            : browser->Lstalbname;
      list->AddItem(upperName);
    };
    c.trackValuesChanged = [](int trackId, const QString& path) {
      if (PlayQueue* q = consoleQueue()) q->followTrackValues(trackId, path);
    };
  }

  // The CD burner opened from the library manager: it burns the manager's selected rows and shows
  // the manager again when it closes.
  class ManagerBurner : public DmanBurnerLaunch, public BurnListHost {
   public:
    void openBurner(frmdman& manager) override {
      manager_ = &manager;
      gBurnListHost = this;
      if (!openForm(QStringLiteral("frmCDBurner"), &manager)) manager.Show();
    }
    QList<BurnSourceRow> burnSourceRows() const override {
      QList<BurnSourceRow> rows;
      if (!manager_) return rows;
      for (const ManagerListedFile& f : manager_->listedFiles())
        rows.push_back({f.row.text, megabytesText(f.row.bytes), f.row.path, f.selected});
      return rows;
    }
    QWidget* hostWindow() override { return manager_.data(); }

   private:
    QPointer<frmdman> manager_;
  };

  // What the console writes by itself during play; made first, so it ends last. Its jobs go to
  // the writer of the saves the DJ hands over (the track editor's, a playlist's), so that a length
  // the console measures and writes into a track's information file comes after a save of that
  // file handed in before it, never under it; the daily log's lines go to a thread of their own,
  // never behind such a save.
  BackgroundPlayWriter playWriter_{QueuedSavesWriter()};
  SessionLog sessionLog_;
  StandardConsoleWindows windows_;
  ManagerBurner managerBurner_;
  // The console follows the track file editor's renames and deletes and every library load.
  ConsoleTrackHolders trackHolders_;
  GainToolLevelling managerLevelling_;
  LibraryBrowserLink consoleUi_;
  NotBuiltConsoleServices notBuilt_;
  ConsoleColourScheme colourScheme_;
  IntakeCdDrives cdDrives_;
  ConsoleSoundBites soundBites_;
  ConsolePflDisplay pflDisplay_;
  EventLoopMixClock mixClock_;
  SystemClocks clocks_;
};

void CompositionRootDeleter::operator()(CompositionRoot* root) const { delete root; }

CompositionRootPtr buildCompositionRoot() { return CompositionRootPtr(new CompositionRoot); }

}  // namespace tarvo
