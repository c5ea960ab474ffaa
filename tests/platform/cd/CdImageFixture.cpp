/*
 * Builds disc images that tests can play and then compare sample by sample. writeCdImage lays the
 * tracks end to end in the BIN, notes the sector where each one starts and derives the CUE times
 * from the same running position. trackBytes uses those start sectors to read a track back from
 * the file, and trackFloats converts what it read.
 */
#include "CdImageFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarvo::test {

namespace {

constexpr int kSectorBytes = 2352;
// A frame is two 16-bit samples, so 588 * 4 = 2352 bytes; 75 sectors hold 44100 frames, one
// second.
constexpr int kFramesPerSector = 588;

QByteArray toneSectors(const ImageTrack& t, int32_t sectors) {
  QByteArray bytes(qsizetype(sectors) * kSectorBytes, '\0');
  auto* out = reinterpret_cast<uchar*>(bytes.data());
  const int64_t frames = int64_t(sectors) * kFramesPerSector;
  for (int64_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * double(i) / 44100.0;
    const auto left = int16_t(std::lround(12000.0 * std::sin(t.frequency * phase)));
    const auto right = int16_t(std::lround(9000.0 * std::sin(1.5 * t.frequency * phase)));
    qToLittleEndian(left, out + i * 4);
    qToLittleEndian(right, out + i * 4 + 2);
  }
  return bytes;
}

QByteArray dataSectors(int32_t sectors) {
  QByteArray bytes(qsizetype(sectors) * kSectorBytes, '\0');
  // The pattern repeats every 256 bytes, which does not divide 2352, so neighbouring sectors
  // differ.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + 3) & 0xff);
  return bytes;
}

}  // namespace

CdImage writeCdImage(const QString& folder, const QString& name, const QList<ImageTrack>& tracks) {
  CdImage image;
  image.bin = folder + QLatin1Char('/') + name + QStringLiteral(".bin");
  image.cue = folder + QLatin1Char('/') + name + QStringLiteral(".cue");
  image.tracks = tracks;
  QFile bin(image.bin);
  if (!bin.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the BIN");
  QString cue = QStringLiteral("FILE \"%1\" BINARY\n").arg(QFileInfo(image.bin).fileName());
  int32_t pos = 0;
  for (int i = 0; i < tracks.size(); ++i) {
    const ImageTrack& t = tracks[i];
    image.starts.append(pos);
    // INDEX times count 75 sectors to the second: a track starting at sector 9900 gets 02:12:00.
    cue += QStringLiteral("  TRACK %1 %2\n    INDEX 01 %3:%4:%5\n")
               .arg(i + 1, 2, 10, QLatin1Char('0'))
               .arg(t.data ? QStringLiteral("MODE1/2352") : QStringLiteral("AUDIO"))
               .arg(pos / 75 / 60, 2, 10, QLatin1Char('0'))
               .arg((pos / 75) % 60, 2, 10, QLatin1Char('0'))
               .arg(pos % 75, 2, 10, QLatin1Char('0'));
    const int32_t tone = t.toneSectors < 0 ? t.sectors : std::min(t.toneSectors, t.sectors);
    // A short tone leaves the file ending before the next track's start, so each write seeks to
    // its own place.
    bin.seek(qint64(pos) * kSectorBytes);
    bin.write(t.data ? dataSectors(t.sectors) : toneSectors(t, tone));
    pos += t.sectors;
  }
  // Extends the file over silence at the end of the last track; without it trackBytes would come
  // back short.
  bin.resize(qint64(pos) * kSectorBytes);
  bin.close();
  QFile c(image.cue);
  if (!c.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the CUE");
  c.write(cue.toUtf8());
  return image;
}

// n must be from 1 to the number of tracks. A BIN that cannot be opened gives an empty array, and
// trackFloats then an empty vector.
QByteArray CdImage::trackBytes(int n) const {
  QFile f(bin);
  if (!f.open(QIODevice::ReadOnly)) return {};
  f.seek(qint64(starts[n - 1]) * kSectorBytes);
  return f.read(qint64(tracks[n - 1].sectors) * kSectorBytes);
}

std::vector<float> CdImage::trackFloats(int n) const {
  const QByteArray bytes = trackBytes(n);
  std::vector<float> out(size_t(bytes.size() / 2));
  const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = float(qFromLittleEndian<int16_t>(in + i * 2)) / 32768.0f;
  return out;
}

void writeCdripIni(const QString& path, const QStringList& cues) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write cdrip.ini");
  QString text = QStringLiteral("[Images]\r\n");
  for (int i = 0; i < cues.size(); ++i) text += QStringLiteral("%1=%2\r\n").arg(i + 1).arg(cues[i]);
  f.write(text.toUtf8());
}

}  // namespace tarvo::test
