// The help: the pages of the help file in the program's help window, the topics the program's
// message boxes name, the links between pages, and the messages when the file is missing or holds
// no pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest/QTest>

#include "app/Help.h"
#include "app/ProgramFiles.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override { gHelpFile = QString::fromStdString(dir.file("tarvo2007.hlp")); }
  void TearDown() override {
    if (HelpWindow()) HelpWindow()->close();
    flushDeferredDeletes();
    gHelpFile.clear();
  }
  test::TempDir dir;
};

TEST_F(HelpTest, AMissingOrEmptyHelpFileSaysSo) {
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, "Help File Not Found : " + gHelpFile);
  ShowHelp();
  EXPECT_EQ(HelpWindow(), nullptr);

  QFile file(gHelpFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body>no pages</body></html>");
  file.close();
  dialogs.answerMsgBox(vbOK, "Unable To Open Help File : " + gHelpFile);
  ShowHelp(9100);
  EXPECT_EQ(HelpWindow(), nullptr);
}

// A help file the disk has no room for is not made (not even empty), so the next start writes it.
TEST_F(HelpTest, AHelpFileTheDiskCannotTakeIsNotMade) {
  FailNextSaveStep(SaveStep::ShortWrite);
  EXPECT_FALSE(WriteHelpFile(gHelpFile));
  ClearSaveFault();
  EXPECT_FALSE(QFile::exists(gHelpFile));
  InstallProgramFiles(QFileInfo(gHelpFile).path());
  EXPECT_GT(QFileInfo(gHelpFile).size(), 1000);
}

TEST_F(HelpTest, TopicsOpenTheirPagesAndLinksMoveBetweenPages) {
  ASSERT_TRUE(WriteHelpFile(gHelpFile));
  ShowHelp();
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  EXPECT_TRUE(HelpWindowPage().contains("contents"));
  EXPECT_TRUE(HelpWindow()->toPlainText().contains("TARVO 2007 Help"));

  // The topics the program's message boxes name.
  ShowHelp(23100);
  EXPECT_TRUE(HelpWindowPage().contains("23100"));
  EXPECT_TRUE(HelpWindow()->toPlainText().contains(
      "Group Playlists Can Only Be Saved In Consecutive Blocks"));
  ShowHelp(9100);
  EXPECT_TRUE(HelpWindowPage().contains("9100"));
  EXPECT_TRUE(HelpWindow()->toPlainText().contains("89"));
  ShowHelp(4242);
  EXPECT_TRUE(HelpWindowPage().contains("contents")) << "an unknown topic shows the contents";

  // A link of the contents opens its page in the same window.
  emit HelpWindow()->anchorClicked(QUrl("#frmdman"));
  EXPECT_TRUE(HelpWindowPage().contains("frmdman"));
  EXPECT_TRUE(HelpWindow()->toPlainText().contains("Move To Data Base"));

  // Without a window manager's close box: Backspace back to the contents, Escape closes.
  QTest::keyClick(HelpWindow(), Qt::Key_Backspace);
  EXPECT_TRUE(HelpWindowPage().contains("contents"));
  QTest::keyClick(HelpWindow(), Qt::Key_Escape);
  flushDeferredDeletes();
  EXPECT_TRUE(!HelpWindow() || !HelpWindow()->isVisible());
}

// Every window a DJ opens has its page, and every link of the help leads to a page.
TEST_F(HelpTest, EveryFormHasAPageAndEveryLinkLeadsToOne) {
  const QString help = QString::fromUtf8(BuiltInHelp());
  QStringList names;
  static const QRegularExpression section(QStringLiteral("<section id=\"([^\"]*)\">"));
  for (auto it = section.globalMatch(help); it.hasNext();)
    names << it.next().captured(1).split(' ');
  for (const char* form :
       {"frmCons",    "PflPanel",    "TarvoConfig",    "FrmMemStat",    "Aboutzel",
        "FrmTimer",   "frmMp3",      "frmCDBurner",    "frmCdPlayer",   "frmVBCDRip",
        "Playedit",   "frmfileed",   "frmdbfed",       "ImportSpecial", "frmdman",
        "GenInfo",    "ArtProf",     "AlbInfo",        "InfoCentre",    "frmPrint",
        "frmCDview",  "FrmTransfer", "frmJingEdit",    "frmUtil",       "Dialog",
        "PlaySave",   "FrmRequest",  "frmcreatePlist", "Session",       "Spedit",
        "frmPopQuiz", "DjNewInst",   "23100",          "9100"})
    EXPECT_TRUE(names.contains(form)) << form << " has no help page";
  static const QRegularExpression link(QStringLiteral("href=\"#([^\"]*)\""));
  for (auto it = link.globalMatch(help); it.hasNext();) {
    const QString target = it.next().captured(1);
    EXPECT_TRUE(names.contains(target)) << "link to a missing page: " << target.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
