// The text file reader every text file of the program goes through (platform/fso/TextFile). Beside
// crashes and undefined behaviour it checks that its ways of reading agree: the whole text split
// afterwards, the line reader, the reader that stops after some lines and the count of bytes those
// lines take; and that a line appended to any file reads back as its own last line.

#include <QStringList>

#include "FuzzSupport.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList lines = DecodeLines(bytes);
  if (SplitLines(DecodeText(bytes)) != lines) fuzz::fail("DecodeText and DecodeLines differ");

  const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
  const qsizetype most = std::min<qsizetype>(lines.size() + 1, 40);
  for (qsizetype n = 0; n <= most; ++n) {
    qsizetype used = -1;
    if (DecodeLines(bytes, n, &used) != lines.mid(0, n)) fuzz::fail("a bounded read differs");
    if (used < 0 || used > bytes.size()) fuzz::fail("bytes used out of range");
    if (utf16) continue;
    const qsizetype counted = BytesOfLines(bytes, n);
    if (counted > bytes.size()) fuzz::fail("bytes of lines beyond the input");
    if (counted >= 0 && DecodeLines(bytes.first(counted)) != lines.mid(0, n))
      fuzz::fail("the bytes counted for n lines read differently");
    if (counted < 0 && n < lines.size() - 1) fuzz::fail("complete lines were not counted");
  }

  const QString path = fuzz::writeInput(QStringLiteral("t.txt"), data, size);
  if (ReadLines(path) != lines) fuzz::fail("ReadLines differs");
  if (utf16) return 0;
  for (const QString& line : lines) {
    if (QString::fromUtf8(line.toUtf8()) != line) return 0;
  }
  try {
    AppendLine(path, QStringLiteral("appended"));
  } catch (const VbError&) {
    fuzz::fail("appending failed");
  }
  if (ReadLines(path) != lines + QStringList{QStringLiteral("appended")})
    fuzz::fail("an appended line joined the last line or changed others");
  return 0;
}
