#include "app/basCommandOutput.h"

#include <QByteArrayView>
#include <algorithm>
#include <utility>

#include "platform/forms/DoEvents.h"
#include "platform/process/Process.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Lets the event loop run once, so that Cancel buttons and timers keep working during a run.
void yieldToEventLoop() { DoEvents(); }

// Windows-1252 characters 0x80..0x9F; the five unassigned codes map to the same C1 control.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return text;
}

// Where a UTF-8 sequence cut off by the end of the bytes begins (size() when none is cut).
qsizetype incompleteTailStart(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const qsizetype len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return i + len > n ? i : n;
  }
  return n;
}

// Turns one stream's bytes into text as they arrive. A character split between two reads is
// held back until its remaining bytes come, so that a read boundary never spoils UTF-8 text.
class StreamDecoder {
 public:
  QString decode(const QByteArray& chunk) {
    QByteArray bytes = carry_ + chunk;
    carry_.clear();
    const qsizetype cut = incompleteTailStart(bytes);
    if (cut < bytes.size() && QByteArrayView(bytes).first(cut).isValidUtf8()) {
      carry_ = bytes.mid(cut);
      bytes.truncate(cut);
    }
    return BytesToString(bytes, bytes.size());
  }
  // What is still held back when the stream has ended.
  QString flush() {
    const QByteArray rest = std::exchange(carry_, QByteArray());
    return BytesToString(rest, rest.size());
  }

 private:
  QByteArray carry_;
};

}  // namespace

QString BytesToString(const QByteArray& bytes, qsizetype count) {
  const QByteArrayView view =
      QByteArrayView(bytes).first(std::clamp<qsizetype>(count, 0, bytes.size()));
  if (view.isValidUtf8()) return QString::fromUtf8(view);
  return fromCp1252(view);
}

int GetCommandOutput(QString& output, const QString& program, const QStringList& arguments,
                     const QString& workingFolder, bool wantStdOut, bool wantStdErr, bool oemText,
                     int waitSliceMs, const CommandTextSink& outputBox,
                     const CommandTextSink& errorBox, bool yield, const QStringList& environment,
                     QString* startError) {
  if (startError) startError->clear();
  // The tool's bytes are decoded the same way whether or not they are OEM text (see the header).
  (void)oemText;
  if (!wantStdOut && !wantStdErr)
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("GetCommandOutput"),
                  QStringLiteral("Invalid procedure call or argument"));

  // The standard error gets a stream of its own only for an error box that does not want it in
  // the main stream.
  const bool separateErr = errorBox && !wantStdErr;
  const bool mainIsStderr = !wantStdOut;
  ProcessOptions options;
  options.program = program;
  options.arguments = arguments;
  options.workingFolder = workingFolder;
  options.environment = environment;
  options.stdoutMode = wantStdOut ? ProcessStream::Capture : ProcessStream::Discard;
  options.stderrMode = wantStdErr ? (wantStdOut ? ProcessStream::Merge : ProcessStream::Capture)
                                  : (separateErr ? ProcessStream::Capture : ProcessStream::Discard);

  ChildProcess tool;
  if (!tool.start(options)) {
    if (startError) *startError = tool.errorString();
    return tool.startError() == ProcessStartError::PipeFailed ? kCommandPipeFailed
                                                              : kCommandNotStarted;
  }

  StreamDecoder mainText, errText;
  auto toMain = [&](const QString& text) {
    if (text.isEmpty()) return;
    output += text;
    if (errorBox && !separateErr) errorBox(text);
    if (outputBox) outputBox(text);
  };
  auto toErrorBox = [&](const QString& text) {
    if (!text.isEmpty()) errorBox(text);
  };
  auto drain = [&] {
    const QByteArray main = mainIsStderr ? tool.takeStderr() : tool.takeStdout();
    if (!main.isEmpty()) toMain(mainText.decode(main));
    if (separateErr) {
      const QByteArray err = tool.takeStderr();
      if (!err.isEmpty()) toErrorBox(errText.decode(err));
    }
  };

  // A slice of at least 1 ms, so that a pass never spins.
  const int slice = std::max(waitSliceMs, 1);
  bool terminated = false;
  for (;;) {
    // A cancel, or the program ending from inside this loop, ends the tool.
    if ((gGainCancel && gTerminateOnCancel) || appEnding()) {
      tool.terminate();
      terminated = true;
      break;
    }
    if (yield) yieldToEventLoop();
    const bool ended = tool.poll(slice);
    drain();
    if (ended) break;
  }
  // What it wrote last (read by poll() or terminate() at its end).
  drain();
  toMain(mainText.flush());
  if (separateErr) toErrorBox(errText.flush());

  if (terminated) return kCommandTerminated;
  if (tool.crashed()) return 128 + tool.termSignal();
  return tool.exitCode();
}

}  // namespace tarvo
