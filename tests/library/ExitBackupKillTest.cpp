// The exit backup killed at every step of its writes, followed by the load that restores damaged
// information files: one whole backup is always there to restore from, and the next backup puts
// everything right beside it.

#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "app/basCommandOutput.h"
#include "app/frmMsgbox.h"
#include "platform/fso/SaveFaults.h"
#include "support/KilledChild.h"

namespace tarvo::test {
namespace {

// The backup as the window's activation runs it, in a child process: the argument is the track
// information folder.
[[maybe_unused]] const bool kBackupChild =
    RegisterChildWork("ExitBackup", [](const QStringList& args) {
      gPaths[4] = args.value(0);
      ScriptedDialogs dialogs;
      frmMsgbox& window = form<frmMsgbox>();
      window.RunBackup();
      unload(window);
      flushDeferredDeletes();
      EXPECT_TRUE(dialogs.prompts().isEmpty()) << dialogs.prompts().join(u'\n').toStdString();
    });

class ExitBackupKillTest : public LibraryFixture {
 protected:
  // The error log (each restored file is written there) in the test's folder.
  void SetUp() override {
    LibraryFixture::SetUp();
    appFolder_ = gAppFolder;
    gAppFolder = root_ + u'/';
  }
  void TearDown() override {
    gAppFolder = appFolder_;
    LibraryFixture::TearDown();
  }
  QString appFolder_;
  QString backup() const { return root_ + "/Tarvo2007_Extra_bk"; }
  // The information files of four tracks with the given tempo, and a fifth that never changes.
  void writeLibrary(const QByteArray& bpm) {
    for (const char* name : {"a", "b", "c", "d"}) {
      writeBytes(music(QString::fromUtf8(name) + ".mp3"), "");
      writeBytes(info(QString::fromUtf8(name)), infoBytes(bpm));
    }
    writeBytes(music("e.mp3"), "");
    writeBytes(info("e"), infoBytes("77"));
  }
  void runBackup() {
    ScriptedDialogs dialogs;
    frmMsgbox& window = form<frmMsgbox>();
    window.RunBackup();
    unload(window);
    flushDeferredDeletes();
    EXPECT_TRUE(dialogs.prompts().isEmpty());
  }
  // The entries of the folder that holds the data folders, hidden ones included.
  QStringList besideTheBackup() const {
    QStringList names =
        QDir(root_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    return names.filter(QStringLiteral("_bk"));
  }
};

TEST_F(ExitBackupKillTest, AKillAtAnyStepLeavesAWholeBackupForTheRestore) {
  // One backup killed at the step; true once it completes without reaching it.
  const auto killedAt = [&](SaveStep step, int skip) {
    SCOPED_TRACE(testing::Message() << "step " << int(step) << ", kill " << skip + 1);
    // A whole backup of tempo 101, then every track changed to 102 and backed up in a child that
    // is killed.
    for (const QString& name : besideTheBackup()) QDir(root_ + u'/' + name).removeRecursively();
    writeLibrary("101");
    runBackup();
    EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup()));
    writeLibrary("102");
    const ChildEnd end = RunChildWork("ExitBackup", {gPaths[4]}, std::pair{step, skip});
    if (end != ChildEnd::Killed) {
      EXPECT_EQ(end, ChildEnd::Completed);
      return true;
    }

    // The four information files damaged: the load restores them from a whole backup, every one
    // from the same backup, and ends the program.
    for (const char* name : {"a", "b", "c", "d"})
      writeBytes(info(QString::fromUtf8(name)), truncatedInfo(12));
    const size_t ends = endCodes_.size();
    dialogs_.answerMsgBox(vbOK);
    runLoad();
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    EXPECT_EQ(endCodes_.size(), ends + 1);
    const QString restored = lines(info("a")).value(4);
    EXPECT_TRUE(restored == "101" || restored == "102") << restored.toStdString();
    for (const char* name : {"b", "c", "d"})
      EXPECT_EQ(lines(info(QString::fromUtf8(name))).value(4), restored) << name;
    EXPECT_EQ(lines(info("e")).value(4), "77");

    // The next backup is whole, and nothing is left beside it.
    writeLibrary("103");
    runBackup();
    EXPECT_TRUE(frmMsgbox::IsWholeBackup(backup()));
    EXPECT_EQ(besideTheBackup(), QStringList{"Tarvo2007_Extra_bk"});
    EXPECT_EQ(lines(backup() + "/a.tvf").value(4), "103");
    EXPECT_EQ(lines(backup() + "/e.tvf").value(4), "77");
    return false;
  };
  // Killed among the copies (at the close of the second), then at every flush and every rename
  // until the backup completes.
  EXPECT_FALSE(killedAt(SaveStep::Close, 1));
  for (const SaveStep step : {SaveStep::Sync, SaveStep::NoReplaceRename}) {
    int skip = 0;
    while (!killedAt(step, skip) && skip < 20) ++skip;
    EXPECT_LT(skip, 20);
  }
}

}  // namespace
}  // namespace tarvo::test
