#pragma once

// Reads one track of a disc for the ripper, block by block: up to 75 sectors of 16-bit
// little-endian stereo at 44.1 kHz a block, read with paranoia from real drives and images alike.
// A new reader is made for each track; it may be used on a worker thread.

#include <memory>

#include "intake/cTocEntry.h"
#include "platform/cd/CdAudioReader.h"

namespace tarvo {

class cTrackReader {
 public:
  // The track to read.
  void setTrack(const cTocEntry& entry);
  // False when the track cannot be read (ErrorText says why).
  bool Open();
  // True when a block was read; false after the last one. Raises VbError with the reason on a
  // read error; nothing more is read then (later calls give false).
  bool ReadNext();
  // The block just read; valid until the next ReadNext.
  const uint8_t* Block() const;
  int BlockSize() const { return blockBytes_; }
  // Sectors read of the track's sectors, in per cent (0 to 100).
  int Progress() const;
  void Close();
  QString ErrorText() const;

 private:
  std::unique_ptr<cTocEntry> entry_;
  std::unique_ptr<CdAudioReader> reader_;
  int blockBytes_ = 0;
  bool failed_ = false;
};

}  // namespace tarvo
