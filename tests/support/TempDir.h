#pragma once

#include <QTemporaryDir>
#include <QString>
#include <string>

namespace tarvo::test {

// A fresh folder for one test, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() { dir_.setAutoRemove(true); }
  std::string path() const { return dir_.path().toStdString(); }
  std::string file(const std::string& name) const { return path() + "/" + name; }

 private:
  QTemporaryDir dir_;
};

}  // namespace tarvo::test
