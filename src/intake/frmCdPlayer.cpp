/*
 * Plays audio CDs from a small window by sending MCI text commands to a device opened under the
 * alias "cd". InitCdPlayer opens the device and starts Timer1, which has UpdateCdStatus poll it
 * each second; the track, time and playing state found there decide what the buttons send next.
 * Timer2 watches the drive, closing the device when no audio disc is reported and opening it again
 * when one is. Positions are parsed and track numbers sent in the tmsf time format, so code that
 * changes the format must put it back first. Unloading stops both timers before it closes the
 * device.
 */
#include "intake/frmCdPlayer.h"

#include <QFont>
#include <QScopeGuard>
#include <exception>
#include <optional>

#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "intake/Api.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kPosKey = QStringLiteral("CdPlayerPos");

// A whole number read from part of a device answer; nullopt when it is none.
std::optional<int> number(const QString& text) {
  // Empty text fails the conversion too, so a failed Query ends as nullopt and callers keep their
  // former value.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

frmCdPlayer::frmCdPlayer() {
  setObjectName(QStringLiteral("frmCdPlayer"));
  Move(0, 0, 6000, 2280);

  auto button = [this](const char* name, const QString& caption, double left, double top) {
    auto* b = new CommandButton(this, QLatin1String(name));
    b->setCaption(caption);
    b->Move(left, top, 600, 420);
    b->setEnabled(false);
    return b;
  };
  // The stop and eject symbols of the symbol fonts, drawn from Unicode.
  btrack = button("btrack", QStringLiteral("|<<"), 120, 1320);
  rew = button("rew", QStringLiteral("<<"), 780, 1320);
  play = button("play", QStringLiteral(">"), 1440, 1320);
  pause = button("pause", QStringLiteral("||"), 2100, 1320);
  stopbtn = button("stopbtn", QString(QChar(0x25A0)), 2760, 1320);
  ff = button("ff", QStringLiteral(">>"), 3420, 1320);
  ftrack = button("ftrack", QStringLiteral(">>|"), 4080, 1320);
  eject = button("eject", QString(QChar(0x23CF)), 4740, 1320);
  // The other buttons wait until UpdateCdStatus finds a disc; eject must work without one, so that
  // a disc can be put in.
  eject->setEnabled(true);

  play->onClick = [this] { play_Click(); };
  pause->onClick = [this] { pause_Click(); };
  stopbtn->onClick = [this] { stopbtn_Click(); };
  ff->onClick = [this] { ff_Click(); };
  rew->onClick = [this] { rew_Click(); };
  ftrack->onClick = [this] { ftrack_Click(); };
  btrack->onClick = [this] { btrack_Click(); };
  eject->onClick = [this] { eject_Click(); };

  timeWindow = new TextBox(this, QStringLiteral("timeWindow"));
  timeWindow->Move(120, 120, 2400, 600);
  timeWindow->setLocked(true);
  QFont arial(QStringLiteral("Arial"), 18);
  timeWindow->setFont(arial);
  tracktime = new Label(this, QStringLiteral("tracktime"));
  tracktime->Move(2640, 120, 3240, 300);
  totalplay = new Label(this, QStringLiteral("totalplay"));
  totalplay->Move(2640, 480, 3240, 300);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  // InitCdPlayer turns the polling on once the device is open.
  Timer1->setEnabled(false);
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer2 = new VbTimer(this, QStringLiteral("Timer2"));
  Timer2->setInterval(2000);
  Timer2->setHandler([this] { Timer2_Timer(); });
}

void frmCdPlayer::Form_Load() {
  // Shown and painted before the set-up, whose open command waits for the device; otherwise the
  // window could stay blank meanwhile.
  Show();
  repaint();
  InitCdPlayer();
}

void frmCdPlayer::Form_Resize() {
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  const QStringList pos =
      GetSetting(QStringLiteral("Startup"), kPosKey, QStringLiteral("0,0")).split(u',');
  // The saved text is "left,top", as Form_Unload writes it; a missing or unreadable part counts as
  // 0.
  const double left = pos.value(0).trimmed().toDouble();
  const double top = pos.value(1).trimmed().toDouble();
  if (Left() != int(left) || Top() != int(top)) Move(left, top);
}

void frmCdPlayer::Form_Unload(int& cancel) {
  // Both timers stop first, so that no status poll or reopening falls between the closing commands
  // below.
  Timer1->setEnabled(false);
  Timer2->setEnabled(false);
  SendMciCommand(QStringLiteral("stop cd wait"));
  lastCommand_ = QStringLiteral("seek cd to ") + QString::number(currentTrack_);
  SendMciCommand(lastCommand_);
  playing_ = false;
  // Set by play_Click and cleared here; pausing or stopping leaves it set.
  gCdPlayerInUse = false;
  SendMciCommand(QStringLiteral("close all"));
  // An image disc the eject took out goes back in: an image has no tray to push, and the
  // console would refuse the next start of the player (only the ripper's start closed it).
  CloseOpenedImageTray();
  try {
    SaveSetting(QStringLiteral("Startup"), kPosKey,
                QString::number(Left()) + u',' + QString::number(Top()));
  } catch (const std::exception&) {
    // The position is only a convenience.
  }
  if (gReturnToConsoleHook) gReturnToConsoleHook();
  ToolFormClosed(*this);
}

bool frmCdPlayer::SendMciCommand(const QString& command) { return SendCdCommand(command) == 0; }

QString frmCdPlayer::Query(const QString& command) {
  QString answer;
  // A failed command and an empty answer look the same to the caller.
  return SendCdCommand(command, &answer) == 0 ? answer : QString();
}

void frmCdPlayer::AskSeekStep() {
  const QString answer = InputBox(QStringLiteral("Enter the new speed in seconds"),
                                  QStringLiteral("Fast Forward Speed"), QString::number(seekStep_));
  // An answer that is not a number keeps the step. A new step lasts until InitCdPlayer sets it
  // back to gFFwFRev.
  if (IsNumeric(answer)) {
    try {
      seekStep_ = CLng(answer);
    } catch (const VbError&) {
      // A number out of range keeps the step.
    }
  }
}

// ---- Set-up and status --------------------------------------------------------------------------

void frmCdPlayer::InitCdPlayer() {
  // The set-up lets pending events run while it opens the device. A drive check that falls due
  // meanwhile (the load's set-up on a busy machine) must not run a second set-up inside it: that
  // one would open the device first, and this one, finding it open, would close the window.
  settingUp_ = true;
  // Clears the flag on the early return and on an exception as well; left set, it would make
  // Timer2_Timer skip its checks from then on.
  const auto done = qScopeGuard([this] { settingUp_ = false; });
  try {
    // Frees the alias "cd" from an earlier opening, since MCI refuses to open an alias already in
    // use.
    SendMciCommand(QStringLiteral("close all"));
    setCaption(App::Title() + QStringLiteral(" CD Player"));
    DoEvents();
    Timer1->setEnabled(false);
    seekStep_ = gFFwFRev;
    // Makes the next status update read the track count and lengths afresh.
    discReady_ = false;
    if (!SendMciCommand(QStringLiteral("open cdaudio alias cd wait shareable"))) {
      // Closed once the load that runs this has finished.
      singleShotHandler(0, this, "Load", [this] { unload(*this); });
      return;
    }
    DoEvents();
    // In this format a position reads track:minute:second:frame, which UpdateCdStatus cuts at
    // fixed places, and a lone number in a seek or play command means a track.
    SendMciCommand(QStringLiteral("set cd time format tmsf wait"));
    Timer1->setEnabled(true);
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void frmCdPlayer::EnableButtons(bool enabled) {
  for (CommandButton* b : {play, pause, stopbtn, ff, rew, ftrack, btrack}) b->setEnabled(enabled);
}

void frmCdPlayer::UpdateCdStatus() {
  try {
    const bool disc = Query(QStringLiteral("status cd media present")) == u"true";
    if (!disc) {
      // The display is cleared once, when the disc goes, not at each poll of an empty drive.
      if (discReady_) {
        EnableButtons(false);
        discReady_ = false;
        playing_ = false;
        totalplay->setCaption(QString());
        tracktime->setCaption(QString());
        timeWindow->setText(QString());
      }
    } else {
      // The disc's contents are read only when it is first seen; later polls fetch just the
      // position and mode. The early returns below leave discReady_ false, so the next poll tries
      // again.
      if (!discReady_) {
        if (const auto n = number(Query(QStringLiteral("status cd number of tracks wait")).left(2)))
          trackCount_ = *n;
        // A disc of one track is taken up only when that track is audio (a data disc is not).
        if (trackCount_ < 1) return;
        if (trackCount_ == 1 && Query(QStringLiteral("status cd type track 1")) != u"audio") return;
        totalplay->setCaption(QStringLiteral("Tracks: ") + QString::number(trackCount_) +
                              QStringLiteral("  Total time: ") +
                              Query(QStringLiteral("status cd length wait")));
        // One entry more than there are tracks, so that the index is the track number; entry 0
        // stays empty.
        trackLengths_ = QStringList(trackCount_ + 1);
        for (int n = 1; n <= trackCount_; ++n) {
          lastCommand_ = QStringLiteral("status cd length track ") + QString::number(n);
          trackLengths_[n] = Query(lastCommand_);
        }
        EnableButtons(true);
        discReady_ = true;
        SendMciCommand(QStringLiteral("seek cd to 1"));
      }
      const QString pos = Query(QStringLiteral("status cd position"));
      // "03:01:25:10" gives track 3, minute 1 and second 25; the frames are not used. A part that
      // cannot be read keeps its last value.
      if (const auto t = number(pos.mid(0, 2))) currentTrack_ = *t;
      if (const auto m = number(pos.mid(3, 2))) currentMinute_ = *m;
      if (const auto s = number(pos.mid(6, 2))) currentSecond_ = *s;
      timeWindow->setText(u'[' + two(currentTrack_) + QStringLiteral("] ") + two(currentMinute_) +
                          u':' + two(currentSecond_));
      // A track number outside the list gives an empty length instead of an index error.
      tracktime->setCaption(QStringLiteral("Track time: ") + trackLengths_.value(currentTrack_));
      // Asked of the device, so that playing_ also turns false when the disc runs to its end by
      // itself.
      playing_ = Query(QStringLiteral("status cd mode")).left(7) == u"playing";
    }
    ZOrder(0);
  } catch (...) {
    // A status update that fails changes nothing more.
  }
}

// ---- Buttons ------------------------------------------------------------------------------------

void frmCdPlayer::play_Click() {
  SendMciCommand(QStringLiteral("play cd"));
  // Set at once, so that a seek or track change before the next poll already sends "play" and not
  // "seek".
  playing_ = true;
  gCdPlayerInUse = true;
}

void frmCdPlayer::pause_Click() {
  SendMciCommand(QStringLiteral("pause cd"));
  playing_ = false;
  UpdateCdStatus();
}

void frmCdPlayer::stopbtn_Click() {
  SendMciCommand(QStringLiteral("stop cd wait"));
  // In tmsf a track number alone means the start of that track, so stopping goes back to the
  // beginning of the current one.
  lastCommand_ = QStringLiteral("seek cd to ") + QString::number(currentTrack_);
  SendMciCommand(lastCommand_);
  playing_ = false;
  UpdateCdStatus();
}

void frmCdPlayer::eject_Click() {
  if (!gCdDoorOpen)
    OpenCdDoor();
  else
    CloseCdDoor();
  UpdateCdStatus();
}

void frmCdPlayer::Seek(int direction) {
  // Milliseconds make the position one number that can be added to. From 65000 with a step of 5
  // and direction -1, the target is 65000 - 5000 = 60000.
  SendMciCommand(QStringLiteral("set cd time format milliseconds"));
  QString answer;
  SendCdCommand(QStringLiteral("status cd position wait"), &answer);
  if (const auto ms = number(answer)) {
    // Widened before multiplying, so that a large step does not overflow an int.
    const long long target = (long long)*ms + (long long)direction * seekStep_ * 1000LL;
    lastCommand_ = (playing_ ? QStringLiteral("play cd from ") : QStringLiteral("seek cd to ")) +
                   QString::number(target);
    SendMciCommand(lastCommand_);
  }
  // Put back even when no position was read, and before UpdateCdStatus, which would otherwise cut
  // a millisecond count as if it were track and time.
  SendMciCommand(QStringLiteral("set cd time format tmsf"));
  UpdateCdStatus();
}

void frmCdPlayer::ff_Click() { Seek(1); }

void frmCdPlayer::rew_Click() { Seek(-1); }

void frmCdPlayer::GoToTrack(int target) {
  // "play" carries on from the new track, while "seek" only moves there. The target is a track
  // number only while tmsf is in force.
  lastCommand_ = (playing_ ? QStringLiteral("play cd from ") : QStringLiteral("seek cd to ")) +
                 QString::number(target);
  SendMciCommand(lastCommand_);
}

void frmCdPlayer::ftrack_Click() {
  if (currentTrack_ < trackCount_) {
    GoToTrack(currentTrack_ + 1);
  } else {
    // The last track wraps round to the first, here with a seek even while playing.
    lastCommand_ = QStringLiteral("seek cd to 1");
    SendMciCommand(lastCommand_);
  }
  UpdateCdStatus();
}

void frmCdPlayer::btrack_Click() {
  int target = currentTrack_;
  // At 3, 01:20 the button restarts track 3; at 3, 00:00 it goes to track 2; at 1, 00:00 it wraps
  // to the last track. The time is that of the latest status update.
  if (currentMinute_ == 0 && currentSecond_ == 0)
    target = currentTrack_ > 1 ? currentTrack_ - 1 : trackCount_;
  GoToTrack(target);
  UpdateCdStatus();
}

// ---- Timers -------------------------------------------------------------------------------------

void frmCdPlayer::Timer1_Timer() { UpdateCdStatus(); }

void frmCdPlayer::Timer2_Timer() {
  if (settingUp_) return;  // the set-up under way opens the device; the next check looks again
  // Polling stops before the device is closed, and deviceOpen_ turns false so that the next audio
  // disc runs the whole set-up again.
  if (GetCdDriveStatus() != u"Audio") {
    Timer1->setEnabled(false);
    SendMciCommand(QStringLiteral("close all"));
    deviceOpen_ = false;
  } else if (deviceOpen_) {
    Timer1->setEnabled(true);
  } else {
    InitCdPlayer();
    deviceOpen_ = true;
  }
  // The set-up lets events run, so the window may have been unloaded by now.
  if (isFormLoaded()) ZOrder(0);
}

}  // namespace tarvo
