/*
 * Reads a track in order: setTrack, Open, then ReadNext until it gives false. A failed read sets
 * failed_, which blocks further reads until the next Open.
 */
#include "intake/cTrackReader.h"

#include "platform/vb/VbError.h"

namespace tarvo {

namespace {
enum : int { kErrDeviceIo = 57 };
}

void cTrackReader::setTrack(const cTocEntry& entry) {
  Close();
  entry_ = std::make_unique<cTocEntry>(entry);
}

bool cTrackReader::Open() {
  if (!entry_) return false;
  failed_ = false;
  reader_ = std::make_unique<CdAudioReader>(entry_->drive());
  return reader_->open(entry_->track().firstLsn, entry_->track().sectors);
}

bool cTrackReader::ReadNext() {
  if (!reader_ || failed_) return false;
  const int n = reader_->readNext(kCdSectorsPerSecond);
  if (n < 0) {
    // Cleared before the throw, so a caller that catches the error finds an empty block.
    blockBytes_ = 0;
    failed_ = true;
    throw VbError(kErrDeviceIo, QStringLiteral("cTrackReader.ReadNext"), reader_->error());
  }
  blockBytes_ = n;
  return n > 0;
}

const uint8_t* cTrackReader::Block() const { return reader_ ? reader_->data() : nullptr; }

int cTrackReader::Progress() const { return reader_ ? reader_->percent() : 0; }

void cTrackReader::Close() {
  // The reader object is kept, so ErrorText can still ask it after closing.
  if (reader_) reader_->close();
  blockBytes_ = 0;
}

QString cTrackReader::ErrorText() const { return reader_ ? reader_->error() : QString(); }

}  // namespace tarvo
