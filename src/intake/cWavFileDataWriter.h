#pragma once

// The WAV writer plug-in of the CD ripper ("vbalWaveDataWriter6.cWavFileDataWriter"): 16-bit
// stereo PCM at 44.1 kHz behind a 44-byte RIFF header whose sizes are patched when the file is
// closed, followed by the tags in a LIST/INFO chunk (IART artist, INAM title, ITRK track number,
// ICRD year, IPRD album, ICMT comment; empty tags are left out), extension "wav".

#include "intake/IPluginConfig.h"
#include "intake/IPluginInfo.h"
#include "intake/IWaveDataWriter.h"
#include "intake/WriterPartFile.h"

namespace tarvo {

inline const QString kWavWriterProgId = QStringLiteral("vbalWaveDataWriter6.cWavFileDataWriter");

class cWavFileDataWriter : public IWaveDataWriter, public IPluginInfo, public IPluginConfig {
 public:
  cWavFileDataWriter();
  ~cWavFileDataWriter() override;

  QString DefaultExtension() const override { return QStringLiteral("wav"); }
  bool OpenFile(const QString& path) override;
  bool WriteData(const uint8_t* data, int64_t bytes) override;
  bool CloseFile() override;
  QString LastError() const override { return error_; }

  QString Information(const QString& locale) override;
  // The WAV writer has no settings: every item is refused.
  bool SetItem(int item, int32_t value, const QString& locale) override { return false; }

 private:
  WriterPartFile file_;
  QString path_;
  qint64 dataBytes_ = 0;
  QString error_;
};

}  // namespace tarvo
