#pragma once

// RIFF/WAVE files built byte by byte, so that a test can make the damaged, unusual and
// misleading headers a reader must cope with (odd chunks, chunks out of order, sizes that lie).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tarvo::test {

inline void putLe(QByteArray& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One chunk: id, the size its header declares, and its contents (a pad byte follows contents of
// odd length unless `pad` is false).
inline QByteArray chunk(const char* id, const QByteArray& body, int64_t declared = -1,
                        bool pad = true) {
  QByteArray b(id, 4);
  putLe(b, static_cast<uint64_t>(declared < 0 ? body.size() : declared), 4);
  b += body;
  if (pad && body.size() % 2) b.append('\0');
  return b;
}

// The contents of a "fmt " chunk: 16 bytes, or 18 with the extra-size field, or more.
inline QByteArray fmtBody(int channels = 2, int rate = 44100, int bits = 16, int tag = 1,
                          int length = 16) {
  QByteArray b;
  putLe(b, static_cast<uint64_t>(tag), 2);
  putLe(b, static_cast<uint64_t>(channels), 2);
  putLe(b, static_cast<uint64_t>(rate), 4);
  putLe(b, static_cast<uint64_t>(rate) * channels * bits / 8, 4);
  putLe(b, static_cast<uint64_t>(channels * bits / 8), 2);
  putLe(b, static_cast<uint64_t>(bits), 2);
  if (length >= 18) putLe(b, static_cast<uint64_t>(length - 18), 2);
  while (b.size() < length) b.append('\0');
  b.truncate(length);
  return b;
}

// `frames` stereo frames whose left sample is the frame number (wrapping at 16 bits) and whose
// right sample is its negation, so a test can tell which frames were delivered.
inline QByteArray countingFrames(int64_t frames, int64_t first = 0) {
  QByteArray b;
  b.reserve(static_cast<int>(frames * 4));
  for (int64_t i = first; i < first + frames; ++i) {
    putLe(b, static_cast<uint16_t>(static_cast<int16_t>(i)), 2);
    putLe(b, static_cast<uint16_t>(static_cast<int16_t>(-i)), 2);
  }
  return b;
}

// "RIFF" + size + "WAVE" + the chunks; riffSize -1 declares the true size.
inline QByteArray riff(std::initializer_list<QByteArray> chunks, int64_t riffSize = -1) {
  QByteArray body("WAVE");
  for (const QByteArray& c : chunks) body += c;
  QByteArray b("RIFF");
  putLe(b, static_cast<uint64_t>(riffSize < 0 ? body.size() : riffSize), 4);
  return b + body;
}

// A plain 16-bit stereo file of `frames` counting frames.
inline QByteArray plainWav(int64_t frames, int rate = 44100) {
  return riff({chunk("fmt ", fmtBody(2, rate)), chunk("data", countingFrames(frames))});
}

// A WAVE file around MPEG audio (format 0x55, with the fields of its format chunk as Windows
// writes them), as some Windows tools wrote MP3s.
inline QByteArray waveAroundMp3(const QByteArray& mp3) {
  QByteArray fmt;
  const int fields[][2] = {{0x55, 2}, {2, 2}, {44100, 4}, {16000, 4}, {1, 2}, {0, 2},
                           {12, 2},   {1, 2}, {2, 4},     {418, 2},   {1, 2}, {1393, 2}};
  for (const auto& [value, bytes] : fields) putLe(fmt, static_cast<uint64_t>(value), bytes);
  return riff({chunk("fmt ", fmt), chunk("data", mp3)});
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace tarvo::test
