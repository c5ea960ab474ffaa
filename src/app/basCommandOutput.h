#pragma once

// Runs an outside console tool (the MP3 gain tool), collects what it prints while it runs, keeps
// the user interface alive when asked to, and lets a cancel end the tool.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <climits>
#include <functional>

namespace tarvo {

// The user pressed Cancel during a loudness run (set by the Cancel buttons, cleared when a run
// starts).
inline bool gGainCancel = false;
// While true, a cancel ends the running tool (set by the quiz around its re-analysis only).
inline bool gTerminateOnCancel = false;
// The program folder with a trailing "/"; empty until InitAppFolder() (or a caller) sets it.
// Callers pass it as the tool's working folder; the error log lies in it.
inline QString gAppFolder;

// Result of GetCommandOutput when the tool could not be started (missing program, not
// executable, missing working folder). No exit code equals it; callers treat it as a failure.
inline constexpr int kCommandNotStarted = INT_MIN;
// Result when a pipe could not be created (nothing was started).
inline constexpr int kCommandPipeFailed = 1;
// Result when the tool was ended on cancel.
inline constexpr int kCommandTerminated = -1;

// Receives each piece of text as it arrives (a text box's append, for instance).
using CommandTextSink = std::function<void(const QString&)>;

// Runs `program` with `arguments` (an argument list, never a shell command line) in
// `workingFolder` and returns its exit code.
//
// - wantStdOut / wantStdErr choose what goes into the main stream: standard output, standard
//   error, or both merged in the order written. Everything read from it is appended to `output`,
//   in order, and to `outputBox` when one is given. A stream not asked for is lost.
// - `errorBox`, when given: if the standard error is not wanted in the main stream it gets a
//   stream of its own that goes to the error box only (never into `output`); otherwise the error
//   box mirrors the main-stream text.
// - The tool gets no standard input.
// - Each pass waits at most `waitSliceMs` for the tool's end and reads what it printed meanwhile,
//   so a tool that prints a lot never blocks. With `yield` set the event loop runs between
//   passes. When gGainCancel and gTerminateOnCancel are both set, the tool is ended (SIGTERM, then
//   SIGKILL) and the result is kCommandTerminated (-1); gGainCancel alone lets it finish. The
//   same happens when the program is ending (appEnding()), so that no tool outlives it.
// - `oemText`: the tool's bytes are text in the system encoding (UTF-8) either way; a piece that
//   is not valid UTF-8 is read as Windows-1252 (see BytesToString).
//
// Results: the tool's exit code (0 success; a tool killed by a signal it was not sent by us gives
// 128 + the signal number); kCommandPipeFailed (1) when a pipe cannot be created;
// kCommandNotStarted when the tool cannot be started (`output` is then unchanged);
// kCommandTerminated (-1) when ended on cancel. When it could not be started (or a pipe could not
// be made), `startError`, when given, receives the system's reason; otherwise it is emptied.
// `environment` holds variables the tool gets on top of the program's own ("LC_ALL=C"; see
// ProcessOptions::environment).
// Throws VbError 5 (invalid procedure call) before doing anything when neither stream is wanted.
int GetCommandOutput(QString& output, const QString& program, const QStringList& arguments,
                     const QString& workingFolder, bool wantStdOut, bool wantStdErr, bool oemText,
                     int waitSliceMs, const CommandTextSink& outputBox = {},
                     const CommandTextSink& errorBox = {}, bool yield = false,
                     const QStringList& environment = {}, QString* startError = nullptr);

// The first `count` bytes of `bytes` as text: UTF-8 when they are valid UTF-8, otherwise
// Windows-1252 (the encoding of text brought from Windows). count is clamped to the array.
QString BytesToString(const QByteArray& bytes, qsizetype count);

}  // namespace tarvo
