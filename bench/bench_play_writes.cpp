// What a slow disk does to the console during automatic play: the longest time the event loop
// gives no answer, while the console writes the daily log's line at each track start.
//
// Every flush to the disk takes 100 ms more (the file layer's fault seam), as on a USB stick or a
// busy disk. Every two seconds a track starts as in automatic play: the console runs its
// bookkeeping after a transition (Updplay: the next transition's settings and the daily log's
// line), the decks taking turns. The same stretch runs twice:
//   before - the line written on the event loop, as the console used to write it;
//   after  - the line handed to the console's background writer.
// A timer asks the event loop every millisecond; the longest gap between its runs, less its
// interval, is the stall.
//
// Then the end of an evening on a slow disk: --lines daily log lines wait behind a held flush
// when the program ends, which waits for them. Twice again:
//   one a line - each line a write of its own, with its flush;
//   together   - the lines handed in as lines, written together;
// each with the time until the last line is on the disk and the event loop's longest stall
// meanwhile (the end's wait runs the event loop).
//
// Options: --seconds N (each run, default 40), --delay MS (per flush, default 100),
// --lines N (default 50).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/DailyLog.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"

using namespace tarvo;

namespace {

// The console's writes done where they are handed in, on the event loop, each report at once:
// how the console wrote before it had a writer of its own.
class OnTheEventLoop : public PlayWriter {
 public:
  void post(BackgroundWriter::Job job, BackgroundWriter::Report report,
            const QStringList& = {}) override {
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    if (report) report(error);
  }
  void postLine(const QString&, const QString& line, BackgroundWriter::LinesWrite write,
                BackgroundWriter::LineReport report) override {
    QString remark;
    std::exception_ptr error;
    try {
      remark = write({line});
    } catch (...) {
      error = std::current_exception();
    }
    if (report) report(remark, error);
  }
  void waitUntilWritten() override {}
};

// Says every box instead of waiting for an answer nobody gives.
class SayingDialogs : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest& r) override {
    std::printf("  (a box: \"%s\")\n", qPrintable(r.prompt.left(160)));
    return vbOK;
  }
  void notice(const MsgBoxRequest& r) override {
    std::printf("  (a notice: \"%s\")\n", qPrintable(r.prompt.left(160)));
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

int intOption(const QStringList& args, const QString& name, int fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

struct Run {
  double longestStallMs = 0;
  std::vector<double> stalls;  // gaps of 20 ms or more
  int logLines = 0;
};

Run automaticPlay(PlayWriter* writer, int seconds) {
  ConsoleServices services;
  services.writer = writer;
  auto cons = std::make_unique<frmCons>(services);
  loadForm(*cons);
  const QString log = DailySessionLogPath(QDate::currentDate());
  const auto lines = [&log] { return QFile::exists(log) ? int(ReadLines(log).size()) : 0; };
  const int before = lines();

  Run run;
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.elapsed();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const double gap = double(now - last - 1);
    last = now;
    run.longestStallMs = std::max(run.longestStallMs, gap);
    if (gap >= 20) run.stalls.push_back(gap);
  });
  // A track start of automatic play every two seconds, the decks taking turns: the console's
  // bookkeeping after a transition (the next transition's settings and the daily log's line).
  gAutoPlayOn = true;
  int deck = 2;
  QTimer transitions;
  transitions.setInterval(2000);
  QObject::connect(&transitions, &QTimer::timeout, [&] {
    cons->Updplay(deck);
    deck = deck == 2 ? 3 : 2;
  });
  probe.start();
  transitions.start();
  waitAtLeast(seconds * 1000);
  transitions.stop();
  probe.stop();
  gAutoPlayOn = false;
  cons->services().writer->waitUntilWritten();
  DoEvents();
  run.logLines = lines() - before - (before == 0 ? 3 : 0);
  cons.reset();
  return run;
}

void print(const char* name, const Run& run) {
  std::vector<double> s = run.stalls;
  std::sort(s.rbegin(), s.rend());
  QStringList longest;
  for (size_t i = 0; i < s.size() && i < 6; ++i) longest << QString::number(s[i], 'f', 0);
  std::printf(
      "  %-7s longest stall %6.0f ms; %zu stalls of 20 ms or more (%s); %d daily log lines\n", name,
      run.longestStallMs, run.stalls.size(),
      longest.isEmpty() ? "none" : qPrintable(longest.join(QStringLiteral(", "))), run.logLines);
}

// The end of the program with `lines` daily log lines waiting for the disk: how long until the
// last one is written, and the longest stall of the event loop meanwhile.
void endOfTheEvening(const QString& folder, int lines, bool together) {
  const QString log = folder + (together ? QStringLiteral("/together.txt") : QStringLiteral("/one.txt"));
  BackgroundWriter writer;
  writer.post([] { AppendLine(QDir::tempPath() + QStringLiteral("/tarvo-held.txt"), "x"); });
  for (int i = 0; i < lines; ++i) {
    const QString line = QStringLiteral("Auto Play : 21 : %1 ~ band - song").arg(i, 2, 10, QLatin1Char('0'));
    if (together)
      writer.postLine(log, line, [log](const QStringList& batch) {
        AppendLines(log, batch);
        return QString();
      });
    else
      writer.post([log, line] { AppendLine(log, line); });
  }
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  double stall = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    stall = std::max(stall, double(now - last - 1));
    last = now;
  });
  probe.start();
  BackgroundWriter::waitForAll();
  probe.stop();
  stall = std::max(stall, double(clock.elapsed() - last - 1));
  std::printf("  %-10s %d lines on the disk after %6.0f ms; the event loop's longest stall %6.0f ms\n",
              together ? "together" : "one a line", int(ReadLines(log).size()), double(clock.elapsed()),
              stall);
  QFile::remove(QDir::tempPath() + QStringLiteral("/tarvo-held.txt"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const int seconds = intOption(args, QStringLiteral("--seconds"), 40);
  const int delay = intOption(args, QStringLiteral("--delay"), 100);

  QTemporaryDir dir;
  const QString folder = dir.path();
  qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DOCUMENTS_DIR", (folder + QStringLiteral("/docs")).toUtf8());
  SayingDialogs dialogs;
  setDialogDriver(&dialogs);

  // The decks' players need an audio engine: a virtual one, which plays nothing here.
  auto backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
  AudioEngine::instance().setBackend(backend);

  SetSaveSyncDelay(delay);
  std::printf(
      "automatic play's track starts every 2 s for %d s, every flush to the disk %d ms slower; "
      "the event loop's stalls:\n",
      seconds, delay);
  OnTheEventLoop inlineWriter;
  const Run before = automaticPlay(&inlineWriter, seconds);
  print("before", before);
  const Run after = automaticPlay(nullptr, seconds);
  print("after", after);

  const int lines = intOption(args, QStringLiteral("--lines"), 50);
  std::printf("the end of the program with %d daily log lines waiting, every flush %d ms slower:\n",
              lines, delay);
  installWriteWaits();
  endOfTheEvening(folder, lines, false);
  endOfTheEvening(folder, lines, true);
  SetSaveSyncDelay(0);
  AudioEngine::instance().setBackend(nullptr);
  setDialogDriver(nullptr);
  return 0;
}
