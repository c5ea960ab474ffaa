#pragma once

// One audio track of a disc's table of contents, as the ripper shows and reads it.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/cd/CdDrive.h"

namespace tarvo {

class cTocEntry {
 public:
  cTocEntry(std::shared_ptr<CdDrive> drive, const CdTrack& track, int32_t discStartLsn);

  // The track's number on the disc.
  uint8_t TrackNumber() const { return uint8_t(track_.number); }
  // Where it starts, counted from the start of track 1, as "mm:ss" (track 1: "00:00").
  QString StartTime() const;
  // Its length as "mm:ss".
  QString Length() const;
  // Its size in bytes: sectors x 2352.
  int32_t Size() const { return track_.sectors * kCdSectorBytes; }

  const CdTrack& track() const { return track_; }
  const std::shared_ptr<CdDrive>& drive() const { return drive_; }

 private:
  std::shared_ptr<CdDrive> drive_;
  CdTrack track_;
  int32_t discStartLsn_;
};

}  // namespace tarvo
