#pragma once
// The services the console works with, each a small named interface, and the set of them a
// console is built with. The program's composition root (main.cpp) owns one implementation of
// each and installs the set before the console is first referenced; a test builds a console with
// fakes. A slot left empty takes the console's standard implementation: the session log, the
// library loader and exit backup windows, the sound-bite list, the PFL panel's refresh, the
// event-loop wait and the system clocks where they exist, and for a service a later part of the
// program brings, an implementation that says it is not built (a log line, once per service)
// instead of silently doing nothing.
//
// To bring a service: implement its interface (in the folder of the part that owns it), make the
// composition root own the implementation and put it into the installed ConsoleServices in place
// of the "not built" one.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

#include "console/SessionEvents.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/system/MemoryStatus.h"

namespace tarvo {

class frmCons;
class TrackIdMap;
struct TrackFileRename;

// Marks the queue row a deck was loaded from, named by its serial (QueueRow::serial): qmFaded,
// qmNowPlaying, qmStopped or qmPlayed; or the row automatic play passed over, qmPassedOver. A row
// no longer in the queue (a clear or a cut took it) is not marked, nor is another row of the same
// track in its place.
class QueueMarks {
 public:
  virtual ~QueueMarks() = default;
  virtual void markQueueRow(uint64_t queueRow, int mark) = 0;
};

// The windows the console hands over to; each re-enables the console when it closes.
class ConsoleWindows {
 public:
  virtual ~ConsoleWindows() = default;
  // The library loader (the console is already disabled).
  virtual void showLibraryLoader(frmCons& console) = 0;
  // The exit backup window (the console is already disabled).
  virtual void showExitBackup(frmCons& console) = 0;
};

// The parts of the console that live in the folders built on the console's own (the library
// browser).
class ConsoleExtensions {
 public:
  virtual ~ConsoleExtensions() = default;
  // At the start of every load of the console, before the rest of the load runs.
  virtual void attach(frmCons& console) = 0;
  // An enabled activation: the category list is refilled.
  virtual void refillCategoryList(frmCons& console) = 0;
  // Every display tick: the browser's "FILTERED LIST" marks blink.
  virtual void tickFilteredMarks(frmCons& console) = 0;
  // After every pass of a panel's layout (index of Picture1).
  virtual void panelResized(frmCons& console, int index) = 0;
  // A library load numbered the tracks anew: what those folders hold of tracks across it (the
  // track search's results) follows the map.
  virtual void trackIdsChanged(frmCons& console, const TrackIdMap& map) = 0;
  // A track's music file was renamed: what those folders show of the track (the track search's
  // rows) takes its new name and file.
  virtual void trackRenamed(frmCons& console, const TrackFileRename& rename) = 0;
  // A track's music file was deleted: what those folders show of the track goes.
  virtual void trackDeleted(frmCons& console, long long trackId, const QString& path) = 0;
};

// The colour scheme, applied at the load and at every enabled activation.
class ColourScheme {
 public:
  virtual ~ColourScheme() = default;
  virtual void applyColourScheme(frmCons& console) = 0;
};

// The sound-bite list, refilled at every enabled activation.
class SoundBites {
 public:
  virtual ~SoundBites() = default;
  virtual void refillSoundBites(frmCons& console) = 0;
};

// Per-track transitions.
class TrackTransitions {
 public:
  virtual ~TrackTransitions() = default;
  // During automatic play: the transition settings of the track just loaded into the deck.
  virtual void applyTrackTransitions(frmCons& console, int deck) = 0;
  // A transition to the deck has begun (updplay): the next transition settings and the daily
  // log line.
  virtual void updplay(frmCons& console, int deck) = 0;
};

// The talk-over: a duck whose ramp stopped on an error moves on at the display tick.
class TalkOver {
 public:
  virtual ~TalkOver() = default;
  virtual void resumeDuck(frmCons& console) = 0;
};

// Automatic play.
class AutomaticPlay {
 public:
  virtual ~AutomaticPlay() = default;
  // The armed start time has come: the automatic-play button's action.
  virtual void startAutomaticPlay(frmCons& console) = 0;
  // The end of every display tick while automatic play runs and no fade runs.
  virtual void automaticPlayTick(frmCons& console) = 0;
};

// The pre-fade-listen panel's display, every frame tick while the panel is open.
class PflDisplay {
 public:
  virtual ~PflDisplay() = default;
  virtual void updatePfl(frmCons& console) = 0;
};

// The CD drives, for the CD player's launcher.
class CdDrives {
 public:
  virtual ~CdDrives() = default;
  // "Audio" when a drive holds an audio CD that is ready (each drive may take up to 5 seconds,
  // the event loop turning); another text otherwise.
  virtual QString driveStatus() = 0;
  // Closes every device the CD audio commands opened.
  virtual void closeAllDevices() = 0;
};

// The mixing's wait.
class MixClock {
 public:
  virtual ~MixClock() = default;
  // Waits at least `ms` milliseconds on the monotonic clock with the event loop turning; false
  // when the program is ending.
  virtual bool wait(int ms) = 0;
};

// The clocks and the memory status the display tick reads.
class ConsoleClocks {
 public:
  virtual ~ConsoleClocks() = default;
  virtual QDateTime now() = 0;        // the wall-clock date and time
  virtual qint64 monotonicMs() = 0;   // milliseconds on the monotonic clock
  virtual MemoryStatus memory() = 0;  // the system's memory status
};

// What the console writes by itself during play (the daily log's lines, a track's measured
// length): handed in on the event loop, which never waits for the disk. Jobs run in the order
// handed in, each done before the next, and lines in the order handed in; a job's report runs on
// the event loop once it is over (BackgroundWriter). The lines, the record of what went on air,
// never wait behind a job: a long save queued before them does not keep them from the disk.
class PlayWriter {
 public:
  virtual ~PlayWriter() = default;
  // `paths`: the files the job rewrites (BackgroundWriter::post).
  virtual void post(BackgroundWriter::Job job, BackgroundWriter::Report report,
                    const QStringList& paths = {}) = 0;
  // A line for the end of `file`; the lines waiting for one file are written together
  // (BackgroundWriter::postLine).
  virtual void postLine(const QString& file, const QString& line,
                        BackgroundWriter::LinesWrite write,
                        BackgroundWriter::LineReport report) = 0;
  // Waits until every job and line handed in has been written.
  virtual void waitUntilWritten() = 0;
};

// The standard writer. Its jobs go to a thread of its own, or to a writer it shares (the
// program's, which also makes the saves the DJ hands over: a measured length written into a
// track's information file then keeps its order with the track editor's save of that file). Its
// lines always go to a thread of their own, so that a save that waits for a slow disk holds up no
// line of the daily log.
class BackgroundPlayWriter : public PlayWriter {
 public:
  BackgroundPlayWriter() : own_(std::in_place), writer_(*own_) {}
  explicit BackgroundPlayWriter(BackgroundWriter& shared) : writer_(shared) {}
  void post(BackgroundWriter::Job job, BackgroundWriter::Report report,
            const QStringList& paths = {}) override {
    writer_.post(std::move(job), std::move(report), paths);
  }
  void postLine(const QString& file, const QString& line, BackgroundWriter::LinesWrite write,
                BackgroundWriter::LineReport report) override {
    lines_.postLine(file, line, std::move(write), std::move(report));
  }
  void waitUntilWritten() override {
    lines_.waitUntilWritten();
    writer_.waitUntilWritten();
  }

 private:
  std::optional<BackgroundWriter> own_;
  BackgroundWriter& writer_;
  BackgroundWriter lines_;
};

struct ConsoleServices {
  SessionEvents* sessionEvents = nullptr;
  QueueMarks* queueMarks = nullptr;  // empty: the console's own play queue
  ConsoleWindows* windows = nullptr;
  ConsoleExtensions* extensions = nullptr;
  ColourScheme* colourScheme = nullptr;
  SoundBites* soundBites = nullptr;
  TrackTransitions* transitions = nullptr;
  TalkOver* talkOver = nullptr;
  AutomaticPlay* automaticPlay = nullptr;
  PflDisplay* pfl = nullptr;
  MixClock* mixClock = nullptr;
  ConsoleClocks* clocks = nullptr;
  CdDrives* cdDrives = nullptr;
  // Writes what the console writes by itself during play (the daily log's lines, a track's
  // measured length), in order, away from the event loop.
  PlayWriter* writer = nullptr;

  // This set with every empty slot (but queueMarks) filled from the standard implementations.
  ConsoleServices withStandardFallbacks() const;
};

// The composition root installs the program's services; a console made by form<frmCons>() is
// built with them. Until then the standard implementations are installed.
void installConsoleServices(const ConsoleServices& services);
ConsoleServices installedConsoleServices();

// ---- Standard implementations -----------------------------------------------------------------

// Shows the library loader (FrmMap) and the exit backup window (frmMsgbox, told the library's
// size); both hand back to the console through the program's hand-back hooks.
class StandardConsoleWindows : public ConsoleWindows {
 public:
  void showLibraryLoader(frmCons& console) override;
  void showExitBackup(frmCons& console) override;
};

// The console's own talk-over: the duck moves on towards where its holders want it
// (frmCons::AutoFadeRamp).
class ConsoleTalkOver : public TalkOver {
 public:
  void resumeDuck(frmCons& console) override;
};

// The console's own automatic play and per-track transitions (frmConsAuto.cpp): the override
// of a track loaded during automatic play (FadeOver), the bookkeeping after a transition
// (Updplay), the armed start (Option5_Click) and the automatic-play tick.
class ConsoleAutomation : public TrackTransitions, public AutomaticPlay {
 public:
  void applyTrackTransitions(frmCons& console, int deck) override;
  void updplay(frmCons& console, int deck) override;
  void startAutomaticPlay(frmCons& console) override;
  void automaticPlayTick(frmCons& console) override;
};

// Waits on the monotonic clock with the event loop turning (waitAtLeast).
class EventLoopMixClock : public MixClock {
 public:
  bool wait(int ms) override;
};

// The system's clock, a monotonic clock and /proc/meminfo.
class SystemClocks : public ConsoleClocks {
 public:
  QDateTime now() override;
  qint64 monotonicMs() override;
  MemoryStatus memory() override;
};

// Every service a later part of the program brings, not built yet: the first call of a service
// writes one log line (standard error), "<service>: not built in this version", and no call
// changes anything. The composition root holds one for the whole run.
class NotBuiltConsoleServices : public ConsoleExtensions,
                                public ColourScheme,
                                public TrackTransitions,
                                public AutomaticPlay,
                                public CdDrives {
 public:
  void attach(frmCons&) override;
  void refillCategoryList(frmCons&) override;
  void tickFilteredMarks(frmCons&) override;
  void panelResized(frmCons&, int) override;
  void trackIdsChanged(frmCons&, const TrackIdMap&) override;
  void trackRenamed(frmCons&, const TrackFileRename&) override;
  void trackDeleted(frmCons&, long long, const QString&) override;
  void applyColourScheme(frmCons&) override;
  void applyTrackTransitions(frmCons&, int) override;
  void updplay(frmCons&, int) override;
  void startAutomaticPlay(frmCons&) override;
  void automaticPlayTick(frmCons&) override;
  // No drive is found: "" (the CD player's launcher then says it cannot start the player).
  QString driveStatus() override;
  void closeAllDevices() override;

  // Writes the line for the service unless it was written before; true when it wrote it.
  bool report(const QString& service);

 private:
  QSet<QString> reported_;
};

}  // namespace tarvo
