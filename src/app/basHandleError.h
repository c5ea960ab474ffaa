#pragma once

// The shared error reporter of the loudness-tool procedures: shows the error in a message box and
// appends it to the error log in the program folder.

#include <QString>
#include <exception>

#include "platform/forms/EventBoundary.h"
#include "platform/vb/VbError.h"

namespace tarvo {

// Shows the error's description in a message box (OK only, titled "TARVO 2007"; the whole
// message below when the description is empty), then appends "<date and time><TAB><message>
// <CR><LF>" to the error log, ErrorLogPath(), where the message is "ERROR <number> in
// <procName>[ (<source>)][ line <line>] : <description>". The date and time are written as
// "yyyy-MM-dd hh:mm:ss" (local time). A log that cannot be written is skipped silently. Never
// throws.
void HandleError(const QString& procName, const VbError& err) noexcept;

// For an exception that is not a VbError: a VbError is reported as such; std::bad_alloc as error 7
// ("Out of memory"); any other exception as error 51 (the run-time "internal error") with its
// what() text as the description and no source.
void HandleError(const QString& procName, const std::exception& err) noexcept;

// For use inside a catch block: reports the exception being handled, as the overloads above do
// (an exception of no standard type as error 51 "Unknown error"). Called with no exception being
// handled it reports error 0 with an empty description.
void HandleError(const QString& procName) noexcept;

// Appends "<date and time><TAB><message>" to the error log as HandleError does, without a
// message box: for what the program noted and went on from. Never throws.
//
// The line is handed to the error log's own writer and the call returns at once, on any thread:
// a log whose disk does not answer stops nothing, the music and the console's input included.
// The date and time are those of the call, and the lines reach the log in the order of the calls,
// from every thread (one writer; lines waiting together are written in one append, flushed once).
// The end of the program writes them before it ends (every writer's work is; FlushErrorLog).
void LogError(const QString& message) noexcept;

// Waits until every line handed to the error log before the call is on the disk, `limitMs`
// milliseconds at most (the thread blocks meanwhile): true when they are, false when the disk
// did not answer in time. For the end of the program, whose last lines must reach the log within
// its bound, and for what reads the log back.
bool FlushErrorLog(int limitMs) noexcept;

// Shows `message` in a notice that waits for nobody (the music plays on) and logs it as LogError
// does: for a failure met after the handler that asked for the work has returned, such as a save
// the writer could not make. Never throws.
void NoticeAndLog(const QString& message) noexcept;

// The forms layer's reporter of errors that event handlers leave unhandled: HandleError with the
// handler's name ("frmCons.PflRun_Click") as the procedure. The composition root installs it.
HandlerErrorReporter& ProgramErrorReporter();

// gAppFolder + the program name ("tarvo2007") + ".log"; with gAppFolder still empty the log lies in
// the current folder.
QString ErrorLogPath();

// Sets gAppFolder to the program folder with a trailing "/".
void InitAppFolder();

}  // namespace tarvo
