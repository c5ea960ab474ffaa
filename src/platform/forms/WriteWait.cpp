#include "platform/forms/WriteWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/forms/DoEvents.h"
#include "platform/forms/InputHold.h"
#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

namespace {

// Waits shorter than this show nothing.
constexpr int kNoticeAfterMs = 300;

QPointer<QWidget> gNotice;

QString noticeText() {
  const QStringList files = BackgroundWriter::describePending();
  QString text = QStringLiteral("Writing to the disk, please wait...");
  if (!files.isEmpty()) text += QStringLiteral("\n\n") + files.join(u'\n');
  return text;
}

// A small window of its own on top of the others. It takes no activation: the form that was
// active stays so, and no Activate or Deactivate runs.
QWidget* makeNotice() {
  auto* notice = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  notice->setObjectName(QStringLiteral("WriteWaitNotice"));
  notice->setWindowTitle(QStringLiteral("TARVO 2007"));
  notice->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* label = new QLabel(notice);
  label->setObjectName(QStringLiteral("Label1"));
  label->setMargin(12);
  auto* layout = new QVBoxLayout(notice);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  label->setText(noticeText());
  notice->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    notice->move(screen->availableGeometry().center() - notice->rect().center());
  notice->show();
  return notice;
}

}  // namespace

void waitShowingWrites(const std::function<bool()>& done) {
  if (done()) return;
  // The event loop turns for the music; the DJ's hand reaches nothing until the disk is done.
  const InputHold hold;
  QElapsedTimer clock;
  clock.start();
  const bool outer = gNotice.isNull();
  while (!done() && !appEnding()) {
    if (!gNotice && clock.elapsed() >= kNoticeAfterMs &&
        qobject_cast<QApplication*>(QCoreApplication::instance()))
      gNotice = makeNotice();
    if (gNotice) {
      auto* label = gNotice->findChild<QLabel*>();
      const QString text = noticeText();
      if (label && label->text() != text) {
        label->setText(text);
        gNotice->adjustSize();
      }
    }
    waitUntilFinishing(done, 50);
  }
  // The outermost wait takes the window away (a wait inside another leaves it to that one).
  if (outer && gNotice) {
    gNotice->hide();
    gNotice->deleteLater();
    gNotice = nullptr;
  }
}

void installWriteWaits() {
  installInputHolds();
  BackgroundWriter::setEventLoopWait(waitShowingWrites);
}

QWidget* writeWaitNotice() { return gNotice.data(); }

}  // namespace tarvo
