#pragma once

#include <QString>

namespace tarvo {

// A window whose list hands its rows to the encoder (frmMp3 reads them from gEncodeSource) and
// learns from it of every file it converts, so that the row the conversion makes keeps what the
// DJ set on the row it was made from. The encoder tells the window that owns gEncodeSource when
// that window is one of these.
class EncodedRows {
 public:
  virtual ~EncodedRows() = default;
  // The encoder has written `mp3Path` from the row's WAV file `wavPath` (which may be deleted
  // after this call, when the DJ asked for it).
  virtual void rowConverted(const QString& wavPath, const QString& mp3Path) = 0;
};

}  // namespace tarvo
