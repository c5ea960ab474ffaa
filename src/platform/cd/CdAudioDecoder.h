#pragma once

// A disc as a sound source for the audio engine: the sectors from the start of the disc's first
// track to the end of its last audio track, read straight from the drive as 44.1 kHz stereo.
// Frame 0 is the first sample of track 1; sectors of data tracks play as silence.

#include <memory>

#include "platform/audio/AudioDecoder.h"
#include "platform/cd/CdDrive.h"

typedef struct _CdIo CdIo_t;

namespace tarvo {

class CdAudioDecoder final : public AudioDecoder {
 public:
  // Opens the disc in the drive; raises VbError (kAudioErrFileAccess) when it cannot be read or
  // holds no audio track.
  CdAudioDecoder(std::shared_ptr<CdDrive> drive, const CdToc& toc);
  ~CdAudioDecoder() override;

  int readStereo(float* out, int frames) override;
  bool seek(int64_t frame) override;

  // The disc's sector of frame 0.
  int32_t firstLsn() const { return firstLsn_; }

 private:
  bool fillSector(int32_t lsn);

  std::shared_ptr<CdDrive> drive_;
  CdToc toc_;
  CdIo_t* cdio_ = nullptr;
  int32_t firstLsn_ = 0;
  int64_t frame_ = 0;
  // One run of sectors read ahead.
  std::vector<int16_t> buffer_;
  int32_t bufferLsn_ = -1;
  int32_t bufferSectors_ = 0;
};

}  // namespace tarvo
