#include "intake/cLameEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "app/globals.h"
#include "platform/settings/App.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Deletes a file of exactly this name; errors are ignored.
void RemoveFile(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace

cLameEncoder::~cLameEncoder() {
  try {
    writer_.reset();
    lameClose(blockFlushed_ ? blockFile_ : QString());
  } catch (...) {
    // Nothing can be reported from here.
  }
}

cLameEncoderVersion& cLameEncoder::LameVersion() {
  if (!version_) version_ = std::make_unique<cLameEncoderVersion>();
  return *version_;
}

void cLameEncoder::setWavFile(const QString& path) {
  const QFileInfo info(path);
  wavFile_ = !path.isEmpty() && info.isFile() ? path : QString();
}

void cLameEncoder::setMp3File(const QString& path) {
  mp3File_ = !path.isEmpty() && !gFso.FileExists(path) ? path : QString();
}

QString cLameEncoder::errDescription(int32_t code, bool library) {
  if (library) {
    switch (code) {
      case kBeErrInvalidFormat:
        return QStringLiteral("Invalid Format");
      case kBeErrInvalidFormatParameters:
        return QStringLiteral("Invalid Format Parameters");
      case kBeErrNoMoreHandles:
        return QStringLiteral("Out of LAME handles");
      case kBeErrInvalidHandle:
        return QStringLiteral("LAME handle is invalid");
      case kBeErrBufferTooSmall:
        return QStringLiteral("Buffer is too small");
      default:
        return QString();
    }
  }
  switch (code) {
    case 1:
      return QStringLiteral("Lame engine not initialised");
    case 7:
      return QStringLiteral("Unable to allocate memory");
    default:
      return QString();
  }
}

void cLameEncoder::errHandler(const QString& procedure, int32_t code, bool library) {
  if (library && code == 0) return;
  throw VbError(kErrBase + code, App::EXEName() + QLatin1Char('.') + procedure,
                errDescription(code, library));
}

void cLameEncoder::lameInit(uint32_t inputRate, uint32_t channels) {
  lameClose(blockFlushed_ ? blockFile_ : QString());
  record_.sampleRate = inputRate;
  // The manual settings' rate is the output rate; a preset picks its own.
  record_.resampleRate = record_.preset == -1 ? static_cast<uint32_t>(sampleRate_) : 0;
  const uint32_t result =
      beInitStreamChannels(&record_, channels, &samplesPerChunk_, &outBufferSize_, &stream_);
  if (result != kBeOk) {
    stream_ = 0;
    samplesPerChunk_ = 0;
    outBufferSize_ = 0;
  }
  errHandler(QStringLiteral("lameInit"), static_cast<int32_t>(result), true);
}

void cLameEncoder::lameClose(const QString& headerFile) {
  blockFlushed_ = false;
  if (stream_ == 0) return;
  const uint32_t result = beCloseStream(stream_);
  stream_ = 0;
  samplesPerChunk_ = 0;
  outBufferSize_ = 0;
  errHandler(QStringLiteral("lameClose"), static_cast<int32_t>(result), true);
  if (!headerFile.isEmpty()) lameVbrHead(headerFile);
}

void cLameEncoder::lameVbrHead(const QString& path) {
  const uint32_t result = beWriteVBRHeader(QFile::encodeName(path).constData());
  errHandler(QStringLiteral("lameVbrHead"), static_cast<int32_t>(result), true);
}

void cLameEncoder::failConversion(const QString& reason) {
  encodeCancel_ = true;
  encodeWMes_ = reason;
}

QString cLameEncoder::convert(cWavReader& reader, cMp3Writer& writer, bool& stop) {
  const int64_t channels = reader.Channels();
  const int64_t total = reader.AudioLength() * channels;
  int64_t done = 0;
  auto progress = [&](int64_t d) {
    if (onProgress) onProgress(d, total, stop);
  };
  for (;;) {
    // `more`: audio remains after this block. The last block has its own length.
    const bool more = reader.Read();
    const int32_t frames = reader.ReadSize();
    if (frames > 0) {
      uint32_t produced = 0;
      const uint32_t result =
          beEncodeChunk(stream_, static_cast<uint32_t>(frames * channels), reader.ReadBufferPtr(),
                        writer.BufferPointer(), &produced);
      if (result != kBeOk) return errDescription(static_cast<int32_t>(result), true);
      if (writer.WriteBufferToFile(static_cast<int32_t>(produced)) !=
          static_cast<int32_t>(produced))
        return writer.cMp3ErrorMsg();
      done += frames * channels;
    }
    progress(done);
    if (stop) return QString();
    if (!more) break;
  }
  uint32_t produced = 0;
  const uint32_t result = beDeinitStream(stream_, writer.BufferPointer(), &produced);
  if (result != kBeOk) return errDescription(static_cast<int32_t>(result), true);
  if (writer.WriteBufferToFile(static_cast<int32_t>(produced)) != static_cast<int32_t>(produced))
    return writer.cMp3ErrorMsg();
  progress(total);
  return QString();
}

void cLameEncoder::Encode() {
  // The stream takes the rate and the channels the reader hands out. A file that cannot be read
  // ends the conversion here, before the stream starts; an empty or refused WavFile counts as a
  // file that cannot be opened.
  uint32_t inputRate = 0;
  uint32_t channels = 0;
  {
    cWavReader probe;
    if (!probe.OpenFile(wavFile_)) {
      failConversion(probe.cWaveError() > 0 ? probe.cWaveErrorMsg()
                                            : QStringLiteral("Unable to open file."));
      return;
    }
    inputRate = static_cast<uint32_t>(probe.SampleRate());
    channels = static_cast<uint32_t>(probe.Channels());
  }

  lameInit(inputRate, channels);
  if (stream_ == 0) errHandler(QStringLiteral("lameConvert"), 1, false);

  // The MP3 file is written under a hidden name beside it and takes its name only once it is
  // whole and on the disk: a failure at any step (a full disk, a close or a flush the disk
  // refuses) leaves no file under the MP3 file's name.
  const QString part = PartPathFor(mp3File_);
  bool stop = false;
  bool created = false;
  QString failure;
  try {
    cWavReader reader;
    // One block is one chunk of frames.
    reader.setReadBufferSize(static_cast<int32_t>(samplesPerChunk_ / channels));
    if (!reader.OpenFile(wavFile_)) {
      failure =
          reader.cWaveError() > 0 ? reader.cWaveErrorMsg() : QStringLiteral("Unable to open file.");
    } else {
      cMp3Writer writer;
      writer.setBufferSize(static_cast<int32_t>(outBufferSize_));
      writer.setFileName(mp3File_.isEmpty() ? QString() : part);
      created = writer.isOpen();
      if (writer.cMp3Error() > 0)
        failure = writer.cMp3ErrorMsg();
      else
        failure = convert(reader, writer, stop);
      if (failure.isEmpty() && !stop && (!writer.FlushMp3File() || !writer.CloseMp3File()))
        failure = writer.cMp3ErrorMsg();
      writer.CloseMp3File();
    }
  } catch (const VbError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  if (!failure.isEmpty() || stop) {
    if (created) RemoveFile(part);
    created = false;
  }

  try {
    // The VBR header goes only into a file this run finished (flushed with it).
    lameClose(created ? part : QString());
  } catch (const VbError& e) {
    if (created) RemoveFile(part);
    created = false;
    if (failure.isEmpty()) failure = e.description();
  }
  if (created) {
    try {
      // Never over a file of that name (any case) that appeared meanwhile.
      gFso.MoveFile(part, mp3File_);
    } catch (const VbError& e) {
      RemoveFile(part);
      if (failure.isEmpty()) failure = e.description();
    }
  }
  if (!failure.isEmpty()) failConversion(failure);
}

QString cLameEncoder::PartPathFor(const QString& mp3Path) {
  const qsizetype slash = mp3Path.lastIndexOf(u'/');
  return mp3Path.left(slash + 1) + u'.' + mp3Path.mid(slash + 1) + QStringLiteral(".part");
}

void cLameEncoder::OpenFile(const QString& mp3Path) {
  RemoveFile(mp3Path);
  mp3File_ = mp3Path;
  blockFile_ = mp3Path;
  lameInit(static_cast<uint32_t>(sampleRate_));
  if (stream_ == 0) errHandler(QStringLiteral("lameConvert"), 1, false);
  writer_ = std::make_unique<cMp3Writer>();
  writer_->setBufferSize(static_cast<int32_t>(outBufferSize_));
  writer_->setFileName(mp3File_);
}

bool cLameEncoder::WriteData(const int16_t* samples, int32_t bytes) {
  if (!writer_) return false;
  uint32_t produced = 0;
  const uint32_t result = beEncodeChunk(stream_, static_cast<uint32_t>(std::max(bytes, 0) / 2),
                                        samples, writer_->BufferPointer(), &produced);
  const bool written =
      writer_->WriteBufferToFile(static_cast<int32_t>(produced)) == static_cast<int32_t>(produced);
  errHandler(QStringLiteral("WriteData"), static_cast<int32_t>(result), true);
  return written;
}

void cLameEncoder::CloseLameFile() {
  std::unique_ptr<cMp3Writer> writer = std::move(writer_);
  if (stream_ == 0 || !writer) return;
  uint32_t produced = 0;
  const uint32_t result = beDeinitStream(stream_, writer->BufferPointer(), &produced);
  errHandler(QStringLiteral("lameConvert"), static_cast<int32_t>(result), true);
  writer->WriteBufferToFile(static_cast<int32_t>(produced));
  writer->CloseMp3File();
  blockFlushed_ = writer->cMp3Error() == 0;
}

void cLameEncoder::Decode() {
  lameInit(static_cast<uint32_t>(sampleRate_));
  lameClose(QString());
}

}  // namespace tarvo
