/*
 * Holds the one installed set of console services and completes it with shared standard objects.
 * Installing stores the set as given; reading it returns a completed copy, so gaps are filled at
 * each read and the stored set keeps them. The standard objects here are thin adapters over forms,
 * the event loop and the system clocks, while the not-built one only logs.
 */
#include "console/ConsoleServices.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include "app/frmMsgbox.h"
#include "console/PflPanel.h"
#include "console/SessionLog.h"
#include "console/SoundBitePanel.h"
#include "library/FrmMap.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {

namespace {

// A function-local static is built at first use, so installing does not depend on the
// initialisation order of globals elsewhere.
ConsoleServices& installed() {
  static ConsoleServices services;
  return services;
}

}  // namespace

ConsoleServices ConsoleServices::withStandardFallbacks() const {
  // These statics are all created by the first call, even for slots already filled, and last until
  // the program exits. The raw pointers handed out therefore stay valid during the run, and
  // completed sets share the same objects.
  static SessionLog sessionLog;
  static StandardConsoleWindows windows;
  static NotBuiltConsoleServices notBuilt;
  static ConsoleSoundBites soundBites;
  static ConsolePflDisplay pfl;
  static EventLoopMixClock mixClock;
  static SystemClocks clocks;
  static ConsoleTalkOver talkOver;
  static ConsoleAutomation automation;
  static BackgroundPlayWriter writer;
  ConsoleServices s = *this;
  if (!s.sessionEvents) s.sessionEvents = &sessionLog;
  if (!s.windows) s.windows = &windows;
  if (!s.extensions) s.extensions = &notBuilt;
  if (!s.colourScheme) s.colourScheme = &notBuilt;
  if (!s.soundBites) s.soundBites = &soundBites;
  if (!s.transitions) s.transitions = &automation;
  if (!s.talkOver) s.talkOver = &talkOver;
  if (!s.automaticPlay) s.automaticPlay = &automation;
  if (!s.pfl) s.pfl = &pfl;
  if (!s.mixClock) s.mixClock = &mixClock;
  if (!s.clocks) s.clocks = &clocks;
  if (!s.cdDrives) s.cdDrives = &notBuilt;
  if (!s.writer) s.writer = &writer;
  // A null queueMarks passes through unchanged, so users of the set must handle it.
  return s;
}

void installConsoleServices(const ConsoleServices& services) { installed() = services; }

ConsoleServices installedConsoleServices() { return installed().withStandardFallbacks(); }

// ---- Standard implementations ----

void StandardConsoleWindows::showLibraryLoader(frmCons&) { form<FrmMap>().Show(); }

void StandardConsoleWindows::showExitBackup(frmCons&) {
  frmMsgbox& backup = form<frmMsgbox>();
  // The count is set before Show so that the window already has it when it opens.
  backup.LibraryTracks = trackCount();
  backup.Show();
}

bool EventLoopMixClock::wait(int ms) { return waitAtLeast(ms); }

QDateTime SystemClocks::now() { return QDateTime::currentDateTime(); }

qint64 SystemClocks::monotonicMs() {
  static QElapsedTimer timer;
  // The first call starts the timer and gives about 0; a call 250 ms later gives about 250. Only
  // differences between readings carry meaning.
  if (!timer.isValid()) timer.start();
  return timer.elapsed();
}

MemoryStatus SystemClocks::memory() { return readMemoryStatus(); }

bool NotBuiltConsoleServices::report(const QString& service) {
  // The text itself is the key, so the seven "Library browser" calls share one log line, whichever
  // comes first.
  if (reported_.contains(service)) return false;
  reported_.insert(service);
  qWarning().noquote() << service + QStringLiteral(": not built in this version");
  return true;
}

void NotBuiltConsoleServices::attach(frmCons&) { report(QStringLiteral("Library browser")); }
void NotBuiltConsoleServices::refillCategoryList(frmCons&) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::tickFilteredMarks(frmCons&) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::panelResized(frmCons&, int) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::trackIdsChanged(frmCons&, const TrackIdMap&) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::trackRenamed(frmCons&, const TrackFileRename&) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::trackDeleted(frmCons&, long long, const QString&) {
  report(QStringLiteral("Library browser"));
}
void NotBuiltConsoleServices::applyColourScheme(frmCons&) {
  report(QStringLiteral("Colour scheme"));
}
void NotBuiltConsoleServices::applyTrackTransitions(frmCons&, int) {
  report(QStringLiteral("Per-track transitions"));
}
void NotBuiltConsoleServices::updplay(frmCons&, int) {
  report(QStringLiteral("Next transition settings and daily log"));
}
void NotBuiltConsoleServices::startAutomaticPlay(frmCons&) {
  report(QStringLiteral("Automatic play"));
}
void NotBuiltConsoleServices::automaticPlayTick(frmCons&) {
  report(QStringLiteral("Automatic play"));
}

QString NotBuiltConsoleServices::driveStatus() {
  report(QStringLiteral("CD drives"));
  return QString();
}
void NotBuiltConsoleServices::closeAllDevices() { report(QStringLiteral("CD drives")); }

}  // namespace tarvo
