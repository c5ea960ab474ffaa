#include "platform/cd/CdAudioReader.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cstring>

namespace tarvo {

namespace {

// Paranoia's callback carries no context; the reading thread's own counter takes the hard read
// errors of the sector being read.
thread_local int tReadErrors = 0;

void onParanoia(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR) ++tReadErrors;
}

}  // namespace

struct CdAudioReader::Handles {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* cdda = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  ~Handles() {
    if (paranoia) cdio_paranoia_free(paranoia);
    if (cdda) cdio_cddap_close_no_free_cdio(cdda);
    if (cdio) cdio_destroy(cdio);
  }
};

CdAudioReader::CdAudioReader(std::shared_ptr<CdDrive> drive) : drive_(std::move(drive)) {}

CdAudioReader::~CdAudioReader() = default;

bool CdAudioReader::open(int32_t firstLsn, int32_t sectors) {
  close();
  error_.clear();
  failed_ = false;
  first_ = firstLsn;
  count_ = std::max<int32_t>(sectors, 0);
  done_ = 0;
  if (firstLsn < 0) {
    error_ = QStringLiteral("Sector %1 is not on the disc.").arg(firstLsn);
    return false;
  }
  auto h = std::make_unique<Handles>();
  h->cdio = drive_ ? drive_->openDisc(&error_) : nullptr;
  if (!h->cdio) {
    if (error_.isEmpty()) error_ = QStringLiteral("No drive.");
    return false;
  }
  h->cdda = cdio_cddap_identify_cdio(h->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (!h->cdda) {
    error_ = QStringLiteral("%1 gives no audio.").arg(drive_->name());
    return false;
  }
  cdio_cddap_verbose_set(h->cdda, CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
  if (cdio_cddap_open(h->cdda) != 0) {
    error_ = QStringLiteral("The audio of %1 cannot be opened.").arg(drive_->name());
    return false;
  }
  if (drive_->knownLittleEndian()) {
    // An image holds little-endian samples: guessing the byte order from the music is not needed
    // (and could guess wrong on quiet or synthetic sound).
    h->cdda->bigendianp = 0;
    h->cdda->b_swap_bytes = false;
  }
  h->paranoia = cdio_paranoia_init(h->cdda);
  if (!h->paranoia) {
    error_ = QStringLiteral("Out of memory");
    return false;
  }
  cdio_paranoia_modeset(h->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  cdio_paranoia_seek(h->paranoia, firstLsn, SEEK_SET);
  h_ = std::move(h);
  return true;
}

int CdAudioReader::readNext(int maxSectors) {
  if (!h_ || failed_) return failed_ ? -1 : 0;
  const int32_t n = std::min<int32_t>(std::max(maxSectors, 1), count_ - done_);
  if (n <= 0) return 0;
  // An image whose file ends before the sectors asked for cannot give them.
  if (first_ + done_ + n > drive_->readableSectors()) {
    failed_ = true;
    error_ = QStringLiteral("Sector %1 lies beyond the end of the image file.")
                 .arg(std::max(first_ + done_, drive_->readableSectors()));
    return -1;
  }
  block_.resize(size_t(n) * kCdSectorBytes);
  for (int32_t i = 0; i < n; ++i) {
    tReadErrors = 0;
    const int16_t* sector = cdio_paranoia_read(h_->paranoia, onParanoia);
    if (!sector || tReadErrors > 0) {
      failed_ = true;
      error_ = QStringLiteral("Read error at sector %1.").arg(first_ + done_ + i);
      return -1;
    }
    std::memcpy(block_.data() + size_t(i) * kCdSectorBytes, sector, kCdSectorBytes);
  }
  done_ += n;
  return int(n) * kCdSectorBytes;
}

int CdAudioReader::percent() const {
  if (count_ <= 0) return 100;
  return int(int64_t(done_) * 100 / count_);
}

void CdAudioReader::close() { h_.reset(); }

}  // namespace tarvo
