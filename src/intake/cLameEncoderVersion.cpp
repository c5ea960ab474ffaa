/*
 * Reads the encoder library's version record and derives the date and home page from it.
 */
#include "intake/cLameEncoderVersion.h"

#include <cstring>

namespace tarvo {

cLameEncoderVersion::cLameEncoderVersion() {
  beVersion(&record_);
  releaseDate_ = QDate(record_.year, record_.month, record_.day);
  // strnlen stops at the field's end when no NUL is found.
  homePage_ = QString::fromLatin1(
      record_.homePage,
      static_cast<qsizetype>(strnlen(record_.homePage, sizeof(record_.homePage))));
}

}  // namespace tarvo
