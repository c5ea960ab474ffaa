#pragma once

// A private program home for the data manager's tests: settings, program folder and documents in
// a temporary tree, the eight data folders inside it, an empty track table, the library-manager
// lock open, and every form unloaded at the end.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <ostream>

#include "app/basCommandOutput.h"
#include "app/globals.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/fso/QueuedSave.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/WriteWaitWatch.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace tarvo::test {

class DataManagerHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME"})
      saved_.append({var, qgetenv(var)});
    qputenv("XDG_CONFIG_HOME", (root() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root() + "/data").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (root() + "/Documents").toUtf8());
    qputenv("HOME", root().toUtf8());
    static const char* const kFolders[] = {"",           "Playlists", "Jingles", "Music",  "Info",
                                           "Categories", "Artists",   "Albums",  "Utility"};
    for (int i = 1; i <= 8; ++i) {
      gPaths[size_t(i)] = root() + "/lib/" + kFolders[i];
      QDir().mkpath(gPaths[size_t(i)]);
    }
    QDir().mkpath(root() + "/data/Tarvo2007");
    gAppFolder = root() + "/data/Tarvo2007/";
    clearLibraryTables();
    gDmanAccess = true;
    gGainCancel = false;
    gLibraryChanged = false;
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
    // A message box no test expects fails the test instead of waiting for a click.
    unexpected_ = std::make_unique<ScriptedDialogs>();
  }

  void TearDown() override {
    // A form a test left with unsaved changes closes without saving and without a real dialog.
    struct Discard : DialogDriver {
      int msgBox(const MsgBoxRequest&) override { return vbNo; }
      std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
      FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
      std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
      std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
    } discard;
    DialogDriver* before = &dialogDriver();
    setDialogDriver(&discard);
    for (Form* f : loadedForms()) unload(*f);
    setDialogDriver(before);
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    unexpected_.reset();
    for (const auto& [var, value] : saved_) {
      if (value.isNull())
        qunsetenv(var);
      else
        qputenv(var, value);
    }
    clearLibraryTables();
    gPaths = {};
    gAppFolder.clear();
  }

  QString root() const { return home_.path(); }

  // Chooses the picture `path` as the DJ does: a double-click on the form's picture, and the file
  // dialog it opens answered with the file.
  static void choosePicture(ScriptedDialogs& dialogs, QWidget* image, const QString& path) {
    FileDialogAnswer chosen;
    chosen.accepted = true;
    chosen.files = {path};
    dialogs.answerFile(chosen);
    QTest::mouseDClick(image, Qt::LeftButton);
  }

  // Waits until the saves handed to the writer of the queued saves are made (or refused), then
  // runs their reports: what a test reads from the disk after a save.
  static void written() {
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }

  static void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }
  static QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<ScriptedDialogs> unexpected_;
  QList<std::pair<const char*, QByteArray>> saved_;
};

}  // namespace tarvo::test
