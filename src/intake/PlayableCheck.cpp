/*
 * Decides for each file of an import whether it has a length, from a batch measured ahead or, for
 * a name that cannot be held as text, on the finished copy. beforeCopy() and afterCopy()
 * complement each other: each lets through at once the files that the other one judges. Both name
 * a refused file in the caller's list, which is held by reference and must outlive this object.
 */
#include "intake/PlayableCheck.h"

#include <sys/stat.h>

#include "app/FsystemControl.h"
#include "app/cDshow.h"
#include "intake/IntakeHelpers.h"
#include "library/LengthMeter.h"

namespace tarvo {

namespace {

bool isPlainFile(const SourcePath& file) {
  struct stat st {};
  return ::stat(file.native().constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PlayableCheck::PlayableCheck(const std::vector<SourcePath>& sources, QStringList& unplayable)
    : meter_(std::make_unique<cDshow>()), unplayable_(unplayable) {
  QStringList ahead;
  for (const SourcePath& source : sources)
    if (source.isTextPath() && isPlainFile(source)) ahead << source.display();
  lengths_ = std::make_unique<LengthBatch>(*meter_, ahead);
}

// Defined here, where both member types are complete. Members are destroyed in reverse order, so
// the batch goes before the meter it was given.
PlayableCheck::~PlayableCheck() = default;

void PlayableCheck::refuse(const QString& name, const QString& why) {
  unplayable_.append(name + QStringLiteral(" (") + why + u')');
}

bool PlayableCheck::beforeCopy(const SourcePath& source, const QString& name) {
  if (!source.isTextPath()) return true;
  const MusicLength length = lengths_->lengthOf(source.display());
  if (!length.seconds) refuse(name, length.problem);
  return length.seconds.has_value();
}

bool PlayableCheck::afterCopy(const SourcePath& source, const QString& written,
                              const QString& name) {
  if (source.isTextPath()) return true;
  const MusicLength length = runAside([&written] { return measureMusicFile(written); });
  if (length.seconds) return true;
  KillFile(written);
  refuse(name, length.problem);
  return false;
}

}  // namespace tarvo
