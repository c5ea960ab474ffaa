#include <QApplication>

#include "CompositionRoot.h"
#include "app/DeclairStart.h"
#include "app/EndProgram.h"
#include "platform/settings/App.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarvo::App::FileDescription());
  QApplication::setOrganizationName(tarvo::App::FileDescription());
  QApplication::setApplicationVersion(QStringLiteral("1.1.4"));

  tarvo::CompositionRootPtr root = tarvo::buildCompositionRoot();
  // An exit that is none of the program's ends (the display's connection broke) ends it as a
  // signal does.
  tarvo::installEndAtExit();
  tarvo::Main();
  // The program lives while one of its forms is loaded; Main showing none ends it here, as every
  // end does: what is queued is written and the lock files go.
  const int code = tarvo::RunWhileFormsLoaded();
  tarvo::EndProgram(code);
  return code;
}
