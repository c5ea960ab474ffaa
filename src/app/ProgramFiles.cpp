/*
 * Creates two program files from built-in data: the help text, and a beep sound synthesised as PCM
 * and encoded to MP3 in memory. Both reach the disk through one atomic save, and only after their
 * content is complete. The installer entry point fills in what is absent and ignores failures, so
 * a later call simply tries again.
 */
#include "app/ProgramFiles.h"

#include <QFile>
#include <cmath>
#include <vector>

#include "app/Help.h"
#include "platform/fso/AtomicSave.h"
#include "platform/lame/LameEnc.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// A file that cannot be written whole (a full disk) is not made at all, so that the next start
// writes it again.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
  // Only VbError is turned into false; any other exception passes through to the caller.
  try {
    SaveBytesAtomic(path, bytes, QStringLiteral("InstallProgramFiles"));
    return true;
  } catch (const VbError&) {
    return false;
  }
}

// Three 1 kHz beeps of 0.12 s with 0.1 s between them, stereo at 44.1 kHz, each beep's edges
// ramped over 5 ms so that it does not click.
std::vector<int16_t> warningSamples() {
  constexpr int kRate = 44100;
  // In frames, with integer division: a beep is 5292, a gap 4410 and a ramp 220. The gap also
  // follows the last beep, so the total is 3 * 9702 = 29106 frames, or 58212 interleaved values.
  constexpr int kBeep = kRate * 12 / 100, kGap = kRate / 10, kRamp = kRate / 200;
  std::vector<int16_t> out;
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < kBeep; ++i) {
      // The smallest of full level, distance from the start and distance from the end shapes the
      // beep: 0 at both end samples, 0.5 at i = 110, 1 from i = 220.
      const double edge = std::min({1.0, double(i) / kRamp, double(kBeep - 1 - i) / kRamp});
      const auto v =
          int16_t(std::lround(12000.0 * edge * std::sin(2.0 * M_PI * 1000.0 * double(i) / kRate)));
      out.push_back(v);
      out.push_back(v);
    }
    out.insert(out.end(), size_t(2 * kGap), int16_t(0));
  }
  return out;
}

}  // namespace

bool WriteHelpFile(const QString& path) {
  const QByteArray help = BuiltInHelp();
  return !help.isEmpty() && writeAtomically(path, help);
}

bool WriteWarningSound(const QString& path) {
  BeConfig config;
  // Must equal kRate in warningSamples, or the pitch and length of the beeps change.
  config.sampleRate = 44100;
  config.bitRate = 128;
  config.preset = 0;
  config.mode = 1;
  config.writeVbrHeader = 0;
  uint32_t chunk = 0, bufferSize = 0, stream = 0;
  if (beInitStream(&config, &chunk, &bufferSize, &stream) != kBeOk) return false;
  const std::vector<int16_t> samples = warningSamples();
  std::vector<uint8_t> buffer(bufferSize);
  QByteArray mp3;
  bool ok = true;
  for (size_t at = 0; ok && at < samples.size(); at += chunk) {
    // chunk counts single values, not stereo frames, as n is taken straight from the interleaved
    // vector; the last chunk may be shorter.
    const auto n = uint32_t(std::min<size_t>(chunk, samples.size() - at));
    uint32_t produced = 0;
    ok = beEncodeChunk(stream, n, samples.data() + at, buffer.data(), &produced) == kBeOk;
    mp3.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(produced));
  }
  uint32_t produced = 0;
  // Collects what the encoder still holds back; without it the end of the sound would be missing.
  if (ok) ok = beDeinitStream(stream, buffer.data(), &produced) == kBeOk;
  if (ok) mp3.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(produced));
  // Reached after success and failure alike, so an opened stream is closed before the result is
  // decided.
  beCloseStream(stream);
  return ok && !mp3.isEmpty() && writeAtomically(path, mp3);
}

void InstallProgramFiles(const QString& folder) {
  const QString help = folder + QStringLiteral("/tarvo2007.hlp");
  const QString sound = folder + QStringLiteral("/ello.Mp3");
  if (!QFile::exists(help)) WriteHelpFile(help);
  if (!QFile::exists(sound)) WriteWarningSound(sound);
}

}  // namespace tarvo
