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
// A look-up, an open or a read may wait as long as the disk does: a load while a deck plays
// (automatic play's next row, the DJ's Load, preview's pick, a group replay's load) makes the
// track's files ready on a thread of their own (prepareTrackFileAside, or runAside of
// platform/forms/EventBoundary.h) and the deck takes them when they come.

#include <QString>
#include <QStringList>
#include <exception>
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

// A track's information file as a deck load reads it.
struct TrackInfoLines {
  bool present = false;        // the track has one (a save of it still queued counts)
  QStringList lines;           // its lines as read
  std::exception_ptr failure;  // why it could not be read (present then)
};

// The track information file a deck shows for the music file `path` of track `trackId`: the
// information folder, "/", the file's base name and ".tvf"; empty for a file of no library track
// (id 0), which has none.
QString deckInfoFile(long trackId, const QString& path);
// Reads it (any thread); an empty name reads nothing. Raises nothing.
TrackInfoLines readTrackInfoLines(const QString& infoFile);

// Opens the music file for a deck's player (any thread). The length that only a decode of the
// whole file could tell is measured by the player. Raises what the decoder raises.
std::unique_ptr<AudioDecoder> openDeckFile(const QString& path);

// A track's files made ready for a deck.
struct PreparedTrackFile {
  TrackFileReach reach;
  // Why it does not play (empty when it does): the look-up's part, or what the decoder found.
  QString failure;
  // The file passed the deck's check as a music file the decks play, but its open failed.
  bool openFailed = false;
  std::unique_ptr<AudioDecoder> decoder;  // set when it plays
  TrackInfoLines info;                    // read once the file has opened

  PreparedTrackFile();
  PreparedTrackFile(PreparedTrackFile&&) noexcept;
  PreparedTrackFile& operator=(PreparedTrackFile&&) noexcept;
  ~PreparedTrackFile();
};

// Makes the file ready on the calling thread (any thread), with the information file `infoFile`
// (deckInfoFile; none when empty).
PreparedTrackFile prepareTrackFile(const QString& path, const QString& infoFile = QString());

// Makes the file ready on a thread of its own (prepareTrackFile), then runs `done` with it on the
// thread of `receiver`'s event loop; not when `receiver` is gone by then (the file is then let
// go).
void prepareTrackFileAside(const QString& path, const QString& infoFile, QObject* receiver,
                           std::function<void(std::shared_ptr<PreparedTrackFile>)> done);

// For tests of a disk that answers late or not at all: every look-up, open or read of a track's
// files (its music file, its track information file) first runs `hold` on the thread that makes
// it; an empty function takes it away.
void SetTrackLookUpHold(std::function<void()> hold);
// Runs that hold, if any set: before each look-up, open or read of a track's files.
void RunTrackLookUpHold();

}  // namespace tarvo
