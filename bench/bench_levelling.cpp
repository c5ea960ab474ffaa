// The loudness levelling over MP3 files that hold no stored values yet, against the bare gain
// tool: each file needs three runs of mp3gain (read the stored values, full analysis, change).
//  1. UnifyVolume over every file of one copy of the library (track list, progress, the tool run
//     through GetCommandOutput with its 100 ms wait slice);
//  2. the same three runs per file started directly through ChildProcess on a second copy.
// Prints seconds per file of both and their ratio: the wait slice must not add a slice per run.
//
// Usage: bench_levelling [files (200)] [seconds per file (30)]

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "datamanager/LevellingStandInHost.h"
#include "datamanager/LoudnessLevelling.h"
#include "datamanager/Mp3GainTool.h"
#include "datamanager/Mp3Info.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/process/Process.h"

using namespace tarvo;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Any message box would stop an unattended run: each is counted and printed instead.
struct CountingDialogs : DialogDriver {
  int msgBox(const MsgBoxRequest& request) override {
    ++messages;
    std::fprintf(stderr, "message: %s\n", qPrintable(request.prompt));
    return vbOK;
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
  int messages = 0;
};

// One run of the tool to its end; its output stream.
QString runTool(const QStringList& arguments, const QString& folder) {
  ProcessOptions options;
  options.program = QStringLiteral("mp3gain");
  options.arguments = arguments;
  options.workingFolder = folder;
  options.environment = {QStringLiteral("LC_ALL=C")};
  options.stderrMode = ProcessStream::Discard;
  ChildProcess tool;
  if (!tool.start(options)) {
    std::fprintf(stderr, "mp3gain did not start\n");
    std::exit(1);
  }
  tool.waitForFinished();
  return QString::fromUtf8(tool.takeStdout());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  if (QStandardPaths::findExecutable(QStringLiteral("mp3gain")).isEmpty()) {
    std::printf("mp3gain is not installed (scripts/setup)\n");
    return 1;
  }
  CountingDialogs dialogs;
  setDialogDriver(&dialogs);

  QTemporaryDir dir;
  const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
  QDir().mkpath(a);
  QDir().mkpath(b);
  gAppFolder = dir.path() + QLatin1Char('/');
  gPaths[4] = dir.path() + QStringLiteral("/Info");
  QDir().mkpath(gPaths[4]);
  Mp3GainTool::SetProgramOverride(QStringLiteral("mp3gain"));

  std::printf("encoding %d files of %d s ...\n", files, seconds);
  std::fflush(stdout);
  for (int i = 0; i < files; ++i) {
    std::vector<int16_t> samples =
        test::musicLike(int64_t(44100) * seconds, 44100, unsigned(i + 1));
    // Levels from about -12 dB to +3 dB around the generated signal.
    const double scale = 0.25 + 1.15 * double(i % 7) / 6.0;
    for (int16_t& s : samples) s = int16_t(std::clamp(s * scale, -32768.0, 32767.0));
    const QString name = QStringLiteral("/%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    test::writeMp3(a + name, samples, 2, 44100);
    QFile::copy(a + name, b + name);
  }

  test::StandInHost host;
  LoudnessLevelling levelling(host, *host.controls);
  // 92.0 dB, set as the library manager's load sets a stored target: without the question.
  levelling.SuppressTargetEvents = true;
  host.controls->txtTargetInt->setText(QStringLiteral("92"));
  host.controls->txtTargetDec->setText(QStringLiteral("0"));
  levelling.SuppressTargetEvents = false;
  levelling.CheckTargetLevel(true, false);
  // The two ways take turns over batches of files, so that a change in the machine's load during
  // the run weighs on both alike.
  constexpr int kBatch = 20;
  const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
  double unify = 0, direct = 0;
  int levelled = 0, changed = 0;
  for (qsizetype first = 0; first < names.size(); first += kBatch) {
    const QStringList batch = names.mid(first, kBatch);
    host.list->ListItems().Clear();
    for (const QString& name : batch) host.addRow(a + QLatin1Char('/') + name, 0);
    double t0 = now();
    levelling.UnifyVolume();
    unify += now() - t0;
    for (int i = 1; i <= host.list->ListItems().Count(); ++i)
      levelled += host.list->ListItems().Item(i)->SubItems(3) == QLatin1String("0.0");

    t0 = now();
    for (const QString& name : batch) {
      const QString path = b + QLatin1Char('/') + name;
      runTool(Mp3GainTool::ReadArguments(path), gAppFolder);
      const auto analysis = Mp3GainTool::ParseAnalysis(
          Mp3GainTool::AnalysisFields(runTool(Mp3GainTool::AnalyseArguments(path), gAppFolder)));
      if (!analysis) continue;
      Mp3Info info;
      info.setRadiodBGain(analysis->dbGain);
      info.setModifydBGain(levelling.TargetOffsetDb);
      runTool(Mp3GainTool::ChangeArguments(path, info.RadioMp3Gain()), gAppFolder);
      ++changed;
    }
    direct += now() - t0;
  }

  std::printf("files: %d of %d s; levelled to 0.0: %d; changed directly: %d; messages: %d\n", files,
              seconds, levelled, changed, dialogs.messages);
  std::printf("UnifyVolume:           %.3f s per file (%.1f s)\n", unify / files, unify);
  std::printf("direct ChildProcess:   %.3f s per file (%.1f s)\n", direct / files, direct);
  std::printf("ratio:                 %.3f\n", unify / direct);
  return 0;
}
