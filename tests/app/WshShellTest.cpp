/*
 * Takes a shortcut through WshShell and back: CreateShortcut on a path without a file gives an
 * empty shortcut bound to that path, Save writes it, and a second CreateShortcut loads the saved
 * values.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/WshShell.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

TEST(WshShellTest, AShortcutSavedIsReadBackAndAMissingOneStartsEmpty) {
  test::TempDir dir;
  const QString lnk = QString::fromStdString(dir.file("1~Artist - Title.lnk"));
  WshShell shell;
  WshShortcut fresh = shell.CreateShortcut(lnk);
  EXPECT_EQ(fresh.FullName, lnk);
  EXPECT_TRUE(fresh.TargetPath.isEmpty());
  EXPECT_FALSE(QFile::exists(lnk));  // nothing is written before Save

  fresh.TargetPath = QStringLiteral("/music/Artist - Title.mp3");
  fresh.Arguments = QStringLiteral("Std");
  fresh.Save();
  const WshShortcut read = shell.CreateShortcut(lnk);
  EXPECT_EQ(read.TargetPath, QStringLiteral("/music/Artist - Title.mp3"));
  EXPECT_EQ(read.Arguments, QStringLiteral("Std"));
  // An unknown folder name gives an empty string, not an error.
  EXPECT_EQ(shell.SpecialFolders(QStringLiteral("Nowhere")), QString());
}

}  // namespace
}  // namespace tarvo
