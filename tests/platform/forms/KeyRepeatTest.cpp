// A key held down on a form while it repeats, as the X server repeats it: a held key's repeats
// type on in a box the user types into, but press no button, choose no default button and fire
// no shortcut again. Under X each repeat is a release and a press; a busy program handles the
// release before the press has come, and then neither is marked as a repeat (they share their
// time stamp, and the server's key map says the key is down).
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "support/WindowSystem.h"
#include "support/XKeys.h"

namespace tarvo::test {
namespace {

// A form with a button, a box of one line, a box of several lines, a menu item with a key of its
// own (Ctrl+S) and a dialog of its own whose default button takes Return.
struct RepeatForm {
  RepeatForm() {
    form = newForm<Form>();
    form->resize(400, 300);
    button = new CommandButton(form, QStringLiteral("Command1"));
    button->setGeometry(0, 0, 80, 30);
    button->onClick = [this] { ++buttonClicks; };
    line = new TextBox(form, QStringLiteral("Text1"));
    line->setGeometry(0, 40, 200, 30);
    lines = new TextBox(form, QStringLiteral("Text2"), true);
    lines->setGeometry(0, 80, 200, 90);
    save = new QAction(QStringLiteral("&Save"), form);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    form->addAction(save);
    onMenuClick(save, [this] { ++saves; });
    dialog = new QDialog(form, Qt::Dialog);
    dialogLine = new QLineEdit(dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->move(0, 40);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, [this] { ++defaultClicks; });
  }
  ~RepeatForm() { unload(*form); }

  Form* form = nullptr;
  CommandButton* button = nullptr;
  TextBox* line = nullptr;
  TextBox* lines = nullptr;
  QAction* save = nullptr;
  QDialog* dialog = nullptr;
  QLineEdit* dialogLine = nullptr;
  int buttonClicks = 0, saves = 0, defaultClicks = 0;
};

// A press as the window system gives it: first offered as a shortcut, then to the widget with the
// keyboard.
void pressAsX(QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods, bool marked, quint64 time) {
  const QString text = key == Qt::Key_Space    ? QStringLiteral(" ")
                       : key == Qt::Key_Return ? QStringLiteral("\r")
                                               : QStringLiteral("s");
  if (qt_sendShortcutOverrideEvent(to, ulong(time), key, mods, text, marked)) return;
  sendXKey(to, QEvent::KeyPress, key, marked, time, mods);
}

// The hand holds the key on `to` for five repeats, then lets go.
void holdKey(HandOnKeys& hand, QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods, bool marked) {
  quint64 time = 1000;
  hand.down.insert(key);
  pressAsX(to, key, mods, false, time);
  for (int i = 0; i < 5; ++i) {
    time += 33;
    sendXKey(to, QEvent::KeyRelease, key, marked, time, mods);
    pressAsX(to, key, mods, marked, time);
  }
  hand.down.remove(key);
  sendXKey(to, QEvent::KeyRelease, key, false, time + 200, mods);
}

TEST(KeyRepeatTest, AHeldKeyTypesOnInABoxButPressesNothingAgain) {
  struct Row {
    const char* what;
    std::function<QWidget*(RepeatForm&)> focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::function<void(RepeatForm&)> check;
  };
  const Row rows[] = {
      {"Space on a button", [](RepeatForm& f) -> QWidget* { return f.button; }, Qt::Key_Space,
       Qt::NoModifier, [](RepeatForm& f) { EXPECT_EQ(f.buttonClicks, 1); }},
      {"Space in a box", [](RepeatForm& f) -> QWidget* { return f.line->lineEdit(); },
       Qt::Key_Space, Qt::NoModifier,
       [](RepeatForm& f) { EXPECT_EQ(f.line->Text(), QString(6, u' ')); }},
      {"Return in a box of several lines",
       [](RepeatForm& f) -> QWidget* { return f.lines->plainTextEdit(); }, Qt::Key_Return,
       Qt::NoModifier, [](RepeatForm& f) { EXPECT_EQ(f.lines->Text().count(u'\n'), 6); }},
      {"Return in a box of a dialog with a default button",
       [](RepeatForm& f) -> QWidget* { return f.dialogLine; }, Qt::Key_Return, Qt::NoModifier,
       [](RepeatForm& f) { EXPECT_EQ(f.defaultClicks, 1); }},
      {"a menu item's key (Ctrl+S) held in a box",
       [](RepeatForm& f) -> QWidget* { return f.line->lineEdit(); }, Qt::Key_S, Qt::ControlModifier,
       [](RepeatForm& f) { EXPECT_EQ(f.saves, 1); }},
  };
  for (const bool marked : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      SCOPED_TRACE(marked ? "repeats marked as such" : "repeats as a busy X program sees them");
      RepeatForm f;
      f.form->Show();
      ASSERT_TRUE(giveKeyboard(f.form));
      QWidget* to = r.focus(f);
      if (to->window() == f.dialog) {
        f.dialog->show();
        ASSERT_TRUE(giveKeyboard(f.dialog));
      }
      to->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([to] { return to->hasFocus(); }, 5000));
      HandOnKeys hand;
      holdKey(hand, to, r.key, r.mods, marked);
      QCoreApplication::processEvents();
      r.check(f);
    }
  }
}

}  // namespace
}  // namespace tarvo::test
