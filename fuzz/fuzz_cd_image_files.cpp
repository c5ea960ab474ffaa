// libFuzzer target for the CD layer's readers of files a user hands the program: the drive list
// "cdrip.ini" and CUE sheets (read with two small BIN files beside them, "disc.bin" and
// "two.bin", so that a sheet may name one file or several, down to the audio sectors through
// paranoia and through the player's decoder).
//
// Run with `scripts/fuzz cd_image_files`; libcdio keeps a few bytes of every sheet it cannot
// parse, which scripts/lsan.supp allows.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/cd/CdAudioDecoder.h"
#include "platform/cd/CdAudioReader.h"
#include "platform/cd/CdDrive.h"

namespace {

QString folder() {
  static QTemporaryDir dir;
  static bool ready = false;
  if (!ready) {
    QFile bin(dir.path() + QStringLiteral("/disc.bin"));
    if (bin.open(QIODevice::WriteOnly)) bin.write(QByteArray(20 * 2352, '\x11'));
    // A second file that ends inside a sector.
    QFile two(dir.path() + QStringLiteral("/two.bin"));
    if (two.open(QIODevice::WriteOnly)) two.write(QByteArray(15 * 2352 + 100, '\x22'));
    ready = true;
  }
  return dir.path();
}

void write(const QString& path, const uint8_t* data, size_t size) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(data), qint64(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvo;
  const QString ini = folder() + QStringLiteral("/cdrip.ini");
  const QString cue = folder() + QStringLiteral("/disc.cue");
  write(ini, data, size);
  write(cue, data, size);

  imageDrivePaths(ini);
  resetImageTrays();
  auto drive = imageCdDrive(cue);
  drive->state();
  if (auto toc = drive->readToc()) {
    toc->cddbQuery();
    for (const CdTrack& t : toc->audioTracks()) {
      CdAudioReader reader(drive);
      if (!reader.open(t.firstLsn, std::min<int32_t>(t.sectors, 30))) continue;
      while (reader.readNext(75) > 0) {
      }
    }
    if (toc->hasAudio()) {
      try {
        CdAudioDecoder decoder(drive, *toc);
        std::vector<float> frames(2 * 588 * 40);
        decoder.readStereo(frames.data(), 588 * 40);
      } catch (const std::exception&) {
        // The disc went between the two openings: the decoder says so.
      }
    }
  }
  return 0;
}
