// The console's display tick (lamps, status line, clock, queue readout, memory, mode banner, the
// end-of-track warning, the idle state and its menus) and the frame tick (position bars and the
// decks' remaining times), with the shapes and lines they draw.
#include "console/frmConsDisplay.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

// ---------------------------------------------------------------------------------------------
// ShapeControl and LineControl

ShapeControl::ShapeControl(QWidget* target, Kind kind)
    : QObject(target), target_(target), kind_(kind) {
  if (target_) target_->installEventFilter(this);
}

namespace {
void repaint(QWidget* w) {
  if (w) w->update();
}
}  // namespace

void ShapeControl::setFillColor(VbColorValue c) {
  if (fillColor_ == c) return;
  fillColor_ = c;
  repaint(target_);
}
void ShapeControl::setFillStyle(int style) {
  if (fillStyle_ == style) return;
  fillStyle_ = style;
  repaint(target_);
}
void ShapeControl::setBorderColor(VbColorValue c) {
  if (borderColor_ == c) return;
  borderColor_ = c;
  repaint(target_);
}
void ShapeControl::setBackColor(VbColorValue c) {
  if (backColor_ == c) return;
  backColor_ = c;
  repaint(target_);
}
void ShapeControl::setBackStyle(int style) {
  if (backStyle_ == style) return;
  backStyle_ = style;
  repaint(target_);
}

bool ShapeControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && event->type() == QEvent::Paint) {
    paint();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void ShapeControl::paint() {
  QPainter p(target_);
  p.setRenderHint(QPainter::Antialiasing, kind_ == Circle);
  QRectF r = QRectF(target_->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (kind_ == Circle) {  // the largest circle centred in the area
    const double d = std::min(r.width(), r.height());
    r = QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
  }
  auto draw = [&](const QBrush& brush, const QPen& pen) {
    p.setBrush(brush);
    p.setPen(pen);
    if (kind_ == Circle)
      p.drawEllipse(r);
    else
      p.drawRect(r);
  };
  if (backStyle_ != 0) draw(QBrush(toQColor(backColor_)), Qt::NoPen);
  if (fillStyle_ != vbFSTransparent) {
    static const Qt::BrushStyle kPattern[8] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    const Qt::BrushStyle style =
        fillStyle_ >= 0 && fillStyle_ < 8 ? kPattern[fillStyle_] : Qt::SolidPattern;
    draw(QBrush(toQColor(fillColor_), style), Qt::NoPen);
  }
  draw(Qt::NoBrush, QPen(toQColor(borderColor_), 1));
}

LineControl::LineControl(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  place();
}

void LineControl::setPoints(double x1, double y1, double x2, double y2) {
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  place();
  update();
}

void LineControl::setBorderColor(VbColorValue c) {
  color_ = c;
  update();
}

void LineControl::setBorderWidth(int pixels) {
  width_ = std::max(1, pixels);
  place();
  update();
}

void LineControl::place() {
  const int m = width_ + 1;
  const int l = twipsToPixels(std::min(x1_, x2_)) - m, t = twipsToPixels(std::min(y1_, y2_)) - m;
  const int r = twipsToPixels(std::max(x1_, x2_)) + m, b = twipsToPixels(std::max(y1_, y2_)) + m;
  setGeometry(l, t, r - l + 1, b - t + 1);
}

void LineControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(toQColor(color_), width_, Qt::SolidLine, Qt::RoundCap));
  const QPointF o = geometry().topLeft();
  p.drawLine(QPointF(x1_ / kTwipsPerPixel, y1_ / kTwipsPerPixel) - o,
             QPointF(x2_ / kTwipsPerPixel, y2_ / kTwipsPerPixel) - o);
}

// ---------------------------------------------------------------------------------------------
// Controls of the ticks

namespace {

constexpr VbColorValue kGreen = DisplayTick::kGreen;
constexpr VbColorValue kBlack = DisplayTick::kBlack;
const QString kAutomaticPlay = DisplayTick::kAutomaticPlay;

// Centre of the clock face inside the clock panel, in twips.
constexpr double kClockLeft = 157, kClockTop = 100, kClockSize = 1800;
constexpr double kClockX = kClockLeft + kClockSize / 2, kClockY = kClockTop + kClockSize / 2;

long roundEven(double v) { return SaturatingCast<long>(std::nearbyint(v)); }

// The locale's long time form without a time zone.
QString timeText(const QTime& t) {
  QString fmt = QLocale::system().timeFormat(QLocale::LongFormat);
  fmt.remove(QLatin1Char('t'));
  return QLocale::system().toString(t, fmt.trimmed());
}

}  // namespace

void frmCons::buildDisplayControls() {
  auto find = [this](const QString& n) { return findChild<QWidget*>(n); };
  // A shape on the widget of that name, or on a new area of `host` when the form has none.
  auto shapeOn = [&](const QString& n, QWidget* host, ShapeControl::Kind kind) {
    QWidget* w = find(n);
    if (!w) {
      w = new QWidget(host);
      w->setObjectName(n);
    }
    return new ShapeControl(w, kind);
  };
  QWidget* deck1 = Picture1[7];
  QWidget* deck2 = Picture1[11];
  QWidget* clock = Picture1[9];
  QWidget* settings = Picture1[10];
  Shape6[0] = shapeOn(QStringLiteral("Shape6(0)"), deck1, ShapeControl::Rectangle);
  Shape6[1] = shapeOn(QStringLiteral("Shape6(1)"), deck2, ShapeControl::Rectangle);
  Shape13 = shapeOn(QStringLiteral("Shape13"), deck1, ShapeControl::Rectangle);
  Shape36 = shapeOn(QStringLiteral("Shape36"), deck1, ShapeControl::Rectangle);
  Shape17 = shapeOn(QStringLiteral("Shape17"), deck2, ShapeControl::Rectangle);
  Shape11 = shapeOn(QStringLiteral("Shape11"), deck2, ShapeControl::Rectangle);
  for (ShapeControl* s : Shape6) {
    s->setFillColor(kGreen);
    s->setFillStyle(vbFSTransparent);
    s->setBorderColor(kBlack);
  }
  // The lamps and frames lie under the deck's other controls.
  for (ShapeControl* s : {Shape6[0], Shape6[1], Shape13, Shape36, Shape17, Shape11})
    s->widget()->lower();

  // The clock: face, hands, running time, date and time.
  ShpClockFace = shapeOn(QStringLiteral("ShpClockFace"), clock, ShapeControl::Circle);
  setTwipsGeometry(ShpClockFace->widget(), kClockLeft, kClockTop, kClockSize, kClockSize);
  ShpClockFace->setBackStyle(1);
  ShpClockFace->setBackColor(kBlack);
  ShpClockFace->setBorderColor(vbWhite);
  struct HandDesign {
    LineControl** line;
    const char* name;
    VbColorValue color;
    int width;
  };
  for (const HandDesign& h : {HandDesign{&LineHour, "LineHour", vbWhite, 3},
                              HandDesign{&Lineminute, "Lineminute", vbWhite, 2},
                              HandDesign{&LineSecond, "LineSecond", kGreen, 1}}) {
    *h.line = new LineControl(clock, QString::fromLatin1(h.name));
    (*h.line)->setBorderColor(h.color);
    (*h.line)->setBorderWidth(h.width);
    (*h.line)->setPoints(kClockX, kClockY, kClockX, kClockY);
  }
  Label18 = new Label(clock, QStringLiteral("Label18"));
  Label18->setAlignment(vbCenter);
  Label18->setCaption(QStringLiteral("00:00:00"));
  setTwipsGeometry(Label18, kClockLeft, kClockTop + kClockSize + 60, kClockSize, 255);
  Text10 = new TextBox(clock, QStringLiteral("Text10"));
  Text7 = new TextBox(clock, QStringLiteral("Text7"));
  setTwipsGeometry(Text10, 60, 2400, 990, 285);
  setTwipsGeometry(Text7, 1065, 2400, 990, 285);

  // Arrays read by the ticks, as far as their elements exist.
  Label2.assign(11, nullptr);
  for (int i = 0; i < 11; ++i) Label2[i] = findChild<Label*>(QStringLiteral("Label2(%1)").arg(i));
  Label32.assign(4, nullptr);
  for (int i = 0; i < 4; ++i) Label32[i] = findChild<Label*>(QStringLiteral("Label32(%1)").arg(i));
  if (!Label32[3]) {
    Label32[3] = new Label(settings, QStringLiteral("Label32(3)"));
    Label32[3]->setAlignment(vbCenter);
    Label32[3]->setCaption(kAutomaticPlay);
    setTwipsGeometry(Label32[3], 120, 60, 2000, 255);
  }
  CmdRoboPause = findChild<CommandButton*>(QStringLiteral("CmdRoboPause"));
  if (!CmdRoboPause) {
    CmdRoboPause = new CommandButton(settings, QStringLiteral("CmdRoboPause"));
    CmdRoboPause->setCaption(QStringLiteral(">||"));
    CmdRoboPause->setEnabled(false);  // enabled while automatic play runs
    setTwipsGeometry(CmdRoboPause, 2160, 360, 495, 375);
  }
  CmdRoboPause->setToolTipText(QStringLiteral("Pauses at end of track"));
  CmdRoboPause->onClick = [this] { CmdRoboPause_Click(); };
  OptTarvo = findChild<OptionButton*>(QStringLiteral("OptTarvo"));
  if (!OptTarvo) {
    OptTarvo = new OptionButton(settings, QStringLiteral("OptTarvo"));
    OptTarvo->setCaption(QStringLiteral("TARVO"));
    setTwipsGeometry(OptTarvo, 120, 840, 1300, 255);
  }
  OptJukebox = findChild<OptionButton*>(QStringLiteral("OptJukebox"));
  if (!OptJukebox) {
    OptJukebox = new OptionButton(settings, QStringLiteral("OptJukebox"));
    OptJukebox->setCaption(QStringLiteral("JUKEBOX"));
    setTwipsGeometry(OptJukebox, 120, 1110, 1300, 255);
  }
  Command32 = findChild<CommandButton*>(QStringLiteral("Command32"));
  if (!Command32) {
    Command32 = new CommandButton(Picture1[8], QStringLiteral("Command32"));
    Command32->setCaption(QStringLiteral("Show"));
    setTwipsGeometry(Command32, 120, 1500, 1200, 375);
  }

  // The menus whose availability follows the idle state.
  auto menu = [this](QAction*& a, const char* name, const char* caption) {
    a = findChild<QAction*>(QString::fromLatin1(name));
    if (a) return;
    a = new QAction(QString::fromLatin1(caption), this);
    a->setObjectName(QString::fromLatin1(name));
  };
  menu(mnuQuit, "mnuQuit", "&Quit");
  menu(mnuSetting, "mnuSetting", "&Configuration");
  menu(Pquiz, "Pquiz", "&Pop Quiz");
  menu(mnuDatamanager, "mnuDatamanager", "&Data");

  VisualDisplayTimer->setHandler([this] { VisualDisplayTimer_Timer(); });
  FrameUpdateTimer->setHandler([this] { FrameUpdateTimer_Timer(); });
}

int frmCons::FrameTickInterval(bool throttled) {
  if (!throttled) return 200;
  const int mhz = std::max(0, static_cast<int>(gCpuMHz));
  return mhz <= 1000 ? 1200 - mhz : 200;
}

void frmCons::reportTickError(int which, const QString& description, const QString& tag) {
  // A failure that repeats every tick is shown once until a tick of that timer runs cleanly.
  if (tickErrors_[size_t(which)].report(description)) MsgBox(description + tag);
}

namespace {
QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromUtf8(e.what());
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Display tick

void frmCons::VisualDisplayTimer_Timer() { conT1(); }

void frmCons::ToggleStatusLine() {
  QPointer<frmCons> self(this);
  DoEvents();
  if (!self) return;
  if (!StatusToggle) {
    Text4->setText(StatusAltText);
    StatusToggle = true;
  } else {
    Text4->setText(StatusText);
    StatusToggle = false;
  }
  Text4->repaint();
}

void frmCons::deckLamp(int deck) {
  const int k = deck - 2;
  const DisplayTick::Lamp lamp =
      Display.lamp(deck, Decks.status(deck), Decks.volume(deck), Decks.crossfader());
  Shape6[k]->setFillColor(lamp.fill);
  (k == 0 ? Label8 : Label9)->setForeColor(lamp.number);
  for (ShapeControl* f : {k == 0 ? Shape13 : Shape17, k == 0 ? Shape36 : Shape11})
    f->setBorderColor(lamp.frame);
  if (lamp.announces) StatusText = QStringLiteral("Currently Playing: ") + Decks.title(deck);
  Shape6[k]->setFillStyle(lamp.fillStyle);
}

void frmCons::conT1() {
  QPointer<frmCons> self(this);
  tickErrors_[0].begin();
  try {
    if (Duck.leftShort() && !Duck.moving()) services_.talkOver->resumeDuck(*this);
    if (!self) return;
    Command32->setToolTipText(gRipping ? QStringLiteral("Please Wait For Ripper To Finish!")
                                       : QStringLiteral(" "));
    deckLamp(2);
    DoEvents();
    if (!self) return;
    deckLamp(3);
    DoEvents();
    if (!self) return;
    const DisplayTick::StatusTexts texts = DisplayTick::statusTexts(
        gGroupPlayOn, Decks.status(2) == dsPlaying || Decks.status(3) == dsPlaying, GroupRow,
        GroupRowCount, Queue->listName(), AboutLine, App::Title());
    if (texts.setText) StatusText = texts.text;
    StatusAltText = texts.altText;
    DoEvents();
    if (!self) return;
  } catch (const std::exception& e) {
    if (self) reportTickError(0, describe(e), QStringLiteral(" conT1"));
    return;
  }
  Vis2();
  if (!self) return;
  try {
    services_.extensions->tickFilteredMarks(*this);
  } catch (const std::exception& e) {
    if (self) reportTickError(0, describe(e), QStringLiteral(" conT1"));
  }
  if (self) tickErrors_[0].end();
}

namespace {

// The device of the end-of-track warning. The warning is for the DJ's ears: with a PFL device
// (the one this run listens on, else one chosen in the configuration since the start) it sounds
// there, and never on the main output; without one it sounds on the main output ("").
QString warningDevice() {
  if (gPflEnabled && PflDeviceChosen(gPflDeviceName)) return gPflDeviceName;
  const QString stored = StoredPflDeviceName();
  return PflDeviceChosen(stored) ? stored : QString();
}

}  // namespace

void frmCons::endOfTrackWarning(int deck) {
  if (replayTail_[size_t(deck - 2)]) return;  // a group replay's last track, playing out
  if (!Display.warns(deck, Decks.status(deck))) return;
  if (gAudioWarnings && MediaPlayer4->PlayState() != MediaPlayer::mpPlaying) {
    // A deck is on air: a warning sound that is missing or cannot be played, or a PFL device
    // that is not there, is never a box. It is said once, on the status line and in the error
    // log, and the warnings stay off until the configuration saves them on again.
    QString failure;
    const QString device = warningDevice();
    if (!gFso.FileExists(gAudioWarningFile)) {
      failure = QStringLiteral("File not found: \"%1\"").arg(gAudioWarningFile);
    } else {
      try {
        if (MediaPlayer4->outputDevice() != device) MediaPlayer4->setOutputDevice(device);
      } catch (const std::exception&) {
        failure = QStringLiteral("PFL Device %1 Not Found").arg(device);
      }
      if (failure.isEmpty()) {
        try {
          MediaPlayer4->setFileName(gAudioWarningFile);
          MediaPlayer4->Play();
        } catch (const std::exception& e) {
          failure =
              QStringLiteral("\"%1\" cannot be played: %2").arg(gAudioWarningFile, describe(e));
        }
      }
    }
    if (!failure.isEmpty()) {
      gAudioWarnings = false;
      const QString text = QStringLiteral("Warning Sound Off - ") + failure;
      Text4->setText(text);
      LogError(text + QStringLiteral(" Vis2"));
    }
  }
  showClockFace();
}

void frmCons::showClockFace() {
  ShpClockFace->setBackColor(Display.clockFaceRed() ? DisplayTick::kRed : kBlack);
}

void frmCons::modeBanner() {
  QPointer<frmCons> self(this);
  if (Display.bannerReadsTarvo(gGroupPlayOn, PreviewMode, OptJukebox->Value())) {
    DoEvents();
    if (!self) return;
  }
  Display.automaticBanner(gGroupPlayOn, PreviewMode, OptJukebox->Value(), OptTarvo->Value(),
                          RandomOrder, PauseAtEnd);
  showBanner();
  CmdRoboPause->setCaption(Display.pauseCaption());
  showClockFace();
}

void frmCons::showBanner() {
  Label32[3]->setForeColor(Display.bannerColor());
  Label32[3]->setCaption(Display.bannerCaption());
}

void frmCons::Vis2() {
  QPointer<frmCons> self(this);
  tickErrors_[1].begin();
  try {
    // Memory: an unreadable status shows no warning.
    const MemoryStatus mem = services_.clocks->memory();
    Picture7->setVisible(DisplayTick::lowMemory(mem));

    Label2[10]->setCaption(QString::number(Queue->count()));
    Label2[9]->setCaption(DisplayTick::hms(gQueueSeconds, false));

    const QDateTime now = services_.clocks->now();
    if (!gAutoPlayTimerOn) {
      Display.automaticPlayDisarmed();
      setCaption(DisplayTick::windowCaption(mem));
    } else {
      setCaption(QStringLiteral("AutoPlay Timer On :"));
      // Not while a fade runs or a dub is held (START is locked then, by the mix actions' gate):
      // this tick runs inside the fade's loop, and a group replay started here would run there,
      // where the fade timer cannot tick for its fades. A later tick starts it.
      if (Display.automaticPlayDue(now, gAutoPlayHour, gAutoPlayMinute) && Mix->mayMix()) {
        gAutoPlayTimerOn = false;
        services_.automaticPlay->startAutomaticPlay(*this);
        if (!self) return;
      }
    }

    if (CautionTimeouts > 5) CautionTitle = QStringLiteral("I'm Worried For You !");
    Label21[0]->setCaption(CautionTitle);

    if (Display.statusLineDue(gAutoPlayOn)) ToggleStatusLine();
    if (!self) return;

    Display.beginWarnings();
    DoEvents();
    if (!self) return;

    // The session clock: monotonic seconds since the console was made, never going back.
    Display.advanceSessionClock(services_.clocks->monotonicMs() - clockStartMs_);
    DoEvents();
    if (!self) return;
    Label18->setCaption(
        DisplayTick::hms(static_cast<long long>(std::floor(Display.sessionSeconds())), true));

    const QTime t = now.time();
    Display.setClock(t);
    const double x1 = LineHour->X1(), y1 = LineHour->Y1();
    auto hand = [&](LineControl* line, double length, double degrees) {
      const double a = degrees * 3.14159265 / 180;
      line->setPoints(x1, y1, x1 + length * std::cos(a), y1 + length * std::sin(a));
    };
    hand(LineHour, 400, 30 * Display.hourAngle() - 90);
    hand(Lineminute, 600, 6 * Display.minute() - 90);
    hand(LineSecond, 800, 6 * Display.second() - 90);

    Text10->setText(QLocale::system().toString(now.date(), QLocale::ShortFormat));
    Text7->setText(timeText(t));
    DoEvents();
    if (!self) return;

    const bool playing = MediaPlayer1->PlayState() == MediaPlayer::mpPlaying ||
                         MediaPlayer2->PlayState() == MediaPlayer::mpPlaying ||
                         MediaPlayer3->PlayState() == MediaPlayer::mpPlaying;
    gConsoleIdle = DisplayTick::idle(playing, Picture4->Visible(), gRipperCaller);
    // The menus greyed while the console is busy say why when the pointer rests on them.
    const QString busy = DisplayTick::busyReason(playing, Picture4->Visible(), gRipperCaller);
    for (QAction* menu : {Pquiz, mnuQuit, mnuSetting, mnuDatamanager}) menu->setToolTip(busy);

    if (!gAutoPlayOn && !gGroupPlayOn) {
      Display.manualBanner();
      Label32[3]->setForeColor(Display.bannerColor());
      DoEvents();
      if (!self) return;
      endOfTrackWarning(2);
      endOfTrackWarning(3);
      Display.endWarnings();
      showClockFace();
      Label32[3]->setCaption(Display.bannerCaption());
    } else {
      modeBanner();
      if (!self) return;
    }

    // The configuration menu stays locked while library access is restricted.
    setLockableEnabled(Pquiz, gConsoleIdle);
    setLockableEnabled(mnuQuit, gConsoleIdle);
    setLockableEnabled(mnuSetting, gConsoleIdle && gDmanAccess);
    setLockableEnabled(mnuDatamanager, gConsoleIdle);
  } catch (const std::exception& e) {
    if (self) reportTickError(1, describe(e), QStringLiteral(" Vis2"));
    return;
  }
  tickErrors_[1].end();
  if (gAutoPlayOn && !Fade->running()) AutoPlayTick();
}

void frmCons::AutoPlayTick() { services_.automaticPlay->automaticPlayTick(*this); }

void frmCons::CmdRoboPause_Click() {
  // A track the engine has already put on air is on air: the pause is for its end.
  if (gAutoPlayOn) takeOverStartedFollowOn();
  PauseAtEnd = !PauseAtEnd;
  if (gAutoPlayOn) armFollowOn();  // a pause at the end disarms the start after it
}

// ---------------------------------------------------------------------------------------------
// Frame tick

void frmCons::frameDeck(int deck) {
  const double position = Decks.refreshPosition(deck);
  cProgressBar* bar = deckBar(deck);
  bar->setValue(static_cast<int>(roundEven(position)));
  bar->setText(QString::number(roundEven(position)) + QStringLiteral(" of ") +
               QString::number(roundEven(Decks.duration(deck))) + QStringLiteral(" (Secs)"));
}

void frmCons::showRemaining(int deck) {
  // The time left is the time the DJ will hear the track play: to the end of what its player
  // plays (the file's own length, corrected when it is measured after the load, which a length
  // the library holds may miss), at the speed the deck plays it. The end-of-track warning counts
  // it down.
  const MediaPlayer* player = deckPlayer(deck);
  const double length = player->Duration() > 0 ? player->Duration() : Decks.duration(deck);
  const double speed = Decks.rate(deck) / 10.0;
  Display.setRemaining(deck, length / speed, Decks.position(deck) / speed);
  (deck == 2 ? Text8 : Text9)->setText(DisplayTick::minutesSeconds(Display.remaining(deck)));
}

void frmCons::FrameUpdateTimer_Timer() {
  QPointer<frmCons> self(this);
  tickErrors_[2].begin();
  try {
    BitePosition = MediaPlayer1->CurrentPosition();
    BitePositionBar->setValue(static_cast<int>(roundEven(BitePosition)));
    if (MediaPlayer1->PlayState() == MediaPlayer::mpPlaying)
      BitePositionBar->setText(QString::number(BitePosition, 'f', 2) + QStringLiteral(" (Secs)"));
    frameDeck(2);
    frameDeck(3);
    DoEvents();
    if (!self) return;
    for (int deck : {2, 3}) showRemaining(deck);
    if (Picture4->Visible()) services_.pfl->updatePfl(*this);
  } catch (const std::exception& e) {
    if (self) reportTickError(2, describe(e), QStringLiteral(" conT2"));
    return;
  }
  tickErrors_[2].end();
}

}  // namespace tarvo
