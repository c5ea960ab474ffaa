/*
 * Holds the state of each deck, the duck level and the crossfader, and signals changes to its
 * listeners. Setters clamp where a range applies, drop a value equal to the stored one, and store
 * before they emit, so a listener already reads the new value. The crossfader does not touch the
 * volumes here: Crossfade reads its position and sets them.
 */
#include "console/DeckState.h"

#include <algorithm>
#include <utility>

#include "platform/vb/VbError.h"

namespace tarvo {

DeckModel::DeckModel(QObject* parent) : QObject(parent) {}

const DeckState& DeckModel::deck(int deck) const {
  // Checked before the subtraction, where a number below the first deck would wrap to a huge
  // index. Reads and writes both pass through here.
  if (deck < kFirstDeck || deck > kLastDeck)
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  return decks_[size_t(deck - kFirstDeck)];
}

DeckState& DeckModel::at(int deck) { return const_cast<DeckState&>(this->deck(deck)); }

template <class T>
void DeckModel::assign(int deck, T DeckState::*member, const T& value, Field field) {
  DeckState& d = at(deck);
  // Ends the round when a listener sets the same value again, and keeps repeated calls silent.
  if (d.*member == value) return;
  d.*member = value;
  emit deckChanged(deck, field);
}

void DeckModel::setStatus(int deck, DeckStatus status) {
  assign(deck, &DeckState::status, status, fStatus);
}
void DeckModel::setTrackId(int deck, long trackId) {
  assign(deck, &DeckState::trackId, trackId, fTrack);
}
void DeckModel::setQueueRow(int deck, uint64_t serial) {
  assign(deck, &DeckState::queueRow, serial, fQueueRow);
}
void DeckModel::setDuration(int deck, double seconds) {
  assign(deck, &DeckState::duration, seconds, fDuration);
}
void DeckModel::setPosition(int deck, double seconds) {
  assign(deck, &DeckState::position, seconds, fPosition);
}
void DeckModel::setTitle(int deck, const QString& title) {
  assign(deck, &DeckState::title, title, fTitle);
}
void DeckModel::setPath(int deck, const QString& path) {
  assign(deck, &DeckState::path, path, fPath);
}
void DeckModel::setInfo(int deck, const QString& info) {
  assign(deck, &DeckState::info, info, fInfo);
}
void DeckModel::setGenInfo(int deck, const QString& text) {
  assign(deck, &DeckState::genInfo, text, fGenInfo);
}
void DeckModel::setTimings(int deck, const std::array<QString, 5>& timings) {
  assign(deck, &DeckState::timings, timings, fTimings);
}
void DeckModel::setRequestData(int deck, const QString& data) {
  assign(deck, &DeckState::requestData, data, fRequest);
}
void DeckModel::setMute(int deck, bool mute) { assign(deck, &DeckState::mute, mute, fMute); }
void DeckModel::setRate(int deck, int rate) {
  assign(deck, &DeckState::rate, std::clamp(rate, kRateMin, kRateMax), fRate);
}
void DeckModel::setVolume(int deck, int volume) {
  assign(deck, &DeckState::volume, std::clamp(volume, kVolumeMin, kVolumeMax), fVolume);
}

void DeckModel::setCeiling(int deck, int ceiling) {
  // Reported as fVolume, so a listener to volume changes hears of a new ceiling as well.
  assign(deck, &DeckState::ceiling, std::clamp(ceiling, kVolumeMin, kVolumeMax), fVolume);
}
void DeckModel::setEnded(int deck, bool ended) { assign(deck, &DeckState::ended, ended, fEnded); }

void DeckModel::setDuck(int level) {
  level = std::clamp(level, kVolumeMin, kVolumeMax);
  if (level == duck_) return;
  // Stored ahead of the signals because audibleVolume reads it. Deck 1 gets no signal, since
  // ducking leaves it alone.
  const int before = std::exchange(duck_, level);
  try {
    emit deckChanged(2, fVolume);
    emit deckChanged(3, fVolume);
  } catch (...) {
    // A deck that did not take the level keeps the old one as far as the model knows, so the
    // same level set again reaches both decks.
    duck_ = before;
    throw;
  }
}

// Larger numbers are quieter: the crossfade law gives 0 for full. The maximum therefore picks the
// quieter level: with a duck of 300, an own level of 100 becomes 300 and one of 500 stays.
int DeckModel::audibleVolume(int deck) const {
  const int own = level(deck);
  return deck == 1 ? own : std::max(own, duck_);
}

// Null removes the source; refreshPosition then returns the position last stored.
void DeckModel::setPositionSource(int deck, const PositionSource* source) {
  this->deck(deck);  // range check
  sources_[size_t(deck - kFirstDeck)] = source;
}

double DeckModel::refreshPosition(int deck) {
  this->deck(deck);  // range check
  const PositionSource* source = sources_[size_t(deck - kFirstDeck)];
  // Goes through the setter, so a refresh that finds a new position also signals it.
  if (source) setPosition(deck, source->currentPosition());
  return position(deck);
}

void DeckModel::setCrossfader(int value) {
  // Clamped before the comparison: at 200, a step to 203 comes back to 200 and signals nothing,
  // and Crossfade::moveTo sees no movement.
  value = std::clamp(value, kCrossfaderMin, kCrossfaderMax);
  if (value == crossfader_) return;
  crossfader_ = value;
  emit crossfaderChanged(value);
}

}  // namespace tarvo
