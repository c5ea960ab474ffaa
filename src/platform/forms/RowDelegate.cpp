/*
 * Measures how far a font's accented capitals rise above its ascent and makes list rows taller by
 * that much. sizeHint raises the row, and initStyleOption puts the text at its foot so that the
 * added pixels lie above the line. The two belong together: height alone does not say on which
 * side of the text the room falls.
 */
#include "platform/forms/RowDelegate.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <algorithm>

namespace tarvo {

namespace {

// The upper-case letters with accents of the Latin alphabets a library's names are written in.
const QString& accentedCapitals() {
  static const QString letters = [] {
    QString s;
    for (char16_t c = 0x00C0; c <= 0x00DD; ++c)
      if (c != 0x00D7) s += QChar(c);  // not the multiplication sign
    for (char16_t c : {u'\u0106', u'\u010C', u'\u011A', u'\u0143', u'\u0150', u'\u0158', u'\u015A',
                       u'\u0160', u'\u0170', u'\u0178', u'\u0179', u'\u017B', u'\u017D'})
      s += QChar(c);
    return s;
  }();
  return letters;
}

}  // namespace

int accentRoom(const QFont& font) {
  static QHash<QString, int> rooms;  // by the font's key: measured once per font
  const QString key = font.key();
  if (const auto it = rooms.constFind(key); it != rooms.constEnd()) return *it;
  const QFontMetrics fm(font);
  // The rectangle's top is measured from the baseline and is negative above it. A top of -14 with
  // an ascent of 12 gives 2 pixels; a top of -11 gives 0.
  const int room = std::max(0, -fm.tightBoundingRect(accentedCapitals()).top() - fm.ascent());
  rooms.insert(key, room);
  return room;
}

QSize AccentRoomDelegate::withAccentRoom(QSize size, const QStyleOptionViewItem& option) {
  const QFontMetrics fm(option.font);
  size.setHeight(std::max(size.height(), fm.height() + accentRoom(option.font)));
  return size;
}

QSize AccentRoomDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  return withAccentRoom(QStyledItemDelegate::sizeHint(option, index), option);
}

void AccentRoomDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Only the vertical part is replaced, so a column's left, right or centred text stays so.
  option->displayAlignment =
      (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignBottom;
}

}  // namespace tarvo
