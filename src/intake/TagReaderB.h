#pragma once

#include "intake/TagReader.h"

namespace tarvo {

// The second tag reader: the ID3v1 tag at the end of an MP3 file (its genre is a table index).
// Other files have no tag for it.
class TagReaderB : public TagReader {
 protected:
  void read(const QByteArray& nativePath, TagValues& out) override;
};

}  // namespace tarvo
