#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScreenFit.h"
#include "platform/forms/StdControls.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowSystem.h"

namespace tarvo {
namespace {

QStringList gLog;

class frmTest : public Form {
 public:
  frmTest() {
    setCaption("Test");
    Command1 = new CommandButton(this, "Command1");
    Command1->onClick = [this] { Command1_Click(); };
  }
  void Form_Initialize() override { gLog << "Initialize"; }
  void Form_Load() override { gLog << "Load"; }
  void Form_Activate() override { gLog << objectName() + " Activate"; }
  void Form_Deactivate() override { gLog << objectName() + " Deactivate"; }
  void Form_QueryUnload(int& cancel, int mode) override {
    gLog << QString("QueryUnload %1").arg(mode);
    cancel = cancelQuery;
  }
  void Form_Unload(int& cancel) override {
    gLog << "Unload";
    cancel = cancelUnload;
  }
  void Command1_Click() {
    unload(*this);
    Command1->setCaption("still usable after Unload Me");
  }
  int cancelQuery = 0;
  int cancelUnload = 0;
  CommandButton* Command1;
};

class frmOther : public frmTest {};

class Forms : public ::testing::Test {
 protected:
  void SetUp() override { gLog.clear(); }
  void TearDown() override {
    // A form that a failed test left loaded goes too, also one that asks before it goes.
    struct OkToEveryQuestion : test::ScriptedDialogs {
      int msgBox(const MsgBoxRequest&) override { return vbOK; }
    } answers;
    for (Form* f : loadedForms()) {
      if (auto* t = dynamic_cast<frmTest*>(f)) t->cancelQuery = t->cancelUnload = 0;
      unload(*f);
    }
    flushDeferredDeletes();
  }
};

TEST_F(Forms, DefaultInstanceIsCreatedOnFirstReference) {
  EXPECT_FALSE(isLoaded<frmTest>());
  frmTest& f = form<frmTest>();
  EXPECT_TRUE(isLoaded<frmTest>());
  EXPECT_EQ(&form<frmTest>(), &f);
  EXPECT_EQ(gLog, QStringList({"Initialize", "Load"}));
  EXPECT_TRUE(f.isWindow());
  EXPECT_EQ(f.parentWidget(), nullptr);
  EXPECT_FALSE(isLoaded<frmOther>());
}

TEST_F(Forms, UnloadCanBeCancelledByEitherHandler) {
  frmTest& f = form<frmTest>();
  f.cancelQuery = 1;
  EXPECT_FALSE(unload(f));
  EXPECT_TRUE(isLoaded<frmTest>());
  f.cancelQuery = 0;
  f.cancelUnload = 1;
  EXPECT_FALSE(unload(f));
  EXPECT_TRUE(isLoaded<frmTest>());
  EXPECT_EQ(&form<frmTest>(), &f);
  f.cancelUnload = 0;
  QPointer<frmTest> old = &f;
  EXPECT_TRUE(unload(f));
  EXPECT_FALSE(isLoaded<frmTest>());
  EXPECT_EQ(gLog, QStringList({"Initialize", "Load", "QueryUnload 1", "QueryUnload 1", "Unload",
                               "QueryUnload 1", "Unload"}));
  // The next reference makes a new instance at once.
  frmTest& again = form<frmTest>();
  EXPECT_NE(&again, old.data());
  flushDeferredDeletes();
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(gLog.mid(7), QStringList({"Initialize", "Load"}));
}

TEST_F(Forms, CloseButtonUnloadsThroughTheHandlers) {
  frmTest& f = form<frmTest>();
  f.Show();
  f.cancelQuery = 1;
  f.close();
  EXPECT_TRUE(isLoaded<frmTest>());
  EXPECT_TRUE(f.isVisible());
  f.cancelQuery = 0;
  f.close();
  EXPECT_FALSE(isLoaded<frmTest>());
  EXPECT_EQ(gLog.filter("QueryUnload"), QStringList({"QueryUnload 0", "QueryUnload 0"}));
}

TEST_F(Forms, ADisabledFormIgnoresTheCloseButton) {
  // A disabled form waits for something that must finish first (a modal tool form, a backup):
  // its close button does nothing, while the program can still unload it.
  struct Row {
    bool enabled;
    bool unloadedByClose;
  };
  for (const Row r : {Row{false, false}, Row{true, true}}) {
    SCOPED_TRACE(r.enabled);
    gLog.clear();
    frmTest& f = form<frmTest>();
    f.Show();
    f.setEnabled(r.enabled);
    f.close();
    EXPECT_EQ(!isLoaded<frmTest>(), r.unloadedByClose);
    EXPECT_EQ(gLog.filter("QueryUnload").size(), r.unloadedByClose ? 1 : 0);
    if (isLoaded<frmTest>()) {
      EXPECT_TRUE(f.isVisible());
      EXPECT_TRUE(unload(f));
      EXPECT_FALSE(isLoaded<frmTest>());
    }
    flushDeferredDeletes();
  }
}

// The close box of a form whose close asks a question, and then the close boxes of every window of
// the program (as a hasty hand, or a desktop closing them all, gives them): the question's box
// goes first (Cancel), and the form's close reaches the form before its question has returned.
// The form stays loaded, and so on the screen; the question's answer alone decides.
TEST_F(Forms, AFormClosedAgainWhileItsCloseAsksStaysOnTheScreen) {
  class frmAsks : public frmTest {
   public:
    void Form_QueryUnload(int& cancel, int mode) override {
      gLog << QString("QueryUnload %1").arg(mode);
      if (MsgBox("Quit ?", vbOKCancel) != vbOK) cancel = 1;
    }
  };
  frmAsks& f = form<frmAsks>();
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  bool boxUp = false;
  QTimer::singleShot(0, [&] {
    boxUp = waitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                      5000);
    if (!boxUp) return;
    test::closeByWindowManager(QApplication::activeModalWidget());
    test::closeByWindowManager(&f);
  });
  test::closeByWindowManager(&f);
  EXPECT_TRUE(boxUp);
  DoEvents();
  ASSERT_TRUE(isLoaded<frmAsks>());
  EXPECT_TRUE(f.isVisible());
  ASSERT_NE(f.windowHandle(), nullptr);
  EXPECT_TRUE(f.windowHandle()->isVisible());
  EXPECT_EQ(gLog.filter("QueryUnload").size(), 1) << gLog.join(", ").toStdString();
  // Its close box closes it once the question is answered.
  test::ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, "Quit ?");
  test::closeByWindowManager(&f);
  EXPECT_FALSE(isLoaded<frmAsks>());
}

TEST_F(Forms, UnloadMeInsideAHandlerLeavesTheFormUsableUntilItReturns) {
  frmTest& f = form<frmTest>();
  QPointer<frmTest> p = &f;
  f.Show();
  f.Command1->click();
  EXPECT_FALSE(isLoaded<frmTest>());
  ASSERT_FALSE(p.isNull());
  EXPECT_FALSE(p->isVisible());
  EXPECT_FALSE(loadedForms().contains(p.data()));
  flushDeferredDeletes();
  EXPECT_TRUE(p.isNull());
}

TEST_F(Forms, GeometryIsInTwips) {
  frmTest& f = form<frmTest>();
  f.Move(1500, 3000, 6000, 4500);
  EXPECT_EQ(f.Left(), 1500);
  EXPECT_EQ(f.Top(), 3000);
  EXPECT_EQ(f.width(), 400);
  EXPECT_EQ(f.Width(), 6000);
  EXPECT_EQ(f.Height(), 4500);
  f.Command1->Move(150, 300, 1200, 375);
  EXPECT_EQ(f.Command1->geometry(), QRect(10, 20, 80, 25));
  EXPECT_EQ(f.Command1->Width(), 1200);
}

// Bringing a form to the front (what the forms' two-second timers do) waits while the program
// shows a message box or a menu, and while the form itself is disabled for a tool form.
TEST_F(Forms, ZOrderFrontWaitsWhileABoxOrMenuOfTheProgramShows) {
  frmTest& f = form<frmTest>();
  f.Show();
  int raises = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ZOrderChange) ++*n;
      return false;
    }
  } counter(&raises);
  f.installEventFilter(&counter);

  f.ZOrder(0);
  EXPECT_EQ(raises, 1) << "a free form comes to the front";

  QMessageBox box(QMessageBox::Information, "TARVO 2007", "a question");
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
  f.ZOrder(0);
  EXPECT_EQ(raises, 1) << "a form covered its own message box";
  box.hide();
  ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000));

  QMenu menu;
  menu.addAction("Item");
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
  f.ZOrder(0);
  EXPECT_EQ(raises, 1) << "a form covered an open menu";
  menu.hide();
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000));

  f.setEnabled(false);
  f.ZOrder(0);
  EXPECT_EQ(raises, 1) << "a form waiting for a tool form covered it";
  f.setEnabled(true);

  f.ZOrder(0);
  EXPECT_EQ(raises, 2);
  f.removeEventFilter(&counter);
}

// A window sized past its screen (the console sized to the whole screen under a title bar) is
// brought inside the screen's available area, and stays there when it is moved or grown again.
TEST_F(Forms, AWindowKeptWithinTheAvailableAreaFitsTheScreen) {
  frmTest& f = form<frmTest>();
  const QRect area = f.screen()->availableGeometry();
  f.setGeometry(area.x() + 40, area.y() + 30, area.width() + 200, area.height() + 100);
  f.Show();
  keepWithinAvailableArea(&f);
  EXPECT_TRUE(area.contains(f.frameGeometry())) << "fitted once";
  f.resize(area.width() + 50, area.height() + 50);
  f.move(area.x() + 100, area.y() + 100);
  DoEvents();
  EXPECT_TRUE(area.contains(f.frameGeometry())) << "kept after a move and a resize";
  f.resize(200, 100);
  DoEvents();
  EXPECT_EQ(f.size(), QSize(200, 100)) << "a window that fits is left as it is";
}

// The activation rule, driven through the real window activation of the offscreen platform.
class Activation : public Forms {
 protected:
  void SetUp() override {
    Forms::SetUp();
    a = &form<frmTest>();
    a->setObjectName("A");
    b = &form<frmOther>();
    b->setObjectName("B");
    gLog.clear();
  }
  bool activate(QWidget* w) {
    w->activateWindow();
    return waitUntil([w] { return QApplication::activeWindow() == w; }, 5000);
  }
  frmTest* a = nullptr;
  frmTest* b = nullptr;
};

TEST_F(Activation, SwitchingBetweenFormsActivatesAndDeactivates) {
  a->Show();
  ASSERT_TRUE(activate(a));
  b->Show();
  ASSERT_TRUE(activate(b));
  ASSERT_TRUE(activate(a));
  ASSERT_TRUE(activate(a));  // already active: nothing
  EXPECT_EQ(gLog, QStringList(
                      {"A Activate", "A Deactivate", "B Activate", "B Deactivate", "A Activate"}));
  EXPECT_EQ(FormActivation::instance().activeForm(), a);
}

TEST_F(Activation, ADialogClosingGivesNoActivate) {
  a->Show();
  ASSERT_TRUE(activate(a));
  gLog.clear();
  // A real message box of the program, closed once it has taken the activation.
  bool boxWasActive = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    boxWasActive = waitUntil([box] { return QApplication::activeWindow() == box; }, 5000);
    box->buttons().first()->click();
  });
  MsgBox("Saved.");
  ASSERT_TRUE(activate(a));
  EXPECT_TRUE(boxWasActive);
  // Another window of the program that is not a form (a file dialog, say).
  QWidget dialog;
  dialog.show();
  ASSERT_TRUE(activate(&dialog));
  dialog.hide();
  ASSERT_TRUE(activate(a));
  // A message box answered by the scripted driver.
  {
    test::ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK);
    MsgBox("Done.");
  }
  DoEvents();
  EXPECT_TRUE(gLog.isEmpty()) << gLog.join(", ").toStdString();
}

TEST_F(Activation, ComingBackFromAnotherApplicationGivesNoActivate) {
  auto& tracker = FormActivation::instance();
  tracker.windowActivated(a);
  tracker.windowActivated(nullptr);  // another application took the focus
  tracker.windowActivated(a);
  tracker.windowActivated(b);
  tracker.windowActivated(nullptr);
  tracker.windowActivated(b);
  EXPECT_EQ(gLog, QStringList({"A Activate", "A Deactivate", "B Activate"}));
}

TEST_F(Activation, AHiddenOrUnloadedFormActivatesAgainWhenShown) {
  auto& tracker = FormActivation::instance();
  tracker.windowActivated(a);
  a->show();
  a->Hide();
  EXPECT_EQ(tracker.activeForm(), nullptr);
  tracker.windowActivated(a);
  unload(*b);
  EXPECT_EQ(gLog, QStringList({"A Activate", "A Activate", "QueryUnload 1", "Unload"}));
}

}  // namespace
}  // namespace tarvo
