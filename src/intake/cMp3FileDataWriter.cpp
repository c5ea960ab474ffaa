/*
 * Encodes blocks of 16-bit stereo samples into an MP3 part file that takes its final name only
 * when complete. OpenFile starts the encoder stream and then the part file. WriteData collects
 * samples in pending_, and encodePending passes them on in chunks, with out_ receiving the encoded
 * bytes. CloseFile encodes the rest, adds the header and tags and moves the file into place. A
 * failure while encoding or completing drops the stream, the samples and the part file, so the
 * next track starts with OpenFile again.
 */
#include "intake/cMp3FileDataWriter.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <QFile>
#include <QtEndian>
#include <algorithm>

#include "platform/lame/LameEnc.h"

namespace tarvo {

namespace {

TagLib::String tagText(const QString& text) {
  return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

}  // namespace

cMp3FileDataWriter::cMp3FileDataWriter() = default;

cMp3FileDataWriter::~cMp3FileDataWriter() { discard(); }

QString cMp3FileDataWriter::Information(const QString&) {
  return QStringLiteral("MP3 File Writer (LAME encoder, ID3v2 tags)");
}

// Values are stored as given and reach the encoder only at the next OpenFile, so a change does not
// affect a stream already open.
bool cMp3FileDataWriter::SetItem(int item, int32_t value, const QString&) {
  switch (item) {
    case 1:
      settings_.preset = value;
      return true;
    case 2:
      settings_.bitRate = value;
      return true;
    case 3:
      settings_.sampleRate = value;
      return true;
    case 4:
      settings_.vbrQuality = value;
      return true;
    case 5:
      settings_.vbrEnabled = value;
      return true;
    default:
      return false;
  }
}

// Takes the year from the first four characters, ASCII digits only: "1997-05-01" gives 1997, "97"
// gives 0.
unsigned cMp3FileDataWriter::yearOfDate(const QString& date) {
  const QString head = date.left(4);
  if (head.size() != 4) return 0;
  for (const QChar c : head)
    if (c < u'0' || c > u'9') return 0;
  return head.toUInt();  // "0000" gives 0: no year
}

void cMp3FileDataWriter::closeStream() {
  if (stream_ == 0) return;
  beCloseStream(stream_);
  stream_ = 0;
}

// Works in any state, since each step does nothing when there is nothing to release; OpenFile, the
// destructor and the failure paths rely on that.
void cMp3FileDataWriter::discard() {
  closeStream();
  pending_.clear();
  file_.discard();
}

bool cMp3FileDataWriter::OpenFile(const QString& path) {
  discard();
  error_.clear();
  path_ = path;

  BeConfig config;
  config.sampleRate = 44100;  // the ripper's blocks are always 44.1 kHz stereo
  config.preset = settings_.preset;
  config.bitRate = uint32_t(settings_.bitRate.value_or(128));
  config.vbrQuality = settings_.vbrQuality;
  config.vbrEnabled = settings_.vbrEnabled;
  // The manual settings' rate is the output rate; a preset picks its own.
  config.resampleRate = settings_.preset == -1 ? uint32_t(settings_.sampleRate.value_or(44100)) : 0;
  uint32_t outBytes = 0;
  const uint32_t result = beInitStream(&config, &samplesPerChunk_, &outBytes, &stream_);
  if (result != kBeOk) {
    stream_ = 0;
    error_ = QStringLiteral("The MP3 encoder refused its settings (%1, code %2).")
                 .arg(formatPresets(settings_))
                 .arg(result);
    return false;
  }
  out_.assign(outBytes, 0);

  // The encoder starts first, so refused settings create no part file; if the file fails instead,
  // the new stream has to be closed here.
  if (!file_.open(path, error_)) {
    closeStream();
    return false;
  }
  return true;
}

bool cMp3FileDataWriter::writeOut(uint32_t bytes) {
  if (bytes == 0) return true;
  if (file_.file().write(reinterpret_cast<const char*>(out_.data()), bytes) != qint64(bytes)) {
    error_ = QStringLiteral("Cannot write %1: %2").arg(path_, file_.file().errorString());
    return false;
  }
  return true;
}

bool cMp3FileDataWriter::encodePending(bool flush) {
  size_t at = 0;
  // Without flush, less than a full chunk waits for the next call. With chunks of 2304 samples and
  // 5000 pending, two chunks are encoded and 392 samples stay; with flush those 392 go out as a
  // short third chunk.
  while (pending_.size() - at >= samplesPerChunk_ || (flush && at < pending_.size())) {
    const uint32_t count = uint32_t(std::min<size_t>(samplesPerChunk_, pending_.size() - at));
    uint32_t produced = 0;
    const uint32_t result =
        beEncodeChunk(stream_, count, pending_.data() + at, out_.data(), &produced);
    if (result != kBeOk) {
      error_ = QStringLiteral("The MP3 encoder failed (code %1).").arg(result);
      return false;
    }
    if (!writeOut(produced)) return false;
    at += count;
  }
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(at));
  return true;
}

bool cMp3FileDataWriter::WriteData(const uint8_t* data, int64_t bytes) {
  if (!file_.isOpen() || stream_ == 0) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  if (bytes <= 0) return true;
  // Whole stereo frames only; a stray byte at the end of a block is not audio.
  const size_t samples = size_t(bytes / 4) * 2;
  // For example, 4099 bytes hold 1024 whole frames: 2048 samples are added and 3 bytes dropped.
  const size_t old = pending_.size();
  pending_.resize(old + samples);
  for (size_t i = 0; i < samples; ++i) pending_[old + i] = qFromLittleEndian<int16_t>(data + 2 * i);
  if (encodePending(false)) return true;
  discard();
  return false;
}

bool cMp3FileDataWriter::writeTags(const QString& path) {
  TagLib::MPEG::File mp3(QFile::encodeName(path).constData(), false);
  if (!mp3.isValid()) return false;
  TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
  tag->setArtist(tagText(Artist()));
  tag->setTitle(tagText(Title()));
  tag->setAlbum(tagText(Album()));
  tag->setComment(tagText(Comment()));
  tag->setTrack(TrackNumber().trimmed().toUInt());  // not a number: no track tag
  tag->setYear(yearOfDate(Year().trimmed()));
  return mp3.save(TagLib::MPEG::File::ID3v2);
}

bool cMp3FileDataWriter::CloseFile() {
  if (!file_.isOpen() || stream_ == 0) {
    error_ = QStringLiteral("No file is open.");
    return false;
  }
  uint32_t produced = 0;
  bool ok = encodePending(true);
  if (ok) {
    // Fetches the output the encoder still holds after the last chunk, so it must run before
    // closeStream.
    const uint32_t result = beDeinitStream(stream_, out_.data(), &produced);
    ok = result == kBeOk && writeOut(produced);
    if (result != kBeOk) error_ = QStringLiteral("The MP3 encoder failed (code %1).").arg(result);
  }
  ok = ok && file_.file().flush();
  if (!ok) {
    // Encoder and write failures have already set error_; a failed flush is what leaves it empty.
    if (error_.isEmpty())
      error_ = QStringLiteral("Cannot complete %1: %2").arg(path_, file_.file().errorString());
    discard();
    return false;
  }
  // The header and the tags are written through the file's path, so buffered data must be out and
  // this handle closed first.
  file_.file().close();
  closeStream();  // keeps the VBR header frame for the file
  const QString part = file_.partPath();
  if (beWriteVBRHeader(QFile::encodeName(part).constData()) != kBeOk || !writeTags(part)) {
    error_ = QStringLiteral("Cannot complete %1: the header or the tags could not be written.")
                 .arg(path_);
    discard();
    return false;
  }
  // On failure putInPlace has already deleted the part file, and the stream is closed and pending_
  // empty, so no discard is needed.
  return file_.putInPlace(error_);
}

}  // namespace tarvo
