#include <QApplication>

#include "app/Aboutzel.h"
#include "app/DJSplash.h"
#include "app/DeclairStart.h"
#include "app/FrmMemStat.h"
#include "app/StartupForms.h"
#include "app/TarvoConfig.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/LibraryBrowser.h"
#include "intake/frmCDBurner.h"
#include "intake/frmCdPlayer.h"
#include "intake/frmMp3.h"
#include "library/FrmMap.h"
#include "library/ImportSpecial.h"
#include "library/Playedit.h"
#include "library/frm4update.h"
#include "library/frmdbfed.h"
#include "library/frmfileed.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"

namespace {

// Connects the start-up routine to the windows it hands over to, and the console to the parts of
// it that live in the folders built on the console's own.
void wireStartupForms() {
  tarvo::gShowSplashHook = [] { tarvo::form<tarvo::DJSplash>().Show(); };
  tarvo::gShowUpgradeFormHook = [](const QString& label4) {
    tarvo::frm4update& upgrade = tarvo::form<tarvo::frm4update>();
    upgrade.Show();
    upgrade.Label4->setCaption(label4);
  };
  // Every console load gets its library browser before the rest of the load runs, and its queue's
  // edit command opens the track data editor.
  tarvo::gAttachConsoleUiHook = [](tarvo::frmCons& console) {
    tarvo::attachLibraryBrowser(console);
    console.Queue->host().openEditor = [](bool groupEditor) {
      if (groupEditor) {
        if (!tarvo::openForm(QStringLiteral("Spedit"))) tarvo::MsgBox(tarvo::kNotAvailableTip);
        return;
      }
      if (auto* editor = qobject_cast<tarvo::Playedit*>(tarvo::toolForm("Playedit"))) {
        editor->requestLoad();
        tarvo::openForm(QStringLiteral("Playedit"));
      }
    };
  };
  tarvo::gShowConsoleHook = [] { tarvo::form<tarvo::frmCons>().Show(); };
}

tarvo::PlayQueue* consoleQueue() {
  return tarvo::isLoaded<tarvo::frmCons>() ? tarvo::form<tarvo::frmCons>().Queue.get() : nullptr;
}

// The library's editors: registered by name, and the track data editor connected to the console's
// queue, window and browser lists.
void wireTrackEditors() {
  tarvo::registerToolForm<tarvo::Playedit>(QStringLiteral("Playedit"));
  tarvo::registerToolForm<tarvo::frmfileed>(QStringLiteral("frmfileed"));
  tarvo::registerToolForm<tarvo::frmdbfed>(QStringLiteral("frmdbfed"));
  tarvo::registerToolForm<tarvo::ImportSpecial>(QStringLiteral("ImportSpecial"));
  // Every library load ends with the track data editor loaded and hidden.
  tarvo::gLibraryLoaderHooks.loadTrackEditor = [] {
    if (tarvo::Form* editor = tarvo::toolForm(QStringLiteral("Playedit"))) editor->Hide();
  };
  tarvo::TrackEditorConsole& c = tarvo::gTrackEditorConsole;
  c.queueRowCount = [] {
    tarvo::PlayQueue* q = consoleQueue();
    return q ? q->count() : 0;
  };
  c.selectedQueueRow = [] {
    tarvo::PlayQueue* q = consoleQueue();
    tarvo::ListItem* row = q ? q->selectedRow() : nullptr;
    return row ? row->Index() : 0;
  };
  c.queueRow = [](int index) -> std::optional<tarvo::QueueRowInfo> {
    tarvo::PlayQueue* q = consoleQueue();
    tarvo::ListItem* row = q ? q->row(index) : nullptr;
    if (!row) return std::nullopt;
    return tarvo::QueueRowInfo{row->text(tarvo::qcPath), row->text(tarvo::qcMref)};
  };
  c.selectQueueRow = [](int index) {
    if (tarvo::PlayQueue* q = consoleQueue()) q->ListView2().setSelectedItem(q->row(index));
  };
  c.consoleEnabled = [] {
    return tarvo::isLoaded<tarvo::frmCons>() && tarvo::form<tarvo::frmCons>().isEnabled();
  };
  c.focusConsole = [] {
    if (!tarvo::isLoaded<tarvo::frmCons>()) return;
    tarvo::frmCons& console = tarvo::form<tarvo::frmCons>();
    console.activateWindow();
    console.setFocus();
  };
  c.appendBrowserName = [](tarvo::ReferenceKind kind, const QString& upperName) {
    if (!tarvo::isLoaded<tarvo::frmCons>()) return;
    tarvo::LibraryBrowser* browser = tarvo::libraryBrowserOf(tarvo::form<tarvo::frmCons>());
    if (!browser) return;
    tarvo::BrowserList* list = kind == tarvo::ReferenceKind::Categories ? browser->Lstcatname
                               : kind == tarvo::ReferenceKind::Artists  ? browser->Lstartname
                                                                        : browser->Lstalbname;
    list->AddItem(upperName);
  };
}

// The tool forms the console's launchers and menus open by name.
void registerToolForms() {
  tarvo::registerToolForm<tarvo::TarvoConfig>(QStringLiteral("TarvoConfig"));
  tarvo::registerToolForm<tarvo::FrmMemStat>(QStringLiteral("FrmMemStat"));
  tarvo::registerToolForm<tarvo::Aboutzel>(QStringLiteral("Aboutzel"));
  tarvo::registerToolForm<tarvo::frmMp3>(QStringLiteral("frmMp3"));
  tarvo::registerToolForm<tarvo::frmCDBurner>(QStringLiteral("frmCDBurner"));
  tarvo::registerToolForm<tarvo::frmCdPlayer>(QStringLiteral("frmCdPlayer"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarvo::App::FileDescription());
  QApplication::setOrganizationName(tarvo::App::FileDescription());
  QApplication::setApplicationVersion(QStringLiteral("1.1.4"));

  wireStartupForms();
  registerToolForms();
  wireTrackEditors();
  tarvo::Main();
  // The program lives while one of its forms is loaded; Main showing none ends it here.
  const int code = tarvo::RunWhileFormsLoaded();
  tarvo::setAppEnding(true);
  return code;
}
