#pragma once

// The check the imports make so that nothing enters the library, jingles included, that the
// engine cannot play: each chosen file is measured with the length meter the move into the
// library uses, and a file without a length is not copied.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "intake/SourceFolders.h"

namespace tarvo {

class cDshow;
class LengthBatch;

// Measures the chosen files of an import ahead, on a thread per core, while the import copies the
// files before them (an MP3's exact length takes a scan of the whole file). A file whose name has
// no text (not valid in the file system's encoding) cannot be measured by its name: it is
// measured on its copy, which goes again when it has no length. Only plain files are measured
// ahead (a pipe named ".mp3" would hold a measuring thread until something writes into it); the
// import's own file test refuses the others before they are measured.
//
// Every file refused is named in `unplayable` as "<name> (<why>)", in the order it was met.
class PlayableCheck {
 public:
  // Starts measuring `sources`, in the order given (the order the import takes them).
  PlayableCheck(const std::vector<SourcePath>& sources, QStringList& unplayable);
  // Waits for the measurements under way.
  ~PlayableCheck();
  PlayableCheck(const PlayableCheck&) = delete;
  PlayableCheck& operator=(const PlayableCheck&) = delete;

  // Before the copy: false when the source has no length (it is named, and not to be copied);
  // true when it has one, or when its name has no text and its copy is to be measured.
  bool beforeCopy(const SourcePath& source, const QString& name);
  // After the copy of `source` to `written`: a source whose name has no text is measured on its
  // copy, with the event loop running meanwhile; false when the copy has no length (it is named,
  // and the copy is deleted again).
  bool afterCopy(const SourcePath& source, const QString& written, const QString& name);

  // Names a file refused for `why` without a measurement.
  void refuse(const QString& name, const QString& why);

 private:
  std::unique_ptr<cDshow> meter_;
  std::unique_ptr<LengthBatch> lengths_;
  QStringList& unplayable_;
};

}  // namespace tarvo
