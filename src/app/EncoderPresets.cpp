/*
 * Converts the encoding preset string to and from EncoderPresetValues and turns the values into
 * display text. parsePresets and formatPresets rely on the same field order, so a change to one
 * needs the same change in the other; describePresets takes its preset name from GetPresetName.
 */
#include "app/EncoderPresets.h"

#include <QStringList>
#include <array>

#include "app/FsystemControl.h"

namespace tarvo {

QString GetPresetName(int32_t preset) {
  static const std::array<const char*, 16> kNames = {
      "No Preset, Using Manual Settings",
      "Normal Quality (CBR 44.1kHz, 128kbps)",
      "Low Quality (CBR 44.1kHz, 128kbps)",
      "High Quality (CBR 44.1kHz, 128kbps)",
      "Voice Quality (VBR 32kHz, 100-140kbps)",
      "R3 Mix Quality (VBR 44.1kHz, 190-200kbps)",
      "Very High Quality (CBR 44.1kHz, 128kbps,Slow)",
      "Standard (VBR 44.1kHz, 170-210kbps)",
      "Standard Fast (VBR 44.1kHz, 170-210kbps)",
      "Extreme (VBR 44.1kHz 200-240kbps)",
      "Extreme Fast (VBR 44.1kHz 200-240kbps)",
      "Insane (CBR 44.1kHz 320kbps)",
      "Not In Use",
      "Not In Use",
      "Medium Quality (CBR 44.1kHz, 128kbps)",
      "Medium Fast (CBR 44.1kHz, 128kbps)",
  };
  if (preset < -1 || preset > 14) return QString();
  // The names start at preset -1, so the index is one higher: preset 4 reads entry 5, "R3 Mix
  // Quality", and preset 14 the last entry, 15.
  return QString::fromLatin1(kNames[static_cast<size_t>(preset + 1)]);
}

namespace {

// Field i of the split string as a whole number, or `fallback` when it is missing or not one.
int32_t field(const QStringList& parts, int i, int32_t fallback) {
  if (i >= parts.size()) return fallback;
  bool ok = false;
  // A number beyond 32 bits also fails here and gives the fallback.
  const int32_t n = parts[i].trimmed().toInt(&ok, 10);
  return ok ? n : fallback;
}

QString number(const std::optional<int32_t>& n) { return n ? QString::number(*n) : QString(); }

}  // namespace

EncoderPresetValues parsePresets(const QString& text) {
  // The fallbacks are the struct's own initial values, not kDefaultPresets, so the two must be
  // kept equal. For example "2,192,,x" gives preset 2 and bit rate 192, and the defaults 44100, 4
  // and 1 for the rest.
  const EncoderPresetValues d;
  const QStringList parts = text.split(QLatin1Char(','));
  EncoderPresetValues v;
  v.preset = field(parts, 0, d.preset);
  v.bitRate = field(parts, 1, *d.bitRate);
  v.sampleRate = field(parts, 2, *d.sampleRate);
  v.vbrQuality = field(parts, 3, d.vbrQuality);
  v.vbrEnabled = field(parts, 4, d.vbrEnabled);
  return v;
}

// An empty bit rate is written as nothing between two commas, which parsePresets reads back as
// 128.
QString formatPresets(const EncoderPresetValues& v) {
  return QStringList{QString::number(v.preset), number(v.bitRate), number(v.sampleRate),
                     QString::number(v.vbrQuality), QString::number(v.vbrEnabled)}
      .join(QLatin1Char(','));
}

// Any switch value other than 1 is shown as "No".
QString describePresets(const EncoderPresetValues& v, const QString& presetMark) {
  const QString mark = v.preset <= -1 ? QStringLiteral(" (Active)") : presetMark;
  const QStringList lines{
      QStringLiteral(" Current Preset : "),
      QStringLiteral(" ") + GetPresetName(v.preset),
      QStringLiteral(" Bitrate : ") + number(v.bitRate) + mark,
      QStringLiteral(" Sample Rate ") + number(v.sampleRate) + mark,
      QStringLiteral(" Vbr Quality ") + GetVbrQualityName(v.vbrQuality) + mark,
      QStringLiteral(" Vbr Enabled ") +
          (v.vbrEnabled == 1 ? QStringLiteral("Yes") : QStringLiteral("No")) + mark,
  };
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace tarvo
