#include "platform/cd/CdAudioReader.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

// Paranoia's callback carries no context; the reading thread's own counter takes the spots of the
// sector being read that paranoia gave up on after its retries (PARANOIA_CB_SKIP). Its report of
// a failed drive read (PARANOIA_CB_READERR) fails nothing by itself: the read is tried again.
thread_local int tSkipped = 0;

void onParanoia(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_SKIP) ++tSkipped;
}

// A drive read that fails is tried this many times in all before its sectors count as unreadable.
constexpr int kReadAttempts = 5;

// What paranoia's reads need of the reader reading on this thread now: paranoia reads through
// checkedRead, which reads from the drive, tries a failed read again and keeps the runs of
// sectors that stayed unreadable.
struct ReadContext {
  long (*driveRead)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
  CdDrive* drive = nullptr;
  std::vector<std::pair<int32_t, int32_t>>* unreadable = nullptr;  // [first, end) runs
};
thread_local ReadContext tRead;

long readOnce(cdrom_drive_t* d, void* p, lsn_t begin, long sectors) {
  if (CdAudioReader::readFault && CdAudioReader::readFault(begin, sectors)) return -1;
  if (tRead.drive && tRead.drive->readsAudioItself())
    return sectors >= 0 && tRead.drive->readAudio(p, begin, uint32_t(sectors)) ? sectors : -1;
  return tRead.driveRead ? tRead.driveRead(d, p, begin, sectors) : -1;
}

long checkedRead(cdrom_drive_t* d, void* p, lsn_t begin, long sectors) {
  long got = -1;
  for (int attempt = 0; attempt < kReadAttempts && got != sectors; ++attempt)
    got = readOnce(d, p, begin, sectors);
  if (tRead.unreadable) {
    auto& runs = *tRead.unreadable;
    const int32_t end = int32_t(begin + std::max(sectors, 0L));
    if (got == sectors) {
      // Read right now: an earlier failure of these sectors was not for good.
      std::vector<std::pair<int32_t, int32_t>> left;
      for (const auto& r : runs) {
        if (r.second <= begin || r.first >= end) {
          left.push_back(r);
          continue;
        }
        if (r.first < begin) left.emplace_back(r.first, int32_t(begin));
        if (r.second > end) left.emplace_back(end, r.second);
      }
      runs = std::move(left);
    } else {
      runs.emplace_back(int32_t(begin) + int32_t(std::max(got, 0L)), end);
    }
  }
  return got;
}

}  // namespace

struct CdAudioReader::Handles {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* cdda = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  long (*driveRead)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
  std::vector<std::pair<int32_t, int32_t>> unreadable;  // runs of sectors no retry could read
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
  h->driveRead = h->cdda->read_audio;
  if (h->driveRead) h->cdda->read_audio = checkedRead;
  // Whatever paranoia reads while it is set up goes through the same check.
  tRead = {h->driveRead, drive_.get(), &h->unreadable};
  const auto reset = qScopeGuard([] { tRead = {}; });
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
  tRead = {h_->driveRead, drive_.get(), &h_->unreadable};
  const auto reset = qScopeGuard([] { tRead = {}; });
  for (int32_t i = 0; i < n; ++i) {
    tSkipped = 0;
    const int16_t* sector = cdio_paranoia_read(h_->paranoia, onParanoia);
    const int32_t lsn = first_ + done_ + i;
    const bool unreadable =
        std::any_of(h_->unreadable.begin(), h_->unreadable.end(),
                    [lsn](const auto& r) { return lsn >= r.first && lsn < r.second; });
    if (!sector || tSkipped > 0 || unreadable) {
      failed_ = true;
      error_ = QStringLiteral("Read error at sector %1.").arg(lsn);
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
