// The console's menu bar, its keys and the screen lock.
//
// The keys are seen by the console's key preview before any control of the console gets them,
// so that Space never clicks the focused button; a text box keeps the keys it types (Space and the
// keypad's digits). The screen lock covers the panels, the crossfader, the pan buttons and the
// menus but the lock itself: every path that enables one of them goes through setLockableEnabled,
// and while the lock is on the keys do nothing (a talk-over held on Space when the lock comes on
// ends there, as the lock takes the keyboard), the caution panel cannot act and no other window of
// the program shows.
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

#include "app/DmanPassword.h"
#include "app/Help.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/WindowManager.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kLibraryManagerForm = QStringLiteral("frmdman");

// Key codes of the console's keys.
enum ConsoleKey : int {
  kKeySpace = 32,
  kKeyNumpad4 = 100,
  kKeyNumpad6 = 102,
  kKeyF2 = 113,
  kKeyF6 = 117,
  kKeyF7 = 118,
  kKeyF8 = 119,
  kKeyF10 = 121,
  kKeyF11 = 122,
  kKeyF12 = 123,
};

// The code of a key the console acts on; 0 for any other key.
int consoleKeyCode(const QKeyEvent& e) {
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  switch (e.key()) {
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_4:
      return keypad ? kKeyNumpad4 : 0;
    case Qt::Key_6:
      return keypad ? kKeyNumpad6 : 0;
    case Qt::Key_F2:
      return kKeyF2;
    case Qt::Key_F6:
      return kKeyF6;
    case Qt::Key_F7:
      return kKeyF7;
    case Qt::Key_F8:
      return kKeyF8;
    case Qt::Key_F10:
      return kKeyF10;
    case Qt::Key_F11:
      return kKeyF11;
    case Qt::Key_F12:
      return kKeyF12;
    default:
      return 0;
  }
}

// The control's own enabled state (a button in a disabled panel keeps its own).
bool ownEnabled(const QWidget* w) { return w && !w->testAttribute(Qt::WA_ForceDisabled); }

// Shows the tool tip of the menu bar's item under the pointer where one was given (the menu bar
// itself shows none): a greyed menu says why it is greyed.
class MenuBarTips : public QObject {
 public:
  explicit MenuBarTips(QMenuBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != bar_ || event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QAction* action = bar_->actionAt(help->pos());
    // Without a tip of its own an item's tool tip is its caption: nothing to show then.
    const QString tip = action ? action->toolTip() : QString();
    if (tip.isEmpty() || tip == QString(action->text()).remove(u'&')) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, bar_, bar_->actionGeometry(action));
    }
    return true;
  }

 private:
  QMenuBar* bar_;
};

}  // namespace

void frmCons::buildMenus() {
  QMenuBar* bar = MenuBar();
  new MenuBarTips(bar);
  // A menu of the bar in place of the idle menu made by the display controls.
  auto menu = [&](QAction*& member, const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->setToolTipsVisible(true);
    delete member;
    member = m->menuAction();
    member->setObjectName(QString::fromLatin1(name));
    return m;
  };
  auto item = [&](QMenu* m, const char* name, const char* caption, void (frmCons::*handler)()) {
    QAction* a = m->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    onMenuClick(a, [this, handler] { (this->*handler)(); });
    return a;
  };
  auto top = [&](const char* name, const char* caption, void (frmCons::*handler)()) {
    QAction* a = bar->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    onMenuClick(a, [this, handler] { (this->*handler)(); });
    return a;
  };
  QMenu* quit = menu(mnuQuit, "mnuQuit(0)", "&Quit");
  mnuEnd = item(quit, "mnuEnd(1)", "&End Program", &frmCons::mnuEnd_Click);
  QMenu* settings = menu(mnuSetting, "mnuSetting(2)", "&Configuration");
  mnuconfig = item(settings, "mnuconfig(3)", "&Settings", &frmCons::mnuconfig_Click);
  QMenu* popQuiz = menu(Pquiz, "Pquiz(12)", "&Pop Quiz");
  quiz = item(popQuiz, "quiz(13)", "&Run Quiz V1.1", &frmCons::quiz_Click);
  QMenu* data = menu(mnuDatamanager, "mnuDatamanager(4)", "&Data");
  mnuDman = item(data, "mnuDman(11)", "&Data Manager", &frmCons::mnuDman_Click);
  Mbox = item(data, "Mbox(13)", "&msgbox", &frmCons::Mbox_Click);
  Mbox->setVisible(false);  // the backup alone is not offered: it runs when the program ends
  QMenu* help = menu(mnuHelp, "mnuHelp(8)", "&Help");
  mnuHtoppic = item(help, "mnuHtoppic(9)", "&Tarvo Help Topics", &frmCons::mnuHtoppic_Click);
  mnuAbout = item(help, "mnuAbout(10)", "&About Tarvo 2007", &frmCons::mnuAbout_Click);
  memstat = top("memstat(11)", "&Memory Status", &frmCons::memstat_Click);
  Lockscr = top("Lockscr(12)", "&Screen Lock", &frmCons::Lockscr_Click);

  for (int i : {4, 5, 7, 8, 10, 11, 13, 14, 15, 16}) Lock.cover(Picture1[i]);
  for (QWidget* w : {static_cast<QWidget*>(SldCrossPan), static_cast<QWidget*>(CMdD2pan),
                     static_cast<QWidget*>(CMdD3Pan)})
    Lock.cover(w);
  for (QAction* a : {mnuQuit, mnuSetting, Pquiz, mnuDatamanager, mnuHelp, memstat}) Lock.cover(a);

  enableLaunchers();
  enableLauncher(mnuDman, kLibraryManagerForm);
  // The console's keys, seen before its controls get them; a key held down is released when the
  // hand lets go, wherever the keyboard went meanwhile (the forms layer's key preview). Space is
  // taken also while the console disables itself (a deck loading): the talk-over only lowers the
  // music, and a DJ who speaks must not speak over full music.
  new KeyPreview(
      *this, [](const QKeyEvent& e) { return consoleKeyCode(e); },
      [this](int code, int shift) { Form_KeyDown(code, shift); },
      [this](int code, int shift) { Form_KeyUp(code, shift); },
      [](int code) { return code == kKeySpace; });
}

// ---- Keys ----

void frmCons::Form_KeyDown(int keyCode, int shift) {
  Q_UNUSED(shift);
  try {
    if (screenLocked()) return;
    if (keyCode == kKeySpace) {
      // The talk-over, also during a fade (it goes on under the duck). A held Space repeats its
      // press: only the first takes hold, the others find Space holding.
      TalkOverPress(TalkOverDuck::SpaceKey);
      return;
    }
    if (Fade->running()) return;
    const bool byHand = !gAutoPlayOn && !gGroupPlayOn;
    // A mix key acts as a press of its button, with the button's checks and messages, when the
    // button itself is enabled. A dub key holds the dub until the key comes up (Form_KeyUp).
    auto press = [&](CommandButton* button, int deck, int mixButton) {
      if (byHand && ownEnabled(button))
        Mix->press(deck, mixButton,
                   mixButton == MixActions::DubButton ? MixActions::Key : MixActions::Mouse);
    };
    switch (keyCode) {
      case kKeyF2:
        if (auto* play = findChild<CommandButton*>(QStringLiteral("Command2"))) play->Click();
        break;
      case kKeyF6:
        press(CMdD2pan, 2, MixActions::Pan);
        break;
      case kKeyF7:
      case kKeyNumpad4:
        // The keypad's 4 brings deck 1 in by a part fade: its play-and-fade. Deck 1 empty, or
        // loaded and never started, must not be faded to while deck 2 fades out.
        press(CmdPFade2, 2, MixActions::PlayAndFade);
        break;
      case kKeyF8:
        press(CmdDub2, 2, MixActions::DubButton);
        break;
      case kKeyF10:
        press(CMdD3Pan, 3, MixActions::Pan);
        break;
      case kKeyF11:
      case kKeyNumpad6:
        press(CmdPFade3, 3, MixActions::PlayAndFade);
        break;
      case kKeyF12:
        press(CmdDub3, 3, MixActions::DubButton);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conkey"), e);
  }
}

void frmCons::Form_KeyUp(int keyCode, int shift) {
  Q_UNUSED(shift);
  if (keyCode == kKeyF8 || keyCode == kKeyF12) {
    // A dub held on its key ends at the key's release, as one held on its button does at the
    // button's (also during a lock that came on meanwhile: the dub began before it).
    try {
      Mix->releaseDub(keyCode == kKeyF8 ? 2 : 3, MixActions::Key);
    } catch (const std::exception& e) {
      MsgBox(describeError(e));
    }
    return;
  }
  if (keyCode != kKeySpace) return;
  // Space lets go of its own hold only: PRESS TO SPEAK or a bite holding the decks keeps them
  // down. Also while locked, for a talk-over begun before the lock.
  try {
    TalkOverRelease(TalkOverDuck::SpaceKey);
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

// ---- Menus ----

void frmCons::mnuEnd_Click() {
  try {
    unload(*this);
  } catch (const std::exception&) {
    // The quit procedure reports what it refuses; nothing else is said here.
  }
}

void frmCons::mnuHtoppic_Click() { ShowHelp(); }

void frmCons::mnuDman_Click() {
  if (!isRegistered(kLibraryManagerForm)) return;
  ThrottleFrameUpdate(true);
  bool access = gDmanAccess;
  if (!access) {
    const std::optional<QString> typed = InputBoxOrCancel(
        QStringLiteral("Enter PassWord"), QStringLiteral("Data Manager Access"), QString(), true);
    if (typed && !typed->isEmpty()) {
      access = VerifyDmanPassword(*typed);
      if (!access) MsgBox(QStringLiteral("PassWord Not Recognized!"));
    }
  }
  ThrottleFrameUpdate(access);
  if (!access) return;
  Hide();
  // Minimised out of the library manager's way: without a window manager to do it, hidden (the
  // console's launcher brings it back).
  if (Form* active = ToolFormManager::activeForm()) minimizeWindow(active);
  openForm(kLibraryManagerForm);
}

// ---- Screen lock ----

void frmCons::Lockscr_Click() {
  try {
    if (!screenLocked()) {
      const std::optional<QString> typed = InputBoxOrCancel(
          QStringLiteral("Please Enter A Screen Lock Code"), QString(), QString(), true);
      const QString code = typed ? Trim(*typed) : QString();
      if (code.isEmpty()) return;
      ScreenLockCode = code;
      EnableConsoleControls(false);
      return;
    }
    const std::optional<QString> typed =
        InputBoxOrCancel(QStringLiteral("Enter Code To Unlock Screen"), QString(), QString(), true);
    if (typed && Trim(*typed) == ScreenLockCode) {
      EnableConsoleControls(true);
      ScreenLockCode.clear();
    } else {
      MsgBox(QStringLiteral("Sorry, Screen Unlock Code Not Valid !"));
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void frmCons::EnableConsoleControls(bool enabled) {
  if (enabled) {
    Lock.unlock();
    ToolFormManager::instance().unlock();
    return;
  }
  Lock.lock();
  // Nothing left open may act for the locked console: the caution panel's action is dropped, the
  // cancel popup closes, and every other window of the program is hidden until the unlock,
  // whatever opened it (they stay loaded).
  if (Picture3->Visible()) CloseCautionPanel();
  if (Pic10->Visible()) CancTimer_Timer();
  ToolFormManager::instance().lock(this);
}

}  // namespace tarvo
