#include <QApplication>

#include "app/Aboutzel.h"
#include "app/DJSplash.h"
#include "app/DeclairStart.h"
#include "app/FrmMemStat.h"
#include "app/StartupForms.h"
#include "app/TarvoConfig.h"
#include "app/ToolForms.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "intake/FrmTransfer.h"
#include "intake/frmCDBurner.h"
#include "intake/frmCDview.h"
#include "intake/frmCdPlayer.h"
#include "intake/frmMp3.h"
#include "library/frm4update.h"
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
  // Every console load gets its library browser before the rest of the load runs.
  tarvo::gAttachConsoleUiHook = [](tarvo::frmCons& console) {
    tarvo::attachLibraryBrowser(console);
  };
  tarvo::gShowConsoleHook = [] { tarvo::form<tarvo::frmCons>().Show(); };
}

// The tool forms the console's launchers and menus open by name.
void registerToolForms() {
  tarvo::registerToolForm<tarvo::TarvoConfig>(QStringLiteral("TarvoConfig"));
  tarvo::registerToolForm<tarvo::FrmMemStat>(QStringLiteral("FrmMemStat"));
  tarvo::registerToolForm<tarvo::Aboutzel>(QStringLiteral("Aboutzel"));
  tarvo::registerToolForm<tarvo::frmMp3>(QStringLiteral("frmMp3"));
  tarvo::registerToolForm<tarvo::frmCDBurner>(QStringLiteral("frmCDBurner"));
  tarvo::registerToolForm<tarvo::frmCdPlayer>(QStringLiteral("frmCdPlayer"));
  tarvo::registerToolForm<tarvo::frmCDview>(QStringLiteral("frmCDview"));
  tarvo::registerToolForm<tarvo::FrmTransfer>(QStringLiteral("FrmTransfer"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarvo::App::FileDescription());
  QApplication::setOrganizationName(tarvo::App::FileDescription());
  QApplication::setApplicationVersion(QStringLiteral("1.1.4"));

  wireStartupForms();
  registerToolForms();
  tarvo::Main();
  // The program lives while one of its forms is loaded; Main showing none ends it here.
  const int code = tarvo::RunWhileFormsLoaded();
  tarvo::setAppEnding(true);
  return code;
}
