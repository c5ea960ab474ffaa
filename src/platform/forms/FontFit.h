#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace tarvo {

// Gives a control its font at `factor` of the size it has now, where a caption or text does not
// fit the control's designed size in the font the platform gives; the arrangement stays.
inline void scaleFont(QWidget* w, double factor) {
  QFont f = w->font();
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * factor);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, int(f.pixelSize() * factor)));
  w->setFont(f);
}

// Narrows a control's font until `text` fits `width` pixels on one line: first its letters (down
// to a condensed width, which keeps the height a reader at a distance needs), then its size in
// half points down to `smallestPoints`. The size is kept wherever narrowing is enough.
inline void narrowFontToFit(QWidget* w, const QString& text, int width,
                            double smallestPoints = 6.0) {
  QFont f = w->font();
  auto fits = [&] { return QFontMetrics(f).horizontalAdvance(text) <= width; };
  for (int stretch = 100; stretch >= QFont::Condensed && !fits(); stretch -= 5)
    f.setStretch(stretch);
  while (!fits() && f.pointSizeF() - 0.5 >= smallestPoints) f.setPointSizeF(f.pointSizeF() - 0.5);
  w->setFont(f);
}

// How a text that is wider than its control is shortened (elideToFit).
enum class ElideMode {
  None,         // not shortened: the control cuts off what does not fit
  End,          // letters go from its end
  ArtistFirst,  // a track name "Artist - Title" loses letters of its artist first
};

// `text` as it fits `width` pixels in the font of `fm`: whole when it fits, otherwise shortened
// with "\u2026" where the least is lost. End cuts its end. ArtistFirst keeps the title of
// "Artist - Title" whole and cuts the artist ("The Extraordinarily Lo\u2026 - Song Title"), down
// to "\u2026 - Song Title"; only then is the title cut at its end. A text without " - " is cut at
// its end. None, and a text of several lines, come back whole.
inline QString elideToFit(const QString& text, const QFontMetrics& fm, int width, ElideMode mode) {
  if (mode == ElideMode::None || text.contains(u'\n') || fm.horizontalAdvance(text) <= width)
    return text;
  const QString separator = QStringLiteral(" - ");
  const qsizetype at = mode == ElideMode::ArtistFirst ? text.indexOf(separator) : -1;
  if (at <= 0) return fm.elidedText(text, Qt::ElideRight, width);
  const QString title = text.mid(at);  // the separator and the title
  const QString artist =
      fm.elidedText(text.left(at), Qt::ElideRight, width - fm.horizontalAdvance(title));
  if (!artist.isEmpty() && fm.horizontalAdvance(artist + title) <= width) return artist + title;
  const QString head = QString(QChar(0x2026)) + separator;
  return head + fm.elidedText(text.mid(at + separator.size()), Qt::ElideRight,
                              width - fm.horizontalAdvance(head));
}

}  // namespace tarvo
