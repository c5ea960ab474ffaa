// libFuzzer target: the tag readers of the file import over arbitrary sound files. The first byte
// of the input picks the file's extension (".mp3", ".wav", ".MP3", ".WAV"); both readers read the
// rest as that file. Beside the sanitizers' checks it stops on any broken promise of the readers:
// no text holds a control or format character, a genre number lies in 0..255 or is -1, a year is
// never "0", a reader without a tag gives no texts, and the genre for a column is never empty when
// the tag names a genre.

#include <algorithm>

#include "FuzzSupport.h"
#include "app/FsystemControl.h"
#include "intake/TagReaderA.h"
#include "intake/TagReaderB.h"

using namespace tarvo;

namespace {

bool hasHidden(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), IsControlCharacter) || HoldsFormatCharacter(text);
}

void check(const TagReader& reader) {
  for (const QString& text : {reader.Artist(), reader.Album(), reader.Year(), reader.Comment(),
                              reader.GenreText(), reader.GenreName()})
    if (hasHidden(text)) fuzz::fail("a tag text holds a control or format character");
  if (reader.Genre() < -1 || reader.Genre() > 255) fuzz::fail("genre number out of range");
  if (reader.Year() == QLatin1String("0")) fuzz::fail("year 0 not read as empty");
  if (!reader.HasTag() && !(reader.Artist().isEmpty() && reader.Album().isEmpty() &&
                            reader.Year().isEmpty() && reader.Comment().isEmpty()))
    fuzz::fail("texts without a tag");
  if ((reader.Genre() >= 0 || !reader.GenreText().isEmpty()) && reader.GenreName().isEmpty())
    fuzz::fail("a named genre gives an empty column");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const names[] = {"t.mp3", "t.wav", "t.MP3", "t.WAV"};
  const QString path =
      fuzz::writeInput(QString::fromLatin1(names[data[0] % 4]), data + 1, size - 1);
  TagReaderA a;
  a.setFile(path);
  check(a);
  TagReaderB b;
  b.setFile(path);
  check(b);
  return 0;
}
