/*
 * Copies the disc's contents and builds one entry per audio track from them.
 */
#include "intake/cDiscToc.h"

#include "platform/vb/VbError.h"

namespace tarvo {

cDiscToc::cDiscToc(std::shared_ptr<CdDrive> drive, const CdToc& toc) : toc_(toc) {
  const int32_t start = toc.tracks.isEmpty() ? 0 : toc.tracks.first().firstLsn;
  for (const CdTrack& t : toc.audioTracks()) entries_.emplace_back(drive, t, start);
}

const cTocEntry& cDiscToc::Entry(int n) const {
  if (n < 1 || n > TrackCount())
    throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("cDiscToc.Entry"),
                  QStringLiteral("Subscript out of range"));
  return entries_[size_t(n - 1)];
}

// Searches by the disc's own number, not by position: when track 1 is data and track 2 audio,
// number 2 finds what Entry(1) returns.
const cTocEntry* cDiscToc::EntryForTrack(int number) const {
  for (const cTocEntry& e : entries_)
    if (e.TrackNumber() == number) return &e;
  return nullptr;
}

}  // namespace tarvo
