#include "intake/TagReaderA.h"

#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <QFile>

namespace tarvo {

namespace {

QString fromTag(const TagLib::String& s) { return QString::fromUtf8(s.toCString(true)); }

// The texts every TagLib tag offers; the genre as the tag spells it.
void readCommon(const TagLib::Tag& tag, const QString& genre, TagValues& out) {
  out.present = !tag.isEmpty();
  out.artist = fromTag(tag.artist());
  out.album = fromTag(tag.album());
  out.comment = fromTag(tag.comment());
  out.year = tag.year() == 0 ? QString() : QString::number(tag.year());
  parseGenre(genre, out);
}

// The genre of an ID3v2 tag as its first TCON text stands ("(17)", "17", "Rock", or free text);
// TagLib's own genre() would already have turned numbers into its own table's names.
QString id3v2Genre(const TagLib::ID3v2::Tag& tag) {
  const TagLib::ID3v2::FrameList& frames = tag.frameListMap()["TCON"];
  if (frames.isEmpty()) return QString();
  const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
  if (!text || text->fieldList().isEmpty()) return fromTag(frames.front()->toString());
  return fromTag(text->fieldList().front());
}

void readId3v2(const TagLib::ID3v2::Tag& tag, TagValues& out) {
  readCommon(tag, id3v2Genre(tag), out);
}

}  // namespace

void TagReaderA::read(const QByteArray& nativePath, TagValues& out) {
  const QString ext = QFile::decodeName(nativePath.mid(nativePath.lastIndexOf('.') + 1)).toUpper();
  if (ext == QLatin1String("MP3")) {
    TagLib::MPEG::File file(nativePath.constData(), false);
    if (!file.isValid()) return;
    if (const TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false)) readId3v2(*tag, out);
  } else if (ext == QLatin1String("WAV")) {
    TagLib::RIFF::WAV::File file(nativePath.constData(), false);
    if (!file.isValid()) return;
    if (file.hasID3v2Tag() && !file.ID3v2Tag()->isEmpty()) {
      readId3v2(*file.ID3v2Tag(), out);
    } else if (file.hasInfoTag()) {
      const TagLib::RIFF::Info::Tag& info = *file.InfoTag();
      readCommon(info, fromTag(info.genre()), out);
    }
  }
}

}  // namespace tarvo
