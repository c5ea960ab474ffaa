// The program's side of the held-key test under a real X server (HeldKeyUnderXTest.cpp starts it
// on a display of its own): a form that acts on Space and F12 as the console does, through the
// forms layer's key preview and the window system's own key map, a button held down with the
// mouse (as the talk-over's), and another window of the program.
//
// It writes on its standard output, one line each, what the form is told ("down 32", "up 32"),
// the held button's hold ("hold down", "hold up"; "hold at X Y" gives the button's centre on the
// screen), which window has the keyboard ("form", "other"; "away" when the form loses it) and
// "box" once a modal box of the program is up. A line on its standard input, "form" or "other",
// gives that window the keyboard; "box" opens the box, "close" closes it; "quit" ends it.
// The form is the program's main form: "tool" shows another form (titled "tool"), "notice" a
// notice (titled "notice"), each saying its name once shown.
// Windows for another program to destroy, each saying its name once on the screen: "modal" is a
// form opened as the console opens a tool form (the main form disabled until it unloads, which
// says "unloaded modal"); "stubborn" a form that refuses every close ("kept stubborn" at each);
// "ask" a message box with Yes, No and Cancel, whose answer is said ("answer N") once it ends.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/MainForm.h"

namespace {

void say(const QByteArray& line) {
  std::fputs((line + '\n').constData(), stdout);
  std::fflush(stdout);
}

class KeyForm : public tarvo::Form {
 public:
  KeyForm() {
    setWindowTitle(QStringLiteral("form"));
    resize(300, 200);
    // A button with the focus, as on the console: the held key is the form's, never a click.
    auto* button = new QPushButton(QStringLiteral("Go"), this);
    button->setFocus();
    QObject::connect(button, &QPushButton::clicked, [] { say("clicked"); });
    held = new QPushButton(QStringLiteral("Hold"), this);
    held->setGeometry(100, 100, 100, 40);
    tarvo::connectHold(
        held, [] { say("hold down"); }, [] { say("hold up"); });
    new tarvo::KeyPreview(
        *this,
        [](const QKeyEvent& e) {
          return e.key() == Qt::Key_Space ? 32 : e.key() == Qt::Key_F12 ? 123 : 0;
        },
        [](int code, int) { say("down " + QByteArray::number(code)); },
        [](int code, int) { say("up " + QByteArray::number(code)); });
  }
  QPushButton* held = nullptr;

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) say("away");
    tarvo::Form::changeEvent(e);
  }
};

// A form titled `name` that says when it refuses a close and when it is unloaded.
class NamedForm : public tarvo::Form {
 public:
  explicit NamedForm(const QString& name, bool refuses = false) : refuses_(refuses) {
    setWindowTitle(name);
    resize(200, 100);
    move(100, 300);
    QObject::connect(this, &tarvo::Form::formUnloaded,
                     [name] { say("unloaded " + name.toUtf8()); });
  }
  void Form_QueryUnload(int& cancel, int) override {
    if (!refuses_) return;
    cancel = 1;
    say("kept " + windowTitle().toUtf8());
  }

 private:
  bool refuses_;
};

// Shows the form and says its name once its window is on the screen.
void showOnScreen(tarvo::Form* f) {
  f->Show();
  tarvo::waitUntil([f] { return f->windowHandle() && f->windowHandle()->isExposed(); }, 30000);
  say(f->windowTitle().toUtf8());
}

// Gives `w` the keyboard and says so once it has it.
void takeKeyboard(QWidget* w, const QByteArray& name) {
  w->raise();
  w->activateWindow();
  if (tarvo::waitUntil([w] { return QApplication::activeWindow() == w; }, 30000))
    say(name);
  else
    say("no keyboard for " + name);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    say("not on X");
    return 2;
  }
  KeyForm* form = tarvo::newForm<KeyForm>();
  form->Show();
  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  other.resize(300, 200);
  other.move(400, 0);
  other.show();
  tarvo::setMainForm(form);
  tarvo::Form* tool = tarvo::newForm<tarvo::Form>();
  tool->setWindowTitle(QStringLiteral("tool"));
  tool->resize(200, 100);

  QDialog box;
  box.setWindowModality(Qt::ApplicationModal);
  box.resize(200, 100);
  box.move(600, 400);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      QApplication::quit();
      return;
    }
    pending.append(buffer, n);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (line == "form") takeKeyboard(form, "form");
      if (line == "other") takeKeyboard(&other, "other");
      if (line == "box") {
        box.show();
        takeKeyboard(&box, "box");
      }
      if (line == "close") box.hide();
      if (line == "tool") {
        tool->Show();
        tarvo::waitUntil(
            [tool] { return tool->windowHandle() && tool->windowHandle()->isExposed(); }, 30000);
        say("tool");
      }
      if (line == "modal") {
        // As a tool form opened from the console: the opener takes input again at its unload.
        auto* modal = new NamedForm(QStringLiteral("modal"));
        tarvo::loadForm(*modal);
        form->setEnabled(false);
        QObject::connect(modal, &tarvo::Form::formUnloaded, form, [form] {
          form->setEnabled(true);
          form->activateWindow();
        });
        showOnScreen(modal);
      }
      if (line == "stubborn") {
        auto* stubborn = new NamedForm(QStringLiteral("stubborn"), true);
        tarvo::loadForm(*stubborn);
        showOnScreen(stubborn);
      }
      if (line == "ask") {
        QTimer::singleShot(0, [] { say("ask"); });
        say("answer " +
            QByteArray::number(tarvo::MsgBox(QStringLiteral("Save it?"), tarvo::vbYesNoCancel,
                                             QStringLiteral("ask"))));
      }
      if (line == "notice") {
        tarvo::ShowNotice(QStringLiteral("A notice"), QStringLiteral("notice"));
        say("notice");
      }
      if (line == "quit") QApplication::exit(0);
    }
  });
  QTimer::singleShot(0, form, [form] {
    takeKeyboard(form, "form");
    const QPoint at = form->held->mapToGlobal(form->held->rect().center());
    say("hold at " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()));
  });
  const int result = QApplication::exec();
  tarvo::unload(*tool);
  tarvo::unload(*form);
  return result;
}
