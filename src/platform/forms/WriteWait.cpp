#include "platform/forms/WriteWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/forms/DoEvents.h"
#include "platform/forms/InputHold.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"

namespace tarvo {

namespace {

// Waits shorter than this show nothing.
constexpr int kNoticeAfterMs = 300;
// How often a wait looks whether the disk is done while the music's work runs inside it.
constexpr int kDoneCheckMs = 10;
// The window's margin around its text.
constexpr int kMargin = 12;

std::function<qint64()>& clockSet() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 nowMs() {
  if (clockSet()) return clockSet()();
  static QElapsedTimer monotonic;
  if (!monotonic.isValid()) monotonic.start();
  return monotonic.elapsed();
}

bool gInstalled = false;

// The window that says what is being written. A dialog of its own on top of the others, so that
// the hand reaches its button while a wait holds every other window; it takes no activation (the
// form that was active stays so, and no Activate or Deactivate runs), and neither the window
// system's close nor Escape takes it away while the wait goes on.
class Notice : public QDialog {
 public:
  Notice() : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WriteWaitNotice"));
    setWindowTitle(QStringLiteral("TARVO 2007"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setMargin(kMargin);
    label->setWordWrap(true);
    endNow = new QPushButton(QStringLiteral("End Now"), this);
    endNow->setObjectName(QStringLiteral("CmdEndNow"));
    endNow->setAutoDefault(false);
    endNow->hide();
    QObject::connect(endNow, &QPushButton::clicked, this, [this] { endNowPressed = true; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kMargin);
    layout->addWidget(label);
    layout->addWidget(endNow, 0, Qt::AlignHCenter);
  }
  void reject() override {}

  QLabel* label = nullptr;
  QPushButton* endNow = nullptr;
  bool endNowPressed = false;

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

QPointer<Notice> gNotice;
int gWaitsUnderWay = 0;  // waits whose disk is not done: the last one takes the notice away

// The widest a line of the window may be: the screen's width less the window's margins and frame.
int widestLine() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  return std::max(120, screenWidth - 4 * kMargin - 32);
}

// What the window says, and how wide its text is at most.
struct NoticeText {
  QString text;
  int width = 0;
};

// The files still to be written, each shortened in its middle to fit the screen; what has been
// written since the wait began; and, when the end offers it, that the disk does not answer and
// what End Now leaves unwritten.
NoticeText noticeText(const QFontMetrics& metrics, long written, bool offer, int silentSeconds) {
  const int widest = widestLine();
  NoticeText out;
  QStringList lines{QStringLiteral("Writing to the disk, please wait...")};
  const QStringList files = BackgroundWriter::describePending();
  if (!files.isEmpty()) lines << QString();
  for (const QString& file : files) lines << metrics.elidedText(file, Qt::ElideMiddle, widest);
  if (written > 0) lines << QString() << QStringLiteral("%1 written so far.").arg(written);
  if (offer) {
    lines << QString();
    if (silentSeconds > 0)
      lines << QStringLiteral("The disk has not answered for %1 seconds.").arg(silentSeconds);
    lines << QStringLiteral("End Now ends the program without writing what is listed above:")
          << QStringLiteral("it will not be saved.");
  }
  // A line wider than the screen allows (a sentence in a large font) wraps.
  for (const QString& line : lines)
    out.width = std::max(out.width, metrics.horizontalAdvance(line));
  out.width = std::min(out.width, widest);
  out.text = lines.join(u'\n');
  return out;
}

void showText(Notice& notice, long written, bool offer, int silentSeconds) {
  const NoticeText shown = noticeText(notice.label->fontMetrics(), written, offer, silentSeconds);
  if (notice.label->text() == shown.text && notice.endNow->isVisible() == offer) return;
  notice.label->setText(shown.text);
  notice.label->setFixedWidth(shown.width + 2 * kMargin);
  notice.endNow->setVisible(offer);
  notice.adjustSize();
}

Notice* makeNotice() {
  auto* notice = new Notice;
  showText(*notice, 0, false, 0);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    notice->move(screen->availableGeometry().center() - notice->rect().center());
  notice->show();
  return notice;
}

// What a wait of the end of the program adds: the offer to end without what is left, and a time
// that may run out.
struct EndOfProgram {
  std::function<bool()> outOfTime;
  LastWrites::End ended = LastWrites::End::Written;
  int silentSeconds = 0;
};

// Waits until `done` with the event loop turning and the notice up once the wait has lasted a
// moment. At the end of the program it also ends when the DJ presses End Now or the time runs out.
void waitWithNotice(const std::function<bool()>& done, EndOfProgram* end) {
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
  const qint64 began = nowMs();
  const long endedBefore = BackgroundWriter::jobsEnded();
  long answers = DiskAnswers() + endedBefore;
  qint64 lastAnswer = began;
  bool offered = false;
  const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  while (!done() && !appEnding()) {
    const qint64 now = nowMs();
    const long written = BackgroundWriter::jobsEnded() - endedBefore;
    if (const long answered = DiskAnswers() + written + endedBefore; answered != answers) {
      answers = answered;
      lastAnswer = now;
    }
    const int silentMs = int(std::min<qint64>(now - lastAnswer, 1'000'000'000));
    if (end) {
      end->silentSeconds = silentMs / 1000;
      if (end->outOfTime && end->outOfTime()) {
        end->ended = LastWrites::End::OutOfTime;
        break;
      }
      if (gNotice && gNotice->endNowPressed) {
        end->ended = LastWrites::End::EndedByHand;
        break;
      }
      offered = offered || silentMs >= kEndNowAfterMs;
    }
    if (!gNotice && windows && now - began >= kNoticeAfterMs) gNotice = makeNotice();
    if (gNotice)
      showText(*gNotice, written, offered, silentMs >= kEndNowAfterMs ? silentMs / 1000 : 0);
    waitUntilFinishing(done, 50);
  }
  over();
}

}  // namespace

void waitShowingWrites(const std::function<bool()>& done) { waitWithNotice(done, nullptr); }

void installWriteWaits() {
  installInputHolds();
  gInstalled = true;
  BackgroundWriter::setEventLoopWait(waitShowingWrites);
}

QWidget* writeWaitNotice() { return gNotice.data(); }

LastWrites waitForLastWrites(const std::function<bool()>& outOfTime) {
  const auto allWritten = [] { return BackgroundWriter::describePending().isEmpty(); };
  LastWrites result;
  const QCoreApplication* app = QCoreApplication::instance();
  if (gInstalled && app && QThread::currentThread() == app->thread()) {
    EndOfProgram end;
    end.outOfTime = outOfTime;
    waitWithNotice(allWritten, &end);
    result.end = end.ended;
    result.silentSeconds = end.silentSeconds;
  }
  // Without the event loop (also after its wait, which returns early when the program ends).
  while (result.end == LastWrites::End::Written && !allWritten()) {
    if (outOfTime && outOfTime()) result.end = LastWrites::End::OutOfTime;
    QThread::msleep(kDoneCheckMs);
  }
  if (result.end != LastWrites::End::Written)
    result.notWritten = BackgroundWriter::describePending();
  return result;
}

void setWriteWaitClock(std::function<qint64()> clock) { clockSet() = std::move(clock); }

}  // namespace tarvo
