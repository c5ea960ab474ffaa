#include "platform/forms/WriteWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "platform/forms/DoEvents.h"
#include "platform/forms/InputHold.h"
#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

namespace {

// Waits shorter than this show nothing.
constexpr int kNoticeAfterMs = 300;
// How often a wait looks whether the disk is done while the music's work runs inside it.
constexpr int kDoneCheckMs = 10;

QPointer<QWidget> gNotice;
int gWaitsUnderWay = 0;  // waits whose disk is not done: the last one takes the notice away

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
  auto hold = std::make_unique<InputHold>();
  ++gWaitsUnderWay;
  // The wait is over for the DJ once the disk is done: the hold ends and the notice goes. The
  // music's own work that the wait lets run (a fade's tick, which runs the whole fade) may keep
  // this thread inside the wait for longer; the hand is not held to its end, and the waiting
  // procedure goes on once that work returns.
  const auto over = [&hold] {
    if (!hold) return;
    hold.reset();
    if (--gWaitsUnderWay == 0 && gNotice) {
      gNotice->hide();
      gNotice->deleteLater();
      gNotice = nullptr;
    }
  };
  QTimer watch;
  watch.setInterval(kDoneCheckMs);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (done()) over();
  });
  watch.start();
  QElapsedTimer clock;
  clock.start();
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
  over();
}

void installWriteWaits() {
  installInputHolds();
  BackgroundWriter::setEventLoopWait(waitShowingWrites);
}

QWidget* writeWaitNotice() { return gNotice.data(); }

}  // namespace tarvo
