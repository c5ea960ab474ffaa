#include "intake/cWavFileDataWriter.h"

#include <QFileInfo>
#include <QtEndian>
#include <exception>

#include "app/globals.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

constexpr int kHeaderBytes = 44;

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
    QByteArray text = value.toUtf8() + '\0';
    body += QByteArray(id) + le32(quint32(text.size())) + text;
    if (text.size() % 2) body += '\0';
  }
  if (body.size() == 4) return {};
  return "LIST" + le32(quint32(body.size())) + body;
}

}  // namespace

cWavFileDataWriter::cWavFileDataWriter() = default;

cWavFileDataWriter::~cWavFileDataWriter() { discard(); }

QString cWavFileDataWriter::Information(const QString&) {
  return QStringLiteral("WAV File Writer (16 bit stereo PCM, 44.1 kHz)");
}

void cWavFileDataWriter::discard() {
  if (!file_) return;
  file_->close();
  file_->remove();
  file_.reset();
}

bool cWavFileDataWriter::OpenFile(const QString& path) {
  discard();
  error_.clear();
  path_ = path;
  dataBytes_ = 0;
  const QFileInfo target(path);
  // Written under a hidden name beside the target; CloseFile puts it in place.
  auto file = std::make_unique<QFile>(target.absolutePath() + QStringLiteral("/.") +
                                      target.fileName() + QStringLiteral(".part"));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error_ = QStringLiteral("Cannot create %1: %2").arg(file->fileName(), file->errorString());
    return false;
  }
  if (file->write(header(0, kHeaderBytes - 8)) != kHeaderBytes) {
    error_ = QStringLiteral("Cannot write %1: %2").arg(file->fileName(), file->errorString());
    file->remove();
    return false;
  }
  file_ = std::move(file);
  return true;
}

bool cWavFileDataWriter::WriteData(const uint8_t* data, int64_t bytes) {
  if (!file_) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  if (bytes <= 0) return true;
  if (file_->write(reinterpret_cast<const char*>(data), bytes) != bytes) {
    error_ = QStringLiteral("Cannot write %1: %2").arg(path_, file_->errorString());
    return false;
  }
  dataBytes_ += bytes;
  return true;
}

bool cWavFileDataWriter::CloseFile() {
  if (!file_) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  QByteArray tail;
  if (dataBytes_ % 2) tail += '\0';  // chunks are word-aligned
  tail += infoChunk(*this);
  const qint64 riff = kHeaderBytes - 8 + dataBytes_ + tail.size();
  bool ok = dataBytes_ <= 0xFFFFFFFFll - kHeaderBytes && file_->write(tail) == tail.size() &&
            file_->seek(0) &&
            file_->write(header(quint32(dataBytes_), quint32(riff))) == kHeaderBytes &&
            file_->flush();
  if (!ok) {
    error_ = QStringLiteral("Cannot complete %1: %2").arg(path_, file_->errorString());
    discard();
    return false;
  }
  file_->close();
  try {
    gFso.MoveFile(file_->fileName(), path_);  // never replaces a file of that name (any case)
  } catch (const std::exception& e) {
    error_ = describeError(e);
    discard();
    return false;
  }
  file_.reset();
  return true;
}

}  // namespace tarvo
