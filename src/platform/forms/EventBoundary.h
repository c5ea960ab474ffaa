#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QAction;
class QObject;

namespace tarvo {

class Form;

// Where the forms layer hands an event to the program's handler (a button's Click, a timer's
// tick, a list's Click, a key or mouse handler, a menu item, a form event), it runs the handler
// through runHandler, which keeps two rules for every form:
//
// - No error escapes a handler. An error the handler does not handle itself goes to the installed
//   HandlerErrorReporter (the program shows and logs it as its error handler does) and the program
//   goes on.
// - A form's object outlives its procedures. unload() hides the form and marks it unloaded at
//   once, but the object is deleted only when no handler and no wait is running any more (never
//   inside DoEvents, a wait or a message box). A handler that comes back from a wait (DoEvents,
//   waitAtLeast, waitUntil) and finds its own form unloaded ends quietly there: the wait throws
//   FormUnloadedUnwind, and the delivery that started the handler catches it. An event queued for
//   a form before it was unloaded runs none of its handlers at all.

// Receives the errors that handlers leave unhandled.
class HandlerErrorReporter {
 public:
  virtual ~HandlerErrorReporter() = default;
  // `procedure` names the handler as "Form.Control_Event" ("frmCdPlayer.Timer2_Timer"), or
  // "Form.Form_Event" for a form's own events. Must not throw.
  virtual void report(const QString& procedure, const std::exception& error) noexcept = 0;
};

// Installs the reporter (nullptr: none; the errors are then written to the debug log only). The
// caller keeps ownership. Returns the one installed before.
HandlerErrorReporter* setHandlerErrorReporter(HandlerErrorReporter* reporter);

// Thrown by a wait that returns into a handler whose form was unloaded during the wait. It is no
// std::exception, so the handlers' own error handlers let it pass; runHandler and loadForm end
// the procedure quietly when it reaches them.
struct FormUnloadedUnwind {
  const Form* form = nullptr;
};

enum class HandlerEnd {
  Completed,     // the handler returned
  Failed,        // it raised an error (reported unless the caller asked otherwise)
  FormUnloaded,  // it came back from a wait to its unloaded form and ended there, or its form
                 // was unloaded before it could start
};

// Runs `handler` as the handler of `event` ("Click", "Timer", "KeyPress") of `source` (a control,
// a timer, a menu item, or a form for its own events). An empty handler does nothing. With
// `reportErrors` false the error is only logged and the caller decides (a timer reports once
// until a tick runs cleanly).
HandlerEnd runHandler(QObject* source, const char* event, const std::function<void()>& handler,
                      bool reportErrors = true);

// While one lives, runHandler runs no handler: the events that would run one are passed by. For
// the end of the program, which keeps the event loop turning while its last writes reach the
// disk and must run nothing of its windows meanwhile.
class HandlersHeld {
 public:
  HandlersHeld();
  ~HandlersHeld();
  HandlersHeld(const HandlersHeld&) = delete;
  HandlersHeld& operator=(const HandlersHeld&) = delete;
};

// The name runHandler gives a handler in its reports: "Form.Control_Event".
QString handlerName(const QObject* source, const char* event);

// Connects a menu item's click to its handler through runHandler.
void onMenuClick(QAction* item, std::function<void()> handler);

namespace detail {
// Calls `handler` with the signal's arguments when it takes them, else with none.
template <class Handler, class... Args>
void callWithOrWithout(const Handler& handler, const Args&... args) {
  if constexpr (std::is_invocable_v<const Handler&, const Args&...>)
    handler(args...);
  else
    handler();
}
}  // namespace detail

// Connects `signal` of `sender` to `handler` through runHandler, as the `event` handler of
// `source` (the control the handler belongs to: it names the handler in reports, and the
// connection ends with it). The handler takes the signal's arguments, or none. Every signal of a
// widget, a timer or a player that runs program code is connected this way, never directly: an
// error thrown by a direct connection leaves through the event loop and ends the program.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, QObject* source,
                                       const char* event, Handler handler) {
  return QObject::connect(sender, signal, source,
                          [source, event, handler = std::move(handler)](const auto&... args) {
                            runHandler(source, event,
                                       [&] { detail::callWithOrWithout(handler, args...); });
                          });
}

// Runs `handler` once, `ms` milliseconds from now (0: once the event loop gets there), through
// runHandler as the `event` handler of `source`. It is dropped when `source` is deleted, or its
// form unloaded, before then: a delayed step of a form that has closed meanwhile ends quietly.
void singleShotHandler(int ms, QObject* source, const char* event, std::function<void()> handler);

// Runs `work` on a thread of its own, then `then` on the thread of `receiver`'s event loop; not
// when `receiver` is gone by then. The result comes through a courier `receiver` owns (a plain
// QObject child, gone once it has handed the result over), so a receiver's end takes the result
// with it. The thread is never waited for: work on a disk that does not answer keeps only its own
// thread waiting.
void runAside(QObject* receiver, std::function<void()> work, std::function<void()> then);

// runAside with what `work` gives handed to `done`.
template <class Result>
void runAside(QObject* receiver, std::function<Result()> work,
              std::function<void(std::shared_ptr<Result>)> done) {
  auto result = std::make_shared<std::shared_ptr<Result>>();
  runAside(
      receiver, [work = std::move(work), result] { *result = std::make_shared<Result>(work()); },
      [done = std::move(done), result] { done(std::move(*result)); });
}

// The form a control, timer or menu item belongs to (the nearest Form among its parents, itself
// included), or nullptr.
Form* owningForm(const QObject* object);

namespace detail {

// While one lives, a procedure counts as running: unloaded forms are not deleted. A frame made
// for a form makes the waits inside it end the procedure when the form is unloaded; a frame of
// nullptr (as every wait makes) only holds the deletion back.
class ProcedureFrame {
 public:
  explicit ProcedureFrame(Form* form);
  ~ProcedureFrame();
  ProcedureFrame(const ProcedureFrame&) = delete;
  ProcedureFrame& operator=(const ProcedureFrame&) = delete;
};

// Called by the waits when they return: throws FormUnloadedUnwind when the innermost procedure
// frame belongs to a form that has been unloaded since the frame began.
void endProcedureIfFormUnloaded();

// Takes an unloaded form for deletion once no procedure is running.
void deleteWhenIdle(Form* form);

// Deletes every unloaded form now (for flushDeferredDeletes).
void deleteUnloadedFormsNow();

// True while a handler or a wait is running.
bool procedureRunning();

}  // namespace detail

}  // namespace tarvo
