/*
 * Maps key indexes to the text they type and builds the matching buttons. The vector that comes
 * back uses the same indexes, so a key's position in it is also the argument for its text.
 */
#include "library/OnScreenKeys.h"

namespace tarvo {

QString onScreenKeyText(int index) {
  if (index >= 0 && index <= 25) return QString(QChar(u'A' + index));
  if (index == 26) return QStringLiteral(".");
  if (index == 27) return QStringLiteral(" ");
  // Index 28 gives 28 - 27 = "1" and 36 gives "9"; any index outside 0 to 37 ends in a null
  // string.
  if (index >= 28 && index <= 36) return QString::number(index - 27);
  if (index == 37) return QStringLiteral("0");
  return QString();
}

std::vector<CommandButton*> makeOnScreenKeys(QWidget* parent, int left, int top, int keyWidth,
                                             int keyHeight, CommandButton* backspace) {
  std::vector<CommandButton*> keys(kOnScreenKeyCount, nullptr);
  auto place = [&](CommandButton* key, int row, int column) {
    key->Move(left + column * keyWidth, top + row * keyHeight, keyWidth, keyHeight);
    key->setFocusPolicy(Qt::NoFocus);
  };
  for (int i = 0; i < kOnScreenKeyCount; ++i) {
    auto* key = new CommandButton(parent, QStringLiteral("Command1(%1)").arg(i));
    if (i != 27) key->setCaption(onScreenKeyText(i));
    keys[static_cast<size_t>(i)] = key;
  }
  for (int i = 0; i < 13; ++i) {
    place(keys[static_cast<size_t>(i)], 0, i);
    place(keys[static_cast<size_t>(13 + i)], 1, i);
  }
  place(keys[26], 0, 13);
  place(keys[27], 1, 13);
  for (int i = 28; i <= 37; ++i) place(keys[static_cast<size_t>(i)], 2, i - 28);
  // The digits fill columns 0 to 9, so this takes column 10.
  if (backspace) place(backspace, 2, 10);
  return keys;
}

}  // namespace tarvo
