// File import and transfer speed: 1,000 tagged three-minute MP3 files (one encoded tone file
// copied under 1,000 names, each with its own ID3v2 tag) in ten folders, then
//   - Search of the import window (the walk with every tag read),
//   - IMPORT of all rows (the copy pass into the utility folder, each copy verified),
//   - the jingle import's IMPORT of all rows into the jingles folder (each file's length measured
//     ahead, each copy verified),
//   - the transfer window's fill (staged names and tags) and the move of all rows into the
//     library (length measured, copy verified, information file, tables),
//   - the verified copy alone (CopyFileVerified) of the same files, each copy flushed to the disk
//     by itself as a copy outside a batch is, and all of them in one batch flushed once at the
//     end, as the imports copy,
// each against a plain std::filesystem::copy_file of the same files to the same disk in the same
// run (two rounds each, taking turns, each from a synced disk; the best of each side counts).
// Prints seconds and ratios; the copy passes should stay within 1.3x the plain copy, the move
// (which also measures each file's exact length and makes the whole batch durable on the disk
// before the staged files go) within 3x. The library digest names what the move left (music
// files, information files, tables), so that runs before and after a change can be compared.
// Arguments: the number of files (default 1000) and their length in seconds (default 180).

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "intake/FrmTransfer.h"
#include "intake/frmCDview.h"
#include "intake/frmJingEdit.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/VerifiedCopy.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Answers every question with Yes (or OK) and every input box with Cancel; counts the boxes.
class YesDriver : public DialogDriver {
 public:
  int boxes = 0;
  QString last;
  int msgBox(const MsgBoxRequest& r) override {
    ++boxes;
    last = r.prompt;
    return (r.buttons & 7) == vbYesNo || (r.buttons & 7) == vbYesNoCancel ? vbYes : vbOK;
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

// Copies every file of `from` (recursively) into `to` with copy_file; returns seconds.
double plainCopy(const QString& from, const QString& to) {
  fs::remove_all(to.toStdString());
  fs::create_directories(to.toStdString());
  const auto start = Clock::now();
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(from.toStdString()))
    if (e.is_regular_file())
      fs::copy_file(e.path(), fs::path(to.toStdString()) / (std::to_string(n++) + ".mp3"));
  const double s = secondsSince(start);
  fs::remove_all(to.toStdString());
  return s;
}

void tag(const QString& path, int i) {
  TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
  TagLib::ID3v2::Tag* t = file.ID3v2Tag(true);
  t->setArtist(TagLib::String(QStringLiteral("Artist %1").arg(i % 37).toUtf8().constData(),
                              TagLib::String::UTF8));
  t->setAlbum(TagLib::String(QStringLiteral("Album %1").arg(i % 53).toUtf8().constData(),
                             TagLib::String::UTF8));
  t->setYear(1980 + unsigned(i % 40));
  t->setComment("bench");
  auto* genre = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::UTF8);
  genre->setText(i % 3 == 0 ? "(17)" : (i % 3 == 1 ? "Electronic" : "Own Genre"));
  t->addFrame(genre);
  file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
}

// Copies every file of `from` (recursively) into `to` with CopyFileVerified, each flushed by itself
// or all in one batch flushed at the end; returns seconds.
double verifiedCopy(const QString& from, const QString& to, bool oneBatch) {
  fs::remove_all(to.toStdString());
  fs::create_directories(to.toStdString());
  const auto start = Clock::now();
  {
    std::optional<DurableBatch> batch;
    if (oneBatch) batch.emplace();
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(from.toStdString()))
      if (e.is_regular_file())
        CopyFileVerified(QByteArray::fromStdString(e.path().native()),
                         to + QStringLiteral("/%1.mp3").arg(n++));
    if (batch) batch->commit();
  }
  const double s = secondsSince(start);
  fs::remove_all(to.toStdString());
  return s;
}

// A digest of what the move left in the library: the music files by name and size, every track
// information file whole, and the track table (paths by file name; the folders are temporary).
QString libraryDigest() {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const QFileInfo& music : QDir(gPaths[3]).entryInfoList(QDir::Files, QDir::Name))
    hash.addData((music.fileName() + QStringLiteral(" %1\n").arg(music.size())).toUtf8());
  for (const QFileInfo& info : QDir(gPaths[4]).entryInfoList(QDir::Files, QDir::Name)) {
    QFile f(info.filePath());
    hash.addData(info.fileName().toUtf8());
    if (f.open(QIODevice::ReadOnly)) hash.addData(f.readAll());
  }
  for (int id = 1; id <= trackCount(); ++id) {
    const size_t i = size_t(id);
    const QString path = gTrackPath[i];
    const QStringList row = {gTrackName[i],
                             path.mid(path.lastIndexOf(u'/') + 1),
                             gTrackCategories[i],
                             gTrackArtists[i],
                             gTrackAlbums[i],
                             gTrackDate[i],
                             gTrackBpm[i],
                             gTrackHiPos[i],
                             gTrackStyles[i],
                             gTrackGain[i],
                             QString::number(gTrackDuration[i], 'g', 17)};
    hash.addData(row.join(u'\t').toUtf8() + '\n');
  }
  for (const auto* names : {&gCategoryNames, &gArtistNames, &gAlbumNames})
    for (const QString& name : *names) hash.addData(name.toUtf8() + '\n');
  return QString::fromLatin1(hash.result().toHex().left(16));
}

void line(const char* what, double seconds, double plain) {
  std::printf("  %-34s %8.2f s   %6.2fx plain copy\n", what, seconds, seconds / plain);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 180;

  QTemporaryDir dir(QDir::tempPath() + "/tarvo-bench-import-XXXXXX");
  const QString root = dir.path();
  const char* endings[] = {"_Playlists",  "_Jingles", "_Music files", "_Extra",
                           "_Categories", "_Artists", "_Albums",      "_Utility"};
  for (int k = 1; k <= 8; ++k) {
    gPaths[k] = root + "/Tarvo2007" + endings[k - 1];
    QDir().mkpath(gPaths[k]);
  }
  YesDriver dialogs;
  setDialogDriver(&dialogs);

  // ---- Fixture: one encoded file, copied and tagged 1,000 times. ----
  auto start = Clock::now();
  const QString sourceRoot = root + "/Sources";
  const QString tone = root + "/tone.mp3";
  test::writeToneMp3(tone, int64_t(44100) * seconds, 2, 44100, 440.0);
  for (int i = 0; i < files; ++i) {
    const QString folder = sourceRoot + QStringLiteral("/Folder_%1").arg(i % 10);
    QDir().mkpath(folder);
    const QString path =
        folder + QStringLiteral("/Artist %1 - Title %2.mp3").arg(i % 37).arg(i, 4, 10, QChar('0'));
    QFile::copy(tone, path);
    tag(path, i);
  }
  const qint64 bytes = QFileInfo(tone).size() * files;
  std::printf("fixture: %d files of %d s, %.0f MB, made in %.1f s\n", files, seconds,
              double(bytes) / 1e6, secondsSince(start));

  // Plain copies and IMPORT copy passes take turns, each starting with nothing left to write
  // back, and the best of each side counts.
  double plain = 1e9, copyPass = 1e9, search = 0;
  int staged = 0;
  for (int round = 1; round <= 2; ++round) {
    ::sync();
    const double p = plainCopy(sourceRoot, root + "/plain");
    plain = std::min(plain, p);
    std::printf("  round %d: plain copy_file %.2f s", round, p);

    QDir(gPaths[8]).removeRecursively();
    QDir().mkpath(gPaths[8]);
    gUtilityFileCount = 0;
    frmCDview& importWindow = form<frmCDview>();
    importWindow.setDriveSource([] { return std::vector<DriveEntry>{}; });
    importWindow.setCurrentFolder(SourcePath::fromDisplay(sourceRoot));
    auto t0 = Clock::now();
    importWindow.Command11_Click();
    search = secondsSince(t0);
    for (int i = 1; i <= importWindow.ListView1->ListItems().Count(); ++i)
      importWindow.ListView1->ListItems().Item(i)->setSelected(true);
    ::sync();
    t0 = Clock::now();
    importWindow.Command1_Click();
    const double c = secondsSince(t0);
    copyPass = std::min(copyPass, c);
    staged = gUtilityFileCount;
    unload(importWindow);
    flushDeferredDeletes();
    std::printf(", search %.2f s, IMPORT %.2f s\n", search, c);
  }

  // The jingle import of the same files, taking turns with plain copies too.
  double jinglePass = 1e9;
  int jingled = 0;
  for (int round = 1; round <= 2; ++round) {
    ::sync();
    const double p = plainCopy(sourceRoot, root + "/plain");
    plain = std::min(plain, p);
    QDir(gPaths[2]).removeRecursively();
    QDir().mkpath(gPaths[2]);
    gJingleName.assign(1, QString());
    gJinglePath.assign(1, QString());
    frmJingEdit& jingleWindow = form<frmJingEdit>();
    jingleWindow.setDriveSource([] { return std::vector<DriveEntry>{}; });
    jingleWindow.setCurrentFolder(SourcePath::fromDisplay(sourceRoot));
    jingleWindow.Command6_Click();
    jingleWindow.Command2_Click();  // Select All
    ::sync();
    const auto t0 = Clock::now();
    jingleWindow.Command3_Click();
    const double j = secondsSince(t0);
    jinglePass = std::min(jinglePass, j);
    jingled = static_cast<int>(gJinglePath.size()) - 1;
    unload(jingleWindow);
    flushDeferredDeletes();
    std::printf("  round %d: plain copy_file %.2f s, jingle IMPORT %.2f s\n", round, p, j);
  }

  // The verified copy alone: each copy flushed by itself, and all in one batch.
  double eachFlushed = 1e9, oneFlush = 1e9;
  for (int round = 1; round <= 2; ++round) {
    ::sync();
    const double p = plainCopy(sourceRoot, root + "/plain");
    plain = std::min(plain, p);
    ::sync();
    const double each = verifiedCopy(sourceRoot, root + "/verified", false);
    eachFlushed = std::min(eachFlushed, each);
    ::sync();
    const double batch = verifiedCopy(sourceRoot, root + "/verified", true);
    oneFlush = std::min(oneFlush, batch);
    std::printf(
        "  round %d: plain copy_file %.2f s, verified copies each flushed %.2f s, in one batch "
        "%.2f s\n",
        round, p, each, batch);
  }
  ::sync();

  // ---- Transfer: fill and move ----
  start = Clock::now();
  FrmTransfer& transfer = form<FrmTransfer>();
  transfer.Form_Activate();
  DoEvents();
  const double fill = secondsSince(start);
  const int listed = static_cast<int>(transfer.rows().size());
  transfer.CmdSelect_Click();
  start = Clock::now();
  transfer.CmdMove_Click();
  const double move = secondsSince(start);
  flushDeferredDeletes();

  std::printf(
      "rows found %d, staged %d, jingles %d, listed %d, tracks in the table %d, library digest "
      "%s\n",
      static_cast<int>(listed), staged, jingled, listed, trackCount(), qPrintable(libraryDigest()));
  line("Search (tags read)", search, plain);
  line("IMPORT copy pass (goal <= 1.3x)", copyPass, plain);
  line("jingle IMPORT (goal <= 1.3x)", jinglePass, plain);
  line("verified copies, each flushed", eachFlushed, plain);
  line("verified copies, one batch", oneFlush, plain);
  std::printf("  one batch takes %.2fx less than a flush for each copy\n", eachFlushed / oneFlush);
  line("transfer fill", fill, plain);
  line("move into the library", move, plain);
  line("transfer fill + move", fill + move, plain);
  setDialogDriver(nullptr);
  return 0;
}
