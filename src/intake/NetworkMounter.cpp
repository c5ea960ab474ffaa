/*
 * Turns a typed share into a location URI and mounts it through GIO, holding the caller until the
 * attempt has ended. The mount itself is asynchronous: mount() keeps a MountState on its stack,
 * gives its address to the signal handlers and the finish callback, and turns GLib's default main
 * context until the callback sets `done`. The handlers answer GIO's questions from that state, and
 * the callback leaves the result there. As they all point into mount()'s stack frame, it must not
 * return before `done` is set, not even after a timeout.
 */
#include "intake/NetworkMounter.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QElapsedTimer>
#include <QUrl>

namespace tarvo {

namespace {

// How long a mount may take before it counts as failed.
constexpr int kMountTimeoutMs = 60000;

struct MountState {
  QByteArray password;
  QByteArray user;
  int asked = 0;
  bool done = false;
  bool ok = false;
  QString message;
};

void askPassword(GMountOperation* op, const char* /*message*/, const char* defaultUser,
                 const char* defaultDomain, GAskPasswordFlags flags, gpointer data) {
  auto* state = static_cast<MountState*>(data);
  // A second question means the password was refused: never loop on it.
  if (++state->asked > 1) {
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
    return;
  }
  if (flags & G_ASK_PASSWORD_NEED_USERNAME)
    g_mount_operation_set_username(
        op, state->user.isEmpty() ? (defaultUser && *defaultUser ? defaultUser : g_get_user_name())
                                  : state->user.constData());
  if (flags & G_ASK_PASSWORD_NEED_DOMAIN)
    g_mount_operation_set_domain(op, defaultDomain ? defaultDomain : "WORKGROUP");
  g_mount_operation_set_password(op, state->password.constData());
  g_mount_operation_set_password_save(op, G_PASSWORD_SAVE_NEVER);
  g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

// A question, such as whether to accept an unknown host key, is not answered on the user's behalf:
// the mount is aborted and reported as failed.
void askQuestion(GMountOperation* op, const char*, const char**, gpointer) {
  g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

void mounted(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<MountState*>(data);
  GError* error = nullptr;
  state->ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
  // GIO reports an existing mount as an error, though the share can be used. It counts as success
  // here, and the message stays empty.
  if (!state->ok && error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
    state->ok = true;
  if (error) {
    if (!state->ok) state->message = QString::fromUtf8(error->message);
    g_error_free(error);
  }
  state->done = true;
}

class GioMounter : public NetworkMounter {
 public:
  MountOutcome mount(const QString& location, const QString& password) override {
    MountOutcome outcome;
    const QString uri = networkLocationUri(location);
    if (uri.isEmpty()) {
      outcome.message = QStringLiteral("Not a network location: ") + location;
      return outcome;
    }
    MountState state;
    state.password = password.toUtf8();
    state.user = QUrl(uri).userName().toUtf8();

    GFile* file = g_file_new_for_uri(uri.toUtf8().constData());
    GMountOperation* op = g_mount_operation_new();
    g_signal_connect(op, "ask-password", G_CALLBACK(askPassword), &state);
    g_signal_connect(op, "ask-question", G_CALLBACK(askQuestion), &state);
    GCancellable* cancel = g_cancellable_new();
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, op, cancel, mounted, &state);

    QElapsedTimer clock;
    clock.start();
    GMainContext* context = g_main_context_default();
    bool cancelled = false;
    while (!state.done) {
      // Cancelling only asks GIO to stop. The loop goes on until mounted() has run with the
      // cancellation error, because the callback still writes to `state`.
      if (!cancelled && clock.elapsed() > kMountTimeoutMs) {
        g_cancellable_cancel(cancel);
        cancelled = true;
      }
      // FALSE keeps this call from blocking, so the clock is looked at again even when no event
      // comes; the 2 ms sleep below keeps the loop from taking a whole core.
      g_main_context_iteration(context, FALSE);
      if (!state.done) g_usleep(2000);
    }
    state.password.fill('\0');

    outcome.mounted = state.ok;
    outcome.message = state.message;
    if (state.ok) {
      if (char* path = g_file_get_path(file)) {
        outcome.localPath = QString::fromLocal8Bit(path);
        g_free(path);
      }
    }
    g_object_unref(cancel);
    g_object_unref(op);
    g_object_unref(file);
    return outcome;
  }
};

}  // namespace

QString networkLocationUri(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.startsWith(QLatin1String("\\\\"))) {
    QStringList parts = t.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so doubled or trailing backslashes do no harm; a text of
    // backslashes alone has no host and gives "".
    if (parts.isEmpty()) return QString();
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(parts.takeFirst());
    url.setPath(QLatin1Char('/') + parts.join(QLatin1Char('/')));
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
  }
  const QUrl url(t, QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 && !url.host().isEmpty())
    return url.toString(QUrl::FullyEncoded);
  return QString();
}

std::unique_ptr<NetworkMounter> makeGioMounter() { return std::make_unique<GioMounter>(); }

}  // namespace tarvo
