// The forms layer's rules where it hands events to handlers: a form unloaded while one of its
// handlers waits stays alive until the handler is gone, and the handler ends quietly at its wait;
// an error a handler leaves unhandled is reported once and the program goes on.

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <stdexcept>

#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/QueuedInput.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class frmWaiter : public Form {
 public:
  frmWaiter() {
    setObjectName(QStringLiteral("frmWaiter"));
    resize(300, 200);
    Command1 = new CommandButton(this, QStringLiteral("Command1"));
    Command1->setGeometry(10, 10, 120, 30);
    Command1->onClick = [this] { Procedure(); };
    Exit = new CommandButton(this, QStringLiteral("Exit"));
    Exit->setGeometry(150, 10, 120, 30);
    Exit->onClick = [this] { unload(*this); };
    Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
    Timer1->setEnabled(false);
    Timer1->setInterval(5);
    Timer1->setHandler([this] {
      Timer1->setEnabled(false);
      Procedure();
    });
  }
  // Waits, then uses the form's own members: freed memory if the form was deleted meanwhile.
  void Procedure() {
    ++started;
    wait();
    finished << caption_ + QStringLiteral(" went on");
  }

  std::function<void()> wait;
  CommandButton* Command1;
  CommandButton* Exit;
  VbTimer* Timer1;
  static inline int started = 0;
  static inline QStringList finished;

 private:
  QString caption_ = QStringLiteral("the procedure");
};

class FormLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    frmWaiter::started = 0;
    frmWaiter::finished.clear();
  }
  void TearDown() override {
    if (isLoaded<frmWaiter>()) unload(form<frmWaiter>());
    flushDeferredDeletes();
  }
};

TEST_F(FormLifetime, AFormUnloadedDuringItsHandlersWaitLivesOnAndTheHandlerEndsQuietly) {
  const struct {
    const char* name;
    std::function<void()> wait;
  } waits[] = {
      {"DoEvents",
       [] {
         for (int i = 0; i < 20; ++i) {
           DoEvents();
           QTest::qSleep(2);
         }
       }},
      {"waitAtLeast", [] { waitAtLeast(60); }},
      {"waitUntil", [] { waitUntil([] { return false; }, 60); }},
  };
  // How the form goes: its close box, its own Exit button, or the program unloading it.
  const struct {
    const char* name;
    std::function<void(frmWaiter&)> close;
  } closings[] = {
      {"close box", [](frmWaiter& f) { f.close(); }},
      {"Exit button", [](frmWaiter& f) { QTest::mouseClick(f.Exit, Qt::LeftButton); }},
      {"unload", [](frmWaiter& f) { unload(f); }},
  };
  // Where the waiting handler came from: a real click, a real timer tick.
  const char* deliveries[] = {"click", "timer"};
  for (const auto& w : waits) {
    for (const auto& c : closings) {
      for (const char* delivery : deliveries) {
        SCOPED_TRACE(std::string(w.name) + ", " + c.name + ", " + delivery);
        SetUp();
        frmWaiter& f = form<frmWaiter>();
        f.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        QPointer<frmWaiter> alive(&f);
        bool aliveAfterClose = false;
        f.wait = [&, w = w.wait, close = c.close] {
          QTimer::singleShot(0, &f, [&f, &alive, &aliveAfterClose, close] {
            close(f);
            aliveAfterClose = !alive.isNull();
          });
          w();
        };
        if (QLatin1String(delivery) == QLatin1String("click")) {
          QTest::mouseClick(f.Command1, Qt::LeftButton);
        } else {
          f.Timer1->setEnabled(true);
          for (int i = 0; i < 200 && frmWaiter::started == 0; ++i) QTest::qWait(5);
        }
        EXPECT_EQ(frmWaiter::started, 1);
        EXPECT_TRUE(aliveAfterClose);
        EXPECT_TRUE(frmWaiter::finished.isEmpty()) << "the procedure ends at its wait";
        EXPECT_FALSE(isLoaded<frmWaiter>());
        // Deleted once the event loop has it, with no procedure running.
        for (int i = 0; i < 50 && alive; ++i) QTest::qWait(5);
        EXPECT_TRUE(alive.isNull());
      }
    }
  }
}

TEST_F(FormLifetime, AHandlerOfAFormStillLoadedGoesOnAfterItsWait) {
  frmWaiter& f = form<frmWaiter>();
  f.Show();
  f.wait = [] { waitAtLeast(10); };
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  EXPECT_EQ(frmWaiter::finished, QStringList{"the procedure went on"});
}

// A form whose handlers rely on what it holds while loaded, and which says which of them ran
// once it was unloaded.
class frmQueuedInput : public Form {
 public:
  frmQueuedInput() {
    setObjectName(QStringLiteral("frmQueuedInput"));
    resize(300, 200);
    Command1 = new CommandButton(this, QStringLiteral("Command1"));
    Command1->setGeometry(10, 10, 120, 30);
    Command1->onClick = [this] { ran(QStringLiteral("Command1_Click")); };
    Exit = new CommandButton(this, QStringLiteral("Exit"));
    Exit->setGeometry(150, 10, 120, 30);
    Exit->onClick = [this] { unload(*this); };
    Text1 = new TextBox(this, QStringLiteral("Text1"));
    Text1->setGeometry(10, 60, 200, 30);
    Text1->onKeyPress = [this](int&) { ran(QStringLiteral("Text1_KeyPress")); };
    Text1->onChange = [this] { ran(QStringLiteral("Text1_Change")); };
  }
  void ran(const QString& handler) {
    if (!isFormLoaded()) afterUnload << handler;
  }

  CommandButton* Command1;
  CommandButton* Exit;
  TextBox* Text1;
  static inline QStringList afterUnload;
};

// The user closes a form and, before the program gets to it, clicks or types into it: the close
// is accepted and unloads the form first, and the input queued behind it reaches none of its
// handlers and changes nothing on it.
TEST(QueuedInput, InputQueuedBehindAnAcceptedCloseReachesNoHandlerOfTheUnloadedForm) {
  const struct {
    const char* name;
    std::function<void(frmQueuedInput&)> close;
  } closings[] = {
      {"the window manager's close",
       [](frmQueuedInput& f) { test::postWindowClose(&f); }},
      {"its own Exit button", [](frmQueuedInput& f) { test::postClick(f.Exit); }},
  };
  const struct {
    const char* name;
    std::function<void(frmQueuedInput&)> input;
  } inputs[] = {
      {"a click on its button", [](frmQueuedInput& f) { test::postClick(f.Command1); }},
      {"a key typed into its text box",
       [](frmQueuedInput& f) {
         QCoreApplication::postEvent(f.Text1->focusProxy(),
                                     new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
       }},
  };
  for (const auto& c : closings) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(c.name) + ", then " + in.name);
      test::RecordingReporter reporter;
      frmQueuedInput::afterUnload.clear();
      frmQueuedInput& f = form<frmQueuedInput>();
      f.Show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
      QPointer<frmQueuedInput> alive(&f);
      c.close(f);
      in.input(f);
      bool delivered = false;
      QMetaObject::invokeMethod(
          qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
      ASSERT_TRUE(waitUntil([&] { return delivered; }, 5000));
      EXPECT_FALSE(isLoaded<frmQueuedInput>()) << "the close was accepted";
      EXPECT_TRUE(frmQueuedInput::afterUnload.isEmpty())
          << frmQueuedInput::afterUnload.join(u' ').toStdString();
      if (alive) {
        EXPECT_TRUE(f.Text1->Text().isEmpty());
      }
      EXPECT_TRUE(reporter.reports.isEmpty());
      flushDeferredDeletes();
      EXPECT_TRUE(alive.isNull());
    }
  }
}

using test::RecordingReporter;

class frmThrower : public Form {
 public:
  frmThrower() {
    setObjectName(QStringLiteral("frmThrower"));
    resize(300, 200);
    Command1 = new CommandButton(this, QStringLiteral("Command1"));
    Command1->setGeometry(10, 10, 120, 30);
    Command1->onClick = [this] {
      ++clicks;
      if (clicks == 1)
        throw VbError(53, QStringLiteral("PflPlayer"), QStringLiteral("File not found"));
      throw std::runtime_error("device cannot be opened");
    };
    Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
    Timer1->setInterval(2);
    Timer1->setHandler([this] {
      ++ticks;
      if (failing)
        throw VbError(5, QString(), QStringLiteral("Invalid procedure call or argument"));
    });
  }
  CommandButton* Command1;
  VbTimer* Timer1;
  int clicks = 0;
  int ticks = 0;
  bool failing = true;
};

TEST(HandlerErrors, AButtonsErrorIsReportedWithItsHandlersNameAndTheFormGoesOn) {
  RecordingReporter reporter;
  frmThrower& f = form<frmThrower>();
  f.Timer1->setEnabled(false);
  f.Show();
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  EXPECT_EQ(f.clicks, 2);
  EXPECT_EQ(reporter.reports, (QStringList{"frmThrower.Command1_Click: File not found",
                                           "frmThrower.Command1_Click: device cannot be opened"}));
  EXPECT_TRUE(isLoaded<frmThrower>());
  unload(f);
  flushDeferredDeletes();
}

TEST(HandlerErrors, ATimersErrorIsReportedOnceUntilATickRunsCleanly) {
  RecordingReporter reporter;
  frmThrower& f = form<frmThrower>();
  auto ticksPass = [&f](int n) {
    const int target = f.ticks + n;
    for (int i = 0; i < 400 && f.ticks < target; ++i) QTest::qWait(2);
    return f.ticks >= target;
  };
  ASSERT_TRUE(ticksPass(5));
  EXPECT_EQ(reporter.reports,
            QStringList{"frmThrower.Timer1_Timer: Invalid procedure call or argument"});
  f.failing = false;
  ASSERT_TRUE(ticksPass(2));
  f.failing = true;
  ASSERT_TRUE(ticksPass(5));
  EXPECT_EQ(reporter.reports.size(), 2) << "once more after the clean tick";
  unload(f);
  flushDeferredDeletes();
}

// A form whose controls deliver their events through connectHandler and singleShotHandler, the
// way the program's forms wire presses, releases, scroll bars, sliders and delayed steps.
class frmDeliveries : public Form {
 public:
  frmDeliveries() {
    setObjectName(QStringLiteral("frmDeliveries"));
    resize(400, 300);
    Command1 = new CommandButton(this, QStringLiteral("Command1"));
    Command1->setGeometry(10, 10, 120, 30);
    Command1->onClick = [this] { ++clicks; };
    Command2 = new CommandButton(this, QStringLiteral("Command2"));
    Command2->setGeometry(150, 10, 120, 30);
    connectHandler(Command2, &QPushButton::pressed, Command2, "MouseDown",
                   [this] { fail(QStringLiteral("pressed")); });
    connectHandler(Command2, &QPushButton::released, Command2, "MouseUp",
                   [this] { fail(QStringLiteral("released")); });
    HScroll1 = new ScrollBar(Qt::Horizontal, this, QStringLiteral("HScroll1"));
    HScroll1->setGeometry(10, 60, 300, 20);
    HScroll1->setMax(100);
    connectHandler(HScroll1, &QAbstractSlider::actionTriggered, HScroll1, "Scroll",
                   [this] { fail(QStringLiteral("scrolled")); });
    Slider1 = new Slider(this, QStringLiteral("Slider1"));
    Slider1->setGeometry(10, 100, 300, 30);
    Slider1->setMax(100);
    connectHandler(Slider1, &QAbstractSlider::valueChanged, Slider1, "Change",
                   [this](int value) { fail(QStringLiteral("moved to %1").arg(value)); });
  }
  void fail(const QString& what) {
    ++raised;
    throw VbError(53, QStringLiteral("PflPlayer"), what + QStringLiteral(": File not found"));
  }

  CommandButton* Command1;
  CommandButton* Command2;
  ScrollBar* HScroll1;
  Slider* Slider1;
  int clicks = 0;
  int raised = 0;
};

TEST(HandlerErrors, AnErrorOfEveryKindOfDeliveryIsReportedAndTheProgramGoesOn) {
  const struct {
    const char* name;
    std::function<void(frmDeliveries&)> deliver;
    QStringList reports;
  } deliveries[] = {
      {"press",
       [](frmDeliveries& f) { QTest::mousePress(f.Command2, Qt::LeftButton); },
       {"frmDeliveries.Command2_MouseDown: pressed: File not found"}},
      {"release",
       [](frmDeliveries& f) {
         QTest::mousePress(f.Command2, Qt::LeftButton);
         QTest::mouseRelease(f.Command2, Qt::LeftButton);
       },
       {"frmDeliveries.Command2_MouseDown: pressed: File not found",
        "frmDeliveries.Command2_MouseUp: released: File not found"}},
      {"scroll bar key",
       [](frmDeliveries& f) {
         f.HScroll1->setFocus();
         QTest::keyClick(f.HScroll1, Qt::Key_Right);
       },
       {"frmDeliveries.HScroll1_Scroll: scrolled: File not found"}},
      {"scroll bar arrow click",
       [](frmDeliveries& f) {
         QTest::mouseClick(f.HScroll1, Qt::LeftButton, {},
                           QPoint(f.HScroll1->width() - 5, f.HScroll1->height() / 2));
       },
       {"frmDeliveries.HScroll1_Scroll: scrolled: File not found"}},
      {"slider key",
       [](frmDeliveries& f) {
         f.Slider1->setFocus();
         QTest::keyClick(f.Slider1, Qt::Key_Right);
       },
       {"frmDeliveries.Slider1_Change: moved to 1: File not found"}},
      {"single-shot",
       [](frmDeliveries& f) {
         singleShotHandler(5, &f, "Load", [&f] { f.fail(QStringLiteral("later")); });
         for (int i = 0; i < 200 && f.raised == 0; ++i) QTest::qWait(2);
       },
       {"frmDeliveries.Form_Load: later: File not found"}},
  };
  for (const auto& d : deliveries) {
    SCOPED_TRACE(d.name);
    RecordingReporter reporter;
    frmDeliveries& f = form<frmDeliveries>();
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    d.deliver(f);
    // The program goes on: the event loop runs, the form stays loaded and takes the next click.
    QTest::qWait(20);
    EXPECT_EQ(reporter.reports.join(u'\n').toStdString(), d.reports.join(u'\n').toStdString());
    EXPECT_EQ(f.raised, d.reports.size());
    EXPECT_TRUE(isLoaded<frmDeliveries>());
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);
    unload(f);
    flushDeferredDeletes();
  }
}

TEST(HandlerErrors, ASingleShotOfAFormUnloadedBeforeItIsDueEndsQuietly) {
  RecordingReporter reporter;
  // Unloaded while the step waits; the form object itself still lives (a handler of it runs).
  frmDeliveries& f = form<frmDeliveries>();
  QPointer<frmDeliveries> alive(&f);
  singleShotHandler(5, &f, "Load", [&f] { f.fail(QStringLiteral("after unload")); });
  runHandler(&f, "Click", [&f] {
    unload(f);
    waitAtLeast(30);
  });
  EXPECT_EQ(f.raised, 0);
  // A control's step goes with the control.
  frmDeliveries& g = form<frmDeliveries>();
  int ran = 0;
  singleShotHandler(5, g.Command2, "Validate", [&ran] { ++ran; });
  delete g.Command2;
  QTest::qWait(30);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(reporter.reports.isEmpty());
  unload(g);
  flushDeferredDeletes();
  EXPECT_TRUE(alive.isNull());
}

// A form whose first button holds a batch of saves open across a wait, as a long copy does while
// it shows its progress, and whose second button saves one file.
class frmBatchAndSave : public Form {
 public:
  frmBatchAndSave() {
    setObjectName(QStringLiteral("frmBatchAndSave"));
    resize(300, 100);
    Batch = new CommandButton(this, QStringLiteral("Batch"));
    Batch->setGeometry(10, 10, 120, 30);
    Batch->onClick = [this] {
      DurableBatch batch;
      SaveBytesAtomic(first, "batched", QStringLiteral("frmBatchAndSave"));
      waitAtLeast(300);
      batchOpenAfterTheWait = DurableBatch::current() == &batch;
    };
    Save = new CommandButton(this, QStringLiteral("Save"));
    Save->setGeometry(150, 10, 120, 30);
    Save->onClick = [this] {
      try {
        SaveBytesAtomic(second, "alone", QStringLiteral("frmBatchAndSave"));
        saved = true;
      } catch (const std::exception&) {
        refused = true;
      }
    };
  }
  CommandButton* Batch;
  CommandButton* Save;
  QString first, second;
  bool saved = false, refused = false, batchOpenAfterTheWait = false;
};

// A click that the wait of a procedure holding a batch open lets in saves on its own: its save is
// flushed before it says it is done, so a flush the disk refuses is its failure, told to it, and
// never a success whose bytes wait for the end of another procedure's batch. The batch is open
// again for the rest of the waiting procedure.
TEST(HandlerSaves, AClickLetInByAWaitSavesOutsideTheWaitingProceduresBatch) {
  RecordingReporter reporter;
  test::TempDir dir;
  frmBatchAndSave& f = form<frmBatchAndSave>();
  f.first = QString::fromStdString(dir.file("first.txt"));
  f.second = QString::fromStdString(dir.file("second.txt"));
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // The first flush to come fails as a dying disk's does: the click's own, when it saves alone.
  FailNextSaveStep(SaveStep::Sync, EIO);
  QTimer::singleShot(50, &f, [&f] { QTest::mouseClick(f.Save, Qt::LeftButton); });
  QTest::mouseClick(f.Batch, Qt::LeftButton);
  ClearSaveFault();
  EXPECT_TRUE(f.refused);
  EXPECT_FALSE(f.saved);
  EXPECT_FALSE(QFile::exists(f.second));
  EXPECT_TRUE(f.batchOpenAfterTheWait);
  EXPECT_TRUE(QFile::exists(f.first));
  EXPECT_TRUE(reporter.reports.isEmpty());
  unload(f);
  flushDeferredDeletes();
}

}  // namespace
}  // namespace tarvo
