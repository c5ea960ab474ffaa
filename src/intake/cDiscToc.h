#pragma once

// The table of contents of the disc in a drive, as the ripper uses it: the query text that
// identifies the disc and its audio tracks (data tracks are left out).

#include <QString>
#include <memory>
#include <vector>

#include "intake/cTocEntry.h"
#include "platform/cd/CdDrive.h"

namespace tarvo {

class cDiscToc {
 public:
  cDiscToc(std::shared_ptr<CdDrive> drive, const CdToc& toc);

  // The disc's CDDB query line; the same disc always gives the same text.
  QString QueryText() const { return toc_.cddbQuery(); }
  // The number of audio tracks.
  int TrackCount() const { return int(entries_.size()); }
  // The n-th audio track (from 1; on an audio disc the track with that number). Raises error 9
  // outside 1..TrackCount.
  const cTocEntry& Entry(int n) const;
  // The audio track with that number on the disc, or nullptr.
  const cTocEntry* EntryForTrack(int number) const;

 private:
  CdToc toc_;
  std::vector<cTocEntry> entries_;
};

}  // namespace tarvo
