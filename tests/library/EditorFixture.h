#pragma once

// A small library for the editor tests: tracks made of a music file, an information file and a
// table entry; a play queue and console standing in for the console's (gTrackEditorConsole); and a
// library manager standing in through LibraryManagerLink.

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <optional>

#include "library/LibraryFixture.h"
#include "library/LibraryManagerLink.h"
#include "library/Playedit.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "library/frmfileed.h"
#include "platform/fso/TextFile.h"

namespace tarvo::test {

// The library manager as the editors see it: a file list and a reference list in plain vectors.
class FakeManager : public LibraryManagerLink {
 public:
  QString folder;
  std::vector<ManagerFileRow> rows;  // row i + 1
  int selected = 0;
  int count = 0;  // Label18
  int refreshes = 0;
  int handBacks = 0;
  QString operation;
  QString kindFolder;
  QString selectedName = QStringLiteral("None");
  int selectedRow = -1;
  int trackCount = 0;
  QStringList references;  // List1

  QString viewFolder() const override { return folder; }
  int selectedFileRow() const override { return selected; }
  std::optional<ManagerFileRow> fileRow(int index) const override {
    if (index < 1 || index > int(rows.size())) return std::nullopt;
    return rows[size_t(index - 1)];
  }
  void updateFileRow(int index, const ManagerFileRow& row) override {
    if (index >= 1 && index <= int(rows.size())) rows[size_t(index - 1)] = row;
  }
  void addFileRow(const ManagerFileRow& row) override { rows.push_back(row); }
  void removeFileRow(int index) override { rows.erase(rows.begin() + (index - 1)); }
  int fileRowCount() const override { return count; }
  void setFileRowCount(int n) override { count = n; }
  void refreshFileList() override { ++refreshes; }
  ListView* fileListView() override { return nullptr; }
  QString referenceOperation() const override { return operation; }
  QString referenceKindFolder() const override { return kindFolder; }
  QString selectedReferenceName() const override { return selectedName; }
  int selectedReferenceRow() const override { return selectedRow; }
  int referenceTrackCount() const override { return trackCount; }
  void addReferenceRow(const QString& name) override { references << name; }
  void renameReferenceRow(int row, const QString& name) override { references[row] = name; }
  void removeReferenceRow(int row) override { references.removeAt(row); }
  void refreshReferenceLists() override {}
  void enableAndFocus() override { ++handBacks; }
};

class EditorFixture : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    gStopRequested = false;
    gLibraryChanged = false;
    gConsoleIdle = true;
    gLastQueueIndex = 0;
    for (const char* name : {"~ALL CATEGORIES", "Rock", "Pop"}) category(name);
    for (const char* name : {"~ALL ARTISTS", "Abba"}) artist(name);
    for (const char* name : {"~ALL ALBUMS"}) album(name);
    gTrackEditorConsole = {};
    gTrackEditorConsole.queueRowCount = [this] { return int(queue.size()); };
    gTrackEditorConsole.selectedQueueRow = [this] { return selectedQueueRow; };
    gTrackEditorConsole.queueRow = [this](int i) -> std::optional<QueueRowInfo> {
      if (i < 1 || i > int(queue.size())) return std::nullopt;
      return queue[size_t(i - 1)];
    };
    gTrackEditorConsole.selectQueueRow = [this](int i) { selectedQueueRow = i; };
    gTrackEditorConsole.consoleEnabled = [this] { return consoleEnabled; };
    gTrackEditorConsole.focusConsole = [this] { ++consoleFocused; };
    gTrackEditorConsole.appendBrowserName = [this](ReferenceKind kind, const QString& name) {
      browserNames << QString::number(int(kind)) + u':' + name;
    };
    // What the console's rows of a track are told to show: "id:date:bpm" at the moment.
    gTrackEditorConsole.trackValuesChanged = [this](int id, const QString&) {
      rowsShown
          << QStringLiteral("%1:%2:%3").arg(id).arg(gTrackDate[size_t(id)], gTrackBpm[size_t(id)]);
    };
    gLibraryManagerLink = &manager;
  }
  void TearDown() override {
    gLibraryManagerLink = nullptr;
    consoleEnabled = false;
    LibraryFixture::TearDown();
    gTrackEditorConsole = {};
  }

  // Reference folders with their table entries.
  void category(const QString& name) { reference(5, gCategoryNames, name); }
  void artist(const QString& name) { reference(6, gArtistNames, name); }
  void album(const QString& name) { reference(7, gAlbumNames, name); }
  void reference(int folder, std::vector<QString>& table, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(gPaths[folder] + u'/' + name));
    table.push_back(name);
  }

  // A track: its music file, its information file (the given lines; none when empty) and its
  // table entry. Returns its id.
  int addTrack(const QString& fileName, const QStringList& infoLines = defaultLines()) {
    writeBytes(music(fileName), QByteArray(2048, 'x'));
    const QString base = QFileInfo(fileName).completeBaseName();
    if (!infoLines.isEmpty()) WriteLines(info(base), infoLines);
    gTrackName.push_back(base);
    gTrackPath.push_back(music(fileName));
    const int id = int(gTrackName.size()) - 1;
    growTrackTable(id);
    if (auto f = TrackInfoFile::fromLines(infoLines)) fillTrackRow(id, *f, UnsetNumbers::AsStored);
    return id;
  }

  // A complete information file's lines.
  static QStringList defaultLines() {
    return {"~ALL CATEGORIES,Rock",
            "~ALL ARTISTS,Abba",
            "~ALL ALBUMS",
            "1999-Mar",
            "120",
            "4",
            "1,3,2",
            "5",
            "30",
            "0",
            "1",
            "-3.2,1.5",
            "245",
            "First comment",
            "Second comment"};
  }

  // Queues a track's row (path and id as the console's queue holds them) and selects it.
  void queueTrack(int id) {
    queue.push_back({gTrackPath[size_t(id)], id});
    selectedQueueRow = int(queue.size());
    gLastQueueIndex = selectedQueueRow;
  }

  // Opens the track data editor for the selected queue row as the console's edit command does,
  // and waits until it has read the row's files.
  Playedit& openEditorForSelectedRow() {
    Playedit& editor = form<Playedit>();
    editor.requestLoad();
    editor.Form_Activate();
    waitForTheRead(editor);
    return editor;
  }
  // Opens the track file editor on the manager's selected row, as the manager's edit button does,
  // and waits until it has read the file's information (or refused to open).
  static frmfileed& openFileEditor() {
    frmfileed& editor = form<frmfileed>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isLoaded<frmfileed>() || !editor.reading(); }, 20000))
        << "the editor's read of the information file never came";
    return editor;
  }
  // Waits until the editor has read what its load asked for (the event loop running).
  static void waitForTheRead(Playedit& editor) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.reading(); }, 20000))
        << "the editor's read of the track never came";
  }

  // The bytes of every file under the library's folders, by path: a picture of the library.
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> files;
    for (int k = 1; k <= 8; ++k) {
      QDir dir(gPaths[k]);
      std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& e : QDir(folder).entryInfoList(
                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
          if (e.isDir()) {
            files.insert(e.filePath() + u'/', QByteArray());
            walk(e.filePath());
          } else {
            files.insert(e.filePath(), readBytes(e.filePath()));
          }
        }
      };
      walk(dir.path());
    }
    return files;
  }

  std::vector<QueueRowInfo> queue;
  int selectedQueueRow = 0;
  bool consoleEnabled = true;
  int consoleFocused = 0;
  QStringList browserNames;
  QStringList rowsShown;
  FakeManager manager;
};

}  // namespace tarvo::test
