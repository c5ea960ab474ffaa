// CD rip speed: a generated 60-minute disc image (15 tracks of four minutes of tones, CUE/BIN)
// ripped track by track through the rip window with the WAV writer, against `cd-paranoia -d <cue>
// -r 1-` reading the same image in the same run (both with full paranoia checks). Prints both
// times, times real time and the ratio, and whether each output equals the image's PCM byte for
// byte; then the same rip with the MP3 writer (default encoder presets) against the WAV rip.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "CdImageFixture.h"
#include "app/globals.h"
#include "intake/cDriveList.h"
#include "intake/cMp3FileDataWriter.h"
#include "intake/cWavFileDataWriter.h"
#include "intake/frmRipDialog.h"
#include "platform/cd/CdDrive.h"
#include "platform/forms/DoEvents.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int kTracks = 15;
constexpr int kTrackSectors = 4 * 60 * 75;
constexpr double kDiscSeconds = double(kTracks) * kTrackSectors / 75.0;
constexpr qint64 kSectorBytes = 2352;

// True when `bytes` bytes of `file` from `offset` equal the BIN's bytes from `binOffset`.
bool sameBytes(const QString& file, qint64 offset, const QString& bin, qint64 binOffset,
               qint64 bytes) {
  QFile a(file), b(bin);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  if (!a.seek(offset) || !b.seek(binOffset)) return false;
  constexpr qint64 kChunk = 1 << 20;
  while (bytes > 0) {
    const qint64 n = std::min(kChunk, bytes);
    if (a.read(n) != b.read(n)) return false;
    bytes -= n;
  }
  return true;
}

// Rips every track of the disc in drive 1 into `folder`; seconds taken.
double rip(cDriveList& drives, std::shared_ptr<IWaveDataWriter> writer, const QString& folder) {
  QDir().mkpath(folder);
  auto toc = drives.Drive(1).Contents();
  frmRipDialog* w = newForm<frmRipDialog>();
  w->setWriter(std::move(writer));
  w->setOutputDir(folder);
  w->setRipTOC(toc);
  for (int n = 1; n <= toc->TrackCount(); ++n) {
    cTrack t;
    t.Init(n, QStringLiteral("Track %1").arg(n, 2, 10, QLatin1Char('0')), QStringLiteral("Bench"),
           QString::number(n), QStringLiteral("2007-Jan"), QString(), QStringLiteral("Disc"), 0);
    w->AddTrack(t);
  }
  bool over = false;
  QObject::connect(w, &frmRipDialog::RipOver, [&] { over = true; });
  const auto start = Clock::now();
  w->RipSelected();
  while (!over) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  flushDeferredDeletes();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  setSystemCdDrivesListed(false);

  QList<test::ImageTrack> tracks;
  for (int n = 0; n < kTracks; ++n) tracks.append({kTrackSectors, 220.0 + 40.0 * n});
  std::printf("Writing a %d-minute image (%d tracks)...\n", int(kDiscSeconds / 60), kTracks);
  const test::CdImage image = test::writeCdImage(dir.path(), QStringLiteral("disc"), tracks);
  test::writeCdripIni(dir.filePath(QStringLiteral("cdrip.ini")), {image.cue});
  cDriveList drives;
  drives.Initialise(dir.filePath(QStringLiteral("cdrip.ini")));
  if (drives.DriveCount() != 1) {
    std::printf("The image drive was not found.\n");
    return 1;
  }

  // The program's rip with the WAV writer.
  const QString wavFolder = dir.filePath(QStringLiteral("wav"));
  const double wavSeconds = rip(drives, std::make_shared<cWavFileDataWriter>(), wavFolder);
  bool wavSame = true;
  for (int n = 1; n <= kTracks; ++n) {
    const QString file =
        wavFolder +
        QStringLiteral("/Bench/Track %1#2007-Jan#Disc#.wav").arg(n, 2, 10, QLatin1Char('0'));
    wavSame = wavSame && sameBytes(file, 44, image.bin, qint64(image.starts[n - 1]) * kSectorBytes,
                                   qint64(kTrackSectors) * kSectorBytes);
  }

  // cd-paranoia on the same image.
  const QString refFolder = dir.filePath(QStringLiteral("ref"));
  QDir().mkpath(refFolder);
  QProcess paranoia;
  paranoia.setWorkingDirectory(refFolder);
  paranoia.setProcessChannelMode(QProcess::MergedChannels);
  const auto refStart = Clock::now();
  paranoia.start(QStringLiteral("cd-paranoia"),
                 {QStringLiteral("-d"), image.cue, QStringLiteral("-r"), QStringLiteral("1-")});
  const bool started = paranoia.waitForStarted(10000);
  if (started) paranoia.waitForFinished(-1);
  const double refSeconds = std::chrono::duration<double>(Clock::now() - refStart).count();
  const bool refOk =
      started && paranoia.exitStatus() == QProcess::NormalExit && paranoia.exitCode() == 0;
  const qint64 discBytes = qint64(kTracks) * kTrackSectors * kSectorBytes;
  const QString raw = refFolder + QStringLiteral("/cdda.raw");
  const bool refSame =
      refOk && QFile(raw).size() == discBytes && sameBytes(raw, 0, image.bin, 0, discBytes);

  // The MP3 writer with the default presets.
  const QString mp3Folder = dir.filePath(QStringLiteral("mp3"));
  const double mp3Seconds = rip(drives, std::make_shared<cMp3FileDataWriter>(), mp3Folder);
  const int mp3Files =
      int(QDir(mp3Folder + QStringLiteral("/Bench")).entryList(QDir::Files).size());

  std::printf("Disc: %.0f s of audio, %.1f MB\n", kDiscSeconds, double(discBytes) / 1048576.0);
  std::printf("Rip, WAV writer:   %7.2f s  (%6.1fx real time)  output equals the image: %s\n",
              wavSeconds, kDiscSeconds / wavSeconds, wavSame ? "yes" : "NO");
  if (refOk)
    std::printf("cd-paranoia -r 1-: %7.2f s  (%6.1fx real time)  output equals the image: %s\n",
                refSeconds, kDiscSeconds / refSeconds, refSame ? "yes" : "NO");
  else
    std::printf("cd-paranoia did not run: %s\n", paranoia.readAll().constData());
  if (refOk) std::printf("Ratio WAV rip / cd-paranoia: %.2f\n", wavSeconds / refSeconds);
  std::printf("Rip, MP3 writer:   %7.2f s  (%6.1fx real time), %d files; MP3 / WAV rip: %.2f\n",
              mp3Seconds, kDiscSeconds / mp3Seconds, mp3Files, mp3Seconds / wavSeconds);
  return wavSame && refSame && mp3Files == kTracks ? 0 : 1;
}
