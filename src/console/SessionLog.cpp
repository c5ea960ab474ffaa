#include "console/SessionLog.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/GroupScript.h"
#include "console/Session.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// Whole seconds of a length, fraction dropped; 0 for a value that is no length.
long long wholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return 0;
  return static_cast<long long>(Fix(seconds));
}

[[noreturn]] void sessionGone() {
  throw VbError(91, QString(), QStringLiteral("Object variable or With block variable not set"));
}

}  // namespace

QString SessionEventDescription(int code) {
  switch (code) {
    case seTrackStarted:
      return QStringLiteral("Track Started");
    case seDubStarted:
      return QStringLiteral("Dub Started");
    case seDubEnded:
      return QStringLiteral("Dub Ended");
    case seFadeStarted:
      return QStringLiteral("Fade Started");
    case seFadeEnded:
      return QStringLiteral("Fade Ended");
    case seTrackStopped:
      return QStringLiteral("Track Stopped");
    case sePositionBack:
    case sePositionForward:
      return QStringLiteral("Track Position Changed");
    case seEndOfTrack:
      return QStringLiteral("End Of Track Reached");
  }
  return QString();
}

QString TransitionKindText(int kind) {
  switch (kind) {
    case tkDub:
      return QStringLiteral("Dub");
    case tkPartFade:
      return QStringLiteral("Part");
    case tkPanFade:
      return QStringLiteral("Pan");
  }
  return QStringLiteral("N/A");
}

QString SessionTimeText(SessionTime time) { return clockText(time.count() / 1000); }

void SessionLog::LogSessionEvent(const SessionEvent& event) {
  const int code = event.code, deck = event.deck, kind = event.kind, position = event.position;
  const long long trackId = event.trackId;
  const SessionTime eventTime = event.time;
  try {
    QPointer<Session> session = &form<Session>();
    // The message loop runs in between; the form is checked again after every yield.
    auto list = [&session]() -> ListItemCollection {
      if (!session) sessionGone();
      return session->ListView1->ListItems();
    };

    const int n = list().Count();
    QString description;
    if (code == seLoad) {
      // A library track by its stored name; a file the library does not hold (a sound bite, id
      // 0, or a track removed since it was queued) by its file name, as the daily log names it.
      description = isLiveTrack(trackId) ? gTrackName[size_t(trackId)] : event.fileName;
    } else {
      description = SessionEventDescription(code);
    }
    const QString timeText = SessionTimeText(eventTime);

    // An end row whose start row is not the last one (another event came in between) moves the
    // time of that last row on to this event's time.
    if ((code == seDubEnded || code == seFadeEnded) && n >= 1) {
      ListItem* last = list().Item(n);
      const int startCode = code == seDubEnded ? seDubStarted : seFadeStarted;
      if (Val(last->text(scCode)) != startCode) last->setSubItems(scTime, timeText);
    }

    const QString kindText = TransitionKindText(kind);
    int speed = -1;
    if (code == seFadeStarted || code == seFadeEnded) {
      speed = std::max(1, 50 - event.fadeSpeed);
    }

    DoEvents();
    while (list().Count() >= kSessionListCap) {
      list().Remove(1);
      session->Label1->setCaption(QStringLiteral("Listing Last 200 Elements in Current Session"));
      DoEvents();
    }
    session->Label1->setCaption(QStringLiteral("Listed Element ") +
                                QString::number(list().Count() + 1) + QStringLiteral(" Of 200"));

    const double duration = event.deckLength;
    ListItem* item = list().Add(description);
    item->setSubItems(scTime, timeText);
    item->setSubItems(scTrackId, QString::number(trackId));
    item->setSubItems(scDeck, sessionDeckText(deck));
    item->setSubItems(scFadeType, kindText);
    item->setSubItems(scArguments, QString());
    item->setSubItems(scFade, QString::number(kind));
    item->setSubItems(scSpeed, QString::number(speed));
    item->setSubItems(scCode, QString::number(code));
    item->setSubItems(scPos, QString::number(position));
    item->setSubItems(scLength, QString::number(wholeSeconds(duration)));

    DoEvents();
    if (session) session->update();
  } catch (const std::exception& e) {
    // Said once, in a message that does not stop the music.
    if (failureSaid_) return;
    failureSaid_ = true;
    ShowNotice(QStringLiteral("The session list could not take an event: ") + describe(e) +
               QStringLiteral("\r\nThe rows listed before are kept and the music plays on; "
                              "this is said once."));
  }
}

}  // namespace tarvo
