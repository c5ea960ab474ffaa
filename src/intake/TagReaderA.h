#pragma once

#include "intake/TagReader.h"

namespace tarvo {

// The first tag reader: the ID3v2 tag of an MP3 file; of a WAV file its ID3 chunk, or its RIFF
// INFO list when that chunk is missing or empty.
class TagReaderA : public TagReader {
 protected:
  void read(const QByteArray& nativePath, TagValues& out) override;
};

}  // namespace tarvo
