#pragma once
// Whether a track's music file can be reached, and what of it cannot: a file missing in a folder
// that is there is gone for good (deleted, renamed), while a folder that cannot be reached (the
// disk it lies on pulled out, a share gone) may come back with everything in it. The console
// passes over the first and waits for the second: it never calls a file on a disk that is gone
// missing or bad, nor takes its row off the queue.
//
// Only a regular file is a track's file: a FIFO or a device in its place is a bad file, found so
// by its entry, and no look-up here ever waits for a writer (what is opened is opened without
// waiting, once its entry says it is a regular file). An error that says the disk does not answer
// (an input/output error, a device or a share gone) makes the file out of reach, not bad.
//
// A look-up may wait as long as the disk does: automatic play, which loads while a deck plays,
// makes its files ready on a thread of their own (prepareTrackFileAside) and goes on when they
// are.

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace tarvo {

class AudioDecoder;

enum class FileReach {
  Readable,    // the file is there and opens
  OutOfReach,  // its folder is gone or closed to the program, or its disk does not answer
  Missing,     // its folder is there, the file is not
  Unreadable,  // the file is there but does not open, or it is no regular file
};

struct TrackFileReach {
  FileReach state = FileReach::Readable;
  // What of it cannot be reached, for a message: "its folder "<folder>" cannot be reached",
  // "its file "<path>" cannot be reached (<reason>)", "its file "<path>" is not there", "its file
  // "<path>" cannot be read (<reason>)", "its file "<path>" is no music file (<what stands
  // there>)"; empty when it is readable.
  QString part;
};

// Looks the file up (its name in any case, as every look-up does), opens it without waiting and
// reads its first bytes. Any thread. An empty path is readable: it names no file to look for.
TrackFileReach trackFileReach(const QString& path);

// A queue row's file made ready for a deck: looked up, checked as a music file the decks play and
// opened for its player (the decoder that the deck's player takes).
struct PreparedTrackFile {
  TrackFileReach reach;
  // Why it does not play (empty when it does): the look-up's part, or what the decoder found.
  QString failure;
  std::unique_ptr<AudioDecoder> decoder;  // set when it plays

  PreparedTrackFile();
  PreparedTrackFile(PreparedTrackFile&&) noexcept;
  PreparedTrackFile& operator=(PreparedTrackFile&&) noexcept;
  ~PreparedTrackFile();
};

// Makes the file ready on the calling thread (any thread).
PreparedTrackFile prepareTrackFile(const QString& path);

// Makes the file ready on a thread of its own, then runs `done` with it on the thread of
// `receiver`'s event loop; not when `receiver` is gone by then (the file is then let go). A file on
// a disk that does not answer keeps only its own thread waiting.
void prepareTrackFileAside(const QString& path, QObject* receiver,
                           std::function<void(std::shared_ptr<PreparedTrackFile>)> done);

// For tests of a disk that answers late or not at all: every look-up of a track's file first
// runs `hold` on the thread that looks up; an empty function takes it away.
void SetTrackLookUpHold(std::function<void()> hold);

}  // namespace tarvo
