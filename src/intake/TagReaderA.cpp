#include "intake/TagReaderA.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>
#include <taglib/wavfile.h>

#include <QFile>

namespace tarvo {

namespace {

QString fromTag(const TagLib::String& s) { return QString::fromUtf8(s.toCString(true)); }

// The texts every TagLib tag offers; the genre as the tag spells it. A tag holding a genre only
// is a tag too.
void readCommon(const TagLib::Tag& tag, const QString& genre, TagValues& out) {
  out.present = !tag.isEmpty() || !genre.trimmed().isEmpty();
  out.artist = fromTag(tag.artist());
  out.album = fromTag(tag.album());
  out.comment = fromTag(tag.comment());
  out.year = tag.year() == 0 ? QString() : QString::number(tag.year());
  parseGenre(genre, out);
}

// The frame id the genre frame is kept under, unparsed.
const TagLib::ByteVector kRawGenreId("XTCO");

// TagLib rewrites a genre frame while it reads it: a number its own table lacks ("(200)",
// "(255)") is dropped. This factory keeps the genre frame as it stands in the file, under
// kRawGenreId, so that parseGenre sees what the tag says.
template <class F>
struct FirstParameter;
template <class R, class C, class A>
struct FirstParameter<R (C::*)(A) const> {
  using type = A;
};

// The frame header type is a protected name of TagLib's: its pointer type is taken from the
// member that receives it.
class FrameFactoryAccess : public TagLib::ID3v2::FrameFactory {
 protected:
  using HeaderPointer = FirstParameter<decltype(&FrameFactoryAccess::updateFrame)>::type;
};

class RawGenreFrameFactory final : public FrameFactoryAccess {
 public:
  static RawGenreFrameFactory& instance() {
    static RawGenreFrameFactory factory;
    return factory;
  }

 protected:
  bool updateFrame(HeaderPointer header) const override {
    // The base turns older ids ("TCO") into today's ones first.
    if (!TagLib::ID3v2::FrameFactory::updateFrame(header)) return false;
    if (header->frameID() == "TCON") header->setFrameID(kRawGenreId);
    return true;
  }
};

// The first text of a genre frame kept by RawGenreFrameFactory: an encoding byte, then the texts,
// each ended by a zero character.
QString rawFrameText(const TagLib::ID3v2::Frame& frame) {
  const auto* raw = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(&frame);
  if (!raw || raw->data().isEmpty()) return QString();
  const TagLib::ByteVector data = raw->data();
  TagLib::String::Type type = TagLib::String::Latin1;
  switch (static_cast<unsigned char>(data[0])) {
    case 1:
      type = TagLib::String::UTF16;
      break;
    case 2:
      type = TagLib::String::UTF16BE;
      break;
    case 3:
      type = TagLib::String::UTF8;
      break;
    default:
      break;
  }
  QString text = fromTag(TagLib::String(data.mid(1), type));
  const qsizetype end = text.indexOf(QChar(u'\0'));
  if (end >= 0) text.truncate(end);
  return text;
}

// The genre of an ID3v2 tag as its first genre text stands ("(17)", "17", "Rock", or free text).
QString id3v2Genre(const TagLib::ID3v2::Tag& tag) {
  const TagLib::ID3v2::FrameList& raw = tag.frameListMap()[kRawGenreId];
  if (!raw.isEmpty()) return rawFrameText(*raw.front());
  // A tag read without the factory (inside a WAV file): TagLib's reading of the frame.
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
    TagLib::MPEG::File file(nativePath.constData(), &RawGenreFrameFactory::instance(), false);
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
