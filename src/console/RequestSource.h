#pragma once

// The hand-over of the track the DJ chose for an audience request. The window that opens the
// request form (the console's library track list with gRequestFromConsole True, the track search
// with False) makes itself the request source before it asks for the form; the request form reads
// the chosen track from the source (its track id and the row text as the DJ saw it; the rest of
// the row comes from the track table) and tells the source when it closes, so that a source that
// hid itself for it can show itself again.

#include <QString>
#include <optional>

namespace tarvo {

struct RequestedTrack {
  int trackId = 0;  // an id of the track table
  QString text;     // the row text as shown ("Artist - Title", or "Title - Artist")
};

class RequestSource {
 public:
  virtual ~RequestSource() = default;
  // The chosen track; nullopt when no single track is chosen (any more).
  virtual std::optional<RequestedTrack> requestedTrack() const = 0;
  // The request form has closed.
  virtual void requestFormClosed() {}
};

// The source the next request form reads; nullptr when none is set.
void setRequestSource(RequestSource* source);
RequestSource* requestSource();
// Clears the source when it is `source` (a source going away calls this).
void clearRequestSource(const RequestSource* source);

}  // namespace tarvo
