#include "intake/WriterPartFile.h"

#include <QFileInfo>
#include <exception>

#include "app/globals.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

bool WriterPartFile::open(const QString& path, QString& error) {
  discard();
  path_ = path;
  const QFileInfo target(path);
  auto file = std::make_unique<QFile>(target.absolutePath() + QStringLiteral("/.") +
                                      target.fileName() + QStringLiteral(".part"));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = QStringLiteral("Cannot create %1: %2").arg(file->fileName(), file->errorString());
    return false;
  }
  file_ = std::move(file);
  return true;
}

void WriterPartFile::discard() {
  if (!file_) return;
  file_->close();
  file_->remove();
  file_.reset();
}

bool WriterPartFile::putInPlace(QString& error) {
  if (!file_) return false;
  file_->close();
  try {
    gFso.MoveFile(file_->fileName(), path_);  // never replaces a file of that name (any case)
  } catch (const std::exception& e) {
    error = describeError(e);
    discard();
    return false;
  }
  file_.reset();
  return true;
}

}  // namespace tarvo
