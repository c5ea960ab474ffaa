// The window lock over every window of the program (forms or not), and the release of a key a
// form holds down, wherever the keyboard goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWindow>
#include <functional>

#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/KeyboardState.h"
#include "support/XKeys.h"

namespace tarvo {
namespace {

bool activate(QWidget* w) {
  w->activateWindow();
  return waitUntil([w] { return QApplication::activeWindow() == w; }, 5000);
}

class KeyForm : public Form {
 public:
  KeyForm() {
    text = new QLineEdit(this);
    new KeyPreview(
        *this,
        [](const QKeyEvent& e) {
          return e.key() == Qt::Key_Space ? 32 : e.key() == Qt::Key_F12 ? 123 : 0;
        },
        [this](int code, int) { downs << code; }, [this](int code, int) { ups << code; },
        [](int code) { return code == 32; });  // Space is taken also while the form is disabled
  }
  QLineEdit* text;
  QList<int> downs, ups;
};

// The window system's key map as X keeps it: a key is down while the hand holds it, auto-repeats
// or not, and the map knows it by the code its events carry. `tells` false: a window system that
// cannot tell.
class Hand : public KeyboardState {
 public:
  std::optional<bool> keyDown(int, quint32 nativeScanCode) override {
    return test::xKeyMapSays(holds, nativeScanCode, tells);
  }
  void press(QWidget* to, Qt::Key key) {
    holds.insert(key);
    test::sendXKey(to, QEvent::KeyPress, key);
  }
  void release(QWidget* to, Qt::Key key) {
    holds.remove(key);
    test::sendXKey(to, QEvent::KeyRelease, key);
  }
  QSet<int> holds;
  bool tells = true;
};

// A key event as X gives it, with its time stamp: an auto-repeat's release and press share one.
void sendKey(QWidget* to, QEvent::Type type, Qt::Key key, quint64 timestamp) {
  test::sendXKey(to, type, key, false, timestamp);
}

class HeldKeys : public ::testing::Test {
 public:  // the ways of the table reach the fixture through a reference
  void SetUp() override {
    setKeyboardState(&hand);
    f = newForm<KeyForm>();
    f->Show();
    ASSERT_TRUE(activate(f));
    other.show();
  }
  void TearDown() override {
    setKeyboardState(nullptr);
    FormLock::instance().unlock();
    unload(*f);
    flushDeferredDeletes();
  }
  KeyForm* f = nullptr;
  QWidget other;  // another window of the program
  Hand hand;
};

TEST_F(HeldKeys, AKeyHeldDownIsReleasedOnceWhereverTheKeyboardGoes) {
  struct Way {
    const char* name;
    std::function<void(HeldKeys&)> go;
    bool keyboardGone = true;  // false: the form keeps the keyboard and the key stays held
  };
  const Way ways[] = {
      {"released in another window",
       [](HeldKeys& t) { QTest::keyRelease(&t.other, Qt::Key_Space); }},
      {"released in a text box of the form",
       [](HeldKeys& t) { QTest::keyRelease(t.f->text, Qt::Key_Space); }},
      {"another window takes the keyboard", [](HeldKeys& t) { activate(&t.other); }},
      {"the form hides", [](HeldKeys& t) { t.f->hide(); }},
      {"the form is disabled: its window keeps the keyboard",
       [](HeldKeys& t) { t.f->setEnabled(false); }, false},
      {"the form is disabled for a moment",
       [](HeldKeys& t) {
         t.f->setEnabled(false);
         t.f->setEnabled(true);
       },
       false},
      {"the window lock comes on, held by the form",
       [](HeldKeys& t) { FormLock::instance().lock(t.f); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    f->ups.clear();
    f->downs.clear();
    QTest::keyPress(f, Qt::Key_Space);
    ASSERT_EQ(f->downs, QList<int>{32});
    way.go(*this);
    if (!way.keyboardGone) {
      QTest::qWait(250);
      EXPECT_TRUE(f->ups.isEmpty()) << "released while the key is down";
      QTest::keyRelease(f, Qt::Key_Space);
    }
    EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
    // The real release, when it comes elsewhere at last, is not a second one.
    QTest::keyRelease(&other, Qt::Key_Space);
    QTest::qWait(250);  // a release counts once the auto-repeat interval has passed
    EXPECT_EQ(f->ups, QList<int>{32});
    // Back as it was for the next way.
    FormLock::instance().unlock();
    f->setEnabled(true);
    ASSERT_TRUE(activate(&other));
    f->Show();
    ASSERT_TRUE(activate(f));
  }
}

TEST_F(HeldKeys, TheFormDisablingItselfUnderTheHandEndsNothing) {
  // The form disables itself for a moment while it works and keeps the keyboard: the key stays
  // held, and its release, given while the form is still disabled, is the one release.
  ASSERT_TRUE(activate(&other));  // the other window, shown last, took the keyboard first
  ASSERT_TRUE(activate(f));
  QTest::keyPress(f, Qt::Key_Space);
  f->setEnabled(false);
  QTest::qWait(250);
  f->setEnabled(true);
  f->setEnabled(false);
  QTest::qWait(250);
  EXPECT_TRUE(f->ups.isEmpty());
  QTest::keyRelease(f, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
  QTest::qWait(250);  // a release counts once the auto-repeat interval has passed
  EXPECT_EQ(f->ups, QList<int>{32});
  EXPECT_EQ(f->downs, QList<int>{32});
  f->setEnabled(true);
}

TEST_F(HeldKeys, ARepeatsLatePressKeepsTheHoldWhileTheWindowSystemSaysTheKeyIsDown) {
  // A busy machine handles an auto-repeat's press 50 to 150 ms after its release, unmarked, the
  // form perhaps disabling itself meanwhile, the other hand perhaps on another key. The key is
  // down all the while: it ends only when the hand lets go.
  enum class Second { None, DownAndUpInTheGap, DownBeforeUpAfter };
  ASSERT_TRUE(activate(&other));  // the other window, shown last, took the keyboard first
  ASSERT_TRUE(activate(f));
  for (const int gap : {50, 100, 150}) {
    for (const bool disable : {false, true}) {
      for (const Second second :
           {Second::None, Second::DownAndUpInTheGap, Second::DownBeforeUpAfter}) {
        SCOPED_TRACE(testing::Message() << "gap " << gap << " ms, disabled " << disable
                                        << ", second key " << int(second));
        f->downs.clear();
        f->ups.clear();
        hand.press(f, Qt::Key_Space);
        if (second == Second::DownBeforeUpAfter) hand.press(f, Qt::Key_F12);
        for (int repeat = 0; repeat < 2; ++repeat) {
          QTest::keyRelease(f, Qt::Key_Space);  // the repeat's release: the key stays down
          if (disable) f->setEnabled(false);
          if (second == Second::DownAndUpInTheGap) {
            hand.press(f, Qt::Key_F12);
            hand.release(f, Qt::Key_F12);
          }
          QTest::qWait(gap);
          QTest::keyPress(f, Qt::Key_Space);  // its press, late
          if (disable) f->setEnabled(true);
        }
        if (second == Second::DownBeforeUpAfter) hand.release(f, Qt::Key_F12);
        QTest::qWait(100);
        EXPECT_EQ(f->ups.count(32), 0) << "the hold ended while the key was down";
        EXPECT_EQ(f->downs.count(32), 1);
        // The hand lets go: the one release.
        hand.release(f, Qt::Key_Space);
        EXPECT_TRUE(waitUntil([this] { return f->ups.contains(32); }, 2000));
        QTest::qWait(100);
        EXPECT_EQ(f->ups.count(32), 1);
      }
    }
  }
}

TEST_F(HeldKeys, WhereTheWindowSystemCannotTellAPressSoonAfterTheReleaseIsARepeat) {
  // The keyboard's repeat interval decides: a press right after the release is its repeat, also
  // while the form is disabled; a release no press follows is the key going up.
  hand.tells = false;
  ASSERT_TRUE(activate(&other));
  ASSERT_TRUE(activate(f));
  hand.press(f, Qt::Key_Space);
  QTest::keyRelease(f, Qt::Key_Space);
  f->setEnabled(false);
  QTest::keyPress(f, Qt::Key_Space);
  QTest::qWait(250);
  f->setEnabled(true);
  EXPECT_TRUE(f->ups.isEmpty()) << "the repeat's press while disabled did not cancel its release";
  QTest::keyRelease(f, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
  EXPECT_EQ(f->ups, QList<int>{32});
  EXPECT_EQ(f->downs, QList<int>{32});
}

TEST_F(HeldKeys, TheLatePressOfTheReleaseThatEndedTheKeyIsNoNewPress) {
  // The hand lets go just after an auto-repeat: its release is taken as the key's (the window
  // system says it is up), and its press, handled later, carries the release's time stamp.
  ASSERT_TRUE(activate(&other));
  ASSERT_TRUE(activate(f));
  hand.holds.insert(Qt::Key_Space);
  sendKey(f, QEvent::KeyPress, Qt::Key_Space, 1000);
  sendKey(f, QEvent::KeyRelease, Qt::Key_Space, 1500);  // the repeat's release
  hand.holds.clear();                                   // the hand lets go
  EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
  sendKey(f, QEvent::KeyPress, Qt::Key_Space, 1500);    // the repeat's press, late
  sendKey(f, QEvent::KeyRelease, Qt::Key_Space, 1520);  // the real release
  QTest::qWait(250);
  EXPECT_EQ(f->downs, QList<int>{32});
  EXPECT_EQ(f->ups, QList<int>{32});
  // The next press of the key is a new one.
  sendKey(f, QEvent::KeyPress, Qt::Key_Space, 3000);
  EXPECT_EQ(f->downs, (QList<int>{32, 32}));
  sendKey(f, QEvent::KeyRelease, Qt::Key_Space, 3100);
}

TEST_F(HeldKeys, ItsAutoRepeatsAreNeitherAPressNorARelease) {
  // As X gives a held key: release and press pairs marked as repeats, reaching the form, a text
  // box of the form, or another window of the program (a menu, say) that has the keys meanwhile.
  const auto repeat = [](QWidget* to) {
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
      QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
      QApplication::sendEvent(to, &e);
    }
  };
  // The form has the keyboard (the other window, shown last, took it first).
  ASSERT_TRUE(activate(&other));
  ASSERT_TRUE(activate(f));
  QTest::keyPress(f, Qt::Key_Space);
  for (QWidget* to : {static_cast<QWidget*>(f), static_cast<QWidget*>(f->text), &other}) {
    for (int i = 0; i < 3; ++i) {
      repeat(to);
      QTest::qWait(30);  // the repeat rate's gap: a release given meanwhile would run
    }
  }
  EXPECT_EQ(f->downs, QList<int>{32});
  EXPECT_TRUE(f->ups.isEmpty());
  // The real release, wherever it comes, is the one release.
  QTest::keyRelease(&other, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
  QTest::qWait(250);  // a release counts once the auto-repeat interval has passed
  EXPECT_EQ(f->ups, QList<int>{32});
  EXPECT_EQ(f->downs, QList<int>{32});
}

// The hand holds the key for a second while the keyboard is elsewhere: another window of the
// program, the form hidden, the window lock, another application. The key's repeats reach the
// window that has the keyboard (under X unmarked, so a button there would take them for a press
// and a release). The hold ends when the hand lets go, the release going where the keyboard is,
// or nowhere; where the window system cannot tell, losing the keyboard ends it as before.
TEST_F(HeldKeys, AKeyTheHandHoldsStaysHeldWhileTheKeyboardIsElsewhere) {
  QWindow application;  // a window of another application: no widget of the program
  application.resize(100, 100);
  auto* button = new QPushButton(QStringLiteral("OK"), &other);  // a box's default button
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  struct Way {
    const char* name;
    std::function<QWidget*(HeldKeys&)> take;  // the widget the key's events go to, or nullptr
    bool tells = true;
  };
  const auto applicationTakesIt = [&application] {
    application.show();
    application.requestActivate();
    EXPECT_TRUE(
        waitUntil([&application] { return QGuiApplication::focusWindow() == &application; }, 5000));
  };
  const Way ways[] = {
      {"another window of the program takes it",
       [button](HeldKeys& t) -> QWidget* {
         EXPECT_TRUE(activate(&t.other));
         button->setFocus();
         return button;
       }},
      {"the form hides",
       [](HeldKeys& t) -> QWidget* {
         t.f->hide();
         return &t.other;
       }},
      {"the window lock comes on, held by the form",
       [](HeldKeys& t) -> QWidget* {
         FormLock::instance().lock(t.f);
         return t.f;
       }},
      {"another application takes it",
       [&](HeldKeys&) -> QWidget* {
         applicationTakesIt();
         return nullptr;
       }},
      {"another window takes it, the window system cannot tell",
       [](HeldKeys& t) -> QWidget* {
         EXPECT_TRUE(activate(&t.other));
         return &t.other;
       },
       false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    f->ups.clear();
    f->downs.clear();
    clicks = 0;
    hand.tells = way.tells;
    hand.press(f, Qt::Key_Space);
    ASSERT_EQ(f->downs, QList<int>{32});
    QWidget* keys = way.take(*this);
    for (int i = 0; i < 20; ++i) {  // a second of auto-repeats, unmarked
      if (keys) {
        QTest::keyRelease(keys, Qt::Key_Space);
        QTest::keyPress(keys, Qt::Key_Space);
      }
      QTest::qWait(50);
    }
    if (way.tells) {
      EXPECT_TRUE(f->ups.isEmpty()) << "released while the hand holds the key";
      EXPECT_EQ(clicks, 0) << "the held key's repeats pressed a button of another window";
    } else {
      EXPECT_EQ(f->ups, QList<int>{32});
    }
    if (keys)
      hand.release(keys, Qt::Key_Space);
    else
      hand.holds.remove(Qt::Key_Space);  // the release went to the other application
    EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
    QTest::qWait(250);  // a release counts once the auto-repeat interval has passed
    EXPECT_EQ(f->ups, QList<int>{32});
    EXPECT_EQ(f->downs, QList<int>{32});
    // Back as it was for the next way.
    FormLock::instance().unlock();
    application.hide();
    ASSERT_TRUE(activate(&other));
    f->Show();
    ASSERT_TRUE(activate(f));
  }
}

// The keyboard comes back to the form while the hand still holds the key: the key's own events
// tell its release again, and a key let go while the keyboard was elsewhere is released.
TEST_F(HeldKeys, TheKeyboardBackOnTheFormTheKeysEventsTellTheRelease) {
  ASSERT_TRUE(activate(&other));
  ASSERT_TRUE(activate(f));
  for (const bool letGoElsewhere : {false, true}) {
    SCOPED_TRACE(letGoElsewhere ? "let go while elsewhere" : "let go on the form");
    f->ups.clear();
    hand.press(f, Qt::Key_Space);
    ASSERT_TRUE(activate(&other));
    QTest::qWait(200);
    if (letGoElsewhere) hand.holds.remove(Qt::Key_Space);  // released in another application
    ASSERT_TRUE(activate(f));
    QTest::qWait(200);
    if (!letGoElsewhere) {
      EXPECT_TRUE(f->ups.isEmpty());
      // An auto-repeat's release on the form, its press late: no release.
      QTest::keyRelease(f, Qt::Key_Space);
      QTest::qWait(150);
      QTest::keyPress(f, Qt::Key_Space);
      EXPECT_TRUE(f->ups.isEmpty());
      hand.release(f, Qt::Key_Space);
    }
    EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
    QTest::qWait(250);
    EXPECT_EQ(f->ups, QList<int>{32});
  }
  EXPECT_EQ(f->downs, (QList<int>{32, 32}));
}

// A key pressed while the form is disabled (it loads something and lets the event loop run) is
// held from its press: a key the form takes while disabled acts at once and ends at its release;
// another one does nothing, neither then nor when the form takes input again under the hand,
// and its release is not given either. The second key goes down and up in either order.
TEST_F(HeldKeys, AKeyPressedWhileTheFormIsDisabledIsHeldFromItsPress) {
  ASSERT_TRUE(activate(&other));
  ASSERT_TRUE(activate(f));
  for (const bool f12First : {false, true}) {
    SCOPED_TRACE(f12First ? "F12 let go first" : "Space let go first");
    f->downs.clear();
    f->ups.clear();
    f->setEnabled(false);
    hand.press(f, Qt::Key_Space);
    EXPECT_EQ(f->downs, QList<int>{32}) << "Space was not taken while disabled";
    hand.press(f, Qt::Key_F12);
    QTest::qWait(150);
    f->setEnabled(true);
    // Auto-repeats of both, marked and unmarked, once the form takes input again.
    for (const bool marked : {true, false}) {
      for (Qt::Key k : {Qt::Key_Space, Qt::Key_F12}) {
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(), marked);
        QApplication::sendEvent(f, &up);
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(), marked);
        QApplication::sendEvent(f, &down);
      }
      QTest::qWait(250);
    }
    EXPECT_EQ(f->downs, QList<int>{32});
    EXPECT_TRUE(f->ups.isEmpty());
    hand.release(f, f12First ? Qt::Key_F12 : Qt::Key_Space);
    QTest::qWait(250);
    hand.release(f, f12First ? Qt::Key_Space : Qt::Key_F12);
    EXPECT_TRUE(waitUntil([this] { return !f->ups.isEmpty(); }, 2000));
    QTest::qWait(250);
    EXPECT_EQ(f->ups, QList<int>{32});
    EXPECT_EQ(f->downs, QList<int>{32});
  }
  // Enabled, F12 is a key of the form again.
  hand.press(f, Qt::Key_F12);
  hand.release(f, Qt::Key_F12);
  EXPECT_TRUE(waitUntil([this] { return f->ups.contains(123); }, 2000));
  EXPECT_TRUE(f->downs.contains(123));
}

TEST(WindowLock, OnlyTheHolderAndTheBoxesTakeInputWhileLocked) {
  Form& holder = *newForm<Form>();
  holder.Show();
  Form& otherForm = *newForm<Form>();
  otherForm.Show();
  // Windows of the program that are no forms: one with a button, a box.
  QWidget window;
  int clicks = 0;
  auto* button = new QPushButton("Go", &window);
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  window.show();
  auto* box = new QDialog(&holder);
  box->show();

  FormLock::instance().lock(&holder);
  EXPECT_TRUE(holder.isVisible());
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(otherForm.isVisible());
  EXPECT_FALSE(window.isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(clicks, 0);
  // Shown during the lock, they stay away; one closed meanwhile stays closed.
  window.show();
  QWidget later, closed;
  later.show();
  closed.show();
  closed.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(later.isVisible());

  FormLock::instance().unlock();
  EXPECT_TRUE(otherForm.isVisible());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(later.isVisible());
  EXPECT_FALSE(closed.isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  unload(holder);
  unload(otherForm);
  flushDeferredDeletes();
}

}  // namespace
}  // namespace tarvo
