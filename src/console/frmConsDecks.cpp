// Decks: loading a queue row into a deck, transport, the end of a track and its duration
// correction.
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/TrackFileReach.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/StdControls.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

void frmCons::showDeck(int deck, unsigned fields) {
  const DeckState& d = Decks.deck(deck);
  if (fields & DeckModel::fStatus) {
    LblDeckStat[deck - 1]->setCaption(QString::number(d.status));
    if (ListView2) ListView2->viewport()->update();  // repaints the queue's marks
  }
  if (deck == 1) return;
  const int k = deck - 2;
  if (fields & DeckModel::fTrack) LblMref[k]->setCaption(QString::number(d.trackId));
  if (fields & DeckModel::fTitle) lbldisplay[k]->setCaption(d.title);
  if (fields & DeckModel::fPath) TempText[deck]->setText(d.path);
  if (fields & DeckModel::fInfo) (k == 0 ? Text16 : Text17)->setText(d.info);
  if (fields & DeckModel::fGenInfo) LblGenInfo[k]->setCaption(d.genInfo);
  if (fields & DeckModel::fTimings)
    for (size_t j = 0; j < d.timings.size(); ++j) TimingBox[k][j]->setText(d.timings[j]);
  if (fields & DeckModel::fMute) {
    deckPlayer(deck)->setMute(d.mute);
    (k == 0 ? Command26 : Command27)
        ->setCaption(d.mute ? QStringLiteral("Play") : QStringLiteral("Mute"));
  }
  if (fields & DeckModel::fVolume) {
    // The slider shows the deck's own level; the player plays it under the talk-over's duck.
    // A start armed on the other deck's end (automatic play's) is at full under the duck in
    // force, and stays so once made, until the console takes the deck over.
    deckPlayer(deck)->setVolume(-2L * Decks.audibleVolume(deck));
    deckPlayer(deck)->engine().setStartAfterEndVolume(followOnVolume());
    (k == 0 ? SldVolLeft : SldVolRight)->setValue(d.volume);
  }
  if (fields & DeckModel::fRate) {
    Label* l = k == 0 ? Label36 : Label37;
    l->setForeColor(d.rate < 10 ? 0xFF : d.rate == 10 ? 0xFF00 : 0xFFFF00);
    l->setCaption(QString::number(d.rate - 10));
    deckPlayer(deck)->setRate(d.rate / 10.0);
    (k == 0 ? UpDown1 : UpDown2)->setValue(d.rate);
  }
}

int frmCons::selectedQueueRow() const {
  for (int i = 1; i <= Queue->count(); ++i)
    if (Queue->row(i)->Selected()) return i;
  return 0;
}

void frmCons::logEvent(int code, int deck, long position) {
  if (gGroupPlayOn || gAutoPlayOn) return;
  logSession(code, Display.sessionSeconds(), deck, tkNone, position);
}

void frmCons::logSession(int code, double time, int deck, int kind, long position) {
  SessionEvent e;
  e.code = code;
  e.time = SessionTime(static_cast<long long>(time * 1000));
  e.deck = deck;
  e.trackId = Decks.trackId(deck);
  e.kind = kind;
  e.position = static_cast<int>(position);
  e.fadeSpeed = SldFadeSp->Value();
  e.deckLength = Decks.duration(deck == 2 ? 2 : 3);
  e.fileName = QFileInfo(Decks.deck(deck).path).completeBaseName();
  services_.sessionEvents->log(e);
}

void frmCons::mark(int deck, int kind) { queueMarks().markQueueRow(Decks.queueRow(deck), kind); }

void frmCons::SetConsoleEnabled(bool enabled) { setEnabled(enabled); }

void frmCons::Label8_Click() {
  if (!Fade->running() && CmdLoad2->isEnabled()) CmdLoad2_Click();
}
void frmCons::Label9_Click() {
  if (!Fade->running() && CmdLoad3->isEnabled()) CmdLoad3_Click();
}

void frmCons::readyForLoad(int deck) {
  const int k = deck - 2;
  Decks.setRate(deck, 10);
  Label20[k]->hide();
  placeCautionBelow(Picture1[k == 0 ? 7 : 11]->objectName());
}

void frmCons::loadButton(int deck) {
  if (Fade->running()) return;
  const int k = deck - 2;
  const int other = k == 0 ? 3 : 2;
  try {
    readyForLoad(deck);
    QString rowText;
    if (!PreviewMode) {
      const int row = selectedQueueRow();
      if (!row) return;
      rowText = Queue->entry(row).text;
      // In automatic play only a deck that waits with the track (loaded) or plays it holds it:
      // one whose track stopped or played out takes the row afresh, to play it from its start.
      const bool holds =
          !gAutoPlayOn || Decks.status(deck) == dsLoaded || Decks.status(deck) == dsPlaying;
      if (holds && rowText.compare(Decks.title(deck), Qt::CaseInsensitive) == 0) {
        // The deck holds this track already and loads nothing; when the row it was loaded from
        // went with a clear of the queue, the chosen row is the one its Played or Faded mark
        // belongs to.
        if (!Queue->model().findSerial(Decks.queueRow(deck)))
          Decks.setQueueRow(deck, Queue->entry(row).serial);
        return;
      }
    }
    if (gAutoPlayOn) {
      updload(deck);
      return;
    }
    const int threshold = k == 0 ? 200 : 300;
    const QString deckName = k == 0 ? QStringLiteral("1") : QStringLiteral("2");
    const QString otherName = k == 0 ? QStringLiteral("2") : QStringLiteral("1");
    CautionRequest ask;
    if (Decks.status(deck) == dsPlaying && Decks.volume(deck) < threshold) {
      ask.kind = k == 0 ? CautionRequest::Deck1 : CautionRequest::Deck2;
      ask.message = "\n" + QStringLiteral("DECK %1 IS PLAYING LIVE !").arg(deckName);
      ask.action = QStringLiteral("LOAD NEW TRACK");
      PrepareCaution(ask);
    } else if (!PreviewMode && rowText.compare(Decks.title(other), Qt::CaseInsensitive) == 0) {
      ask.kind = k == 0 ? CautionRequest::LoadDeck1 : CautionRequest::LoadDeck2;
      ask.message = "\n" + QStringLiteral("TRACK ALREADY LOADED IN DECK %1 !").arg(otherName);
      ask.action = QStringLiteral("LOAD SAME TRACK");
      PrepareCaution(ask);
    } else {
      updload(deck);
      return;
    }
    ShowCautionPanel();
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()) + (k == 0 ? " conc10" : " conc11"));
  }
}

namespace {

QString twoDigits(long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The names after the head of a comma list, at most four, each after ": "; "None" without any.
QString namesText(const QString& line) {
  const QStringList parts = line.split(QLatin1Char(','));
  QString out;
  for (int i = 1; i < parts.size() && i <= 4; ++i) out += QStringLiteral(": ") + parts[i];
  return out.isEmpty() ? QStringLiteral("None") : out;
}

}  // namespace

QString frmCons::DeckInfoHead(const QString& date, const QString& hiPos, const QString& bpm,
                              long seconds) {
  return QStringLiteral("Date : ") + date + "   " + "Hi Pos : " + hiPos + "   " + "BPM : " + bpm +
         "   " + "Dur : " + twoDigits(seconds / 60) + ":" + twoDigits(seconds % 60);
}

void frmCons::fitDeckInfo() {
  // The first line of a deck's information is read at a glance: the widest one a library holds
  // (a date, a chart position of three digits, a tempo with a decimal, a long track) stays on one
  // line, with the scroll bar that the comments and requests bring.
  const QString widest = DeckInfoHead(QStringLiteral("0000-xxx"), QStringLiteral("100"),
                                      QStringLiteral("128.5"), 59 * 60 + 59);
  for (TextBox* box : {Text16, Text17}) narrowFontToFit(box, widest, box->lineWidth());
}

bool frmCons::aDeckPlays() const {
  for (int deck = DeckModel::kFirstDeck; deck <= DeckModel::kLastDeck; ++deck)
    if (Decks.status(deck) == dsPlaying) return true;
  return false;
}

frmCons::LoadChoice frmCons::chooseLoad() {
  LoadChoice choice;
  if (PreviewMode) {
    // Random library tracks not picked before in this round, in a random order: the first whose
    // file is there is the pick. The untried tracks are tried once each, so the pick ends when
    // every track has been tried, whatever the library holds.
    choice.preview = true;
    const int top = trackCount();
    PreviewPick = PreviewPick >= top - 1 ? 0 : PreviewPick + 1;
    PreviewHistory.resize(size_t(PreviewPick) + 1);
    choice.previewSlot = PreviewPick;
    const std::unordered_set<long> earlier(PreviewHistory.begin(), PreviewHistory.end() - 1);
    std::vector<long> untried;
    untried.reserve(static_cast<size_t>(std::max(top, 0)));
    for (long id = 1; id <= top; ++id)
      if (!earlier.count(id) && isLiveTrack(id)) untried.push_back(id);
    std::shuffle(untried.begin(), untried.end(), *QRandomGenerator::global());
    choice.candidates.reserve(untried.size());
    for (long id : untried) choice.candidates.emplace_back(id, gTrackPath[size_t(id)]);
  } else if (const int row = selectedQueueRow()) {
    QueueRow = row;
    const tarvo::QueueRow& entry = Queue->entry(row);
    choice.trackId = entry.trackId;
    choice.queueRow = entry.serial;
    choice.path = entry.path;
    choice.requestData = entry.requestData;
  }
  return choice;
}

void frmCons::updload(int deck) {
  loadFailure_.clear();
  DoEvents();
  try {
    LoadChoice choice = chooseLoad();
    if (aDeckPlays()) {
      // What may wait for the disk runs beside the music: the deck takes the track when it comes.
      beginDeckLoad(deck, std::move(choice));
      return;
    }
    // This load, made now, is the deck's latest: one still under way is let go.
    if (auto& earlier = deckLoads_[size_t(deck - 2)])
      letGoOfDeckLoad(deck, *std::exchange(earlier, std::nullopt));
    for (const auto& [id, path] : choice.candidates) {
      if (!gFso.FileExists(path)) continue;
      PreviewHistory[size_t(choice.previewSlot)] = id;
      choice.trackId = id;
      choice.path = path;
      break;
    }
    landLoad(deck, choice, nullptr);
  } catch (const std::exception& e) {
    failedLoad(deck, describeLoadError(e));
  }
}

void frmCons::landLoad(int deck, const LoadChoice& choice, PreparedTrackFile* prepared) {
  bool logLoad = true;
  SetConsoleEnabled(false);
  ScreenPointer::setMousePointer(11);
  try {
    measureInfoLine(deck);
    // A track id that is not in the track table is refused like a bad file: its row of the
    // table would be read below. Id 0 is a sound bite queued by its path: it loads as a file
    // without a track information file.
    const bool noTrack =
        choice.path.isEmpty() || (choice.trackId != 0 && !isValidTrackId(choice.trackId));
    const bool refused = noTrack || (prepared ? !prepared->decoder && !prepared->openFailed
                                              : !DjCheckFile(choice.path));
    if (refused) {
      // Nothing was loaded: the deck keeps what it held (playing on if it played), only its
      // message line says why, and no load is logged. A file that is not there, or whose disk
      // is gone, is not a bad file: the line says which it is.
      const TrackFileReach reach = noTrack    ? TrackFileReach{}
                                   : prepared ? prepared->reach
                                              : trackFileReach(choice.path);
      refuseLoad(deck, choice.path, reach,
                 choice.path.isEmpty()   ? QStringLiteral("it names no file")
                 : noTrack               ? QStringLiteral("its track is not in the library")
                 : !reach.part.isEmpty() ? reach.part
                                         : QStringLiteral("it is not a music file the decks play"));
      logLoad = false;
    } else if (prepared && prepared->openFailed) {
      failedLoad(deck, prepared->failure);
      logLoad = false;
    } else {
      loadTrack(deck, choice.trackId, choice.queueRow, choice.path, choice.requestData,
                prepared ? std::move(prepared->decoder) : nullptr,
                prepared ? &prepared->info : nullptr);
    }
  } catch (const std::exception& e) {
    failedLoad(deck, describeLoadError(e));
    logLoad = false;
  }
  ScreenPointer::setMousePointer(0);
  SetConsoleEnabled(true);
  if (logLoad) logEvent(1, deck, -1);
}

void frmCons::refuseLoad(int deck, const QString& path, const TrackFileReach& reach,
                         const QString& why) {
  const QString line = reach.state == FileReach::OutOfReach ? QStringLiteral("Out Of Reach ")
                       : reach.state == FileReach::Missing  ? QStringLiteral("Missing File ")
                                                            : QStringLiteral("Bad File ");
  Decks.setGenInfo(deck, line + path);
  loadFailure_ = why;
}

void frmCons::failedLoad(int deck, const QString& why) {
  loadFailure_ = why;
  // Automatic play says it without a box, which would hold its tick up with the music on air.
  if (!gAutoPlayOn)
    MsgBox(QStringLiteral("Deck %1 was not loaded: ").arg(deck - 1) + why +
           QStringLiteral(" ConLoad"));
}

// ---- Loads while a deck plays ----

struct frmCons::DeckFiles {
  int picked = -1;
  PreparedTrackFile file;
};

void frmCons::beginDeckLoad(int deck, LoadChoice choice) {
  const size_t k = size_t(deck - 2);
  // What needs no disk is refused at once, as at any load.
  const bool noTrack =
      !choice.preview &&
      (choice.path.isEmpty() || (choice.trackId != 0 && !isValidTrackId(choice.trackId)));
  if (noTrack || (choice.preview && choice.candidates.empty())) {
    if (deckLoads_[k]) letGoOfDeckLoad(deck, *std::exchange(deckLoads_[k], std::nullopt));
    landLoad(deck, choice, nullptr);
    return;
  }
  // A row's file, or the preview pick's files in turn, with the information file each has.
  std::vector<std::pair<QString, QString>> files;
  if (choice.preview)
    for (const auto& [id, path] : choice.candidates)
      files.emplace_back(path, deckInfoFile(id, path));
  else
    files.emplace_back(choice.path, deckInfoFile(choice.trackId, choice.path));
  DeckLoad load;
  load.ticket = ++deckLoadTicket_;
  load.waitLine = choice.preview ? QStringLiteral("Loading A Track To Preview")
                                 : QStringLiteral("Loading ") + choice.path;
  load.choice = std::move(choice);
  // A second load of the deck before the first came makes the first old.
  load.lineBefore = deckLoads_[k] ? deckLoads_[k]->lineBefore : Decks.deck(deck).genInfo;
  Decks.setGenInfo(deck, load.waitLine);
  const unsigned ticket = load.ticket;
  const bool pick = load.choice.preview;
  deckLoads_[k] = std::move(load);
  runAside<DeckFiles>(
      this,
      [files = std::move(files), pick] {
        DeckFiles ready;
        // A preview pick is the first file that is there, its folder included.
        for (size_t i = 0; i < files.size(); ++i) {
          ready.file = prepareTrackFile(files[i].first, files[i].second);
          const FileReach state = ready.file.reach.state;
          if (!pick || (state != FileReach::Missing && state != FileReach::OutOfReach)) {
            ready.picked = int(i);
            break;
          }
        }
        return ready;
      },
      [this, deck, ticket](std::shared_ptr<DeckFiles> ready) {
        runHandler(this, "DeckLoad", [&] { deckLoadCame(deck, ticket, std::move(ready)); });
      });
}

void frmCons::deckLoadCame(int deck, unsigned ticket, std::shared_ptr<DeckFiles> ready) {
  std::optional<DeckLoad>& load = deckLoads_[size_t(deck - 2)];
  if (!load || load->ticket != ticket) return;  // a later load, START or STOP came first
  load->ready = std::move(ready);
  takeDeckLoad(deck);
}

void frmCons::takeDeckLoad(int deck) {
  std::optional<DeckLoad>& slot = deckLoads_[size_t(deck - 2)];
  if (!slot || !slot->ready) return;
  // No load during a fade: the fade's end takes it.
  if (Fade->running()) return;
  DeckLoad load = std::move(*slot);
  slot.reset();
  LoadChoice choice = load.choice;
  DeckFiles& files = *load.ready;
  if (choice.preview) {
    if (files.picked < 0) {
      choice.path.clear();  // no track could be picked: the deck says so
    } else {
      const auto& [id, path] = choice.candidates[size_t(files.picked)];
      // A library load meanwhile may have taken the track away or numbered it anew.
      if (!isLiveTrack(id) || gTrackPath[size_t(id)] != path) {
        letGoOfDeckLoad(deck, load);
        return;
      }
      if (size_t(choice.previewSlot) < PreviewHistory.size())
        PreviewHistory[size_t(choice.previewSlot)] = id;
      choice.trackId = id;
      choice.path = path;
    }
  } else {
    // The row as it is now (a library load may have numbered its track anew); one that left the
    // queue, or names another file now, is not loaded.
    const int row = Queue->model().findSerial(choice.queueRow);
    if (!row || Queue->entry(row).path != choice.path) {
      letGoOfDeckLoad(deck, load);
      return;
    }
    QueueRow = row;
    choice.trackId = Queue->entry(row).trackId;
    choice.requestData = Queue->entry(row).requestData;
  }
  if (Decks.deck(deck).genInfo == load.waitLine) Decks.setGenInfo(deck, load.lineBefore);
  // A console that a form opened from it holds disabled stays so: the load lands under the form.
  const bool enabled = isEnabled();
  landLoad(deck, choice, &files.file);
  if (!enabled) SetConsoleEnabled(false);
  if (choice.preview && gAutoPlayOn) previewLoadEnded();
  deckLoadEnded(deck);
}

void frmCons::letGoOfDeckLoad(int deck, const DeckLoad& load) {
  if (Decks.deck(deck).genInfo == load.waitLine) Decks.setGenInfo(deck, load.lineBefore);
  deckLoadEnded(deck);
}

void frmCons::deckLoadEnded(int deck) {
  // A preview START waiting for deck 1's load goes on, in an event of its own: this may run
  // inside a change of the deck or a load.
  if (deck == 2 && previewStartWaits_)
    singleShotHandler(0, this, "PreviewStart", [this] { resumePreviewStart(); });
}

void frmCons::noteDeckChangeForLoad(int deck, unsigned fields) {
  if (deck < 2 || deck > 3) return;
  auto& load = deckLoads_[size_t(deck - 2)];
  if (!load) return;
  if (((fields & DeckModel::fStatus) && Decks.status(deck) == dsPlaying) ||
      (fields & DeckModel::fPath))
    letGoOfDeckLoad(deck, *std::exchange(load, std::nullopt));
}

void frmCons::letGoOfDeckLoads() {
  for (int deck : {2, 3})
    if (auto& load = deckLoads_[size_t(deck - 2)])
      letGoOfDeckLoad(deck, *std::exchange(load, std::nullopt));
}

void frmCons::measureInfoLine(int deck) {
  TextBox* info = deck == 2 ? Text16 : Text17;
  InfoLineChars = static_cast<long>(Int(twipsToPixels(info->Width()) * kTwipsPerPixel /
                                        std::max(1.0, info->font().pointSizeF()) / 10));
}

void frmCons::loadPreparedRow(int deck, int row, PreparedTrackFile& prepared) {
  readyForLoad(deck);
  SetConsoleEnabled(false);
  ScreenPointer::setMousePointer(11);
  struct Restore {
    frmCons& console;
    ~Restore() {
      ScreenPointer::setMousePointer(0);
      console.SetConsoleEnabled(true);
    }
  } restore{*this};
  measureInfoLine(deck);
  QueueRow = row;
  const tarvo::QueueRow entry = Queue->entry(row);
  loadTrack(deck, entry.trackId, entry.serial, entry.path, entry.requestData,
            std::move(prepared.decoder), &prepared.info);
}

QString frmCons::describeLoadError(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

void frmCons::loadTrack(int deck, long trackId, uint64_t queueRow, const QString& path,
                        const QString& requestData, std::unique_ptr<AudioDecoder> opened,
                        const TrackInfoLines* info) {
  const int k = deck - 2;
  const QString name = QFileInfo(path).completeBaseName();
  // What can fail is read first: a file that does not decode or a damaged information file
  // leaves the deck as it was. A file whose length only a decode of the whole file can tell is
  // not decoded here: its player measures the length aside and the deck follows it.
  std::unique_ptr<AudioDecoder> decoder = opened ? std::move(opened) : openDeckFile(path);
  const QString tvf = deckInfoFile(trackId, path);
  const TrackInfoLines read = info ? *info : readTrackInfoLines(tvf);
  const bool hasInfo = read.present;
  const QStringList& lines = read.lines;
  if (read.failure)
    throw VbError(75, QStringLiteral("frmCons"),
                  QStringLiteral("its track information file \"%1\" cannot be read (%2)")
                      .arg(QDir::toNativeSeparators(tvf), describeError(read.failure)));
  if (hasInfo && lines.size() < 11)
    throw VbError(62, QStringLiteral("frmCons"),
                  QStringLiteral("its track information file \"%1\" is incomplete (%2 of 11 "
                                 "lines)")
                      .arg(QDir::toNativeSeparators(tvf))
                      .arg(lines.size()));

  Decks.setGenInfo(deck, QString());
  replayTail_[size_t(k)] = false;  // a new track: the DJ's again
  dailyLogged_[size_t(k)] = false;
  // What the DJ did to the track before (its level, its mute) belongs to that track. A track the
  // program loads to play by itself is heard, as the fader's reset at its coming in makes it.
  Decks.setEnded(deck, false);
  Decks.setCeiling(deck, 0);
  if (gAutoPlayOn || gGroupPlayOn) Decks.setMute(deck, false);
  const uint64_t previousRow = Decks.queueRow(deck);
  const double prevPos = Decks.position(deck), prevDur = Decks.duration(deck);
  QFont f = lbldisplay[k]->font();
  f.setPointSizeF(name.size() > 27 ? 8 : 10);
  lbldisplay[k]->setFont(f);
  Decks.setTitle(deck, ProperCase(name));
  Decks.setTrackId(deck, trackId);
  Decks.setQueueRow(deck, queueRow);
  cProgressBar* bar = deckBar(deck);
  bar->setBarColor(0xFF0000u);
  bar->setBarForeColor(0x8000000Eu);
  MediaPlayer* player = deckPlayer(deck);
  player->setFileName(path, std::move(decoder));
  const bool stored = trackId != 0 && gTrackDuration[trackId] > 0;
  lengthFromPlayer_[size_t(k)] = !stored;
  Decks.setDuration(deck, stored ? gTrackDuration[trackId] : player->Duration());
  Decks.setPosition(deck, 0);
  bar->setMax(SaturatingCast<int>(nearestEven(Decks.duration(deck) + 1)));
  bar->setValue(0);
  Decks.setStatus(deck, dsLoaded);
  DoEvents();
  Decks.setPath(deck, path);
  DoEvents();
  if (!hasInfo) {
    Decks.setInfo(deck, QStringLiteral("Undefined Media File"));
    Decks.setGenInfo(deck, QStringLiteral("Default - Track Start:"));
    Decks.setTimings(deck,
                     {QString::number(gDefaultFade) + QStringLiteral(",1,1"),
                      QString::number(gDefaultDelta), QString::number(gDefaultFadeSpeed),
                      QString::number(gDefaultStartStyle), QString::number(gDefaultEndStyle)});
  } else {
    const long d = SaturatingCast<long>(nearestEven(gTrackDuration[trackId]));
    QString text = DeckInfoHead(lines[3], lines[5], lines[4], d) + "\n";
    text += QStringLiteral("Genres  ") + namesText(lines[0]) + "\n";
    text += QStringLiteral("Artists   ") + namesText(lines[1]) + "\n";
    text += QStringLiteral("Albums  ") + namesText(lines[2]) + "\n";
    text += "\n";
    for (int i = 13; i < lines.size(); ++i)
      if (!lines[i].isEmpty()) text += lines[i] + "\n";
    Decks.setInfo(deck, text);
    Decks.setTimings(deck, {lines[6], lines[7], lines[8], lines[9], lines[10]});
    if (AutoSetFadeSpeed) {
      const QStringList l7 = lines[6].split(','), l8 = lines[7].split(','),
                        l9 = lines[8].split(',');
      if (Val(l7.last()) > 1 && Val(l8.last()) > 3 && l9.size() > 1)
        SldFadeSp->setValue(SaturatingCast<int>(nearestEven(50 - Val(l9[1]))));
    }
    Decks.setGenInfo(deck, QStringLiteral("Starts: ") + (Val(lines[9]) == 0 ? "Soft" : "Strong") +
                               " : " + "Ends: " + (Val(lines[10]) == 0 ? "Soft" : "Strong"));
  }
  Decks.setRequestData(deck, requestData);
  if (!PreviewMode) {
    if (!requestData.isEmpty()) {
      const int n = static_cast<int>(nearestEven(InfoLineChars / 2.0 - 8));
      const QString stars = StringOf(std::max(0, n), QChar('*'));
      Decks.setInfo(deck, Decks.deck(deck).info + stars + "REQUESTS" + stars + "\n" + requestData);
    }
    if (prevPos > 0 && prevPos < prevDur) queueMarks().markQueueRow(previousRow, qmFaded);
  }
  if (gAutoPlayOn && !PreviewMode) services_.transitions->applyTrackTransitions(*this, deck);
}

void frmCons::deckLengthKnown(int deck) {
  const MediaPlayer* player = deckPlayer(deck);
  if (!lengthFromPlayer_[size_t(deck - 2)] || Decks.status(deck) == dsEmpty ||
      player->Duration() <= 0)
    return;
  Decks.setDuration(deck, player->Duration());
  deckBar(deck)->setMax(SaturatingCast<int>(nearestEven(Decks.duration(deck) + 1)));
}

void frmCons::CorrectTrackDuration(long trackId, int deck, double position) {
  if (!gFixTrackDurErrors || !isValidTrackId(trackId)) return;
  const long seconds = SaturatingCast<long>(nearestEven(position));
  gTrackDuration[trackId] = seconds;
  const QString name = gTrackName[trackId];
  const QString tvf = gPaths[4] + QStringLiteral("/") + name + QStringLiteral(".tvf");
  // The information file takes the length in the background, after every write handed in
  // before, and from the file as those left it: the deck's end never waits for the disk. Until it
  // is written every reader of the file (the track editor) reads the new length, so a save of the
  // file meanwhile keeps it.
  QPointer<frmCons> self(this);
  const DeclaredChanges length = DeclareQueuedChanges(
      QueuedChanges().edit(
          tvf,
          [seconds](const std::optional<QByteArray>& bytes) -> std::optional<QByteArray> {
            if (!bytes) return std::nullopt;
            QStringList lines = DecodeLines(*bytes);
            if (lines.size() < 13)
              throw VbError(62, QStringLiteral("frmCons"),
                            QStringLiteral("Input past end of file"));
            lines[12] = QString::number(seconds);
            return EncodeLines(lines);
          }),
      QStringLiteral("TextFile:WriteLines"));
  services_.writer->post(
      length.job,
      [self, name](std::exception_ptr error) {
        if (self) self->trackLengthWritten(name, error);
      },
      length.paths);
  // No yield here: the deck's end goes on to set its state before anything else may run.
  Decks.setTitle(deck, QStringLiteral("Track Time Was Adjusted!"));
}

// The end of a measured length's write, on the event loop: a failure is said once, in a message
// that does not stop the music, until a length is stored again.
void frmCons::trackLengthWritten(const QString& name, std::exception_ptr error) {
  if (!error) {
    trackLengthFailing_ = false;
    return;
  }
  if (trackLengthFailing_) return;
  trackLengthFailing_ = true;
  const QString reason = describeError(error);
  ShowNotice(QStringLiteral("The measured length of \"") + name +
             QStringLiteral("\" could not be stored in its information file.\r\n") + reason +
             QStringLiteral("\r\n\r\nThe file keeps its old length and the music plays on; "
                            "this is said once."));
}

void frmCons::StartDeck(int deck) {
  deckPlayer(deck)->Play();
  Decks.setStatus(deck, dsPlaying);
  mark(deck, 3);
  logEvent(3, deck, -1);
}

void frmCons::StopDeck(int deck) {
  deckPlayer(deck)->Stop();
  Decks.setStatus(deck, dsStopped);
  mark(deck, 4);
  logEvent(13, deck, -1);
}

void frmCons::manualStart(int deck) {
  const DeckStatus s = Decks.status(deck);
  if (s != dsPlaying && s != dsEmpty) StartDeck(deck);
}

void frmCons::deckEnded(int deck) {
  // The player stands at its exact end now: that is the position the correction compares.
  const double position = Decks.refreshPosition(deck);
  if (!gAutoPlayOn && !gGroupPlayOn) {
    if (std::abs(position - Decks.duration(deck)) > 1.0)
      CorrectTrackDuration(Decks.trackId(deck), deck, position);
    // The deck plays on with the corrected length.
    if (gFixTrackDurErrors && std::abs(position - Decks.duration(deck)) > 1.0)
      Decks.setDuration(deck, nearestEven(position));
    logEvent(19, deck, SaturatingCast<long>(nearestEven(Decks.duration(deck))));
  }
  cProgressBar* bar = deckBar(deck);
  bar->setBarColor(vbRgb(255, 200, 0));
  bar->setBarForeColor(0);
  mark(deck, 5);
  StatusText = AboutLine;
  Decks.setPosition(deck, Decks.duration(deck));
  bar->setValue(SaturatingCast<int>(nearestEven(Decks.duration(deck))));
  Decks.setEnded(deck, true);
  Decks.setStatus(deck, dsStopped);
  Decks.setFinished(true);
  // Automatic play's start after this end has put the other deck on air: the console takes it
  // over now, at the end it followed.
  takeOverStartedFollowOn();
}

void frmCons::waiting() {
  DoEvents();
  if (Fade->cancelRequested()) return;
  for (int deck : {2, 3}) {
    if (Decks.status(deck) != dsPlaying) continue;
    MediaPlayer* p = deckPlayer(deck);
    waitUntil(
        [&] {
          return Decks.refreshPosition(deck) >= 0.5 || Fade->cancelRequested() ||
                 p->PlayState() != 2;
        },
        waitingLimitMs);
  }
}

void frmCons::toggleMute(int deck) { Decks.setMute(deck, !Decks.mute(deck)); }

void frmCons::seekDown(int deck, int index) {
  if (Fade->running() || Decks.status(deck) == dsEmpty) return;
  if (gAutoPlayOn && Decks.status(deck) != dsPlaying) return;
  const double d = nearestEven(Decks.duration(deck));
  MediaPlayer* p = deckPlayer(deck);
  if (index == 2) {
    p->setCurrentPosition(1.0);
    Decks.setPosition(deck, 1.0);
  } else if (index == 3) {
    p->setCurrentPosition(d);
    Decks.setPosition(deck, d);
  } else {
    ScanDeck(deck, index, d);
    return;
  }
  deckMoved();
}

void frmCons::ScanDeck(int deck, int index, double d) {
  MediaPlayer* p = deckPlayer(deck);
  const HeldButton* hand = seekHands_[size_t(deck == 3)][size_t(index)];
  try {
    double step = gFFwFRev;
    const double limit = index == 0 ? 1.0 : d;
    ScanActive = true;
    // Each round moves from the player's own latest position, then pauses on the monotonic
    // clock so that the seek runs at the same speed on any machine; the release of the button
    // ends the loop through ScanActive. A round after the pause is taken only while the hand
    // still holds the button by the window system's word: on a busy machine the release may
    // reach the program a round late, and the deck must stop where the hand let go. Each round
    // shows where it put the deck, so that what the DJ sees as the hand lets go is where the
    // deck stays (the frame tick shows it only every 200 ms or more).
    while (ScanActive && !appEnding()) {
      double pos = p->CurrentPosition() + (index == 0 ? -step : step);
      if (index == 0 && pos < limit) pos = limit;
      if (index == 1 && pos > limit) pos = limit;
      p->setCurrentPosition(Int(pos));
      frameDeck(deck);
      showRemaining(deck);
      deckMoved();
      if (index == 1 && pos >= limit) break;  // at the end: the track has ended
      waitAtLeast(scanRoundMs);
      if (!hand || !hand->held()) break;
      step += 0.01;
    }
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()));
  }
}

void frmCons::seekUp(int deck, int index) {
  // The hand let go: the wind ends whatever runs meanwhile (a fade that began during the wind
  // must not leave the deck winding on); only the log entry waits for a quiet console.
  ScanActive = false;
  if (Fade->running() || Decks.status(deck) == dsEmpty) return;
  const int code = (index == 1 || index == 3) ? 17 : 15;
  logEvent(code, deck, static_cast<long>(Int(deckPlayer(deck)->CurrentPosition())));
}

void frmCons::rateChanged(int deck) {
  Decks.setRate(deck, (deck == 2 ? UpDown1 : UpDown2)->Value());
  DoEvents();
}

void frmCons::Command4_Click() { Decks.setRate(2, 10); }
void frmCons::Command23_Click() { Decks.setRate(3, 10); }

}  // namespace tarvo
