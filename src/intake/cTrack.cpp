/*
 * Keeps a queued track's texts unchanged and derives its staged path from them.
 */
#include "intake/cTrack.h"

#include "intake/StagedName.h"

namespace tarvo {

void cTrack::Init(int32_t cdTrackNumber, const QString& title, const QString& artist,
                  const QString& track, const QString& year, const QString& comment,
                  const QString& album, int16_t nameFormat) {
  cdTrackNumber_ = cdTrackNumber;
  title_ = title;
  artist_ = artist;
  track_ = track;
  year_ = year;
  comment_ = comment;
  album_ = album;
  nameFormat_ = nameFormat;
  // Must come last: it reads the fields set above, though the track text and the comment play no
  // part.
  BuildFileName();
}

void cTrack::BuildFileName() {
  fileName_ = cdTrackStagedPath(cdTrackNumber_, artist_, title_, year_, album_, nameFormat_);
}

}  // namespace tarvo
