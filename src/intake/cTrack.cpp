#include "intake/cTrack.h"

namespace tarvo {

void cTrack::Init(int32_t cdTrackNumber, const QString& title, const QString& artist,
                  const QString& track, const QString& year, const QString& comment,
                  const QString& album, int16_t nameFormat) {
  cdTrackNumber_ = cdTrackNumber;
  title_ = title;
  artist_ = artist;
  track_ = track;
  year_ = year;
  comment_ = comment;
  album_ = album;
  nameFormat_ = nameFormat;
  BuildFileName();
}

QString cTrack::CleanFilePart(const QString& text) {
  static const QString kReplaced = QStringLiteral("\\/:?*<>|#");
  QString out;
  out.reserve(text.size());
  bool lastWasPeriod = false;
  for (const QChar c : text) {
    if (kReplaced.contains(c) || c.unicode() < 32) {
      out += u'_';
      lastWasPeriod = false;
    } else if (c == u'.') {
      if (!lastWasPeriod) out += u'.';
      lastWasPeriod = true;
    } else {
      out += c;
      lastWasPeriod = false;
    }
  }
  if (out.size() >= 2 && out.endsWith(u'.')) out.chop(1);
  const QString trimmed = out.trimmed();
  if (!trimmed.isEmpty() && trimmed.count(u'.') == trimmed.size()) return QStringLiteral("_");
  return out;
}

void cTrack::BuildFileName() {
  const QString artist = CleanFilePart(artist_).trimmed();
  QString name = CleanFilePart(title_).trimmed();
  if (name.isEmpty())
    name = QStringLiteral("Track %1").arg(cdTrackNumber_, 2, 10, QLatin1Char('0'));
  if (nameFormat_ == 1) name = artist + QStringLiteral(" - ") + name;
  const QString date = CleanFilePart(year_).trimmed();
  if (!date.isEmpty()) name += u'#' + date;
  const QString album = CleanFilePart(album_).trimmed();
  if (!album.isEmpty()) name += u'#' + album + u'#';
  fileName_ = artist.isEmpty() ? name : artist + u'/' + name;
}

}  // namespace tarvo
