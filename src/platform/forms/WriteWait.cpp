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

EndOfProgramWaits& endWaits() {
  static EndOfProgramWaits waits;
  return waits;
}

// The window that says what is being written. A dialog of its own on top of the others, so that
// the hand reaches its button while a wait holds every other window; it takes no activation (the
// form that was active stays so, and no Activate or Deactivate runs), and neither the window
// system's close nor Escape takes it away while the wait goes on. Once it offers End Now, the
// window system's close (Alt+F4, its title bar's close) is End Now: the window's only way out.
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
  void closeEvent(QCloseEvent* event) override {
    if (endNow->isVisible()) endNowPressed = true;
    event->ignore();
  }
};

QPointer<Notice> gNotice;

// The waits of the end one after the other (one for each file the exit backup needs, say) are one
// wait for the DJ: a wait of the end that begins within this time of the last one's end goes on
// from where they began (the time waited, what has been written since, the disk's last answer);
// so does a wait inside another. The notice still shows only once a wait itself has lasted.
constexpr qint64 kOneWaitMs = 1000;
struct Spell {
  qint64 began = 0;
  qint64 ended = -1;       // when its last wait ended; -1 while one is under way
  qint64 endBegan = -1;    // when it became a wait of the end of the program
  long endedBefore = 0;    // the writers' jobs ended before it began
  long answers = 0;        // the disk's answers and the jobs ended, as last seen
  qint64 lastAnswer = 0;   // when the disk last answered
};
Spell gSpell;
bool gSpellBegun = false;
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

// What a wait of the end says with its offer of End Now: how long the DJ has waited (or how long
// the disk has not answered), and what End Now leaves unsaved.
struct Offer {
  bool shown = false;
  int waitedSeconds = 0;
  int silentSeconds = 0;  // 0 unless the disk has not answered for as long as the offer waits
  QStringList alsoLost;   // edits kept in memory, not saved
};

// The files still to be written, each shortened in its middle to fit the screen; what has been
// written since the wait began; and, when the end offers it, how long the wait has lasted and
// what End Now leaves unwritten.
NoticeText noticeText(const QFontMetrics& metrics, long written, const Offer& offer) {
  const int widest = widestLine();
  NoticeText out;
  QStringList lines{QStringLiteral("Writing to the disk, please wait...")};
  const QStringList files = BackgroundWriter::describePending();
  if (!files.isEmpty()) lines << QString();
  for (const QString& file : files) lines << metrics.elidedText(file, Qt::ElideMiddle, widest);
  if (written > 0) lines << QString() << QStringLiteral("%1 written so far.").arg(written);
  if (offer.shown) {
    lines << QString();
    if (offer.silentSeconds > 0)
      lines << QStringLiteral("The disk has not answered for %1 seconds.").arg(offer.silentSeconds);
    else
      lines << QStringLiteral("The program has waited %1 seconds for the disk.")
                   .arg(offer.waitedSeconds);
    lines << QStringLiteral("End Now ends the program without writing what is listed above:")
          << QStringLiteral("it will not be saved.");
    if (!offer.alsoLost.isEmpty()) {
      lines << QString() << QStringLiteral("Edits kept from a failed save, not saved either:");
      for (const QString& name : offer.alsoLost)
        lines << metrics.elidedText(name, Qt::ElideMiddle, widest);
    }
  }
  // A line wider than the screen allows (a sentence in a large font) wraps.
  for (const QString& line : lines)
    out.width = std::max(out.width, metrics.horizontalAdvance(line));
  out.width = std::min(out.width, widest);
  out.text = lines.join(u'\n');
  return out;
}

void showText(Notice& notice, long written, const Offer& offer) {
  const NoticeText shown = noticeText(notice.label->fontMetrics(), written, offer);
  if (notice.label->text() == shown.text && notice.endNow->isVisible() == offer.shown) return;
  notice.label->setText(shown.text);
  notice.label->setFixedWidth(shown.width + 2 * kMargin);
  notice.endNow->setVisible(offer.shown);
  notice.adjustSize();
}

Notice* makeNotice() {
  auto* notice = new Notice;
  showText(*notice, 0, Offer{});
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    notice->move(screen->availableGeometry().center() - notice->rect().center());
  notice->show();
  return notice;
}

// What the end of the program's own last wait adds: the offer to end without what is left, and a
// time that may run out.
struct EndOfProgram {
  std::function<bool()> outOfTime;
  LastWrites::End ended = LastWrites::End::Written;
  int waitedSeconds = 0;
  int silentSeconds = 0;
};

// Waits until `done` with the event loop turning and the notice up once the wait has lasted a
// moment. A wait of the end of the program (`end`, the end's own last wait, or any wait once the
// end has begun) offers End Now once it has lasted kEndNowAfterMs: the end's own wait then ends,
// as it does when its time runs out; another one ends the program without what is left.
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
    if (--gWaitsUnderWay > 0) return;
    gSpell.ended = nowMs();
    if (gNotice) {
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
  {
    const qint64 now = began;
    const bool ofTheEnd = end || endOfProgramHeld();
    const bool goesOn =
        gSpellBegun &&
        (gWaitsUnderWay > 1 || (ofTheEnd && gSpell.endBegan >= 0 && gSpell.ended >= 0 &&
                                now >= gSpell.ended && now - gSpell.ended <= kOneWaitMs));
    if (!goesOn) {
      gSpell = Spell{};
      gSpell.began = gSpell.lastAnswer = now;
      gSpell.endedBefore = BackgroundWriter::jobsEnded();
      gSpell.answers = DiskAnswers() + gSpell.endedBefore;
      gSpellBegun = true;
    }
    gSpell.ended = -1;
  }
  const long endedBefore = gSpell.endedBefore;
  const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  while (!done() && !appEnding()) {
    const qint64 now = nowMs();
    const long written = BackgroundWriter::jobsEnded() - endedBefore;
    if (const long answered = DiskAnswers() + written + endedBefore; answered != gSpell.answers) {
      gSpell.answers = answered;
      gSpell.lastAnswer = now;
    }
    const int silentMs = int(std::min<qint64>(now - gSpell.lastAnswer, 1'000'000'000));
    // The end may begin during a wait (a signal's end runs inside it); it offers End Now from then.
    const bool ofTheEnd = end || (endOfProgramHeld() && endWaits().endNow);
    if (ofTheEnd && gSpell.endBegan < 0) gSpell.endBegan = now;
    const int waitedMs =
        ofTheEnd ? int(std::min<qint64>(now - gSpell.endBegan, 1'000'000'000)) : 0;
    Offer offer;
    offer.shown = ofTheEnd && waitedMs >= kEndNowAfterMs;
    offer.waitedSeconds = waitedMs / 1000;
    offer.silentSeconds = silentMs >= kEndNowAfterMs ? silentMs / 1000 : 0;
    if (offer.shown && endWaits().alsoLost) offer.alsoLost = endWaits().alsoLost();
    if (end) {
      end->waitedSeconds = waitedMs / 1000;
      end->silentSeconds = silentMs / 1000;
      if (end->outOfTime && end->outOfTime()) {
        end->ended = LastWrites::End::OutOfTime;
        break;
      }
    }
    if (gNotice && gNotice->endNowPressed) {
      gNotice->endNowPressed = false;
      if (end) {
        end->ended = LastWrites::End::EndedByHand;
        break;
      }
      if (ofTheEnd) {
        LastWrites last;
        last.end = LastWrites::End::EndedByHand;
        last.notWritten = BackgroundWriter::describePending();
        last.waitedSeconds = waitedMs / 1000;
        last.silentSeconds = silentMs / 1000;
        endWaits().endNow(last);
      }
    }
    if (!gNotice && windows && now - began >= kNoticeAfterMs) gNotice = makeNotice();
    if (gNotice) showText(*gNotice, written, offer);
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

bool writeWaitUnderWay() { return gWaitsUnderWay > 0; }

LastWrites waitForLastWrites(const std::function<bool()>& outOfTime) {
  const auto allWritten = [] { return BackgroundWriter::describePending().isEmpty(); };
  LastWrites result;
  const QCoreApplication* app = QCoreApplication::instance();
  if (gInstalled && app && QThread::currentThread() == app->thread() && !appEnding()) {
    EndOfProgram end;
    end.outOfTime = outOfTime;
    waitWithNotice(allWritten, &end);
    result.end = end.ended;
    result.waitedSeconds = end.waitedSeconds;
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

void setEndOfProgramWaits(EndOfProgramWaits waits) { endWaits() = std::move(waits); }

void setWriteWaitClock(std::function<qint64()> clock) { clockSet() = std::move(clock); }

}  // namespace tarvo
