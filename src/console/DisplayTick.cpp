/*
 * Works out what the console's lamps, status line, clock face, warning and banner show, and keeps
 * what must last from one tick to the next. lamp() has to run for both decks before warns(), which
 * reads the colours and on-air flags it stored, along with the seconds setRemaining() left. A
 * round of warnings is bracketed by beginWarnings() and endWarnings(). The status line and banner
 * step through phases held in members, so an extra call changes what shows next; the static
 * methods keep nothing.
 */
#include "console/DisplayTick.h"

#include <algorithm>
#include <cmath>

#include "platform/settings/App.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

QString twoDigits(long long v) {
  return QStringLiteral("%1").arg(std::max(0LL, v), 2, 10, QLatin1Char('0'));
}

// A number as the program writes it into text: its fractional part only when it has one.
QString plainNumber(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// ---- Lamps ----

DisplayTick::Lamp DisplayTick::lamp(int deck, DeckStatus status, int volume, int crossfader) {
  const size_t k = index(deck);
  long& phase = lampPhase_[k];
  Lamp out;
  if (status == dsPlaying) {
    // The stored phase is itself the fill style. From 1, where a deck that is not playing leaves
    // it, it goes to 3, then 5, 2, 4 and back to 3, one step a call.
    switch (phase) {  // vertical, downward diagonal, horizontal, upward diagonal in turn
      case 1:
        phase = 3;
        break;
      case 2:
        phase = 4;
        break;
      case 3:
        phase = 5;
        break;
      case 4:
        phase = 3;
        break;
      case 5:
        phase = 2;
        break;
      default:
        break;
    }
    // Volume is attenuation, so smaller is louder: 999 is on air, 1000 is not.
    onAir_[k] = volume < 1000;
    if (volume < 1000) {  // louder than -20 dB: on air
      lampColor_[k] = out.number = out.frame = kRed;
      // Deck 2 needs the crossfader below 0 and deck 3 above 0, so in the exact centre neither
      // announces.
      out.announces = k == 0 ? crossfader < 0 : crossfader > 0;
    } else {
      lampColor_[k] = out.number = kGreen;
      out.frame = kBlack;
    }
  } else {
    onAir_[k] = false;
    phase = 1;
    out.number = kCyan;
    out.frame = kBlack;
  }
  out.fill = lampColor_[k];
  out.fillStyle = static_cast<int>(phase);
  return out;
}

// ---- Status line ----

DisplayTick::StatusTexts DisplayTick::statusTexts(bool groupPlay, bool playing, long groupRow,
                                                  long groupRows, const QString& listName,
                                                  const QString& about, const QString& title) {
  StatusTexts out;
  if (groupPlay) {
    out.setText = true;
    out.text = about;
    // Row 0 means that the replay has not reached its first row yet.
    out.altText = groupRow != 0 ? QStringLiteral("Running Line %1 Of %2 : %3")
                                      .arg(groupRow)
                                      .arg(groupRows)
                                      .arg(listName)
                                : QStringLiteral("Waiting to Start ") + listName;
  } else if (playing) {
    // setText stays false here, so the caller keeps the status text it already shows.
    out.altText = title + QStringLiteral(" Rock n Rolling !");
  } else {
    out.setText = true;
    out.text = about;
    out.altText = title + QStringLiteral(" Ready To Rock n Roll !");
  }
  return out;
}

// Automatic play leaves the phase set once it is, so each later tick is due. Manual play flips it,
// so ticks answer false, true, false, true. After a switch from automatic to manual the first tick
// is therefore due.
bool DisplayTick::statusLineDue(bool automaticPlay) {
  if (automaticPlay) {
    if (statusPhase_) return true;
    statusPhase_ = true;
    return false;
  }
  if (statusPhase_) {
    statusPhase_ = false;
    return true;
  }
  statusPhase_ = true;
  return false;
}

// ---- Readouts ----

bool DisplayTick::lowMemory(const MemoryStatus& memory) {
  return memory.valid && memory.availPhys < 20000000ULL;
}

QString DisplayTick::windowCaption(const MemoryStatus& memory) {
  // The division is done in double, so a part of a K byte shows: 1536 bytes read 1.5.
  return App::Title() + QStringLiteral(" Console ") +
         QStringLiteral("%1.%2.%3").arg(App::Major()).arg(App::Minor()).arg(App::Revision()) +
         QStringLiteral(" - ") + QStringLiteral(" - : Free Memory : / ") +
         plainNumber(static_cast<double>(memory.availPhys) / 1024) + QStringLiteral(" Of ") +
         plainNumber(static_cast<double>(memory.totalPhys) / 1024) + QStringLiteral(" K.bytes");
}

bool DisplayTick::automaticPlayDue(const QDateTime& now, int hour, int minute) {
  const QDate today = now.date();
  // The first look while armed only records the day. If the start is armed for 23:50 and the next
  // look falls at 00:01, the minutes compare as 1 against 1430, and only the later date makes it
  // due. armedDay_ then moves on, so the turn of the day counts for that one look.
  const bool dayTurned = armedDay_.isValid() && today > armedDay_;
  if (!armedDay_.isValid() || today > armedDay_) armedDay_ = today;
  const QTime t = now.time();
  return dayTurned || t.hour() * 60 + t.minute() >= hour * 60 + minute;
}

bool DisplayTick::idle(bool anyPlayerPlaying, bool pflPanelOpen, int ripperCaller) {
  return !(anyPlayerPlaying || pflPanelOpen || ripperCaller == 1);
}

// Tests the same three conditions as idle() and must change with it, or a busy console would give
// no reason. When several hold, the first one tested is named.
QString DisplayTick::busyReason(bool anyPlayerPlaying, bool pflPanelOpen, int ripperCaller) {
  if (anyPlayerPlaying)
    return QStringLiteral("Not Available Whilst Tracks Are Playing - Please Stop Decks");
  if (pflPanelOpen) return QStringLiteral("Not Available Whilst The PFL Panel Is Open");
  if (ripperCaller == 1) return QStringLiteral("Not Available Whilst The CD Ripper Is Open");
  return QString();
}

// Negative input counts as 0. 90061 seconds give 25:01:01, or 01:01:01 with wrapDays.
QString DisplayTick::hms(long long seconds, bool wrapDays) {
  seconds = std::max(0LL, seconds);
  long long h = seconds / 3600;
  if (wrapDays) h %= 24;
  return twoDigits(h) + ':' + twoDigits(seconds % 3600 / 60) + ':' + twoDigits(seconds % 60);
}

// Minutes do not carry into hours: 3725 seconds give 62:05. A negative value gives 00:00, because
// twoDigits raises each part to 0.
QString DisplayTick::minutesSeconds(long seconds) {
  return twoDigits(seconds / 60) + ':' + twoDigits(seconds % 60);
}

// ---- Session clock and clock face ----

void DisplayTick::advanceSessionClock(qint64 elapsedMs) {
  // Taking the larger value keeps the clock from going back; after setSessionSeconds() has put it
  // ahead, it stands still until the elapsed time catches up.
  sessionSeconds_ = std::max(sessionSeconds_, static_cast<double>(elapsedMs) / 1000.0);
}

void DisplayTick::setClock(const QTime& time) {
  hour_ = static_cast<float>(time.hour());
  minute_ = static_cast<float>(time.minute());
  second_ = static_cast<float>(time.second());
  // Measured in hours, not degrees: 15:30 gives 15.5. Seconds do not move it.
  hourAngle_ = hour_ + minute_ / 60;
}

// ---- End-of-track warning ----

bool DisplayTick::warns(int deck, DeckStatus status) {
  const size_t k = index(deck);
  if (status != dsPlaying || lampColor_[k] != kRed) return false;
  // Whole seconds count: 9.5 seconds left are stored as 9 and warn, 10 do not, and 0.5 is stored
  // as 0 and no longer warns.
  if (remaining_[k] <= 0 || remaining_[k] >= 10) return false;
  // Both decks on air: a mix is under way. A deck that stopped while on air keeps its red lamp
  // but is off the air: it does not keep the other deck's track from warning.
  if (onAir_[1 - k]) return false;
  noWarning_ = false;
  // Each warning flips the face once, which makes the blink from tick to tick.
  clockFaceRed_ = !clockFaceRed_;
  return true;
}

void DisplayTick::endWarnings() {
  // noWarning_ is still set only if no deck has warned since beginWarnings().
  if (noWarning_) clockFaceRed_ = false;
}

// ---- Mode banner and pause button ----

void DisplayTick::manualBanner() {
  bannerColor_ = kYellow;
  bannerCaption_ = kAutomaticPlay;
}

bool DisplayTick::bannerReadsTarvo(bool groupPlay, bool preview, bool jukebox) const {
  // Mirrors the path through automaticBanner() that reaches its tarvo test; a change to the order
  // of modes there must be made here too.
  return bannerColor_ != kCyan && bannerCaption_ == kAutomaticPlay && !groupPlay && !preview &&
         !jukebox;
}

void DisplayTick::automaticBanner(bool groupPlay, bool preview, bool jukebox, bool tarvo,
                                  bool random, bool pauseAtEnd) {
  // The caption changes only on the step to cyan, and the black step keeps it. In group play the
  // steps run cyan GRP MODE, black, cyan AUTOMATIC PLAY, black. The yellow of manual play counts
  // as not cyan, so the first step after it is a cyan one.
  if (bannerColor_ != kCyan) {
    bannerColor_ = kCyan;
    if (bannerCaption_ != kAutomaticPlay)
      bannerCaption_ = kAutomaticPlay;
    else if (groupPlay)
      bannerCaption_ = QStringLiteral("GRP MODE");
    else if (preview)
      bannerCaption_ = QStringLiteral("PREVIEW MODE");
    else if (jukebox)
      bannerCaption_ = QStringLiteral("JUKEBOX MODE");
    else if (tarvo)
      bannerCaption_ = random ? QStringLiteral("RANDOM") : QStringLiteral("TARVO MODE");
  } else {
    bannerColor_ = kBlack;
  }
  if (!pauseAtEnd)
    pauseCaption_ = kPauseOff;
  else
    pauseCaption_ = pauseCaption_ == kPauseOff ? kPauseAlt : kPauseOff;
  clockFaceRed_ = false;
}

void DisplayTick::setBanner(VbColorValue color, const QString& caption) {
  bannerColor_ = color;
  bannerCaption_ = caption;
}

// ---- Frame tick ----

void DisplayTick::setRemaining(int deck, double duration, double position) {
  const double left = duration - position;
  // Rounding down makes 9.9 seconds count as 9, and a position past the end gives 0.
  remaining_[index(deck)] = left < 0 ? 0 : SaturatingCast<long>(std::floor(left));
}

}  // namespace tarvo
