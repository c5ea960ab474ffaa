/*
 * Puts numeric properties, "Click"-style handlers and numbered errors on top of Qt's standard
 * widgets. Qt signals and events are passed to the handlers through runHandler, while setters with
 * a bad index or value throw through badIndex before they change anything. Label and TextBox add
 * the most of their own: Label reserves accent room and draws shortened text, and TextBox wraps
 * either a one-line or a multi-line edit, whose events it sees through an event filter. In TextBox
 * exactly one of line_ and plain_ is set, and methods choose their path by it.
 */
#include "platform/forms/StdControls.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/RowDelegate.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {
// Does not return, so callers can go on as if the argument were valid. The control's name becomes
// the error's source.
[[noreturn]] void badIndex(const QWidget* w, int error) {
  throw VbError(error, w->objectName(),
                error == 381 ? QStringLiteral("Invalid property array index")
                : error == vbErrInvalidPropertyValue
                    ? QStringLiteral("Invalid property value")
                    : QStringLiteral("Invalid procedure call or argument"));
}
}  // namespace

// ---- Label ----

Label::Label(QWidget* parent, const QString& name) : VbColoredControl<QLabel>(parent) {
  setObjectName(name);
  setAlignment(vbLeftJustify);
  keepAccentRoom();
}

// Runs again when the font changes, since both numbers depend on it. A line height of 15 with a
// room of 3 gives a top margin of 3 and a minimum height of 18.
void Label::keepAccentRoom() {
  const int room = accentRoom(font());
  setContentsMargins(0, room, 0, 0);
  setMinimumHeight(QFontMetrics(font()).height() + room);
}

void Label::changeEvent(QEvent* e) {
  VbColoredControl<QLabel>::changeEvent(e);
  if (e->type() == QEvent::FontChange) keepAccentRoom();
}

void Label::setAlignment(int alignment) {
  alignment_ = alignment;
  const Qt::Alignment h = alignment == vbRightJustify ? Qt::AlignRight
                          : alignment == vbCenter     ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
  QLabel::setAlignment(h | Qt::AlignTop);
}

void Label::setElide(ElideMode mode) {
  elide_ = mode;
  update();
}

// margin() is QLabel's own margin, inside the contents margins and present on both sides. A label
// narrower than its margins gives 0, not a negative width.
int Label::textWidth() const { return std::max(0, contentsRect().width() - 2 * margin()); }

QString Label::shownText() const {
  // Wrapped text can continue on another line, and shortening rich text could cut through its
  // markup, so both are returned whole.
  if (elide_ == ElideMode::None || wordWrap() || textFormat() == Qt::RichText) return text();
  return elideToFit(text(), fontMetrics(), textWidth(), elide_);
}

bool Label::event(QEvent* e) {
  // Returning true keeps QLabel from handling the event as well. Text that fits, or a tool tip set
  // by the program, takes the normal path.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString shown = shownText();
    if (shown != text()) {
      QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
      return true;
    }
  }
  return VbColoredControl<QLabel>::event(e);
}

void Label::paintEvent(QPaintEvent* e) {
  const QString shown = shownText();
  if (shown == text()) {
    VbColoredControl<QLabel>::paintEvent(e);
    return;
  }
  // The shortened text is painted here instead of being set on the label, because text() must stay
  // whole for Caption() and the tool tip. The area has the same width that shownText() fitted the
  // text to.
  QPainter p(this);
  drawFrame(&p);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&p, area, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                        palette(), isEnabled(), shown, foregroundRole());
}

void Label::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // A press that is dragged off the label before the release is no click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    runHandler(this, "Click", onClick);
}

void Label::mouseDoubleClickEvent(QMouseEvent* e) {
  QLabel::mouseDoubleClickEvent(e);
  runHandler(this, "DblClick", onDblClick);
}

// ---- TextBox ----

TextBox::TextBox(QWidget* parent, const QString& name, bool multiLine)
    : VbColoredControl<QWidget>(parent) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (multiLine) {
    plain_ = new QPlainTextEdit(this);
    layout->addWidget(plain_);
    connect(plain_, &QPlainTextEdit::textChanged, this, [this] {
      // QPlainTextEdit has no length limit of its own, so the text is cut after the change: with a
      // limit of 5, "abcdefg" becomes "abcde". The signals are blocked while the cut text is set,
      // so one edit runs Change once. Setting the text puts the cursor at the start, hence the
      // move to the end.
      if (maxLength_ > 0 && plain_->toPlainText().size() > maxLength_) {
        QSignalBlocker block(plain_);
        plain_->setPlainText(plain_->toPlainText().left(maxLength_));
        plain_->moveCursor(QTextCursor::End);
      }
      runHandler(this, "Change", onChange);
    });
    // The inner edit takes the focus and the keys, so focus meant for the box is handed to it and
    // its events are filtered here.
    setFocusProxy(plain_);
    plain_->installEventFilter(this);
  } else {
    line_ = new QLineEdit(this);
    layout->addWidget(line_);
    connect(line_, &QLineEdit::textChanged, this, [this] { runHandler(this, "Change", onChange); });
    // textEdited is not emitted by setText(), which is what separates the user's typing from the
    // program's text.
    connect(line_, &QLineEdit::textEdited, this, [this] { programText_ = false; });
    setFocusProxy(line_);
    line_->installEventFilter(this);
  }
}

bool TextBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ || watched == plain_) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys without text, such as the arrows, go straight to the edit.
        if (!onKeyPress || key->text().isEmpty()) break;
        const int typed = key->text().at(0).unicode();
        int keyAscii = typed;
        // The handler may delete this box, for instance by closing its form. No member may be
        // touched then, so the event is reported as handled.
        const QPointer<TextBox> alive(this);
        runHandler(this, "KeyPress", [this, &keyAscii] { onKeyPress(keyAscii); });
        if (!alive) return true;
        // An unchanged code leaves the key to the edit itself. If "a" (97) is typed and the
        // handler sets 65, "A" is inserted and the key is swallowed; 0 inserts nothing.
        if (keyAscii == typed) break;
        // Dropped, or replaced by another character.
        if (keyAscii != 0 && !locked_) setSelText(QString(QChar(keyAscii)));
        return true;
      }
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A click selects once its press has placed the cursor and the button is up; a menu
        // closing gives the focus back as it was.
        if (selectsDefault_ && line_ && reason != Qt::PopupFocusReason) {
          clickSelects_ = true;
          // Focus taken without the mouse selects at once. clickSelects_ stays set all the same,
          // so the first click afterwards selects again after its press has cleared the selection.
          if (programText_ && reason != Qt::MouseFocusReason) line_->selectAll();
        }
        runHandler(this, "GotFocus", onGotFocus);
        break;
      }
      case QEvent::MouseButtonRelease:
        // The first release clears the flag whether or not it selects, so later clicks just place
        // the cursor. The flag is set only for a one-line box, which is why line_ can be used
        // without a check.
        if (std::exchange(clickSelects_, false) && programText_ && !line_->hasSelectedText())
          line_->selectAll();
        break;
      case QEvent::FocusOut:
        runHandler(this, "LostFocus", onLostFocus);
        break;
      default:
        break;
    }
  }
  return VbColoredControl<QWidget>::eventFilter(watched, event);
}

void TextBox::setOLEDropMode(int mode) {
  // Any number but vbOLEDropManual counts as vbOLEDropNone. drops_ exists exactly while the mode
  // is manual, so setting the same mode twice neither adds a second filter nor deletes one twice.
  dropMode_ = mode == vbOLEDropManual ? vbOLEDropManual : vbOLEDropNone;
  if (dropMode_ == vbOLEDropManual && !drops_) {
    // A multi-line box gets its drags in its viewport.
    QWidget* target = plain_ ? plain_->viewport() : static_cast<QWidget*>(line_);
    drops_ = new FileDropFilter(target, [this](const QStringList& files) {
      if (onOLEDragDrop) runHandler(this, "OLEDragDrop", [this, &files] { onOLEDragDrop(files); });
    });
  } else if (dropMode_ == vbOLEDropNone && drops_) {
    delete drops_;
    drops_ = nullptr;
  }
}

int TextBox::lineWidth() const {
  if (line_) {
    const QMargins m = line_->textMargins();
    // The frame counts on both sides: a box 200 wide with a frame of 2 and no text margins gives
    // 200 - 4 - 4 = 192.
    return line_->width() - 2 * line_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) -
           m.left() - m.right() - 4;
  }
  // The box wraps at its viewport, less the document's margins and the cursor; the vertical
  // scroll bar, which shows once the text is taller than the box, takes its part of the width.
  const int bar = plain_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                               plain_->verticalScrollBar());
  // Rounded up, so a fractional margin makes the result too narrow rather than too wide.
  const int margin = static_cast<int>(std::ceil(plain_->document()->documentMargin()));
  return width() - 2 * plain_->frameWidth() - bar - 2 * margin - plain_->cursorWidth();
}

QString TextBox::Text() const { return line_ ? line_->text() : plain_->toPlainText(); }

void TextBox::setText(const QString& text) {
  // Both flags are set before the text, because setting it can run the Change handler at once.
  programText_ = true;
  clickSelects_ = selectsDefault_ && line_;
  if (line_)
    line_->setText(text);
  else
    plain_->setPlainText(text);
}

int TextBox::SelStart() const {
  // Without a selection QLineEdit reports a start of -1, so the cursor's position stands in for
  // it.
  if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
  return plain_->textCursor().selectionStart();
}

void TextBox::setSelStart(int start) {
  start = std::clamp(start, 0, int(Text().size()));
  if (line_) {
    line_->setCursorPosition(start);
  } else {
    // textCursor() returns a copy; the edit moves only when it is set back.
    QTextCursor c = plain_->textCursor();
    c.setPosition(start);
    plain_->setTextCursor(c);
  }
}

int TextBox::SelLength() const {
  if (line_) return int(line_->selectedText().size());
  const QTextCursor c = plain_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TextBox::setSelLength(int length) {
  const int start = SelStart();
  // The length is cut at the end of the text: with 10 characters and a start of 7, a length of 5
  // becomes 3.
  length = std::clamp(length, 0, int(Text().size()) - start);
  if (line_) {
    line_->setSelection(start, length);
  } else {
    QTextCursor c = plain_->textCursor();
    // The first call drops the old selection and sets the anchor, the second stretches the
    // selection from there.
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    plain_->setTextCursor(c);
  }
}

QString TextBox::SelText() const {
  if (line_) return line_->selectedText();
  // Qt separates the lines of a selection with U+2029; they are turned into the line feeds that
  // Text() uses.
  return plain_->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
}

// Replaces the selection, or inserts at the cursor when there is none.
void TextBox::setSelText(const QString& text) {
  if (line_)
    line_->insert(text);
  else
    plain_->insertPlainText(text);
}

void TextBox::setLocked(bool locked) {
  // Read-only stops the user, not the program's own insertions, so the KeyPress filter checks
  // locked_ before it types a replacement.
  locked_ = locked;
  if (line_)
    line_->setReadOnly(locked);
  else
    plain_->setReadOnly(locked);
}

void TextBox::setMaxLength(int length) {
  // A negative length means no limit, like 0; a one-line box then goes back to Qt's default of
  // 32767. A multi-line box applies the limit in its textChanged handler.
  maxLength_ = std::max(0, length);
  if (line_) line_->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TextBox::setPasswordChar(const QString& c) {
  if (line_) line_->setEchoMode(c.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
}

// ---- CommandButton ----

CommandButton::CommandButton(QWidget* parent, const QString& name)
    : VbControl<QPushButton>(parent) {
  setObjectName(name);
  // In a dialog Qt makes push buttons auto-default, and Enter could then press one that was never
  // set as Default.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { runHandler(this, "Click", onClick); });
}

// ---- CheckBox ----

CheckBox::CheckBox(QWidget* parent, const QString& name) : VbColoredControl<QCheckBox>(parent) {
  setObjectName(name);
  connect(this, &QCheckBox::stateChanged, this,
          [this](int) { runHandler(this, "Click", onClick); });
}

int CheckBox::Value() const {
  switch (checkState()) {
    case Qt::Checked:
      return vbChecked;
    case Qt::PartiallyChecked:
      return vbGrayed;
    default:
      return vbUnchecked;
  }
}

void CheckBox::setValue(int value) {
  if (value < vbUnchecked || value > vbGrayed) badIndex(this, vbErrInvalidPropertyValue);
  // The box stays tristate afterwards, so the user's clicks also pass through the grey state.
  if (value == vbGrayed) setTristate(true);
  setCheckState(value == vbChecked  ? Qt::Checked
                : value == vbGrayed ? Qt::PartiallyChecked
                                    : Qt::Unchecked);
}

// ---- OptionButton ----

OptionButton::OptionButton(QWidget* parent, const QString& name)
    : VbColoredControl<QRadioButton>(parent) {
  setObjectName(name);
  connect(this, &QRadioButton::toggled, this, [this](bool checked) {
    // When one button of a group is chosen, the one it replaces toggles too; only the chosen one
    // fires Click.
    if (checked) runHandler(this, "Click", onClick);
  });
}

void OptionButton::setValue(bool value) { setChecked(value); }

// ---- ComboBox ----

ComboBox::ComboBox(QWidget* parent, const QString& name, int style)
    : VbColoredControl<QComboBox>(parent) {
  setObjectName(name);
  setEditable(style != vbComboDropdownList);
  // Enter in the edit field must not add the typed text as a row.
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(16);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) runHandler(this, "Click", onClick);
  });
  // Only an editable box has a line edit, so this has to follow setEditable().
  if (lineEdit()) {
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { runHandler(this, "Change", onChange); });
  }
}

void ComboBox::AddItem(const QString& text, int index) {
  // An index equal to the count is valid and appends; -1 lets the box choose the place.
  if (index < -1 || index > count()) badIndex(this, vbErrInvalidProcedureCall);
  if (index == -1) {
    index = count();
    // Finds the first row that sorts after the text, ignoring case, so equal texts keep the order
    // they were added in. Adding "C" to "a", "c", "e" looks at row 1 (equal, lo = 2), then row 2
    // (smaller, hi = 2), and inserts at 2. The search relies on the rows being sorted already.
    if (sorted_) {
      int lo = 0, hi = count();
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (text.compare(itemText(mid), Qt::CaseInsensitive) < 0)
          hi = mid;
        else
          lo = mid + 1;
      }
      index = lo;
    }
  }
  // Adding a row never chooses one (Qt would choose the first row of an empty list).
  const int current = currentIndex();
  // Going back to row -1 clears the edit field, so what the user typed is saved here and restored
  // below. The blocked signals keep Click from running for the row Qt chooses for a moment.
  const QString edit = currentText();
  {
    QSignalBlocker block(this);
    insertItem(index, text, 0);
    if (current < 0) {
      setCurrentIndex(-1);
      if (isEditable()) setEditText(edit);
    }
  }
  newIndex_ = index;
}

void ComboBox::RemoveItem(int index) {
  if (index < 0 || index >= count()) badIndex(this, vbErrInvalidProcedureCall);
  // Signals are not blocked here: when the chosen row goes, Qt may choose a neighbour, and that
  // runs Click.
  removeItem(index);
}

void ComboBox::Clear() {
  QSignalBlocker block(this);
  clear();
  newIndex_ = -1;
}

QString ComboBox::List(int index) const {
  // An index out of range reads as an empty string, unlike ItemData, which raises error 381.
  return index >= 0 && index < count() ? itemText(index) : QString();
}

void ComboBox::setListIndex(int index) {
  // -1 is allowed and leaves no row chosen. Setting the index it already has runs no Click.
  if (index < -1 || index >= count()) badIndex(this, vbErrInvalidPropertyValue);
  setCurrentIndex(index);
}

int ComboBox::ItemData(int index) const {
  if (index < 0 || index >= count()) badIndex(this, 381);
  return itemData(index).toInt();
}

void ComboBox::setItemData(int index, int data) {
  if (index < 0 || index >= count()) badIndex(this, 381);
  QComboBox::setItemData(index, data);
}

void ComboBox::setText(const QString& text) {
  if (isEditable()) {
    setEditText(text);
    // Called directly because setEditText() does not emit textEdited, the signal that otherwise
    // runs Change.
    if (onChange) onChange();
    return;
  }
  // A drop-down list can only show one of its rows.
  const int row = findText(text, Qt::MatchFixedString);
  // The match is on the whole text but ignores case, so "rock" chooses the row "Rock". Choosing
  // another row this way fires Click, not Change.
  if (row < 0) badIndex(this, vbErrInvalidPropertyValue);
  setCurrentIndex(row);
}

// ---- Frame ----

Frame::Frame(QWidget* parent, const QString& name) : VbColoredControl<QGroupBox>(parent) {
  setObjectName(name);
}

}  // namespace tarvo
