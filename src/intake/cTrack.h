#pragma once

// One audio-CD track queued for ripping: which track of the disc it is, the tag texts the writer
// plug-in receives (exactly as typed), and the staged path it is written under, relative to the
// utility folder and without extension: "<artist>/<name>" ("/" joins the folder and the name),
// or the bare name when there is no artist. The name is the title (or "<artist> - <title>" with
// name format 1), then "#<date>" when there is a date and "#<album>#" when there is an album,
// each part cleaned so that it can be no path of its own (the staged name of a CD track,
// intake/StagedName.h). A cTrack never changes after Init.

#include <QString>
#include <cstdint>

namespace tarvo {

class cTrack {
 public:
  void Init(int32_t cdTrackNumber, const QString& title, const QString& artist,
            const QString& track, const QString& year, const QString& comment, const QString& album,
            int16_t nameFormat);

  const QString& FileName() const { return fileName_; }
  int32_t CDTrackNumber() const { return cdTrackNumber_; }
  const QString& Title() const { return title_; }
  const QString& track() const { return track_; }
  const QString& Year() const { return year_; }
  const QString& Artist() const { return artist_; }
  const QString& Comment() const { return comment_; }
  const QString& Album() const { return album_; }
  // The name format as decimal text ("0", "1").
  QString FFormat() const { return QString::number(nameFormat_); }

 private:
  void BuildFileName();

  int32_t cdTrackNumber_ = 0;
  QString title_, artist_, track_, year_, comment_, album_;
  int16_t nameFormat_ = 0;
  QString fileName_;
};

}  // namespace tarvo
