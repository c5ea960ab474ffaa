// The program's side of the held-key test under a real X server (HeldKeyUnderXTest.cpp starts it
// on a display of its own): a form that acts on Space and F12 as the console does, through the
// forms layer's key preview and the window system's own key map, and another window of the
// program.
//
// It writes on its standard output, one line each, what the form is told ("down 32", "up 32")
// and which window has the keyboard ("form", "other"; "away" when the form loses it). A line on
// its standard input, "form" or "other", gives that window the keyboard; "quit" ends it.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/KeyPreview.h"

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
    new tarvo::KeyPreview(
        *this,
        [](const QKeyEvent& e) {
          return e.key() == Qt::Key_Space ? 32 : e.key() == Qt::Key_F12 ? 123 : 0;
        },
        [](int code, int) { say("down " + QByteArray::number(code)); },
        [](int code, int) { say("up " + QByteArray::number(code)); });
  }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) say("away");
    tarvo::Form::changeEvent(e);
  }
};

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
      if (line == "quit") QApplication::quit();
    }
  });
  QTimer::singleShot(0, form, [form] { takeKeyboard(form, "form"); });
  const int result = QApplication::exec();
  tarvo::unload(*form);
  return result;
}
