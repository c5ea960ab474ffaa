#pragma once

// A file list control: the names of the files of one folder that match a pattern list
// ("*.Mp3;*.wav;*.lnk", any letter case), in the file system object's listing order. A missing
// folder lists nothing.

#include <QString>

#include "platform/forms/ListBox.h"

namespace tarvo {

class FileList : public ListBox {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent = nullptr, const QString& name = QString());

  QString Path() const { return path_; }
  // Points the list at a folder and lists it.
  void setPath(const QString& path);
  QString Pattern() const { return pattern_; }
  void setPattern(const QString& pattern);
  // Lists the folder again.
  void Refresh();

 private:
  QString path_;
  QString pattern_ = QStringLiteral("*.*");
};

}  // namespace tarvo
