// The help: the help file opened in the desktop's viewer, with the topic as the fragment, and the
// messages when it is missing or no viewer opens it.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QUrl>

#include "app/Help.h"
#include "app/globals.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Receives the addresses the program asks the desktop to open.
class Viewer : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST(ShowHelp, OpensTheHelpFileOrSaysItIsMissing) {
  test::TempDir dir;
  test::ScriptedDialogs dialogs;
  Viewer viewer;
  QDesktopServices::setUrlHandler("file", &viewer, "open");
  gHelpFile = QString::fromStdString(dir.file("tarvo2007.hlp"));
  dialogs.answerMsgBox(vbOK, "Help File Not Found : " + gHelpFile);
  ShowHelp();
  EXPECT_TRUE(viewer.opened.isEmpty());

  QFile file(gHelpFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ShowHelp();
  ShowHelp(9100);
  ASSERT_EQ(viewer.opened.size(), 2);
  EXPECT_EQ(viewer.opened[0], QUrl::fromLocalFile(gHelpFile));
  EXPECT_EQ(viewer.opened[1].toLocalFile(), gHelpFile);
  EXPECT_EQ(viewer.opened[1].fragment(), "9100");
  QDesktopServices::unsetUrlHandler("file");
  gHelpFile.clear();
}

}  // namespace
}  // namespace tarvo

#include "HelpTest.moc"
