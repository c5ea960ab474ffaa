#include "app/Help.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"

namespace tarvo {

void ShowHelp(int context) {
  const QString path = gHelpFile;
  if (path.isEmpty() || !gFso.FileExists(path)) {
    MsgBox(QStringLiteral("Help File Not Found : ") + path);
    return;
  }
  QUrl url = QUrl::fromLocalFile(path);
  if (context > 0) url.setFragment(QString::number(context));
  if (!QDesktopServices::openUrl(url)) MsgBox(QStringLiteral("Unable To Open Help File : ") + path);
}

}  // namespace tarvo
