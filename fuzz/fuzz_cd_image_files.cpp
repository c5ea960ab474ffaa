// libFuzzer target for the CD layer's readers of files a user hands the program: the drive list
// "cdrip.ini" and CUE sheets (read with a small BIN beside them, down to the audio sectors).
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

#include "platform/cd/CdAudioReader.h"
#include "platform/cd/CdDrive.h"

namespace {

QString folder() {
  static QTemporaryDir dir;
  static bool ready = false;
  if (!ready) {
    QFile bin(dir.path() + QStringLiteral("/disc.bin"));
    if (bin.open(QIODevice::WriteOnly)) bin.write(QByteArray(20 * 2352, '\x11'));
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
  }
  return 0;
}
