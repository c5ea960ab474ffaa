// Group replay: the recorded deck actions of a group playlist in the queue are run again in the
// order and at the intervals they were recorded. The replay runs in one call that waits with the
// event loop turning, so the console stays live and STOP (GroupAbort) ends it.
//
// A replay never takes a track off the air by a load: when the library lost a track of the replay
// (its events no longer run), a load recorded for the deck still on air goes to the other deck,
// and that track's events follow it there, so what plays goes on until a fade takes it off.
#include <QFileInfo>
#include <QPointer>
#include <cmath>

#include "app/FsystemControl.h"
#include "app/GroupScript.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackHolders.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

std::optional<double> numberField(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool frmCons::deckOnAir(int deck) const {
  return deckPlayer(deck)->PlayState() == MediaPlayer::mpPlaying && !Decks.mute(deck) &&
         Decks.volume(deck) < DeckModel::kVolumeMax;
}

int frmCons::firstQueueRowOf(const QString& trackId, int queueRows) const {
  for (int i = 1; i <= std::min(queueRows, Queue->count()); ++i)
    if (QString::number(Queue->entry(i).trackId) == trackId) return i;
  return 0;
}

int frmCons::groupLoadDeck(int r, int recorded, std::optional<long long> track,
                           const std::function<bool()>& aborted) {
  const int other = recorded == 2 ? 3 : 2;
  for (;;) {
    if (!deckOnAir(recorded)) return recorded;
    if (!deckOnAir(other)) {
      const long holds = Decks.trackId(other);
      if (holds < 1 || (track && holds == *track) || !groupReplay_->trackActsAfter(holds, r))
        return other;
    }
    DoEvents();
    if (aborted() || !services_.mixClock->wait(100) || aborted()) return 0;
  }
}

bool frmCons::runGroupRow(int r, int queueRows, bool& repeat,
                          const std::function<bool()>& aborted) {
  if (!groupReplay_->runs(r)) return true;
  // The row is copied: the library may renumber the table's track ids while the event waits.
  std::vector<QString> row = groupReplay_->row(r);
  const auto code = numberField(row[7]);
  if (!code) return true;
  // Deck fields other than 2 act on deck 2 (internal number 3).
  const int recorded = numberField(row[4]).value_or(0) == 2 ? 2 : 3;
  try {
    switch (static_cast<int>(*code)) {
      case 1: {
        // The first queue row of the track; a track in no row loads nothing, so the deck keeps
        // what it holds rather than taking whatever row happens to be selected.
        if (!firstQueueRowOf(row[3].trimmed(), queueRows)) return true;
        const int deck = groupLoadDeck(r, recorded, scriptTrackId(row[3]), aborted);
        if (deck == 0) return false;
        // The library may have taken the track away, or numbered it anew, during the wait.
        if (!groupReplay_->runs(r)) return true;
        row = groupReplay_->row(r);
        const int queueRow = firstQueueRowOf(row[3].trimmed(), queueRows);
        if (!queueRow) return true;
        selectQueueRow(queueRow);
        updload(deck);
        // While a deck plays the track comes once its files have been made ready aside: the
        // replay goes on after it, as after its recorded waits. STOP meanwhile ends it.
        waitUntil([&] { return aborted() || !deckLoadUnderWay(deck); }, -1);
        if (aborted()) return false;
        DoEvents();
        if (const auto track = scriptTrackId(row[3])) groupReplay_->placeTrack(*track, deck);
        return true;
      }
      case 3:
      case 5:
      case 9:
      case 13:
      case 15:
      case 17: {
        // The event follows its track to the deck its load went to, and acts on no other track.
        int deck = recorded;
        if (const auto track = scriptTrackId(row[3])) {
          if (const int placed = groupReplay_->deckOf(*track)) deck = placed;
          const long holds = Decks.trackId(deck);
          if (holds >= 0 && holds != *track) return true;
        }
        runGroupEvent(row, static_cast<int>(*code), deck);
        return true;
      }
      case 21:
        repeat = true;
        return true;
      default:
        return true;
    }
  } catch (const std::exception&) {
  }
  return true;
}

void frmCons::runGroupEvent(const std::vector<QString>& row, int code, int d) {
  switch (code) {
    case 3:
      if (Decks.status(d) == dsEmpty) break;
      groupStart(d);
      services_.transitions->updplay(*this, d);
      break;
    case 5:
      d == 2 ? Dub2Proc() : Dub3Proc();
      break;
    case 9: {
      // The log holds 50 - SldFadeSp; an empty or unreadable speed keeps the current one.
      if (const auto speed = numberField(row[6]))
        setClamped(SldFadeSp, 50 - static_cast<int>(std::nearbyint(std::clamp(*speed, -1e6, 1e6))));
      const bool part = numberField(row[5]).value_or(0) == 2;
      if (d == 2)
        part ? CmdPfade2proc() : CMdD2panproc();
      else
        part ? CmdPFade3proc() : CMdD3panproc();
      break;
    }
    case 13:
      if (Decks.status(d) != dsEmpty) StopDeck(d);
      break;
    case 15:
    case 17:
      if (const auto position = numberField(row[8]); position && *position >= 0)
        deckPlayer(d)->setCurrentPosition(*position);
      break;
    default:
      break;
  }
}

void frmCons::groupStart(int deck) {
  StartDeck(deck);
  // The recording has no crossfader: where the DJ's last fade left it, at the other deck's end,
  // the track would play near silent until the next recorded fade. With nothing else on air it
  // plays at its own level, as it did when it was recorded.
  if (!deckOnAir(deck == 2 ? 3 : 2)) takeUpAlone(deck);
}

void frmCons::PlayGrp() {
  if (groupReplayRunning_) return;
  groupReplayRunning_ = true;
  QPointer<frmCons> self(this);
  struct Done {
    QPointer<frmCons> console;
    ~Done() {
      if (!console) return;
      console->groupReplayRunning_ = false;
      console->groupReplay_.reset();
    }
  } done{self};
  const auto aborted = [this, self] { return !self || GroupAbort; };

  const int c = Queue->count();
  const QStringList lines = Queue->model().groupScripts();
  GroupRow = 0;
  GroupRowCount = groupScriptRowCount(lines);
  DoEvents();
  if (aborted()) return;
  // Rows that are empty or whose time does not read have no place in the timing: dropped.
  const EventRows table = groupScriptRows(lines);
  EventRows rows(1, table[0]);
  for (size_t r = 1; r < table.size(); ++r)
    if (readScriptTime(table[r][2])) rows.push_back(table[r]);
  Sort(rows);
  // The table the library reaches while the replay runs (a delete, a library load).
  groupReplay_ = std::make_unique<GroupReplayTable>(std::move(rows));
  const GroupReplayTable& replay = *groupReplay_;
  const int n = replay.count();
  GroupRowCount = n;

  // Wait for the track on air to end.
  const auto onAir = [this](int deck) {
    return deckPlayer(deck)->PlayState() == MediaPlayer::mpPlaying && Decks.volume(deck) < 10;
  };
  const double one = onAir(2) ? Decks.duration(2) : 0;
  const double two = onAir(3) ? Decks.duration(3) : 0;
  if (one > 0 || two > 0) {
    const int deck = two >= one ? 3 : 2;
    while (Decks.status(deck) == dsPlaying) {
      DoEvents();
      if (aborted() || !services_.mixClock->wait(50) || aborted()) return;
    }
  }

  bool repeat = false;
  for (;;) {
    if (n < 1) break;
    ClearCancelRequest();  // each pass from row 1 starts without a stale cancel
    groupReplay_->clearPlaces();
    // The replay's first track starts as soon as it is loaded: the time before its start was
    // the DJ's cueing, not part of the performance. Every later interval is kept.
    const int firstStart = replay.firstStartRow();
    GroupRow = 1;
    if (!runGroupRow(1, c, repeat, aborted) || aborted()) return;
    for (int r = 2; r <= n; ++r) {
      const int wait = *readScriptTime(replay.row(r)[2]) - *readScriptTime(replay.row(r - 1)[2]);
      if (r > firstStart && wait > 0 && !waitMs(qint64(wait) * 1000, aborted)) return;
      DoEvents();
      if (aborted()) return;
      GroupRow = r;
      if (!runGroupRow(r, c, repeat, aborted)) return;
      DoEvents();
      if (aborted()) return;
    }
    DoEvents();
    if (aborted()) return;
    // Nothing is left to play when every track of the replay has left the library.
    if (!repeat || !replay.anyEventLeft()) break;
  }
  if (gGroupPlayOn) {
    // The replay has run through: stop it. Its last track plays out as part of the replay,
    // without the end-of-track warning of a track played by hand.
    for (int deck : {2, 3}) replayTail_[size_t(deck - 2)] = Decks.status(deck) == dsPlaying;
    Option5_Click();
  }
}

namespace {

// True when the deck holds the track with this id (ids above 0) or this music file.
bool holdsTrack(const DeckModel& decks, int deck, long long trackId, const QString& path) {
  if (decks.status(deck) == dsEmpty) return false;
  return (trackId > 0 && decks.trackId(deck) == trackId) ||
         (!path.isEmpty() && decks.deck(deck).path == path);
}

}  // namespace

QString frmCons::deckTrackName(int deck) const {
  const QString& path = Decks.deck(deck).path;
  return path.isEmpty() ? Decks.title(deck) : ProperCase(QFileInfo(path).completeBaseName());
}

int frmCons::followTrackRename(const TrackFileRename& r) {
  const int changed = Queue->followTrackRename(r.trackId, r.oldPath, r.newPath, r.newText);
  for (int deck = 2; deck <= 3; ++deck) {
    if (!holdsTrack(Decks, deck, r.trackId, r.oldPath)) continue;
    // The player keeps the file it opened; the deck names the file by its new name.
    Decks.setPath(deck, r.newPath);
    Decks.setTitle(deck, deckTrackName(deck));
  }
  services_.extensions->trackRenamed(*this, r);
  return changed;
}

int frmCons::trackDeleted(long long trackId, const QString& path) {
  const QStringList ids = Queue->scriptIdsOfTrack(trackId, path);
  const int removed = Queue->removeTrackRows(trackId, path);
  if (groupReplay_) groupReplay_->dropTracks(ids);
  // A deck plays on what it opened, but the track is no longer in the library: its title says so
  // after the song title, which a long title keeps readable while its artist gives way.
  for (int deck = 2; deck <= 3; ++deck)
    if (holdsTrack(Decks, deck, trackId, path))
      Decks.setTitle(deck, deckTrackName(deck) + QStringLiteral(" (File Deleted)"));
  services_.extensions->trackDeleted(*this, trackId, path);
  return removed;
}

void frmCons::followTrackIds(const TrackIdMap& map) {
  if (map.identity()) return;
  Queue->followTrackIds(map);
  // A deck keeps what it holds; a track that is gone leaves it as a file of no library track
  // (id 0), named by its file.
  for (int deck = DeckModel::kFirstDeck; deck <= DeckModel::kLastDeck; ++deck) {
    const long id = Decks.trackId(deck);
    if (id >= 1) Decks.setTrackId(deck, static_cast<long>(map.newId(id)));
  }
  for (long& id : PreviewHistory)
    if (id >= 1) id = static_cast<long>(map.newId(id));
  if (groupReplay_) groupReplay_->followTrackIds(map);
  services_.extensions->trackIdsChanged(*this, map);
}

}  // namespace tarvo
