/*
 * Keeps the state behind the generator's choices and computes its curve and track listing. Genre
 * names move between available_ and chosen_ through choose and unchoose, and sortedPlace relies on
 * available_ being sorted already. setBpm corrects the stored values at once, but the curve
 * changes only when buildCurve is called again. generate is separate from that state: it takes its
 * genres as an argument and reads the track table.
 */
#include "playlists/PlaylistGenerator.h"

#include <QStringView>
#include <algorithm>
#include <cmath>

#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace tarvo {

void PlaylistGenerator::resetGenres(const std::vector<QString>& categoryNames) {
  available_.clear();
  chosen_.clear();
  for (size_t i = 1; i < categoryNames.size(); ++i) {
    const QString& name = categoryNames[i];
    // Inserting at sortedPlace keeps the list in order after each step, which the binary search
    // for the next name needs.
    if (!name.isEmpty() && !name.startsWith(u'~')) available_.insert(sortedPlace(name), name);
  }
}

int PlaylistGenerator::sortedPlace(const QString& genre) const {
  // After every name that sorts before it or equal to it, as a sorted list box adds a row.
  const auto at = std::upper_bound(
      available_.begin(), available_.end(), genre,
      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return int(at - available_.begin());
}

bool PlaylistGenerator::choose(int index) {
  if (index < 0 || index >= available_.size()) return false;
  if (chosen_.contains(available_[index], Qt::CaseInsensitive)) return false;
  chosen_.append(available_.takeAt(index));
  return true;
}

int PlaylistGenerator::unchoose(int index) {
  if (index < 0 || index >= chosen_.size()) return -1;
  const QString genre = chosen_.takeAt(index);
  const int place = sortedPlace(genre);
  available_.insert(place, genre);
  return place;
}

bool PlaylistGenerator::moveChosen(int index, int delta) {
  const int other = index + delta;
  if (index < 0 || index >= chosen_.size() || other < 0 || other >= chosen_.size()) return false;
  chosen_.swapItemsAt(index, other);
  return true;
}

void PlaylistGenerator::resetBpm() {
  bpm_[kBpmHigh] = kBpmMax;
  bpm_[kBpmLow] = kBpmMin;
  bpm_[kBpmStart] = kBpmStartDefault;
  bpm_[kBpmEnd] = kBpmMin;
}

void PlaylistGenerator::setBpm(Bpm which, int value) {
  value = std::clamp(value, kBpmMin, kBpmMax);
  bpm_[which] = value;
  switch (which) {
    case kBpmHigh:
      // Low, Start and End are already in order among themselves, so capping them at the new High
      // keeps that order. From the defaults, High = 80 pulls Start from 100 to 80 and leaves Low
      // and End at 10.
      for (Bpm other : {kBpmLow, kBpmStart, kBpmEnd}) {
        if (bpm_[other] > value) bpm_[other] = value;
      }
      break;
    case kBpmLow:
      for (Bpm other : {kBpmHigh, kBpmStart, kBpmEnd}) {
        if (bpm_[other] < value) bpm_[other] = value;
      }
      break;
    case kBpmStart:
    case kBpmEnd:
      // Widening the range cannot push the other value out of it, so that one needs no check. With
      // High at 120, a Start of 130 raises High to 130.
      if (value < bpm_[kBpmLow]) bpm_[kBpmLow] = value;
      if (value > bpm_[kBpmHigh]) bpm_[kBpmHigh] = value;
      break;
  }
}

int PlaylistGenerator::amplitude() const {
  return static_cast<int>(Int((bpm_[kBpmHigh] - bpm_[kBpmLow]) / 10.0 + 1));
}

void PlaylistGenerator::buildCurve(int cycleCount) {
  curve_.fill(0);
  const double amp = amplitude();
  for (int i = 1; i <= kCurvePoints; ++i) {
    // Point 125 with 2 cycles is the sine of about 1.5708, so with the default values, whose
    // amplitude is 20, it lies at about 20, the first peak.
    curve_[i] += std::sin(cycleCount * kCycleConstant * (i / kCycleDivisor)) * amp;
  }
}

namespace {

// True when one of the names after the head of a categories line equals `genre` ignoring case.
bool carriesGenre(const QString& categories, const QString& genre) {
  const QList<QStringView> names = QStringView(categories).split(u',');
  for (qsizetype i = 1; i < names.size(); ++i) {
    // The names are not trimmed, so a blank after a comma is part of the name and prevents a
    // match.
    if (names[i].size() == genre.size() && names[i].compare(genre, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

// Rejects NaN and infinity besides negative lengths, so neither caller converts them to an
// integer.
bool knownLength(double duration) { return std::isfinite(duration) && duration >= 0; }

}  // namespace

PlaylistGenerator::Listing PlaylistGenerator::generate(const QStringList& genres) {
  Listing listing;
  bool ascending = true;
  const int count = trackCount();
  for (int g = 0; g < genres.size(); ++g) {
    Section section{genres[g], {}};
    for (int id = 1; id <= count; ++id) {
      if (!isLiveTrack(id) || !carriesGenre(gTrackCategories[id], genres[g])) continue;
      section.entries.push_back({id, g, countedSeconds(gTrackDuration[id]), 0});
    }
    if (!section.entries.empty()) {
      // The order is turned before the totals are filled in, since they follow the listing order.
      // With 300 seconds carried in, tracks 3 (100 s) and 7 (200 s) reversed give 500 at track 7,
      // then 600 at track 3.
      if (!ascending) std::reverse(section.entries.begin(), section.entries.end());
      ascending = !ascending;
      for (Entry& e : section.entries) {
        listing.total += e.seconds;
        e.runningTotal = listing.total;
      }
    }
    listing.sections.push_back(std::move(section));
  }
  return listing;
}

int64_t PlaylistGenerator::countedSeconds(double duration) {
  if (!knownLength(duration)) return 0;
  // A length of 3.5 counts as 4 here while timeText shows 3, so the shown times need not add up to
  // the total.
  return SaturatingCast<int64_t>(Round(duration));
}

QString PlaylistGenerator::timeText(double duration) {
  if (!knownLength(duration)) return QStringLiteral("-");
  return QString::number(SaturatingCast<int64_t>(duration));
}

QString PlaylistGenerator::shortfallMessage(int64_t requested, int64_t total) {
  if (total >= requested) return QString();
  const QString crlf = QStringLiteral("\r\n");
  return kAppTitle +
         QStringLiteral(
             " Was unable to find enough tracks to fulfill the Specified Play List Duration") +
         crlf + crlf + QStringLiteral("Required Duration: ") + QString::number(requested) +
         QStringLiteral(" Seconds ! ") + crlf + QStringLiteral("Total Track Times Located: ") +
         QString::number(total) + QStringLiteral(" Seconds") + crlf + crlf +
         QStringLiteral("You May need to define more bpm values and/or add more genres");
}

}  // namespace tarvo
