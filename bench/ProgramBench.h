#pragma once
// What the benchmarks that run the real program share: the private sound server, a console made
// by the program's composition root with generated tracks in its queue, the recording of a sink's
// monitor and its runs of silence, busy loops that keep processors loaded.

#include <sched.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "AudioFixtures.h"
#include "CompositionRoot.h"
#include "app/DeclairStart.h"
#include "app/DjNewInst.h"
#include "app/EndProgram.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "platform/process/Process.h"

namespace tarvo::bench {

// The program wants a screen of at least 1024 x 768: offscreen, it gets one of 1280 x 1024,
// described in a file of `dir` that must outlive the application.
inline void giveOffscreenAScreen(const QTemporaryDir& dir) {
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
  const QString screen = dir.path() + QStringLiteral("/screen.json");
  QFile file(screen);
  if (file.open(QIODevice::WriteOnly))
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1280, "height": 1024,
                   "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
}

// Runs the event loop for `ms` as the program does: sleeping until an event or a timer is due.
inline void runEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Dropouts {
  int count = 0;
  double silentMs = 0.0;
  double longestMs = 0.0;
  double playedSeconds = 0.0;
  QStringList longOnes;  // "at s: ms" for runs of 10 ms or more, in the order heard
};

inline void printLongOnes(const char* who, const Dropouts& d) {
  constexpr int kShown = 12;
  if (d.longOnes.isEmpty()) return;
  QString text = d.longOnes.mid(0, kShown).join(QStringLiteral(", "));
  if (d.longOnes.size() > kShown)
    text += QStringLiteral(" and %1 more").arg(d.longOnes.size() - kShown);
  std::printf("  %s, runs of 10 ms or more: %s\n", who, qPrintable(text));
}

// Watches a device's render thread from a thread of its own while a stretch plays, and notes
// when a period began late (with the longest wait so far) beside the user-interface thread's CPU

// Runs of at least `minFrames` frames of exact zero on both channels between the first and the
// last sounding frame of an s16 stereo recording.
inline Dropouts countDropouts(const QByteArray& raw, int rate, int minFrames = 8) {
  const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
  const qsizetype frames = raw.size() / 4;
  auto silent = [&](qsizetype i) { return s[2 * i] == 0 && s[2 * i + 1] == 0; };
  qsizetype first = 0, last = frames - 1;
  while (first < frames && silent(first)) ++first;
  while (last > first && silent(last)) --last;
  Dropouts d;
  d.playedSeconds = double(std::max<qsizetype>(0, last - first)) / rate;
  qsizetype run = 0;
  for (qsizetype i = first; i <= last; ++i) {
    if (silent(i)) {
      ++run;
      continue;
    }
    if (run >= minFrames) {
      ++d.count;
      const double ms = 1000.0 * double(run) / rate;
      d.silentMs += ms;
      d.longestMs = std::max(d.longestMs, ms);
      if (ms >= 10.0)
        d.longOnes << QStringLiteral("%1 s: %2 ms")
                          .arg(double(i - run) / rate, 0, 'f', 1)
                          .arg(ms, 0, 'f', 1);
    }
    run = 0;
  }
  return d;
}


// Records the monitor of a sink as s16 stereo; the sound gathers in `into` while the event loop
// runs.
inline void record(QProcess& p, const QProcessEnvironment& env, const QString& sink, int rate,
            QByteArray* into = nullptr) {
  p.setProcessEnvironment(env);
  if (into)
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p,
                     [&p, into] { *into += p.readAllStandardOutput(); });
  p.start(QStringLiteral("parec"),
          {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
           QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
           QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=100")});
  p.waitForStarted(5000);
}

inline QByteArray finish(QProcess& p, QByteArray raw) {
  raw += p.readAllStandardOutput();
  p.terminate();
  p.waitForFinished(3000);
  return raw + p.readAllStandardOutput();
}

// One busy loop per requested core, ended with the object; with `cpus` (a list as taskset takes
// it, "6,7") every loop runs only on those processors.
class BusyLoops {
 public:
  explicit BusyLoops(int n, const QString& cpus = QString()) {
    for (int i = 0; i < n; ++i) {
      auto p = std::make_unique<ChildProcess>();
      ProcessOptions o;
      o.program = QStringLiteral("/bin/sh");
      o.arguments = {QStringLiteral("-c"), QStringLiteral("while :; do :; done")};
      if (!cpus.isEmpty()) {
        o.arguments.prepend(o.program);
        o.arguments = QStringList{QStringLiteral("-c"), cpus} + o.arguments;
        o.program = QStringLiteral("taskset");
      }
      o.stdoutMode = o.stderrMode = ProcessStream::Discard;
      if (p->start(o)) loops_.push_back(std::move(p));
    }
  }
  ~BusyLoops() { stop(); }
  void stop() {
    for (auto& p : loops_) p->terminate();
    loops_.clear();
  }

 private:
  std::vector<std::unique_ptr<ChildProcess>> loops_;
};

// The private sound server: the environment's, or one of the benchmark's own.
struct Server {
  QString address;  // empty: the server of the environment
  std::unique_ptr<test::PrivateSoundServer> own;
  bool ready = false;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  Server() {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
      std::printf("skipped: pulseaudio and parec are needed\n");
      return;
    }
    if (!test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
             .contains(QStringLiteral("\tmain\t"))) {
      own = std::make_unique<test::PrivateSoundServer>(
          std::vector<std::pair<QString, QString>>{{QStringLiteral("main"), QStringLiteral("Main")},
                                                   {QStringLiteral("pfl"), QStringLiteral("PFL")}});
      if (!own->started()) {
        std::printf("skipped: no sound server with the sink \"main\", and none could be started\n");
        return;
      }
      address = own->address();
      qputenv("PULSE_SERVER", address.toUtf8());
      env.insert(QStringLiteral("PULSE_SERVER"), address);
      test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("main")}, address);
    }
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    // The plain clients started beside the program get the latency they ask for.
    env.remove(QStringLiteral("PULSE_LATENCY_MSEC"));
    ready = true;
  }
  const char* describe() const {
    return own ? "started by the benchmark (no shared memory)"
               : "the private server of the environment";
  }
};

// Answers every box the program shows with the harmless choice and says so: an offscreen
// program has nobody to answer it, and a modal box would stop the benchmark for good.
class AnsweringDialogs : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest& r) override {
    std::printf("  (the program asked: \"%s\")\n", qPrintable(r.prompt.left(160)));
    const int style = r.buttons & 7;
    return style == vbYesNo || style == vbYesNoCancel ? vbNo : vbOK;
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

// The real console, started as a DJ starts the program: its composition root, the first
// installation with the defaults into the sandbox home, then the start of every evening (the
// library load, the console). Generated MP3 tracks (ids 1..n, each `seconds` long) are then put
// in the music folder and the track tables, and into the console's play queue with the first row
// selected.
class ProgramConsole {
 public:
  ProgramConsole(const QString& folder, int tracks, int trackSeconds) {
    auto makeFolder = [](const QString& path) {
      QDir().mkpath(path);
      return path;
    };
    qputenv("HOME", makeFolder(folder + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", makeFolder(folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", makeFolder(folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_MUSIC_DIR", makeFolder(folder + QStringLiteral("/home/Music")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", makeFolder(folder + QStringLiteral("/home/Documents")).toUtf8());
    setDialogDriver(&dialogs_);
    // A program that ends on its own is reported; the benchmark then stops its sound server and
    // busy loops as usual instead of leaving them behind.
    setEndProgramHandler([this](int code) {
      ended_ = true;
      endCode_ = code;
    });
    root_ = buildCompositionRoot();
    Main();  // the first installation
    if (isLoaded<DjNewInst>()) {
      form<DjNewInst>().Command1->Click();
      waitUntil([] { return !isLoaded<DjNewInst>(); }, 10000);
    }
    ended_ = false;  // the first installation ends with a request to restart
    gPflEnabled = true;
    gPflDeviceName = QStringLiteral("PFL");
    Main();  // the start of the evening
    ok_ = waitUntil(
              [this] {
                return ended_ || (isLoaded<frmCons>() && form<frmCons>().isVisible() &&
                                  form<frmCons>().isEnabled() && !gLibraryChanged);
              },
              60000) &&
          !ended_;
    if (!ok_) {
      if (ended_) std::printf("the program ended (exit code %d)\n", endCode_);
      std::printf("the console did not come up\n");
      return;
    }
    const QString music = gPaths[3].isEmpty() ? folder : gPaths[3];
    const int first = trackCount() + 1;
    for (int id = first; id < first + tracks; ++id) {
      const QString name = QStringLiteral("generated artist - track %1").arg(id);
      const QString path = music + QLatin1Char('/') + name + QStringLiteral(".mp3");
      test::writeMp3(path,
                     test::musicLike(int64_t(trackSeconds) * 44100, 44100, unsigned(10 + id),
                                     180.0 + 15.0 * id),
                     2, 44100);
      growTrackTable(id);
      gTrackName[id] = name;
      gTrackPath[id] = path;
      gTrackDuration[id] = trackSeconds;
      paths_ << path;
    }
    frmCons& c = console();
    for (int id = first; id < first + tracks; ++id) {
      QueueEntry e;
      e.text = gTrackName[id];
      e.path = gTrackPath[id];
      e.trackId = id;
      c.Queue->appendRow(e);
    }
    c.ListView2->clearSelection();
    if (c.ListView2->ListItems().Count() > 0) c.ListView2->ListItems().Item(1)->setSelected(true);
  }
  ~ProgramConsole() {
    if (ok_ && isLoaded<frmCons>()) {
      if (gAutoPlayOn) console().Option5_Click();
      for (int deck : {2, 3}) console().StopDeck(deck);
    }
    runEventLoop(300);
  }
  bool ok() const { return ok_; }
  frmCons& console() { return form<frmCons>(); }
  const QStringList& paths() const { return paths_; }

 private:
  AnsweringDialogs dialogs_;
  CompositionRootPtr root_;
  QStringList paths_;
  bool ok_ = false;
  bool ended_ = false;
  int endCode_ = 0;
};

// Keeps this process (and every thread it starts from now on) on the processors of the list, as
// taskset takes it ("0,1", "6-7").
inline bool pinTo(const QString& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QString& part : cpus.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList range = part.split(QLatin1Char('-'));
    const int from = range[0].toInt(), to = range.size() > 1 ? range[1].toInt() : from;
    for (int c = from; c <= to; ++c) CPU_SET(c, &set);
  }
  return sched_setaffinity(0, sizeof(set), &set) == 0;
}

inline int intOption(const QStringList& args, const QString& name, int fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

}  // namespace tarvo::bench
