// A track rename through the track file editor ("Rename As >", answered Yes) in a library of
// 32,767 tracks, the track having 400 playlist entries in 40 playlists, against the floor: the
// same file changes made directly (the 400 shortcuts rewritten atomically and renamed, the music
// and information files renamed) with one flush of the disk at the end, in the same run. The
// rounds alternate: the floor renames the track one way, the editor renames it back.
//
// The library lives in a temporary folder on the disk of TMPDIR (not a memory file system, where
// a flush costs nothing).
//
// Usage: bench_track_rename [rounds]   (5 by default)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/globals.h"
#include "library/NameIndex.h"
#include "library/TrackTable.h"
#include "library/frmfileed.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/fso/DurableBatch.h"
#include "platform/shell/ShellLink.h"
#include "support/FileViewManager.h"

using namespace tarvo;

namespace {

constexpr int kTracks = 32767;
constexpr int kCategories = 4;
constexpr int kPlaylistsPerCategory = 10;  // 40 playlists
constexpr int kEntriesEach = 10;           // of the renamed track: 400 entries in all
constexpr int kOthersEach = 5;             // entries of other tracks in each playlist
constexpr int kRenamedId = 16384;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

QString trackName(int id) {
  return QStringLiteral("Artist %1 - Title %2").arg(id % 700).arg(id, 5, 10, QChar(u'0'));
}

// Answers Yes to the rename's question; any other box is a failure of the benchmark.
class YesDriver : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest& request) override {
    if (request.prompt.contains(QStringLiteral("Continue With Rename ?"))) return vbYes;
    std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(request.prompt));
    std::exit(1);
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

// The library manager's music view with the renamed track's row selected.
class OneRowManager : public test::FileViewManager {
 public:
  ManagerFileRow row;
  QString viewFolder() const override { return gPaths[3]; }
  int selectedFileRow() const override { return 1; }
  std::optional<ManagerFileRow> fileRow(int index) const override {
    if (index != 1) return std::nullopt;
    return row;
  }
  void updateFileRow(int index, const ManagerFileRow& r) override {
    if (index == 1) row = r;
  }
  void addFileRow(const ManagerFileRow&) override {}
  void removeFileRow(int) override {}
  int fileRowCount() const override { return 1; }
  void setFileRowCount(int) override {}
  void refreshFileList() override {}
  void enableAndFocus() override {}
};

// A standard playlist's entry shortcut to `target`.
ShellLinkInfo entryLink(const QString& target) {
  ShellLinkInfo link;
  link.targetPath = target;
  link.arguments = QStringLiteral("Std");
  return link;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(2);
  }
}

QByteArray infoBytes(const QString& name) {
  return "~ALL CATEGORIES,Pop\r\n~ALL ARTISTS," + name.left(name.indexOf(u' ', 7)).toUtf8() +
         "\r\n~ALL ALBUMS\r\n1999-Mar\r\n120\r\n4\r\n0,1,1\r\n3,3\r\n25,25\r\n1\r\n0\r\n?\r\n"
         "215\r\nNo Comments\r\n";
}

// An entry shortcut of the renamed track: "<number>~<the track's name now>.lnk" in `folder`.
struct EntryFile {
  QString folder;
  int number;
};

void buildLibrary(const QString& root, std::vector<EntryFile>& entries) {
  for (int k = 1; k <= 8; ++k) {
    gPaths[k] = root + QStringLiteral("/Tarvo2007_%1").arg(k);
    QDir().mkpath(gPaths[k]);
  }
  clearLibraryTables();
  for (int id = 1; id <= kTracks; ++id) {
    const QString name = trackName(id);
    const QString path = gPaths[3] + u'/' + name + QStringLiteral(".mp3");
    writeFile(path, QByteArray());
    writeFile(gPaths[4] + u'/' + name + QStringLiteral(".tvf"), infoBytes(name));
    gTrackName.push_back(name);
    gTrackPath.push_back(path);
    growTrackTable(id);
  }
  gNameIndex.rebuild();
  const QString renamedPath = gTrackPath[kRenamedId];
  for (int c = 1; c <= kCategories; ++c) {
    for (int p = 1; p <= kPlaylistsPerCategory; ++p) {
      const QString folder = gPaths[1] + QStringLiteral("/Category %1/Playlist %2").arg(c).arg(p);
      QDir().mkpath(folder);
      int number = 0;
      for (int e = 0; e < kEntriesEach + kOthersEach; ++e) {
        ++number;
        const bool renamed = e % 3 != 2;  // 10 of every 15
        const int id = renamed ? kRenamedId : 1 + (c * 977 + p * 131 + e * 17) % kTracks;
        WriteShellLink(folder + u'/' + QString::number(number) + u'~' + gTrackName[id] +
                           QStringLiteral(".lnk"),
                       entryLink(renamed ? renamedPath : gTrackPath[id]));
        if (renamed) entries.push_back({folder, number});
      }
    }
  }
}

void renameOrDie(const QString& from, const QString& to) {
  if (!QFile::rename(from, to)) {
    std::fprintf(stderr, "cannot rename %s\n", qPrintable(from));
    std::exit(2);
  }
}

// The floor: the same changes as the rename, made directly, one flush at the end.
double floorRename(const std::vector<EntryFile>& entries, const QString& from, const QString& to) {
  const QString newTarget = gPaths[3] + u'/' + to + QStringLiteral(".mp3");
  const Clock::time_point start = Clock::now();
  DurableBatch batch;
  renameOrDie(gPaths[3] + u'/' + from + QStringLiteral(".mp3"), newTarget);
  renameOrDie(gPaths[4] + u'/' + from + QStringLiteral(".tvf"),
              gPaths[4] + u'/' + to + QStringLiteral(".tvf"));
  for (const EntryFile& e : entries) {
    const QString prefix = e.folder + u'/' + QString::number(e.number) + u'~';
    const QString path = prefix + from + QStringLiteral(".lnk");
    WriteShellLink(path, entryLink(newTarget));
    renameOrDie(path, prefix + to + QStringLiteral(".lnk"));
  }
  batch.add(gPaths[1]);
  batch.commit();
  const double elapsed = secondsSince(start);
  renameTrackEntry(kRenamedId, to, newTarget);
  return elapsed;
}

// The editor's rename of the track from `from` to `to`, from the click to the end of the command.
double editorRename(OneRowManager& manager, const QString& from, const QString& to) {
  manager.row = {from + QStringLiteral(".mp3"), gPaths[3] + u'/' + from + QStringLiteral(".mp3"),
                 QStringLiteral("120"),         QStringLiteral("1999-Mar"),
                 QStringLiteral("4"),           QString::number(kRenamedId)};
  frmfileed& editor = form<frmfileed>();
  editor.Text1->setText(to);
  const Clock::time_point start = Clock::now();
  editor.Command5_Click();
  const double elapsed = secondsSince(start);
  if (!QFile::exists(gPaths[3] + u'/' + to + QStringLiteral(".mp3")) ||
      gTrackName[kRenamedId] != to) {
    std::fprintf(stderr, "the rename did not happen\n");
    std::exit(1);
  }
  unload(editor);
  flushDeferredDeletes();
  return elapsed;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  if (!dir.isValid()) return 2;
  YesDriver dialogs;
  setDialogDriver(&dialogs);
  OneRowManager manager;
  gLibraryManagerLink = &manager;

  std::vector<EntryFile> entries;
  buildLibrary(dir.path(), entries);
  const QString names[2] = {trackName(kRenamedId),
                            QStringLiteral("Renamed Artist - Renamed Title")};
  std::vector<double> floors, renames;
  for (int round = 0; round < rounds; ++round) {
    floors.push_back(floorRename(entries, names[0], names[1]));
    renames.push_back(editorRename(manager, names[1], names[0]));
  }
  gLibraryManagerLink = nullptr;
  setDialogDriver(nullptr);
  std::printf(
      "track rename in a library of %d tracks, %zu playlist entries in %d playlists (%d rounds): "
      "editor rename median %.3f s (best %.3f s), floor (the same changes, one flush) median "
      "%.3f s (best %.3f s), ratio of medians %.2f\n",
      kTracks, entries.size(), kCategories * kPlaylistsPerCategory, rounds, median(renames),
      *std::min_element(renames.begin(), renames.end()), median(floors),
      *std::min_element(floors.begin(), floors.end()), median(renames) / median(floors));
  return 0;
}
