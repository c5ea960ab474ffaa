/*
 * Streams samples into a part file and finishes it as a WAV. OpenFile writes a placeholder header
 * with a data size of 0, WriteData appends samples and counts them in dataBytes_, and CloseFile
 * adds padding and tags, rewrites the header from that count and moves the file into place. A step
 * that fails gives false and leaves its reason in error_.
 */
#include "intake/cWavFileDataWriter.h"

#include <QtEndian>

namespace tarvo {

namespace {

constexpr int kHeaderBytes = 44;

// RIFF numbers are little-endian whatever the byte order of the machine.
QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
QByteArray le16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// The canonical header of 16-bit stereo PCM at 44.1 kHz for a data chunk of `dataBytes`, inside
// a RIFF file of `riffBytes` (everything after the first 8 bytes).
QByteArray header(quint32 dataBytes, quint32 riffBytes) {
  QByteArray h;
  h += "RIFF" + le32(riffBytes) + "WAVE";
  // A frame is 2 channels of 2 bytes, so the block size is 4 and the byte rate is 44100 * 4 =
  // 176400.
  h += "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16);
  h += "data" + le32(dataBytes);
  return h;
}

QByteArray infoChunk(const IWaveDataWriter& w) {
  const std::pair<const char*, QString> tags[] = {{"IART", w.Artist()},      {"INAM", w.Title()},
                                                  {"ITRK", w.TrackNumber()}, {"ICRD", w.Year()},
                                                  {"IPRD", w.Album()},       {"ICMT", w.Comment()}};
  QByteArray body = "INFO";
  for (const auto& [id, value] : tags) {
    if (value.isEmpty()) continue;
    // The closing zero counts in the chunk size, the pad byte does not: "Abc" gives size 4 and no
    // pad, "Ab" gives size 3 and one pad byte.
    QByteArray text = value.toUtf8() + '\0';
    body += QByteArray(id) + le32(quint32(text.size())) + text;
    if (text.size() % 2) body += '\0';
  }
  // Four bytes are just the INFO type: no tag was set, so no LIST chunk is written.
  if (body.size() == 4) return {};
  return "LIST" + le32(quint32(body.size())) + body;
}

}  // namespace

cWavFileDataWriter::cWavFileDataWriter() = default;

cWavFileDataWriter::~cWavFileDataWriter() = default;

QString cWavFileDataWriter::Information(const QString&) {
  return QStringLiteral("WAV File Writer (16 bit stereo PCM, 44.1 kHz)");
}

bool cWavFileDataWriter::OpenFile(const QString& path) {
  error_.clear();
  path_ = path;
  dataBytes_ = 0;
  // Written under a hidden name beside the target; CloseFile puts it in place.
  if (!file_.open(path, error_)) return false;
  if (file_.file().write(header(0, kHeaderBytes - 8)) != kHeaderBytes) {
    error_ =
        QStringLiteral("Cannot write %1: %2").arg(file_.partPath(), file_.file().errorString());
    file_.discard();
    return false;
  }
  return true;
}

bool cWavFileDataWriter::WriteData(const uint8_t* data, int64_t bytes) {
  if (!file_.isOpen()) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  if (bytes <= 0) return true;
  if (file_.file().write(reinterpret_cast<const char*>(data), bytes) != bytes) {
    error_ = QStringLiteral("Cannot write %1: %2").arg(path_, file_.file().errorString());
    return false;
  }
  dataBytes_ += bytes;
  return true;
}

bool cWavFileDataWriter::CloseFile() {
  if (!file_.isOpen()) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  QByteArray tail;
  if (dataBytes_ % 2) tail += '\0';  // chunks are word-aligned
  tail += infoChunk(*this);
  // The RIFF size includes the padding and tags, the data size does not: 1001 sample bytes without
  // tags give 36 + 1001 + 1 = 1038.
  const qint64 riff = kHeaderBytes - 8 + dataBytes_ + tail.size();
  QFile& f = file_.file();
  // The tail goes out first, while the write position is still at the end of the samples; then the
  // seek returns to the header.
  const bool ok = dataBytes_ <= 0xFFFFFFFFll - kHeaderBytes && f.write(tail) == tail.size() &&
                  f.seek(0) &&
                  f.write(header(quint32(dataBytes_), quint32(riff))) == kHeaderBytes && f.flush();
  if (!ok) {
    error_ = QStringLiteral("Cannot complete %1: %2").arg(path_, f.errorString());
    file_.discard();
    return false;
  }
  return file_.putInPlace(error_);
}

}  // namespace tarvo
