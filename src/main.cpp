#include <QApplication>

#include "CompositionRoot.h"
#include "app/DeclairStart.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarvo::App::FileDescription());
  QApplication::setOrganizationName(tarvo::App::FileDescription());
  QApplication::setApplicationVersion(QStringLiteral("1.1.4"));

  tarvo::CompositionRoot root;
  tarvo::Main();
  // The program lives while one of its forms is loaded; Main showing none ends it here.
  const int code = tarvo::RunWhileFormsLoaded();
  tarvo::setAppEnding(true);
  return code;
}
