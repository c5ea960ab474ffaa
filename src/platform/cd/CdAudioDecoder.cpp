/*
 * Turns a stretch of a disc into a seekable stream of stereo float frames. Reading maps the
 * current frame to a sector, fetches a run of sectors unless the buffer already holds it, and
 * copies as many frames as request, buffer and length allow. Seeking only moves the position; the
 * drive is touched by the next read.
 */
#include "platform/cd/CdAudioDecoder.h"

#include <cdio/cdio.h>

#include <QtEndian>
#include <algorithm>

#include "platform/vb/VbError.h"

namespace tarvo {

namespace {
constexpr int32_t kReadAhead = 32;  // sectors read at once (about 0.4 s)
}

CdAudioDecoder::CdAudioDecoder(std::shared_ptr<CdDrive> drive, const CdToc& toc)
    : drive_(std::move(drive)), toc_(toc) {
  const QList<CdTrack> audio = toc_.audioTracks();
  if (!drive_ || audio.isEmpty() || toc_.tracks.isEmpty())
    throw VbError(kAudioErrFileAccess, QStringLiteral("CdAudioDecoder"),
                  QStringLiteral("The disc holds no audio track."));
  QString why;
  cdio_ = drive_->openDisc(&why);
  if (!cdio_) throw VbError(kAudioErrFileAccess, QStringLiteral("CdAudioDecoder"), why);
  firstLsn_ = toc_.tracks.first().firstLsn;
  const CdTrack& last = audio.last();
  sampleRate_ = kCdSampleRate;
  channels_ = 2;
  // Everything between counts, data tracks too: from sector 0 to a last audio track of 500 sectors
  // at 10000 makes 10500 sectors.
  lengthFrames_ = int64_t(last.firstLsn + last.sectors - firstLsn_) * kCdFramesPerSector;
}

CdAudioDecoder::~CdAudioDecoder() {
  if (cdio_) cdio_destroy(cdio_);
}

bool CdAudioDecoder::fillSector(int32_t lsn) {
  if (lsn >= bufferLsn_ && lsn < bufferLsn_ + bufferSectors_) return true;
  const int32_t end = firstLsn_ + int32_t(lengthFrames_ / kCdFramesPerSector);
  const int32_t n = std::min(kReadAhead, end - lsn);
  if (n <= 0) return false;
  // Zeroed first, so sectors that no read below fills play as silence.
  buffer_.assign(size_t(n) * kCdFramesPerSector * 2, 0);
  bufferLsn_ = lsn;
  bufferSectors_ = n;
  // Read each run of audio sectors; data tracks stay silent.
  for (const CdTrack& t : toc_.tracks) {
    if (!t.audio) continue;
    // The overlap of window and track: for sectors 100 to 132 and a track starting at 120, reading
    // begins 20 sectors into the buffer.
    const int32_t from = std::max(lsn, t.firstLsn);
    const int32_t to =
        std::min(lsn + n, std::min(t.firstLsn + t.sectors, drive_->readableSectors()));
    if (from >= to) continue;
    int16_t* dest = buffer_.data() + size_t(from - lsn) * kCdFramesPerSector * 2;
    const bool read =
        drive_->readsAudioItself()
            ? drive_->readAudio(dest, from, uint32_t(to - from))
            : cdio_read_audio_sectors(cdio_, dest, from, uint32_t(to - from)) == DRIVER_OP_SUCCESS;
    if (!read) {
      // Forgets the half-filled window, so the next call reads again instead of playing its zeros.
      bufferSectors_ = 0;
      return false;
    }
    for (int16_t* s = dest; s < dest + size_t(to - from) * kCdFramesPerSector * 2; ++s)
      *s = qFromLittleEndian(*s);
  }
  return true;
}

int CdAudioDecoder::readStereo(float* out, int frames) {
  int done = 0;
  while (done < frames && frame_ < lengthFrames_) {
    const int32_t lsn = firstLsn_ + int32_t(frame_ / kCdFramesPerSector);
    // The frames copied so far are still returned; frame_ stays put, so the next call retries this
    // sector.
    if (!fillSector(lsn)) break;
    const int64_t bufferStart = int64_t(bufferLsn_ - firstLsn_) * kCdFramesPerSector;
    const int64_t bufferEnd = bufferStart + int64_t(bufferSectors_) * kCdFramesPerSector;
    const int n =
        int(std::min<int64_t>({frames - done, bufferEnd - frame_, lengthFrames_ - frame_}));
    const int16_t* in = buffer_.data() + size_t(frame_ - bufferStart) * 2;
    // Scales to -1.0 up to just below 1.0.
    for (int i = 0; i < n * 2; ++i) out[size_t(done) * 2 + i] = float(in[i]) / 32768.0f;
    done += n;
    frame_ += n;
  }
  return done;
}

bool CdAudioDecoder::seek(int64_t frame) {
  // The end itself is allowed; reading there gives 0 frames.
  frame_ = std::clamp<int64_t>(frame, 0, lengthFrames_);
  return true;
}

}  // namespace tarvo
