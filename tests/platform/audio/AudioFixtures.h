#pragma once

// Sound fixtures made by code (tones written as WAV through libsndfile and as MP3 through
// libmp3lame), and small measurements on rendered sound. Needs libsndfile and libmp3lame.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::test {

// Interleaved 16-bit samples of a sine tone (the same on every channel).
std::vector<int16_t> sineTone(int64_t frames, int channels, int sampleRate, double frequency,
                              double amplitude = 0.5);

// Music-like stereo material: two tones a side (at `base` and three times it on the left, one and
// a half times that on the right) with a slow tremolo and some noise, so an encoder has work to
// do and no stretch of it is ever digital silence.
std::vector<int16_t> musicLike(int64_t frames, int sampleRate, unsigned seed, double base = 220.0);

// Music with dynamics, made of musicLike() in turns of 20 s: a quiet passage of 10 s (peaks about
// 0.3) with one timpani-like hit clipped at full scale 150 ms long at 5 s, a chorus of 4 s clipped
// at full scale throughout (a hot master: MPEG audio of either decodes past full scale), a quiet
// breakdown of 6 s (peaks about 0.12).
std::vector<int16_t> dynamicMusic(int64_t frames, int sampleRate, unsigned seed);
// Where the hit of dynamicMusic() lies in its first 20 s, in seconds: [kHitStart, kHitEnd); the
// chorus: [kChorusStart, kChorusEnd).
inline constexpr double kHitStart = 5.0, kHitEnd = 5.15, kChorusStart = 10.0, kChorusEnd = 14.0;

// Writes 16-bit PCM WAV. Throws std::runtime_error on failure.
void writeWav(const QString& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate);

// Writes WAV in another of libsndfile's sample formats (SF_FORMAT_PCM_U8, SF_FORMAT_PCM_24,
// SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, ...), the 16-bit samples converted by
// libsndfile (a float sample is the 16-bit one divided by 32768). Throws std::runtime_error on
// failure.
void writeWavAs(const QString& path, const std::vector<int16_t>& samples, int channels,
                int sampleRate, int sampleFormat);

// Writes 32-bit float WAV with the samples as they are, beyond full scale and not-a-number ones
// too (as a damaged or badly made file holds them). Throws std::runtime_error on failure.
void writeFloatWav(const QString& path, const std::vector<float>& samples, int channels,
                   int sampleRate);

// Writes 16-bit FLAC (its header holds the exact length). Throws std::runtime_error on failure.
void writeFlac(const QString& path, const std::vector<int16_t>& samples, int channels,
               int sampleRate);

// Encodes an MP3 (constant bit rate, LAME Info header with encoder delay and padding, no ID3
// tag), so a gapless decoder gives back exactly samples.size() / channels frames.
// Throws std::runtime_error on failure.
void writeMp3(const QString& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate, int kbps = 128);

// Encodes an MP3 of variable bit rate (with its Info header, so a gapless decoder gives back
// exactly samples.size() / channels frames). Throws std::runtime_error on failure.
void writeVbrMp3(const QString& path, const std::vector<int16_t>& samples, int channels,
                 int sampleRate);

// One part of a joined MP3: a sine tone of `frames` frames (amplitude 0.5) encoded on its own.
struct Mp3Part {
  int64_t frames;
  int channels;
  int sampleRate;
  double frequency;
};
// MP3s encoded one by one (as writeMp3 does) and joined byte by byte, as `cat a.mp3 b.mp3` joins
// them: each part keeps its own Info header, channel count and sample rate.
void writeJoinedMp3(const QString& path, const std::vector<Mp3Part>& parts);

// Where the frames of an MPEG-1 layer III file without tags begin, walked by their headers (its
// Info frame first).
std::vector<int> frameStarts(const QByteArray& mp3);

// `mp3` (MPEG-1 layer III without tags) with the global gain of `count` frames from frame `first`
// on raised by `steps` (each 1.5 dB), as damaged side information raises it: those frames decode
// 2^(steps/4) times as loud in every decoder, and the frame after them in part (its first granule
// overlaps their last).
QByteArray withRaisedGain(QByteArray mp3, int first, int count, int steps);

// A long MP3 made in a moment, for what a long track costs: `seconds` of music (20 s of it encoded
// once at 128 kbit/s stereo, 44.1 kHz, its frames repeated), without an Info header, so that a
// decoder counts its frames. With `headerRun` > 0, that many bytes of one frame header repeated
// (what a copy tool that wrote the same four bytes over and over leaves) go in between two frames
// in its middle, or in front of its first frame with `runInFront`. Throws std::runtime_error on
// failure.
void writeLongMp3(const QString& path, double seconds, int headerRun = 0, bool runInFront = false);

// Tags as taggers write them into MP3 files: an ID3v2.3 frame and a tag of such frames (`syncsafe`
// gives the tag's size field), an ID3v1 block (128 bytes) with a title, an APEv2 tag with one item,
// a title, and its footer, after its header or without one.
QByteArray syncsafe(int64_t n);
QByteArray id3v2Frame(const char* id, const QByteArray& body);
QByteArray id3v2Tag(const QByteArray& frames);
QByteArray id3v1Block(const char* title);
QByteArray apeTag(const char* title, bool header = true);

// Writes WAV, FLAC or MP3 as the file name's extension says.
void writeSound(const QString& path, const std::vector<int16_t>& samples, int channels,
                int sampleRate);

// Convenience: a tone file of `frames` frames.
void writeToneWav(const QString& path, int64_t frames, int channels = 2, int sampleRate = 44100,
                  double frequency = 1000.0, double amplitude = 0.5);
void writeToneMp3(const QString& path, int64_t frames, int channels = 2, int sampleRate = 44100,
                  double frequency = 1000.0, double amplitude = 0.5);

// Measurements on interleaved stereo float recordings; channel 0 left, 1 right; frames
// [from, to) (to is clipped to the recording).
double peak(const std::vector<float>& rec, int channel, size_t from = 0, size_t to = SIZE_MAX);
double rms(const std::vector<float>& rec, int channel, size_t from = 0, size_t to = SIZE_MAX);
int zeroCrossings(const std::vector<float>& rec, int channel, size_t from = 0,
                  size_t to = SIZE_MAX);
// Largest change from one sample to the next.
double maxStep(const std::vector<float>& rec, int channel, size_t from = 0, size_t to = SIZE_MAX);
// The amplitude of the tone at `frequency` Hz in a recording at `sampleRate` (a Goertzel filter
// over a Hann window): 0.5 for a sine of amplitude 0.5, near 0 where the tone is missing.
double toneLevel(const std::vector<float>& rec, int channel, double frequency, int sampleRate,
                 size_t from = 0, size_t to = SIZE_MAX);

// The voluntary context switches (sleeps ended by a wake-up) of this process's threads whose
// name starts with `prefix`, summed.
long long wakeupsOfThreads(const QString& prefix);

// Runs the event loop until `done` returns true or `timeoutMs` passes; returns done().
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the event loop for about `ms` milliseconds.
void pumpEvents(int ms);

}  // namespace tarvo::test
