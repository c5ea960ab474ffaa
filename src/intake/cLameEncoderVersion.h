#pragma once

// The MP3 encoder library's version record, read once when the object is made.

#include <QDate>
#include <QString>
#include <cstdint>

#include "platform/lame/LameEnc.h"

namespace tarvo {

class cLameEncoderVersion {
 public:
  cLameEncoderVersion();

  uint8_t DllMajorVersion() const { return record_.dllMajor; }
  uint8_t DllMinorVersion() const { return record_.dllMinor; }
  uint8_t MajorVersion() const { return record_.engineMajor; }
  uint8_t MinorVersion() const { return record_.engineMinor; }
  // The release date from the record's year, month and day; a null date when it holds none.
  const QDate& ReleaseDate() const { return releaseDate_; }
  // The home-page address up to its first NUL.
  const QString& HomePage() const { return homePage_; }
  uint8_t AlphaLevel() const { return record_.alphaLevel; }
  uint8_t BetaLevel() const { return record_.betaLevel; }
  uint8_t MMXEnabled() const { return record_.mmxEnabled; }

 private:
  BeVersion record_;
  QDate releaseDate_;
  QString homePage_;
};

}  // namespace tarvo
