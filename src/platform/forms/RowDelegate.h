#pragma once

// Rows of lists that show upper-case letters with accents whole. Many fonts draw the accent of a
// capital ("BJ\u00D6RK", "\u00C5SA", "\u00C9DITH PIAF") above their ascent, and a row only as high
// as the font's ascent and descent cuts it off: "BJ\u00D6RK" reads "BJORK". The rows of every list
// box and list view get that room above their line, and their text sits on the row's foot (labels
// keep the same room, see Label).

#include <QStyledItemDelegate>

class QFont;

namespace tarvo {

// The pixels the font's accented capitals reach above its ascent (0 when they stay under it).
int accentRoom(const QFont& font);

class AccentRoomDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // At least the font's line and its accent room.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  // The text at the foot of the row, so the accent room lies above it.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  // The height given, raised to the line and accent room of the row's font.
  static QSize withAccentRoom(QSize size, const QStyleOptionViewItem& option);
};

}  // namespace tarvo
