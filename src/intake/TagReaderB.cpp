/*
 * Copies the ID3v1 tag of an MP3 file into the caller's TagValues through TagLib; a file that
 * fails one of the checks leaves `out` untouched.
 */
#include "intake/TagReaderB.h"

#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

#include <QFile>

namespace tarvo {

void TagReaderB::read(const QByteArray& nativePath, TagValues& out) {
  const QString ext = QFile::decodeName(nativePath.mid(nativePath.lastIndexOf('.') + 1)).toUpper();
  if (ext != QLatin1String("MP3")) return;
  TagLib::MPEG::File file(nativePath.constData(), false);
  if (!file.isValid()) return;
  // False keeps TagLib from creating a missing tag, so a file without one gives null here.
  const TagLib::ID3v1::Tag* tag = file.ID3v1Tag(false);
  if (!tag) return;
  auto text = [](const TagLib::String& s) { return QString::fromUtf8(s.toCString(true)); };
  out.present = !tag->isEmpty();
  out.artist = text(tag->artist());
  out.album = text(tag->album());
  out.comment = text(tag->comment());
  out.year = tag->year() == 0 ? QString() : QString::number(tag->year());
  // 255 is ID3v1's "no genre".
  if (tag->genreNumber() < 255) out.genreNumber = static_cast<int>(tag->genreNumber());
}

}  // namespace tarvo
