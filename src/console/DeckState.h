#pragma once
// The decks' state: what each of the console's players holds and does, and where the crossfader
// stands. The console's deck labels (LblDeckStat, LblMref, the title and information boxes), the
// volume sliders, the mute and rate controls and the players' volume, mute and rate are views that
// follow this model; console code reads the model, never a caption.
//
// Deck numbers are the console's: 1 the sound-bite player, 2 deck 1, 3 deck 2. Every deck has a
// status; the other values matter for decks 2 and 3. Lives on the user-interface thread.

#include <QObject>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

namespace tarvo {

// A deck's status as the console's procedures test it (the number LblDeckStat shows).
enum DeckStatus : int {
  dsEmpty = 0,    // nothing loaded
  dsLoaded = 1,   // loaded, not started yet
  dsPlaying = 2,  // started (a pause by the transport keeps it)
  dsStopped = 3,  // stopped by the DJ or played to its end
};

// Where a deck's position comes from: its player. Tests give a fake one.
class PositionSource {
 public:
  virtual ~PositionSource() = default;
  // Seconds played from the start of the loaded file.
  virtual double currentPosition() const = 0;
};

// One deck.
struct DeckState {
  DeckStatus status = dsEmpty;
  long trackId = -1;      // the loaded track's id in the track table; -1 when none
  uint64_t queueRow = 0;  // the serial of the queue row it was loaded from; 0 for none
  double duration = 0;    // exact length in seconds (stored length, or measured)
  double position = 0;    // seconds, as last read from the position source
  QString title = QStringLiteral("Ready");  // the track's name in proper case, or a notice
  QString path;                             // the music file
  QString info;     // the information box: date, chart position, names, notes, requests
  QString genInfo;  // the start and end style line, or "Bad File <path>"
  std::array<QString, 5> timings;  // transition settings: fade, delta, speed, start, end style
  QString requestData;             // request details of the queue row it came from ("" for none)
  bool mute = false;
  int rate = 10;   // 10 is normal speed; 1 to 20
  int volume = 0;  // attenuation 0 (full) to 2000 (-40 dB), as the DJ and the fades set it
  // The loudest the track plays, whatever its volume: the level the DJ had taken it down to when
  // automatic play took it over, which no fade of automatic play raises. 0 (full) for none; a new
  // track on the deck has none.
  int ceiling = 0;
  // The track has played to its end on this deck since it was loaded (whatever its position now).
  bool ended = false;

  bool request() const { return !requestData.isEmpty(); }
};

class DeckModel : public QObject {
  Q_OBJECT

 public:
  // What changed, as the deckChanged signal reports it.
  enum Field : unsigned {
    fStatus = 1u << 0,
    fTrack = 1u << 1,
    fDuration = 1u << 2,
    fPosition = 1u << 3,
    fTitle = 1u << 4,
    fPath = 1u << 5,
    fInfo = 1u << 6,
    fGenInfo = 1u << 7,
    fTimings = 1u << 8,
    fRequest = 1u << 9,
    fMute = 1u << 10,
    fRate = 1u << 11,
    fVolume = 1u << 12,
    fQueueRow = 1u << 13,
    fEnded = 1u << 14,
  };

  static constexpr int kFirstDeck = 1, kLastDeck = 3;
  static constexpr int kCrossfaderMin = -200, kCrossfaderMax = 200;
  static constexpr int kVolumeMin = 0, kVolumeMax = 2000;
  static constexpr int kRateMin = 1, kRateMax = 20;

  explicit DeckModel(QObject* parent = nullptr);

  // The whole deck; a deck number outside 1..3 raises error 9 (subscript out of range).
  const DeckState& deck(int deck) const;

  DeckStatus status(int deck) const { return this->deck(deck).status; }
  long trackId(int deck) const { return this->deck(deck).trackId; }
  uint64_t queueRow(int deck) const { return this->deck(deck).queueRow; }
  double duration(int deck) const { return this->deck(deck).duration; }
  double position(int deck) const { return this->deck(deck).position; }
  QString title(int deck) const { return this->deck(deck).title; }
  int volume(int deck) const { return this->deck(deck).volume; }
  int rate(int deck) const { return this->deck(deck).rate; }
  bool mute(int deck) const { return this->deck(deck).mute; }
  int ceiling(int deck) const { return this->deck(deck).ceiling; }
  bool ended(int deck) const { return this->deck(deck).ended; }

  // Each setter emits deckChanged when the value changes, and only then.
  void setStatus(int deck, DeckStatus status);
  void setTrackId(int deck, long trackId);
  void setQueueRow(int deck, uint64_t serial);
  void setDuration(int deck, double seconds);
  void setPosition(int deck, double seconds);
  void setTitle(int deck, const QString& title);
  void setPath(int deck, const QString& path);
  void setInfo(int deck, const QString& info);
  void setGenInfo(int deck, const QString& text);
  void setTimings(int deck, const std::array<QString, 5>& timings);
  void setRequestData(int deck, const QString& data);
  void setMute(int deck, bool mute);
  // Clamped to kRateMin..kRateMax.
  void setRate(int deck, int rate);
  // Clamped to kVolumeMin..kVolumeMax.
  void setVolume(int deck, int volume);
  // Clamped to kVolumeMin..kVolumeMax; a change reports fVolume.
  void setCeiling(int deck, int ceiling);
  void setEnded(int deck, bool ended);
  // The deck's own level: its volume, held down by its ceiling.
  int level(int deck) const { return std::max(volume(deck), ceiling(deck)); }

  // The talk-over's duck: while it is above 0, deck 1 and deck 2 play no louder than it, on top
  // of their own volumes, which stay what the DJ and the fades set (a deck already quieter is
  // left as it is). 0 is no duck; clamped to kVolumeMin..kVolumeMax. A change reports fVolume
  // for both decks; one whose report fails is not kept (the same level set again reports again).
  int duck() const { return duck_; }
  void setDuck(int level);
  // What the deck's player plays at: its level, held down by the duck (decks 2 and 3). The
  // player gets -2 x this.
  int audibleVolume(int deck) const;

  // The deck's position source (not owned; nullptr for none).
  void setPositionSource(int deck, const PositionSource* source);
  // Reads the position from the deck's source into the model and returns it; without a source
  // the stored position is returned.
  double refreshPosition(int deck);

  // The crossfader: -200 (deck 1 alone) to 200 (deck 2 alone); clamped.
  int crossfader() const { return crossfader_; }
  void setCrossfader(int value);

  // Set when a deck plays to its end, cleared when a mix procedure starts.
  bool finished() const { return finished_; }
  void setFinished(bool finished) { finished_ = finished; }

 signals:
  void deckChanged(int deck, unsigned fields);
  void crossfaderChanged(int value);

 private:
  DeckState& at(int deck);
  template <class T>
  void assign(int deck, T DeckState::*member, const T& value, Field field);

  std::array<DeckState, 3> decks_;
  std::array<const PositionSource*, 3> sources_{};
  int crossfader_ = 0;
  int duck_ = 0;
  bool finished_ = false;
};

}  // namespace tarvo
