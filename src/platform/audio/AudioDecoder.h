#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {

class FileReadAhead;

// Error numbers the audio layer raises (as tarvo::VbError).
inline constexpr int kAudioErrFileNotFound = 53;    // the file does not exist
inline constexpr int kAudioErrFileAccess = 75;      // it exists but cannot be read
inline constexpr int kAudioErrInvalidFormat = 321;  // it cannot be decoded
inline constexpr int kAudioErrNoDevice = 68;        // no output device could be opened

// Reads one audio file as interleaved stereo float frames at the file's own sample rate (the
// highest, for an MPEG file whose rate changes).
//
// open() picks the decoder: libmpg123 for MPEG audio (by the .mp3/.mp2/.mpga extension, or by an
// ID3 tag or a frame sync at the start of a file of another name), libsndfile for everything it
// opens (WAV and the rest). It measures the exact length before returning: for MPEG audio the
// whole file is scanned with gapless decoding on, so the encoder delay and padding recorded in a
// LAME/Info header are removed and lengthFrames() is the count of samples that read() delivers.
// An MPEG file joined from others may change between mono and stereo, or its sample rate, from
// one frame to the next: it reads on to its end at the highest rate in it (a stretch at another
// rate converted, so it keeps its pitch and its whole band), and its length is the sum of its
// stretches'. Damaged bytes between MPEG frames are skipped, and the file reads on to its end;
// frame headers found by chance in them neither count nor sound, so the length measured is what
// reads. Damaged bytes before the first stream of frames, however many and whatever frames turn
// up in them by chance, and runs of one frame header repeated are cut out, so the frames on both
// sides follow one another with no gap; the last frames of a file after a break in its stream (a
// tag, a few damaged bytes) play. A file under an MPEG name that is not MPEG audio (a WAV file,
// or data in which frame headers turn up only by chance, so that frames cover less than a
// quarter of the bytes outside its tags, at its ends or between parts joined with their own tags,
// and after the damage cut out before its first stream) is refused.
// Damage that the samples themselves prove, a sample that is no number, infinite or past four
// times full scale, where no master decodes (in an MPEG frame, or a block of a float WAV), plays
// as silence, faded into and out of; every other sample is given as the file holds it, however
// loud (a hot master, an MP3 or a float WAV, goes past full scale; the player holds it at full
// scale). Reading from a seek gives the samples that reading through gives there, and a seek
// decodes nothing past its place.
// A file that is missing, unreadable, empty or not decodable raises VbError and nothing is kept.
// A damaged file may promise more sound than it holds (a cut FLAC keeps the length of the whole
// stream in its header): open() reads the last stretch before the promised end, and when the
// decoder cannot get there it decodes the whole file once and reports the length that decodes.
// A file with damage cut out of it is decoded whole too: the frame counts of its scan cannot
// follow the cuts everywhere. Such a decode takes seconds for a long file; a player, which must
// not wait for it, opens with LengthCheck::Later and has the length measured aside. Such an open
// scans a damaged MPEG file once, as a clean one, wherever what the damage found leaves can be
// told without scanning it again (a run of one header repeated, damaged bytes in which nothing
// turns up that mpg123 could take for a frame); the scan again follows otherwise.
// Files are opened close-on-exec, so programs the program starts do not inherit them.
//
// A decoder is used by one thread at a time (the engine opens it on the caller's thread and then
// hands it to the player's worker thread).
class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;

  // How open() settles a length that only a decode of the whole file can tell.
  enum class LengthCheck {
    Now,    // the file is decoded to its end before open() returns: lengthFrames() is exact
    Later,  // open() returns without that decode: lengthFrames() is the most the file can play
            // (reads stop there), lengthKnown() is false, and measureLength() gives the length
            // that plays, for setLength()
  };

  static std::unique_ptr<AudioDecoder> open(const QString& path,
                                            LengthCheck check = LengthCheck::Now);

  // The length that plays of the file at `path`, as open() with LengthCheck::Now measures it: the
  // file is opened afresh and decoded to its end. Any thread. -1 when `stop` becomes true first.
  // Raises VbError as open() does.
  static int64_t measureLength(const QString& path, const std::atomic<bool>& stop);

  int sampleRate() const { return sampleRate_; }
  // The channels of the file (of its first frame, for MPEG audio).
  int channels() const { return channels_; }
  int64_t lengthFrames() const { return lengthFrames_; }
  double duration() const { return double(lengthFrames_) / double(sampleRate_); }
  // False while the length is the most the file can play, not yet the length that plays (an open
  // with LengthCheck::Later of a file whose length only a decode can tell).
  bool lengthKnown() const { return lengthKnown_; }
  // Takes the length that plays (measureLength()): reads end there, and seeks are held within it.
  void setLength(int64_t frames);
  // The file open() opened; "" for a decoder made otherwise.
  const QString& path() const { return path_; }

  // Reads up to `frames` frames into `out` (2 * frames floats, left then right; a mono file is
  // copied to both sides, files with more channels give their first two). Returns the number of
  // frames read; 0 only at the end of the stream (or on an unrecoverable read error).
  virtual int readStereo(float* out, int frames) = 0;

  // Moves to frame `frame` (0 .. lengthFrames()). Returns false when the decoder cannot seek.
  virtual bool seek(int64_t frame) = 0;

  // From now on the decoder reads its file through a read-ahead on a thread of its own
  // (FileReadAhead), from where it stands: its reads take what the disk gave already and never
  // wait for the disk while that holds it. A player calls this when it takes the decoder, before
  // its worker reads. Returns the read-ahead, which another thread may cancel to let a read
  // waiting for the disk go; nullptr for a decoder that reads no file (or could not start one:
  // it then reads its file itself).
  virtual std::shared_ptr<FileReadAhead> readAhead() { return nullptr; }

  // The frames taken from the file's decoder since open() (libmpg123's decoded frames, at the
  // rate of their stretch; libsndfile's frames read), those a seek reads before its place and
  // drops included: what reading costs, for tests and benchmarks. 0 for a decoder made otherwise.
  int64_t framesDecoded() const { return framesDecoded_; }

 protected:
  // Reads and drops up to `limit` frames; the number read. Stops early once `stop` is true.
  int64_t skipFrames(int64_t limit, const std::atomic<bool>* stop = nullptr);
  // Whether the length that reads is only known by decoding the whole stream (damage was cut out
  // of it, which the frame counts of its scan cannot follow everywhere).
  virtual bool measuredByDecoding() const { return false; }

  int sampleRate_ = 0;
  int channels_ = 0;
  int64_t lengthFrames_ = 0;
  int64_t framesDecoded_ = 0;
  std::vector<float> scratch_;

 private:
  // Decodes the whole stream from its start, and once more (mpg123, the first time it decodes a
  // damaged stream to its end, can find it ends elsewhere than its scan said, and reads it so from
  // then on): the frames the last read gives; -1 when `stop` becomes true first.
  int64_t decodeWhole(const std::atomic<bool>* stop);

  bool lengthKnown_ = true;
  QString path_;
};

// libsndfile keeps the error of a failed open in one place for the whole process, which every
// open clears as it starts: every open of a file through libsndfile, in this layer or elsewhere,
// is made holding this lock, and a failed open's error is read before the lock is let go.
std::mutex& sndfileOpenLock();

}  // namespace tarvo
