#pragma once

// The MP3 writer plug-in of the CD ripper ("vbalMp3DataWriter6.cMp3FileDataWriter"): the ripped
// blocks (16-bit little-endian stereo at 44.1 kHz) go through the encoder's stream calls
// (platform/lame) into an MP3 file, extension "mp3". The encoder settings are configuration items
// 1 to 5, the five values of the encoding preset string in their order (preset number, bit rate,
// sample rate, VBR quality, VBR switch; app/EncoderPresets.h); until they are set the default
// string's values hold.
//
// The file is written under a hidden temporary name beside the path given to OpenFile. CloseFile
// flushes the encoder, writes the VBR header frame, writes the tags as an ID3v2 tag (artist,
// title, track number, album, comment, and the year: the date's first four digits, none for
// "0000" or a date that does not start with four digits) and only then puts the file in place,
// replacing nothing.

#include <QString>
#include <memory>
#include <vector>

#include "app/EncoderPresets.h"
#include "intake/IPluginConfig.h"
#include "intake/IPluginInfo.h"
#include "intake/IWaveDataWriter.h"
#include "intake/WriterPartFile.h"

namespace tarvo {

inline const QString kMp3WriterProgId = QStringLiteral("vbalMp3DataWriter6.cMp3FileDataWriter");

class cMp3FileDataWriter : public IWaveDataWriter, public IPluginInfo, public IPluginConfig {
 public:
  cMp3FileDataWriter();
  ~cMp3FileDataWriter() override;

  QString DefaultExtension() const override { return QStringLiteral("mp3"); }
  bool OpenFile(const QString& path) override;
  bool WriteData(const uint8_t* data, int64_t bytes) override;
  bool CloseFile() override;
  QString LastError() const override { return error_; }

  QString Information(const QString& locale) override;
  // Items 1 to 5: preset number, bit rate, sample rate, VBR quality, VBR switch. They apply from
  // the next OpenFile; any other item is refused.
  bool SetItem(int item, int32_t value, const QString& locale) override;
  const EncoderPresetValues& settings() const { return settings_; }

  // The year tag of a date text: its first four characters when they are digits and not "0000";
  // 0 (no year) otherwise.
  static unsigned yearOfDate(const QString& date);

 private:
  // Encodes whole chunks of the pending samples (all of them when `flush`); false on a failure.
  bool encodePending(bool flush);
  bool writeOut(uint32_t bytes);
  bool writeTags(const QString& path);
  void closeStream();
  void discard();

  EncoderPresetValues settings_;
  WriterPartFile file_;
  QString path_;
  uint32_t stream_ = 0;
  uint32_t samplesPerChunk_ = 0;
  std::vector<uint8_t> out_;
  std::vector<int16_t> pending_;  // samples not yet making a whole chunk
  QString error_;
};

}  // namespace tarvo
