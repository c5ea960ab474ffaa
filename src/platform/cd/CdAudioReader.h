#pragma once

// Reads one run of audio sectors with libcdio-paranoia, as cd-paranoia does by default (full
// paranoia, skipping a spot that stays unreadable after the retries). Works on real drives and
// on images alike; images read back bit-exact.
//
// Blocks are up to 75 sectors of 16-bit little-endian stereo at 44.1 kHz. A reader is used by
// one thread at a time (the rip reads on a worker thread).

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cd/CdDrive.h"

namespace tarvo {

class CdAudioReader {
 public:
  explicit CdAudioReader(std::shared_ptr<CdDrive> drive);
  ~CdAudioReader();
  CdAudioReader(const CdAudioReader&) = delete;
  CdAudioReader& operator=(const CdAudioReader&) = delete;

  // Opens the drive for the sectors [firstLsn, firstLsn + sectors). False, with error(), when
  // the disc cannot be opened for reading.
  bool open(int32_t firstLsn, int32_t sectors);

  // Reads the next block of up to maxSectors sectors. Returns its size in bytes (a multiple of
  // 2352), 0 after the last block, -1 on a read error that paranoia could not recover from after
  // its retries (error() says where; nothing more is read). A read error that a retry reads
  // right fails nothing. The bytes stay valid until the next call.
  int readNext(int maxSectors = kCdSectorsPerSecond);
  const uint8_t* data() const { return block_.data(); }

  // Tests: a drive read of `sectors` sectors from `firstLsn` for which this gives true fails, as a
  // scratched disc's read does; paranoia then reads again.
  static inline std::function<bool(int32_t firstLsn, long sectors)> readFault;

  // Sectors read so far of all sectors asked for, in per cent (0 to 100).
  int percent() const;
  const QString& error() const { return error_; }
  void close();

 private:
  struct Handles;
  std::shared_ptr<CdDrive> drive_;
  std::unique_ptr<Handles> h_;
  int32_t first_ = 0;
  int32_t count_ = 0;
  int32_t done_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> block_;
  QString error_;
};

}  // namespace tarvo
