#pragma once

// Disc images made by code: a BIN of distinct stereo tones (or data sectors) and its CUE sheet.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace tarvo::test {

struct ImageTrack {
  int32_t sectors = 75;
  double frequency = 440.0;  // left channel; the right one plays 1.5 times as high
  bool data = false;         // a data track (MODE1/2352) instead of audio
  // Sectors of tone at the start of the track; the rest is silence written as a hole in the
  // file (long tracks cost no time). -1: the whole track.
  int32_t toneSectors = -1;
};

struct CdImage {
  QString cue;
  QString bin;
  QList<int32_t> starts;  // first sector of each track
  QList<ImageTrack> tracks;

  // The BIN's bytes of track n (from 1).
  QByteArray trackBytes(int n) const;
  // The same as floats of the sound engine (sample / 32768), interleaved stereo.
  std::vector<float> trackFloats(int n) const;
};

// Writes <folder>/<name>.bin and <folder>/<name>.cue.
CdImage writeCdImage(const QString& folder, const QString& name, const QList<ImageTrack>& tracks);

// Writes a "cdrip.ini" whose [Images] section lists the CUE files as keys 1, 2, ...
void writeCdripIni(const QString& path, const QStringList& cues);

}  // namespace tarvo::test
