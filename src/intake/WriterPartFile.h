#pragma once

// The file a ripper writer plug-in writes into: a hidden ".<name>.part" beside the path it was
// asked for (file listings leave hidden names out, so no reader sees a half-written track), put in
// place under the asked-for name only when the writer completes it, never replacing a file of
// that name in any case spelling.

#include <QFile>
#include <QString>
#include <memory>

namespace tarvo {

class WriterPartFile {
 public:
  ~WriterPartFile() { discard(); }

  // Creates the part file for `path` (emptying one left over); false with the reason in `error`.
  bool open(const QString& path, QString& error);
  bool isOpen() const { return file_ != nullptr; }
  QFile& file() { return *file_; }
  // The part file's own path.
  QString partPath() const { return file_ ? file_->fileName() : QString(); }
  // Closes and deletes the part file.
  void discard();
  // Closes the part file and moves it to the path given to open; on failure (a file of that name
  // exists, the folder is gone) it is deleted and `error` says why.
  bool putInPlace(QString& error);

 private:
  std::unique_ptr<QFile> file_;
  QString path_;
};

}  // namespace tarvo
