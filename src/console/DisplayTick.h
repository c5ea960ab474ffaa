#pragma once
// The decisions of the console's display tick (once a second: lamps, status line, session clock,
// clock face, end-of-track warning, mode banner, idle state) and frame tick (remaining times), and
// the state they keep from one tick to the next. The console's form reads the decks and controls,
// asks this class, and shows the answers; nothing here is read back from a control. No widgets.

#include <QString>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>

#include "console/DeckState.h"
#include "platform/forms/VbColor.h"
#include "platform/system/MemoryStatus.h"

namespace tarvo {

class DisplayTick {
 public:
  // Colours the display tick shows.
  static constexpr VbColorValue kRed = vbRgb(255, 0, 0);
  static constexpr VbColorValue kGreen = vbRgb(0, 255, 0);
  static constexpr VbColorValue kYellow = vbRgb(255, 255, 0);
  static constexpr VbColorValue kCyan = vbRgb(0, 255, 255);
  static constexpr VbColorValue kBlack = vbRgb(0, 0, 0);
  static inline const QString kAutomaticPlay = QStringLiteral("AUTOMATIC PLAY");
  static inline const QString kPauseOff = QStringLiteral("> ||");
  static inline const QString kPauseAlt = QStringLiteral(" >||");

  // ---- Lamps ----
  // A deck's on-air lamp: while the deck plays, its hatch pattern turns (vertical, downward
  // diagonal, horizontal, upward diagonal) and it is red, with the deck's number and frames red,
  // while the deck is louder than -20 dB (volume below 1000), green with black frames otherwise.
  // A deck that does not play shows a transparent lamp of its last colour, a cyan number and black
  // frames.
  struct Lamp {
    int fillStyle = 1;
    VbColorValue fill = kGreen;
    VbColorValue number = kCyan;
    VbColorValue frame = kBlack;
    // On air and on its own side of the crossfader: the status line names its track.
    bool announces = false;
  };
  Lamp lamp(int deck, DeckStatus status, int volume, int crossfader);
  // The lamp's colour as last shown (it keeps its colour while the deck does not play).
  VbColorValue lampColor(int deck) const { return lampColor_[index(deck)]; }

  // ---- Status line ----
  struct StatusTexts {
    bool setText = false;  // the status text becomes `text`
    QString text;
    QString altText;
  };
  // The texts of the first half of the tick: group replay counts its rows, a playing deck rocks,
  // an idle console is ready. `about` is the about line, `title` the program's title.
  static StatusTexts statusTexts(bool groupPlay, bool playing, long groupRow, long groupRows,
                                 const QString& listName, const QString& about,
                                 const QString& title);
  // Whether the status line changes this tick: every second tick, and during automatic play
  // every tick after the first.
  bool statusLineDue(bool automaticPlay);
  // The automatic-play tick's half of the alternation: a clear phase is set (false), a set one
  // is cleared and the status line changes (true).
  bool automaticStatusStep() {
    statusPhase_ = !statusPhase_;
    return !statusPhase_;
  }

  // ---- Readouts ----
  // Below 20,000,000 bytes of free memory (an unreadable status warns of nothing).
  static bool lowMemory(const MemoryStatus& memory);
  // The window caption with the program's version and the free and total memory in K bytes.
  static QString windowCaption(const MemoryStatus& memory);
  // The armed automatic-play start is due once the clock has reached the armed time of the day
  // (compared as minutes of the day), or once the day has turned since the last look while armed:
  // the armed time is one of the day it was armed on, so a start held back (by a fade) past
  // midnight is due then and does not wait for the same time the next day.
  bool automaticPlayDue(const QDateTime& now, int hour, int minute);
  // The timer is not armed: the next arming starts a fresh watch for the turn of the day.
  void automaticPlayDisarmed() { armedDay_ = QDate(); }
  // The console is idle while no player sounds, the PFL panel is closed and the ripper was not
  // started from the console.
  static bool idle(bool anyPlayerPlaying, bool pflPanelOpen, int ripperCaller);
  // Why the console is not idle, as the menus greyed meanwhile say it; empty while it is idle.
  static QString busyReason(bool anyPlayerPlaying, bool pflPanelOpen, int ripperCaller);
  // Whole seconds as hh:mm:ss, each part at least two digits; hours wrap after 24 when asked.
  static QString hms(long long seconds, bool wrapDays);
  // Whole seconds as mm:ss.
  static QString minutesSeconds(long seconds);

  // ---- Session clock (ConsoleClock) ----
  // Seconds since the console was made, on the monotonic clock, never going back.
  double sessionSeconds() const { return sessionSeconds_; }
  void setSessionSeconds(double seconds) { sessionSeconds_ = seconds; }
  void advanceSessionClock(qint64 elapsedMs);

  // ---- Clock face ----
  // The time the hands show; angles in degrees from 3 o'clock, clockwise.
  void setClock(const QTime& time);
  float hour() const { return hour_; }
  float minute() const { return minute_; }
  float second() const { return second_; }
  float hourAngle() const { return hourAngle_; }  // hours and the part of the hour

  // ---- End-of-track warning ----
  // A tick's warnings begin; a deck warns while it plays on air alone with 1 to 9 whole seconds
  // left (the remaining time of the last frame tick); each warning blinks the clock face, and a
  // tick without one leaves the face black.
  void beginWarnings() { noWarning_ = true; }
  bool warns(int deck, DeckStatus status);
  void endWarnings();
  bool clockFaceRed() const { return clockFaceRed_; }
  void setClockFaceRed(bool red) { clockFaceRed_ = red; }

  // ---- Mode banner and pause button ----
  // Manual play: the banner is yellow and reads "AUTOMATIC PLAY".
  void manualBanner();
  // Whether the next automatic-play banner step reads the TARVO option (the form lets events run
  // before it reads it).
  bool bannerReadsTarvo(bool groupPlay, bool preview, bool jukebox) const;
  // Automatic play and group replay: the banner blinks (cyan, black), alternating between
  // "AUTOMATIC PLAY" and the mode's name; the pause button's caption alternates while a pause at
  // the end is set; the clock face is black.
  void automaticBanner(bool groupPlay, bool preview, bool jukebox, bool tarvo, bool random,
                       bool pauseAtEnd);
  VbColorValue bannerColor() const { return bannerColor_; }
  QString bannerCaption() const { return bannerCaption_; }
  void setBanner(VbColorValue color, const QString& caption);
  QString pauseCaption() const { return pauseCaption_; }

  // ---- Frame tick ----
  // The deck's remaining whole seconds from its duration and position (0 past the end).
  void setRemaining(int deck, double duration, double position);
  long remaining(int deck) const { return remaining_[index(deck)]; }

 private:
  static size_t index(int deck) { return deck == 3 ? 1 : 0; }

  std::array<long, 2> lampPhase_{0, 0};
  std::array<VbColorValue, 2> lampColor_{kGreen, kGreen};
  // Playing and on air at the last lamp tick. A stopped deck's lamp keeps its colour, so the
  // colour alone cannot tell whether the deck is on air.
  std::array<bool, 2> onAir_{false, false};
  bool statusPhase_ = false;
  double sessionSeconds_ = 0;
  float hour_ = 0, minute_ = 0, second_ = 0, hourAngle_ = 0;
  bool noWarning_ = false;
  bool clockFaceRed_ = false;
  VbColorValue bannerColor_ = kYellow;
  QString bannerCaption_ = kAutomaticPlay;
  QString pauseCaption_ = QStringLiteral(">||");
  std::array<long, 2> remaining_{0, 0};
  // The day of the last look at the armed automatic-play start; invalid while not armed.
  QDate armedDay_;
};

}  // namespace tarvo
