#include "platform/forms/EventBoundary.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/InputHold.h"
#include "platform/fso/DurableBatch.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

HandlerErrorReporter* gReporter = nullptr;

struct Frame {
  QPointer<Form> form;
  bool watch = false;  // the form was loaded when the frame began
};

std::vector<Frame>& frames() {
  static std::vector<Frame> stack;
  return stack;
}

std::vector<QPointer<Form>>& unloadedForms() {
  static std::vector<QPointer<Form>> pending;
  return pending;
}

bool gReapQueued = false;
int gHandlersHeld = 0;

void reap();

// Asks the event loop to delete the unloaded forms once it gets there.
void queueReap(int delayMs = 0) {
  if (gReapQueued || unloadedForms().empty() || !QCoreApplication::instance()) return;
  gReapQueued = true;
  QTimer::singleShot(delayMs, QCoreApplication::instance(), [] {
    gReapQueued = false;
    reap();
  });
}

void reap() {
  if (!frames().empty()) return;  // queued again when the last frame ends
  // A modal dialog (a message box shown outside any handler) runs an event loop of its own; the
  // form may be its owner, or the code that opened it may be the form's.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
      QApplication::activeModalWidget())
    return queueReap(50);
  detail::deleteUnloadedFormsNow();
}

QString describeSource(const QObject* source) {
  if (!source) return QString();
  if (!source->objectName().isEmpty()) return source->objectName();
  if (const auto* action = qobject_cast<const QAction*>(source)) {
    QString text = action->text();
    text.remove(u'&');
    return text;
  }
  QString cls = QString::fromLatin1(source->metaObject()->className());
  return cls.mid(cls.lastIndexOf(u':') + 1);
}

void logError(const QString& procedure, const std::exception& error) {
  if (const auto* vb = dynamic_cast<const VbError*>(&error))
    qCritical().noquote() << "Unhandled error" << vb->number() << "in" << procedure << ":"
                          << vb->description();
  else
    qCritical().noquote() << "Unhandled error in" << procedure << ":" << error.what();
}

void report(const QString& procedure, const std::exception& error, bool show) {
  if (show && gReporter) {
    gReporter->report(procedure, error);
    return;
  }
  logError(procedure, error);
}

}  // namespace

HandlerErrorReporter* setHandlerErrorReporter(HandlerErrorReporter* reporter) {
  HandlerErrorReporter* before = gReporter;
  gReporter = reporter;
  return before;
}

Form* owningForm(const QObject* object) {
  for (QObject* o = const_cast<QObject*>(object); o; o = o->parent())
    if (auto* f = qobject_cast<Form*>(o)) return f;
  return nullptr;
}

QString handlerName(const QObject* source, const char* event) {
  const Form* form = owningForm(source);
  const QString what = QString::fromLatin1(event);
  if (form && form == source) return describeSource(form) + QStringLiteral(".Form_") + what;
  QString name = describeSource(source) + u'_' + what;
  if (form) name = describeSource(form) + u'.' + name;
  return name;
}

HandlerEnd runHandler(QObject* source, const char* event, const std::function<void()>& handler,
                      bool reportErrors) {
  if (!handler || gHandlersHeld > 0) return HandlerEnd::Completed;
  // An event queued for a form before it was unloaded (a click, a key, a timer's tick, a signal
  // of one of its controls) reaches no handler of it: what the handler would use went with the
  // unload.
  if (const Form* form = owningForm(source); form && form->wasUnloaded())
    return HandlerEnd::FormUnloaded;
  // The name is taken first: the handler may unload the form (its object stays until the
  // frame ends, but its name may change).
  QPointer<QObject> guard(source);
  detail::ProcedureFrame frame(owningForm(source));
  // A handler let in by a wait of a procedure that holds a batch of saves open is a procedure of
  // its own: its saves are on the disk when it says they are done, not at the end of that batch.
  const DurableBatch::SetAside batchOfTheWaitingProcedure;
  try {
    handler();
    return HandlerEnd::Completed;
  } catch (const FormUnloadedUnwind&) {
    return HandlerEnd::FormUnloaded;
  } catch (const std::exception& e) {
    // Shown while the frame still holds the form: the message box runs an event loop.
    report(handlerName(guard.data(), event), e, reportErrors);
    return HandlerEnd::Failed;
  } catch (...) {
    report(handlerName(guard.data(), event), std::runtime_error("Unknown error"), reportErrors);
    return HandlerEnd::Failed;
  }
}

HandlersHeld::HandlersHeld() { ++gHandlersHeld; }
HandlersHeld::~HandlersHeld() { --gHandlersHeld; }

void onMenuClick(QAction* item, std::function<void()> handler) {
  QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(handler)] {
    // Chosen while a hold keeps the user's input back (not by the hand, whose clicks and keys
    // the hold takes first, but by an assistive technology): it does nothing, as a click given
    // and let go of meanwhile.
    if (inputHeldFrom(item)) return;
    runHandler(item, "Click", handler);
  });
}

void singleShotHandler(int ms, QObject* source, const char* event, std::function<void()> handler) {
  if (!source || !handler) return;
  // The source is the timer's context: the step goes with it. A form loaded now and unloaded by
  // the time the step is due drops it (its object may live on until no procedure of it runs).
  QPointer<Form> form = owningForm(source);
  const bool loaded = form && form->isFormLoaded();
  QTimer::singleShot(ms, source, [source, event, form, loaded, handler = std::move(handler)] {
    if (loaded && (!form || !form->isFormLoaded())) return;
    runHandler(source, event, handler);
  });
}

namespace detail {

ProcedureFrame::ProcedureFrame(Form* form) {
  frames().push_back(Frame{form, form != nullptr && form->isFormLoaded()});
}

ProcedureFrame::~ProcedureFrame() {
  frames().pop_back();
  if (frames().empty()) queueReap();
}

void endProcedureIfFormUnloaded() {
  if (frames().empty()) return;
  const Frame& top = frames().back();
  if (!top.watch) return;
  if (top.form && top.form->isFormLoaded()) return;
  throw FormUnloadedUnwind{top.form.data()};
}

void deleteWhenIdle(Form* form) {
  unloadedForms().emplace_back(form);
  if (frames().empty()) queueReap();
}

void deleteUnloadedFormsNow() {
  // Deleting a form can unload and release others (its Unload already ran; its children's
  // destructors may not be so kind), so the list is taken whole first.
  while (!unloadedForms().empty()) {
    std::vector<QPointer<Form>> batch;
    batch.swap(unloadedForms());
    for (const QPointer<Form>& f : batch) delete f.data();
  }
}

bool procedureRunning() { return !frames().empty(); }

}  // namespace detail

void runAside(QObject* receiver, std::function<void()> work, std::function<void()> then) {
  // The result goes to a courier of the receiver's: the receiver's end takes the courier with it,
  // and the thread, which may end much later, then hands the result to nobody.
  struct Post {
    std::mutex mutex;
    QObject* courier = nullptr;
  };
  auto post = std::make_shared<Post>();
  post->courier = new QObject(receiver);
  QObject::connect(post->courier, &QObject::destroyed, [post] {
    const std::lock_guard lock(post->mutex);
    post->courier = nullptr;
  });
  std::thread([post, work = std::move(work), then = std::move(then)]() mutable {
    work();
    const std::lock_guard lock(post->mutex);
    if (!post->courier) return;
    QObject* courier = post->courier;
    QMetaObject::invokeMethod(
        courier,
        [courier, then = std::move(then)] {
          courier->deleteLater();
          then();
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace tarvo
