/*
 * Queries and controls PulseAudio sinks and sources synchronously over libpulse's callback API. A
 * public call goes through Impl, connects if the context is not ready, starts a libpulse operation
 * with a query record on the stack, and pumps the main loop until the callback marks that record
 * finished, the connection dies or the time limit passes. The callbacks therefore run on the
 * calling thread, inside that wait. Results are copied into Qt and standard types before libpulse
 * takes its structures back. Loop, context and last error text are shared by all calls, so a
 * connection stays open for the next one.
 */
#include "platform/mixer/SoundServer.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/volume.h>

#include <QCoreApplication>
#include <chrono>

namespace tarvo {

namespace {

using Clock = std::chrono::steady_clock;

// Groups libpulse error codes by what a caller can do about them. Codes that mean a refused,
// broken or unready connection all become NoServer; anything unlisted, including PA_ERR_UNKNOWN
// set by the callbacks below, becomes Failed.
SoundServerStatus statusOf(int paError) {
  switch (paError) {
    case PA_OK:
      return SoundServerStatus::Ok;
    case PA_ERR_NOENTITY:
      return SoundServerStatus::NotFound;
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED:
      return SoundServerStatus::Invalid;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_BADSTATE:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_KILLED:
      return SoundServerStatus::NoServer;
    case PA_ERR_TIMEOUT:
      return SoundServerStatus::TimedOut;
    default:
      return SoundServerStatus::Failed;
  }
}

// libpulse passes null for an absent string or property, which becomes a null QString here. The
// bytes are copied, so the result outlives the callback.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

void fillVolume(SoundPort& port, const pa_cvolume& v, int mute) {
  port.channels = v.channels;
  // The values array has a fixed size of PA_CHANNELS_MAX; only the first v.channels entries carry
  // meaning.
  port.volumes.assign(v.values, v.values + v.channels);
  port.mute = mute != 0;
}

SoundPort portFromSink(const pa_sink_info& i) {
  SoundPort p;
  p.index = i.index;
  p.name = text(i.name);
  p.description = text(i.description);
  fillVolume(p, i.volume, i.mute);
  p.running = i.state == PA_SINK_RUNNING;
  p.suspended = i.state == PA_SINK_SUSPENDED;
  // A device without ports has a null active_port, so it must be tested first. Such a device, and
  // one whose port availability is unknown, counts as not unplugged.
  p.unplugged = i.active_port && i.active_port->available == PA_PORT_AVAILABLE_NO;
  p.formFactor = text(pa_proplist_gets(i.proplist, PA_PROP_DEVICE_FORM_FACTOR));
  return p;
}

SoundPort portFromSource(const pa_source_info& i) {
  SoundPort p;
  p.index = i.index;
  p.name = text(i.name);
  p.description = text(i.description);
  fillVolume(p, i.volume, i.mute);
  p.running = i.state == PA_SOURCE_RUNNING;
  p.suspended = i.state == PA_SOURCE_SUSPENDED;
  p.unplugged = i.active_port && i.active_port->available == PA_PORT_AVAILABLE_NO;
  p.formFactor = text(pa_proplist_gets(i.proplist, PA_PROP_DEVICE_FORM_FACTOR));
  // An ordinary input has PA_INVALID_INDEX here and keeps monitorOf empty. For a monitor the field
  // must not stay empty, so when the sink's name is missing its index stands in, for example "3"
  // for sink 3.
  if (i.monitor_of_sink != PA_INVALID_INDEX) {
    p.monitorOf = text(i.monitor_of_sink_name);
    if (p.monitorOf.isEmpty()) p.monitorOf = QString::number(i.monitor_of_sink);
  }
  return p;
}

// What a list or lookup callback collects.
struct PortQuery {
  std::vector<SoundPort>* ports = nullptr;
  bool finished = false;
  int error = PA_OK;
};

// libpulse calls this once per entry with eol 0, then once more with eol positive at the end of
// the list or negative on failure. Convert is a template argument because a C callback pointer
// cannot carry state, and userdata already holds the PortQuery.
template <class Info, SoundPort (*Convert)(const Info&)>
void portCallback(pa_context* c, const Info* info, int eol, void* userdata) {
  auto* q = static_cast<PortQuery*>(userdata);
  if (eol < 0) {
    q->error = pa_context_errno(c);
    // The query has failed even if the context holds no error code. Leaving PA_OK would make
    // finish() report success.
    if (q->error == PA_OK) q->error = PA_ERR_UNKNOWN;
    q->finished = true;
    return;
  }
  if (eol > 0) {
    q->finished = true;
    return;
  }
  if (info) q->ports->push_back(Convert(*info));
}

struct SuccessQuery {
  bool finished = false;
  int error = PA_OK;
};

// Callback of the volume and mute commands. The error is stored before finished is set, and
// finish() reads it once the wait is over.
void successCallback(pa_context* c, int success, void* userdata) {
  auto* q = static_cast<SuccessQuery*>(userdata);
  if (!success) {
    q->error = pa_context_errno(c);
    if (q->error == PA_OK) q->error = PA_ERR_UNKNOWN;
  }
  q->finished = true;
}

struct VersionQuery {
  QString version;
  bool finished = false;
};

void serverInfoCallback(pa_context*, const pa_server_info* info, void* userdata) {
  auto* q = static_cast<VersionQuery*>(userdata);
  if (info) q->version = text(info->server_version);
  q->finished = true;
}

}  // namespace

// Holds the connection and does all the work behind the public class. A context never exists
// without its loop, because connectNow() creates the loop first and disconnect() releases it last.
// There is no destructor here, so the owner must call disconnect().
struct SoundServer::Impl {
  QString server;
  int timeoutMs;
  pa_mainloop* loop = nullptr;
  pa_context* ctx = nullptr;
  QString error;

  // A context still connecting counts as alive; only a failed or terminated one does not. Waits
  // use this to stop early when no answer can come any more, while ready() decides whether
  // requests may be sent.
  bool contextAlive() const {
    if (!ctx) return false;
    const pa_context_state_t s = pa_context_get_state(ctx);
    return s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED;
  }
  bool ready() const { return ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }

  // Runs the main loop until `done` holds or the time limit passes; false on time-out or when
  // the loop itself fails.
  template <class Pred>
  bool run(Pred done) {
    // One deadline covers the whole wait, however many loop rounds it takes. With 2000 ms and 500
    // ms already spent, the next poll may sleep at most 1,500,000 microseconds, the unit
    // pa_mainloop_prepare() takes. The steady clock keeps changes of the system time out of it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (pa_mainloop_prepare(loop, static_cast<int>(left)) < 0) return false;
      if (pa_mainloop_poll(loop) < 0) return false;
      if (pa_mainloop_dispatch(loop) < 0) return false;
    }
    return true;
  }

  SoundServerStatus fail(SoundServerStatus status, const QString& why) {
    error = why;
    return status;
  }

  SoundServerStatus failFromContext() {
    const int e = ctx ? pa_context_errno(ctx) : PA_ERR_CONNECTIONREFUSED;
    // A dead context is reported as NoServer whatever its error code says, since the next call has
    // to reconnect.
    if (!contextAlive()) return fail(SoundServerStatus::NoServer, text(pa_strerror(e)));
    return fail(statusOf(e), text(pa_strerror(e)));
  }

  // Waits for an operation whose callback sets `finished`; cancels it on time-out.
  SoundServerStatus wait(pa_operation* op, const bool& finished) {
    // A null operation means the request was never started, so no callback will come and the
    // reason is in the context.
    if (!op) return failFromContext();
    const bool inTime = run([&] { return finished || !contextAlive(); });
    if (!finished) {
      // The callback's userdata points to a record on the caller's stack. Without the cancel, a
      // late answer would write into it after the caller has returned.
      pa_operation_cancel(op);
      pa_operation_unref(op);
      if (!contextAlive())
        return fail(SoundServerStatus::NoServer, QStringLiteral("Connection to the server lost"));
      return fail(inTime ? SoundServerStatus::Failed : SoundServerStatus::TimedOut,
                  QStringLiteral("The sound server did not answer"));
    }
    pa_operation_unref(op);
    return SoundServerStatus::Ok;
  }

  SoundServerStatus finish(SoundServerStatus waited, int paError) {
    // When the wait itself failed, its status and error text stand, because the callback never
    // filled in paError.
    if (waited != SoundServerStatus::Ok) return waited;
    if (paError != PA_OK) return fail(statusOf(paError), text(pa_strerror(paError)));
    return SoundServerStatus::Ok;
  }

  // The context goes before the loop because it works through that loop's API. Clearing both
  // pointers lets this be called again at any time, also on a half-built connection.
  void disconnect() {
    if (ctx) {
      pa_context_disconnect(ctx);
      pa_context_unref(ctx);
      ctx = nullptr;
    }
    if (loop) {
      pa_mainloop_free(loop);
      loop = nullptr;
    }
  }

  template <class Info, SoundPort (*Convert)(const Info&), class Start>
  SoundServerStatus query(std::vector<SoundPort>& out, Start start) {
    out.clear();
    if (!ready() && !connectNow()) return SoundServerStatus::NoServer;
    PortQuery q;
    q.ports = &out;
    pa_operation* op = start(ctx, portCallback<Info, Convert>, &q);
    const SoundServerStatus s = finish(wait(op, q.finished), q.error);
    // Entries may have arrived before the failure or time-out; a partial list is never handed out.
    if (s != SoundServerStatus::Ok) out.clear();
    return s;
  }

  template <class Start>
  SoundServerStatus command(Start start) {
    if (!ready() && !connectNow()) return SoundServerStatus::NoServer;
    SuccessQuery q;
    pa_operation* op = start(ctx, successCallback, &q);
    return finish(wait(op, q.finished), q.error);
  }

  bool connectNow() {
    if (ready()) return true;
    // Clears away a failed or lost connection first, since a context cannot be connected a second
    // time.
    disconnect();
    loop = pa_mainloop_new();
    if (!loop) {
      error = QStringLiteral("Out of memory");
      return false;
    }
    QByteArray appName = QCoreApplication::applicationName().toUtf8();
    if (appName.isEmpty()) appName = "mixer";
    ctx = pa_context_new(pa_mainloop_get_api(loop), appName.constData());
    if (!ctx) {
      error = QStringLiteral("Out of memory");
      disconnect();
      return false;
    }
    const QByteArray address = server.toUtf8();
    // A null address makes libpulse choose its default server. The no-autospawn flag keeps it from
    // launching a daemon when none runs.
    if (pa_context_connect(ctx, server.isEmpty() ? nullptr : address.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      // The reason must be read before disconnect() frees the context that holds it.
      error = QStringLiteral("No sound server: ") + text(pa_strerror(pa_context_errno(ctx)));
      disconnect();
      return false;
    }
    const bool inTime = run([&] { return ready() || !contextAlive(); });
    if (!ready()) {
      error = inTime
                  ? QStringLiteral("No sound server: ") + text(pa_strerror(pa_context_errno(ctx)))
                  : QStringLiteral("No sound server: no answer within the time limit");
      disconnect();
      return false;
    }
    // The only place that clears the text: a later successful call on the same connection leaves
    // the previous failure readable.
    error.clear();
    return true;
  }

  SoundServerStatus port(bool isSink, const QString& name, SoundPort& out) {
    std::vector<SoundPort> found;
    const QByteArray n = name.toUtf8();
    SoundServerStatus s;
    if (isSink) {
      s = query<pa_sink_info, portFromSink>(found, [&](pa_context* c, auto cb, void* u) {
        return pa_context_get_sink_info_by_name(c, n.constData(), cb, u);
      });
    } else {
      s = query<pa_source_info, portFromSource>(found, [&](pa_context* c, auto cb, void* u) {
        return pa_context_get_source_info_by_name(c, n.constData(), cb, u);
      });
    }
    if (s != SoundServerStatus::Ok) return s;
    // Covers a lookup that ends normally without delivering an entry, so found.front() below is
    // never reached on an empty list.
    if (found.empty()) return fail(SoundServerStatus::NotFound, QStringLiteral("No such entity"));
    out = found.front();
    return s;
  }

  SoundServerStatus setVolume(bool isSink, const QString& name,
                              const std::vector<uint32_t>& volumes) {
    // Count and range are checked before any contact with the server, so bad values give Invalid
    // even when none is running.
    if (volumes.empty() || volumes.size() > PA_CHANNELS_MAX)
      return fail(SoundServerStatus::Invalid, QStringLiteral("Invalid channel count"));
    for (uint32_t v : volumes)
      if (!PA_VOLUME_IS_VALID(v))
        return fail(SoundServerStatus::Invalid, QStringLiteral("Invalid volume"));
    // The port's own channel count: one value sets every channel, several must match it (the
    // server would otherwise scale the whole volume to the loudest value given).
    SoundPort p;
    // This costs an extra round trip. The connect, the lookup and the command each get the full
    // time limit, so with 2000 ms a call that must connect first can take about 6 seconds.
    const SoundServerStatus s = port(isSink, name, p);
    if (s != SoundServerStatus::Ok) return s;
    // For a two-channel port, {65536} sets both channels to 100 % and {65536, 32768} sets them
    // separately, while three values are refused.
    if (p.channels < 1 || (volumes.size() != 1 && volumes.size() != size_t(p.channels)))
      return fail(SoundServerStatus::Invalid, QStringLiteral("Invalid channel count"));
    pa_cvolume cv;
    pa_cvolume_init(&cv);
    if (volumes.size() == 1) {
      pa_cvolume_set(&cv, static_cast<unsigned>(p.channels), volumes.front());
    } else {
      cv.channels = static_cast<uint8_t>(volumes.size());
      for (size_t c = 0; c < volumes.size(); ++c) cv.values[c] = volumes[c];
    }
    const QByteArray n = name.toUtf8();
    return command([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
      return isSink ? pa_context_set_sink_volume_by_name(c, n.constData(), &cv, cb, u)
                    : pa_context_set_source_volume_by_name(c, n.constData(), &cv, cb, u);
    });
  }

  // Needs no lookup of the port first, since mute has no channel count to match; a wrong name
  // comes back as the command's error.
  SoundServerStatus setMute(bool isSink, const QString& name, bool mute) {
    const QByteArray n = name.toUtf8();
    return command([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
      return isSink ? pa_context_set_sink_mute_by_name(c, n.constData(), mute ? 1 : 0, cb, u)
                    : pa_context_set_source_mute_by_name(c, n.constData(), mute ? 1 : 0, cb, u);
    });
  }
};

// Only stores the settings; the first call that needs the server connects. A time limit of zero or
// less is replaced by the default.
SoundServer::SoundServer(QString server, int timeoutMs) : d_(std::make_unique<Impl>()) {
  d_->server = std::move(server);
  d_->timeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
}

SoundServer::~SoundServer() { d_->disconnect(); }

bool SoundServer::connect() { return d_->connectNow(); }

void SoundServer::disconnect() { d_->disconnect(); }

// Without a running loop the context state would stay as the last call left it, so one
// non-blocking round is run before looking. This never reconnects.
bool SoundServer::isConnected() const {
  if (!d_->ctx) return false;
  // Let the loop notice a server that went away since the last call.
  if (d_->loop) pa_mainloop_iterate(d_->loop, 0, nullptr);
  return d_->ready();
}

QString SoundServer::errorText() const { return d_->error; }

// Connects on demand like the other queries. An empty result also stands for a failed connection
// or wait, with the reason in errorText().
QString SoundServer::serverVersion() {
  if (!d_->ready() && !d_->connectNow()) return {};
  VersionQuery q;
  pa_operation* op = pa_context_get_server_info(d_->ctx, serverInfoCallback, &q);
  if (d_->wait(op, q.finished) != SoundServerStatus::Ok) return {};
  return q.version;
}

SoundServerStatus SoundServer::listSinks(std::vector<SoundPort>& sinks) {
  return d_->query<pa_sink_info, portFromSink>(sinks, [](pa_context* c, auto cb, void* u) {
    return pa_context_get_sink_info_list(c, cb, u);
  });
}

SoundServerStatus SoundServer::listSources(std::vector<SoundPort>& sources) {
  return d_->query<pa_source_info, portFromSource>(sources, [](pa_context* c, auto cb, void* u) {
    return pa_context_get_source_info_list(c, cb, u);
  });
}

SoundServerStatus SoundServer::sink(const QString& name, SoundPort& port) {
  return d_->port(true, name, port);
}

SoundServerStatus SoundServer::source(const QString& name, SoundPort& port) {
  return d_->port(false, name, port);
}

SoundServerStatus SoundServer::setSinkVolume(const QString& name,
                                             const std::vector<uint32_t>& volumes) {
  return d_->setVolume(true, name, volumes);
}

SoundServerStatus SoundServer::setSourceVolume(const QString& name,
                                               const std::vector<uint32_t>& volumes) {
  return d_->setVolume(false, name, volumes);
}

SoundServerStatus SoundServer::setSinkMute(const QString& name, bool mute) {
  return d_->setMute(true, name, mute);
}

SoundServerStatus SoundServer::setSourceMute(const QString& name, bool mute) {
  return d_->setMute(false, name, mute);
}

}  // namespace tarvo
