/*
 * Formats a track's start and length, held in sectors, as clock text.
 */
#include "intake/cTocEntry.h"

namespace tarvo {

namespace {
// Part seconds are dropped: at the CD's 75 sectors a second, 15074 sectors give 200 seconds, shown
// as "03:20".
QString minutesSeconds(int64_t sectors) {
  const int64_t seconds = sectors / kCdSectorsPerSecond;
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

cTocEntry::cTocEntry(std::shared_ptr<CdDrive> drive, const CdTrack& track, int32_t discStartLsn)
    : drive_(std::move(drive)), track_(track), discStartLsn_(discStartLsn) {}

QString cTocEntry::StartTime() const { return minutesSeconds(track_.firstLsn - discStartLsn_); }

QString cTocEntry::Length() const { return minutesSeconds(track_.sectors); }

}  // namespace tarvo
