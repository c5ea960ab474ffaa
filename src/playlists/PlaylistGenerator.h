#pragma once

// The rules of the playlist generator, apart from its window: the four BPM values and the rules
// that keep them in order, the BPM curve drawn from them, and the listing of every track of each
// chosen genre under a heading with the running total of their lengths.
//
// The BPM values and the curve are only drawn: they take no part in choosing or ordering the
// listed tracks. The listing goes genre by genre; the tracks of a genre are listed in library
// order (ascending track id) for the first genre that has tracks, in reverse order for the next
// one that has tracks, forward again for the third, and so on. A genre without tracks keeps only
// its heading and does not turn the order. A track carrying two chosen genres is listed, and
// counted, under both.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace tarvo {

class PlaylistGenerator {
 public:
  // The four BPM spinners, by their index on the form.
  enum Bpm : int { kBpmHigh = 0, kBpmLow = 1, kBpmStart = 2, kBpmEnd = 3 };
  static constexpr int kBpmMin = 10;
  static constexpr int kBpmMax = 200;
  static constexpr int kBpmStartDefault = 100;

  // The requested duration, in seconds.
  static constexpr int kDurationMin = 600;
  static constexpr int kDurationMax = 14400;

  // The curve: points 0 to kCurvePoints, point 0 stays 0.
  static constexpr int kCurvePoints = 512;
  using Curve = std::array<double, kCurvePoints + 1>;
  // The constant and divisor of the curve's sine, kept as the curve has always been drawn: 512
  // points cover 0.512 of the cycle count's periods.
  static constexpr double kCycleConstant = 6.283185316;
  static constexpr double kCycleDivisor = 1000;

  PlaylistGenerator() { resetBpm(); }

  // The genres of the library that are not chosen, sorted ignoring case, and the chosen ones in
  // the order chosen. A reset empties the chosen list and offers every name of `categoryNames`
  // from index 1 up that does not begin with "~".
  void resetGenres(const std::vector<QString>& categoryNames);
  const QStringList& available() const { return available_; }
  const QStringList& chosen() const { return chosen_; }
  // Moves available()[index] to the end of the chosen list; false (nothing moved) for an index
  // outside the list or a name already chosen in any letter case.
  bool choose(int index);
  // Moves chosen()[index] back into its sorted place among the available genres and returns that
  // place; -1 (nothing moved) for an index outside the list.
  int unchoose(int index);
  // Exchanges chosen()[index] with its neighbour above (delta -1) or below (delta 1); false when
  // there is none.
  bool moveChosen(int index, int delta);

  // BPM High 200, BPM Low 10, BPM Start 100, BPM End 10.
  void resetBpm();
  int bpm(Bpm which) const { return bpm_[which]; }
  // Sets one value (kept inside kBpmMin..kBpmMax) and moves the others so that
  // Low <= Start <= High and Low <= End <= High:
  //   High: Low, Start and End each follow it down when above it.
  //   Low: High, Start and End each follow it up when below it.
  //   Start, End: Low follows it down when it is below Low; High follows it up when above High.
  void setBpm(Bpm which, int value);

  // Int((High - Low) / 10 + 1): 20 for 200 and 10, 3 for 125 and 100.
  int amplitude() const;
  // Points 1 to 512: Sin(cycleCount * kCycleConstant * (i / kCycleDivisor)) * amplitude.
  void buildCurve(int cycleCount);
  const Curve& curve() const { return curve_; }
  // The cycle count of a CYCLES option (0 to 3): 2, 4, 6 or 8.
  static int cycleCount(int option) { return 2 * (option + 1); }

  // One listed track.
  struct Entry {
    int id = 0;
    int genre = 0;             // position of its genre among the chosen ones, from 0
    int64_t seconds = 0;       // what it adds to the total
    int64_t runningTotal = 0;  // the total after it
  };
  // One chosen genre: its heading and its tracks in listing order.
  struct Section {
    QString genre;
    std::vector<Entry> entries;
  };
  struct Listing {
    std::vector<Section> sections;
    int64_t total = 0;
  };
  // Lists the live tracks of the track table for each genre of `genres`, in that order. A track
  // carries a genre when one of the names of its categories line after the head equals it
  // ignoring case.
  static Listing generate(const QStringList& genres);

  // What a track's length adds to the total: the whole seconds, halves to the even second; a
  // track of unknown length (stored as -1) adds 0.
  static int64_t countedSeconds(double duration);
  // The "Time" column: the whole seconds with the fraction dropped; "-" for an unknown length.
  static QString timeText(double duration);

  // The message of a listing shorter than the requested duration; "" when it is long enough.
  static QString shortfallMessage(int64_t requested, int64_t total);

 private:
  int sortedPlace(const QString& genre) const;

  QStringList available_;
  QStringList chosen_;
  std::array<int, 4> bpm_{};
  Curve curve_{};
};

}  // namespace tarvo
