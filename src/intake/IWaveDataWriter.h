#pragma once

// A writer plug-in of the CD ripper: it turns the blocks of one ripped track (16-bit
// little-endian stereo at 44.1 kHz) into a file, with the tags set before the audio.
//
// For one track the ripper calls, in this order: DefaultExtension, OpenFile, the tag setters
// (Artist, Comment, Title, TrackNumber, Year, Album), WriteData for every block, CloseFile. The
// writer creates the file under a hidden temporary name beside the path given and puts it in
// place only at CloseFile, so an interrupted track never lies under the name the ripper asked
// for. What failed last is in LastError().

#include <QString>
#include <cstdint>

#include "intake/IPluginObject.h"

namespace tarvo {

class IWaveDataWriter : public virtual IPluginObject {
 public:
  // The file extension without the dot ("wav").
  virtual QString DefaultExtension() const = 0;

  // The tags; a writer that records them overrides the setters and calls these.
  virtual void setArtist(const QString& v) { artist_ = v; }
  virtual void setTitle(const QString& v) { title_ = v; }
  virtual void setTrackNumber(const QString& v) { trackNumber_ = v; }
  virtual void setYear(const QString& v) { year_ = v; }
  virtual void setAlbum(const QString& v) { album_ = v; }
  virtual void setComment(const QString& v) { comment_ = v; }
  const QString& Artist() const { return artist_; }
  const QString& Title() const { return title_; }
  const QString& TrackNumber() const { return trackNumber_; }
  const QString& Year() const { return year_; }
  const QString& Album() const { return album_; }
  const QString& Comment() const { return comment_; }

  // Starts the file of the path; false (LastError says why) when it cannot be made.
  virtual bool OpenFile(const QString& path) = 0;
  // Writes one block; false on a write error (a full disk).
  virtual bool WriteData(const uint8_t* data, int64_t bytes) = 0;
  // Completes the file and puts it under the path given to OpenFile, replacing nothing; false
  // (and no file under that name) when that fails.
  virtual bool CloseFile() = 0;
  virtual QString LastError() const = 0;

 private:
  QString artist_, title_, trackNumber_, year_, album_, comment_;
};

}  // namespace tarvo
