#include <QApplication>

#include "app/DeclairStart.h"
#include "app/StartupForms.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"

#if __has_include("app/DJSplash.h")
#include "app/DJSplash.h"
#define TARVO_HAVE_SPLASH 1
#endif
#if __has_include("library/frm4update.h")
#include "library/frm4update.h"
#define TARVO_HAVE_UPGRADE 1
#endif

namespace {

// Connects the start-up routine to the windows it hands over to.
void wireStartupForms() {
#ifdef TARVO_HAVE_SPLASH
  tarvo::gShowSplashHook = [] { tarvo::form<tarvo::DJSplash>().Show(); };
#endif
#ifdef TARVO_HAVE_UPGRADE
  tarvo::gShowUpgradeFormHook = [](const QString& label4) {
    tarvo::frm4update& upgrade = tarvo::form<tarvo::frm4update>();
    upgrade.Show();
    upgrade.Label4->setCaption(label4);
  };
#endif
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarvo::App::FileDescription());
  QApplication::setApplicationDisplayName(tarvo::App::Title());
  QApplication::setOrganizationName(tarvo::App::FileDescription());
  QApplication::setApplicationVersion(QStringLiteral("1.1.4"));

  wireStartupForms();
  tarvo::Main();
  // The program lives while one of its forms is loaded; Main showing none ends it here.
  const int code = tarvo::RunWhileFormsLoaded();
  tarvo::setAppEnding(true);
  return code;
}
