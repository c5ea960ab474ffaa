#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <functional>

#include "platform/forms/FileDrop.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/Image.h"  // VbOLEDropMode
#include "platform/forms/VbColor.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

enum VbAlignment : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };
enum VbCheckValue : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };

// Holds the colours as the program set them (system colours stay named) and paints them.
template <class W>
class VbColoredControl : public VbControl<W> {
 public:
  using VbControl<W>::VbControl;
  VbColorValue BackColor() const { return backColor_; }
  void setBackColor(VbColorValue c) {
    backColor_ = c;
    applyBackColor(this, c);
  }
  VbColorValue ForeColor() const { return foreColor_; }
  void setForeColor(VbColorValue c) {
    foreColor_ = c;
    applyForeColor(this, c);
  }

 private:
  VbColorValue backColor_ = vbButtonFace;
  VbColorValue foreColor_ = vbButtonText;
};

// A label keeps, above its line, the room its font's accented capitals reach over the ascent
// (many fonts draw the accent of "\u00D6" or "\u00C9" there), and it is never lower than that room
// and one line. Drawn from its very top, a label of names cut the accents off: "BJ\u00D6RK" read
// "BJORK". Any label may show a name of the library, so every label keeps the room.
class Label : public VbColoredControl<QLabel> {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr, const QString& name = QString());
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  int Alignment() const { return alignment_; }
  void setAlignment(int alignment);
  bool WordWrap() const { return wordWrap(); }
  void setWordWrap(bool on) { QLabel::setWordWrap(on); }
  // 0 transparent, 1 opaque (BackColor painted).
  int BackStyle() const { return autoFillBackground() ? 1 : 0; }
  void setBackStyle(int style) { setAutoFillBackground(style != 0); }
  // A label that shows names shortens one wider than itself with "\u2026" (elideToFit) instead
  // of cutting it off mid-letter, and shows it whole in its tool tip (unless the program gave the
  // label a tool tip of its own). Caption() is always the whole text. ElideMode::None (the
  // default) cuts off what does not fit.
  ElideMode Elide() const { return elide_; }
  void setElide(ElideMode mode);
  // The text as the label draws it.
  QString shownText() const;

  std::function<void()> onClick;
  std::function<void()> onDblClick;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;  // a new font brings its own room

 private:
  void keepAccentRoom();
  int textWidth() const;
  int alignment_ = vbLeftJustify;
  ElideMode elide_ = ElideMode::None;
};

// A text box: one line, or several with MultiLine (set before use).
class TextBox : public VbColoredControl<QWidget> {
  Q_OBJECT
 public:
  explicit TextBox(QWidget* parent = nullptr, const QString& name = QString(),
                   bool multiLine = false);
  QString Text() const;
  void setText(const QString& text);
  // The widest line, in pixels, that the box shows without wrapping it (with its vertical scroll
  // bar showing, for a multi-line box).
  int lineWidth() const;
  bool MultiLine() const { return plain_ != nullptr; }
  int SelStart() const;
  void setSelStart(int start);
  int SelLength() const;
  void setSelLength(int length);
  QString SelText() const;
  void setSelText(const QString& text);
  bool Locked() const { return locked_; }
  void setLocked(bool locked);
  int MaxLength() const { return maxLength_; }
  void setMaxLength(int length);  // 0: no limit
  void setPasswordChar(const QString& c);
  // A one-line box that offers a default the user is likely to type over (a name to replace):
  // while its text is the one the program put there, the box selects it all as it takes the
  // focus (Tab, the window's first focus) and at the first click in it since it took the focus or
  // got the text, so what the user types replaces it. A click that drags out a selection keeps
  // it; text the user edited is left as it is.
  void setSelectsDefault(bool on) { selectsDefault_ = on; }

  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* plainTextEdit() const { return plain_; }

  // vbOLEDropManual: a drag carrying local files is accepted and its files go to onOLEDragDrop;
  // every other drag is refused, so dragged text is never put into the box. vbOLEDropNone (as a
  // new box has it): the box's own handling of dragged text.
  int OLEDropMode() const { return dropMode_; }
  void setOLEDropMode(int mode);

  std::function<void()> onChange;
  // A key that types a character (Backspace and Enter included): the handler gets its character
  // code and may change it; 0 drops the key, another code types that character instead.
  std::function<void(int& keyAscii)> onKeyPress;
  std::function<void()> onGotFocus;
  std::function<void()> onLostFocus;
  std::function<void(const QStringList& files)> onOLEDragDrop;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  bool locked_ = false;
  int maxLength_ = 0;
  int dropMode_ = vbOLEDropNone;
  FileDropFilter* drops_ = nullptr;
  bool selectsDefault_ = false;
  bool programText_ = false;   // the text is the program's, not edited by the user since
  bool clickSelects_ = false;  // the next click in the box selects the program's text
};

class CommandButton : public VbControl<QPushButton> {
  Q_OBJECT
 public:
  explicit CommandButton(QWidget* parent = nullptr, const QString& name = QString());
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  bool Default() const { return isDefault(); }
  void setDefault(bool on) { QPushButton::setDefault(on); }
  // Runs the Click handler as a press of the button does ("Value = True").
  void Click() {
    if (onClick) onClick();
  }
  std::function<void()> onClick;
};

class CheckBox : public VbColoredControl<QCheckBox> {
  Q_OBJECT
 public:
  explicit CheckBox(QWidget* parent = nullptr, const QString& name = QString());
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  // vbUnchecked, vbChecked or vbGrayed. Setting a new value fires Click, as a click does.
  int Value() const;
  void setValue(int value);
  std::function<void()> onClick;
};

// An option button; the option buttons of one container exclude each other.
class OptionButton : public VbColoredControl<QRadioButton> {
  Q_OBJECT
 public:
  explicit OptionButton(QWidget* parent = nullptr, const QString& name = QString());
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  bool Value() const { return isChecked(); }
  // Setting True fires Click (once, when it was not already set).
  void setValue(bool value);
  std::function<void()> onClick;
};

enum ComboBoxStyle : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };

class ComboBox : public VbColoredControl<QComboBox> {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr, const QString& name = QString(),
                    int style = vbComboDropdown);
  int Style() const { return isEditable() ? vbComboDropdown : vbComboDropdownList; }
  void AddItem(const QString& text, int index = -1);
  void RemoveItem(int index);
  void Clear();
  QString List(int index) const;
  int ListCount() const { return count(); }
  int ListIndex() const { return currentIndex(); }
  void setListIndex(int index);
  int NewIndex() const { return newIndex_; }
  int ItemData(int index) const;
  void setItemData(int index, int data);
  bool Sorted() const { return sorted_; }
  void setSorted(bool sorted) { sorted_ = sorted; }
  // The edit text (or the chosen row's text in a drop-down list).
  QString Text() const { return currentText(); }
  void setText(const QString& text);

  std::function<void()> onClick;   // a row was chosen (by the user or ListIndex)
  std::function<void()> onChange;  // the edit text was typed

 private:
  bool sorted_ = false;
  int newIndex_ = -1;
};

class Frame : public VbColoredControl<QGroupBox> {
  Q_OBJECT
 public:
  explicit Frame(QWidget* parent = nullptr, const QString& name = QString());
  QString Caption() const { return title(); }
  void setCaption(const QString& caption) { setTitle(caption); }
};

}  // namespace tarvo
